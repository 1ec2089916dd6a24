#pragma once
// The demo tenant's portal runs on loopback at a port fixed in the build. Where two copies of
// the demo must run side by side (tests on a machine without private networks), the portal's
// port can be moved with PELNOR_DEMO_PORTAL. Only a build whose own portal is on loopback
// honours it, and only for another loopback port: a real tenant's build never moves its portal.

#include <string>
#include <string_view>

// The portal the program uses: `buildPortal`, or `requested` when both are plain-HTTP
// addresses of 127.0.0.1 with a port (nothing after it but an optional slash). `requested` may
// be null (the variable is not set).
std::string DemoPortalAddress(std::string_view buildPortal, const char* requested);

// `address` with its leading `buildPortal` origin replaced by `portal` (only where the origin
// ends there: at a slash, a query or the end); any other address as it is.
std::string MovedWithPortal(std::string_view address, std::string_view buildPortal,
                            std::string_view portal);
