#pragma once
// Plain message boxes: no owner window, kept above other windows and brought to the front.
// Each platform supplies the adapter.

#include <string>

enum class MessageIcon { kInformation, kWarning, kError, kQuestion };
enum class MessageButtons { kOk, kYesNo, kOkCancel };
enum class MessageAnswer { kOk, kYes, kNo, kCancel, kClosed };

struct MessageBoxRequest {
    std::u16string text;
    std::u16string caption;
    MessageIcon icon = MessageIcon::kInformation;
    MessageButtons buttons = MessageButtons::kOk;
    bool rightToLeft = false;  // right-aligned, right-to-left reading (Arabic-first texts)
};

// Shows the box and waits for the user. kClosed when the box could not be shown or was
// dismissed without a button.
MessageAnswer ShowMessageBox(const MessageBoxRequest& request);
