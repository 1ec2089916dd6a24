#pragma once
// A top-level application window that hosts one browser: black, with a centred waiting line
// painted until the browser covers it. Each platform supplies the adapter; the windows of the
// program (init screen, player) drive it through this port.

#include <functional>
#include <memory>
#include <string>

#include "platform/key_commands.h"

struct WindowGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct AppWindowEvents {
    std::function<void(int width, int height)> onResized;  // client size; never while minimised
    std::function<void()> onMinimized;
    std::function<void()> onMoved;
    std::function<void()> onActivated;  // the application became active, window not minimised
    std::function<void()> onSuspend;    // the system goes to sleep
    std::function<void()> onResume;     // the system woke up, window not minimised
    std::function<void()> onDestroyed;  // the window is going away (close box or Destroy)
    // A key with a meaning for the window, before the page sees it; true when the window acted
    // on it (the page then does not get it).
    std::function<bool(KeyCommand command)> onKeyCommand;
};

class AppWindow {
public:
    virtual ~AppWindow() = default;

    // The native container the browser embeds into (a GtkContainer* on Linux).
    virtual void* NativeParent() const = 0;
    virtual WindowGeometry ClientSize() const = 0;
    virtual WindowGeometry Frame() const = 0;
    virtual bool IsMinimized() const = 0;
    virtual bool IsMaximized() const = 0;
    virtual bool IsFullscreen() const = 0;

    virtual void Show() = 0;
    // Replaces the title bar's text (UTF-16). Adapters without a title of their own ignore it.
    virtual void SetTitle(const std::u16string& /*title*/) {}
    // Shows the window, brings it to the very front once and lets it behave normally after.
    virtual void Raise() = 0;

    // Fills the monitor the window is on (or the primary one). Returns false when it cannot.
    virtual bool EnterFullscreen(bool nearestMonitor) = 0;
    // Leaves fullscreen and restores the saved placement (including maximised) when
    // restorePlacement is true, or gives a fresh windowed frame of the given size otherwise.
    virtual void LeaveFullscreen(bool restorePlacement, int width, int height) = 0;

    virtual void Destroy() = 0;
};

// Creates and shows the window. Title in UTF-16 as the profile holds it.
std::unique_ptr<AppWindow> CreateAppWindow(const std::u16string& title, int width, int height,
                                           AppWindowEvents events);

// The centred waiting line of both windows, laid out left to right; the right-to-left mark keeps
// the Arabic dots with the Arabic words.
inline constexpr char16_t kWaitingLine[] = u"جاري التحميل...\u200F Loading...";
