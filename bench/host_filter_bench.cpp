// Load time of a page with a few hundred sub-resources on a platform host, through the browser
// host (every request passes the request-filter extension and gets the identity) and through a
// plain WebKit view without the extension. Runs under its own Xvfb display.
//
//   host_filter_bench [resources=300] [rounds=12]

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "service/desktop_identity.h"
#include "tests/e2e/host_e2e_support.h"

namespace {

using Clock = std::chrono::steady_clock;

// Builds a page of `count` 4 x 4 images at /r/0.png through /r/(count-1).png, so one load asks for
// `count` sub-resources; with count 3 the body holds three img tags for 0, 1 and 2.
std::string PageWithResources(int count) {
    std::string page = "<html><body>";
    for (int i = 0; i < count; ++i)
        page += "<img width=4 height=4 src='/r/" + std::to_string(i) + ".png'>";
    page += "</body></html>";
    return page;
}

// Takes its vector by value so the sort leaves the caller's order alone; for an even size it
// returns the upper middle (four values give index 2), and 0 when empty.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A plain view in its own context, no extension: the baseline.
struct PlainView {
    // Owns the view once it is added below, so destroying the window in the destructor also takes
    // down the view.
    GtkWidget* window;
    WebKitWebView* view;
    // Set by the load-changed handler and cleared by Load before each navigation, so a finish from
    // an earlier load cannot end a later wait.
    bool finished = false;

    PlainView() {
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
        // An ephemeral context of its own keeps the baseline apart from the host's context and its
        // extension; only this local reference is dropped after the view is made.
        WebKitWebContext* context = webkit_web_context_new_ephemeral();
        view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
        g_object_unref(context);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        gtk_widget_show_all(window);
        // The unary plus turns the captureless lambda into the plain function pointer G_CALLBACK
        // needs; `this` is the user data, so the PlainView must outlive its window's signals.
        g_signal_connect(view, "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                             // Only the finished event ends a load; started and committed events
                             // are ignored.
                             if (event == WEBKIT_LOAD_FINISHED)
                                 static_cast<PlainView*>(data)->finished = true;
                         }),
                         this);
    }
    ~PlainView() { gtk_widget_destroy(window); }

    // Returns milliseconds from the request to load-finished, or -1 when the wait reports failure
    // within 30000 ms.
    double Load(const std::string& uri) {
        finished = false;
        const auto start = Clock::now();
        webkit_web_view_load_uri(view, uri.c_str());
        if (!e2e::PumpUntil([&] { return finished; }, 30000)) return -1;
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
};

}  // namespace

int main(int argc, char** argv) {
    // A zero, negative or non-numeric argument (atoi gives 0) is raised to 1, so there is at least
    // one round and one resource.
    const int resources = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 12;

    // The private display is started before gtk_init, which connects GTK to a display.
    e2e::PrivateDisplay display;
    if (!display.ok()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    // Set before any web view exists so both engines render with the same mode.
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    gtk_init(nullptr, nullptr);

    e2e::LoggingServer server("127.0.0.1");
    // Every image path the page names is served, so no sub-resource request is left unanswered.
    server.Serve("/page.html", PageWithResources(resources));
    for (int i = 0; i < resources; ++i)
        server.Serve("/r/" + std::to_string(i) + ".png", "png", "image/png");
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());

    std::vector<WebView::HeaderPair> identity;
    const auto headers = DesktopIdentityHeaders(u"BENCH-KEY", u"Bench Device");
    for (const auto& header : *headers)
        identity.push_back({ToUtf8(header.name), ToUtf8(header.value)});

    e2e::HostWindow filtered(FromUtf8(base), identity);
    if (!filtered.Initialize()) {
        std::fprintf(stderr, "host failed: %s\n", ToUtf8(filtered.host->statusText).c_str());
        return 1;
    }
    PlainView plain;

    // Counts completions before navigating and waits for one more, so an older completion is not
    // taken as this load's end; the -1.0 literal keeps the lambda's return type double on both
    // paths.
    auto loadFiltered = [&](const std::string& uri) {
        const auto before = filtered.completions.size();
        const auto start = Clock::now();
        filtered.host->Navigate(FromUtf8(uri));
        if (!e2e::PumpUntil([&] { return filtered.completions.size() > before; }, 30000))
            return -1.0;
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };

    // Warm both engines up once, then alternate so that drift affects both alike.
    loadFiltered(base + "/page.html?warm");
    plain.Load(base + "/page.html?warm");
    std::vector<double> withFilter, withoutFilter;
    for (int round = 0; round < rounds; ++round) {
        // Each round and each engine get a distinct query string, e.g. round 2 gives
        // ?round=2&filtered and ?round=2&plain.
        const std::string uri = base + "/page.html?round=" + std::to_string(round);
        withFilter.push_back(loadFiltered(uri + "&filtered"));
        withoutFilter.push_back(plain.Load(uri + "&plain"));
    }
    // Exact comparison with -1.0 works because a failed load returns that value exactly.
    if (std::count(withFilter.begin(), withFilter.end(), -1.0) ||
        std::count(withoutFilter.begin(), withoutFilter.end(), -1.0)) {
        std::fprintf(stderr, "a load did not finish\n");
        return 1;
    }
    // The filter really ran: the last filtered page's resources carry the identity.
    const auto last = server.Requests("/r/0.png");
    const bool identitySeen =
        std::any_of(last.begin(), last.end(), [](const auto& r) { return r.Has("x-desktop-key"); });

    const double filteredMs = Median(withFilter);
    const double plainMs = Median(withoutFilter);
    std::printf("page with %d sub-resources, %d rounds (median)\n", resources, rounds);
    std::printf("  with request filter:    %8.1f ms\n", filteredMs);
    std::printf("  without request filter: %8.1f ms\n", plainMs);
    // Guards the division: medians of 150 and 100 ms print 1.50, and a plain median of 0 prints 0.
    std::printf("  ratio (with / without): %8.2f\n", plainMs > 0 ? filteredMs / plainMs : 0.0);
    std::printf("  identity on sub-resources: %s\n", identitySeen ? "yes" : "no");
    return 0;
}
