/*
 * Builds the window titles from the product name and version; the player's title is prefixed with
 * the content title.
 */
#include "ui/window_title.h"

#include "util/text.h"

std::u16string WindowTitle(const std::u16string& productName, const std::u16string& version) {
    return productName + u" V " + version;
}

std::u16string PlayerWindowTitle(std::u16string_view contentTitle,
                                 const std::u16string& productName, const std::u16string& version) {
    std::u16string title(contentTitle);
    for (char16_t& unit : title) {
        // Control units become spaces, so the title stays on one line. A title made only of them
        // trims to empty and falls back to the plain title.
        if (unit < 0x20 || unit == 0x7f) unit = u' ';
    }
    title = TrimWhitespace(title);
    if (title.empty()) return WindowTitle(productName, version);
    return title + u" \u2014 " + WindowTitle(productName, version);
}
