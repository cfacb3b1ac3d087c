// Keeps the page's files in the browser's cache so the page works offline. It
// only ever answers requests for the site's own files; nothing is sent
// anywhere.
const VERSION = '__VERSION__';
const FILES = __FILES__;
// Fetched only when the page first asks for them, and kept from then on.
const LATER = __LATER__;
const CACHE = `quorvel-${VERSION}`;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith('quorvel-') && name !== CACHE)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== 'GET' || url.origin !== self.location.origin) return;
  // The page itself is found whatever its query (?simulate=...).
  const key = url.pathname.endsWith('/') ? new Request(url.pathname) : event.request;
  const later = LATER.some((name) => url.pathname.endsWith(`/${name}`));
  event.respondWith(caches.open(CACHE).then((cache) => cache.match(key, { ignoreSearch: true })
    .then((cached) => cached || fetch(event.request).then((response) => {
      if (later && response.ok) cache.put(event.request, response.clone());
      return response;
    }))));
});
