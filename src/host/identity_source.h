#pragma once
// The desktop request identity as header pairs for the browser host's request filter.

#include <functional>
#include <optional>
#include <vector>

#include "host/request_filter.h"

namespace WebView {

using IdentitySource = std::function<std::optional<std::vector<HeaderPair>>()>;

// The seven identity pairs of this process in their fixed order, or nullopt when the identity
// is unavailable.
std::optional<std::vector<HeaderPair>> DesktopIdentityPairs();

}  // namespace WebView
