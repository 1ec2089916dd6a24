/*
 * Tests LoadUpdateTexts, which starts from the built-in English and Arabic texts and overrides
 * single halves from en.json and ar.json files in the given folders, along with the folder order
 * from CatalogueFolders. The fixture makes a fresh temporary root with exe and cwd folders for
 * each test and deletes it afterwards.
 */
#include "update/update_texts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;

class CatalogueFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        // A random suffix gives each run its own root folder.
        root_ = fs::temp_directory_path() / ("pelnor-lang-" + std::to_string(rd()));
        fs::create_directories(root_ / "exe");
        fs::create_directories(root_ / "cwd");
    }
    void TearDown() override { fs::remove_all(root_); }
    void Write(const std::string& folder, const std::string& name, const std::string& text) {
        // Binary mode writes the bytes as given, so the BOM and the malformed text reach the
        // loader unchanged.
        std::ofstream(root_ / folder / name, std::ios::binary) << text;
    }
    // The exe folder is passed before the cwd folder, so for the same member a file in cwd is
    // applied later.
    UpdateTexts Load() { return LoadUpdateTexts({root_ / "exe", root_ / "cwd"}); }
    fs::path root_;
};

TEST_F(CatalogueFiles, NoFilesGiveBuiltInTexts) {
    const UpdateTexts texts = LoadUpdateTexts({root_ / "missing"});
    EXPECT_EQ(texts.updateRequiredTitle.english, u"Update Required");
    EXPECT_EQ(texts.updateRequiredTitle.arabic, u"تحديث إجباري للتطبيق");
    EXPECT_EQ(texts.updateFailedMessage.english,
              u"Update failed: download, signature verification, or installation could not be "
              u"completed.");
}

// Unknown members are ignored, and only the English half of the named text changes.
TEST_F(CatalogueFiles, OneMemberOverridesOneHalf) {
    Write("exe", "en.json", R"({"update_available_title": "New version", "unknown": 1})");
    const UpdateTexts texts = Load();
    EXPECT_EQ(texts.updateAvailableTitle.english, u"New version");
    EXPECT_EQ(texts.updateAvailableTitle.arabic, BuiltInUpdateTexts().updateAvailableTitle.arabic);
    EXPECT_EQ(texts.updateRequiredTitle.english, u"Update Required");
}

// exe/ar.json is processed first. The member before the number is kept, while the number and every
// member after it are not applied. Neither exe/en.json nor cwd/ar.json takes effect.
TEST_F(CatalogueFiles, NonStringMemberStopsAllLoading) {
    Write("exe", "ar.json", R"({"update_required_title": "عنوان", "update_required_message": 5,
                               "update_available_title": "لا"})");
    Write("exe", "en.json", R"({"update_required_title": "never read"})");
    Write("cwd", "ar.json", R"({"update_available_title": "never read"})");
    const UpdateTexts texts = Load();
    EXPECT_EQ(texts.updateRequiredTitle.arabic, u"عنوان");
    EXPECT_EQ(texts.updateRequiredMessage.arabic,
              BuiltInUpdateTexts().updateRequiredMessage.arabic);
    EXPECT_EQ(texts.updateAvailableTitle.arabic, BuiltInUpdateTexts().updateAvailableTitle.arabic);
    EXPECT_EQ(texts.updateRequiredTitle.english, u"Update Required");
}

TEST_F(CatalogueFiles, LaterFolderWinsAndBadFilesAreSkipped) {
    Write("exe", "en.json", R"({"update_retrying_status": "exe"})");
    // A UTF-8 BOM before the object is accepted.
    Write("cwd", "en.json", "\xEF\xBB\xBF{\"update_retrying_status\": \"cwd\"}");  // with BOM
    // Text that is not JSON, or JSON that is not an object, is skipped without stopping the load.
    Write("exe", "ar.json", "not json");
    Write("cwd", "ar.json", "[\"an array\"]");
    const UpdateTexts texts = Load();
    EXPECT_EQ(texts.updateRetryingStatus.english, u"cwd");
    EXPECT_EQ(texts.updateRetryingStatus.arabic, BuiltInUpdateTexts().updateRetryingStatus.arabic);
}

TEST(CatalogueFolders, ExecutableFolderFirstThenCurrentDirectory) {
    const auto folders = CatalogueFolders();
    ASSERT_EQ(folders.size(), 2u);
    // Only the first entry is absolute; the second is relative and so depends on the current
    // directory.
    EXPECT_EQ(folders[0].filename(), "lang");
    EXPECT_TRUE(folders[0].is_absolute());
    EXPECT_EQ(folders[1], fs::path("resources") / "lang");
}

}  // namespace
