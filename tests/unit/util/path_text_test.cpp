#include "util/path_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;

// Names the file system stores in its own encoding (UTF-8 bytes or UTF-16 units) must come back
// exactly, whichever text type the core started from.
TEST(PathText, NonAsciiNamesSurviveTheFileSystem) {
    const fs::path root =
        fs::temp_directory_path() / ("pelnor-paths-" + std::to_string(std::random_device{}()));
    fs::create_directories(root);
    const std::u16string names[] = {u"plain.txt", u"درس ١.json", u"café dé.txt", u"😀 emoji"};
    for (const std::u16string& name : names) {
        const fs::path file = root / PathFromWide(name);
        EXPECT_EQ(PathToWide(file.filename()), name);
        EXPECT_EQ(PathFromUtf8(PathToUtf8(file)), file);
        std::ofstream(file, std::ios::binary) << "x";
    }
    std::vector<std::u16string> listed;
    for (const auto& entry : fs::directory_iterator(root))
        listed.push_back(PathToWide(entry.path().filename()));
    fs::remove_all(root);
    EXPECT_EQ(listed.size(), std::size(names));
    for (const std::u16string& name : names) {
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end())
            << PathToUtf8(PathFromWide(name));
    }
}

TEST(PathText, UnpairedSurrogateBecomesReplacementCharacter) {
    EXPECT_EQ(PathToWide(PathFromWide(u"a\xD800"
                                      u"b")),
              u"a\uFFFDb");
}

}  // namespace
