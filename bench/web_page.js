// The page's timings in headless Chromium, medians over --runs loads
// (make bench-web): load to prompt (from the navigation's start to the
// prompt in the terminal's rows), Enter to picture (from the Enter key's
// event to the picture drawn on the canvas), and the bytes the page loads.
'use strict';
const path = require('path');
const { launch } = require(path.join(__dirname, '..', 'web', 'test', 'browser.js'));

const runs = Number(process.argv[process.argv.indexOf('--runs') + 1]) || 11;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

(async () => {
  const site = await launch();
  const toPrompt = [];
  const toPicture = [];
  let bytes = null;
  try {
    for (let run = 0; run <= runs; ++run) {
      // A fresh context each time: nothing comes from the cache.
      const context = await site.browser.createBrowserContext();
      const page = await context.newPage();
      await page.evaluateOnNewDocument(() => {
        window.addEventListener('keydown', (event) => {
          if (event.key === 'Enter') window.enterAt = performance.now();
        }, true);
      });
      const servedBefore = site.site.served.bytes;
      await page.goto(site.url);
      const prompt = await page.waitForFunction(() => {
        const line = window.term && window.term.buffer.active.getLine(0);
        return line && line.translateToString(true).includes('vykreslit :') && performance.now();
      }, { polling: 'mutation', timeout: 20000 });
      await page.keyboard.type('0 500');
      await page.keyboard.press('Enter');
      const shown = await page.waitForFunction(
        () => document.getElementById('picture').dataset.shown && performance.now() - window.enterAt,
        { polling: 'mutation', timeout: 20000 });
      // The first load warms the browser up and is not counted.
      if (run > 0) {
        toPrompt.push(await prompt.jsonValue());
        toPicture.push(await shown.jsonValue());
        bytes = site.site.served.bytes - servedBefore;
      }
      await context.close();
    }
  } finally {
    await site.close();
  }
  console.log(`runs: ${runs} (after one not counted)`);
  console.log(`load to prompt: median ${median(toPrompt).toFixed(1)} ms ` +
              `(min ${Math.min(...toPrompt).toFixed(1)}, max ${Math.max(...toPrompt).toFixed(1)})`);
  console.log(`Enter to picture: median ${median(toPicture).toFixed(1)} ms ` +
              `(min ${Math.min(...toPicture).toFixed(1)}, max ${Math.max(...toPicture).toFixed(1)})`);
  console.log(`bytes loaded: ${bytes}`);
  console.log('files:', JSON.stringify(site.site.served.files));
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
