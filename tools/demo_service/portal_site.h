#pragma once
// The demo tenant's portal: start and home pages (the addresses the init screen opens), the
// course page with one link per kind of content, the platform's tenant-selection page, the
// service-worker scripts the player must keep out, and the sample content itself.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "demo_catalogue.h"
#include "service_answer.h"
#include "service_contract.h"

namespace demo {

inline constexpr std::string_view kCoursePath = "/courses/demo";
inline constexpr std::string_view kSelectTenantsPath = "/select-tenants";

// Makes the scheme link of one course item for this service; nothing when it cannot.
using CourseLinkMaker = std::function<std::optional<std::string>(const CourseItem&)>;

struct PortalSite {
    ServiceContract contract;
    CourseLinkMaker makeLink;
};

// The page or file at `path` for a GET, or nothing when the portal has none there.
std::optional<ServiceAnswer> AnswerPortalGet(const PortalSite& site, std::string_view path,
                                             const ReceivedHeaders& headers);

// The portal's "page not found" page (status 404).
ServiceAnswer PortalNotFoundPage(const PortalSite& site);

// Replaces every "{{name}}" of `text` with its value in one pass (values are not searched
// again); unknown names are left as they are.
std::string FillTemplate(std::string_view text,
                         const std::function<std::optional<std::string>(std::string_view)>& value);

}  // namespace demo
