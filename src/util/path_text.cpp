/*
 * Converts paths through u8string, copying its char8_t units byte for byte into char, and reaches
 * UTF-16 by way of UTF-8 with the text helpers.
 */
#include "util/path_text.h"

#include "util/text.h"

std::string PathToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path PathFromUtf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::u16string PathToWide(const std::filesystem::path& path) {
    return FromUtf8(PathToUtf8(path));
}

std::filesystem::path PathFromWide(std::u16string_view text) {
    return PathFromUtf8(ToUtf8(text));
}
