// The browser host in real WebKitGTK under a private Xvfb display, against loopback servers
// whose request logs show what the request filter did. 127.0.0.1 is the portal (a platform
// host); 127.0.0.2 is a loopback address that is not a platform host.

#include <gtest/gtest.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>

#include "platform/ui_loop.h"
#include "service/desktop_identity.h"
#include "tests/e2e/host_e2e_support.h"
#include "tests/e2e/support/minimal_pdf.h"

namespace {

using e2e::HostWindow;
using e2e::LoggingServer;

// Converts the service's identity headers for a fixed key and device name into UTF-8 name/value
// pairs. The tests hand these pairs to the host and also check the server logs against them, so
// what the host sends and what the tests expect come from one source.
std::vector<WebView::HeaderPair> TestIdentity() {
    std::vector<WebView::HeaderPair> pairs;
    const auto headers = DesktopIdentityHeaders(u"KEY-7f3a", u"Test Device");
    for (const auto& header : *headers)
        pairs.push_back({ToUtf8(header.name), ToUtf8(header.value)});
    return pairs;
}

std::u16string Url(const LoggingServer& server, const std::string& host, const std::string& path,
                   const std::string& scheme = "http") {
    return FromUtf8(scheme + "://" + host + ":" + std::to_string(server.port()) + path);
}

std::u16string Portal(const LoggingServer& server) {
    return Url(server, "127.0.0.1", "");
}

// Every identity header exactly once, with its value.
void ExpectIdentity(const e2e::LoggedRequest& request, const std::string& what) {
    // Names are lowered because the log is looked up by lowercase name. A count of exactly 1 also
    // fails when the header was added twice, for example by both the host and the page.
    for (const auto& pair : TestIdentity()) {
        EXPECT_EQ(request.headers.count(ToLowerAscii(pair.name)), 1u) << what << " " << pair.name;
        EXPECT_EQ(request.Get(ToLowerAscii(pair.name)), pair.value) << what << " " << pair.name;
    }
}

// Only checks that each name is absent; values do not matter here.
void ExpectNoIdentity(const e2e::LoggedRequest& request, const std::string& what) {
    for (const auto& pair : TestIdentity())
        EXPECT_FALSE(request.Has(ToLowerAscii(pair.name))) << what << " " << pair.name;
}

// Prefixed to every test page's script. The bridge delivers each posted value to HostWindow's
// message list, which WaitForMessage and WaitForPrefix read.
constexpr char kPost[] = "function post(m){window.chrome.webview.postMessage(m);}";

// The page loads images by address, by the name localhost, and from the other host. It also loads
// a frame, a worker and the worker's own fetch, and makes fetches both direct and redirected to
// the other host. Every platform request must carry the identity; nothing on the other host may.
TEST(HostE2E, IdentityOnEveryPlatformRequestAndNoneElsewhere) {
    LoggingServer platform("127.0.0.1");
    LoggingServer other("127.0.0.2");
    const std::string otherBase = "http://127.0.0.2:" + std::to_string(other.port());
    // Points at the platform server under the name localhost. The loop below expects the identity
    // on /by-name.png too.
    const std::string localhostBase = "http://localhost:" + std::to_string(platform.port());
    // The script gathers four results: the data.json status, the status the worker reports for its
    // fetch, the cross-host fetch status, and the redirected fetch status. Failures become 'x'.
    // After the load event it posts them joined as "done:...".
    platform.Serve(
        "/index.html",
        std::string("<html><body><img src='/img.png'><img src='") + localhostBase +
            "/by-name.png'><img src='" + otherBase + "/other.png'>" +
            "<iframe src='/frame.html'></iframe><script>" + kPost +
            "var worker=new Promise(ok=>{var w=new Worker('/worker.js');w.onmessage=e=>ok(e.data);"
            "w.onerror=()=>ok('worker-error');});"
            "var f=Promise.all([fetch('/data.json').then(r=>r.status),worker,"
            "fetch('" +
            otherBase +
            "/other.json').then(r=>r.status,()=>'x'),fetch('/to-other').then(r=>r.status,"
            "()=>'x')]);"
            "addEventListener('load',()=>f.then(s=>post('done:'+s.join(','))));"
            "</script></body></html>");
    platform.Serve("/img.png", "png", "image/png");
    platform.Serve("/by-name.png", "png", "image/png");
    platform.Serve("/data.json", "{}", "application/json");
    platform.Serve("/frame.html", "<p>frame</p>");
    platform.Serve("/worker.js",
                   "fetch('/worker-data.json').then(r=>postMessage(r.status),"
                   "()=>postMessage('failed'));",
                   "text/javascript");
    platform.Serve("/worker-data.json", "{}", "application/json");
    // The default redirect sends the page's fetch to the other server, so landing.json shows
    // whether headers followed a redirect off the platform host.
    platform.Redirect("/to-other", otherBase + "/landing.json");
    other.Serve("/other.png", "png", "image/png");
    other.Serve("/other.json", "{}", "application/json");
    other.Serve("/landing.json", "{}", "application/json");

    HostWindow w(Portal(platform), TestIdentity());
    ASSERT_TRUE(w.Initialize()) << ToUtf8(w.host->statusText);
    w.host->Navigate(Url(platform, "127.0.0.1", "/index.html"));
    const std::string done = w.WaitForPrefix("done:");
    // Only the first two results are checked (data.json and the worker's fetch). The cross-host
    // results vary and are judged from the other server's log. Example: "done:200,200,x,x" passes.
    ASSERT_EQ(done.rfind("done:200,200,", 0), 0u) << done;

    // A path may be fetched more than once, so every logged request for it is checked, not just
    // the first.
    for (const std::string path : {"/index.html", "/img.png", "/by-name.png", "/data.json",
                                   "/frame.html", "/worker.js", "/worker-data.json"}) {
        const auto requests = platform.Requests(path);
        ASSERT_FALSE(requests.empty()) << path;
        for (const auto& request : requests) ExpectIdentity(request, path);
    }
    // These requests must actually have arrived; otherwise the no-identity loop below would pass
    // over an empty log.
    ASSERT_FALSE(other.Requests("/other.png").empty());
    ASSERT_FALSE(other.Requests("/other.json").empty());
    ASSERT_FALSE(other.Requests("/landing.json").empty());  // redirected from the platform host
    for (const auto& request : other.Log()) ExpectNoIdentity(request, request.path);
}

// The leak matrix: a platform page (the init screen's header rules and tenant documents on)
// makes every kind of load it can to platform addresses that redirect to a second server that
// is no platform host, and to that server directly. Every request that reaches the second server
// must carry no identity and no platform-only header; the platform's own requests carry them.
void RunLeakMatrix(bool initScreen) {
    LoggingServer platform("127.0.0.1");
    LoggingServer other("127.0.0.2");
    const std::string otherBase = "http://127.0.0.2:" + std::to_string(other.port());
    // Each kind names a platform path /r/<kind> that redirects to /landed/<kind> on the other
    // server. The page below requests most of them, and "navigate" is requested by the host itself
    // at the end.
    const std::string kinds[] = {
        "img",       "srcset",     "script",       "css",          "css-import",   "css-url",
        "font",      "iframe",     "object",       "embed",        "video",        "audio",
        "poster",    "fetch-301",  "fetch-302",    "fetch-303",    "fetch-307",    "fetch-308",
        "no-cors",   "post-307",   "keepalive",    "beacon",       "xhr",          "sync-xhr",
        "sync-post", "blank-sync", "event-source", "worker",       "worker-fetch", "shared-worker",
        "font-face", "ping",       "form-post",    "meta-refresh", "window-open",  "navigate"};
    for (const std::string& kind : kinds) {
        // Kinds that send a body or a non-GET method use 307, which keeps the method and body
        // across the redirect. The fetch kinds use their own codes and everything else uses 302.
        // Example: "beacon" gets 307, "fetch-303" gets 303, and "img" gets 302.
        const int status = kind == "fetch-301"   ? 301
                           : kind == "fetch-303" ? 303
                           : kind == "fetch-308" ? 308
                           : (kind == "fetch-307" || kind == "post-307" || kind == "sync-post" ||
                              kind == "keepalive" || kind == "beacon" || kind == "form-post")
                               ? 307
                               : 302;
        // The landed body is a comment naming the kind, served as plain text, so it parses
        // harmlessly whether it is loaded as a script, a stylesheet or a document.
        platform.Redirect("/r/" + kind, otherBase + "/landed/" + kind, status);
        other.Serve("/landed/" + kind, "/* " + kind + " */", "text/plain");
    }
    // The stylesheet adds three more kinds: an @import, a background image and a web font. The
    // rule p{font-family:F} puts the font to use on the page's paragraph.
    platform.Serve("/style.css",
                   "@import '/r/css-import';\nbody{background:url('/r/css-url')}"
                   "@font-face{font-family:F;src:url('/r/font')}"
                   "p{font-family:F}",
                   "text/css");
    // The worker imports a script and fetches, both through redirects. Because worker-import is
    // not in the kinds list, its redirect and landing are set up separately just below.
    platform.Serve("/worker.js",
                   "importScripts('/r/worker-import');fetch('/r/worker-fetch')"
                   ".then(()=>postMessage('w'),()=>postMessage('w'));",
                   "text/javascript");
    platform.Redirect("/r/worker-import", otherBase + "/landed/worker-import");
    other.Serve("/landed/worker-import", "", "text/javascript");
    // The shared worker fetches a redirect; its request is expected plain (see the set further
    // down).
    platform.Serve("/shared.js", "fetch('/r/shared-worker');", "text/javascript");
    platform.Serve("/plain.json", "{}", "application/json");
    // A meta refresh inside an iframe follows a redirect off the platform host.
    platform.Serve("/meta.html", "<meta http-equiv='refresh' content='0;url=/r/meta-refresh'>");
    platform.Redirect("/r/meta-refresh", otherBase + "/landed/meta-refresh");
    other.Serve("/landed/meta-refresh", "<p>meta</p>");
    // Element loads come first. Then a link with a ping opens into a named frame, and a form posts
    // into another frame. The script adds the fetch variants, a beacon, asynchronous and
    // synchronous XHRs (one from a blank iframe's window), an EventSource, a worker, a shared
    // worker, a FontFace, and a WebSocket. t() turns each rejection into a resolve so Promise.all
    // waits for every load. The race with a 4 s timer then posts 'loaded' even if some load hangs.
    platform.Serve(
        "/matrix.html",
        std::string("<html><head><link rel=stylesheet href='/style.css'></head><body><p>x</p>") +
            "<img src='/r/img'><img srcset='/r/srcset 1x'><script src='/r/script'></script>"
            "<iframe src='/r/iframe'></iframe><object data='/r/object'></object>"
            "<embed src='/r/embed'><video src='/r/video' poster='/r/poster'></video>"
            "<audio src='/r/audio'></audio><iframe src='/meta.html'></iframe>"
            "<a id=p href='/plain.json' ping='/r/ping' target=pp>p</a><iframe name=pp></iframe>"
            "<form id=f method=post action='/r/form-post' target=ff><input name=a value=1></form>"
            "<iframe name=ff></iframe><script>" +
            kPost +
            "const q=[];const t=p=>q.push(p.then(()=>0,()=>0));"
            "for(const c of ['fetch-301','fetch-302','fetch-303','fetch-307','fetch-308'])"
            "t(fetch('/r/'+c));"
            "t(fetch('/r/no-cors',{mode:'no-cors'}));"
            "t(fetch('/r/post-307',{method:'POST',body:'x'}));"
            "t(fetch('/r/keepalive',{method:'POST',body:'x',keepalive:true}));"
            "navigator.sendBeacon('/r/beacon','x');"
            "t(new Promise(ok=>{const x=new XMLHttpRequest();x.open('GET','/r/xhr');"
            "x.onloadend=ok;x.send();}));"
            "try{const x=new "
            "XMLHttpRequest();x.open('GET','/r/sync-xhr',false);x.send();}catch(e){}"
            "try{const x=new XMLHttpRequest();x.open('POST','/r/sync-post',false);x.send('x');}"
            "catch(e){}"
            "try{const b=document.createElement('iframe');document.body.appendChild(b);"
            "const x=new b.contentWindow.XMLHttpRequest();x.open('GET','/r/blank-sync',false);"
            "x.send();}catch(e){}"
            "t(new Promise(ok=>{const e=new "
            "EventSource('/r/event-source');e.onerror=()=>{e.close();"
            "ok();};e.onopen=ok;}));"
            "t(new Promise(ok=>{const w=new Worker('/worker.js');w.onmessage=ok;w.onerror=ok;}));"
            "try{new SharedWorker('/shared.js');}catch(e){}"
            "t(new FontFace('G','url(/r/font-face)').load());"
            "document.getElementById('p').click();"
            "document.getElementById('f').submit();"
            "const ws=(()=>{try{return new WebSocket('ws://127.0.0.1:" +
            std::to_string(platform.port()) +
            "/r/ws');}catch(e){return null;}})();"
            "Promise.race([Promise.all(q),new Promise(ok=>setTimeout(ok,4000))])"
            ".then(()=>post('loaded'));</script></body></html>");

    // The flag and the rules are set before Initialize.
    HostWindow w(Portal(platform), TestIdentity());
    // The init screen: tenant documents and a platform-only header; the player: neither, and
    // the Referer rule of its video pages.
    w.host->identityOnTenantDocuments = initScreen;
    // A header for platform hosts only. In the init-screen run it must appear on every platform
    // request and never on the other host.
    WebView::RequestHeaderRule extra;
    extra.scope = WebView::RuleScope::kPlatformHosts;
    extra.name = "x-app-client";
    extra.value = "desktop";
    // A rule that applies to addresses containing the marker. No address in this matrix contains
    // it, so in the player run no platform request may carry x-app-client either.
    WebView::RequestHeaderRule referer;
    referer.scope = WebView::RuleScope::kUrlContains;
    referer.urlMarkers = {"youtube.com"};
    referer.name = "Referer";
    referer.valueSource = WebView::RuleValue::kPortalWithoutTrailingSlash;
    // Each run installs exactly one of the two rules.
    w.host->SetRequestHeaderRules({initScreen ? extra : referer});
    ASSERT_TRUE(w.Initialize()) << ToUtf8(w.host->statusText);
    w.host->Navigate(Url(platform, "127.0.0.1", "/matrix.html"));
    // The page caps its own wait at 4 s, so 20 s leaves room for slow start-up.
    ASSERT_TRUE(w.WaitForMessage("loaded", 20000));
    // Top-level kinds last, as they replace the page.
    w.messages.clear();
    w.host->Navigate(Url(platform, "127.0.0.1", "/r/navigate"));
    // The top-level redirect has been followed once the other host logs the landing. The result is
    // not asserted; the leak count below covers it.
    e2e::PumpUntil([&] { return !other.Requests("/landed/navigate").empty(); }, 8000);
    w.host->Navigate(Url(platform, "127.0.0.1", "/plain.json"));
    // The link click already loaded /plain.json once into frame pp, so a second request means this
    // navigation reached the server.
    e2e::PumpUntil([&] { return platform.Requests("/plain.json").size() >= 2; }, 8000);
    // A condition that is never true just pumps the loop for the full second.
    e2e::PumpUntil([] { return false; }, 1000);  // late pings and beacons

    // A request that reached the other host is clean only if it has neither the extra header nor
    // any identity header. Paths of unclean requests are collected for the failure message.
    std::size_t reached = 0, leaked = 0;
    std::string leakedKinds;
    for (const auto& request : other.Log()) {
        ++reached;
        bool clean = !request.Has("x-app-client");
        for (const auto& pair : TestIdentity())
            clean = clean && !request.Has(ToLowerAscii(pair.name));
        if (!clean) {
            ++leaked;
            leakedKinds += " " + request.path;
        }
    }
    // Synchronous requests are followed through redirects unseen, so they go without the
    // identity even to the platform. A shared worker's own requests never reach the filter in
    // this engine: they go out plain, which leaks nothing.
    const std::set<std::string> withoutIdentity = {"/r/sync-xhr", "/r/sync-post", "/r/blank-sync",
                                                   "/r/shared-worker"};
    std::size_t platformRequests = 0, plainPlatformRequests = 0;
    for (const auto& request : platform.Log()) {
        // The WebSocket handshake to /r/ws has no redirect set up and is left out of the count.
        if (request.path.rfind("/r/ws", 0) == 0) continue;  // the upgrade is not an HTTP load
        // These paths must arrive with no identity, no extra header and no content-language.
        if (withoutIdentity.count(request.path)) {
            ++plainPlatformRequests;
            ExpectNoIdentity(request, request.path);
            EXPECT_FALSE(request.Has("x-app-client")) << request.path;
            EXPECT_FALSE(request.Has("content-language")) << request.path;  // the mark is gone
            continue;
        }
        ++platformRequests;
        ExpectIdentity(request, request.path);
        // The extra header appears on platform requests exactly when its rule was installed.
        EXPECT_EQ(request.Has("x-app-client"), initScreen) << request.path;
    }
    // A missing plain request fails here, for example three seen against four entries in the set.
    EXPECT_EQ(plainPlatformRequests, withoutIdentity.size());
    // Printed for the log only; nothing is asserted on this line.
    std::printf(
        "leak matrix (%s): %zu platform requests with the identity, %zu without it, %zu "
        "requests reached the other host, %zu carried identity or extra headers\n",
        initScreen ? "init screen" : "player", platformRequests, plainPlatformRequests, reached,
        leaked);
    EXPECT_EQ(leaked, 0u) << leakedKinds;
    // The zero-leak result counts only if most kinds really reached the other host; a run where
    // few did fails here.
    EXPECT_GE(reached, 20u);
}

// The init-screen configuration: tenant documents on, with the platform-only header rule.
TEST(HostE2E, LeakMatrixInitScreenNoIdentityReachesAnotherHost) {
    RunLeakMatrix(/*initScreen=*/true);
}

// The player configuration: tenant documents off, with the marker-scoped Referer rule.
TEST(HostE2E, LeakMatrixPlayerNoIdentityReachesAnotherHost) {
    RunLeakMatrix(/*initScreen=*/false);
}

// The host answers some requests itself, without contacting any server. Plain http to a platform
// host name gets 403 "HTTPS required". Service-worker and workbox script paths get an empty 404,
// and the match ignores case and the query (swUpper). A tenants service worker on the other host
// gets the same 404.
TEST(HostE2E, PlainAnswersForInsecurePlatformRequestsAndServiceWorkers) {
    LoggingServer platform("127.0.0.1");
    LoggingServer other("127.0.0.2");
    const std::string otherBase = "http://127.0.0.2:" + std::to_string(other.port());
    // Each probe posts "key=status statusText content-type bodyLength" or "key=failed". The
    // message listener lets the test send the page to any address.
    platform.Serve(
        "/rules.html",
        std::string("<script>") + kPost + "const probes=[['https','http://school.tavlinapp.io:" +
            std::to_string(platform.port()) +
            "/x'],['sw','/front/sw.js'],['swUpper','/FRONT/SW.JS?v=2'],"
            "['tenantsSw','" +
            otherBase +
            "/select-tenants-sw.js'],['workbox','/front/workbox-a.js']];"
            "Promise.all(probes.map(([k,u])=>fetch(u).then(async r=>k+'='+r.status+' '+"
            "r.statusText+' '+r.headers.get('content-type')+' '+(await r.text()).length,"
            "e=>k+'=failed'))).then(v=>post('probes:'+v.join('|')));"
            "chrome.webview.addEventListener('message',e=>{location.href=e.data;});</script>");
    HostWindow w(Portal(platform), TestIdentity());
    ASSERT_TRUE(w.Initialize()) << ToUtf8(w.host->statusText);
    w.host->Navigate(Url(platform, "127.0.0.1", "/rules.html"));
    const std::string probes = w.WaitForPrefix("probes:");
    EXPECT_EQ(probes,
              "probes:https=403 HTTPS required text/plain 0|sw=404 Not Found text/plain 0|"
              "swUpper=404 Not Found text/plain 0|tenantsSw=404 Not Found text/plain 0|"
              "workbox=404 Not Found text/plain 0");
    // None of them reached a server.
    for (const auto& request : platform.Log()) EXPECT_EQ(request.path, "/rules.html");
    EXPECT_TRUE(other.Log().empty());

    // A page that goes there itself gets the empty answer; the window sees the address the page
    // asked for.
    const std::string insecure =
        "http://school.tavlinapp.io:" + std::to_string(platform.port()) + "/doc?a=1&b=%20";
    // The probes can be posted before the page's own load has been reported; that report
    // must not be taken for the end of the next navigation.
    ASSERT_TRUE(e2e::PumpUntil([&] { return !w.completions.empty(); }));
    // Completions counted so far, so the check below waits for one more.
    const auto loadedBefore = w.completions.size();
    // The page's listener assigns this text to location.href.
    w.host->PostWebMessageAsString(FromUtf8(insecure));
    // The started address must match exactly what the page asked for, including the query and its
    // %20.
    ASSERT_TRUE(e2e::PumpUntil([&] {
        return std::find(w.startedNavigations.begin(), w.startedNavigations.end(), insecure) !=
               w.startedNavigations.end();
    })) << testing::PrintToString(w.startedNavigations);
    // The navigation ends with the host's empty answer and raises the completion count.
    ASSERT_TRUE(e2e::PumpUntil([&] { return w.completions.size() > loadedBefore; }));

    // Navigate refuses plain http to a platform host outright: no navigation starts.
    w.host->Navigate(u"http://school.tavlinapp.io/refused");
    // Gives a navigation time to start, if one were going to.
    e2e::PumpFor(300);
    for (const auto& uri : w.startedNavigations) EXPECT_EQ(uri.find("/refused"), std::string::npos);
}

// Without an identity, platform requests made from a page on another host get 503 and the image
// fails. Navigate to the platform does nothing, and the platform server sees nothing at all.
TEST(HostE2E, UnavailableIdentityAnswers503AndNavigateDoesNothing) {
    LoggingServer platform("127.0.0.1");
    LoggingServer other("127.0.0.2");
    platform.Serve("/data.json", "{}", "application/json");
    const std::string platformBase = "http://127.0.0.1:" + std::to_string(platform.port());
    other.Serve("/start.html",
                std::string("<script>") + kPost + "fetch('" + platformBase +
                    "/data.json').then(r=>post('fetch:'+r.status+' '+r.statusText),"
                    "()=>post('fetch:failed'));var i=new Image();i.onload=()=>post('img:load');"
                    "i.onerror=()=>post('img:error');i.src='" +
                    platformBase +
                    "/img.png';"
                    "chrome.webview.addEventListener('message',e=>{if(e.data==='where')"
                    "post('at:'+location.pathname);});</script>");
    // std::nullopt stands for an identity that is not available.
    HostWindow w(Portal(platform), std::nullopt);
    ASSERT_TRUE(w.Initialize()) << ToUtf8(w.host->statusText);
    w.host->Navigate(Url(other, "127.0.0.2", "/start.html"));
    EXPECT_EQ(w.WaitForPrefix("fetch:"), "fetch:503 Desktop identity unavailable");
    EXPECT_EQ(w.WaitForPrefix("img:"), "img:error");

    w.host->Navigate(Url(platform, "127.0.0.1", "/data.json"));
    // Half a second for any navigation to begin before the page is asked where it is.
    e2e::PumpFor(500);
    w.host->PostWebMessageAsString(u"where");
    EXPECT_EQ(w.WaitForPrefix("at:"), "at:/start.html");
    EXPECT_TRUE(platform.Log().empty());
}

// A navigation refused after it started leaves the page in place. Frame navigations never reach
// the window's navigation list.
TEST(HostE2E, RefusedNavigationStaysAndFramesAreNotJudged) {
    LoggingServer platform("127.0.0.1");
    platform.Serve("/nav.html",
                   std::string("<iframe src='/frame-blocked.html'></iframe>"
                               "<a id='go' href='/blocked.html'>go</a><script>") +
                       kPost +
                       "addEventListener('load',()=>post('nav-loaded'));"
                       "chrome.webview.addEventListener('message',e=>{"
                       "if(e.data==='click')document.getElementById('go').click();"
                       "if(e.data==='where')post('at:'+location.pathname);});</script>");
    platform.Serve("/frame-blocked.html", "<p>frame</p>");
    platform.Serve("/blocked.html", "<p>blocked</p>");
    HostWindow w(Portal(platform), TestIdentity());
    ASSERT_TRUE(w.Initialize()) << ToUtf8(w.host->statusText);
    w.host->Navigate(Url(platform, "127.0.0.1", "/nav.html"));
    ASSERT_TRUE(w.WaitForMessage("nav-loaded"));
    ASSERT_TRUE(e2e::PumpUntil([&] { return !w.completions.empty(); }));
    // The first completion is the successful load of /nav.html, with error code 0.
    EXPECT_EQ(w.completions[0], std::make_pair(true, 0));
    // The frame loaded and the window never saw its navigation.
    EXPECT_FALSE(platform.Requests("/frame-blocked.html").empty());
    for (const auto& uri : w.startedNavigations)
        EXPECT_EQ(uri.find("frame-blocked"), std::string::npos) << uri;

    // Clicking the link starts the navigation to /blocked.html.
    w.host->PostWebMessageAsString(u"click");
    ASSERT_TRUE(e2e::PumpUntil([&] { return w.completions.size() >= 2; }));
    // The second completion is a failure with the cancelled error, and the list of started
    // navigations ends with the link's address.
    EXPECT_EQ(w.completions[1], std::make_pair(false, WebView::web_error::kOperationCanceled));
    EXPECT_EQ(w.startedNavigations.back(), ToUtf8(Url(platform, "127.0.0.1", "/blocked.html")));
    w.host->PostWebMessageAsString(u"where");
    // The page still reports its own path, so the view stayed where it was.
    EXPECT_EQ(w.WaitForPrefix("at:"), "at:/nav.html");
}

TEST(HostE2E, NewWindowsOpenInTheSameView) {
    LoggingServer platform("127.0.0.1");
    // Opens the popup 50 ms after load, as a new window request.
    platform.Serve("/opener.html", std::string("<script>") + kPost +
                                       "addEventListener('load',()=>setTimeout(()=>"
                                       "window.open('/popup.html','_blank'),50));</script>");
    platform.Serve("/popup.html", std::string("<script>") + kPost +
                                      "post('popup:'+location.pathname+':'+(window.opener===null)"
                                      ");</script>");
    HostWindow w(Portal(platform), TestIdentity());
    ASSERT_TRUE(w.Initialize()) << ToUtf8(w.host->statusText);
    w.host->Navigate(Url(platform, "127.0.0.1", "/opener.html"));
    // The popup loads in the same view and has no opener.
    EXPECT_EQ(w.WaitForPrefix("popup:"), "popup:/popup.html:true");
    // The popup came through Navigate, with the identity.
    const auto popups = platform.Requests("/popup.html");
    // Exactly one request, so the popup was not also loaded a second time another way.
    ASSERT_EQ(popups.size(), 1u);
    ExpectIdentity(popups[0], "/popup.html");
}

TEST(HostE2E, WebMessagesBothWays) {
    LoggingServer platform("127.0.0.1");
    // The page echoes objects as "json:type:status" and strings as "string:...". When it receives
    // 'lone' it posts a string with an unpaired high surrogate. On load it posts a string and then
    // an object.
    platform.Serve("/msg.html",
                   std::string("<script>") + kPost +
                       "chrome.webview.addEventListener('message',e=>{"
                       "if(typeof e.data==='object')post('json:'+e.data.type+':'+e.data.status);"
                       "else if(e.data==='lone')post('lone:\\uD800.');"
                       "else post('string:'+e.data);});"
                       "addEventListener('load',()=>{post('requestPrint');"
                       "post({type:'hello',n:1});});</script>");
    HostWindow w(Portal(platform), TestIdentity());
    ASSERT_TRUE(w.Initialize()) << ToUtf8(w.host->statusText);
    w.host->Navigate(Url(platform, "127.0.0.1", "/msg.html"));
    // The page's object arrives as JSON text. messages[0] being requestPrint shows the two posts
    // kept their order.
    ASSERT_TRUE(w.WaitForMessage("{\"type\":\"hello\",\"n\":1}"))
        << testing::PrintToString(w.messages);
    EXPECT_EQ(w.messages[0], "requestPrint");

    w.host->PostWebMessageAsJson(u"{\"type\":\"printResult\",\"status\":\"success\"}");
    EXPECT_EQ(w.WaitForPrefix("json:"), "json:printResult:success");
    // Quotes, a closing script tag and a newline must come back byte for byte.
    w.host->PostWebMessageAsString(u"it's \"quoted\" </script>\n");
    EXPECT_EQ(w.WaitForPrefix("string:"), "string:it's \"quoted\" </script>\n");
    // A text that is not valid UTF-16 still arrives, its lone half replaced.
    w.host->PostWebMessageAsString(u"lone");
    // The unpaired surrogate arrives as U+FFFD.
    EXPECT_EQ(w.WaitForPrefix("lone:"), "lone:\uFFFD.");
}

// Page messages reach the host as the text of the bridge's own prompts, so that the UI process
// never starts a script engine to read them; the page's own prompts still reach the engine, and
// a frame that may not open prompts still gets its messages through by the engine's handler.
TEST(HostE2E, PageMessagesTravelAsPromptsAndThePagesOwnPromptsStayTheirs) {
    LoggingServer platform("127.0.0.1");
    // The top page posts, then asks its own prompt. It holds three frames: a plain one, a sandbox
    // with scripts but no modals, and a Shift_JIS page.
    platform.Serve("/route.html", std::string("<script>") + kPost +
                                      "post('top');post('own:'+prompt('asked','default'));"
                                      "</script><iframe src='/inner.html'></iframe>"
                                      "<iframe sandbox='allow-scripts' src='/inner.html?barred'>"
                                      "</iframe><iframe src='/japanese.html'></iframe>");
    platform.Serve("/inner.html", std::string("<script>") + kPost +
                                      "post(location.search?'barred':'inner');</script>");
    // The engine shows a backslash as a yen sign in a page of a Japanese encoding.
    platform.Serve("/japanese.html",
                   std::string("<script>") + kPost + "post('japanese:a\\\\b\\\"c');</script>",
                   "text/html; charset=Shift_JIS");
    HostWindow w(Portal(platform), TestIdentity());
    ASSERT_TRUE(w.Initialize()) << ToUtf8(w.host->statusText);
    // The window's only child is the web view.
    auto* view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(w.window)));
    // Stands for the engine's own prompt box, which the page's prompt must still reach.
    g_signal_connect(view, "script-dialog",
                     G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
                         // Returning TRUE marks the dialog handled, and the page's prompt returns
                         // "answered".
                         webkit_script_dialog_prompt_set_text(dialog, "answered");
                         return TRUE;
                     }),
                     nullptr);
    // Counts messages that reach the engine's script-message handler under this name.
    int byHandler = 0;
    g_signal_connect(webkit_web_view_get_user_content_manager(view),
                     "script-message-received::pelnorHost",
                     G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*,
                                    gpointer count) { ++*static_cast<int*>(count); }),
                     &byHandler);

    w.host->Navigate(Url(platform, "127.0.0.1", "/route.html"));
    for (const char* expected : {"top", "own:answered", "inner", "barred", "japanese:a\\b\"c"})
        EXPECT_TRUE(w.WaitForMessage(expected)) << expected << testing::PrintToString(w.messages);
    // Exactly one message takes the handler path; every other message arrived as prompt text.
    EXPECT_EQ(byHandler, 1) << "only the sandboxed frame's message goes by the engine's handler";
}

// A certificate for 127.0.0.2, made at test time.
struct TestCertificate {
    std::filesystem::path folder;
    std::string cert, key;
    TestCertificate() {
        char pattern[] = "/tmp/pelnor-cert-XXXXXX";
        folder = mkdtemp(pattern);
        cert = (folder / "cert.pem").string();
        key = (folder / "key.pem").string();
        const std::string command =
            "openssl req -x509 -newkey rsa:2048 -nodes -keyout '" + key + "' -out '" + cert +
            "' -days 1 -subj /CN=127.0.0.2 -addext subjectAltName=IP:127.0.0.2 2>/dev/null";
        // made is true only when openssl exits with status 0, and tests assert it before use.
        made = std::system(command.c_str()) == 0;
    }
    ~TestCertificate() {
        std::error_code error;
        // The error_code overload keeps a failed removal from throwing in the destructor.
        std::filesystem::remove_all(folder, error);
    }
    bool made = false;
};

// Runs the same https load twice, with tenant documents on and then off. The document carries the
// identity only when the flag is on, and the image never does.
TEST(HostE2E, TenantDocumentsGetTheIdentityButNotTheirImages) {
    TestCertificate certificate;
    ASSERT_TRUE(certificate.made);
    LoggingServer tenant("127.0.0.2", certificate.cert, certificate.key);
    tenant.Serve("/tenant.html", std::string("<img src='/t.png'><script>") + kPost +
                                     "addEventListener('load',()=>post('tenant-loaded'));"
                                     "</script>");
    tenant.Serve("/t.png", "png", "image/png");

    for (const bool onTenantDocuments : {true, false}) {
        // Each round gets its own window, so the flag and the trusted certificate do not carry
        // over.
        HostWindow w(u"https://tavlinapp.io", TestIdentity());
        w.host->identityOnTenantDocuments = onTenantDocuments;
        ASSERT_TRUE(w.Initialize()) << ToUtf8(w.host->statusText);
        // The test's certificate is trusted for this view only.
        auto* view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(w.window)));
        GTlsCertificate* tls = g_tls_certificate_new_from_file(certificate.cert.c_str(), nullptr);
        ASSERT_NE(tls, nullptr);
        webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view), tls,
                                                          "127.0.0.2");
        g_object_unref(tls);

        // The tenant server outlives both rounds, so only requests logged after this point are
        // checked.
        const auto seen = tenant.Log().size();
        w.host->Navigate(Url(tenant, "127.0.0.2", "/tenant.html", "https"));
        ASSERT_TRUE(w.WaitForMessage("tenant-loaded")) << onTenantDocuments;
        const auto log = tenant.Log();
        // At least the document and its image.
        ASSERT_GE(log.size(), seen + 2);
        for (auto i = seen; i < log.size(); ++i) {
            if (log[i].path == "/tenant.html" && onTenantDocuments)
                ExpectIdentity(log[i], "tenant document");
            else
                ExpectNoIdentity(log[i], log[i].path);
        }
    }
}

bool ProcessRuns(std::uint32_t pid) {
    // A missing /proc entry makes getline fail, which counts as not running.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // The state letter follows ") " after the command name, and rfind copes with ')' inside the
    // name. Example: "1234 (web) S 1 ..." gives 'S', which counts as running; 'Z' (zombie) counts
    // as ended.
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// The engine's PDF viewer gets the document's bytes as soon as its page has loaded, which can
// be before it has set itself up (it loads its texts first). Here its set-up is held back by
// 1.5 s, which makes that certain: the document must still be shown.
constexpr char kHoldBackPdfViewerSetUp[] = R"JS(
if (location.protocol === 'webkit-pdfjs-viewer:') {
  var heldApp;
  Object.defineProperty(window, 'PDFViewerApplication', {
    configurable: true,
    get: function () { return heldApp; },
    set: function (app) {
      heldApp = app;
      var setUp = app.initialize;
      app.initialize = function (config) {
        var self = this;
        return new Promise(function (ready) { setTimeout(ready, 1500); })
            .then(function () { return setUp.call(self, config); });
      };
      app.initializedPromise.then(function () {
        app.eventBus.on('pagerendered', function (event) {
          window.chrome.webview.postMessage('rendered:' + event.pageNumber + '/' + app.pagesCount);
        });
      });
    }
  });
})JS";

// A two-page PDF whose viewer set-up is delayed must still render page 1 of 2.
TEST(HostE2E, APdfViewerReadyAfterItsDocumentArrivedStillShowsIt) {
    LoggingServer platform("127.0.0.1");
    platform.Serve("/late.pdf", e2e::MinimalPdf({"Late viewer page 4711", "Page two 4712"}),
                   "application/pdf");
    HostWindow w(Portal(platform), TestIdentity());
    ASSERT_TRUE(w.Initialize()) << ToUtf8(w.host->statusText);
    // Added before Navigate so the script runs in the viewer's document too.
    ASSERT_EQ(
        w.host->webView->AddScriptToExecuteOnDocumentCreated(FromUtf8(kHoldBackPdfViewerSetUp)),
        WebView::kOk);
    w.host->Navigate(Url(platform, "127.0.0.1", "/late.pdf"));
    // "rendered:1/2" means page 1 rendered with a page count of 2.
    EXPECT_EQ(w.WaitForPrefix("rendered:1/"), "rendered:1/2") << testing::PrintToString(w.messages);
}

TEST(HostE2E, SurvivesAKilledWebProcessAndShutdownEndsIt) {
    LoggingServer platform("127.0.0.1");
    platform.Serve("/p.html", std::string("<script>") + kPost +
                                  "addEventListener('load',()=>post('loaded'));</script>");
    HostWindow w(Portal(platform), TestIdentity());
    ASSERT_TRUE(w.Initialize()) << ToUtf8(w.host->statusText);
    w.host->Navigate(Url(platform, "127.0.0.1", "/p.html"));
    ASSERT_TRUE(w.WaitForMessage("loaded"));
    // The id of the web process now serving the page; 0 means there is none.
    const std::uint32_t first = w.host->webView->BrowserProcessId();
    ASSERT_NE(first, 0u);
    kill(static_cast<pid_t>(first), SIGKILL);
    // After the kill, the host reports no process until a new one starts.
    ASSERT_TRUE(e2e::PumpUntil([&] { return w.host->webView->BrowserProcessId() == 0; }));

    w.messages.clear();
    // The query makes this request distinct from the first load in the server log.
    w.host->Navigate(Url(platform, "127.0.0.1", "/p.html?again"));
    ASSERT_TRUE(w.WaitForMessage("loaded"));
    const auto again = platform.Requests("/p.html?again");
    ASSERT_EQ(again.size(), 1u);
    ExpectIdentity(again[0], "after restart");  // the new process got the filter's data

    // The new process id may be reported later than the load message, so this polls for it.
    ASSERT_TRUE(e2e::PumpUntil([&] { return w.host->webView->BrowserProcessId() != 0; }));
    const std::uint32_t second = w.host->webView->BrowserProcessId();
    EXPECT_NE(second, first);
    EXPECT_TRUE(ProcessRuns(second));
    // Shutdown waits up to 5000 ms and must leave the process ended.
    w.host->Shutdown(5000);
    EXPECT_FALSE(ProcessRuns(second));
    w.host->Navigate(Url(platform, "127.0.0.1", "/p.html?late"));  // does nothing
    EXPECT_TRUE(platform.Requests("/p.html?late").empty());
}

TEST(HostE2E, CertificateErrorsFailTheNavigation) {
    TestCertificate certificate;
    ASSERT_TRUE(certificate.made);
    LoggingServer untrusted("127.0.0.2", certificate.cert, certificate.key);
    untrusted.Serve("/page.html", "<p>never shown</p>");
    // An https portal; the self-signed certificate is not trusted in this test.
    HostWindow w(u"https://tavlinapp.io", TestIdentity());
    ASSERT_TRUE(w.Initialize()) << ToUtf8(w.host->statusText);
    w.host->Navigate(Url(untrusted, "127.0.0.2", "/page.html", "https"));
    ASSERT_TRUE(e2e::PumpUntil([&] { return !w.completions.empty(); }));
    // The TLS handshake fails before any HTTP request, which is why the server logs nothing.
    EXPECT_EQ(w.completions[0], std::make_pair(false, WebView::web_error::kCertificateIsInvalid));
    EXPECT_TRUE(untrusted.Requests("/page.html").empty());
}

TEST(HostE2E, AHungPageDoesNotHoldUpShutdown) {
    LoggingServer platform("127.0.0.1");
    // After posting, a zero-delay timer spins forever and blocks the page's thread.
    platform.Serve("/spin.html", std::string("<script>") + kPost +
                                     "post('spinning');setTimeout(()=>{for(;;){}},0);</script>");
    HostWindow w(Portal(platform), TestIdentity());
    ASSERT_TRUE(w.Initialize()) << ToUtf8(w.host->statusText);
    w.host->Navigate(Url(platform, "127.0.0.1", "/spin.html"));
    ASSERT_TRUE(w.WaitForMessage("spinning"));
    ASSERT_TRUE(e2e::PumpUntil([&] { return w.host->webView->BrowserProcessId() != 0; }));
    const std::uint32_t pid = w.host->webView->BrowserProcessId();
    // Shutdown must still end the stuck process within its wait.
    w.host->Shutdown(5000);
    EXPECT_FALSE(ProcessRuns(pid));
}

TEST(HostE2E, SilentPrintToAMissingPrinterReportsItUnavailable) {
    LoggingServer platform("127.0.0.1");
    platform.Serve("/doc.html", std::string("<p>document</p><script>") + kPost +
                                    "addEventListener('load',()=>post('loaded'));</script>");
    HostWindow w(Portal(platform), TestIdentity());
    ASSERT_TRUE(w.Initialize()) << ToUtf8(w.host->statusText);
    w.host->Navigate(Url(platform, "127.0.0.1", "/doc.html"));
    ASSERT_TRUE(w.WaitForMessage("loaded"));
    std::vector<std::pair<WebView::HResult, WebView::PrintStatus>> results;
    // A printer name that does not exist.
    w.host->webView->PrintToPrinter(u"pelnor-no-such-printer",
                                    [&](WebView::HResult code, WebView::PrintStatus status) {
                                        results.emplace_back(code, status);
                                    });
    // The callback must run later from the loop, never during PrintToPrinter itself.
    EXPECT_TRUE(results.empty());  // never inside the call
    ASSERT_TRUE(e2e::PumpUntil([&] { return !results.empty(); }, 15000));
    // An extra 200 ms would catch a second callback, which must not happen.
    e2e::PumpFor(200);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].first, WebView::kOk);
    // The call itself succeeds; the unavailable printer is reported only through the status.
    EXPECT_EQ(results[0].second, WebView::PrintStatus::kPrinterUnavailable);
}

// The windows release their host while their window is being destroyed.
TEST(HostE2E, ReleasedWhileItsWindowIsDestroyed) {
    LoggingServer platform("127.0.0.1");
    platform.Serve("/p.html", std::string("<script>") + kPost +
                                  "addEventListener('load',()=>post('loaded'));</script>");
    HostWindow w(Portal(platform), TestIdentity());
    ASSERT_TRUE(w.Initialize()) << ToUtf8(w.host->statusText);
    w.host->Navigate(Url(platform, "127.0.0.1", "/p.html"));
    ASSERT_TRUE(w.WaitForMessage("loaded"));
    // The process id can appear after the load, so this polls until it is known.
    ASSERT_TRUE(e2e::PumpUntil([&] { return w.host->webView->BrowserProcessId() != 0; }));
    const std::uint32_t pid = w.host->webView->BrowserProcessId();
    // Shutdown runs from the window's destroy signal, while the widgets are being torn down.
    g_signal_connect(w.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         static_cast<WebView::WebViewHost*>(data)->Shutdown(5000);
                     }),
                     w.host.get());
    gtk_widget_destroy(w.window);
    // The process has already ended by the time gtk_widget_destroy returns.
    EXPECT_FALSE(ProcessRuns(pid));
    w.host->Resize(100, 100);  // a released host leaves the gone window alone
    w.host->RefreshLayout();
    // Navigate after release sends nothing; the pause gives any request time to arrive.
    w.host->Navigate(Url(platform, "127.0.0.1", "/p.html?late"));
    e2e::PumpFor(100);
    EXPECT_TRUE(platform.Requests("/p.html?late").empty());
    w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);  // for the fixture's own clean-up
}

TEST(HostE2E, QuitDuringInitializationReachesTheOuterLoop) {
    // Port 1 has no server here.
    HostWindow w(u"http://127.0.0.1:1", TestIdentity());
    // Queues a quit with exit code 3 before initialisation runs the loop.
    PostUiQuit(3);
    // Initialisation gives up with kAbort, and the status text names the quit step.
    EXPECT_FALSE(w.Initialize());
    EXPECT_EQ(w.host->lastResult, WebView::kAbort);
    EXPECT_NE(w.host->statusText.find(u"at ApplicationQuitDuringInitialization;"),
              std::u16string::npos);
    // The quit is handed on to the outer loop, which returns its code, 3.
    EXPECT_EQ(RunUiLoop(), 3);
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing tests needs no display, so it returns before Xvfb is started.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();  // listing needs no display
    e2e::PrivateDisplay display;
    // Without the private X display, neither GTK nor the engine can run.
    if (!display.ok()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    // Set before gtk_init and before any view exists, so the engine sees it from the start.
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    // Null arguments leave argc and argv to gtest, which has already taken its own flags.
    gtk_init(nullptr, nullptr);
    return RUN_ALL_TESTS();
}
