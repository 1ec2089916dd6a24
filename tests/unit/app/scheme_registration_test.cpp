/*
 * Checks the desktop-entry side of link registration on Linux. It covers how an executable path is
 * quoted for an Exec line, the text and file names of the scheme-handler and launcher entries, the
 * search for an installed entry across data folders, and the rewrite of a default-applications
 * list. Each test feeds fixed inputs and compares exact strings or substrings, so a change to
 * spacing, key order or escaping in the produced text shows up here.
 */
#include "app/scheme_registration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// A plain path stays bare and a percent sign is always doubled, quoted or not. Anything else,
// including a single quote or an empty path, is wrapped in double quotes; the empty path becomes
// "" so the argument is not lost. Inside quotes a double quote, dollar, backtick or backslash gets
// a backslash, and the file's own escaping then doubles that backslash. So one backslash ends as
// four characters, and a double quote ends as two backslashes and the quote.
TEST(SchemeRegistration, QuotesExecArgumentsByDesktopEntryRules) {
    struct Case {
        std::string path, quoted;
    };
    const Case cases[] = {
        {"/opt/tavlin/pelnor", "/opt/tavlin/pelnor"},  // nothing to quote
        {"", "\"\""},
        {"/home/a b/pelnor", "\"/home/a b/pelnor\""},
        {"/x/\"q\"/p", "\"/x/\\\\\"q\\\\\"/p\""},  // \" then the file escape doubles the backslash
        {"/x/$HOME`/p", "\"/x/\\\\$HOME\\\\`/p\""},
        {"/x/a\\b", "\"/x/a\\\\\\\\b\""},
        {"/x/100%/p", "/x/100%%/p"},
        {"/x/it's/p", "\"/x/it's/p\""},
    };
    for (const auto& c : cases) EXPECT_EQ(QuoteDesktopExecArgument(c.path), c.quoted) << c.path;
}

// In the scheme entry, the Exec line quotes a path that holds a space and appends %u, the field
// code that receives the opened link. MimeType registers x-scheme-handler/<scheme>, the Icon path
// is written without quotes even with a space, and the file name is a fixed prefix plus the
// scheme.
TEST(SchemeRegistration, DesktopEntryNamesTheSchemeAndPassesTheLink) {
    const std::string entry = SchemeDesktopEntry(
        "pelnor", "Tavlin Desktop Player", "/opt/my player/pelnor", "/opt/my player/icon.png");
    EXPECT_NE(entry.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
    EXPECT_NE(entry.find("\nName=Tavlin Desktop Player\n"), std::string::npos);
    EXPECT_NE(entry.find("\nExec=\"/opt/my player/pelnor\" %u\n"), std::string::npos);
    EXPECT_NE(entry.find("\nIcon=/opt/my player/icon.png\n"), std::string::npos);
    EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/pelnor;\n"), std::string::npos);
    EXPECT_EQ(SchemeDesktopFileName("pelnor"), "tavlin-pelnor.desktop");
}

// The launcher entry differs from the scheme entry: a line break in the name does not carry into
// the Name line, Exec has no %u, and the category is Education. It has no NoDisplay key, so menus
// are not told to hide it, and its file name uses a reverse-domain prefix.
TEST(SchemeRegistration, LauncherEntryIsAVisibleEducationEntryWithoutLink) {
    const std::string entry =
        LauncherDesktopEntry("مشغل\nX", "/home/a b/.local/lib/pelnor/pelnor", "/i/icon.png");
    EXPECT_NE(entry.find("\nName=مشغل\n"), std::string::npos);  // one line only
    EXPECT_NE(entry.find("\nExec=\"/home/a b/.local/lib/pelnor/pelnor\"\n"), std::string::npos);
    EXPECT_NE(entry.find("\nCategories=Education;\n"), std::string::npos);
    EXPECT_EQ(entry.find("NoDisplay"), std::string::npos);
    EXPECT_EQ(entry.find("%u"), std::string::npos);
    EXPECT_EQ(LauncherDesktopFileName("pelnor"), "net.nortwise.tavlin.pelnor.desktop");
}

// Only the second folder holds x.desktop as a file; the first holds a directory named y.desktop.
// The list starts with an empty path and a missing folder, and these must not stop the search. x
// is still found in the last folder, y is rejected because a directory is no entry, and an empty
// list finds nothing.
TEST(SchemeRegistration, FindsASystemWideLauncherInAnyDataFolder) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / "scheme_registration_launcher_test";
    // Clears anything left by an interrupted earlier run, so the tree starts in a known state.
    fs::remove_all(root);
    fs::create_directories(root / "second" / "applications");
    { std::ofstream(root / "second" / "applications" / "x.desktop") << "[Desktop Entry]\n"; }
    // A folder of that name is no entry.
    fs::create_directories(root / "first" / "applications" / "y.desktop");

    const std::vector<fs::path> folders = {fs::path(), root / "missing", root / "first",
                                           root / "second"};
    EXPECT_TRUE(DesktopEntryInstalledIn(folders, "x.desktop"));
    EXPECT_FALSE(DesktopEntryInstalledIn(folders, "y.desktop"));
    EXPECT_FALSE(DesktopEntryInstalledIn({}, "x.desktop"));
    fs::remove_all(root);
}

// Empty text gets a new [Default Applications] group. An existing group gets the handler line
// after its last entry, before the blank line and the next group, and its other lines are kept.
// Every earlier line for the same key in that group collapses into the one new line. A same-key
// line in another group is left alone, and the default group is appended after a blank line.
TEST(SchemeRegistration, SetsTheDefaultHandlerAndKeepsEverythingElse) {
    struct Case {
        std::string before, after;
    };
    const Case cases[] = {
        {"", "[Default Applications]\nx-scheme-handler/pelnor=tavlin-pelnor.desktop\n"},
        {"[Default Applications]\ntext/html=firefox.desktop\n\n[Added Associations]\na=b\n",
         "[Default "
         "Applications]\ntext/html=firefox.desktop\nx-scheme-handler/"
         "pelnor=tavlin-pelnor.desktop\n\n"
         "[Added Associations]\na=b\n"},
        {"[Default "
         "Applications]\nx-scheme-handler/pelnor=old.desktop\nx-scheme-handler/"
         "pelnor=dup.desktop\n",
         "[Default Applications]\nx-scheme-handler/pelnor=tavlin-pelnor.desktop\n"},
        {"[Added Associations]\nx-scheme-handler/pelnor=other.desktop\n",
         "[Added Associations]\nx-scheme-handler/pelnor=other.desktop\n\n[Default Applications]\n"
         "x-scheme-handler/pelnor=tavlin-pelnor.desktop\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithDefaultSchemeHandler(c.before, "pelnor", "tavlin-pelnor.desktop"), c.after)
            << c.before;
}

}  // namespace
