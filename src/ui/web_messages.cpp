/*
 * Turns the plain strings that pages post into commands for the init screen and the player window.
 * Each classifier checks for a print request first, then exact, case-sensitive words, and maps
 * anything else to kNone.
 */
#include "ui/web_messages.h"

namespace {

// True for the bare word or for the word inside one pair of double quotes. For "toggleFullscreen"
// (16 units) only exactly 18 units can match, so longer or half-quoted text fails.
bool IsWordOrQuotedWord(std::u16string_view message, std::u16string_view word) {
    return message == word || (message.size() == word.size() + 2 && message.front() == u'"' &&
                               message.back() == u'"' && message.substr(1, word.size()) == word);
}

}  // namespace

bool IsPrintRequestMessage(std::u16string_view message) {
    return message == u"requestPrint" ||
           message.find(u"\"requestPrint\"") != std::u16string_view::npos;
}

InitScreenCommand ClassifyInitScreenMessage(std::u16string_view message) {
    if (IsPrintRequestMessage(message)) return InitScreenCommand::kPrint;
    if (message == u"btn_home") return InitScreenCommand::kHome;
    if (message == u"btn_back") return InitScreenCommand::kBack;
    if (message == u"btn_reload") return InitScreenCommand::kReload;
    if (message == u"btn_fullscreen") return InitScreenCommand::kFullscreen;
    return InitScreenCommand::kNone;
}

PlayerCommand ClassifyPlayerMessage(std::u16string_view message) {
    if (IsPrintRequestMessage(message)) return PlayerCommand::kPrint;
    if (IsWordOrQuotedWord(message, u"toggleFullscreen")) return PlayerCommand::kToggleFullscreen;
    if (IsWordOrQuotedWord(message, u"pageLoaded")) return PlayerCommand::kPageLoaded;
    return PlayerCommand::kNone;
}
