/*
 * Holds the demo course: a fixed list of course items and a lookup from content link id to either
 * a content record or a refusal with its HTTP status. LookUpContent adds to a found record the
 * title of the first untampered item with the same id, so the damaged-link item never supplies a
 * title. The file also parses video-script numbers and produces the script text, which exists only
 * for 1 and the YouTube number.
 */
#include "demo_catalogue.h"

#include <charconv>

namespace demo {

namespace {

// The watermark names the student, so a leaked recording shows whose it was.
constexpr std::string_view kWatermark = "Demo Student · 0100 555 0142 · طالب تجريبي";

// Carried by the YouTube record and, besides 1, the only number VideoServiceScript answers.
constexpr int kYouTubeScriptNumber = 7;

}  // namespace

// Built once on first call and returned by reference. The "direct" item's id is a full address
// that LookUpRecord does not know, so looking it up gives 404.
const std::vector<CourseItem>& DemoCourseItems() {
    static const std::vector<CourseItem> items = {
        {"video", "Lesson 1: Welcome video",
         "A short WebM video, played directly with the player's loader over it.", "lesson-video",
         false},
        {"pdf", "Lesson 1 handout (PDF)",
         "A two-page PDF handout with the student's watermark and a print button.",
         "lesson-handout", false},
        {"lesson", "Lesson 2: Reading timetables",
         "A lesson page shown inside the player's own frame page.", "lesson-page", false},
        {"youtube", "Lesson 3: Recorded class on YouTube",
         "A YouTube video, opened as an embedded player with the platform's video script.",
         "lesson-youtube", false},
        {"meeting", "Live class (Zoom meeting)", "This week's live class in a Zoom meeting.",
         "live-meeting", false},
        {"direct", "Further reading (web page)",
         "A web page whose address travels in the link itself.", "https://example.com/", false},
        {"failing", "Lesson 4: Withdrawn lesson",
         "The teacher withdrew this lesson; the platform says so when it is opened.",
         "withdrawn-lesson", false},
        {"tampered", "Lesson 1 video (damaged link)",
         "The same video behind a link that was changed on its way; the player must refuse it.",
         "lesson-video", true},
    };
    return items;
}

namespace {

std::variant<ContentRecord, ContentRefusal> LookUpRecord(std::string_view contentLinkId,
                                                         std::string_view base) {
    const std::string origin(base);
    if (contentLinkId == "lesson-video")
        return ContentRecord{"video", origin + "/media/sample.webm", "", std::string(kWatermark),
                             1};
    if (contentLinkId == "lesson-handout")
        return ContentRecord{"pdf", origin + "/media/handout.pdf", "", std::string(kWatermark), 1};
    if (contentLinkId == "lesson-page")
        return ContentRecord{"lesson", origin + "/lessons/intro.html", "", std::string(kWatermark),
                             1};
    if (contentLinkId == "lesson-youtube")
        return ContentRecord{"video", "", "https://www.youtube.com/watch?v=aqz-KE-bpKQ",
                             std::string(kWatermark), kYouTubeScriptNumber};
    if (contentLinkId == "live-meeting")
        return ContentRecord{"zoom", "https://zoom.us/j/5551234567?pwd=TavlinDemo", "",
                             std::string(kWatermark), 1};
    if (contentLinkId == "withdrawn-lesson")
        return ContentRefusal{410,
                              "This lesson was withdrawn by the teacher. / "
                              "سحب المعلم هذا الدرس."};
    return ContentRefusal{404, "Content not found. / المحتوى غير موجود."};
}

}  // namespace

std::variant<ContentRecord, ContentRefusal> LookUpContent(std::string_view contentLinkId,
                                                          std::string_view base) {
    auto found = LookUpRecord(contentLinkId, base);
    // Only records get a title. "lesson-video" is shared by two items, and the loop skips the
    // tampered one.
    if (auto* record = std::get_if<ContentRecord>(&found)) {
        for (const CourseItem& item : DemoCourseItems()) {
            if (item.contentLinkId == contentLinkId && !item.tamperedLink) {
                record->title = item.title;
                break;
            }
        }
    }
    return found;
}

std::optional<int> ParseScriptNumber(std::string_view text) {
    // Eleven characters is the length of "-2147483648". Values outside int still fail, because
    // from_chars reports them out of range.
    if (text.empty() || text.size() > 11) return std::nullopt;
    int number = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, number);
    // Trailing text is refused, so "7" gives 7 while "7a" and " 7" give nothing.
    if (error != std::errc() || end != last) return std::nullopt;
    return number;
}

std::optional<std::string> VideoServiceScript(int number) {
    // 1 is what the player asks for when a record names no script.
    if (number != 1 && number != kYouTubeScriptNumber) return std::nullopt;
    const std::string n = std::to_string(number);
    // The window flag, named with the number, makes a second injection return at once. The style
    // hides the listed player overlay classes, and the attribute records which script number ran.
    return "(function(){if(window._tavlinVideoScript" + n + "){return;}window._tavlinVideoScript" +
           n +
           "=true;var s=document.createElement('style');s.textContent='.ytp-pause-overlay,"
           ".ytp-related-on-error-overlay,.ytp-ce-element,.ytp-share-button{display:none "
           "!important;}';(document.head||document.documentElement).appendChild(s);"
           "document.documentElement.setAttribute('data-tavlin-video-script','" +
           n + "');})();";
}

}  // namespace demo
