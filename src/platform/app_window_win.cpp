// The application window on Windows: a black top-level window painting the centred waiting
// line until the browser covers it, fullscreen on its monitor with the windowed placement saved
// and restored, and its size, move, activation, power and destruction forwarded.

#include <windows.h>

#include "platform/app_window.h"
#include "util/trace.h"

namespace {

// Shared by RegisterWindowClass and CreateWindowExW, so every window created under this class name
// has Procedure as its message handler.
constexpr wchar_t kClassName[] = L"TavlinPlayerAppWindow";

// Owns one top-level window; Procedure finds this object through the window's user data, so
// messages reach Handle only while that link is set.
class Win32AppWindow final : public AppWindow {
public:
    // Passing this as the creation parameter lets Procedure attach the object during WM_NCCREATE,
    // before CreateWindowExW returns. Messages sent during creation therefore already reach Handle
    // while window_ is still null, which is why Handle works on the handle it is given. If
    // creation fails, window_ stays null and ok() reports it.
    Win32AppWindow(const std::u16string& title, int width, int height, AppWindowEvents events)
        : events_(std::move(events)) {
        // Widens each UTF-16 unit to a wchar_t, which is 16 bits on Windows, so the title is
        // carried over unit for unit.
        const std::wstring text(title.begin(), title.end());
        window_ = CreateWindowExW(0, kClassName, text.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, width, height, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), this);
        if (window_) {
            ShowWindow(window_, SW_SHOWNORMAL);
            UpdateWindow(window_);
        }
    }

    ~Win32AppWindow() override {
        if (window_) {
            // The owner is going: no event may reach it any more.
            SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
            // With the user data cleared, the WM_DESTROY this causes goes to the default
            // procedure, so onDestroyed is not raised for a window destroyed together with its
            // owner.
            DestroyWindow(window_);
        }
    }

    bool ok() const { return window_ != nullptr; }

    void* NativeParent() const override { return window_; }

    // Client coordinates, so the origin is 0,0; with no window, all four values are zero.
    WindowGeometry ClientSize() const override {
        RECT rect{};
        if (window_) GetClientRect(window_, &rect);
        return {0, 0, rect.right - rect.left, rect.bottom - rect.top};
    }
    // Screen coordinates: a window from (100, 50) to (900, 650) gives 100, 50, 800, 600.
    WindowGeometry Frame() const override {
        RECT rect{};
        if (window_) GetWindowRect(window_, &rect);
        return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
    }
    bool IsMinimized() const override { return window_ && IsIconic(window_); }
    bool IsMaximized() const override { return window_ && IsZoomed(window_); }
    bool IsFullscreen() const override { return fullscreen_; }

    void Show() override {
        if (window_) ShowWindow(window_, SW_SHOW);
    }

    void Raise() override {
        if (!window_) return;
        // A minimised window is restored rather than only shown.
        ShowWindow(window_, IsIconic(window_) ? SW_RESTORE : SW_SHOW);
        // To the very front once, then an ordinary window again.
        SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetWindowPos(window_, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(window_);
        SetFocus(window_);
    }

    // Returns false and changes nothing when there is no window, it is already fullscreen, or the
    // monitor or the current placement cannot be read; those reads come before any style change.
    bool EnterFullscreen(bool nearestMonitor) override {
        if (!window_ || fullscreen_) return false;
        // Point (0,0) is the top-left corner of the primary monitor in screen coordinates, so this
        // branch picks the primary monitor.
        HMONITOR monitor = nearestMonitor ? MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST)
                                          : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
        MONITORINFO info{};
        info.cbSize = sizeof info;
        if (!monitor || !GetMonitorInfoW(monitor, &info)) return false;
        // GetWindowPlacement needs the structure's length set before the call.
        saved_.length = sizeof saved_;
        if (!GetWindowPlacement(window_, &saved_)) return false;
        savedStyle_ = GetWindowLongPtrW(window_, GWL_STYLE);
        // Clears the caption, border and sizing bits, keeps the rest (such as WS_VISIBLE) and
        // makes the window a popup; SWP_FRAMECHANGED below makes the new style take effect.
        SetWindowLongPtrW(window_, GWL_STYLE, (savedStyle_ & ~WS_OVERLAPPEDWINDOW) | WS_POPUP);
        const RECT& area = info.rcMonitor;
        // Covers the whole monitor rectangle, taskbar area included: a 2560x1440 monitor placed
        // right of a 1920-wide primary gives x 1920, y 0, 2560 by 1440.
        SetWindowPos(window_, HWND_TOP, area.left, area.top, area.right - area.left,
                     area.bottom - area.top, SWP_FRAMECHANGED | SWP_SHOWWINDOW);
        fullscreen_ = true;
        return true;
    }

    // Both branches first put back the style saved on entry. With restorePlacement the saved
    // placement returns, a maximised state included, and width and height are ignored; otherwise
    // the window is shown normally and sized to width by height at its current position.
    void LeaveFullscreen(bool restorePlacement, int width, int height) override {
        if (!window_ || !fullscreen_) return;
        fullscreen_ = false;
        SetWindowLongPtrW(window_, GWL_STYLE, savedStyle_);
        if (restorePlacement) {
            SetWindowPlacement(window_, &saved_);
            // Sends the frame-change notice so the restored caption and borders are recalculated,
            // without moving, sizing or reordering the window.
            SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
        } else {
            ShowWindow(window_, SW_SHOWNORMAL);
            SetWindowPos(window_, nullptr, 0, 0, width, height,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
        }
    }

    // The teardown goes through WM_DESTROY, which clears window_ and raises onDestroyed; the
    // object itself stays alive.
    void Destroy() override {
        if (window_) DestroyWindow(window_);
    }

    // Messages that arrive before WM_NCCREATE, or after the destructor cleared the user data, find
    // no object and go to the default procedure.
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<Win32AppWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (!self) return DefWindowProcW(window, message, wParam, lParam);
        try {
            return self->Handle(window, message, wParam, lParam);
        } catch (...) {
            TraceCurrentException("window message");
            // No exception unwinds through the system's message dispatch.
            return DefWindowProcW(window, message, wParam, lParam);
        }
    }

private:
    // Each handled case returns its own result; any other message falls through to the default
    // procedure.
    LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
            case WM_PAINT: {
                PAINTSTRUCT paint;
                HDC dc = BeginPaint(window, &paint);
                PaintWaitingLine(window, dc);
                EndPaint(window, &paint);
                return 0;
            }
            case WM_ERASEBKGND:
                // Reports the background as erased; WM_PAINT fills the whole client area black
                // anyway, so a separate erase is not needed.
                return 1;
            case WM_SIZE:
                // A minimise raises onMinimized instead of onResized; otherwise the low and high
                // words of lParam carry the new client width and height.
                if (wParam == SIZE_MINIMIZED) {
                    if (events_.onMinimized) events_.onMinimized();
                } else if (events_.onResized) {
                    events_.onResized(LOWORD(lParam), HIWORD(lParam));
                }
                // Repaints so the line is centred again in the new size.
                InvalidateRect(window, nullptr, FALSE);
                return 0;
            case WM_MOVE:
                if (events_.onMoved) events_.onMoved();
                return 0;
            case WM_ACTIVATEAPP:
                // wParam is non-zero when this application is being activated; activation while
                // minimised is not reported.
                if (wParam && !IsIconic(window) && events_.onActivated) events_.onActivated();
                return 0;
            case WM_POWERBROADCAST:
                if (wParam == PBT_APMSUSPEND && events_.onSuspend) events_.onSuspend();
                // A resume is reported only when the window is not minimised.
                if (wParam == PBT_APMRESUMEAUTOMATIC && !IsIconic(window) && events_.onResume) {
                    events_.onResume();
                }
                return TRUE;
            case WM_DESTROY:
                // Cleared before the callback so that calls made from onDestroyed, or later ones,
                // do not touch the dead handle.
                window_ = nullptr;
                if (events_.onDestroyed) events_.onDestroyed();
                return 0;
            default:
                return DefWindowProcW(window, message, wParam, lParam);
        }
    }

    static void PaintWaitingLine(HWND window, HDC dc) {
        RECT client{};
        GetClientRect(window, &client);
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        // A negative height asks for a character height of 18 logical units rather than a cell
        // height.
        HFONT font = CreateFontW(-18, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                                 DEFAULT_PITCH, L"Segoe UI");
        HGDIOBJ previous = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(200, 200, 200));
        const std::u16string line = kWaitingLine;
        const std::wstring text(line.begin(), line.end());
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &client,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        // The old font goes back into the device context before the new one is deleted, because a
        // GDI object must not be deleted while it is selected.
        SelectObject(dc, previous);
        DeleteObject(font);
    }

    HWND window_ = nullptr;
    AppWindowEvents events_;
    bool fullscreen_ = false;
    // saved_ and savedStyle_ are written by EnterFullscreen and read by LeaveFullscreen; they mean
    // something only while fullscreen_ is set.
    WINDOWPLACEMENT saved_{};
    LONG_PTR savedStyle_ = 0;
};

// The local static runs the registration once, however many windows or threads ask; a class
// already registered in the module counts as success.
bool RegisterWindowClass() {
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = &Win32AppWindow::Procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        windowClass.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101));
        windowClass.lpszClassName = kClassName;
        return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

}  // namespace

// Returns null when the class cannot be registered or the window cannot be created, so the caller
// never gets an object without a handle.
std::unique_ptr<AppWindow> CreateAppWindow(const std::u16string& title, int width, int height,
                                           AppWindowEvents events) {
    if (!RegisterWindowClass()) return nullptr;
    auto window = std::make_unique<Win32AppWindow>(title, width, height, std::move(events));
    if (!window->ok()) return nullptr;
    return window;
}
