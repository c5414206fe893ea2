// The page's files kept for a visit without the server: each request goes
// to the network first (the server answers a file unchanged with 304), and
// what it brought is kept; without a network the kept copy answers.
'use strict';
const CACHE = 'crlocus-page';
const FILES = ['./', 'index.html', 'page.js', 'crlocus.js', 'crlocus.wasm', 'xterm.js',
               'xterm.css', 'manifest.webmanifest', 'icon.svg'];

// The files the page has just loaded, from the browser's cache where it
// keeps them: a first visit need not download them twice.
self.addEventListener('install', (event) => {
  const requests = FILES.map((file) => new Request(file, { cache: 'force-cache' }));
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(requests)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    try {
      const response = await fetch(request);
      if (response.ok) event.waitUntil(cache.put(request, response.clone()));
      return response;
    } catch (error) {
      const kept = await cache.match(request, { ignoreSearch: true });
      if (kept) return kept;
      throw error;
    }
  })());
});
