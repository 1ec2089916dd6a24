/*
 * Exercises the update prompt side of the program: the cache-busting query added to a download
 * address, apostrophe escaping for PowerShell literals, the https check, the bilingual box and
 * window texts, and RunUpdateFlow, which shows one message box and, on acceptance, launches the
 * updater or opens the address instead. FlowRun and FakeLaunchPorts give the code under test
 * lambdas in place of the real ports. Each lambda records its arguments into vectors that the
 * tests then compare. The last tests cover LaunchUpdater preparing an UpdaterJob and the job's
 * serialize/parse round trip.
 */
#include "update/update_flow.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/build_profile.h"
#include "tenant_profile.h"
#include "update/update_address.h"
#include "update/updater_job_file.h"
#include "update/updater_launch.h"
#include "util/path_text.h"
#include "util/text.h"

namespace {

// The parameter goes after an existing query with & and otherwise opens one with ?, but always
// before the first '#'. In "s.exe#x?y" the ? lies inside the fragment, so the result is
// "s.exe?_t=5#x?y". An empty address stays empty, and a negative time keeps its sign, as -42.
TEST(AddCacheBuster, PutsTheTimeBeforeAnyFragment) {
    struct Case {
        std::u16string address;
        std::int64_t now;
        std::u16string expected;
    };
    const Case cases[] = {
        {u"", 1700000000, u""},
        {u"https://f.example/s.exe", 1700000000, u"https://f.example/s.exe?_t=1700000000"},
        {u"https://f.example/s.exe?a=1", 5, u"https://f.example/s.exe?a=1&_t=5"},
        {u"https://f.example/s.exe?a=1#top", 5, u"https://f.example/s.exe?a=1&_t=5#top"},
        {u"https://f.example/s.exe#x?y", 5, u"https://f.example/s.exe?_t=5#x?y"},
        {u"https://f.example/s.exe#", -42, u"https://f.example/s.exe?_t=-42#"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddCacheBuster(c.address, c.now), c.expected) << ToUtf8(c.address);
}

// In a single-quoted PowerShell literal only the apostrophe is special, so each one is doubled
// (two become four). $, backtick, double quote, non-ASCII letters and newlines pass through
// unchanged.
TEST(EscapePowerShellLiteral, DoublesApostrophesOnly) {
    EXPECT_EQ(EscapePowerShellLiteral(u"C:\\Users\\O'Brien\\pelnor.exe"),
              u"C:\\Users\\O''Brien\\pelnor.exe");
    EXPECT_EQ(EscapePowerShellLiteral(u"''"), u"''''");
    EXPECT_EQ(EscapePowerShellLiteral(u"$x `\" \u0645\n"), u"$x `\" \u0645\n");
}

TEST(IsHttpsAddress, NeedsHttpsAndAHost) {
    struct Case {
        std::u16string address;
        bool expected;
    };
    const Case cases[] = {
        {u"https://f.example/s.exe", true},
        {u"HTTPS://F.EXAMPLE", true},
        {u"https://a", true},
        {u"https://", false},  // 8 characters, no host
        {u"https:/a", false},  // short and malformed
        {u"http://f.example/s.exe", false},
        {u"ftp://f.example", false},
        {u"", false},
        {u" https://f.example", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsHttpsAddress(c.address), c.expected) << ToUtf8(c.address);
}

TEST(UpdateTexts, FormTheBoxAndWindowTextsFromTheCatalogue) {
    const UpdateTexts texts = BuiltInUpdateTexts();
    // The caption joins the name, " - " and the English and Arabic titles around " / ". The
    // required flag picks the required title. The text is the English message, a newline and the
    // Arabic message.
    const UpdateBoxTexts required = FormUpdateBoxTexts(texts, u"App", true);
    EXPECT_EQ(required.caption, u"App - Update Required / تحديث إجباري للتطبيق");
    EXPECT_EQ(required.text,
              texts.updateRequiredMessage.english + u"\n" + texts.updateRequiredMessage.arabic);
    EXPECT_EQ(FormUpdateBoxTexts(texts, u"App", false).caption,
              u"App - Update Available / تحديث متاح للتطبيق");
    const UpdaterWindowTexts window = FormUpdaterWindowTexts(texts);
    EXPECT_EQ(window.windowTitle, u"Update in Progress / جاري تحديث التطبيق");
    EXPECT_EQ(window.statusRetrying, u"Retrying download...\nجاري إعادة محاولة التنزيل...");
    EXPECT_EQ(window.statusFailed,
              texts.updateFailedMessage.english + u"\n" + texts.updateFailedMessage.arabic);

    // An empty name or address is replaced by the tenant fallback; any other value is returned as
    // given.
    EXPECT_EQ(UpdateApplicationName(u""), FromUtf8(tenant::kFallbackAppName));
    EXPECT_EQ(UpdateApplicationName(u"P"), u"P");
    EXPECT_EQ(UpdateDownloadAddress(u""), FromUtf8(tenant::kFallbackSetupAddress));
    EXPECT_EQ(UpdateDownloadAddress(u"https://x.example/a"), u"https://x.example/a");
}

// The flow with fake ports that record what happened.
struct FlowRun {
    // With these defaults an untouched run closes the box and fails any launch, so each case sets
    // only what it tests.
    MessageAnswer answer = MessageAnswer::kClosed;
    bool launchSucceeds = false;
    std::vector<MessageBoxRequest> boxes;
    std::vector<std::u16string> launched;
    std::vector<std::u16string> launchNames;
    std::vector<std::u16string> opened;

    // Only productName is set on the profile. The ports are given in the order texts, message box,
    // launch and open. Each fake appends its arguments, so the vectors show which steps ran and
    // with what.
    UpdateFlowResult Run(bool isRequired, std::u16string_view address, std::u16string productName) {
        BuildProfile profile;
        profile.productName = std::move(productName);
        const UpdateFlowPorts ports{
            [] { return BuiltInUpdateTexts(); },
            [this](const MessageBoxRequest& request) {
                boxes.push_back(request);
                return answer;
            },
            [this](std::u16string_view target, std::u16string_view appName) {
                launched.emplace_back(target);
                launchNames.emplace_back(appName);
                return launchSucceeds;
            },
            [this](std::u16string_view target) { opened.emplace_back(target); }};
        return RunUpdateFlow(isRequired, address, profile, ports);
    }
};

// Closing the box counts as declining for both kinds of prompt. A mandatory prompt asks for the
// program to end in every case; an optional one asks only after a successful hand-over. An http
// address still reaches the launch port, but its failure gives kNotStarted and opens nothing. For
// example, "mandatory ok, launch fails" expects endProgram true, kFallenBack, one launch and
// opened equal to {address}.
TEST(RunUpdateFlow, FollowsTheAnswerAndTheLaunchOutcome) {
    const std::u16string https = u"https://f.example/s.exe";
    const std::u16string http = u"http://f.example/s.exe";
    struct Case {
        const char* name;
        bool required;
        MessageAnswer answer;
        std::u16string address;
        bool launchSucceeds;
        bool endProgram;
        UpdateFlowState state;
        bool launched;
        bool opened;
    };
    const Case cases[] = {
        {"optional yes, started", false, MessageAnswer::kYes, https, true, true,
         UpdateFlowState::kHandedOver, true, false},
        {"optional yes, launch fails", false, MessageAnswer::kYes, https, false, false,
         UpdateFlowState::kFallenBack, true, true},
        {"optional yes, not https", false, MessageAnswer::kYes, http, false, false,
         UpdateFlowState::kNotStarted, true, false},
        {"optional no", false, MessageAnswer::kNo, https, true, false, UpdateFlowState::kDeclined,
         false, false},
        {"optional closed", false, MessageAnswer::kClosed, https, true, false,
         UpdateFlowState::kDeclined, false, false},
        {"mandatory ok, started", true, MessageAnswer::kOk, https, true, true,
         UpdateFlowState::kHandedOver, true, false},
        {"mandatory ok, launch fails", true, MessageAnswer::kOk, https, false, true,
         UpdateFlowState::kFallenBack, true, true},
        {"mandatory ok, not https", true, MessageAnswer::kOk, http, false, true,
         UpdateFlowState::kNotStarted, true, false},
        {"mandatory cancel", true, MessageAnswer::kCancel, https, true, true,
         UpdateFlowState::kDeclined, false, false},
        {"mandatory closed", true, MessageAnswer::kClosed, https, true, true,
         UpdateFlowState::kDeclined, false, false},
    };
    for (const Case& c : cases) {
        FlowRun run;
        run.answer = c.answer;
        run.launchSucceeds = c.launchSucceeds;
        const UpdateFlowResult result = run.Run(c.required, c.address, u"App");
        EXPECT_EQ(result.endProgram, c.endProgram) << c.name;
        EXPECT_EQ(result.state, c.state) << c.name;
        EXPECT_EQ(!run.launched.empty(), c.launched) << c.name;
        EXPECT_EQ(run.opened,
                  c.opened ? std::vector<std::u16string>{c.address} : std::vector<std::u16string>{})
            << c.name;
        // Every case shows exactly one box: OK/Cancel with a warning icon when required, Yes/No
        // with an information icon otherwise.
        ASSERT_EQ(run.boxes.size(), 1u) << c.name;
        EXPECT_EQ(run.boxes[0].buttons,
                  c.required ? MessageButtons::kOkCancel : MessageButtons::kYesNo);
        EXPECT_EQ(run.boxes[0].icon,
                  c.required ? MessageIcon::kWarning : MessageIcon::kInformation);
    }
}

// An empty address and an empty product name make the flow use the tenant fallbacks for the launch
// target, the launch name and the caption prefix. Because launchSucceeds stays false, the fallback
// address is also the one opened.
TEST(RunUpdateFlow, UsesTheFallbackAddressAndName) {
    FlowRun run;
    run.answer = MessageAnswer::kYes;
    run.Run(false, u"", u"");
    ASSERT_EQ(run.launched.size(), 1u);
    EXPECT_EQ(run.launched[0], FromUtf8(tenant::kFallbackSetupAddress));
    EXPECT_EQ(run.launchNames[0], FromUtf8(tenant::kFallbackAppName));
    // rfind at position 0 returns 0 only when the caption starts with the fallback name followed
    // by " - ".
    EXPECT_EQ(run.boxes[0].caption.rfind(FromUtf8(tenant::kFallbackAppName) + u" - ", 0), 0u);
    EXPECT_EQ(run.opened, std::vector<std::u16string>{FromUtf8(tenant::kFallbackSetupAddress)});
}

// The ports in order are: the executable path, process id 4321, time 1700000000, the texts and the
// job starter. started is captured by reference, so it must outlive the returned ports. Each job
// handed to the starter is appended before the chosen outcome is returned.
UpdaterLaunchPorts FakeLaunchPorts(std::filesystem::path exe, std::vector<UpdaterJob>& started,
                                   bool startSucceeds) {
    return {[exe] { return exe; }, [] { return std::uint32_t{4321}; },
            [] { return std::int64_t{1700000000}; }, [] { return BuiltInUpdateTexts(); },
            [&started, startSucceeds](const UpdaterJob& job) {
                started.push_back(job);
                return startSucceeds;
            }};
}

TEST(LaunchUpdater, PreparesTheJobOrRefusesWithoutStarting) {
    const std::filesystem::path exe = PathFromUtf8("folder/pelnor");
    std::vector<UpdaterJob> started;
    EXPECT_FALSE(
        LaunchUpdater(u"http://f.example/s.exe", u"App", FakeLaunchPorts(exe, started, true)));
    EXPECT_FALSE(LaunchUpdater(u"https://", u"App", FakeLaunchPorts(exe, started, true)));
    EXPECT_FALSE(LaunchUpdater(u"https://f.example/s", u"App", FakeLaunchPorts({}, started, true)));
    EXPECT_TRUE(started.empty());

    // A starter that fails still receives the job. That is why two jobs are recorded by the end
    // and the successful one sits at index 1.
    EXPECT_FALSE(
        LaunchUpdater(u"https://f.example/s", u"App", FakeLaunchPorts(exe, started, false)));
    ASSERT_TRUE(
        LaunchUpdater(u"https://f.example/s?v=2#x", u"App", FakeLaunchPorts(exe, started, true)));
    ASSERT_EQ(started.size(), 2u);
    const UpdaterJob& job = started[1];
    EXPECT_EQ(job.processId, 4321u);
    EXPECT_EQ(job.executablePath, exe);
    // The cache buster uses the fake clock and goes before the fragment: ?v=2#x becomes
    // ?v=2&_t=1700000000#x.
    EXPECT_EQ(job.downloadAddress, u"https://f.example/s?v=2&_t=1700000000#x");
    EXPECT_EQ(job.appName, u"App");
    EXPECT_EQ(job.texts.windowTitle, FormUpdaterWindowTexts(BuiltInUpdateTexts()).windowTitle);
}

TEST(UpdaterJobFile, RoundTripsAndRejectsIncompleteJobs) {
    UpdaterJob job;
    job.processId = 77;
    // An apostrophe and non-ASCII UTF-8 bytes in the path, and a non-ASCII name, must survive the
    // round trip unchanged.
    job.executablePath = PathFromUtf8("/opt/O'Brien/\xd9\x85/pelnor");
    job.downloadAddress = u"https://f.example/s?_t=1";
    job.appName = u"\u0645\u0634\u063a\u0644";
    job.texts = FormUpdaterWindowTexts(BuiltInUpdateTexts());
    const std::optional<UpdaterJob> back = ParseUpdaterJob(SerializeUpdaterJob(job));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->processId, 77u);
    EXPECT_EQ(back->executablePath, job.executablePath);
    EXPECT_EQ(back->downloadAddress, job.downloadAddress);
    EXPECT_EQ(back->appName, job.appName);
    EXPECT_EQ(back->texts.statusFailed, job.texts.statusFailed);

    std::string text = SerializeUpdaterJob(job);
    // Parsing gives an empty optional for text cut in half, for an object missing the other
    // members, and for JSON that is not an object.
    EXPECT_FALSE(ParseUpdaterJob(text.substr(0, text.size() / 2)));  // cut short
    EXPECT_FALSE(ParseUpdaterJob(R"({"process_id":1})"));
    EXPECT_FALSE(ParseUpdaterJob("[]"));
}

}  // namespace
