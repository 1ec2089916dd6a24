// The scheme registration on real files: a broken or unusual mimeapps.list never stops the
// start, never loses the user's list, and a failed write is never reported as written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "app/scheme_registration.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteAll(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Private XDG data and config folders for one test.
class SchemeRegistrationFiles : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("pelnor-register-" + std::to_string(std::random_device{}()) + "-" +
                 std::to_string(getpid()));
        fs::create_directories(root_ / "data" / "applications");
        fs::create_directories(root_ / "config");
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    }
    void TearDown() override {
        std::error_code error;
        fs::remove_all(root_, error);
    }
    bool Register() { return RegisterUrlScheme(u"pelnor", u"Pelnor", root_ / "bin" / "pelnor"); }
    fs::path DesktopFile() const {
        return root_ / "data" / "applications" / SchemeDesktopFileName("pelnor");
    }
    fs::path Mimeapps() const { return root_ / "config" / "mimeapps.list"; }
    static constexpr const char* kHandlerLine = "x-scheme-handler/pelnor=tavlin-pelnor.desktop";
    fs::path root_;
};

TEST_F(SchemeRegistrationFiles, UnreadableListIsLeftAloneAndTheHandlerStillRegisters) {
    // A folder where the list should be: reading it used to throw out of start-up.
    fs::create_directories(Mimeapps() / "inside");
    EXPECT_TRUE(Register());
    EXPECT_TRUE(fs::is_directory(Mimeapps() / "inside"));
    EXPECT_TRUE(fs::is_regular_file(DesktopFile()));
}

TEST_F(SchemeRegistrationFiles, OversizedListIsNotReadNorReplaced) {
    // Sparse: the size is there without the disk space.
    {
        std::ofstream out(Mimeapps(), std::ios::binary);
        out << "[Default Applications]\n";
    }
    fs::resize_file(Mimeapps(), 300u << 20);
    EXPECT_TRUE(Register());
    EXPECT_EQ(fs::file_size(Mimeapps()), 300u << 20);
}

TEST_F(SchemeRegistrationFiles, SymlinkedListIsWrittenThroughToItsTarget) {
    fs::create_directories(root_ / "dotfiles");
    const fs::path target = root_ / "dotfiles" / "mimeapps.list";
    WriteAll(target, "[Default Applications]\ntext/html=browser.desktop\n");
    fs::create_symlink("../dotfiles/mimeapps.list", Mimeapps());

    EXPECT_TRUE(Register());
    ASSERT_TRUE(fs::is_symlink(Mimeapps()));
    const std::string text = ReadAll(target);
    EXPECT_NE(text.find("text/html=browser.desktop"), std::string::npos) << text;
    EXPECT_NE(text.find(kHandlerLine), std::string::npos) << text;
}

TEST_F(SchemeRegistrationFiles, FailedReplaceOfTheHandlerFileIsReportedAsFailure) {
    // A non-empty folder in the handler file's place cannot be replaced by a rename.
    fs::create_directories(DesktopFile() / "inside");
    EXPECT_FALSE(Register());
    EXPECT_TRUE(fs::is_directory(DesktopFile()));
    // No temporary file is left behind.
    for (const auto& entry : fs::directory_iterator(root_ / "data" / "applications")) {
        EXPECT_EQ(entry.path(), DesktopFile());
    }
}

TEST_F(SchemeRegistrationFiles, ExistingListKeepsItsLinesAndGainsTheHandler) {
    WriteAll(Mimeapps(), "[Added Associations]\nimage/png=viewer.desktop\n");
    EXPECT_TRUE(Register());
    const std::string text = ReadAll(Mimeapps());
    EXPECT_NE(text.find("image/png=viewer.desktop"), std::string::npos) << text;
    EXPECT_NE(text.find(kHandlerLine), std::string::npos) << text;
}

}  // namespace
