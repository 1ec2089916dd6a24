/*
 * Tests how arguments choose a help or version request and the text each request prints.
 */
#include "app/command_line_info.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLineInfo, OnlyALoneOptionOutsidePlayerModeIsAnInformationRequest) {
    struct Case {
        std::vector<std::u16string> args;
        std::optional<InfoRequest> expected;
    };
    // Only an exact, case-sensitive help or version option given as the only argument makes a
    // request. Empty arguments, links, extra arguments and near misses give nullopt.
    const Case cases[] = {
        {{u"--help"}, InfoRequest::kHelp},
        {{u"-h"}, InfoRequest::kHelp},
        {{u"--version"}, InfoRequest::kVersion},
        {{u"-V"}, InfoRequest::kVersion},
        {{}, std::nullopt},                           // init screen
        {{u"pelnor:a:b:c"}, std::nullopt},            // player mode
        {{u"--help pelnor:a:b:c"}, std::nullopt},     // one argument holding a link: player mode
        {{u"--version", u"pelnor:x"}, std::nullopt},  // not alone
        {{u"--HELP"}, std::nullopt},
        {{u"--versions"}, std::nullopt},
    };
    for (const auto& c : cases) {
        // The scheme name lets the chooser spot link arguments. The failure message narrows the
        // first argument char by char, which holds for these ASCII cases.
        EXPECT_EQ(ChooseInfoRequest(c.args, u"pelnor"), c.expected)
            << (c.args.empty() ? "(none)" : std::string(c.args[0].begin(), c.args[0].end()));
    }
}

TEST(CommandLineInfo, TextsNameTheProgramAndItsVersion) {
    const ProgramFacts facts{"pelnor", "مشغل", "4.17.0", "Nortwise (TOR-LINE)", "pelnor"};
    const std::string version = InfoText(InfoRequest::kVersion, facts);
    // The version text puts the first and third facts on one line, then the second and fourth
    // facts each on their own line.
    EXPECT_EQ(version, "pelnor 4.17.0\nمشغل\nNortwise (TOR-LINE)\n");
    const std::string help = InfoText(InfoRequest::kHelp, facts);
    // The help text must begin with the usage line, mention the link form, both options and the
    // version, and end with a newline.
    EXPECT_EQ(help.rfind("Usage: pelnor [LINK]\n", 0), 0u);
    for (const char* part : {"pelnor:", "--help", "--version", "4.17.0"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
    EXPECT_EQ(help.back(), '\n');
}

}  // namespace
