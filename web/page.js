// The page is the terminal that crlocus runs in: xterm.js shows the
// dialogue and sends the keys, the canvas shows the pictures that the
// program sends as kitty graphics images, and the part of a terminal driver
// that the program relies on (the quit key) is played here. The program
// (crlocus.js and its WebAssembly) runs once per run, on request again.
'use strict';

(function () {
  const COLUMNS = 80;
  const ROWS = 30;
  const ESC = 0x1b;
  const QUIT_KEY = 0x1c; // Ctrl-\

  const term = new Terminal({
    cols: COLUMNS,
    rows: ROWS,
    fontSize: 15,
    theme: { background: '#000000', foreground: '#c0c0c0' },
  });
  window.term = term;
  term.open(document.getElementById('terminal'));

  const canvas = document.getElementById('picture');
  const context = canvas.getContext('2d');
  const ended = document.getElementById('ended');
  const again = document.getElementById('again');

  // The picture: black until an image comes; a clear of the screen or the
  // deletion of the image makes it black again. Images decode in the
  // background, so a clear that comes first wins.
  let pictureGeneration = 0;
  let picturesShown = 0;
  function clearPicture() {
    ++pictureGeneration;
    context.fillStyle = '#000';
    context.fillRect(0, 0, canvas.width, canvas.height);
    delete canvas.dataset.shown;
  }
  function showImage(base64) {
    const generation = ++pictureGeneration;
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    createImageBitmap(new Blob([bytes], { type: 'image/png' })).then(
      (bitmap) => {
        if (generation !== pictureGeneration) return;
        context.fillStyle = '#000';
        context.fillRect(0, 0, canvas.width, canvas.height);
        context.drawImage(bitmap, 0, 0);
        canvas.dataset.shown = String(++picturesShown);
        // On a narrow page the canvas sits under the terminal.
        canvas.scrollIntoView({ block: 'nearest' });
      },
      () => {}, // a broken image shows nothing, as in a terminal
    );
  }

  // Whole multiples of 640x480 where the page has room for them.
  function fitPicture() {
    const room = document.getElementById('screen').clientWidth;
    const height = window.innerHeight - canvas.getBoundingClientRect().top - 48;
    const scale = Math.max(1, Math.floor(Math.min(room / canvas.width, height / canvas.height)));
    canvas.style.width = canvas.width * scale + 'px';
    canvas.style.height = canvas.height * scale + 'px';
  }
  window.addEventListener('resize', fitPicture);
  fitPicture();
  clearPicture();

  // The terminal a run talks to: the typed bytes, the break, and the bytes
  // written, from which the graphics commands are taken out for the canvas.
  class PageTerminal {
    constructor() {
      this.input = [];
      this.breakFlag = false;
      this.resized = false;
      this.waiters = [];
      this.state = 'text';
      this.sequence = [];
      this.imageChunks = [];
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

    wait(timeoutMs) {
      return new Promise((resolve) => {
        if (this.input.length > 0 || this.breakFlag || this.resized) return resolve();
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

    // What the program writes. Text and control sequences go to xterm.js;
    // a kitty graphics command (ESC _ G ... ESC \) goes to the canvas, and a
    // clear of the screen (CSI 2 J) clears the canvas too, in the order
    // written.
    write(bytes) {
      const text = [];
      for (const byte of bytes) {
        switch (this.state) {
          case 'text':
            if (byte === ESC) this.state = 'escape';
            else text.push(byte);
            break;
          case 'escape':
            if (byte === 0x5f) { // _
              this.state = 'apc';
              this.sequence = [];
            } else if (byte === 0x5b) { // [
              this.state = 'csi';
              this.sequence = [];
              text.push(ESC, byte);
            } else if (byte === ESC) {
              text.push(ESC); // the second may begin a command
            } else {
              text.push(ESC, byte);
              this.state = 'text';
            }
            break;
          case 'csi':
            text.push(byte);
            if (byte >= 0x40 && byte <= 0x7e) {
              const params = String.fromCharCode(...this.sequence);
              if (byte === 0x4a && (params === '2' || params === '3')) clearPicture(); // J
              this.state = 'text';
            } else {
              this.sequence.push(byte);
            }
            break;
          case 'apc':
            if (byte === ESC) this.state = 'apc-escape';
            else this.sequence.push(byte);
            break;
          case 'apc-escape':
            if (byte === 0x5c) { // backslash: the end of the command
              this.graphics(String.fromCharCode(...this.sequence));
              this.state = 'text';
            } else {
              this.sequence.push(ESC, byte);
              this.state = 'apc';
            }
            break;
        }
      }
      if (text.length > 0) term.write(new Uint8Array(text));
    }

    graphics(command) {
      if (command[0] !== 'G') return;
      const semicolon = command.indexOf(';');
      const control = semicolon < 0 ? command.slice(1) : command.slice(1, semicolon);
      const payload = semicolon < 0 ? '' : command.slice(semicolon + 1);
      const keys = {};
      for (const pair of control.split(',')) {
        const equals = pair.indexOf('=');
        if (equals > 0) keys[pair.slice(0, equals)] = pair.slice(equals + 1);
      }
      if (keys.a === 'q') {
        // The canvas takes PNG images; the reply names the id asked about.
        if (keys.i) this.feed(new TextEncoder().encode('\x1b_Gi=' + keys.i + ';OK\x1b\\'));
        return;
      }
      if (keys.a === 'd') {
        clearPicture();
        return;
      }
      if (keys.a === 'T' || this.imageChunks.length > 0) {
        this.imageChunks.push(payload);
        if (keys.m !== '1') {
          const image = this.imageChunks.join('');
          this.imageChunks = [];
          showImage(image);
        }
      }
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

  function run() {
    again.hidden = true;
    ended.textContent = '';
    delete document.body.dataset.exitCode;
    term.reset();
    clearPicture();
    const terminal = new PageTerminal();
    current = terminal;
    const finish = (code, what) => {
      if (current !== terminal) return;
      current = null;
      document.body.dataset.exitCode = String(code);
      ended.textContent = what;
      again.hidden = false;
      again.focus();
    };
    createCrlocus({
      terminal,
      // The report of a run-time error goes to standard output, which in a
      // terminal is the terminal.
      stdout: (byte) => { if (byte !== null) terminal.write([byte]); },
      stderr: (byte) => { if (byte !== null) terminal.write([byte]); },
      preRun: [(module) => {
        // The terminal that xterm.js emulates, in UTF-8.
        module.ENV.TERM = 'xterm-256color';
        module.ENV.LANG = 'C.UTF-8';
      }],
      onExit: (code) => finish(code, 'The run ended with exit code ' + code + '.'),
      onAbort: () => finish('', 'The run was aborted.'),
    }).catch(() => finish('', 'The program could not be loaded.'));
    term.focus();
  }

  // The end of a run unwinds the program by an exception of Emscripten's
  // own, which reaches the page from the wait the run was resumed in.
  const isExit = (error) => error && error.name === 'ExitStatus';
  window.addEventListener('error', (event) => { if (isExit(event.error)) event.preventDefault(); });
  window.addEventListener('unhandledrejection', (event) => {
    if (isExit(event.reason)) event.preventDefault();
  });

  again.addEventListener('click', run);
  run();
})();
