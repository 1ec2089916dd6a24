/*
 * Drives the print flow through a fake web view whose print calls are recorded and whose
 * completion is held, so each test decides when printing ends. ChoosePrintSource picks from the
 * shown document's MIME type and the requesting frame whether to print the page, a frame's address
 * or the document's bytes. RunPrintRequest asks a dialog callback for a printer name under the
 * given parent window. It then prints from that source and posts one JSON result message to the
 * page, built by PrintResultMessage from the outcome PrintCompletionOutcome derives. Further tests
 * pin lifetimes: the completion and the running request each keep the view alive, and a request
 * made while the dialog is open is dropped.
 */
#include "host/print_flow.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/print_results.h"
#include "host/print_source.h"
#include "unit/host/fake_browser_engine.h"
#include "util/text.h"

namespace {

using namespace WebView;

// A web view whose print completion the test runs when it likes.
class PrintingWebView : public fake::FakeWebView {
public:
    // Every printer name handed to either print call, in call order.
    std::vector<std::u16string> printers;
    // Completion of the latest print call, stored instead of run; a later call replaces it. Since
    // it holds the view, tests take it out before running it.
    std::function<void(HResult, PrintStatus)> pending;
    // What CurrentDocument reports; tests set its address and MIME type.
    ShownDocument shown;
    // Bytes GetDocumentData delivers; an empty optional stands for bytes that cannot be had.
    std::optional<std::string> documentBytes;
    // Addresses passed to PrintAddressToPrinter, so tests can tell a frame print from a page
    // print.
    std::vector<std::u16string> printedAddresses;

    void PrintToPrinter(const std::u16string& printerName,
                        std::function<void(HResult, PrintStatus)> completed) override {
        printers.push_back(printerName);
        pending = std::move(completed);
    }
    ShownDocument CurrentDocument() override { return shown; }
    // The callback runs before this returns, so the flow continues inside the same call.
    void GetDocumentData(std::function<void(std::optional<std::string>)> done) override {
        done(documentBytes);
    }
    void PrintAddressToPrinter(const std::u16string& uri, const std::u16string& printerName,
                               PrintCompleted completed) override {
        printedAddresses.push_back(uri);
        printers.push_back(printerName);
        pending = std::move(completed);
    }
};

// A MIME type counts as PDF ignoring case, parameters after ';' and surrounding spaces, and the
// x-pdf form counts too. A longer type that only starts with "application/pdf" does not. A frame
// with an address of its own wins over the page. The PDF viewer's frame selects the document only
// while the shown type is PDF; otherwise it prints the page, like blank and data frames.
TEST(PrintSource, ChoosesTheDocumentTheFrameOrThePage) {
    struct Case {
        std::string mimeType;
        std::u16string frame;
        PrintSourceKind kind;
    };
    const Case cases[] = {
        {"text/html", u"", PrintSourceKind::kPage},
        {"", u"", PrintSourceKind::kPage},
        {"application/pdf", u"", PrintSourceKind::kDocument},
        {"Application/PDF; charset=binary", u"", PrintSourceKind::kDocument},
        {" application/x-pdf ", u"", PrintSourceKind::kDocument},
        {"application/pdfx", u"", PrintSourceKind::kPage},
        // The PDF viewer's own frame asks for the document under it.
        {"application/pdf", u"webkit-pdfjs-viewer://pdfjs/web/viewer.html",
         PrintSourceKind::kDocument},
        {"text/html", u"https://lessons.example/l/1", PrintSourceKind::kFrame},
        {"text/html", u"HTTP://127.0.0.1:8080/lesson", PrintSourceKind::kFrame},
        // Frames without a document of their own print the page.
        {"text/html", u"about:blank", PrintSourceKind::kPage},
        {"text/html", u"data:text/html,x", PrintSourceKind::kPage},
        {"text/html", u"webkit-pdfjs-viewer://pdfjs/web/viewer.html", PrintSourceKind::kPage},
    };
    for (const auto& c : cases) {
        // The page address stays fixed; only the MIME type and the requesting frame vary.
        const PrintSource source = ChoosePrintSource({u"https://x.example/", c.mimeType}, c.frame);
        EXPECT_EQ(source.kind, c.kind) << c.mimeType << " " << ToUtf8(c.frame);
        // frameUri is filled only for kFrame, and then with the frame exactly as given, upper-case
        // scheme included.
        EXPECT_EQ(source.frameUri, c.kind == PrintSourceKind::kFrame ? c.frame : u"");
    }
}

// The viewer's frame asks while a PDF is shown. Its bytes, the chosen printer and the watermark go
// to printPdf, not to the view's own print call.
TEST(PrintFlow, ShownPdfPrintsFromItsBytesWithTheWatermark) {
    auto view = std::make_shared<PrintingWebView>();
    view->shown = {u"http://127.0.0.1/handout.pdf", "application/pdf"};
    view->documentBytes = std::string("%PDF-1.4 bytes");
    struct Call {
        std::string bytes;
        std::u16string printer;
        std::u16string watermark;
        PrintCompleted completed;
    };
    std::vector<Call> calls;
    PrintRequestContext context;
    context.requestingFrameUri = u"webkit-pdfjs-viewer://pdfjs/web/viewer.html";
    context.watermarkText = u"Student 4711";
    // Keeps the completion so the test can end the print itself.
    context.printPdf = [&](std::string bytes, const std::u16string& printer,
                           const std::u16string& watermark, PrintCompleted completed) {
        calls.push_back({std::move(bytes), printer, watermark, std::move(completed)});
    };
    // A default parent window and a dialog that always picks the same printer.
    RunPrintRequest(
        view, {}, [](ParentWindow) { return std::u16string(u"Office"); }, context);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].bytes, "%PDF-1.4 bytes");
    EXPECT_EQ(calls[0].printer, u"Office");
    EXPECT_EQ(calls[0].watermark, u"Student 4711");
    EXPECT_TRUE(view->printers.empty());  // the page itself is not printed
    // Only running the completion posts the result, and it posts exactly one message.
    calls[0].completed(kOk, PrintStatus::kSucceeded);
    EXPECT_EQ(
        view->log.postedJson,
        std::vector<std::u16string>{std::u16string(PrintResultMessage(PrintOutcome::kSucceeded))});

    // Bytes that cannot be had end as one failed print, and nothing reaches the printer.
    view->log.postedJson.clear();
    // Without bytes no second printPdf call is made, and the request still ends with a failure
    // message.
    view->documentBytes.reset();
    RunPrintRequest(
        view, {}, [](ParentWindow) { return std::u16string(u"Office"); }, context);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(view->log.postedJson, std::vector<std::u16string>{std::u16string(
                                        PrintResultMessage(PrintOutcome::kPrintCallFailed))});
}

TEST(PrintFlow, FrameRequestPrintsTheFramesDocument) {
    auto view = std::make_shared<PrintingWebView>();
    // The shown document is blank, but the requesting frame has an address, so that address is
    // printed on the chosen printer.
    view->shown = {u"about:blank", "text/html"};
    PrintRequestContext context;
    context.requestingFrameUri = u"https://lessons.example/l/1";
    RunPrintRequest(
        view, {}, [](ParentWindow) { return std::u16string(u"Office"); }, context);
    EXPECT_EQ(view->printedAddresses, std::vector<std::u16string>{u"https://lessons.example/l/1"});
    ASSERT_TRUE(view->pending);
    // Taken out of the view: the completion holds the view, and kept there it would hold itself.
    std::exchange(view->pending, nullptr)(kOk, PrintStatus::kPrinterUnavailable);
    // A completion that reports success as its error code but a missing printer as its status
    // posts the printer-unavailable message.
    EXPECT_EQ(view->log.postedJson, std::vector<std::u16string>{std::u16string(
                                        PrintResultMessage(PrintOutcome::kPrinterUnavailable))});
}

TEST(PrintResults, MessagesAreExact) {
    // The page reads these exact strings. A cancel carries no message field, and success is the
    // only status other than error and cancelled.
    const std::pair<PrintOutcome, std::u16string_view> cases[] = {
        {PrintOutcome::kCancelled, u"{\"type\":\"printResult\",\"status\":\"cancelled\"}"},
        {PrintOutcome::kNoPrintEnvironment,
         u"{\"type\":\"printResult\",\"status\":\"error\",\"message\":\"Failed to create print "
         u"environment\"}"},
        {PrintOutcome::kNoPrintSettings,
         u"{\"type\":\"printResult\",\"status\":\"error\",\"message\":\"Failed to create print "
         u"settings\"}"},
        {PrintOutcome::kNoPrinterNameSetting,
         u"{\"type\":\"printResult\",\"status\":\"error\",\"message\":\"Failed to set printer "
         u"name\"}"},
        {PrintOutcome::kNoPrintApi,
         u"{\"type\":\"printResult\",\"status\":\"error\",\"message\":\"Print API not "
         u"available\"}"},
        {PrintOutcome::kPrintCallFailed,
         u"{\"type\":\"printResult\",\"status\":\"error\",\"message\":\"Print failed. Please "
         u"check your printer.\"}"},
        {PrintOutcome::kPrinterUnavailable,
         u"{\"type\":\"printResult\",\"status\":\"error\",\"message\":\"The selected printer is "
         u"unavailable.\"}"},
        {PrintOutcome::kSucceeded,
         u"{\"type\":\"printResult\",\"status\":\"success\",\"message\":\"Print job sent "
         u"successfully.\"}"},
        {PrintOutcome::kUnknownError,
         u"{\"type\":\"printResult\",\"status\":\"error\",\"message\":\"Print failed with "
         u"unknown error.\"}"},
    };
    for (const auto& [outcome, text] : cases) EXPECT_EQ(PrintResultMessage(outcome), text);
}

TEST(PrintResults, CompletionOutcome) {
    struct Case {
        HResult error;
        PrintStatus status;
        PrintOutcome outcome;
    };
    // The status decides only when the error code is not a failure. An out-of-range status such as
    // 7 becomes kUnknownError. Specific print error codes map to their own outcomes, and any other
    // failing code to kPrintCallFailed.
    const Case cases[] = {
        {kOk, PrintStatus::kSucceeded, PrintOutcome::kSucceeded},
        {kOk, PrintStatus::kPrinterUnavailable, PrintOutcome::kPrinterUnavailable},
        {kOk, PrintStatus::kOtherError, PrintOutcome::kUnknownError},
        {kOk, static_cast<PrintStatus>(7), PrintOutcome::kUnknownError},
        {1, PrintStatus::kSucceeded, PrintOutcome::kSucceeded},  // S_FALSE is no failure
        // A failing error code wins over any status.
        {kFail, PrintStatus::kSucceeded, PrintOutcome::kPrintCallFailed},
        {kNoPrintEnvironmentError, PrintStatus::kOtherError, PrintOutcome::kNoPrintEnvironment},
        {kNoPrintSettingsError, PrintStatus::kOtherError, PrintOutcome::kNoPrintSettings},
        {kNoPrinterNameSettingError, PrintStatus::kOtherError, PrintOutcome::kNoPrinterNameSetting},
        {kNoPrintApiError, PrintStatus::kSucceeded, PrintOutcome::kNoPrintApi},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PrintCompletionOutcome(c.error, c.status), c.outcome)
            << c.error << " " << static_cast<int>(c.status);
    }
}

TEST(PrintFlow, ChosenPrinterGetsTheJobAndThePageOneResult) {
    auto view = std::make_shared<PrintingWebView>();
    ParentWindow seenOwner;
    int dialogs = 0;
    int marker = 0;
    // The marker's address serves as a parent handle, to prove the dialog gets exactly the owner
    // passed in.
    RunPrintRequest(view, ParentWindow{&marker}, [&](ParentWindow owner) {
        ++dialogs;
        seenOwner = owner;
        return std::u16string(u"Office PDF");
    });
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(seenOwner.handle, &marker);
    ASSERT_EQ(view->printers, std::vector<std::u16string>{u"Office PDF"});
    EXPECT_TRUE(view->log.postedJson.empty());  // nothing until the print completes

    // The completion keeps the view alive on its own.
    auto completion = std::move(view->pending);
    std::weak_ptr<PrintingWebView> weak = view;
    auto* raw = view.get();
    view.reset();
    ASSERT_FALSE(weak.expired());
    // raw stays valid only while completion lives, since completion owns the last reference.
    completion(kOk, PrintStatus::kPrinterUnavailable);
    ASSERT_EQ(raw->log.postedJson.size(), 1u);
    EXPECT_EQ(raw->log.postedJson[0], PrintResultMessage(PrintOutcome::kPrinterUnavailable));
}

TEST(PrintFlow, CancelledDialogPostsOnlyCancelled) {
    auto view = std::make_shared<PrintingWebView>();
    // An empty printer name means the dialog was cancelled, so nothing is printed and one cancel
    // message is posted.
    RunPrintRequest(view, {}, [](ParentWindow) { return std::u16string(); });
    EXPECT_TRUE(view->printers.empty());
    ASSERT_EQ(view->log.postedJson.size(), 1u);
    EXPECT_EQ(view->log.postedJson[0], PrintResultMessage(PrintOutcome::kCancelled));

    // A dialog that fails outright counts as cancelled.
    view->log.postedJson.clear();
    // An exception of any type from the dialog is caught and ends as a cancel, not as an escaping
    // exception.
    RunPrintRequest(view, {}, [](ParentWindow) -> std::u16string { throw 1; });
    EXPECT_EQ(
        view->log.postedJson,
        std::vector<std::u16string>{std::u16string(PrintResultMessage(PrintOutcome::kCancelled))});
}

TEST(PrintFlow, HostReleasedWhileTheDialogIsOpenLeavesTheRequestWhole) {
    // The view is gone once the request lets it go: what it was asked to post is read as it
    // ends, never through a pointer to the freed view.
    std::optional<std::vector<std::u16string>> postedAtEnd;
    // The deleter snapshots the posted messages as the last owner lets go, so the result is read
    // without touching freed memory.
    std::shared_ptr<PrintingWebView> hostView(new PrintingWebView, [&](PrintingWebView* view) {
        postedAtEnd = view->log.postedJson;
        delete view;
    });
    RunPrintRequest(hostView, {}, [&](ParentWindow) {
        hostView.reset();           // the window closed and released its host during the dialog
        // Still empty here, which shows that RunPrintRequest holds its own reference while the
        // dialog runs.
        EXPECT_FALSE(postedAtEnd);  // the request still holds the view
        return std::u16string();
    });
    // By the time RunPrintRequest returns it has posted the cancel and released the view.
    ASSERT_TRUE(postedAtEnd);
    EXPECT_EQ(*postedAtEnd, std::vector<std::u16string>{
                                std::u16string(PrintResultMessage(PrintOutcome::kCancelled))});
}

TEST(PrintFlow, WithoutWebViewNothingHappens) {
    int dialogs = 0;
    // A null view returns before any dialog opens.
    RunPrintRequest(nullptr, {}, [&](ParentWindow) {
        ++dialogs;
        return std::u16string(u"p");
    });
    EXPECT_EQ(dialogs, 0);
}

TEST(PrintFlow, RequestDuringOpenDialogIsDropped) {
    auto view = std::make_shared<PrintingWebView>();
    int dialogs = 0;
    RunPrintRequest(view, {}, [&](ParentWindow) {
        ++dialogs;
        // The page asks again while the dialog's loop runs.
        RunPrintRequest(view, {}, [&](ParentWindow) {
            ++dialogs;
            return std::u16string(u"second");
        });
        return std::u16string(u"first");
    });
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(view->printers, std::vector<std::u16string>{u"first"});
    // Run once and released, as an engine does: the callback holds the view.
    std::exchange(view->pending, nullptr)(kOk, PrintStatus::kSucceeded);
    EXPECT_EQ(
        view->log.postedJson,
        std::vector<std::u16string>{std::u16string(PrintResultMessage(PrintOutcome::kSucceeded))});

    // Once the dialog has closed, the next request shows it again.
    RunPrintRequest(view, {}, [&](ParentWindow) {
        ++dialogs;
        return std::u16string();
    });
    EXPECT_EQ(dialogs, 2);
}

}  // namespace
