// Serves build/web on 127.0.0.1 (make serve-web), and the tests' page.
// Counts the bytes of each response, for the measurement of what the page
// downloads.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
};

function serve(root, port = 0) {
  const served = { bytes: 0, files: {} };
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = path.join(path.resolve(root), name === '/' ? 'index.html' : name);
    if (!file.startsWith(path.resolve(root) + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    fs.readFile(file, (error, body) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      served.bytes += body.length;
      served.files[name] = body.length;
      response.writeHead(200, {
        'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
        'Content-Length': body.length,
      });
      response.end(body);
    });
  });
  return new Promise((resolve) => {
    server.listen(port, '127.0.0.1', () => resolve({ server, served, port: server.address().port }));
  });
}

module.exports = { serve };

if (require.main === module) {
  const root = path.resolve(process.argv[2] || path.join(__dirname, '..', 'build', 'web'));
  const port = Number(process.argv[3] || 8022);
  serve(root, port).then(({ port: p }) => {
    console.log(`crlocus page: http://127.0.0.1:${p}/ (Ctrl-C ends)`);
  });
}
