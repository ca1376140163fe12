// Keeps the page, the library and its WebAssembly in a cache so that the page works offline
// once it has been loaded. The network comes first, so a new version is seen at once when
// there is one; the cache answers when there is none. Only this origin's GET requests.
const CACHE = 'zag5-page-v1';
const FILES = [
  './', 'index.html', 'style.css', 'app.js', 'import.js', 'png.js', 'bmp.js', 'convert-worker.js',
  '../lib/zag5.js', '../lib/zag5-worker.js', '../lib/worker-client.js',
  '../dist/zag5.js', '../dist/zag5.wasm', '../dist/zag5-plain.js', '../dist/zag5-plain.wasm',
];

// All or nothing: a worker that kept only some files would leave the page broken offline, while
// a failed install is tried again at the next visit.
self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name !== CACHE).map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    try {
      const response = await fetch(request);
      if (response.ok) await cache.put(request, response.clone());
      return response;
    } catch (error) {
      const cached = await cache.match(request, { ignoreSearch: true });
      if (cached) return cached;
      throw error;
    }
  })());
});
