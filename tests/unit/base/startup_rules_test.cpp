/*
 * Covers the decisions made at program start. These are whether the command line holds a link
 * (player mode) or not (init mode), the single-instance mutex name and its hash, reading a version
 * number from text, and mapping Windows version numbers to a generation. The functions take plain
 * values, so each test is a table of inputs and expected outputs.
 */
#include "base/startup_rules.h"

#include <gtest/gtest.h>

#include "util/text.h"

namespace {

// No arguments give init. A non-empty first argument is always the candidate, and it means player
// when it holds the scheme, upper case included. When the first argument is empty, the whole
// command line is searched case-sensitively: a hit makes it the candidate in player mode, and a
// miss leaves the candidate empty in init mode.
TEST(LinkCandidate, ChoosesCandidateAndRunMode) {
    struct Case {
        std::vector<std::u16string> args;
        std::u16string commandLine;
        std::u16string candidate;
        RunMode mode;
    };
    const Case cases[] = {
        {{}, u"", u"", RunMode::kInit},
        {{u"pelnor:a:b:c"}, u"pelnor:a:b:c", u"pelnor:a:b:c", RunMode::kPlayer},
        {{u"PELNOR:A:B:C"}, u"PELNOR:A:B:C", u"PELNOR:A:B:C", RunMode::kPlayer},  // kept upper case
        {{u"", u"pelnor:x"}, u"\"\" pelnor:x", u"\"\" pelnor:x", RunMode::kPlayer},
        {{u"", u"PELNOR:x"},
         u"\"\" PELNOR:x",
         u"",
         RunMode::kInit},  // text search is case-sensitive
        {{u"--help"}, u"--help", u"--help", RunMode::kInit},
        {{u"x", u"pelnor:y"},
         u"x pelnor:y",
         u"x",
         RunMode::kInit},  // only the first argument counts
        {{u"open pelnor:z"}, u"open pelnor:z", u"open pelnor:z", RunMode::kPlayer},
    };
    for (const auto& c : cases) {
        const LinkChoice choice = ChooseLinkCandidate(c.args, c.commandLine, u"pelnor");
        EXPECT_EQ(choice.candidate, c.candidate) << ToUtf8(c.commandLine);
        EXPECT_EQ(choice.mode, c.mode) << ToUtf8(c.commandLine);
    }
}

// The suffix only tells whether any command-line text exists, so even --help counts as player;
// different command lines give different mutex names.
TEST(InstanceName, SuffixFollowsAnyCommandLineText) {
    EXPECT_EQ(InstanceKeySuffix(u""), u"|init");
    EXPECT_EQ(InstanceKeySuffix(u"--help"), u"|player");
    EXPECT_EQ(JoinCommandLine({u"a b", u"c"}), u"a b c");
    EXPECT_NE(InstanceMutexName(u"P", u""), InstanceMutexName(u"P", u"x"));
}

// Starting from the basis, each UTF-16 unit is lower-cased, XORed in whole and multiplied by the
// prime, wrapping at 64 bits. So 'a' and 'A' hash alike, and U+0645 enters as 0x645 rather than as
// separate bytes.
TEST(InstanceName, HashesLowerCasedUnitsWithTheGivenBasis) {
    // Empty key: the offset basis itself.
    EXPECT_EQ(InstanceKeyHash(u""), 0x14650FB0739D0383ULL);
    // One unit: (basis ^ 'a') * prime, computed independently.
    const std::uint64_t expected = (0x14650FB0739D0383ULL ^ 0x61ULL) * 0x100000001B3ULL;
    EXPECT_EQ(InstanceKeyHash(u"a"), expected);
    EXPECT_EQ(InstanceKeyHash(u"A"), expected);
    // A unit above 0xFF is mixed in whole.
    EXPECT_EQ(InstanceKeyHash(u"\u0645"), (0x14650FB0739D0383ULL ^ 0x645ULL) * 0x100000001B3ULL);
    EXPECT_EQ(InstanceMutexName(u"Ab", u""), InstanceMutexName(u"aB", u""));
    const std::u16string name = InstanceMutexName(u"", u"");
    // "|init" hashed from the basis; lower-case hex without leading zeros.
    std::uint64_t h = 0x14650FB0739D0383ULL;
    for (char16_t c : std::u16string(u"|init")) {
        h ^= c;
        h *= 0x100000001B3ULL;
    }
    // %llx gives lower-case hex without leading zeros; 32 bytes exceed the 16 digits plus
    // terminator a 64-bit value needs.
    char hex[32];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(h));
    EXPECT_EQ(name, u"Local\\TavlinPlayer.WebView2." + FromUtf8(hex));
}

// Reads the longest decimal prefix after leading spaces. '4.17.0' gives 4.17, '.5x' gives 0.5,
// '1e' stops before the bare e, and '0x10' reads only the 0. No leading number ('v4.17', empty,
// 'inf') or an overflow ('1e999') gives the fallback 3.0.
TEST(RunningVersion, TakesTheLongestDecimalPrefix) {
    struct Case {
        std::u16string text;
        double value;
    };
    const Case cases[] = {
        {u"4.17.0", 4.17}, {u"  4.9", 4.9}, {u"5", 5.0},     {u"v4.17", 3.0},
        {u"", 3.0},        {u".5x", 0.5},   {u"1e2", 100.0}, {u"1e", 1.0},
        {u"1e999", 3.0},   {u"-2.5", -2.5}, {u"0x10", 0.0},  {u"inf", 3.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ParseRunningVersion(c.text), c.value) << ToUtf8(c.text);
}

TEST(WindowsGeneration, MapsVersionNumbers) {
    struct Case {
        unsigned major, minor, build;
        int generation;
    };
    const Case cases[] = {
        {10, 0, 19045, 10}, {10, 0, 22000, 11}, {10, 0, 21999, 10}, {11, 0, 0, 10}, {6, 1, 7601, 7},
        {6, 2, 9200, 8},    {6, 3, 9600, 8},    {5, 1, 2600, -1},   {0, 0, 0, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowsGenerationFromVersion(c.major, c.minor, c.build), c.generation)
            << c.major << "." << c.minor << "." << c.build;
}

}  // namespace
