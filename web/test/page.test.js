// The page in headless Chromium: the dialogue and its keys, on a desktop
// and on a phone, the picture against the native program's, the exit codes
// and their explanations, what a screen reader is given, the readout, the
// saved PNG, the range in the address, and the page without its server.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { launch, screenText, waitForScreen, watchErrors, nativeTablePng, differingPixels } =
  require('./browser.js');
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

async function openPage(query = '', page = null) {
  page = page || await site.browser.newPage();
  const errors = watchErrors(page);
  await page.goto(site.url + query);
  await waitForScreen(page, `flat.startsWith(${JSON.stringify(PROMPT)})`, 'the prompt');
  return { page, errors };
}

// The first row, where the range is typed.
async function typedLine(page) {
  return (await screenText(page))[0].slice(PROMPT.length + 1);
}

// The dialogue, however many rows it takes.
async function waitForLine(page, expected) {
  const line = (PROMPT + ' ' + expected).trimEnd();
  await waitForScreen(page, `flat === ${JSON.stringify(line)}`, `the line '${expected}'`);
}

async function exitCode(page) {
  await page.waitForSelector('body[data-exit-code]', { timeout: 20000 });
  return page.evaluate(() => document.body.dataset.exitCode);
}

async function withControl(page, key) {
  await page.keyboard.down('Control');
  await page.keyboard.press(key);
  await page.keyboard.up('Control');
}

test('the editing keys change the line as typed, Tab leaves the terminal, and a key after the picture ends with 0',
     async () => {
  const { page, errors } = await openPage();
  await page.keyboard.type('55 77x');
  await waitForLine(page, '55 77x');
  await page.keyboard.press('Backspace');
  await waitForLine(page, '55 77');
  // Esc alone, then nothing for a while: the whole line goes.
  await page.keyboard.press('Escape');
  await waitForLine(page, '');
  await withControl(page, 'KeyD'); // one character of the earlier text
  await waitForLine(page, '5');
  await withControl(page, 'KeyF'); // the rest of it, the erased x too
  await waitForLine(page, '55 77x');
  // Ctrl-S erases like Backspace; Ctrl-C is ignored.
  await withControl(page, 'KeyS');
  await withControl(page, 'KeyC');
  // Tab takes the focus on to the key bar, and types nothing.
  await page.keyboard.press('Tab');
  assert.strictEqual(await page.evaluate(() => document.activeElement.textContent), 'Esc');
  await page.evaluate(() => window.term.focus());
  await page.keyboard.press('Backspace');
  await waitForLine(page, '55 7');
  await page.keyboard.type('00');
  await waitForLine(page, '55 700');
  await page.keyboard.press('Enter');
  await page.waitForSelector('canvas[data-shown]', { timeout: 20000 });
  assert.strictEqual(await page.$('body[data-exit-code]'), null, 'the picture waits for a key');
  await page.keyboard.press('KeyQ');
  assert.strictEqual(await exitCode(page), '0');
  // The run cleared the screen and the picture, and the page offers another.
  assert.deepStrictEqual((await screenText(page)).filter((row) => row !== ''), []);
  assert.strictEqual(await page.$('canvas[data-shown]'), null);
  assert.strictEqual(await page.$eval('#ended', (e) => e.textContent), 'The run ended normally.');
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

test('the picture of 10 1000 is the native picture, pixel for pixel, and the address then holds its range',
     async () => {
  const native = await nativePicture('10 1000');
  assert.strictEqual(native.code, 0);
  const { page, errors } = await openPage();
  await page.keyboard.type('10 1000');
  await page.keyboard.press('Enter');
  await page.waitForSelector('canvas[data-shown]', { timeout: 20000 });
  const result = await differingPixels(page, native.image);
  assert.strictEqual(result.differing, 0);
  // Black with white axes and green points, and nothing else.
  assert.deepStrictEqual(result.colours, ['0,0,0', '0,170,0', '255,255,255']);
  assert.strictEqual(new URL(page.url()).search, '?range=10+1000');
  await page.keyboard.press('Enter');
  assert.strictEqual(await exitCode(page), '0');
  assert.deepStrictEqual(errors, []);
  await page.close();
});

test('a run-time error ends with its code, its report under the dialogue and what it means',
     async () => {
  for (const [range, code, meaning] of [['0 1e38', '205', /floating-point overflow/],
                                        ['10,5 20', '106', /malformed number/]]) {
    const { page, errors } = await openPage();
    await page.keyboard.type(range);
    await page.keyboard.press('Enter');
    assert.strictEqual(await exitCode(page), code);
    // The place is an offset in the WebAssembly module.
    await waitForScreen(page, `/^Runtime error ${code} at 000[0-9A-F]:[0-9A-F]{4}\\.$/m.test(text)`,
                        'the report');
    assert.match(await page.$eval('#ended', (e) => e.textContent), meaning);
    assert.deepStrictEqual(errors, []);
    await page.close();
  }
});

test('Ctrl-\\ abandons the run with ^C and 255, and the page runs again', async () => {
  const { page } = await openPage();
  await page.keyboard.type('12');
  await waitForLine(page, '12');
  await withControl(page, 'Backslash');
  assert.strictEqual(await exitCode(page), '255');
  assert.strictEqual((await screenText(page))[0], PROMPT + ' 12^C');
  assert.match(await page.$eval('#ended', (e) => e.textContent), /broken off/);
  await page.click('#again');
  await waitForScreen(page, `text.startsWith(${JSON.stringify(PROMPT)})`, 'the prompt again');
  assert.strictEqual(await page.$('body[data-exit-code]'), null);
  assert.strictEqual(await typedLine(page), '');
  await page.close();
});

test('the picture is scaled by whole steps where the page has room, and fits a phone',
     async () => {
  const page = await site.browser.newPage();
  const sizes = [];
  for (const [width, height] of [[1440, 720], [2900, 1400], [900, 500], [390, 844]]) {
    await page.setViewport({ width, height });
    await page.goto(site.url);
    await waitForScreen(page, `flat.startsWith(${JSON.stringify(PROMPT)})`, 'the prompt');
    sizes.push(await page.$eval('#picture', (c) => `${c.style.width}x${c.style.height}`));
  }
  assert.deepStrictEqual(sizes.slice(0, 3), ['640pxx480px', '1280pxx960px', '640pxx480px']);
  const [phoneWidth, phoneHeight] = sizes[3].match(/[0-9.]+/g).map(Number);
  assert.ok(phoneWidth <= 390 - 32 && Math.abs(phoneWidth * 480 - phoneHeight * 640) < 1, sizes[3]);
  await page.close();
});

// The boxes of the terminal and the picture, and how wide the page is.
async function layout(page) {
  return page.evaluate(() => {
    const box = (id) => document.getElementById(id).getBoundingClientRect().toJSON();
    return { terminal: box('terminal'), picture: box('picture'),
             scrollWidth: document.documentElement.scrollWidth };
  });
}

test('side by side from 1280 px, one above the other below, nothing cut off', async () => {
  const page = await site.browser.newPage();
  for (const [width, height, beside] of [[1280, 800, true], [1279, 800, false],
                                         [390, 844, false]]) {
    await page.setViewport({ width, height });
    await page.goto(site.url);
    await waitForScreen(page, `flat.startsWith(${JSON.stringify(PROMPT)})`, 'the prompt');
    const { terminal, picture, scrollWidth } = await layout(page);
    const what = `${width}x${height}: ${JSON.stringify({ terminal, picture })}`;
    assert.ok(scrollWidth <= width, what);
    assert.ok(terminal.right <= width && picture.right <= width, what);
    if (beside) assert.ok(picture.left >= terminal.right && picture.top < terminal.bottom, what);
    else assert.ok(picture.top >= terminal.bottom, what);
  }
  await page.close();
});

test('on a phone a range is typed, edited and broken off with a touch keyboard and the key bar',
     async () => {
  const page = await site.browser.newPage();
  await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true });
  const { errors } = await openPage('', page);
  // A touch keyboard: keydown 229 and the text field edited, as Android's do.
  const soft = (action) => page.evaluate((action) => {
    const field = window.term.textarea;
    const key = (type) => {
      const event = new KeyboardEvent(type, { key: 'Unidentified', bubbles: true, cancelable: true });
      Object.defineProperty(event, 'keyCode', { get: () => 229 });
      return event;
    };
    field.dispatchEvent(key('keydown'));
    const event = new InputEvent('beforeinput', { inputType: action.type, data: action.data ?? null,
                                                  bubbles: true, cancelable: true });
    if (field.dispatchEvent(event)) {
      if (action.type === 'insertText') field.value += action.data;
      else field.value = field.value.slice(0, -1);
      field.dispatchEvent(new InputEvent('input', { inputType: action.type, data: action.data ?? null,
                                                    bubbles: true }));
    }
    field.dispatchEvent(key('keyup'));
  }, action);
  for (const c of '55 77x') await soft({ type: 'insertText', data: c });
  await waitForLine(page, '55 77x');
  await soft({ type: 'deleteContentBackward' });
  await waitForLine(page, '55 77');
  await page.tap('#keys button[data-bytes="1b"]'); // Esc
  await waitForLine(page, '');
  await page.tap('#keys button[data-bytes="04"]'); // Ctrl-D
  await waitForLine(page, '5');
  await page.tap('#keys button[data-bytes="06"]'); // Ctrl-F: the rest, the erased x too
  await waitForLine(page, '55 77x');
  assert.strictEqual(await page.evaluate(() => document.activeElement === window.term.textarea), true,
                     'the keys leave the keyboard with the terminal');
  await page.tap('#keys button[data-bytes="1c"]'); // Ctrl-\
  assert.strictEqual(await exitCode(page), '255');
  // The end of the run is in view.
  const status = await page.$eval('#status', (e) => e.getBoundingClientRect().toJSON());
  assert.ok(status.top >= 0 && status.bottom <= 844, JSON.stringify(status));
  assert.deepStrictEqual(errors, []);
  await page.close();
});

// Waits until a name in the accessibility tree passes the test: the
// terminal's rows reach it when xterm.js next draws.
async function waitForAccessibleName(page, passes, what) {
  const until = Date.now() + 20000;
  for (;;) {
    const names = [];
    const visit = (node) => {
      if (node.name) names.push(node.name);
      for (const child of node.children || []) visit(child);
    };
    visit(await page.accessibility.snapshot({ interestingOnly: false }));
    if (names.some(passes)) return;
    if (Date.now() > until) throw new Error(`no ${what} among\n${names.join('\n')}`);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
  }
}

test('a screen reader is given the prompt, the typed range, the picture by its name and the end',
     async () => {
  const { page } = await openPage();
  await page.keyboard.type('10 1000');
  await page.keyboard.press('Enter');
  await page.waitForSelector('canvas[data-shown]', { timeout: 20000 });
  await waitForAccessibleName(page, (n) => n.startsWith(PROMPT + ' 10 1000'), 'prompt and range');
  await waitForAccessibleName(page, (n) => n === 'The locus of the CR high-pass from 10 to 1000 Hz: ' +
                                        '500 of its 500 points on the screen, 0 off it', 'picture');
  await page.keyboard.press('Enter');
  await exitCode(page);
  await waitForAccessibleName(page, (n) => n === 'The run ended normally.', 'end of the run');
  // A range partly off the screen says how much.
  await page.click('#again');
  await waitForScreen(page, `text.startsWith(${JSON.stringify(PROMPT)})`, 'the prompt again');
  await page.keyboard.type('-500 0');
  await page.keyboard.press('Enter');
  await page.waitForSelector('canvas[data-shown]', { timeout: 20000 });
  const label = await page.$eval('#picture', (c) => c.getAttribute('aria-label'));
  const [, shown, off] = /: (\d+) of its 500 points on the screen, (\d+) off it$/.exec(label);
  assert.ok(Number(shown) > 0 && Number(off) > 0 && Number(shown) + Number(off) === 500, label);
  await page.close();
});

test('the line over the picture names the sample under the pointer', async () => {
  const { page } = await openPage();
  await page.keyboard.type('10 1000');
  await page.keyboard.press('Enter');
  await page.waitForSelector('canvas[data-shown]', { timeout: 20000 });
  // A green pixel of the picture, where a point is.
  const point = await page.evaluate(() => {
    const canvas = document.getElementById('picture');
    const pixels = canvas.getContext('2d').getImageData(0, 0, 640, 480).data;
    const box = canvas.getBoundingClientRect();
    for (let i = 0; i < pixels.length; i += 4) {
      if (pixels[i + 1] === 170 && pixels[i] === 0) {
        const x = (i / 4) % 640;
        const y = Math.floor(i / 4 / 640);
        return { x: box.left + (x + 0.5) * box.width / 640, y: box.top + (y + 0.5) * box.height / 480 };
      }
    }
    return null;
  });
  assert.ok(point);
  await page.mouse.move(point.x, point.y);
  await page.waitForFunction(
    () => /^k = \d+  f = [0-9.e+-]+ Hz  H = -?\d\.\d{4} [+-] \d\.\d{4}j$/
      .test(document.getElementById('readout').textContent), { timeout: 20000, polling: 'mutation' });
  await page.mouse.move(1, 1);
  await page.waitForFunction(() => document.getElementById('readout').textContent === '',
                             { timeout: 20000, polling: 'mutation' });
  await page.close();
});

test('?range= draws the picture of crlocus-table --png, and Save PNG saves those pixels',
     async () => {
  const png = nativeTablePng('10 1000');
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'crlocus-downloads-'));
  const { page, errors } = await openPage('?range=10+1000');
  await page.waitForSelector('canvas[data-shown]', { timeout: 20000 });
  assert.strictEqual((await differingPixels(page, png)).differing, 0);
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads,
                                                      eventsEnabled: true });
  const saved = new Promise((resolve) => session.on('Browser.downloadProgress', (event) => {
    if (event.state === 'completed') resolve(event);
  }));
  await page.click('#save');
  await saved;
  const files = fs.readdirSync(downloads);
  assert.deepStrictEqual(files, ['crlocus-10-1000.png']);
  const file = fs.readFileSync(path.join(downloads, files[0])).toString('base64');
  assert.strictEqual((await differingPixels(page, file, png)).differing, 0);
  // The next key ends the picture, as before the save.
  await page.keyboard.press('KeyQ');
  assert.strictEqual(await exitCode(page), '0');
  fs.rmSync(downloads, { recursive: true, force: true });
  assert.deepStrictEqual(errors, []);
  await page.close();
});

test('after one visit the page starts without its server', async () => {
  const context = await site.browser.createBrowserContext();
  const page = await context.newPage();
  await openPage('', page);
  await page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    // The files kept once the worker took the page over.
    while (!navigator.serviceWorker.controller) await new Promise((r) => setTimeout(r, 20));
  });
  await page.setOfflineMode(true);
  await page.reload();
  await waitForScreen(page, `text.startsWith(${JSON.stringify(PROMPT)})`, 'the prompt offline');
  await page.keyboard.type('10 1000');
  await page.keyboard.press('Enter');
  await page.waitForSelector('canvas[data-shown]', { timeout: 20000 });
  await context.close();
});
