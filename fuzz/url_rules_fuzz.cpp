// Runs the URL rules on an arbitrary address and portal (split at the first newline), in both
// the UTF-8 and the UTF-16 forms.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/url_rules.h"
#include "util/text.h"

namespace {

// Runs each rule on one address and portal pair in one text form; the host is passed on as Text so
// every rule gets the same form.
template <typename Text>
void RunRules(Text url, Text portal) {
    const auto host = HostOf(url);
    (void)HostMatchesDomain(Text(host), portal);
    (void)IsMeetingServiceHost(Text(host));
    (void)IsLocalHost(Text(host));
    (void)IsPlatformHost(url, portal);
    (void)TenantDocumentOrigin(url, portal);
    (void)IsInsecurePlatformRequest(url, portal);
    (void)IsTrustedMediaOrigin(url, portal);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Without a newline, substr(0, npos) keeps the whole input as the address and a fixed local
    // portal is used; with one, "a\nb" gives the address "a" and the portal "b".
    const std::size_t cut = input.find('\n');
    const std::string_view url = input.substr(0, cut);
    const std::string_view portal = cut == std::string_view::npos
                                        ? std::string_view("http://127.0.0.1:47210/")
                                        : input.substr(cut + 1);
    RunRules<std::string_view>(url, portal);
    // The UTF-16 pair is converted from the same bytes, so both forms of the rules see the same
    // input.
    const std::u16string wideUrl = FromUtf8(url);
    const std::u16string widePortal = FromUtf8(portal);
    RunRules<std::u16string_view>(wideUrl, widePortal);
    return 0;
}
