#include "offered_release.h"

#include "tenant_profile.h"
#include "update/release_archive.h"
#include "update/release_files.h"
#include "update/release_signature.h"

namespace demo {

namespace fs = std::filesystem;

namespace {

// What the install holds beside the player; the folder of a build also holds tests and this
// service, which are no part of a release.
constexpr const char* kReleaseItems[] = {"pelnor",      "tavlin-dialog", "tavlin-updater",
                                         "tavlin-tool", "resources",     "web-extensions"};

}  // namespace

std::optional<std::string> BuildOfferedRelease(const fs::path& programFolder,
                                               const fs::path& workFolder,
                                               const std::string& version, std::string& error) {
    std::error_code failure;
    if (!fs::is_regular_file(programFolder / "pelnor", failure)) {
        error = "no player in " + programFolder.string() + " to offer as an update";
        return std::nullopt;
    }
    // The tree is copied first so that the release holds only the install's items.
    const fs::path tree = workFolder / "release-tree";
    fs::create_directories(tree, failure);
    for (const char* item : kReleaseItems) {
        if (!fs::exists(programFolder / item, failure)) continue;
        fs::copy(programFolder / item, tree / item, fs::copy_options::recursive, failure);
        if (failure) {
            error = "cannot copy " + (programFolder / item).string() + ": " + failure.message();
            return std::nullopt;
        }
    }
    const auto entries = CollectReleaseTree(tree, error);
    fs::remove_all(tree, failure);
    if (!entries) return std::nullopt;

    ReleaseArchive archive;
    archive.manifest.product = std::string(tenant::kProductName);
    archive.manifest.originalFilename = std::string(tenant::kOriginalFilename);
    archive.manifest.fileVersion = FileVersionOf(version);
    archive.entries = *entries;
    auto release = MakeSignedReleaseFile(archive, ReleaseKeyFromText(DEMO_RELEASE_KEY));
    if (!release) error = "the demo release key is not an Ed25519 private key";
    return release;
}

}  // namespace demo
