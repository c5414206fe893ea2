// The page is the terminal that crlocus runs in and the window it draws in:
// xterm.js shows the dialogue and sends the keys, the canvas is the
// program's window (the web build's window display paints the framebuffer
// there), and the part of a terminal driver that the program relies on
// (the quit key) is played here. The program (crlocus.js and its
// WebAssembly) runs once per run, on request again.
'use strict';

(function () {
  const QUIT_KEY = 0x1c; // Ctrl-\
  const POINT_COUNT = 500;
  // The prompt as the screen shows it, without the blank after it.
  const PROMPT = 'V jakem rozmezi frekvence chcete charakteristiku vykreslit :';
  const EXITS = {
    0: 'The run ended normally.',
    106: 'Run-time error 106: a malformed number. Type two numbers such as 10 1000, ' +
      'with a point, not a comma, for decimals.',
    200: 'Run-time error 200: a division by zero.',
    201: 'Run-time error 201: a value out of its range.',
    202: 'Run-time error 202: the program ran out of stack.',
    205: 'Run-time error 205: a floating-point overflow. A number of the range, or a value ' +
      'computed from it, is too large for the program\u2019s numbers (about 1.7e38 at most).',
    207: 'Run-time error 207: an invalid floating-point operation. A point lies too far off ' +
      'the screen to be placed.',
    215: 'Run-time error 215: an arithmetic overflow.',
    255: 'The run was broken off (Ctrl-\\).',
  };

  const terminalBox = document.getElementById('terminal');
  const canvas = document.getElementById('picture');
  const context = canvas.getContext('2d');
  const readout = document.getElementById('readout');
  const ended = document.getElementById('ended');
  const again = document.getElementById('again');
  const save = document.getElementById('save');

  const term = new Terminal({
    cols: 80,
    rows: 30,
    fontSize: 15,
    fontFamily: 'monospace',
    screenReaderMode: true,
    theme: { background: '#000000', foreground: '#c0c0c0' },
  });
  window.term = term;
  term.open(terminalBox);
  // Tab leaves the terminal, as it leaves any text field; the program
  // ignores it anyway.
  term.attachCustomKeyEventHandler((event) => event.key !== 'Tab');

  // The terminal's size: 80 columns at a size that fits beside the picture
  // from 1280 px on; below that, under each other, as many columns as fit
  // at a readable size (the program wraps its lines itself).
  function cellWidth(fontSize) {
    const measure = document.createElement('canvas').getContext('2d');
    measure.font = `${fontSize}px monospace`;
    return measure.measureText('W'.repeat(20)).width / 20;
  }
  function fitTerminal() {
    const wide = window.matchMedia('(min-width: 1280px)').matches;
    const room = wide ? window.innerWidth - 640 - 3 * 16 - 8
                      : document.documentElement.clientWidth - 2 * 16 - 8;
    let fontSize = 15;
    while (fontSize > 12 && cellWidth(fontSize) * 80 > room) --fontSize;
    if (cellWidth(fontSize) * 80 > room) fontSize = 14;
    const columns = Math.max(20, Math.min(80, Math.floor(room / cellWidth(fontSize))));
    const rows = columns === 80 ? 30 : 16;
    if (term.options.fontSize !== fontSize) term.options.fontSize = fontSize;
    if (term.cols !== columns || term.rows !== rows) term.resize(columns, rows);
  }

  // Whole multiples of 640x480 where there is room; a narrow screen shows
  // it smaller, the whole of it.
  function fitPicture() {
    const room = document.getElementById('screen').clientWidth;
    const height = window.innerHeight - 120;
    let scale = Math.floor(Math.min(room / canvas.width, height / canvas.height));
    if (scale < 1) scale = Math.min(1, room / canvas.width);
    canvas.classList.toggle('shrunk', scale * window.devicePixelRatio < 1);
    canvas.style.width = canvas.width * scale + 'px';
    canvas.style.height = canvas.height * scale + 'px';
  }
  function fit() {
    fitTerminal();
    fitPicture();
  }
  window.addEventListener('resize', fit);
  fit();

  // The picture, as the program's window shows it: black until painted,
  // its accessible name the range and how many points it shows.
  let pointer = null; // the pointer's news, taken by the program
  let pictureName = null;
  function blankPicture() {
    context.fillStyle = '#000';
    context.fillRect(0, 0, canvas.width, canvas.height);
    canvas.setAttribute('aria-label', 'The picture: nothing drawn yet');
    delete canvas.dataset.shown;
    readout.textContent = '';
    save.disabled = true;
  }
  const picture = {
    open(title) {
      // "crlocus LOW..HIGH Hz", as the window's title says it.
      const range = /^crlocus (\S+)\.\.(\S+) Hz$/.exec(title);
      pictureName = range ? `from ${range[1]} to ${range[2]} Hz` : title;
      blankPicture();
      showRangeInAddress();
    },
    paint(rgba, width, height, shown) {
      context.putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer), width, height), 0, 0);
      const off = POINT_COUNT - shown;
      canvas.setAttribute('aria-label',
        `The locus of the CR high-pass ${pictureName}: ${shown} of its ${POINT_COUNT} points ` +
        `on the screen, ${off} off it`);
      canvas.dataset.shown = String(shown);
      save.disabled = false;
      if (window.matchMedia('(max-width: 1279px)').matches) canvas.scrollIntoView({ block: 'nearest' });
    },
    takePointer() {
      const news = pointer;
      pointer = null;
      return news;
    },
    readout(text) {
      readout.textContent = text;
    },
    close() {
      blankPicture();
    },
  };
  blankPicture();

  function pointerAt(event) {
    const box = canvas.getBoundingClientRect();
    const x = Math.floor((event.clientX - box.left) * canvas.width / box.width);
    const y = Math.floor((event.clientY - box.top) * canvas.height / box.height);
    const inside = x >= 0 && y >= 0 && x < canvas.width && y < canvas.height;
    pointer = inside ? { x, y } : { x: -1, y: -1 };
    if (current) current.wake();
  }
  canvas.addEventListener('pointermove', pointerAt);
  canvas.addEventListener('pointerdown', pointerAt);
  canvas.addEventListener('pointerleave', () => {
    pointer = { x: -1, y: -1 };
    if (current) current.wake();
  });

  // The picture as a PNG file of its own pixels; the keys go back to the
  // terminal, where the key that ends the picture is waited for.
  let savedName = 'crlocus.png';
  save.addEventListener('click', () => {
    if (current) term.focus();
    canvas.toBlob((blob) => {
      if (!blob) return;
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = savedName;
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    }, 'image/png');
  });

  // The terminal a run talks to: the typed bytes, the break, and the bytes
  // written, which go to xterm.js as they are.
  class PageTerminal {
    constructor() {
      this.input = [];
      this.breakFlag = false;
      this.resized = false;
      this.waiters = [];
    }

    // Bytes from the keyboard, or a reply of the terminal.
    feed(bytes) {
      for (const byte of bytes) {
        if (byte === QUIT_KEY) {
          // As a terminal driver does: the quit key empties the input and
          // signals the program; it is not read.
          this.input.length = 0;
          this.breakFlag = true;
        } else {
          this.input.push(byte);
        }
      }
      this.wake();
    }

    resize() {
      this.resized = true;
      this.wake();
    }

    wake() {
      const waiters = this.waiters;
      this.waiters = [];
      for (const waiter of waiters) waiter();
    }

    // Until a byte waits, the break is set, the terminal is resized or the
    // time passed. A resize wakes only the waits under way: one not yet
    // taken must not end every wait after it.
    wait(timeoutMs) {
      return new Promise((resolve) => {
        if (this.input.length > 0 || this.breakFlag) return resolve();
        let timer = null;
        const done = () => {
          if (timer !== null) clearTimeout(timer);
          resolve();
        };
        if (timeoutMs >= 0)
          timer = setTimeout(() => {
            this.waiters = this.waiters.filter((w) => w !== done);
            resolve();
          }, timeoutMs);
        this.waiters.push(done);
      });
    }

    takeByte() { return this.input.length > 0 ? this.input.shift() : -1; }
    byteWaiting() { return this.input.length > 0; }
    discardInput() { this.input.length = 0; }
    breakPending() { return this.breakFlag; }
    clearBreak() { this.breakFlag = false; }
    takeResize() { const r = this.resized; this.resized = false; return r; }
    columns() { return term.cols; }
    rows() { return term.rows; }

    write(bytes) {
      term.write(bytes, typeWaitingRange);
    }
  }

  let current = null;
  const encoder = new TextEncoder();
  term.onData((data) => {
    if (current) current.feed(encoder.encode(data));
  });
  term.onBinary((data) => {
    if (current) current.feed(Uint8Array.from(data, (c) => c.charCodeAt(0) & 0xff));
  });
  term.onResize(() => {
    if (current) current.resize();
  });

  // A touch keyboard sends keydown 229 and then edits the text field: a
  // Backspace deletes in it, which xterm.js misses when the field is empty,
  // and its committed text (or text put in without keys at all) xterm.js
  // passes over in screen-reader mode. Both are sent here instead, and the
  // field is left as it was. The keys of a real keyboard are xterm.js's
  // own, though the field is edited after them too.
  let key = null; // the code of the key down, while it is
  term.textarea.addEventListener('keydown', (event) => { key = event.keyCode; }, true);
  term.textarea.addEventListener('keyup', () => { key = null; }, true);
  term.textarea.addEventListener('beforeinput', (event) => {
    if (!current) return;
    if (event.inputType === 'deleteContentBackward' && key === 229) {
      event.preventDefault();
      current.feed([0x7f]);
    } else if (event.inputType === 'insertText' && event.data && (key === null || key === 229)) {
      event.preventDefault();
      current.feed(encoder.encode(event.data));
    }
  });

  // The keys a touch keyboard lacks; pressing one leaves the focus (and the
  // keyboard) with the terminal.
  for (const button of document.querySelectorAll('#keys button')) {
    button.addEventListener('pointerdown', (event) => event.preventDefault());
    button.addEventListener('click', () => {
      if (current) current.feed([parseInt(button.dataset.bytes, 16)]);
      term.focus();
    });
  }

  // The address holds the range: ?range=10+1000 runs it as if typed once
  // the prompt is there, and a typed run puts its range there, so that a
  // copied link draws the same picture.
  let waitingRange = new URLSearchParams(window.location.search).get('range');
  function screenRows() {
    const buffer = term.buffer.active;
    const rows = [];
    for (let y = 0; y <= buffer.cursorY; ++y) {
      const line = buffer.getLine(buffer.viewportY + y);
      rows.push(line ? line.translateToString(false) : '');
    }
    return rows;
  }
  function typeWaitingRange() {
    if (waitingRange === null || !current) return;
    if (!screenRows().join('').includes(PROMPT)) return;
    const range = waitingRange;
    waitingRange = null;
    // A link is anyone's: its control characters would be editing keys
    // or the break, so only what prints is typed.
    current.feed(encoder.encode(range.replace(/[\x00-\x1f\x7f]/g, ' ') + '\r'));
  }
  function showRangeInAddress() {
    // The dialogue above the cursor: the prompt, a blank, what was typed.
    // The program breaks its lines itself, at the last column.
    term.write('', () => {
      const rows = screenRows();
      rows.pop();
      const dialogue = rows.join('').trimEnd();
      const at = dialogue.indexOf(PROMPT);
      if (at < 0) return;
      const range = dialogue.slice(at + PROMPT.length + 1).trim();
      const address = new URL(window.location.href);
      address.search = new URLSearchParams({ range }).toString();
      window.history.replaceState(null, '', address);
      savedName = ['crlocus', ...range.split(/[^0-9A-Za-z.+-]+/).filter(Boolean)].join('-') + '.png';
    });
  }

  function run() {
    again.hidden = true;
    ended.textContent = '';
    delete document.body.dataset.exitCode;
    term.reset();
    blankPicture();
    const terminal = new PageTerminal();
    current = terminal;
    const finish = (code, what) => {
      if (current !== terminal) return;
      current = null;
      document.body.dataset.exitCode = String(code);
      ended.textContent = what;
      again.hidden = false;
      again.focus({ preventScroll: true });
      document.getElementById('status').scrollIntoView({ block: 'nearest' });
    };
    createCrlocus({
      terminal,
      picture,
      // The report of a run-time error goes to standard output, which in a
      // terminal is the terminal. The program has no file system: its
      // standard output and error come a line at a time, the line feed
      // taken off.
      print: (line) => terminal.write(encoder.encode(line + '\n')),
      printErr: (line) => terminal.write(encoder.encode(line + '\n')),
      preRun: [(module) => {
        // The terminal that xterm.js emulates, in UTF-8; the page's canvas
        // is the window.
        module.ENV.TERM = 'xterm-256color';
        module.ENV.LANG = 'C.UTF-8';
        module.ENV.CRLOCUS_DISPLAY = 'window';
      }],
      onExit: (code) => finish(code, EXITS[code] || `The run ended with exit code ${code}.`),
      onAbort: () => finish('', 'The run was aborted.'),
    }).catch(() => finish('', 'The program could not be loaded.'));
    term.focus();
  }

  again.addEventListener('click', run);
  run();

  // After one visit the page starts without the server.
  if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(() => {});
})();
