// The README's picture of the page: the range 0 1000 as the page shows it,
// taken in headless Chromium (make pictures-web).
//   node web/test/screenshot.js OUT.png
'use strict';
const { launch, waitForScreen } = require('./browser.js');

(async () => {
  const out = process.argv[2];
  const site = await launch();
  try {
    const page = await site.browser.newPage();
    await page.setViewport({ width: 1440, height: 840 });
    await page.goto(site.url);
    await waitForScreen(page, "text.startsWith('V jakem')", 'the prompt');
    await page.keyboard.type('0 1000');
    await page.keyboard.press('Enter');
    await page.waitForSelector('canvas[data-shown]', { timeout: 20000 });
    await page.screenshot({ path: out });
  } finally {
    await site.close();
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
