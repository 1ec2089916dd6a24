/*
 * Converts an UpdaterJob to and from the JSON text of the job file. The kTexts table drives both
 * directions, so the window-text member names cannot drift apart. Parsing accepts only a complete
 * job: every member present and of the right type, and the process id within 32 bits.
 */
#include "update/updater_job_file.h"

#include <nlohmann/json.hpp>

#include "util/path_text.h"
#include "util/text.h"

namespace {

struct TextMember {
    const char* name;
    std::u16string UpdaterWindowTexts::*text;
};

constexpr TextMember kTexts[] = {
    {"window_title", &UpdaterWindowTexts::windowTitle},
    {"status_downloading", &UpdaterWindowTexts::statusDownloading},
    {"status_retrying", &UpdaterWindowTexts::statusRetrying},
    {"status_installing", &UpdaterWindowTexts::statusInstalling},
    {"status_failed", &UpdaterWindowTexts::statusFailed},
};

// Leaves out unchanged and returns false when the member is missing or not a string.
bool ReadText(const nlohmann::json& object, const char* name, std::u16string& out) {
    const auto member = object.find(name);
    if (member == object.end() || !member->is_string()) return false;
    out = FromUtf8(member->get_ref<const std::string&>());
    return true;
}

}  // namespace

std::string SerializeUpdaterJob(const UpdaterJob& job) {
    nlohmann::json object = {
        {"process_id", job.processId},
        {"executable_path", PathToUtf8(job.executablePath)},
        {"download_address", ToUtf8(job.downloadAddress)},
        {"app_name", ToUtf8(job.appName)},
    };
    for (const TextMember& member : kTexts) object[member.name] = ToUtf8(job.texts.*member.text);
    return object.dump();
}

std::optional<UpdaterJob> ParseUpdaterJob(std::string_view text) {
    // Malformed text gives a discarded value instead of throwing, and that fails the is_object
    // check.
    const nlohmann::json object = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!object.is_object()) return std::nullopt;
    UpdaterJob job;
    const auto pid = object.find("process_id");
    // Negative and fractional numbers are rejected along with non-numbers.
    if (pid == object.end() || !pid->is_number_unsigned()) return std::nullopt;
    const std::uint64_t pidValue = pid->get<std::uint64_t>();
    // 4294967296 (2^32) and above do not fit the uint32_t field and are rejected.
    if (pidValue > 0xFFFFFFFFu) return std::nullopt;
    job.processId = static_cast<std::uint32_t>(pidValue);
    std::u16string path;
    // Only the executable path must be non-empty; the address, name and window texts may be empty
    // strings.
    if (!ReadText(object, "executable_path", path) || path.empty()) return std::nullopt;
    job.executablePath = PathFromWide(path);
    if (!ReadText(object, "download_address", job.downloadAddress) ||
        !ReadText(object, "app_name", job.appName))
        return std::nullopt;
    for (const TextMember& member : kTexts)
        if (!ReadText(object, member.name, job.texts.*member.text)) return std::nullopt;
    return job;
}

std::string UpdaterJobFileName(std::uint32_t processId) {
    // The process id makes both names unique per program instance; pid 1234 gives names ending
    // "_1234.json" and "-1234".
    return "tavlin_updater_" + std::to_string(processId) + ".json";
}

std::string UpdaterProgramCopyName(std::uint32_t processId) {
    return "tavlin-updater-" + std::to_string(processId);
}
