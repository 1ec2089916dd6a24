#pragma once
// The keyboard habits of a desktop browser for what the windows already offer: Esc leaves
// fullscreen, F11 toggles it, F5 and Ctrl+R reload, Alt+Left goes back.

enum class Key { kOther, kEscape, kF5, kF11, kLeft, kR };

struct KeyStroke {
    Key key = Key::kOther;
    bool control = false;
    bool alt = false;
    bool shift = false;
};

enum class KeyCommand { kNone, kLeaveFullscreen, kToggleFullscreen, kReload, kBack };

KeyCommand KeyCommandFor(const KeyStroke& press);
