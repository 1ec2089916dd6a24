#include "util/bounded_json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(BoundedJson, NestingIsCountedOutsideStringsOnly) {
    struct Case {
        std::string text;
        bool within;
    };
    const Case cases[] = {
        {"{\"a\":[1,{\"b\":[]}]}", true},
        {std::string(64, '[') + std::string(64, ']'), true},
        {std::string(65, '['), false},
        {std::string(40, '[') + std::string(40, ']') + std::string(40, '{'), true},  // siblings
        {"\"" + std::string(1000, '[') + "\"", true},                                // in a string
        {"[\"\\\"" + std::string(100, '{') + "\"]", true},  // escaped quote stays inside
        {"]]]]" + std::string(64, '['), true},              // stray closers do not go negative
    };
    for (const Case& c : cases) EXPECT_EQ(JsonNestingWithin(c.text), c.within) << c.text;
}

// Millions of "[" would take gigabytes in the parser; they are refused before parsing.
TEST(BoundedJson, DeepTextIsDiscardedWithoutParsing) {
    EXPECT_TRUE(ParseBoundedJson(std::string(4u << 20, '[')).is_discarded());
    EXPECT_TRUE(ParseBoundedJson("not json").is_discarded());
    EXPECT_EQ(ParseBoundedJson("{\"version\":[[1]]}")["version"][0][0], 1);
}

}  // namespace
