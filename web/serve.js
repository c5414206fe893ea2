// Serves build/web on 127.0.0.1 (make serve-web), and the tests' page.
// Each file goes compressed as the browser accepts it (brotli, else gzip),
// with an ETag: a browser that has it asks again with If-None-Match and
// gets 304 and no body. Counts the bytes written, headers included, for the
// measurement of what the page downloads.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');
const crypto = require('crypto');
const zlib = require('zlib');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json',
};
// Worth compressing; PNG is compressed already.
const COMPRESSIBLE = new Set(['.html', '.js', '.css', '.wasm', '.svg', '.webmanifest']);

// Each file's forms, made once per version of it (its size and time): a
// version known is answered without reading the file again.
const forms = new Map();
function versionOf(stat) {
  return `${stat.size}:${stat.mtimeMs}`;
}
function knownForms(file, stat) {
  const known = forms.get(file);
  return known && known.version === versionOf(stat) ? known : null;
}
function formsOf(file, stat, body) {
  const version = versionOf(stat);
  const tag = crypto.createHash('sha256').update(body).digest('base64url').slice(0, 22);
  const made = { version, tag, identity: body, br: null, gzip: null };
  if (COMPRESSIBLE.has(path.extname(file))) {
    made.br = zlib.brotliCompressSync(body, {
      params: {
        [zlib.constants.BROTLI_PARAM_QUALITY]: zlib.constants.BROTLI_MAX_QUALITY,
        [zlib.constants.BROTLI_PARAM_SIZE_HINT]: body.length,
      },
    });
    made.gzip = zlib.gzipSync(body, { level: zlib.constants.Z_BEST_COMPRESSION });
  }
  forms.set(file, made);
  return made;
}

// The coding the request accepts, best first: q=0 refuses one.
function chosenCoding(header, made) {
  const accepted = new Map();
  for (const part of String(header || '').split(',')) {
    const [name, ...parameters] = part.trim().toLowerCase().split(';');
    const q = parameters.map((p) => p.trim()).find((p) => p.startsWith('q='));
    accepted.set(name, q ? Number(q.slice(2)) : 1);
  }
  const ok = (name) => (accepted.get(name) ?? accepted.get('*') ?? 0) > 0;
  if (made.br && ok('br')) return 'br';
  if (made.gzip && ok('gzip')) return 'gzip';
  return 'identity';
}

function matches(ifNoneMatch, etag) {
  if (!ifNoneMatch) return false;
  return ifNoneMatch.split(',').some((t) => t.trim() === '*' || t.trim().replace(/^W\//, '') === etag);
}

function serve(root, port = 0) {
  const base = path.resolve(root);
  const served = { bytes: 0, files: {} };
  const server = http.createServer((request, response) => {
    let name;
    try {
      name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch {
      response.writeHead(400).end();
      return;
    }
    const file = path.join(base, name === '/' ? 'index.html' : name);
    if (!file.startsWith(base + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    response.on('finish', () => {
      const socket = request.socket;
      const written = socket.bytesWritten - (socket.crlocusCounted || 0);
      socket.crlocusCounted = socket.bytesWritten;
      served.bytes += written;
      served.files[name] = (served.files[name] || 0) + written;
    });
    fs.stat(file, (statError, stat) => {
      if (statError || !stat.isFile()) {
        response.writeHead(404).end();
        return;
      }
      const answer = (made) => {
        const coding = chosenCoding(request.headers['accept-encoding'], made);
        const etag = `"${made.tag}${coding === 'identity' ? '' : '-' + coding}"`;
        const headers = {
          ETag: etag,
          // Kept, but asked about each time: a new build shows at once.
          'Cache-Control': 'no-cache',
          Vary: 'Accept-Encoding',
        };
        if (matches(request.headers['if-none-match'], etag)) {
          response.writeHead(304, headers).end();
          return;
        }
        const sent = coding === 'identity' ? made.identity : made[coding];
        headers['Content-Type'] = TYPES[path.extname(file)] || 'application/octet-stream';
        headers['Content-Length'] = sent.length;
        if (coding !== 'identity') headers['Content-Encoding'] = coding;
        response.writeHead(200, headers);
        response.end(request.method === 'HEAD' ? undefined : sent);
      };
      const known = knownForms(file, stat);
      if (known) return answer(known);
      fs.readFile(file, (error, body) => {
        if (error) {
          response.writeHead(404).end();
          return;
        }
        answer(formsOf(file, stat, body));
      });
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
