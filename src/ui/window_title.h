#pragma once
// Titles of the program's windows.

#include <string>
#include <string_view>

// productName + " V " + version.
std::u16string WindowTitle(const std::u16string& productName, const std::u16string& version);

// The player window's title once the content is known: the content's title (control
// characters made spaces, trimmed), an em dash and the window title of the product; only the
// latter when the content has no title.
std::u16string PlayerWindowTitle(std::u16string_view contentTitle,
                                 const std::u16string& productName, const std::u16string& version);
