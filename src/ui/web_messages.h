#pragma once
// The plain-string web messages that pages post to the two windows. Comparisons are exact and
// case-sensitive; a word may also arrive in its JSON string form (wrapped in double quotes).

#include <string_view>

// "requestPrint", "\"requestPrint\"", or any text containing the quoted word (for example a
// JSON object with it as a property value).
bool IsPrintRequestMessage(std::u16string_view message);

enum class InitScreenCommand { kNone, kPrint, kHome, kBack, kReload, kFullscreen };
// The navigation bar's buttons ("btn_home", "btn_back", "btn_reload", "btn_fullscreen") and
// printing; everything else is ignored.
InitScreenCommand ClassifyInitScreenMessage(std::u16string_view message);

enum class PlayerCommand { kNone, kPrint, kToggleFullscreen, kPageLoaded };
// Printing, then "toggleFullscreen" and "pageLoaded" (each also in its JSON string form).
PlayerCommand ClassifyPlayerMessage(std::u16string_view message);
