#pragma once
// Scheme links of the demo course, made at request time with the tenant's link key, as the
// platform's portal makes them: the link token, the content link id and the tenant domain, each
// sealed in a field envelope.

#include <optional>
#include <string>
#include <string_view>

#include "demo_catalogue.h"

namespace demo {

// The link of one course item for a portal at `tenantDomain`; a damaged link for an item that
// asks for one. Nothing when the link cannot be made.
std::optional<std::string> MakeCourseItemLink(const CourseItem& item,
                                              std::string_view tenantDomain);

}  // namespace demo
