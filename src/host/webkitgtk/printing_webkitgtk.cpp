// Silent printing on WebKitGTK 4.1: what a view shows, or a frame's document loaded into a
// hidden view of the same web context, goes to the named printer without any dialog.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "host/print_outcome.h"
#include "host/webkitgtk/webkitgtk_engine.h"
#include "util/glib_later.h"
#include "util/glib_owned.h"
#include "util/trace.h"

namespace WebView::WebKitGtk {

namespace {

// One silent print; reports once, when the operation has finished. The job owns its
// operation; it is released from the loop after "finished", never inside the operation's signal.
struct PrintJob {
    OwnedObject<WebKitPrintOperation> operation;
    PrintCompleted completed;
    Outcome<void> outcome;  // a failure once "failed" came
};

void OnSilentPrintFailed(WebKitPrintOperation*, GError* error, gpointer data) {
    auto* job = static_cast<PrintJob*>(data);
    const bool printerMissing =
        g_error_matches(error, WEBKIT_PRINT_ERROR, WEBKIT_PRINT_ERROR_PRINTER_NOT_FOUND);
    job->outcome = Fail(printerMissing ? std::string(kPrinterMissingCode) : "print-failed",
                        error && error->message ? error->message : "");
}

void OnSilentPrintFinished(WebKitPrintOperation* operation, gpointer data) {
    // Taken back from the signal's data: from here on the loop's call below owns the job.
    std::shared_ptr<PrintJob> job(static_cast<PrintJob*>(data));
    g_signal_handlers_disconnect_by_data(operation, data);
    const PrintCompletion completion = CompletionOf(job->outcome);
    // An unknown printer finishes inside print(); report from the loop, where the operation
    // is released too.
    RunLater([job, completion] {
        PrintCompleted completed = std::move(job->completed);
        job->operation.reset();
        completed(completion.code, completion.status);
    });
}

// A frame's document printed on its own: loaded into a hidden view of the same web context
// (profile, request filter), without the host's page scripts or bridge (a page that prints on
// load must not ask again), then printed silently once it has loaded. Bounded in time.
class FramePrint {
public:
    static constexpr guint kLoadLimitMs = 30000;
    // Lets late layout and fonts settle after the load event before the pages are made.
    static constexpr guint kSettleMs = 300;

    static void Start(WebKitWebContext* context, const std::u16string& uri,
                      const std::u16string& printerName, PrintCompleted completed) {
        // The job keeps itself until it has reported; then the loop releases it.
        std::shared_ptr<FramePrint> owner(new FramePrint(printerName, std::move(completed)));
        FramePrint* job = owner.get();
        job->self_ = std::move(owner);
        job->window_.reset(gtk_offscreen_window_new());
        gtk_window_set_default_size(GTK_WINDOW(job->window_.get()), 1024, 768);
        job->view_ =
            WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
        g_object_set(webkit_web_view_get_settings(job->view_), "disable-web-security", TRUE,
                     nullptr);
        // The page's own print call never opens the engine's dialog here.
        g_signal_connect(
            job->view_, "print",
            G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation*, gpointer) { return TRUE; }),
            nullptr);
        g_signal_connect(
            job->view_, "load-failed",
            G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) {
                static_cast<FramePrint*>(data)->loadFailed_ = true;
                return TRUE;
            }),
            job);
        g_signal_connect(job->view_, "load-changed", G_CALLBACK(&FramePrint::OnLoadChanged), job);
        gtk_container_add(GTK_CONTAINER(job->window_.get()), GTK_WIDGET(job->view_));
        gtk_widget_show_all(job->window_.get());
        job->limit_ = OwnedSource(g_timeout_add(kLoadLimitMs, &FramePrint::OnLimit, job));
        webkit_web_view_load_uri(job->view_, Narrow(uri).c_str());
    }

private:
    FramePrint(const std::u16string& printerName, PrintCompleted completed)
        : printerName_(printerName), completed_(std::move(completed)) {}

    static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* job = static_cast<FramePrint*>(data);
        if (event != WEBKIT_LOAD_FINISHED || job->printing_) return;
        if (job->loadFailed_) {
            job->Finish(kFail, PrintStatus::kOtherError);
            return;
        }
        job->printing_ = true;
        job->settle_ = OwnedSource(g_timeout_add(kSettleMs, &FramePrint::OnSettled, job));
    }

    static gboolean OnSettled(gpointer data) {
        auto* job = static_cast<FramePrint*>(data);
        job->settle_.Forget();
        if (job->done_) return G_SOURCE_REMOVE;
        PrintViewSilently(job->view_, job->printerName_,
                          [job](HResult code, PrintStatus status) { job->Finish(code, status); });
        return G_SOURCE_REMOVE;
    }

    static gboolean OnLimit(gpointer data) {
        auto* job = static_cast<FramePrint*>(data);
        job->limit_.Forget();
        // A print already under way reports on its own.
        if (!job->printing_) job->Finish(kFail, PrintStatus::kOtherError);
        return G_SOURCE_REMOVE;
    }

    // Reports once; the hidden view goes from the loop, outside its own signals.
    void Finish(HResult code, PrintStatus status) {
        if (done_) return;
        done_ = true;
        limit_.Remove();
        settle_.Remove();
        g_signal_handlers_disconnect_by_data(view_, this);
        PrintCompleted completed = std::move(completed_);
        Guarded("frame print completed", [&] { completed(code, status); });
        RunLater([job = std::move(self_)] {});
    }

    // A top-level window is released by destroying it (GTK holds its reference).
    struct WindowDestroy {
        void operator()(GtkWidget* window) const noexcept {
            if (window) gtk_widget_destroy(window);
        }
    };

    std::shared_ptr<FramePrint> self_;
    std::u16string printerName_;
    PrintCompleted completed_;
    std::unique_ptr<GtkWidget, WindowDestroy> window_;
    WebKitWebView* view_ = nullptr;  // the window's child; goes with the window
    OwnedSource limit_;
    OwnedSource settle_;
    bool loadFailed_ = false;
    bool printing_ = false;
    bool done_ = false;
};

}  // namespace

void PrintViewSilently(WebKitWebView* view, const std::u16string& printerName,
                       PrintCompleted completed) {
    auto job = std::make_unique<PrintJob>();
    job->operation = AdoptObject(webkit_print_operation_new(view));
    job->completed = std::move(completed);
    const auto settings = AdoptObject(gtk_print_settings_new());
    gtk_print_settings_set_printer(settings.get(), Narrow(printerName).c_str());
    webkit_print_operation_set_print_settings(job->operation.get(), settings.get());

    WebKitPrintOperation* operation = job->operation.get();
    // "finished" always comes once and takes the job back.
    PrintJob* running = job.release();
    g_signal_connect(operation, "failed", G_CALLBACK(&OnSilentPrintFailed), running);
    g_signal_connect(operation, "finished", G_CALLBACK(&OnSilentPrintFinished), running);
    webkit_print_operation_print(operation);
}

void PrintAddressSilently(WebKitWebContext* context, const std::u16string& uri,
                          const std::u16string& printerName, PrintCompleted completed) {
    FramePrint::Start(context, uri, printerName, std::move(completed));
}

// Reads the bytes of the document the view shows; nothing when it shows none.
void ReadMainResource(WebKitWebView* view, std::function<void(std::optional<std::string>)> done) {
    WebKitWebResource* resource = view ? webkit_web_view_get_main_resource(view) : nullptr;
    if (!resource) {
        RunLater([done = std::move(done)] { done(std::nullopt); });
        return;
    }
    // Owned again by the callback, which always runs once.
    auto* call = std::make_unique<std::function<void(std::optional<std::string>)>>(std::move(done))
                     .release();
    webkit_web_resource_get_data(
        resource, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void(std::optional<std::string>)>> callback(
                static_cast<std::function<void(std::optional<std::string>)>*>(data));
            gsize length = 0;
            ErrorSlot error;
            const std::unique_ptr<guchar, TextFree> bytes(webkit_web_resource_get_data_finish(
                WEBKIT_WEB_RESOURCE(source), result, &length, error.Out()));
            std::optional<std::string> text;
            if (bytes && !error) text.emplace(reinterpret_cast<const char*>(bytes.get()), length);
            Guarded("document data", [&] { (*callback)(std::move(text)); });
        },
        call);
}

}  // namespace WebView::WebKitGtk
