// Parses arbitrary filter settings (the text the web process receives), and runs a request
// through any settings that parse; parsed settings survive a write and a second read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/request_filter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    const auto settings = WebView::ParseFilterSettings(json);
    if (!settings) return 0;
    (void)WebView::DecideRequest(*settings, u"http://127.0.0.1:47210/api/x", true);
    (void)WebView::DecideRequest(*settings, settings->portalAddress, false);
    const auto again = WebView::ParseFilterSettings(WebView::SerializeFilterSettings(*settings));
    if (!again || !(*again == *settings)) std::abort();
    return 0;
}
