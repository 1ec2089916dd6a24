#pragma once
// The bilingual texts of the update dialogs and the updater window. Built in, and replaceable
// per key by resources/lang/en.json and ar.json.

#include <filesystem>
#include <string>
#include <vector>

struct TextPair {
    std::u16string english;
    std::u16string arabic;
};

struct UpdateTexts {
    TextPair updateRequiredTitle;
    TextPair updateRequiredMessage;
    TextPair updateAvailableTitle;
    TextPair updateAvailableMessage;
    TextPair updateInProgressTitle;
    TextPair updateDownloadingStatus;
    TextPair updateRetryingStatus;
    TextPair updateInstallingStatus;
    TextPair updateFailedMessage;
};

UpdateTexts BuiltInUpdateTexts();

// Built-in texts overridden by ar.json then en.json of each folder in turn (later folders win).
// Missing, unreadable, non-JSON and non-object files are skipped; a member whose value is not a
// string ends the whole loading there, keeping what was read before it.
UpdateTexts LoadUpdateTexts(const std::vector<std::filesystem::path>& folders);

// The catalogue folders: resources/lang under the executable's folder, then under the current
// directory.
std::vector<std::filesystem::path> CatalogueFolders();

// LoadUpdateTexts over CatalogueFolders(); reads the files on every call.
UpdateTexts LoadUpdateTexts();
