/*
 * Checks how the program makes sure a browser runtime exists before it starts. It first uses a
 * private runtime beside the executable or an installed one. Without either, it offers the
 * installer, downloads it to the temporary folder, runs it and checks again. Machine stands in for
 * every port that BootstrapBrowserRuntime uses: it answers from its fields and records each box
 * caption, download, started program and deleted file, so each case compares those records with
 * the expected sequence. The last test pins the bilingual box texts, buttons and icons.
 */
#include "host/runtime_bootstrap.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// A machine as the bootstrap sees it: files, runtimes, the user's answer and the installer.
struct Machine {
    // A path missing from the map counts as no file, just like one mapped to false.
    std::map<std::u16string, bool> files;  // path -> is a file (false: a directory)
    std::optional<std::u16string> privateVersion;
    // Runtime found without a folder; runAndWait sets it when installerInstalls is true, which is
    // how the check after installing sees the new runtime.
    std::optional<std::u16string> installedVersion;
    // Only Yes/No boxes get this answer; every other box answers kOk.
    MessageAnswer offerAnswer = MessageAnswer::kYes;
    bool downloadWorks = true;
    bool installerInstalls = true;

    std::vector<std::u16string> boxes;  // captions, in order
    std::vector<std::u16string> downloads;
    std::vector<std::u16string> started;
    std::vector<std::u16string> deleted;

    RuntimeBootstrapPorts Ports() {
        RuntimeBootstrapPorts ports;
        ports.executableFolder = [] { return std::optional<std::u16string>(u"C:\\App"); };
        ports.isFile = [this](const std::u16string& path) {
            const auto found = files.find(path);
            return found != files.end() && found->second;
        };
        // Only the private folder C:\App\WebView2Runtime yields privateVersion, and any other
        // folder gets no version. A call without a folder asks for the installed runtime.
        ports.availableVersion = [this](const std::optional<std::u16string>& folder) {
            if (folder)
                return *folder == u"C:\\App\\WebView2Runtime" ? privateVersion : std::nullopt;
            return installedVersion;
        };
        ports.showBox = [this](const MessageBoxRequest& request) {
            boxes.push_back(request.caption);
            return request.buttons == MessageButtons::kYesNo ? offerAnswer : MessageAnswer::kOk;
        };
        ports.temporaryFolder = [] { return std::u16string(u"C:\\Temp\\"); };
        // Records "address -> file" so a test checks source and target in one string; the download
        // fails when downloadWorks is false.
        ports.download = [this](const std::u16string& address, const std::u16string& file) {
            downloads.push_back(address + u" -> " + file);
            return downloadWorks;
        };
        ports.runAndWait = [this](const std::u16string& file) {
            started.push_back(file);
            if (installerInstalls) installedVersion = u"131.0.2903.40";
        };
        ports.deleteFile = [this](const std::u16string& file) { deleted.push_back(file); };
        return ports;
    }
};

const std::u16string kAddress = u"http://127.0.0.1:1/installer";
// The temporary folder returned by Ports followed by the installer name, so changing either one
// means changing this too.
const std::u16string kInstaller = u"C:\\Temp\\WebView2Installer.exe";
const std::u16string kPrivateBrowser = u"C:\\App\\WebView2Runtime\\msedgewebview2.exe";
const std::u16string kOffer = u"Tavlin \u2014 Component Required";

TEST(RuntimeBootstrap, AnExistingRuntimeIsUsedWithoutAsking) {
    struct Case {
        const char* name;
        bool privateBrowserIsFile;
        std::optional<std::u16string> privateVersion;
        std::optional<std::u16string> installedVersion;
        bool available;
    };
    // An empty installed version still counts as a runtime, but an empty private version does not.
    // A private browser path that is a directory fails isFile, so its version is never used.
    const Case cases[] = {
        {"private runtime", true, u"131.0.1.2", std::nullopt, true},
        {"installed runtime", false, std::nullopt, u"120.0.1.1", true},
        {"installed runtime with an empty version", false, std::nullopt, u"", true},
        {"private runtime whose query fails; installed one", true, std::nullopt, u"1.0", true},
        {"private runtime with an empty version only", true, u"", std::nullopt, false},
        {"private browser that is a directory", false, u"131.0.1.2", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine;
        machine.files[kPrivateBrowser] = c.privateBrowserIsFile;
        machine.privateVersion = c.privateVersion;
        machine.installedVersion = c.installedVersion;
        // Declining makes every unavailable case end after exactly one box, the offer, with no
        // download.
        machine.offerAnswer = MessageAnswer::kNo;
        EXPECT_EQ(BootstrapBrowserRuntime(machine.Ports(), kAddress), c.available);
        EXPECT_EQ(machine.boxes, c.available ? std::vector<std::u16string>{}
                                             : std::vector<std::u16string>{kOffer});
        EXPECT_TRUE(machine.downloads.empty());
    }
}

TEST(RuntimeBootstrap, WithoutRuntimeTheInstallerIsOfferedDownloadedRunAndChecked) {
    struct Case {
        const char* name;
        MessageAnswer answer;
        bool downloadWorks;
        bool installerInstalls;
        bool available;
        std::vector<std::u16string> boxes;
        bool started;
        bool deleted;
    };
    // "box closed" behaves like a decline. In "installer cancelled" the installer runs but no
    // runtime appears afterwards, so a box titled Installation follows and the downloaded file is
    // kept.
    const Case cases[] = {
        {"installed",
         MessageAnswer::kYes,
         true,
         true,
         true,
         {kOffer, u"Installing..."},
         true,
         true},
        {"declined", MessageAnswer::kNo, true, true, false, {kOffer}, false, false},
        {"box closed", MessageAnswer::kClosed, true, true, false, {kOffer}, false, false},
        {"download failed",
         MessageAnswer::kYes,
         false,
         true,
         false,
         {kOffer, u"Installing...", u"Download Error"},
         false,
         false},
        {"installer cancelled",
         MessageAnswer::kYes,
         true,
         false,
         false,
         {kOffer, u"Installing...", u"Installation"},
         true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine;
        machine.offerAnswer = c.answer;
        machine.downloadWorks = c.downloadWorks;
        machine.installerInstalls = c.installerInstalls;
        EXPECT_EQ(BootstrapBrowserRuntime(machine.Ports(), kAddress), c.available);
        EXPECT_EQ(machine.boxes, c.boxes);
        // A download is attempted on every Yes, including the one that fails, so the expected
        // record depends on the answer alone.
        const bool downloaded = c.answer == MessageAnswer::kYes;
        EXPECT_EQ(machine.downloads,
                  downloaded ? std::vector<std::u16string>{kAddress + u" -> " + kInstaller}
                             : std::vector<std::u16string>{});
        EXPECT_EQ(machine.started.size(), c.started ? 1u : 0u);
        // The installer is removed only once a runtime is confirmed.
        EXPECT_EQ(machine.deleted, c.deleted ? std::vector<std::u16string>{kInstaller}
                                             : std::vector<std::u16string>{});
    }
}

TEST(RuntimeBootstrap, BoxesCarryTheBilingualTextsAndTheirButtons) {
    // The offer is the only box with Yes/No buttons, which is what makes Machine answer it with
    // offerAnswer.
    const MessageBoxRequest offer = RuntimeOfferBox();
    EXPECT_EQ(
        offer.text,
        u"WebView2 Runtime is required to run this application.\n"
        u"يحتاج هذا التطبيق إلى WebView2 Runtime للتشغيل.\n\nWould you like to install it now?");
    EXPECT_EQ(offer.buttons, MessageButtons::kYesNo);
    EXPECT_EQ(offer.icon, MessageIcon::kQuestion);
    EXPECT_EQ(RuntimeProgressBox().text,
              u"WebView2 Runtime is being downloaded and installed.\n"
              u"جاري تحميل وتثبيت WebView2 Runtime.\n\nPlease wait...");
    // The download failure is an error, while an installer that leaves no runtime only warns.
    EXPECT_EQ(RuntimeDownloadFailedBox().icon, MessageIcon::kError);
    EXPECT_EQ(RuntimeInstallUnconfirmedBox().icon, MessageIcon::kWarning);
}

}  // namespace
