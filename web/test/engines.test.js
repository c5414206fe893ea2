// The page in Firefox ESR (WebDriver BiDi) and WebKitGTK (WebDriver): a
// short run of what each engine must do the same, the heavier suite being
// Chromium's (page.test.js).
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert');
const { serve } = require('../serve.js');
const { launchFirefox, nativeTablePng, differingPixels, watchErrors } = require('./browser.js');
const { launchWebKit } = require('./webdriver.js');
const path = require('path');

const PAGE_DIR = path.resolve(__dirname, '..', '..', 'build', 'web');
const PROMPT = 'V jakem rozmezi frekvence chcete charakteristiku vykreslit :';

// A puppeteer page with the calls the WebDriver page has.
function puppeteerPage(page) {
  const errors = watchErrors(page);
  return {
    goto: (url) => page.goto(url),
    evaluate: (fn, ...args) => page.evaluate(fn, ...args),
    waitForFunction: (fn, ...args) => page.waitForFunction(fn, { timeout: 20000, polling: 'raf' }, ...args),
    type: (text) => page.keyboard.type(text),
    press: (key) => page.keyboard.press(key),
    errors: async () => errors,
  };
}

const ENGINES = {
  firefox: async () => {
    const firefox = await launchFirefox();
    return { page: puppeteerPage(await firefox.browser.newPage()), close: firefox.close };
  },
  webkit: launchWebKit,
};

const screen = () => {
  const buffer = window.term.buffer.active;
  const rows = [];
  for (let y = 0; y < window.term.rows; ++y) rows.push(buffer.getLine(y).translateToString(true));
  return rows.join('\n');
};

for (const [name, start] of Object.entries(ENGINES)) {
  describe(name, () => {
    let site;
    let engine;
    let url;
    before(async () => {
      site = await serve(PAGE_DIR);
      url = `http://127.0.0.1:${site.port}/`;
      engine = await start();
    });
    after(async () => {
      if (engine) await engine.close();
      site.server.close();
    });

    async function openPage() {
      const page = engine.page;
      await page.goto(url);
      await page.waitForFunction((screen, prompt) => new Function(`return (${screen})()`)().startsWith(prompt),
                                 String(screen), PROMPT);
      return page;
    }

    const screenText = (page) => page.evaluate((screen) => new Function(`return (${screen})()`)(),
                                               String(screen));

    test('10 1000 is drawn as crlocus-table --png draws it, and a key ends the run with 0', async () => {
      const page = await openPage();
      await page.type('10 1000');
      await page.press('Enter');
      await page.waitForFunction(() => document.getElementById('picture').dataset.shown);
      assert.strictEqual((await differingPixels(page, nativeTablePng('10 1000'))).differing, 0);
      await page.press('q');
      await page.waitForFunction(() => document.body.dataset.exitCode);
      assert.deepStrictEqual(await page.evaluate(() => [document.body.dataset.exitCode,
                                                        document.getElementById('ended').textContent]),
                             ['0', 'The run ended normally.']);
      assert.deepStrictEqual(await page.errors(), []);
    });

    test('a number too large ends with 205, its report and what it means', async () => {
      const page = await openPage();
      await page.type('0 1e38');
      await page.press('Enter');
      await page.waitForFunction((screen) => /^Runtime error 205 at /m.test(new Function(`return (${screen})()`)()),
                                 String(screen));
      const report = /^Runtime error 205 at ([0-9A-F]{4}:[0-9A-F]{4})\.$/m.exec(await screenText(page));
      assert.ok(report);
      // SpiderMonkey tells the offset in the module; JavaScriptCore's stack
      // names no offsets, and the place is 0 there.
      if (name === 'webkit') assert.strictEqual(report[1], '0000:0000');
      else assert.match(report[1], /^000[0-9A-F]:[0-9A-F]{4}$/);
      await page.waitForFunction(() => document.body.dataset.exitCode);
      assert.match(await page.evaluate(() => document.getElementById('ended').textContent),
                   /floating-point overflow/);
      assert.deepStrictEqual(await page.errors(), []);
    });
  });
}
