#pragma once
// The demo tenant's one course: one item per kind of content the player shows, the content
// records the service answers for them, and the video-service scripts.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace demo {

// The link token of the demo's one signed-in student.
inline constexpr std::string_view kDemoStudentToken = "demo-student-0142";
inline constexpr std::string_view kDemoStudentName = "Demo Student";

// One item of the course page.
struct CourseItem {
    std::string kind;  // "video", "pdf", "lesson", "youtube", "meeting", "direct", "failing",
                       // "tampered"
    std::string title;
    std::string description;
    std::string contentLinkId;  // the link's second field: a catalogue id or a direct address
    bool tamperedLink = false;  // the link's id field is altered after its MAC was made
};

const std::vector<CourseItem>& DemoCourseItems();

// A content record as the service sends it. An empty video link is sent as null.
struct ContentRecord {
    std::string type;
    std::string address;
    std::string videoLink;
    std::string watermark;
    int scriptNumber = 1;
    std::string title{};  // the course item's title, for the player's window title
};

// A content request the service turns down, with the message shown to the student.
struct ContentRefusal {
    int status = 404;
    std::string message;
};

// The record of a content link id; addresses of the service's own files are made absolute
// against `base` (the service's own origin, "http://127.0.0.1:<port>").
std::variant<ContentRecord, ContentRefusal> LookUpContent(std::string_view contentLinkId,
                                                          std::string_view base);

// The script number in a script address ("7", "-5"); nothing unless it is a decimal 32-bit
// integer.
std::optional<int> ParseScriptNumber(std::string_view text);

// The video-service script of a number, or nothing for a number the platform does not know.
std::optional<std::string> VideoServiceScript(int number);

}  // namespace demo
