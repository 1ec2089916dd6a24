/*
 * Checks three helpers for failed loads. BuildLoadErrorPage turns a failure kind, a web error
 * status and the failed address into an HTML error page. IsSilentNavigationFailure picks the
 * navigation errors that get no page. ReloadAfterPageStopped uses a caller-held PageStopRecovery
 * to decide whether a stopped page may reload now. Pages are checked only by text fragments, so
 * the markup around those fragments can change freely.
 */
#include "host/load_failure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/browser_engine.h"
#include "util/text.h"

namespace {

using namespace WebView;

bool Contains(const std::u16string& text, std::u16string_view part) {
    return text.find(part) != std::u16string::npos;
}

TEST(LoadErrorPage, SaysWhatFailedInBothLanguagesWithTheHostAndRetry) {
    // Each case lists extra fragments its page must hold. The second case shows that a mixed-case
    // host comes out in lower case, and the page-stopped case passes 0 as its status.
    struct Case {
        LoadFailureKind kind;
        int status;
        const char16_t* address;
        std::vector<std::u16string_view> parts;
    };
    const std::vector<Case> cases = {
        {LoadFailureKind::kNavigation,
         web_error::kCannotConnect,
         u"http://127.0.0.1:47210/home",
         {u"Cannot reach <bdi class=host>127.0.0.1</bdi>", u"تعذّر الوصول إلى"}},
        {LoadFailureKind::kNavigation,
         web_error::kHostNameNotResolved,
         u"https://WWW.YouTube.com/embed/x",
         {u"<bdi class=host>www.youtube.com</bdi> could not be found", u"تعذّر العثور على"}},
        {LoadFailureKind::kNavigation,
         web_error::kTimeout,
         u"https://a.example/",
         {u"took too long", u"وقتاً طويلاً"}},
        {LoadFailureKind::kNavigation,
         web_error::kCertificateIsInvalid,
         u"https://a.example/",
         {u"secure connection", u"الاتصال الآمن"}},
        {LoadFailureKind::kNavigation,
         web_error::kUnexpectedError,
         u"file:///x.pdf",
         {u"this address", u"هذا العنوان"}},
        {LoadFailureKind::kPageStopped,
         0,
         u"https://a.example/",
         {u"stopped working", u"توقفت الصفحة"}},
    };
    for (const auto& c : cases) {
        // One loop runs every case, so the trace names the address that failed.
        SCOPED_TRACE(ToUtf8(c.address));
        const std::u16string page = BuildLoadErrorPage(c.kind, c.status, c.address);
        EXPECT_TRUE(Contains(page, u"This page could not be shown"));
        EXPECT_TRUE(Contains(page, u"تعذّر عرض هذه الصفحة"));
        // Every page, whatever the failure, must carry the retry control and the script that posts
        // the retry message back.
        EXPECT_TRUE(Contains(page, u"id=tavlin-error-retry"));
        EXPECT_TRUE(Contains(page, u"postMessage('tavlin_retry')"));
        for (const auto part : c.parts) EXPECT_TRUE(Contains(page, part)) << ToUtf8(part);
    }
}

// Of the statuses tried, only the user's own cancel gets no page; even an unknown status shows
// one.
TEST(LoadErrorPage, OnlyTheUsersOwnCancelIsSilent) {
    EXPECT_TRUE(IsSilentNavigationFailure(web_error::kOperationCanceled));
    for (const int status : {web_error::kUnknown, web_error::kCannotConnect, web_error::kTimeout,
                             web_error::kHostNameNotResolved, web_error::kCertificateIsInvalid})
        EXPECT_FALSE(IsSilentNavigationFailure(status)) << status;
}

TEST(PageStopRecovery, ReloadsOnceThenAgainOnlyAfterAQuietSpell) {
    PageStopRecovery recovery;
    // Take R = kPageStopRepeatMs. The first stop at 1000 reloads, a stop at 1000 + R - 1 is
    // refused, and one at exactly 1000 + R reloads. So the wait counts from the last reload, not
    // from a refused stop, and a stop 10 ms later is refused again.
    EXPECT_TRUE(ReloadAfterPageStopped(recovery, 1000));
    EXPECT_FALSE(ReloadAfterPageStopped(recovery, 1000 + kPageStopRepeatMs - 1));
    EXPECT_TRUE(ReloadAfterPageStopped(recovery, 1000 + kPageStopRepeatMs));
    EXPECT_FALSE(ReloadAfterPageStopped(recovery, 1000 + kPageStopRepeatMs + 10));
}

}  // namespace
