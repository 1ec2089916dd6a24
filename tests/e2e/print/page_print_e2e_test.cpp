// Pages in the real browser host (WebKitGTK on a private X server) with the injected page
// scripts, served from loopback; printing through the host's dialog to a private CUPS
// scheduler. The page reports what it sees as web messages, which the shell logs.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>

#include "e2e/print/e2e_support.h"
#include "e2e/support/minimal_pdf.h"
#include "host/print_results.h"
#include "host/printer_dialog.h"
#include "util/text.h"

namespace {

using namespace e2e;
namespace pd = WebView::printer_dialog;

// Reports go back to the test as web messages; print results are reported as they arrive.
constexpr char kReportScript[] = R"(<script>
function report(x) { window.chrome.webview.postMessage('report:' + x); }
window.chrome.webview.addEventListener('message', function (e) {
  report('result:' + JSON.stringify(e.data));
});
</script>)";

std::string Page(const std::string& body, const std::string& script = "") {
    return "<!DOCTYPE html><html><head><meta charset='utf-8'><title>Test page</title>" +
           std::string(kReportScript) + "</head><body style='margin:0'>" + body + "<script>" +
           script + "</script></body></html>";
}

std::string Result(WebView::PrintOutcome outcome) {
    return "message: report:result:" + ToUtf8(WebView::PrintResultMessage(outcome));
}

// window.print() once loaded; after the first result the page tries to put its own print back
// and prints again.
const std::string kPrintPage =
    Page("<h1>Pelnor print test page 4711</h1><p>Lorem ipsum dolor sit amet.</p>",
         R"(window.addEventListener('beforeprint', function () { report('beforeprint'); });
(function () {
  'use strict';
  try { window.print = function () { report('own print'); }; report('strict assignment ignored'); }
  catch (e) { report('strict assignment threw'); }
})();
var results = 0;
window.chrome.webview.addEventListener('message', function () {
  if (++results !== 1) return;
  window.print = function () { report('own print'); };
  report('print is ' + (window.print.name || 'anonymous'));
  setTimeout(function () { window.print(); }, 100);
});
window.addEventListener('load', function () { setTimeout(function () { window.print(); }, 200); });)");

// A page that asks to print with an object whose JSON holds the quoted word.
const std::string kObjectPrintPage = Page("<h1>Object</h1>", R"(
window.addEventListener('load', function () {
  window.chrome.webview.postMessage({ action: 'requestPrint' });
});)");

const std::string kKeysPage =
    Page("<h1>Keys</h1><textarea id='t' style='width:600px;height:300px'></textarea>",
         R"(window.addEventListener('keydown', function (e) {
  if (!e.ctrlKey) return;
  report('key:' + (e.shiftKey ? 'S-' : '') + e.key);
});
window.addEventListener('load', function () { document.getElementById('t').focus(); report('ready'); });)");

const std::string kLoaderPage = Page("<h1>Loader</h1>", R"(
document.addEventListener('DOMContentLoaded', function () {
  var l = document.getElementById('tavlin-full-loader');
  report('at-ready:' + (l ? getComputedStyle(l).zIndex + ',' + l.getBoundingClientRect().width : 'none'));
});
window.addEventListener('load', function () {
  setTimeout(function () {
    report('after-load:' + (document.getElementById('tavlin-full-loader') ? 'present' : 'gone'));
  }, 800);
});)");

// An image that never arrives keeps the load event away.
const std::string kHangingPage = Page("<h1>Never loads</h1><img src='/slow'>", R"(
var start = Date.now();
function check(tag) {
  report(tag + ':' + (document.getElementById('tavlin-full-loader') ? 'present' : 'gone'));
}
setTimeout(function () { check('at-1s'); }, 1000);
setTimeout(function () { check('at-6s'); }, 6000);
window.addEventListener('load', function () { report('loaded'); });)");

const std::string kKeepPage = Page("<h1>Document</h1>", R"(
function ids() {
  return ['tavlin-watermark', 'tavlin-print-btn', 'tavlin-nav-container'].map(function (id) {
    return document.getElementById(id) ? 1 : 0;
  }).join('');
}
document.addEventListener('DOMContentLoaded', function () {
  var mark = document.getElementById('tavlin-watermark');
  report('text:' + JSON.stringify(mark ? mark.textContent : null));
  report('before:' + ids());
  setTimeout(function () {
    ['tavlin-watermark', 'tavlin-print-btn', 'tavlin-nav-container'].forEach(function (id) {
      var e = document.getElementById(id);
      if (e) e.remove();
    });
    setTimeout(function () {
      report('after:' + ids() + ':' + document.querySelectorAll('#tavlin-watermark').length);
      var r = document.getElementById('tavlin-print-btn').getBoundingClientRect();
      report('button:' + Math.round(r.left + r.width / 2) + ',' + Math.round(r.top + r.height / 2));
    }, 0);
  }, 200);
});)");

// Reports the bar's geometry and storage; hides the light loader the bar's buttons show (and
// says so), so that later clicks reach the bar.
const std::string kNavPage = Page("<h1 style='margin-top:200px'>Portal</h1>", R"(
function nav() { return document.getElementById('tavlin-nav-container'); }
function place() {
  return nav().offsetLeft + ',' + nav().offsetTop + ',' + localStorage.getItem('tn_nx') + ',' +
      localStorage.getItem('tn_ny');
}
function rects() {
  var parts = [];
  var n = nav();
  parts.push(n.firstChild);
  n.querySelectorAll('button').forEach(function (b) { parts.push(b); });
  return parts.map(function (e) {
    var r = e.getBoundingClientRect();
    return Math.round(r.left + r.width / 2) + ',' + Math.round(r.top + r.height / 2);
  }).join(';');
}
new MutationObserver(function () {
  var l = document.getElementById('tavlin-full-loader');
  if (l && l.style.display !== 'none') { l.style.display = 'none'; report('loader-shown'); }
}).observe(document.documentElement, { childList: true, subtree: true, attributes: true });
document.addEventListener('DOMContentLoaded', function () {
  report('place:' + place());
  var timer = 0;
  function looks() {
    var label = nav().querySelector('.nav-text');
    return nav().style.opacity + ',' + nav().style.transform + ',' + label.style.maxWidth + ',' +
        getComputedStyle(label).opacity + ',' + label.getBoundingClientRect().width;
  }
  nav().addEventListener('mouseenter', function () {
    clearTimeout(timer);
    timer = setTimeout(function () { report('hover:' + looks()); report('rects:' + rects()); }, 800);
  });
  nav().addEventListener('mouseleave', function () {
    clearTimeout(timer);
    timer = setTimeout(function () { report('left:' + looks()); }, 800);
  });
});
// After the bar's 0.3 s transition has run.
window.addEventListener('mouseup', function () { setTimeout(function () { report('up:' + place()); }, 500); });)");

const std::string kPdfDocument = MinimalPdf({"Pelnor PDF test 4711"});
const std::string kHandout = MinimalPdf({"Handout page one 4711", "Handout page two 4712"});

// A lesson shown inside a frame page, as the player shows pages that are not opened directly;
// the lesson prints itself with its own button.
const std::string kFramePage = R"(<!DOCTYPE html><html><head><meta charset='utf-8'>
<style>*{margin:0;padding:0}html,body{width:100%;height:100%;overflow:hidden}
iframe{width:100%;height:100%;border:none}</style></head><body>
<h1 style='position:fixed;bottom:0;right:0'>Frame chrome 0815</h1><iframe src='/lesson.html'></iframe>
</body></html>)";
const std::string kLessonPage = [] {
    std::string page =
        "<!DOCTYPE html><html><head><meta charset='utf-8'><title>Lesson</title></head><body>"
        "<h1>Lesson sheet 4711</h1><button id='print' onclick='window.print()' "
        "style='position:fixed;left:0;top:0;width:300px;height:80px'>Print this lesson</button>";
    for (int i = 1; i <= 80; ++i) page += "<p>Lesson paragraph " + std::to_string(i) + "</p>";
    return page +
           "<p>Lesson end 4799</p><script>window.addEventListener('load', function () {"
           "window.chrome.webview.postMessage('lesson loaded'); });</script></body></html>";
}();

// The PDF inside a queue's output (the Generic PDF printer wraps it in PJL), written to a
// file; empty when there is none yet.
std::string PrintedPdf(const std::string& output, const std::string& path) {
    const std::string job = ReadFile(output);
    const auto start = job.find("%PDF");
    const auto end = job.rfind("%%EOF");
    if (start == std::string::npos || end == std::string::npos || end < start) return {};
    WriteFile(path, job.substr(start, end + 5 - start));
    return path;
}

int PdfPageCount(const std::string& path) {
    const auto info = e2e::Run({"pdfinfo", path});
    std::smatch match;
    const std::regex pages("Pages:\\s+(\\d+)");
    return std::regex_search(info.output, match, pages) ? std::stoi(match[1]) : -1;
}

// The text of one page (1-based) in drawing order, line breaks and runs of spaces as single
// spaces.
std::string PdfPageText(const std::string& path, int page) {
    const auto text = e2e::Run({"pdftotext", "-raw", "-f", std::to_string(page), "-l",
                                std::to_string(page), path, "-"})
                          .output;
    return std::regex_replace(text, std::regex("\\s+"), " ");
}

// Without any white space: turned text comes out of a PDF broken into lines.
std::string Squeezed(const std::string& text) {
    return std::regex_replace(text, std::regex("\\s+"), "");
}

// For the real player: prints once loaded and reports the result to the server.
const std::string kPlayerPrintPage = R"(<!DOCTYPE html><html><head><meta charset='utf-8'>
<title>Lesson</title></head><body><h1>Lesson sheet 4711</h1><script>
window.chrome.webview.addEventListener('message', function (e) {
  fetch('/report?status=' + encodeURIComponent(e.data.status));
});
window.addEventListener('load', function () { setTimeout(function () { window.print(); }, 300); });
</script></body></html>)";

class PagePrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = ArtefactFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_TRUE(x_.Start(folder_)) << "Xvfb did not start";
        ASSERT_TRUE(cups_.Start(folder_)) << "cupsd did not start";
        // A home of its own, where a download would land.
        home_ = folder_ + "/home";
        std::filesystem::create_directories(home_);
        env_ = Merge(Merge(x_.Env(), cups_.Env()), {{"GDK_BACKEND", "x11"},
                                                    {"NO_AT_BRIDGE", "1"},
                                                    {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
                                                    {"HOME", home_},
                                                    {"XDG_CONFIG_HOME", home_ + "/config"},
                                                    {"XDG_DATA_HOME", home_ + "/data"},
                                                    {"XDG_CACHE_HOME", home_ + "/cache"}});
        StartServer();
    }

    void TearDown() override {
        shell_.Stop();
        stopping_ = true;
        server_.stop();
        if (serverThread_.joinable()) serverThread_.join();
    }

    void StartServer() {
        const auto serve = [this](const char* path, const std::string* page) {
            server_.Get(path, [page](const httplib::Request&, httplib::Response& res) {
                res.set_content(*page, "text/html; charset=utf-8");
            });
        };
        serve("/print.html", &kPrintPage);
        serve("/object-print.html", &kObjectPrintPage);
        serve("/keys.html", &kKeysPage);
        serve("/loader.html", &kLoaderPage);
        serve("/hang.html", &kHangingPage);
        serve("/keep.html", &kKeepPage);
        serve("/nav.html", &kNavPage);
        serve("/player-print.html", &kPlayerPrintPage);
        serve("/frame.html", &kFramePage);
        serve("/lesson.html", &kLessonPage);
        server_.Get("/handout.pdf", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kHandout, "application/pdf");
        });
        server_.Get("/report", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(reportsMutex_);
            reports_.push_back(req.get_param_value("status"));
            res.set_content("ok", "text/plain");
        });
        server_.Get("/doc.pdf", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kPdfDocument, "application/pdf");
        });
        server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            WaitUntil([this] { return stopping_.load(); }, milliseconds(9000));
            res.status = 404;
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        serverThread_ = std::thread([this] { server_.listen_after_bind(); });
    }

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    void OpenPage(const std::string& path, const std::string& scripts,
                  const std::string& watermark = "") {
        std::vector<std::string> argv = {std::string(PELNOR_BIN_DIR) + "/page_shell",
                                         "--url",
                                         Url(path),
                                         "--scripts",
                                         scripts,
                                         "--user-data",
                                         folder_ + "/user-data"};
        if (!watermark.empty()) {
            WriteFile(folder_ + "/watermark.txt", watermark);
            argv.insert(argv.end(), {"--watermark-file", folder_ + "/watermark.txt"});
        }
        ASSERT_TRUE(shell_.Start(argv, env_, folder_ + "/shell.log"));
        const auto window = FindWindow(env_, "Print Page Shell", milliseconds(20000));
        ASSERT_TRUE(window) << shell_.Log();
        shellWindow_ = *window;
    }

    bool Logged(const std::string& line, milliseconds limit = milliseconds(15000)) {
        return WaitUntil([&] { return shell_.Log().find(line + "\n") != std::string::npos; },
                         limit);
    }
    bool LoggedNow(const std::string& line) {
        return shell_.Log().find(line + "\n") != std::string::npos;
    }
    // The rest of the first logged line that starts with the prefix.
    std::string LoggedValue(const std::string& prefix, milliseconds limit = milliseconds(15000)) {
        std::string value;
        WaitUntil(
            [&] {
                const std::string log = shell_.Log();
                const auto at = log.find("\n" + prefix);
                if (at == std::string::npos) return false;
                const auto start = at + 1 + prefix.size();
                value = log.substr(start, log.find('\n', start) - start);
                return true;
            },
            limit);
        return value;
    }

    // The printer dialog over the page (another one than `previous`); its window and placement.
    bool WaitForDialog(std::string& window, WindowGeometry& geometry,
                       const std::string& previous = "") {
        const bool found = WaitUntil(
            [&] {
                const auto id = FindWindow(env_, ToUtf8(pd::kTitle), milliseconds(200));
                if (!id || *id == previous) return false;
                window = *id;
                return true;
            },
            milliseconds(15000));
        if (!found) return false;
        const auto g = GetGeometry(env_, window);
        if (!g) return false;
        geometry = *g;
        // Found is not yet drawn: wait for its first frame (background and Cancel button)
        // before anything clicks or looks at it.
        const std::string shot = folder_ + "/dialog-first-frame.png";
        const auto cancel = layout_.cancelButton;
        const auto colour = [](WebView::printer_dialog::Rgb c) { return Rgb{c.r, c.g, c.b}; };
        return WaitUntil(
            [&] {
                return Screenshot(env_, shot) &&
                       PixelAt(shot, geometry.x + 3, geometry.y + 3) ==
                           colour(WebView::printer_dialog::kDialogBackground) &&
                       PixelAt(shot, geometry.x + cancel.x + 6, geometry.y + cancel.y + 6) ==
                           colour(WebView::printer_dialog::kCancelFill);
            },
            milliseconds(20000));
    }
    // Waits until the print button at (x, y) shows its blue, that is until no loader covers
    // it any more, then clicks it.
    bool ClickPrintButtonWhenVisible(int x, int y) {
        const std::string shot = folder_ + "/print-button.png";
        const bool visible = WaitUntil(
            [&] {
                if (!Screenshot(env_, shot)) return false;
                const auto c = PixelAt(shot, x - 18, y);
                return c && c->b > 200 && c->r < 120 && c->g > 120;
            },
            milliseconds(15000));
        return visible && Click(env_, x, y);
    }

    void ClickDialogButton(const WindowGeometry& g, const pd::Rect& button) {
        ASSERT_TRUE(
            Click(env_, g.x + button.x + button.width / 2, g.y + button.y + button.height / 2));
    }

    // Waits for the queue's job and returns it as a PDF file (empty when none came).
    std::string WaitForPrintedPdf(const std::string& queue) {
        std::string pdf;
        WaitUntil(
            [&] {
                pdf = PrintedPdf(cups_.OutputPath(queue), folder_ + "/printed.pdf");
                return !pdf.empty();
            },
            milliseconds(30000));
        return pdf;
    }

    int CountLogged(const std::string& line) {
        const std::string log = shell_.Log();
        int count = 0;
        for (auto at = log.find(line + "\n"); at != std::string::npos;
             at = log.find(line + "\n", at + 1)) {
            ++count;
        }
        return count;
    }

    std::string folder_;
    std::string home_;
    XServer x_;
    PrivateCups cups_;
    std::map<std::string, std::string> env_;
    httplib::Server server_;
    std::thread serverThread_;
    std::atomic<bool> stopping_{false};
    std::mutex reportsMutex_;
    std::vector<std::string> reports_;
    int port_ = 0;
    Process shell_;
    std::string shellWindow_;
    const pd::Layout layout_ = pd::LayoutInPixels(pd::kBaseUnitX, pd::kBaseUnitY);
};

TEST_F(PagePrintTest, WindowPrintReachesTheHostAndCannotBeReplaced) {
    ASSERT_TRUE(cups_.AddPdfQueue("PelnorPDF"));
    OpenPage("/print.html", "loader,print");
    ASSERT_TRUE(Logged("message: requestPrint")) << shell_.Log();

    std::string dialog;
    WindowGeometry geometry;
    ASSERT_TRUE(WaitForDialog(dialog, geometry));
    ASSERT_TRUE(Key(env_, dialog, "Escape"));
    ASSERT_TRUE(Logged(Result(WebView::PrintOutcome::kCancelled))) << shell_.Log();

    // The page's own function did not replace the host's; printing again opens the dialog.
    EXPECT_TRUE(Logged("message: report:print is requestSystemPrint")) << shell_.Log();
    EXPECT_TRUE(LoggedNow("message: report:strict assignment ignored")) << shell_.Log();
    const std::string first = dialog;
    ASSERT_TRUE(WaitForDialog(dialog, geometry, first)) << shell_.Log();
    ASSERT_TRUE(Key(env_, dialog, "Escape"));
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::string log = shell_.Log();
            const std::string cancelled = Result(WebView::PrintOutcome::kCancelled);
            const auto first = log.find(cancelled);
            return first != std::string::npos &&
                   log.find(cancelled, first + cancelled.size()) != std::string::npos;
        },
        milliseconds(10000)))
        << shell_.Log();
    EXPECT_FALSE(LoggedNow("message: report:own print"));
    EXPECT_FALSE(LoggedNow("message: report:beforeprint"));
    // The engine's own print dialog never appeared.
    EXPECT_NE(e2e::Run({"xdotool", "search", "--onlyvisible", "--name", "^Print$"}, env_).exitCode,
              0);
}

TEST_F(PagePrintTest, CtrlPPrintsThroughTheHostWhileSaveAndOpenAreBlocked) {
    ASSERT_TRUE(cups_.AddPdfQueue("PelnorPDF"));
    OpenPage("/keys.html", "loader,print");
    ASSERT_TRUE(Logged("message: report:ready")) << shell_.Log();
    // The loader fades 0.5 s after load; then the page has the pointer and the keys.
    Pause(milliseconds(800));
    ASSERT_TRUE(Click(env_, 300, 200));

    ASSERT_TRUE(Key(env_, shellWindow_, "ctrl+s"));
    ASSERT_TRUE(Key(env_, shellWindow_, "ctrl+shift+s"));
    ASSERT_TRUE(Key(env_, shellWindow_, "ctrl+o"));
    ASSERT_TRUE(Key(env_, shellWindow_, "ctrl+shift+p"));
    ASSERT_TRUE(Logged("message: report:key:S-P")) << shell_.Log();  // reaches the page
    EXPECT_FALSE(LoggedNow("message: report:key:s"));
    EXPECT_FALSE(LoggedNow("message: report:key:S-S"));
    EXPECT_FALSE(LoggedNow("message: report:key:o"));
    EXPECT_FALSE(LoggedNow("message: requestPrint"));

    ASSERT_TRUE(Key(env_, shellWindow_, "ctrl+p"));
    ASSERT_TRUE(Logged("message: requestPrint")) << shell_.Log();
    EXPECT_FALSE(LoggedNow("message: report:key:p"));
    std::string dialog;
    WindowGeometry geometry;
    ASSERT_TRUE(WaitForDialog(dialog, geometry));
    ASSERT_TRUE(Key(env_, dialog, "Escape"));
    EXPECT_TRUE(Logged(Result(WebView::PrintOutcome::kCancelled))) << shell_.Log();
    // No file chooser or save dialog opened.
    EXPECT_NE(
        e2e::Run({"xdotool", "search", "--onlyvisible", "--name", "Open|Save"}, env_).exitCode, 0);
}

TEST_F(PagePrintTest, ChosenPrinterReceivesTheJobAndThePageIsTold) {
    ASSERT_TRUE(cups_.AddPdfQueue("PelnorPDF"));
    ASSERT_TRUE(cups_.AddPdfQueue("Other"));
    ASSERT_TRUE(cups_.SetDefault("PelnorPDF"));
    OpenPage("/print.html", "loader,print");
    std::string dialog;
    WindowGeometry geometry;
    ASSERT_TRUE(WaitForDialog(dialog, geometry)) << shell_.Log();
    Pause(milliseconds(300));
    EXPECT_TRUE(Screenshot(env_, folder_ + "/dialog-over-page.png"));

    // Enter does nothing; Print sends the job to the selected (default) printer.
    ASSERT_TRUE(Key(env_, dialog, "Return"));
    Pause(milliseconds(500));
    EXPECT_TRUE(FindWindow(env_, "Select Printer.*", milliseconds(100)));
    ClickDialogButton(geometry, layout_.printButton);
    ASSERT_TRUE(Logged(Result(WebView::PrintOutcome::kSucceeded), milliseconds(30000)))
        << shell_.Log();
    const std::string output = cups_.OutputPath("PelnorPDF");
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::string job = ReadFile(output);
            return job.find("%PDF") != std::string::npos && job.find("%%EOF") != std::string::npos;
        },
        milliseconds(30000)))
        << cups_.ErrorLog();
    EXPECT_FALSE(FileExists(cups_.OutputPath("Other")) &&
                 !ReadFile(cups_.OutputPath("Other")).empty());
}

TEST_F(PagePrintTest, PrinterThatDisappearsGivesTheUnavailableResult) {
    ASSERT_TRUE(cups_.AddPdfQueue("Vanishing"));
    OpenPage("/print.html", "print");
    std::string dialog;
    WindowGeometry geometry;
    ASSERT_TRUE(WaitForDialog(dialog, geometry)) << shell_.Log();
    ASSERT_TRUE(cups_.RemoveQueue("Vanishing"));
    ClickDialogButton(geometry, layout_.printButton);
    EXPECT_TRUE(Logged(Result(WebView::PrintOutcome::kPrinterUnavailable), milliseconds(30000)))
        << shell_.Log();
}

TEST_F(PagePrintTest, ObjectMessageWithTheQuotedWordPrintsAndNoPrinterEndsCancelled) {
    OpenPage("/object-print.html", "print");
    ASSERT_TRUE(Logged("message: {\"action\":\"requestPrint\"}")) << shell_.Log();
    std::string dialog;
    WindowGeometry geometry;
    ASSERT_TRUE(WaitForDialog(dialog, geometry)) << shell_.Log();
    ClickDialogButton(geometry, layout_.cancelButton);
    EXPECT_TRUE(Logged(Result(WebView::PrintOutcome::kCancelled))) << shell_.Log();
}

TEST_F(PagePrintTest, LoaderCoversThePageUntilItHasLoaded) {
    OpenPage("/loader.html", "loader,print");
    EXPECT_TRUE(Logged("message: report:at-ready:2147483647,1024")) << shell_.Log();
    EXPECT_TRUE(Logged("message: report:after-load:gone")) << shell_.Log();
}

TEST_F(PagePrintTest, LoaderLeavesAPageThatNeverLoadsAfterFiveSeconds) {
    OpenPage("/hang.html", "loader,print");
    EXPECT_TRUE(Logged("message: report:at-1s:present")) << shell_.Log();
    EXPECT_TRUE(Logged("message: report:at-6s:gone", milliseconds(20000))) << shell_.Log();
    EXPECT_FALSE(LoggedNow("message: report:loaded"));
}

TEST_F(PagePrintTest, WatermarkButtonAndBarComeBackAndTheTextStaysVerbatim) {
    ASSERT_TRUE(cups_.AddPdfQueue("PelnorPDF"));
    const std::string text = "Student 'Ali' \"B\" C:\\path\\ line\nnext </script><b>x</b> \xd8\xb9";
    OpenPage("/keep.html", "loader,print,nav,watermark,printbtn", text);
    EXPECT_TRUE(Logged("message: report:text:" + nlohmann::json(text).dump())) << shell_.Log();
    EXPECT_TRUE(Logged("message: report:before:111")) << shell_.Log();
    EXPECT_TRUE(Logged("message: report:after:111:1")) << shell_.Log();

    // The print button asks the host to print.
    const std::string centre = LoggedValue("message: report:button:");
    const auto comma = centre.find(',');
    ASSERT_NE(comma, std::string::npos) << shell_.Log();
    ASSERT_TRUE(ClickPrintButtonWhenVisible(std::stoi(centre.substr(0, comma)),
                                            std::stoi(centre.substr(comma + 1))));
    ASSERT_TRUE(Logged("message: requestPrint")) << shell_.Log();
    std::string dialog;
    WindowGeometry geometry;
    ASSERT_TRUE(WaitForDialog(dialog, geometry));
    ASSERT_TRUE(Key(env_, dialog, "Escape"));
    EXPECT_TRUE(Logged(Result(WebView::PrintOutcome::kCancelled))) << shell_.Log();
}

// The browser's own PDF viewer runs the document scripts: the document still renders with the
// print redirect in place, and the watermark and the print button sit over it.
TEST_F(PagePrintTest, PdfDocumentRendersUnderWatermarkAndItsPrintButtonPrints) {
    ASSERT_TRUE(cups_.AddPdfQueue("PelnorPDF"));
    OpenPage("/doc.pdf", "loader,print,watermark,printbtn", "WM 4711");
    const std::string shot = folder_ + "/pdf.png";
    // The text line near the top of the first page is drawn (dark pixels on the white page).
    EXPECT_TRUE(WaitUntil(
        [&] {
            return Screenshot(env_, shot) && MinBrightness(shot, 100, 100, 600, 120) >= 0 &&
                   MinBrightness(shot, 100, 100, 600, 120) < 0.3;
        },
        milliseconds(20000)));
    // The print button, 24 px from the lower right corner of the 1024 x 700 view.
    ASSERT_TRUE(ClickPrintButtonWhenVisible(1024 - 24 - 24, 700 - 24 - 24));
    ASSERT_TRUE(Logged("message: requestPrint")) << shell_.Log();
    std::string dialog;
    WindowGeometry geometry;
    ASSERT_TRUE(WaitForDialog(dialog, geometry));
    ClickDialogButton(geometry, layout_.printButton);
    const std::string output = cups_.OutputPath("PelnorPDF");
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(output).find("%PDF") != std::string::npos; },
                          milliseconds(30000)))
        << cups_.ErrorLog();
}

// The real player opened with a scheme link to a direct page: the page's print reaches the
// player's host, the dialog sends the job to the queue and the page hears of its success.
TEST_F(PagePrintTest, PlayerProgramPrintsAPageOfItsLink) {
    ASSERT_TRUE(cups_.AddPdfQueue("PelnorPDF"));
    const std::string bin = PELNOR_BIN_DIR;
    const std::string site = "http://127.0.0.1:" + std::to_string(port_);
    const auto link = e2e::Run({bin + "/tavlin-tool", "link", "make", "--token", "t0k3n", "--id",
                                site + "/player-print.html", "--domain", site});
    ASSERT_EQ(link.exitCode, 0) << link.output;
    const std::string home = folder_ + "/home";
    std::filesystem::create_directories(home);
    const auto env = Merge(env_, {{"HOME", home},
                                  {"XDG_DATA_HOME", home + "/data"},
                                  {"XDG_CONFIG_HOME", home + "/config"},
                                  {"XDG_CACHE_HOME", home + "/cache"},
                                  {"XDG_RUNTIME_DIR", home}});
    Process player;
    ASSERT_TRUE(player.Start({bin + "/pelnor", link.output.substr(0, link.output.find('\n'))}, env,
                             folder_ + "/player.log"));
    std::string dialog;
    WindowGeometry geometry;
    ASSERT_TRUE(WaitForDialog(dialog, geometry)) << player.Log();
    EXPECT_TRUE(Screenshot(env_, folder_ + "/player-dialog.png"));
    ClickDialogButton(geometry, layout_.printButton);
    EXPECT_TRUE(WaitUntil(
        [&] { return ReadFile(cups_.OutputPath("PelnorPDF")).find("%PDF") != std::string::npos; },
        milliseconds(30000)))
        << cups_.ErrorLog();
    EXPECT_TRUE(WaitUntil(
        [&] {
            std::lock_guard<std::mutex> lock(reportsMutex_);
            return reports_ == std::vector<std::string>{"success"};
        },
        milliseconds(15000)));
    player.Stop();
}

// The shown PDF prints as the document itself: every page, its text, the watermark on each page,
// and none of the viewer around it.
TEST_F(PagePrintTest, PdfDocumentPrintsEveryPageWithTheWatermark) {
    ASSERT_TRUE(cups_.AddPdfQueue("PelnorPDF"));
    OpenPage("/handout.pdf", "loader,print,watermark,printbtn", "WM-4711");
    ASSERT_TRUE(ClickPrintButtonWhenVisible(1024 - 24 - 24, 700 - 24 - 24));
    std::string dialog;
    WindowGeometry geometry;
    ASSERT_TRUE(WaitForDialog(dialog, geometry)) << shell_.Log();
    ClickDialogButton(geometry, layout_.printButton);

    // (A PDF document has no script of its own to report the result; the paper tells.)
    const std::string pdf = WaitForPrintedPdf("PelnorPDF");
    ASSERT_FALSE(pdf.empty()) << cups_.ErrorLog();
    ASSERT_EQ(PdfPageCount(pdf), 2);
    const std::string first = PdfPageText(pdf, 1);
    const std::string second = PdfPageText(pdf, 2);
    EXPECT_NE(first.find("Handout page one 4711"), std::string::npos) << first;
    EXPECT_NE(second.find("Handout page two 4712"), std::string::npos) << second;
    EXPECT_NE(Squeezed(first).find("WM-4711"), std::string::npos) << first;
    EXPECT_NE(Squeezed(second).find("WM-4711"), std::string::npos) << second;
    // The viewer's toolbar ("of 2", the zoom choice) is not on paper.
    EXPECT_EQ(first.find("Page Width"), std::string::npos) << first;
    EXPECT_EQ(first.find("of 2"), std::string::npos) << first;
}

// The PDF viewer runs in a frame of its own: Ctrl+P inside the document and the viewer's own
// print icon each ask the host exactly once, and its Save button writes nothing.
TEST_F(PagePrintTest, PdfViewerPrintReachesTheHostOnceAndItsSaveWritesNothing) {
    OpenPage("/handout.pdf", "loader,print,watermark,printbtn", "WM-4711");
    // The print button shows once the loader has gone; the document is there by then.
    const std::string shot = folder_ + "/viewer.png";
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (!Screenshot(env_, shot)) return false;
            const auto c = PixelAt(shot, 1024 - 48 - 18, 700 - 48);
            return c && c->b > 200 && c->r < 120 && c->g > 120;
        },
        milliseconds(20000)));

    ASSERT_TRUE(Click(env_, 500, 400));
    ASSERT_TRUE(Key(env_, shellWindow_, "ctrl+p"));
    std::string dialog;
    WindowGeometry geometry;
    ASSERT_TRUE(WaitForDialog(dialog, geometry)) << shell_.Log();
    ASSERT_TRUE(Key(env_, dialog, "Escape"));
    ASSERT_TRUE(WaitUntil([&] { return !FindWindow(env_, "Select Printer.*", milliseconds(100)); },
                          milliseconds(10000)));
    EXPECT_EQ(CountLogged("message: requestPrint"), 1) << shell_.Log();

    // The viewer's toolbar: print icon, then the download icon beside it.
    const std::string first = dialog;
    ASSERT_TRUE(Click(env_, 943, 16));
    ASSERT_TRUE(WaitForDialog(dialog, geometry, first)) << shell_.Log();
    ASSERT_TRUE(Key(env_, dialog, "Escape"));
    ASSERT_TRUE(
        WaitUntil([&] { return CountLogged("message: requestPrint") == 2; }, milliseconds(10000)))
        << shell_.Log();

    ASSERT_TRUE(Click(env_, 973, 16));
    Pause(milliseconds(2000));
    EXPECT_EQ(CountLogged("message: requestPrint"), 2) << shell_.Log();
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home_)) {
        if (entry.is_regular_file() && entry.path().extension() == ".pdf")
            written.push_back(entry.path().string());
    }
    EXPECT_TRUE(written.empty()) << written.front();
    EXPECT_NE(e2e::Run({"xdotool", "search", "--onlyvisible", "--name", "Save"}, env_).exitCode, 0);
}

// A lesson inside a frame page prints from its own button: one dialog, and the printout is
// the whole lesson, not the frame page around it.
TEST_F(PagePrintTest, LessonInAFramePrintsItselfFromItsOwnButton) {
    ASSERT_TRUE(cups_.AddPdfQueue("PelnorPDF"));
    OpenPage("/frame.html", "loader,print");
    // The lesson's own button (top left), once the lesson's loader has faded.
    ASSERT_TRUE(Logged("message: lesson loaded")) << shell_.Log();
    Pause(milliseconds(800));
    EXPECT_TRUE(Screenshot(env_, folder_ + "/lesson.png"));
    ASSERT_TRUE(Click(env_, 150, 40));
    std::string dialog;
    WindowGeometry geometry;
    ASSERT_TRUE(WaitForDialog(dialog, geometry)) << shell_.Log();
    EXPECT_EQ(CountLogged("message: requestPrint"), 1) << shell_.Log();
    ClickDialogButton(geometry, layout_.printButton);

    const std::string pdf = WaitForPrintedPdf("PelnorPDF");
    ASSERT_FALSE(pdf.empty()) << cups_.ErrorLog();
    const int pages = PdfPageCount(pdf);
    ASSERT_GE(pages, 2);
    const std::string first = PdfPageText(pdf, 1);
    EXPECT_NE(first.find("Lesson sheet 4711"), std::string::npos) << first;
    EXPECT_EQ(first.find("Frame chrome 0815"), std::string::npos) << first;
    const std::string last = PdfPageText(pdf, pages);
    EXPECT_NE(last.find("Lesson end 4799"), std::string::npos) << last;
}

// The real player opened with a link straight to a PDF: Ctrl+P inside the viewer prints the
// document's every page, not the viewer.
TEST_F(PagePrintTest, PlayerProgramPrintsEveryPageOfAPdfItShows) {
    ASSERT_TRUE(cups_.AddPdfQueue("PelnorPDF"));
    const std::string bin = PELNOR_BIN_DIR;
    const std::string site = "http://127.0.0.1:" + std::to_string(port_);
    const auto link = e2e::Run({bin + "/tavlin-tool", "link", "make", "--token", "t0k3n", "--id",
                                site + "/handout.pdf", "--domain", site});
    ASSERT_EQ(link.exitCode, 0) << link.output;
    const auto env = Merge(env_, {{"XDG_RUNTIME_DIR", home_}});
    Process player;
    ASSERT_TRUE(player.Start({bin + "/pelnor", link.output.substr(0, link.output.find('\n'))}, env,
                             folder_ + "/player.log"));
    // The first page's text line is drawn once the viewer has the document: dark text on the
    // white page.
    const std::string shot = folder_ + "/player-pdf.png";
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (!Screenshot(env_, shot)) return false;
            const double darkest = MinBrightness(shot, 100, 120, 800, 160);
            return darkest >= 0 && darkest < 0.3 && MaxBrightness(shot, 100, 120, 800, 160) > 0.95;
        },
        milliseconds(30000)))
        << player.Log();
    ASSERT_TRUE(Click(env_, 640, 400));
    ASSERT_EQ(e2e::Run({"xdotool", "key", "ctrl+p"}, env_).exitCode, 0);
    std::string dialog;
    WindowGeometry geometry;
    ASSERT_TRUE(WaitForDialog(dialog, geometry)) << player.Log();
    ClickDialogButton(geometry, layout_.printButton);
    const std::string pdf = WaitForPrintedPdf("PelnorPDF");
    ASSERT_FALSE(pdf.empty()) << cups_.ErrorLog();
    EXPECT_EQ(PdfPageCount(pdf), 2);
    EXPECT_NE(PdfPageText(pdf, 2).find("Handout page two 4712"), std::string::npos);
    player.Stop();
}

TEST_F(PagePrintTest, NavigationBarDragsStoresOnlyRealMovesAndPostsItsButtons) {
    OpenPage("/nav.html", "print,nav");
    ASSERT_TRUE(Logged("message: report:place:20,20,null,null")) << shell_.Log();

    // Hover first: the bar grows and shows its labels; the page then reports where things are.
    e2e::Run({"xdotool", "mousemove", "--sync", "38", "38"}, env_);
    const std::string rects = LoggedValue("message: report:rects:");
    // Hovered: fully opaque, a little larger, the labels shown whole.
    const std::string hover = LoggedValue("message: report:hover:");
    EXPECT_EQ(hover.substr(0, hover.rfind(',')), "1,scale(1.05),120px,1") << hover;
    EXPECT_GT(std::stod(hover.substr(hover.rfind(',') + 1)), 20.0) << hover;
    std::vector<std::pair<int, int>> centres;  // handle, Home, Back, Reload, Fullscreen
    const std::regex pair("(-?\\d+),(-?\\d+)");
    for (auto it = std::sregex_iterator(rects.begin(), rects.end(), pair);
         it != std::sregex_iterator(); ++it) {
        centres.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
    }
    ASSERT_EQ(centres.size(), 5u) << shell_.Log();

    const auto press = [&](std::pair<int, int> at, int dx, int dy) {
        e2e::Run({"xdotool", "mousemove", "--sync", std::to_string(at.first),
                  std::to_string(at.second), "mousedown", "1"},
                 env_);
        // A few steps; --sync waits for the pointer to arrive, so every step must move it.
        std::pair<int, int> last = at;
        for (int step = 1; step <= 4; ++step) {
            const std::pair<int, int> next{at.first + dx * step / 4, at.second + dy * step / 4};
            if (next == last) continue;
            e2e::Run({"xdotool", "mousemove", "--sync", std::to_string(next.first),
                      std::to_string(next.second)},
                     env_);
            last = next;
        }
        e2e::Run({"xdotool", "mouseup", "1"}, env_);
    };

    // 3 px is not a drag: the bar follows, nothing is stored, and the click goes through.
    press(centres[4], 3, 0);
    EXPECT_TRUE(Logged("message: btn_fullscreen")) << shell_.Log();
    EXPECT_TRUE(Logged("message: report:up:23,20,null,null")) << shell_.Log();

    // 40 px is: the position is stored and the click on Reload is swallowed.
    press({centres[3].first + 3, centres[3].second}, 40, 30);
    EXPECT_TRUE(Logged("message: report:up:63,50,63,50")) << shell_.Log();
    Pause(milliseconds(300));
    EXPECT_FALSE(LoggedNow("message: btn_reload"));
    EXPECT_FALSE(LoggedNow("message: report:loader-shown"));

    // Plain clicks post their messages; Home, Back and Reload show the light loader first.
    const std::pair<int, int> shift{43, 30};
    const char* messages[] = {"btn_home", "btn_back", "btn_reload"};
    for (int i = 0; i < 3; ++i) {
        const auto& c = centres[static_cast<std::size_t>(i) + 1];
        ASSERT_TRUE(Click(env_, c.first + shift.first, c.second + shift.second));
        EXPECT_TRUE(Logged(std::string("message: ") + messages[i])) << shell_.Log();
    }
    EXPECT_TRUE(LoggedNow("message: report:loader-shown"));

    // Leaving the bar hides the labels again.
    e2e::Run({"xdotool", "mousemove", "--sync", "700", "500"}, env_);
    EXPECT_TRUE(Logged("message: report:left:0.4,scale(1),0px,0,0")) << shell_.Log();
}

}  // namespace
