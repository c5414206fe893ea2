#!/usr/bin/env node
// crlocus, the native build, on a real pty shown by xterm.js with its image
// addon in headless Chromium (make try-xtermjs). Runs the sixel picture at
// 109x40 cells, shrunk to 69x22 and grown back, and the text picture with
// 24-bit colours; measures each picture on a screenshot of the terminal and
// prints what it found. Exits 1 when a picture does not fit its text area
// above its last row, scrolls it, is smaller than the largest whole step that
// fits cells of whole pixels, has another size after the growth than before the shrink, or shows
// other colours than black, white and 0,170,0 (the sixel picture's within
// the rounding of a percent, as sixel carries them).
//
// Every step waits until the program waits for a key with nothing unread on
// either side of the pty and xterm.js has parsed all of its output and drawn
// a frame after it.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');
const readline = require('readline');
const { launchChromium, screenText, ROOT } = require('../../web/test/browser.js');
const { decodePng } = require('./png.js');

const NATIVE = process.env.CRLOCUS_NATIVE || path.join(ROOT, 'build', 'release', 'crlocus');
const OUT_DIR = path.join(ROOT, 'build', 'xtermjs');
const PROMPT = 'V jakem rozmezi frekvence chcete charakteristiku vykreslit :';
const RANGE = '10 1000';
const LARGE = { cols: 109, rows: Number(process.env.XTERMJS_ROWS || 40) };
const SMALL = { cols: 69, rows: 22 };
// XTERMJS_SCALE: the screen's device pixels a CSS pixel; XTERMJS_LINE_HEIGHT
// and XTERMJS_ROWS: the terminal's line height and its rows before the
// shrink and after the growth.
const SCALE = Number(process.env.XTERMJS_SCALE || 1);
const LINE_HEIGHT = Number(process.env.XTERMJS_LINE_HEIGHT || 1);
// The longest a step may take to settle before the run gives up on it.
const SETTLE_BOUND_MS = 20000;

const BLACK = '0,0,0';
const WHITE = '255,255,255';
const GREEN = '0,170,0';
const PICTURE_COLOURS = [BLACK, WHITE, GREEN];

const failures = [];
function expect(condition, what) {
  if (!condition) failures.push(what);
  return condition;
}

// As VS Code starts a shell in its terminal: TERM and COLORTERM, its own
// name; no display server.
function startBridge(display) {
  const env = ['TERM=xterm-256color', 'COLORTERM=truecolor', 'TERM_PROGRAM=vscode',
               'LANG=C.UTF-8'];
  if (display) env.push(`CRLOCUS_DISPLAY=${display}`);
  const child = spawn('python3', [path.join(__dirname, 'bridge.py'),
                                  ...env.flatMap((e) => ['--env', e]), '--', NATIVE],
                      { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`the bridge ended (${code})`)));
    readline.createInterface({ input: child.stdout }).once('line', (line) => {
      resolve({
        port: Number(line),
        async state() {
          return (await fetch(`http://127.0.0.1:${line}/state`)).json();
        },
        stop() {
          child.removeAllListeners('exit');
          child.kill('SIGTERM');
        },
      });
    });
  });
}

async function pageState(page) {
  return page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => {
    const { parsed, unsent, exit, error } = window.bridge;
    resolve({ parsed, unsent, exit, error });
  })));
}

// Until the program waits for a key, all it wrote is parsed, all the
// terminal sent is delivered, and a frame was drawn after that: twice in a
// row with no new output between.
async function settle(page, bridge, what) {
  const until = Date.now() + SETTLE_BOUND_MS;
  let quiet = -1;
  for (;;) {
    const shown = await pageState(page);
    const state = await bridge.state();
    if (shown.error) throw new Error(`${what}: ${shown.error}`);
    if (state.exit !== null) throw new Error(`${what}: the program ended (${state.exit})`);
    if (state.idle && shown.parsed === state.output && shown.unsent === 0) {
      if (quiet === state.output) return;
      quiet = state.output;
    } else {
      quiet = -1;
    }
    if (Date.now() > until)
      throw new Error(`${what}: not settled in ${SETTLE_BOUND_MS} ms: ` +
                      JSON.stringify({ ...state, ...shown }));
  }
}

async function openTerminal(browser, bridge, size) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 1000, deviceScaleFactor: SCALE });
  page.on('pageerror', (error) => failures.push(`page error: ${error.message}`));
  await page.goto(`http://127.0.0.1:${bridge.port}/?cols=${size.cols}&rows=${size.rows}` +
                  `&lineHeight=${LINE_HEIGHT}`);
  await settle(page, bridge, 'the prompt');
  expect((await screenText(page))[0].startsWith(PROMPT), 'the prompt is on the first row');
  return page;
}

// The terminal's geometry, and what it answered the program since last asked.
let repliesSeen = 0;
async function terminalGeometry(page) {
  const geometry = await page.evaluate((seen) => {
    const screen = document.querySelector('.xterm-screen').getBoundingClientRect();
    const css = window.term._core._renderService.dimensions.css;
    const buffer = window.term.buffer.active;
    const image = window.images.getImageAtBufferCell(0, buffer.viewportY);
    return {
      cols: window.term.cols,
      rows: window.term.rows,
      left: screen.left,
      top: screen.top,
      width: screen.width,
      height: screen.height,
      cell: { width: css.cell.width, height: css.cell.height },
      scrolled: buffer.baseY - window.bridge.scrolledAtResize,
      scrolledByResize: window.bridge.scrolledAtResize,
      image: image ? { width: image.width, height: image.height } : null,
      replies: window.bridge.replies.slice(seen),
      allReplies: window.bridge.replies.length,
    };
  }, repliesSeen);
  repliesSeen = geometry.allReplies;
  return geometry;
}

function key(rgb) {
  return rgb.join(',');
}

// The colours in a region of the screenshot, most frequent first.
function colours(png, left, top, right, bottom) {
  const counts = new Map();
  for (let y = top; y < bottom; ++y)
    for (let x = left; x < right; ++x) {
      const k = key(png.rgb(x, y));
      counts.set(k, (counts.get(k) || 0) + 1);
    }
  return [...counts].sort((a, b) => b[1] - a[1]);
}

// The screenshot, and the terminal's text area on it in its pixels (CSS
// pixels times the device's scale).
async function screenshot(page, geometry, name) {
  fs.mkdirSync(OUT_DIR, { recursive: true });
  const file = path.join(OUT_DIR, `${name}.png`);
  const png = decodePng(await page.screenshot({ path: file }));
  const area = {
    left: Math.round(geometry.left * SCALE),
    top: Math.round(geometry.top * SCALE),
    right: Math.round((geometry.left + geometry.width) * SCALE),
    bottom: Math.round((geometry.top + geometry.height) * SCALE),
  };
  return { png, area, file };
}

// The picture: the box of the exactly black pixels on the terminal, whose
// own background is not black.
function blackBox(png, area) {
  let box = null;
  for (let y = area.top; y < area.bottom; ++y)
    for (let x = area.left; x < area.right; ++x) {
      if (key(png.rgb(x, y)) !== BLACK) continue;
      if (!box) box = { left: x, top: y, right: x + 1, bottom: y + 1 };
      box.left = Math.min(box.left, x);
      box.right = Math.max(box.right, x + 1);
      box.top = Math.min(box.top, y);
      box.bottom = Math.max(box.bottom, y + 1);
    }
  return box;
}

// Sixel colours travel as whole percents: 170 goes as 67%, which xterm.js
// takes back as 171. A channel within a percent's rounding counts as the
// colour; the report gives the colours as shown.
function near(shown, wanted) {
  const a = shown.split(',').map(Number);
  const b = wanted.split(',').map(Number);
  return a.every((v, i) => Math.abs(v - b[i]) <= 255 / 200 + 0.5);
}

function describeColours(list) {
  return list.slice(0, 6).map(([k, n]) => `(${k}) ${n}`).join(', ');
}

const px = (n) => (Number.isInteger(n) ? `${n}` : n.toFixed(1));

// Sizes in CSS pixels. On a scaled screen the image's edges are blended with
// what is around it, so its black box may come out up to a pixel smaller;
// its colours are exact only unscaled.
async function measureSixel(page, name) {
  const g = await terminalGeometry(page);
  const { png, area, file } = await screenshot(page, g, name);
  const box = blackBox(png, area);
  console.log(`${name}: terminal ${g.cols}x${g.rows} cells of ` +
              `${px(g.cell.width)}x${px(g.cell.height)} px, text area ` +
              `${px(g.width)}x${px(g.height)} px; lines scrolled off by the program ` +
              `${g.scrolled}, by xterm.js's resize ${g.scrolledByResize}`);
  console.log(`  terminal's replies: ${g.replies.map((r) => JSON.stringify(r)).join(' ') || 'none'}`);
  if (!expect(box, `${name}: a picture is shown`)) {
    console.log('  no picture (no black pixel) on the terminal');
    return null;
  }
  const width = (box.right - box.left) / SCALE;
  const height = (box.bottom - box.top) / SCALE;
  const x = (box.left - area.left) / SCALE;
  const y = (box.top - area.top) / SCALE;
  const found = colours(png, box.left, box.top, box.right, box.bottom);
  console.log(`  picture ${px(width)}x${px(height)} px at (${px(x)},${px(y)}) in the text area; ` +
              `sixel image ${g.image ? `${g.image.width}x${g.image.height}` : 'not found'} ` +
              `at the top left cell; screenshot ${path.relative(ROOT, file)}`);
  console.log(`  colours in the picture: ${describeColours(found)}` +
              (found.length > 6 ? ` and ${found.length - 6} more` : ''));
  const slack = SCALE === 1 ? 0 : 1;
  const bottomRow = g.height - g.cell.height;
  expect(x <= slack && y <= slack, `${name}: the picture starts at the top left (${x},${y})`);
  expect(x + width <= g.width && y + height <= bottomRow,
         `${name}: the picture ends inside the text area, above its last row ` +
         `(${px(x + width)}x${px(y + height)} against ${px(g.width)}x${px(bottomRow)})`);
  expect(g.scrolled === 0, `${name}: the terminal did not scroll (${g.scrolled} lines)`);
  expect(Math.abs(width * 3 - height * 4) <= 4 * slack,
         `${name}: the picture is 4:3 (${px(width)}x${px(height)})`);
  // The largest picture of a whole step that fits above the last row, in
  // cells taken as whole pixels: the program knows no fractions of a pixel.
  const across = Math.floor(g.cell.width) * g.cols;
  const down = Math.floor(g.cell.height) * (g.rows - 1);
  let step = 1;
  while (Math.ceil(640 / step) > across || Math.ceil(480 / step) > down) ++step;
  expect(Math.abs(width - Math.ceil(640 / step)) <= slack,
         `${name}: the picture is the largest that fits cells of whole pixels ` +
         `(${px(width)} wide against ${Math.ceil(640 / step)})`);
  if (SCALE === 1)
    expect(found.length === 3 && PICTURE_COLOURS.every((k) => found.some(([c]) => near(c, k))),
           `${name}: the picture is black, white and 0,170,0 within a sixel percent ` +
           `(${describeColours(found)})`);
  return { width, height };
}

async function sixelRun(browser) {
  const bridge = await startBridge(null);
  try {
    const page = await openTerminal(browser, bridge, LARGE);
    console.log(`sixel picture (the display the program chose), range ${RANGE}`);
    await page.keyboard.type(RANGE);
    await page.keyboard.press('Enter');
    await settle(page, bridge, 'the picture');
    const before = await measureSixel(page, 'sixel-109x40');
    await page.evaluate((s) => window.resizeTerminal(s.cols, s.rows), SMALL);
    await settle(page, bridge, 'the picture after the shrink');
    const shrunk = await measureSixel(page, 'sixel-69x22');
    await page.evaluate((s) => window.resizeTerminal(s.cols, s.rows), LARGE);
    await settle(page, bridge, 'the picture after the growth');
    const grown = await measureSixel(page, 'sixel-109x40-again');
    if (before && grown)
      expect(grown.width === before.width && grown.height === before.height,
             'the picture has its first size again after the growth');
    await page.keyboard.press('q');
    await page.waitForFunction(() => window.bridge.exit !== null, { timeout: SETTLE_BOUND_MS });
    expect(await page.evaluate(() => window.bridge.exit) === 0, 'the run ends with 0');
  } finally {
    bridge.stop();
  }
}

async function textRun(browser) {
  const bridge = await startBridge('text');
  try {
    const page = await openTerminal(browser, bridge, LARGE);
    console.log(`text picture (CRLOCUS_DISPLAY=text, COLORTERM=truecolor), range ${RANGE}`);
    await page.keyboard.type(RANGE);
    await page.keyboard.press('Enter');
    await settle(page, bridge, 'the text picture');
    const g = await terminalGeometry(page);
    const { png, area, file } = await screenshot(page, g, 'text-109x40');
    const found = colours(png, area.left, area.top, area.right, area.bottom);
    const count = (k) => found.find(([c]) => c === k)?.[1] ?? 0;
    console.log(`text-109x40: black ${count(BLACK)} px, white ${count(WHITE)} px, ` +
                `0,170,0 ${count(GREEN)} px; most frequent: ${describeColours(found)}; ` +
                `screenshot ${path.relative(ROOT, file)}`);
    for (const k of PICTURE_COLOURS)
      expect(count(k) > 0, `the text picture shows (${k}) exactly`);
    await page.keyboard.press('q');
    await page.waitForFunction(() => window.bridge.exit !== null, { timeout: SETTLE_BOUND_MS });
  } finally {
    bridge.stop();
  }
}

async function main() {
  if (!fs.existsSync(NATIVE)) throw new Error(`no ${NATIVE}: build it first (make test)`);
  const chromium = await launchChromium();
  try {
    await sixelRun(chromium.browser);
    await textRun(chromium.browser);
  } finally {
    await chromium.close();
  }
  for (const failure of failures) console.log(`FAILED: ${failure}`);
  if (failures.length === 0) console.log('every picture fits, and shows black, white and 0,170,0');
  process.exitCode = failures.length === 0 ? 0 : 1;
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 2;
});
