/*
 * Lets a loopback build move its portal to another loopback port, and rewrites addresses that
 * start with the build's portal to the moved one. Both rest on LoopbackPort, which accepts one
 * exact address form.
 */
#include "util/demo_portal.h"

#include <optional>

namespace {

// The port of "http://127.0.0.1:<port>[/]"; nothing for any other form.
std::optional<int> LoopbackPort(std::string_view address) {
    constexpr std::string_view kPrefix = "http://127.0.0.1:";
    if (address.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
    address.remove_prefix(kPrefix.size());
    if (!address.empty() && address.back() == '/') address.remove_suffix(1);
    // At most five digits, so the sum below stays far inside int before the range check; leading
    // zeros pass, so "08080" reads as 8080.
    if (address.empty() || address.size() > 5) return std::nullopt;
    int port = 0;
    for (const char c : address) {
        if (c < '0' || c > '9') return std::nullopt;
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) return std::nullopt;
    return port;
}

}  // namespace

std::string DemoPortalAddress(std::string_view buildPortal, const char* requested) {
    if (requested && LoopbackPort(buildPortal)) {
        const std::string_view wanted(requested);
        // The result is rebuilt from the number, so a trailing slash or leading zeros in the
        // variable are dropped.
        if (const auto port = LoopbackPort(wanted))
            return "http://127.0.0.1:" + std::to_string(*port);
    }
    return std::string(buildPortal);
}

std::string MovedWithPortal(std::string_view address, std::string_view buildPortal,
                            std::string_view portal) {
    if (buildPortal == portal || address.substr(0, buildPortal.size()) != buildPortal)
        return std::string(address);
    const std::string_view rest = address.substr(buildPortal.size());
    if (!rest.empty() && rest.front() != '/' && rest.front() != '?') return std::string(address);
    return std::string(portal) + std::string(rest);
}
