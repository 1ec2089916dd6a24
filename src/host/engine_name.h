#pragma once
// The name of the web engine this build shows pages with, as the user and support read it in
// the browser's failure box and status line ("WebView2" on Windows, "WebKitGTK" on Linux).

#include <string_view>

std::u16string_view BrowserEngineName();
