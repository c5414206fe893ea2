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

async function launch() {
  const chromium = await launchChromium();
  const site = await serve(PAGE_DIR);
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

// Waits until the screen's text satisfies test (given the rows joined by
// line feeds); xterm.js draws on its own schedule, so this polls its buffer.
async function waitForScreen(page, test, what) {
  await page.waitForFunction(
    (source) => {
      const buffer = window.term.buffer.active;
      const rows = [];
      for (let y = 0; y < window.term.rows; ++y) {
        const line = buffer.getLine(buffer.viewportY + y);
        rows.push(line ? line.translateToString(true).trimEnd() : '');
      }
      return new Function('text', 'return ' + source)(rows.join('\n'));
    },
    { timeout: 20000, polling: 'raf' },
    test,
  ).catch((error) => {
    throw new Error(`waiting for ${what}: ${error.message}`);
  });
}

module.exports = { launch, launchChromium, screenText, waitForScreen, ROOT };
