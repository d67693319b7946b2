// The page's offline copy: the site's files, kept at the install of this worker and served from
// there, so that after one visit the page plays without the network. Each build writes its own
// worker (its files' digest below), which the browser installs beside the one in use; it takes
// over at once and drops the copy of the build before.
'use strict';

const kBuild = '@QUADSHOW_SITE_DIGEST@';
const kCache = 'quadshow-' + kBuild;
const kFiles = [@QUADSHOW_SITE_FILES@];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache)
    .then((cache) => cache.addAll(['./'].concat(kFiles).map((f) => new Request(f, { cache: 'reload' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('quadshow-') && n !== kCache).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// The kept copy first (a page's query and fragment hold its run, not another file), the network
// for what the copy lacks.
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET' || new URL(event.request.url).origin !== location.origin) return;
  event.respondWith(caches.open(kCache)
    .then((cache) => cache.match(event.request, { ignoreSearch: true }))
    .then((kept) => kept || fetch(event.request)));
});
