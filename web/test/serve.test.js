// The page's server: each file compressed as the request accepts, an ETag
// for it, and 304 without a body for a copy the browser has.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const http = require('http');
const zlib = require('zlib');
const { serve } = require('../serve.js');

let root;
let site;
const SCRIPT = 'const numbers = [' + Array.from({ length: 2000 }, (_, i) => i % 7).join(', ') + '];\n';
before(async () => {
  root = fs.mkdtempSync(path.join(os.tmpdir(), 'crlocus-serve-'));
  fs.writeFileSync(path.join(root, 'index.html'), '<!DOCTYPE html><title>t</title>');
  fs.writeFileSync(path.join(root, 'a.js'), SCRIPT);
  site = await serve(root);
});
after(() => {
  site.server.close();
  fs.rmSync(root, { recursive: true, force: true });
});

function get(name, headers = {}) {
  return new Promise((resolve, reject) => {
    http.get({ host: '127.0.0.1', port: site.port, path: name, headers }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers,
                                         body: Buffer.concat(chunks) }));
    }).on('error', reject);
  });
}

test('the coding follows Accept-Encoding, and each coding has its own ETag', async () => {
  const cases = [
    ['gzip, deflate, br', 'br', zlib.brotliDecompressSync],
    ['gzip', 'gzip', zlib.gunzipSync],
    ['br;q=0, gzip;q=0.5', 'gzip', zlib.gunzipSync],
    ['', undefined, (body) => body],
    ['identity', undefined, (body) => body],
  ];
  const tags = new Set();
  for (const [accepted, coding, decode] of cases) {
    const response = await get('/a.js', { 'Accept-Encoding': accepted });
    assert.strictEqual(response.status, 200, accepted);
    assert.strictEqual(response.headers['content-encoding'], coding, accepted);
    assert.strictEqual(decode(response.body).toString(), SCRIPT, accepted);
    assert.strictEqual(response.headers['cache-control'], 'no-cache');
    assert.strictEqual(response.headers.vary, 'Accept-Encoding');
    if (coding) assert.ok(response.body.length < SCRIPT.length / 4, accepted);
    tags.add(response.headers.etag);
  }
  assert.strictEqual(tags.size, 3);
});

test('a copy the browser has gets 304 and no body; a changed file gets 200', async () => {
  const first = await get('/a.js', { 'Accept-Encoding': 'br' });
  const again = await get('/a.js', { 'Accept-Encoding': 'br', 'If-None-Match': first.headers.etag });
  assert.strictEqual(again.status, 304);
  assert.strictEqual(again.body.length, 0);
  assert.strictEqual(again.headers.etag, first.headers.etag);
  // Another coding is another copy.
  const other = await get('/a.js', { 'Accept-Encoding': 'gzip', 'If-None-Match': first.headers.etag });
  assert.strictEqual(other.status, 200);
  fs.writeFileSync(path.join(root, 'a.js'), SCRIPT + '// changed\n');
  const changed = await get('/a.js', { 'Accept-Encoding': 'br', 'If-None-Match': first.headers.etag });
  assert.strictEqual(changed.status, 200);
  assert.notStrictEqual(changed.headers.etag, first.headers.etag);
  fs.writeFileSync(path.join(root, 'a.js'), SCRIPT);
});

test('nothing outside the root is served, and a missing file is 404', async () => {
  assert.strictEqual((await get('/..%2f..%2fetc%2fpasswd')).status, 403);
  assert.strictEqual((await get('/missing.js')).status, 404);
  assert.strictEqual((await get('/')).status, 200);
});
