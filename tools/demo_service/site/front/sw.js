// The portal's service worker: caches the portal shell for offline use.
importScripts('/front/workbox-demo.js');
self.addEventListener('install', function (event) {
  event.waitUntil(caches.open('tavlin-portal-v1').then(function (cache) {
    return cache.addAll(['/static/portal.css', '/static/portal.js']);
  }));
});
self.addEventListener('fetch', function (event) {
  event.respondWith(caches.match(event.request).then(function (hit) {
    return hit || fetch(event.request);
  }));
});
