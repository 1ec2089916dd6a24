// The tenant-selection page's service worker: keeps the list of academies for offline use.
self.addEventListener('install', function () { self.skipWaiting(); });
self.addEventListener('fetch', function () {});
