// Stand-in for the caching library the portal's service worker loads.
self.tavlinWorkbox = { version: 'demo' };
