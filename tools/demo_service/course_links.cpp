#include "course_links.h"

namespace demo {

std::optional<std::string> MakeCourseItemLink(const CourseItem&, std::string_view) {
    return std::nullopt;
}

}  // namespace demo
