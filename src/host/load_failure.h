#pragma once
// What a window shows when its page cannot be shown: a page of ours that says what failed, in
// English and Arabic, names the address's host and offers Retry. And when a page whose process
// ended is shown again by itself rather than through that page.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace WebView {

enum class LoadFailureKind {
    kNavigation,   // the page could not be loaded (webErrorStatus tells why)
    kPageStopped,  // the process that rendered the page ended
};

// The message the error page's Retry button posts to the host.
inline constexpr char16_t kRetryMessage[] = u"tavlin_retry";

// Failures the user caused or the program chose (a stopped load, a refused navigation): they
// change nothing on screen.
bool IsSilentNavigationFailure(int webErrorStatus);

// The whole error page (HTML). address is the page that failed; its host is named when it has
// one.
std::u16string BuildLoadErrorPage(LoadFailureKind kind, int webErrorStatus,
                                  std::u16string_view address);

// After the page's process ended: true to show the content again by itself, false to show the
// error page, because it already ended once within the last `kPageStopRepeatMs`.
inline constexpr std::uint64_t kPageStopRepeatMs = 15000;
struct PageStopRecovery {
    std::optional<std::uint64_t> lastReloadMs;
};
bool ReloadAfterPageStopped(PageStopRecovery& recovery, std::uint64_t nowMs);

}  // namespace WebView
