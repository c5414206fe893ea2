// Headless Debian Chromium on the served page, driven by puppeteer-core.
// The machine's network may be closed: nothing Chromium would fetch on its
// own is asked for.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');
const { serve } = require('../serve.js');

const ROOT = path.resolve(__dirname, '..', '..');
const PAGE_DIR = path.join(ROOT, 'build', 'web');

// CHROMIUM names the browser; else the first chromium on PATH.
function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {}
    }
  }
  throw new Error('no chromium on PATH: install it (tools/deps.sh web) or set CHROMIUM');
}

// Headless Chromium with a profile of its own, which close() removes.
async function launchChromium() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'crlocus-chromium-'));
  const args = [
    '--headless',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    `--user-data-dir=${profile}`,
    '--window-size=1440,720',
  ];
  // Chromium's sandbox refuses to run as root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: chromiumPath(),
    headless: true,
    args,
    defaultViewport: { width: 1440, height: 720 },
  });
  return {
    browser,
    async close() {
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Firefox ESR, headless, over WebDriver BiDi.
async function launchFirefox() {
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr',
    headless: true,
    defaultViewport: { width: 1440, height: 720 },
    extraPrefsFirefox: { 'browser.shell.checkDefaultBrowser': false, 'app.update.enabled': false },
  });
  return { browser, close: () => browser.close() };
}

async function launch(dir = PAGE_DIR) {
  const chromium = await launchChromium();
  const site = await serve(dir);
  return {
    browser: chromium.browser,
    site,
    url: `http://127.0.0.1:${site.port}/`,
    async close() {
      await chromium.close();
      site.server.close();
    },
  };
}

// The terminal's screen as text, one string a row, trailing blanks cut.
async function screenText(page) {
  return page.evaluate(() => {
    const buffer = window.term.buffer.active;
    const rows = [];
    for (let y = 0; y < window.term.rows; ++y) {
      const line = buffer.getLine(buffer.viewportY + y);
      rows.push(line ? line.translateToString(true).trimEnd() : '');
    }
    return rows;
  });
}

// Waits until the screen's text satisfies test, given text (the rows
// joined by line feeds) and flat (the rows one after the other, as a line
// the program broke at the last column reads); xterm.js draws on its own
// schedule, so this polls its buffer.
async function waitForScreen(page, test, what) {
  await page.waitForFunction(
    (source) => {
      const buffer = window.term.buffer.active;
      const rows = [];
      const whole = [];
      for (let y = 0; y < window.term.rows; ++y) {
        const line = buffer.getLine(buffer.viewportY + y);
        rows.push(line ? line.translateToString(true).trimEnd() : '');
        whole.push(line ? line.translateToString(false) : '');
      }
      return new Function('text', 'flat', 'return ' + source)(rows.join('\n'), whole.join('').trimEnd());
    },
    { timeout: 20000, polling: 'raf' },
    test,
  ).catch((error) => {
    throw new Error(`waiting for ${what}: ${error.message}`);
  });
}

// Collects what the page reports as going wrong: uncaught errors and
// console errors.
function watchErrors(page) {
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error.message || error)));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  return errors;
}

// What native crlocus-table --png writes for the range, as base64.
function nativeTablePng(range) {
  const table = process.env.CRLOCUS_TABLE_NATIVE || path.join(ROOT, 'build', 'release', 'crlocus-table');
  const run = require('child_process').spawnSync(table, ['--png', ...range.split(' ')]);
  if (run.status !== 0) throw new Error(`${table} --png ${range}: exit ${run.status}`);
  return run.stdout.toString('base64');
}

// How many pixels of the canvas (or of the PNG shown, base64) differ from
// those of the PNG expected (base64, on black), and the colours shown.
async function differingPixels(page, expected, shown = null) {
  return page.evaluate(async (expected, shown) => {
    const pixelsOf = async (png) => {
      const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
      const canvas = document.createElement('canvas');
      canvas.width = 640;
      canvas.height = 480;
      const context = canvas.getContext('2d');
      context.fillStyle = '#000';
      context.fillRect(0, 0, 640, 480);
      context.drawImage(bitmap, 0, 0);
      return context.getImageData(0, 0, 640, 480).data;
    };
    const reference = await pixelsOf(expected);
    const pixels = shown !== null ? await pixelsOf(shown)
      : document.getElementById('picture').getContext('2d').getImageData(0, 0, 640, 480).data;
    let differing = 0;
    const colours = new Set();
    for (let i = 0; i < pixels.length; i += 4) {
      if (pixels[i] !== reference[i] || pixels[i + 1] !== reference[i + 1] ||
          pixels[i + 2] !== reference[i + 2] || pixels[i + 3] !== reference[i + 3])
        ++differing;
      colours.add(`${pixels[i]},${pixels[i + 1]},${pixels[i + 2]}`);
    }
    return { differing, colours: [...colours].sort() };
  }, expected, shown);
}

module.exports = { launch, launchChromium, launchFirefox, screenText, waitForScreen, watchErrors, nativeTablePng,
                   differingPixels, ROOT };
