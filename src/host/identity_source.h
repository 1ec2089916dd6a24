#pragma once
// The desktop request identity as header pairs for the browser host's request filter.

#include <optional>
#include <vector>

#include "host/request_filter.h"

namespace WebView {

// The seven identity pairs of this process in their fixed order, or nullopt when the identity
// is unavailable.
std::optional<std::vector<HeaderPair>> DesktopIdentityPairs();

}  // namespace WebView
