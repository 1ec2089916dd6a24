/*
 * Maps a key and its modifier states to a browser-style command; any key or modifier mix not
 * listed here gives kNone.
 */
#include "platform/key_commands.h"

KeyCommand KeyCommandFor(const KeyStroke& press) {
    const bool plain = !press.control && !press.alt;
    switch (press.key) {
        case Key::kEscape:
            // Only a bare Esc leaves fullscreen; Shift, Ctrl or Alt with it does nothing.
            return plain && !press.shift ? KeyCommand::kLeaveFullscreen : KeyCommand::kNone;
        case Key::kF11:
            return plain ? KeyCommand::kToggleFullscreen : KeyCommand::kNone;
        case Key::kF5:
            return !press.alt ? KeyCommand::kReload : KeyCommand::kNone;  // Ctrl/Shift+F5 too
        case Key::kR:
            // Shift is not checked, so Ctrl+Shift+R reloads too.
            return press.control && !press.alt ? KeyCommand::kReload : KeyCommand::kNone;
        case Key::kLeft:
            return press.alt && !press.control && !press.shift ? KeyCommand::kBack
                                                               : KeyCommand::kNone;
        case Key::kOther:
            break;
    }
    return KeyCommand::kNone;
}
