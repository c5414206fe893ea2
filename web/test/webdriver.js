// WebKitGTK's MiniBrowser through WebKitWebDriver, spoken to in plain
// WebDriver over HTTP, on an X server of its own (Xvfb): the few calls the
// page's tests make, with the shape of puppeteer's page where they share one.
'use strict';
const { spawn } = require('child_process');
const http = require('http');
const net = require('net');

const MINIBROWSER = process.env.MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function call(port, method, path, body) {
  return new Promise((resolve, reject) => {
    const data = body === undefined ? null : JSON.stringify(body);
    const request = http.request(
      { host: '127.0.0.1', port, method, path,
        headers: data ? { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(data) } : {} },
      (response) => {
        let text = '';
        response.setEncoding('utf8');
        response.on('data', (chunk) => { text += chunk; });
        response.on('end', () => {
          let answer;
          try {
            answer = JSON.parse(text);
          } catch {
            return reject(new Error(`WebDriver ${method} ${path}: ${text}`));
          }
          if (answer.value && answer.value.error) {
            return reject(new Error(`WebDriver ${method} ${path}: ${answer.value.error}: ${answer.value.message}`));
          }
          resolve(answer.value);
        });
      });
    request.on('error', reject);
    if (data) request.write(data);
    request.end();
  });
}

// A started process's first line on a descriptor, such as the display
// number Xvfb writes to -displayfd.
function firstLine(stream) {
  return new Promise((resolve, reject) => {
    let text = '';
    stream.setEncoding('utf8');
    stream.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.split('\n')[0]);
    });
    stream.on('end', () => reject(new Error('no display from Xvfb')));
  });
}

// Until the driver listens; tried again a little later each time it does not.
async function waitForDriver(port, driver) {
  for (;;) {
    if (driver.exitCode !== null) throw new Error('WebKitWebDriver ended');
    try {
      return await call(port, 'GET', '/status');
    } catch {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
}

const KEYS = { Enter: '\uE007', Escape: '\uE00C', Backspace: '\uE003', Tab: '\uE004' };

class WebDriverPage {
  constructor(port, session) {
    this.port = port;
    this.session = session;
  }

  call(method, path, body) {
    return call(this.port, method, `/session/${this.session}${path}`, body);
  }

  async goto(url) {
    await this.call('POST', '/url', { url });
    // What goes wrong in the page from here on, for the tests to see.
    await this.evaluate(() => {
      window.crlocusErrors = [];
      window.addEventListener('error', (event) => window.crlocusErrors.push(String(event.message)));
      window.addEventListener('unhandledrejection', (event) => window.crlocusErrors.push(String(event.reason)));
    });
  }

  // fn runs in the page with args; what it returns (or resolves to) comes
  // back as JSON.
  evaluate(fn, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve((${fn}).apply(null, Array.from(arguments).slice(0, -1)))
        .then((value) => done({ value }), (error) => done({ error: String(error) }));`;
    return this.call('POST', '/execute/async', { script, args }).then((answer) => {
      if (answer.error) throw new Error(answer.error);
      return answer.value;
    });
  }

  // Until fn(args) is truthy in the page, tried at each frame drawn.
  waitForFunction(fn, ...args) {
    return this.evaluate((source, args) => new Promise((resolve) => {
      const test = new Function('args', `return (${source}).apply(null, args)`);
      const check = () => {
        const value = test(args);
        if (value) resolve(value);
        else requestAnimationFrame(check);
      };
      check();
    }), String(fn), args);
  }

  async keys(values) {
    await this.call('POST', '/actions', {
      actions: [{ type: 'key', id: 'keyboard',
                  actions: values.flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]) }],
    });
  }

  type(text) { return this.keys([...text]); }
  press(key) { return this.keys([KEYS[key] || key]); }
  errors() { return this.evaluate(() => window.crlocusErrors || []); }
}

// MiniBrowser on a new Xvfb display, driven by a new WebKitWebDriver.
async function launchWebKit() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1440x900x24', '-nolisten', 'tcp'],
                     { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = await firstLine(xvfb.stdio[3]);
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`],
                       { stdio: 'ignore', env: { ...process.env, DISPLAY: `:${display}` } });
  await waitForDriver(port, driver);
  const session = async () => {
    const created = await call(port, 'POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation'] } } },
    });
    const page = new WebDriverPage(port, created.sessionId);
    await page.call('POST', '/window/rect', { width: 1440, height: 720 });
    return page;
  };
  const engine = {
    page: await session(),
    // A browser started anew, with nothing kept from the last.
    async newPage() {
      await engine.page.call('DELETE', '').catch(() => {});
      engine.page = await session();
      return engine.page;
    },
    async close() {
      await engine.page.call('DELETE', '').catch(() => {});
      driver.kill();
      xvfb.kill();
    },
  };
  return engine;
}

module.exports = { launchWebKit };
