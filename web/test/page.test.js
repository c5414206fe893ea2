// The page in headless Chromium: the dialogue and its keys, the picture
// against the native program's, the exit codes and the error report.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const { launch, screenText, waitForScreen } = require('./browser.js');
const { nativePicture } = require('./native.js');

// As the screen shows it, without the blank after it.
const PROMPT = 'V jakem rozmezi frekvence chcete charakteristiku vykreslit :';

let site;
before(async () => {
  site = await launch();
});
after(async () => {
  await site.close();
});

async function openPage() {
  const page = await site.browser.newPage();
  const errors = [];
  // The end of a run unwinds the program with Emscripten's ExitStatus, which
  // Chromium reports as uncaught wherever the page handles it.
  page.on('pageerror', (error) => {
    if (error.message !== 'ExitStatus') errors.push(error.message);
  });
  await page.goto(site.url);
  await waitForScreen(page, `text.startsWith(${JSON.stringify(PROMPT)})`, 'the prompt');
  return { page, errors };
}

// The first row, where the range is typed.
async function typedLine(page) {
  return (await screenText(page))[0].slice(PROMPT.length + 1);
}

async function waitForLine(page, expected) {
  const line = (PROMPT + ' ' + expected).trimEnd();
  await waitForScreen(page, `text.split('\\n')[0] === ${JSON.stringify(line)}`,
                      `the line '${expected}'`);
}

async function exitCode(page) {
  await page.waitForSelector('body[data-exit-code]', { timeout: 20000 });
  return page.evaluate(() => document.body.dataset.exitCode);
}

test('the editing keys change the line as typed, and a key after the picture ends with 0',
     async () => {
  const { page, errors } = await openPage();
  await page.keyboard.type('55 77x');
  await waitForLine(page, '55 77x');
  await page.keyboard.press('Backspace');
  await waitForLine(page, '55 77');
  // Esc alone, then nothing for a while: the whole line goes.
  await page.keyboard.press('Escape');
  await waitForLine(page, '');
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyD'); // one character of the earlier text
  await page.keyboard.up('Control');
  await waitForLine(page, '5');
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyF'); // the rest of it, the erased x too
  await page.keyboard.up('Control');
  await waitForLine(page, '55 77x');
  // Ctrl-S erases like Backspace; Tab and Ctrl-C are ignored.
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyS');
  await page.keyboard.press('KeyC');
  await page.keyboard.up('Control');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Backspace');
  await waitForLine(page, '55 7');
  await page.keyboard.type('00');
  await waitForLine(page, '55 700');
  await page.keyboard.press('Enter');
  await page.waitForSelector('canvas[data-shown]', { timeout: 20000 });
  assert.strictEqual(await page.$('body[data-exit-code]'), null, 'the picture waits for a key');
  await page.keyboard.press('KeyQ');
  assert.strictEqual(await exitCode(page), '0');
  // The run cleared the screen, and the page offers another.
  assert.deepStrictEqual((await screenText(page)).filter((row) => row !== ''), []);
  assert.strictEqual(await page.$eval('#again', (b) => b.hidden), false);
  assert.deepStrictEqual(errors, []);
  await page.close();
});

test('the page terminal is UTF-8: Latin-1 characters count one each, others are ignored',
     async () => {
  const { page } = await openPage();
  await page.keyboard.sendCharacter('\u00e9\u00e9\u20ac1');
  await waitForLine(page, '\u00e9\u00e91');
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Backspace');
  await waitForLine(page, '\u00e9');
  await page.close();
});

test('the picture of 10 1000 is the native picture, pixel for pixel', async () => {
  const native = await nativePicture('10 1000');
  assert.strictEqual(native.code, 0);
  const { page } = await openPage();
  await page.keyboard.type('10 1000');
  await page.keyboard.press('Enter');
  await page.waitForSelector('canvas[data-shown]', { timeout: 20000 });
  const result = await page.evaluate(async (png) => {
    const canvas = document.getElementById('picture');
    const shown = canvas.getContext('2d').getImageData(0, 0, 640, 480).data;
    const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const reference = new OffscreenCanvas(640, 480).getContext('2d');
    reference.fillStyle = '#000';
    reference.fillRect(0, 0, 640, 480);
    reference.drawImage(bitmap, 0, 0);
    const expected = reference.getImageData(0, 0, 640, 480).data;
    let differing = 0;
    const colours = {};
    for (let i = 0; i < shown.length; i += 4) {
      if (shown[i] !== expected[i] || shown[i + 1] !== expected[i + 1] ||
          shown[i + 2] !== expected[i + 2] || shown[i + 3] !== expected[i + 3])
        ++differing;
      const colour = `${shown[i]},${shown[i + 1]},${shown[i + 2]}`;
      colours[colour] = (colours[colour] || 0) + 1;
    }
    return { differing, colours };
  }, native.image);
  assert.strictEqual(result.differing, 0);
  // Black with white axes and green points, and nothing else.
  assert.deepStrictEqual(Object.keys(result.colours).sort(), ['0,0,0', '0,170,0', '255,255,255']);
  await page.keyboard.press('Enter');
  assert.strictEqual(await exitCode(page), '0');
  await page.close();
});

test('a number too large ends with 205 and the report under the dialogue', async () => {
  const { page } = await openPage();
  await page.keyboard.type('0 1e38');
  await page.keyboard.press('Enter');
  assert.strictEqual(await exitCode(page), '205');
  const rows = await screenText(page);
  assert.ok(rows.some((row) => /^Runtime error 205 at [0-9A-F]{4}:[0-9A-F]{4}\.$/.test(row)),
            rows.join('\n'));
  await page.close();
});

test('a malformed number ends with 106 and its report', async () => {
  const { page } = await openPage();
  await page.keyboard.type('10,5 20');
  await page.keyboard.press('Enter');
  assert.strictEqual(await exitCode(page), '106');
  const rows = await screenText(page);
  assert.ok(rows.some((row) => /^Runtime error 106 at [0-9A-F]{4}:[0-9A-F]{4}\.$/.test(row)),
            rows.join('\n'));
  await page.close();
});

test('Ctrl-\\ abandons the run with ^C and 255, and the page runs again', async () => {
  const { page } = await openPage();
  await page.keyboard.type('12');
  await waitForLine(page, '12');
  await page.keyboard.down('Control');
  await page.keyboard.press('Backslash');
  await page.keyboard.up('Control');
  assert.strictEqual(await exitCode(page), '255');
  assert.strictEqual((await screenText(page))[0], PROMPT + ' 12^C');
  await page.click('#again');
  await waitForScreen(page, `text.startsWith(${JSON.stringify(PROMPT)})`, 'the prompt again');
  assert.strictEqual(await page.$('body[data-exit-code]'), null);
  assert.strictEqual(await typedLine(page), '');
  await page.close();
});

test('the picture is scaled by whole steps where the page has room', async () => {
  const page = await site.browser.newPage();
  const sizes = [];
  for (const [width, height] of [[1440, 720], [2900, 1400], [900, 500]]) {
    await page.setViewport({ width, height });
    await page.goto(site.url);
    await waitForScreen(page, `text.startsWith(${JSON.stringify(PROMPT)})`, 'the prompt');
    sizes.push(await page.$eval('#picture', (c) => `${c.style.width}x${c.style.height}`));
  }
  assert.deepStrictEqual(sizes, ['640pxx480px', '1280pxx960px', '640pxx480px']);
  await page.close();
});
