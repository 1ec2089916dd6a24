// A little portal script: marks the current page in the menu, registers the portal's service
// worker (a real portal caches its shell this way) and says on the page how that went.
(function () {
  var here = location.pathname;
  document.querySelectorAll('nav.site a').forEach(function (a) {
    if (a.getAttribute('href') === here) a.classList.add('current');
  });

  function report(text) {
    document.documentElement.setAttribute('data-service-worker', text);
    var status = document.getElementById('sw-status');
    if (status) status.textContent = text;
  }

  var worker = document.documentElement.getAttribute('data-worker-script');
  if (!worker) return;
  if (!('serviceWorker' in navigator)) {
    report('unsupported');
    return;
  }
  try {
    navigator.serviceWorker.register(worker).then(function (registration) {
      report(registration && registration.active ? 'active' : 'registered');
    }).catch(function (error) {
      report('failed: ' + (error && error.message ? error.message : error));
    });
  } catch (error) {
    report('failed: ' + error);
  }
  document.documentElement.setAttribute('data-portal-ready', '1');
})();
