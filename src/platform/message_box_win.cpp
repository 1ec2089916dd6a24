// Message boxes on Windows: no owner, top-most and brought to the foreground.

#include <windows.h>

#include "platform/message_box.h"

// Builds MessageBoxW flags from the request: one icon, one button set, and right alignment plus
// right-to-left reading when asked.
MessageAnswer ShowMessageBox(const MessageBoxRequest& request) {
    UINT flags = MB_TOPMOST | MB_SETFOREGROUND;
    switch (request.icon) {
        case MessageIcon::kInformation:
            flags |= MB_ICONINFORMATION;
            break;
        case MessageIcon::kWarning:
            flags |= MB_ICONWARNING;
            break;
        case MessageIcon::kError:
            flags |= MB_ICONERROR;
            break;
        case MessageIcon::kQuestion:
            flags |= MB_ICONQUESTION;
            break;
    }
    switch (request.buttons) {
        case MessageButtons::kYesNo:
            flags |= MB_YESNO;
            break;
        case MessageButtons::kOkCancel:
            flags |= MB_OKCANCEL;
            break;
        case MessageButtons::kOk:
            flags |= MB_OK;
            break;
    }
    if (request.rightToLeft) flags |= MB_RIGHT | MB_RTLREADING;
    // wchar_t is 16 bits on Windows, so the UTF-16 code units copy over one for one.
    const std::wstring text(request.text.begin(), request.text.end());
    const std::wstring caption(request.caption.begin(), request.caption.end());
    // There is no owner window (nullptr); a result of 0 when the box fails, or any button id not
    // listed, becomes kClosed.
    switch (MessageBoxW(nullptr, text.c_str(), caption.c_str(), flags)) {
        case IDOK:
            return MessageAnswer::kOk;
        case IDYES:
            return MessageAnswer::kYes;
        case IDNO:
            return MessageAnswer::kNo;
        case IDCANCEL:
            return MessageAnswer::kCancel;
        default:
            return MessageAnswer::kClosed;
    }
}
