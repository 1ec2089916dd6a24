// Printing a PDF document with poppler onto a GTK print operation that goes straight to the
// named printer (no dialog). Each page keeps its own paper size and orientation; the watermark
// is drawn with Pango over the rendered page.

#include <gtk/gtk.h>
#include <poppler.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "host/pdf_document_print.h"
#include "host/print_outcome.h"
#include "host/printer_list.h"
#include "util/glib_later.h"
#include "util/glib_owned.h"
#include "util/loaded_library.h"
#include "util/text.h"
#include "util/trace.h"

namespace WebView {

namespace {

// The watermark's look on paper, matching the one over pages on screen: 3 % of the page width,
// bold, red at 15 % opacity, turned 30 degrees anticlockwise about the page's centre.
constexpr double kWatermarkSizeOfWidth = 0.03;
constexpr double kWatermarkOpacity = 0.15;
constexpr double kWatermarkTurnDegrees = -30.0;

// poppler is loaded with the first document printed, not at start: most runs print none.
struct PopplerCalls {
    decltype(&poppler_document_new_from_bytes) newFromBytes = nullptr;
    decltype(&poppler_document_get_n_pages) pageCount = nullptr;
    decltype(&poppler_document_get_page) page = nullptr;
    decltype(&poppler_page_get_size) pageSize = nullptr;
    decltype(&poppler_page_render_for_printing) render = nullptr;

    bool Complete() const { return newFromBytes && pageCount && page && pageSize && render; }
};

// The calls, or nullptr when the library cannot be loaded.
const PopplerCalls* Poppler() {
    static const LoadedLibrary library("libpoppler-glib.so.8");
    static const PopplerCalls calls = [] {
        PopplerCalls found;
        found.newFromBytes =
            library.Find<decltype(found.newFromBytes)>("poppler_document_new_from_bytes");
        found.pageCount = library.Find<decltype(found.pageCount)>("poppler_document_get_n_pages");
        found.page = library.Find<decltype(found.page)>("poppler_document_get_page");
        found.pageSize = library.Find<decltype(found.pageSize)>("poppler_page_get_size");
        found.render = library.Find<decltype(found.render)>("poppler_page_render_for_printing");
        return found;
    }();
    return calls.Complete() ? &calls : nullptr;
}

// Runs the completion from the UI loop, never inside the call that asked for the print.
void CompleteLater(PrintCompleted completed, HResult code, PrintStatus status) {
    RunLater([completed = std::move(completed), code, status] { completed(code, status); });
}

// One job: the document (its bytes stay alive as long as poppler reads them), the print
// operation and the outcome. The operation's signals point at the job; whoever releases the
// job disconnects them first.
struct DocumentJob {
    std::string bytes;
    OwnedObject<PopplerDocument> document;
    OwnedObject<GtkPrintOperation> operation;
    std::string watermark;
    PrintCompleted completed;
    bool reported = false;
    bool doneSeen = false;
    bool runReturned = false;
};

// Reports the outcome once.
void Report(DocumentJob& job, const Outcome<void>& outcome) {
    if (job.reported) return;
    job.reported = true;
    const PrintCompletion completion = CompletionOf(outcome);
    CompleteLater(std::move(job.completed), completion.code, completion.status);
}

// Only an applied operation printed; an error carries GTK's reason.
Outcome<void> OperationOutcome(GtkPrintOperation* operation, GtkPrintOperationResult result) {
    if (result == GTK_PRINT_OPERATION_RESULT_APPLY) return {};
    if (result == GTK_PRINT_OPERATION_RESULT_ERROR) {
        ErrorSlot error;
        gtk_print_operation_get_error(operation, error.Out());
        return Fail("print-failed", error.Message());
    }
    return Fail("print-cancelled", "the print operation was not applied");
}

// The document over the bytes, which must stay alive as long as the document.
Outcome<OwnedObject<PopplerDocument>> OpenDocument(const std::string& bytes) {
    const PopplerCalls* poppler = Poppler();
    if (!poppler) return Fail("pdf-unreadable", "the PDF library (poppler) cannot be loaded");
    ErrorSlot error;
    const OwnedBytes data(g_bytes_new_static(bytes.data(), bytes.size()));
    auto document = AdoptObject(poppler->newFromBytes(data.get(), nullptr, error.Out()));
    if (!document) return Fail("pdf-unreadable", error.Message());
    return document;
}

Outcome<int> PageCount(PopplerDocument* document) {
    const int pages = Poppler()->pageCount(document);
    if (pages <= 0) return Fail("pdf-empty", "the document has no pages");
    return pages;
}

bool PrinterIsListed(const std::u16string& name) {
    const auto printers = ListPrinters();
    return std::any_of(printers.begin(), printers.end(),
                       [&](const PrinterEntry& entry) { return entry.name == name; });
}

void PageSize(PopplerDocument* document, int index, double& width, double& height) {
    width = 612.0;
    height = 792.0;
    OwnedObject<PopplerPage> page(Poppler()->page(document, index));
    if (page) Poppler()->pageSize(page.get(), &width, &height);
}

void OnRequestPageSetup(GtkPrintOperation*, GtkPrintContext*, gint pageNumber, GtkPageSetup* setup,
                        gpointer data) {
    auto* job = static_cast<DocumentJob*>(data);
    double width = 0;
    double height = 0;
    PageSize(job->document.get(), pageNumber, width, height);
    const bool landscape = width > height;
    const std::unique_ptr<GtkPaperSize, decltype(&gtk_paper_size_free)> paper(
        gtk_paper_size_new_custom("pelnor-page", "Document page", landscape ? height : width,
                                  landscape ? width : height, GTK_UNIT_POINTS),
        &gtk_paper_size_free);
    gtk_page_setup_set_paper_size(setup, paper.get());
    gtk_page_setup_set_orientation(
        setup, landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
    for (GtkUnit unit : {GTK_UNIT_POINTS}) {
        gtk_page_setup_set_top_margin(setup, 0, unit);
        gtk_page_setup_set_bottom_margin(setup, 0, unit);
        gtk_page_setup_set_left_margin(setup, 0, unit);
        gtk_page_setup_set_right_margin(setup, 0, unit);
    }
}

void DrawWatermark(cairo_t* cr, const std::string& text, double width, double height) {
    if (text.empty()) return;
    const auto layout = AdoptObject(pango_cairo_create_layout(cr));
    const std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)> font(
        pango_font_description_from_string("Arial, sans-serif Bold"), &pango_font_description_free);
    pango_font_description_set_absolute_size(
        font.get(), std::max(1.0, width * kWatermarkSizeOfWidth) * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font.get());
    pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER);
    pango_layout_set_text(layout.get(), text.c_str(), -1);
    int textWidth = 0;
    int textHeight = 0;
    pango_layout_get_pixel_size(layout.get(), &textWidth, &textHeight);

    cairo_save(cr);
    cairo_translate(cr, width / 2, height / 2);
    cairo_rotate(cr, kWatermarkTurnDegrees * G_PI / 180.0);
    cairo_move_to(cr, -textWidth / 2.0, -textHeight / 2.0);
    cairo_set_source_rgba(cr, 1.0, 0.0, 0.0, kWatermarkOpacity);
    pango_cairo_show_layout(cr, layout.get());
    cairo_restore(cr);
}

void OnDrawPage(GtkPrintOperation*, GtkPrintContext* context, gint pageNumber, gpointer data) {
    auto* job = static_cast<DocumentJob*>(data);
    Guarded("draw page", [&] {
        OwnedObject<PopplerPage> page(Poppler()->page(job->document.get(), pageNumber));
        if (!page) return;
        double width = 0;
        double height = 0;
        Poppler()->pageSize(page.get(), &width, &height);
        cairo_t* cr = gtk_print_context_get_cairo_context(context);
        const double scale = std::min(gtk_print_context_get_width(context) / width,
                                      gtk_print_context_get_height(context) / height);
        cairo_save(cr);
        cairo_scale(cr, scale, scale);
        Poppler()->render(page.get(), cr);
        cairo_restore(cr);
        cairo_save(cr);
        cairo_scale(cr, scale, scale);
        DrawWatermark(cr, job->watermark, width, height);
        cairo_restore(cr);
    });
}

}  // namespace

void PrintPdfDocument(std::string pdfBytes, const std::u16string& printerName,
                      const std::u16string& watermarkText, PrintCompleted completed) {
    auto job = std::make_unique<DocumentJob>();
    job->bytes = std::move(pdfBytes);
    job->watermark = ToUtf8(watermarkText);
    job->completed = std::move(completed);

    Outcome<OwnedObject<PopplerDocument>> document = OpenDocument(job->bytes);
    const Outcome<int> pages = document ? PageCount(document.Value().get()) : document.Error();
    if (document) job->document = std::move(document).Value();
    const Outcome<void> ready =
        !pages ? Outcome<void>(pages.Error())
        : PrinterIsListed(printerName)
            ? Outcome<void>()
            : Fail(std::string(kPrinterMissingCode), "the printer is not listed");
    if (!ready) {
        const PrintCompletion completion = CompletionOf(ready);
        CompleteLater(std::move(job->completed), completion.code, completion.status);
        return;
    }

    job->operation = AdoptObject(gtk_print_operation_new());
    GtkPrintOperation* operation = job->operation.get();
    {
        const auto settings = AdoptObject(gtk_print_settings_new());
        gtk_print_settings_set_printer(settings.get(), ToUtf8(printerName).c_str());
        gtk_print_operation_set_print_settings(operation, settings.get());
    }
    gtk_print_operation_set_n_pages(operation, pages.Value());
    gtk_print_operation_set_unit(operation, GTK_UNIT_POINTS);
    gtk_print_operation_set_use_full_page(operation, TRUE);
    gtk_print_operation_set_allow_async(operation, TRUE);
    gtk_print_operation_set_show_progress(operation, FALSE);
    gtk_print_operation_set_job_name(operation, "Document");

    // "done" may come inside the run call or later. Until the run call has returned the job is
    // this function's; after that, a job still in progress belongs to the "done" handler, which
    // hands it to the loop to be released there, outside the operation's own signal.
    DocumentJob* raw = job.get();
    g_signal_connect(operation, "request-page-setup", G_CALLBACK(&OnRequestPageSetup), raw);
    g_signal_connect(operation, "draw-page", G_CALLBACK(&OnDrawPage), raw);
    g_signal_connect(
        operation, "done",
        G_CALLBACK(+[](GtkPrintOperation* op, GtkPrintOperationResult result, gpointer data) {
            auto* doneJob = static_cast<DocumentJob*>(data);
            doneJob->doneSeen = true;
            Report(*doneJob, OperationOutcome(op, result));
            if (!doneJob->runReturned) return;
            g_signal_handlers_disconnect_by_data(op, data);
            std::shared_ptr<DocumentJob> finished(doneJob);
            RunLater([finished] {});
        }),
        raw);

    ErrorSlot runError;
    const GtkPrintOperationResult result = gtk_print_operation_run(
        operation, GTK_PRINT_OPERATION_ACTION_PRINT, nullptr, runError.Out());
    raw->runReturned = true;
    if (!raw->doneSeen && result == GTK_PRINT_OPERATION_RESULT_IN_PROGRESS) {
        (void)job.release();  // the "done" handler owns it now
        return;
    }
    if (!raw->doneSeen) {
        Report(*raw, result == GTK_PRINT_OPERATION_RESULT_ERROR && runError
                         ? Outcome<void>(Fail("print-failed", runError.Message()))
                         : OperationOutcome(operation, result));
    }
    g_signal_handlers_disconnect_by_data(operation, raw);
}

}  // namespace WebView
