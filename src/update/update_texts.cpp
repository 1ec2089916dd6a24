/*
 * Supplies the update texts: built-in English and Arabic pairs, overlaid key by key from JSON
 * catalogues. The kKeys table maps each JSON key to an UpdateTexts member through a
 * pointer-to-member, so a single loop can fill any field. LoadUpdateTexts walks the folders in
 * order and applies ar.json then en.json of each, with later files overwriting earlier values. A
 * non-string member stops all further loading but keeps everything applied before it.
 */
#include "update/update_texts.h"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "platform/executable_path.h"
#include "util/text.h"

namespace {

// pair points at an UpdateTexts member, so texts.*pair selects the field to fill.
struct CatalogueKey {
    const char* key;
    TextPair UpdateTexts::*pair;
};

// Table order is the loading order: a non-string member stops loading at its key.
constexpr CatalogueKey kKeys[] = {
    {"update_required_title", &UpdateTexts::updateRequiredTitle},
    {"update_required_message", &UpdateTexts::updateRequiredMessage},
    {"update_available_title", &UpdateTexts::updateAvailableTitle},
    {"update_available_message", &UpdateTexts::updateAvailableMessage},
    {"update_in_progress_title", &UpdateTexts::updateInProgressTitle},
    {"update_downloading_status", &UpdateTexts::updateDownloadingStatus},
    {"update_retrying_status", &UpdateTexts::updateRetryingStatus},
    {"update_installing_status", &UpdateTexts::updateInstallingStatus},
    {"update_failed_message", &UpdateTexts::updateFailedMessage},
};

}  // namespace

// The base that every catalogue overlays, so any key missing from all files keeps these texts.
UpdateTexts BuiltInUpdateTexts() {
    UpdateTexts texts;
    texts.updateRequiredTitle = {u"Update Required", u"تحديث إجباري للتطبيق"};
    texts.updateRequiredMessage = {
        u"A mandatory update is available. You must download the new version to continue.",
        u"تحديث إجباري متاح. يجب عليك تحميل الإصدار الجديد للمتابعة."};
    texts.updateAvailableTitle = {u"Update Available", u"تحديث متاح للتطبيق"};
    texts.updateAvailableMessage = {
        u"A new version of the app is available. Would you like to update now?",
        u"يوجد تحديث جديد للتطبيق. هل ترغب في التحديث الآن؟"};
    texts.updateInProgressTitle = {u"Update in Progress", u"جاري تحديث التطبيق"};
    texts.updateDownloadingStatus = {u"Downloading latest version... Please wait.",
                                     u"جاري تحميل الإصدار الجديد... يرجى الانتڈار..."};
    texts.updateRetryingStatus = {u"Retrying download...", u"جاري إعادة محاولة التنزيل..."};
    texts.updateInstallingStatus = {u"Installing update and restarting...",
                                    u"جاري تثبيت التحديث وإعادة التشغيل..."};
    texts.updateFailedMessage = {
        u"Update failed: download, signature verification, or installation could not be completed.",
        u"فشل التحديث: تعذر إكمال التنزيل أو التحقق من التوقيع أو التثبيت."};
    return texts;
}

namespace {

// Selects which side of each TextPair a file fills; ar.json writes only arabic, en.json only
// english.
enum class Half { kArabic, kEnglish };

// Applies one catalogue file; returns false when a non-string member ended the loading.
bool ApplyCatalogueFile(const std::filesystem::path& file, Half half, UpdateTexts& texts) {
    std::ifstream stream(file, std::ios::binary);
    // A missing or unreadable file is skipped (true), not treated as a stop.
    if (!stream) return true;
    std::string content((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    // nlohmann's parser skips a UTF-8 byte-order mark itself.
    const auto document = nlohmann::json::parse(content, nullptr, false);
    // parse with exceptions disabled returns a discarded value for malformed JSON; that and
    // non-object documents are skipped.
    if (document.is_discarded() || !document.is_object()) return true;
    for (const auto& entry : kKeys) {
        const auto member = document.find(entry.key);
        if (member == document.end()) continue;
        // Keys earlier in the table are already written into texts and stay; later keys and all
        // later files are not read.
        if (!member->is_string()) return false;
        TextPair& pair = texts.*(entry.pair);
        (half == Half::kArabic ? pair.arabic : pair.english) = FromUtf8(member->get<std::string>());
    }
    return true;
}

}  // namespace

UpdateTexts LoadUpdateTexts(const std::vector<std::filesystem::path>& folders) {
    UpdateTexts texts = BuiltInUpdateTexts();
    for (const auto& folder : folders) {
        // For example, a number under update_available_title in the first folder's en.json keeps
        // that folder's Arabic texts and the first two English titles and messages, and nothing is
        // read from the second folder.
        if (!ApplyCatalogueFile(folder / "ar.json", Half::kArabic, texts)) return texts;
        if (!ApplyCatalogueFile(folder / "en.json", Half::kEnglish, texts)) return texts;
    }
    return texts;
}

std::vector<std::filesystem::path> CatalogueFolders() {
    std::vector<std::filesystem::path> folders;
    const auto executableFolder = ExecutableFolder();
    // An empty executable folder would give the same relative "resources/lang" as the entry below,
    // so it is left out rather than read twice.
    if (!executableFolder.empty()) folders.push_back(executableFolder / "resources" / "lang");
    // Added last, so on any key the current directory's catalogues override those beside the
    // executable.
    folders.push_back(std::filesystem::path("resources") / "lang");
    return folders;
}

UpdateTexts LoadUpdateTexts() {
    return LoadUpdateTexts(CatalogueFolders());
}
