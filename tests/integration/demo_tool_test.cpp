// The support tool resolves every demo link against the running demo service, as a tenant's
// developer would by hand: the links come from the service's --print-links output.

#include <gtest/gtest.h>

#include <map>

#include "integration/demo_service_process.h"
#include "tenant_profile.h"
#include "util/text.h"

namespace {

using demo_test::ChildProcess;
using demo_test::DemoService;

// Runs "tavlin-tool link resolve LINK"; the output and the exit code.
std::pair<std::string, int> Resolve(const std::string& link) {
    // Runs the built tool from PELNOR_BIN_DIR with the whole link as one argument, so spaces or
    // shell characters in a link cannot split it.
    auto tool = ChildProcess::Spawn(std::string(PELNOR_BIN_DIR) + "/tavlin-tool",
                                    {"link", "resolve", link});
    // A tool that never started reports -1, which matches neither the 0 nor the 1 the test
    // expects, so the case fails with its output shown.
    if (!tool) return {"(not started)", -1};
    std::string output = tool->ReadRest(std::chrono::seconds(30));
    const auto status = tool->Wait(std::chrono::seconds(30));
    // The exit code is -1 when the wait times out or the tool ends by a signal, so a hung or
    // crashed tool also fails the code check.
    return {output, status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1};
}

TEST(DemoTool, LinkResolvePrintsTheContentOfEveryDemoLink) {
    // With --print-links the service prints one line per demo link, in the form "kind link".
    auto service = DemoService::Start({"--print-links"});
    ASSERT_TRUE(service);
    std::map<std::string, std::string> links;
    // Exactly eight lines are read, one for each entry in `expected`; a line missing for five
    // seconds stops the test.
    for (int i = 0; i < 8; ++i) {
        const auto line = service->process().ReadLine(std::chrono::seconds(5));
        ASSERT_TRUE(line);
        // Only the first space splits the line, so "pdf pelnor:…" gives the key "pdf", and
        // anything after that space stays in the link.
        const auto space = line->find(' ');
        ASSERT_NE(space, std::string::npos) << *line;
        links[line->substr(0, space)] = line->substr(space + 1);
    }
    // Expected addresses are built from the live origin, because the service's port differs from
    // run to run.
    const std::string origin = service->origin();
    const std::string watermark = "watermarkText=Demo Student · 0100 555 0142 · طالب تجريبي\n";
    const std::string portal = "portalAddress=" + origin + "\n";
    const std::map<std::string, std::string> expected = {
        {"video", "contentType=url_direct\ncontentAddress=" + origin + "/media/sample.webm\n" +
                      watermark + portal + "contentScript=0\n"},
        {"pdf", "contentType=pdf\ncontentAddress=" + origin + "/media/handout.pdf\n" + watermark +
                    portal + "contentScript=0\n"},
        {"lesson", "contentType=lesson\ncontentAddress=" + origin + "/lessons/intro.html\n" +
                       watermark + portal + "contentScript=0\n"},
        // The script comes from the build's fixed script address, not this test's port: only
        // the fields before it are compared.
        {"youtube", "contentType=url_direct\ncontentAddress=" +
                        std::string(tenant::kYoutubeEmbedPrefix) + "aqz-KE-bpKQ?origin=" +
                        ToUtf8(PercentEncode(FromUtf8(origin))) + "\n" + watermark + portal},
        {"meeting",
         "contentType=url_direct\ncontentAddress=https://zoom.us/j/"
         "5551234567?pwd=TavlinDemo\n" +
             watermark + portal + "contentScript=0\n"},
        {"direct", "contentType=url_direct\ncontentAddress=https://example.com/\nwatermarkText=\n" +
                       portal + "contentScript=0\n"},
        {"failing", "server:This lesson was withdrawn by the teacher. / سحب المعلم هذا الدرس.\n"},
        {"tampered", "exception_MAC verification failed \xE2\x80\x94 data may be tampered\n"},
    };
    // The loop walks `expected` rather than `links`: a kind the service did not print fails, and
    // an extra printed kind is ignored.
    for (const auto& [kind, text] : expected) {
        ASSERT_TRUE(links.count(kind)) << kind;
        const auto [output, code] = Resolve(links[kind]);
        // Only a prefix is compared, so the youtube entry can stop before its script line; an
        // output shorter than the text makes substr return all of it, and the comparison fails.
        EXPECT_EQ(output.substr(0, text.size()), text) << kind;
        // These two kinds must fail with exit code 1; every other kind must exit with 0.
        const bool fails = kind == "failing" || kind == "tampered";
        EXPECT_EQ(code, fails ? 1 : 0) << kind << ": " << output;
    }
    // The service must also end cleanly, with exit code 0, after all the resolutions.
    EXPECT_EQ(service->Stop(), 0);
}

}  // namespace
