#pragma once
// The updater's small progress window: dark, 440 x 200, a title line, a two-line bilingual
// status and a running progress bar. Each platform supplies it.

#include <memory>
#include <string>

class UpdaterWindow {
public:
    virtual ~UpdaterWindow() = default;
    virtual void SetStatus(const std::u16string& status) = 0;
    // Hides the progress bar, shows the status in the error colour, then the modal error box.
    virtual void ShowFailure(const std::u16string& status, const std::u16string& title) = 0;
    virtual void Close() = 0;
    // Repaints and handles pending window events; called often while the updater works.
    virtual void Pump() = 0;
};

// Nothing when no window can be shown (the updater then works without one).
std::unique_ptr<UpdaterWindow> ShowUpdaterWindow(const std::u16string& title,
                                                 const std::u16string& status);
