// The page's timings, medians over --runs loads (after one not counted),
// in each engine (make bench-web): load to prompt (from the navigation's
// start to the prompt in the terminal's rows), Enter to picture for 0 500
// and 10 1000 (from the Enter key's event to the picture on the canvas),
// the bytes a cold load and a warm one (the same browser again) take on the
// wire, and the node table's time split into node's start-up, the
// program's instantiation and its run.
//   node bench/web_page.js [--runs N] [--engines chromium,firefox,webkit] [--page DIR]
'use strict';
const path = require('path');
const { spawnSync } = require('child_process');
const { launchChromium, launchFirefox } = require(path.join(__dirname, '..', 'web', 'test', 'browser.js'));
const { launchWebKit } = require(path.join(__dirname, '..', 'web', 'test', 'webdriver.js'));
const { serve } = require(path.join(__dirname, '..', 'web', 'serve.js'));

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
}
const runs = Number(option('--runs', 11));
const engines = option('--engines', 'chromium,firefox,webkit').split(',');
const ROOT = path.resolve(__dirname, '..');
const pageDir = path.resolve(option('--page', path.join(ROOT, 'build', 'web')));
const RANGES = ['0 500', '10 1000'];

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}
function summary(values) {
  return `median ${median(values).toFixed(1)} ms (min ${Math.min(...values).toFixed(1)}, ` +
         `max ${Math.max(...values).toFixed(1)})`;
}

// In the page: the prompt on the terminal's first rows, as a time since the
// navigation began.
function promptShown() {
  const buffer = window.term && window.term.buffer.active;
  if (!buffer) return false;
  let text = '';
  for (let y = 0; y < 3; ++y) text += buffer.getLine(y).translateToString(false);
  return text.includes('vykreslit :') && performance.now();
}

// In the page: the times of the Enter key and of the picture's arrival.
function watchPicture() {
  window.benchEnter = null;
  window.benchShown = null;
  window.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && window.benchEnter === null) window.benchEnter = performance.now();
  }, true);
  const canvas = document.getElementById('picture');
  new MutationObserver(() => {
    if (canvas.dataset.shown && window.benchShown === null) window.benchShown = performance.now();
  }).observe(canvas, { attributes: true });
}

// One load and one range: the two times.
async function timeRun(page, url, range) {
  await page.goto(url);
  const prompt = await page.waitForFunction(promptShown);
  await page.evaluate(watchPicture);
  await page.type(range);
  await page.press('Enter');
  await page.waitForFunction(() => window.benchShown !== null);
  const toPicture = await page.evaluate(() => window.benchShown - window.benchEnter);
  return { toPrompt: prompt, toPicture };
}

// Each engine's pages with the calls the runs make; fresh() gives a page
// with nothing kept from before, where the engine can.
async function openEngine(name) {
  if (name === 'webkit') {
    const webkit = await launchWebKit();
    return { fresh: () => webkit.newPage(), close: () => webkit.close(), cold: 'a new session' };
  }
  const launched = name === 'firefox' ? await launchFirefox() : await launchChromium();
  let context = null;
  const wrap = (page) => ({
    goto: (url) => page.goto(url),
    evaluate: (fn, ...args) => page.evaluate(fn, ...args),
    waitForFunction: async (fn) => (await page.waitForFunction(fn, { timeout: 20000, polling: 'mutation' })).jsonValue(),
    type: (text) => page.keyboard.type(text),
    press: (key) => page.keyboard.press(key),
  });
  return {
    async fresh() {
      if (context) await context.close();
      context = await launched.browser.createBrowserContext();
      return wrap(await context.newPage());
    },
    close: async () => {
      if (context) await context.close();
      await launched.close();
    },
    cold: 'a new browser context',
  };
}

async function benchEngine(name, site, url) {
  const engine = await openEngine(name);
  try {
    const toPrompt = [];
    const toPicture = Object.fromEntries(RANGES.map((range) => [range, []]));
    for (const range of RANGES) {
      for (let run = 0; run <= runs; ++run) {
        const page = await engine.fresh();
        const timing = await timeRun(page, url, range);
        if (run === 0) continue; // the engine warms up
        toPrompt.push(timing.toPrompt);
        toPicture[range].push(timing.toPicture);
      }
    }
    // Bytes: a first load, then the same page loaded again once its worker
    // has taken over.
    const page = await engine.fresh();
    let before = site.served.bytes;
    await page.goto(url);
    await page.waitForFunction(promptShown);
    await page.evaluate(async () => {
      if (!('serviceWorker' in navigator) || !(await navigator.serviceWorker.getRegistration())) return;
      await navigator.serviceWorker.ready;
      while (!navigator.serviceWorker.controller) await new Promise((resolve) => setTimeout(resolve, 20));
    });
    const cold = site.served.bytes - before;
    before = site.served.bytes;
    await page.goto(url);
    await page.waitForFunction(promptShown);
    const warm = site.served.bytes - before;
    console.log(`${name}:`);
    console.log(`  load to prompt: ${summary(toPrompt)}`);
    for (const range of RANGES) console.log(`  Enter to picture, ${range}: ${summary(toPicture[range])}`);
    console.log(`  bytes on the wire: cold ${cold} (${engine.cold}), warm ${warm}`);
  } finally {
    await engine.close();
  }
}

// Whole processes, medians of --runs after one not counted.
function processTime(command, args) {
  const times = [];
  for (let run = 0; run <= runs; ++run) {
    const start = process.hrtime.bigint();
    const result = spawnSync(command, args, { stdio: 'ignore' });
    if (result.status === null) throw new Error(`${command} ${args.join(' ')}: ${result.error}`);
    if (run > 0) times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  return median(times);
}

function benchNodeTable() {
  const table = path.join(pageDir, 'crlocus-table.js');
  const startUp = processTime(process.execPath, ['-e', '0']);
  const instantiated = processTime(process.execPath, [table, '--version']);
  const whole = processTime(process.execPath, [table, '0', '500']);
  const native = processTime(path.join(ROOT, 'build', 'release', 'crlocus-table'), ['0', '500']);
  console.log('node table 0 500:');
  console.log(`  whole ${whole.toFixed(1)} ms: node start-up ${startUp.toFixed(1)}, instantiate ` +
              `${(instantiated - startUp).toFixed(1)}, compute ${(whole - instantiated).toFixed(1)} ` +
              `(native table ${native.toFixed(1)} ms)`);
}

(async () => {
  console.log(`page: ${pageDir}; runs: ${runs} (after one not counted)`);
  const site = await serve(pageDir);
  const url = `http://127.0.0.1:${site.port}/`;
  try {
    for (const name of engines) await benchEngine(name, site, url);
  } finally {
    site.server.close();
  }
  benchNodeTable();
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
