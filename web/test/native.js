// The native program's picture of a range, as its kitty display sends it:
// crlocus runs on a pseudo-terminal (script(1)) of the page terminal's size,
// answered as a kitty terminal answers, and the PNG it writes is returned
// as base64.
'use strict';
const { spawn } = require('child_process');
const path = require('path');
const { ROOT } = require('./browser.js');

const NATIVE = process.env.CRLOCUS_NATIVE || path.join(ROOT, 'build', 'release', 'crlocus');

function nativePicture(range, { columns = 80, rows = 30 } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(
      'script',
      ['-qfec', `stty rows ${rows} cols ${columns}; exec "${NATIVE}"`, '/dev/null'],
      {
        env: { PATH: process.env.PATH, TERM: 'xterm-256color', LANG: 'C.UTF-8',
               CRLOCUS_DISPLAY: 'kitty' },
        stdio: ['pipe', 'pipe', 'inherit'],
      },
    );
    let output = '';
    let step = 'query';
    let image = null;
    child.stdout.setEncoding('latin1');
    child.stdout.on('data', (data) => {
      output += data;
      // The replies only once the questions are out: keys typed before them
      // would make the program ask nothing.
      if (step === 'query' && output.includes('\x1b[c')) {
        step = 'prompt';
        child.stdin.write('\x1b_Gi=31;OK\x1b\\\x1b[?62;22c');
      }
      if (step === 'prompt' && output.includes('vykreslit : ')) {
        step = 'picture';
        child.stdin.write(range + '\r');
      }
      if (step === 'picture') {
        const chunks = [...output.matchAll(/\x1b_G([^;\x1b]*);([^\x1b]*)\x1b\\/g)];
        const last = chunks.findIndex((c) => c[1].includes('m=0'));
        if (last >= 0) {
          const first = chunks.findIndex((c) => c[1].includes('a=T'));
          image = chunks.slice(first, last + 1).map((c) => c[2]).join('');
          step = 'end';
          child.stdin.write('q');
        }
      }
    });
    child.on('error', reject);
    child.on('close', (code) => {
      if (image === null) reject(new Error(`no picture from ${NATIVE} (exit ${code})`));
      else resolve({ image, code });
    });
  });
}

module.exports = { nativePicture };
