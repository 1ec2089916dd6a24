#pragma once
// The program's side of an offered update: ask the user, hand the installation to the updater
// (a separate process that runs after the program has ended), or open the download address in
// the browser when the updater cannot start.

#include <functional>
#include <string>
#include <string_view>

#include "platform/message_box.h"
#include "update/update_texts.h"

struct BuildProfile;

// The texts that the update box and the updater window show, formed from the catalogue.
struct UpdateBoxTexts {
    std::u16string caption;  // application name - English title / Arabic title
    std::u16string text;     // English message, line break, Arabic message
};
struct UpdaterWindowTexts {
    std::u16string windowTitle;        // English / Arabic
    std::u16string statusDownloading;  // each status: English, line break, Arabic
    std::u16string statusRetrying;
    std::u16string statusInstalling;
    std::u16string statusFailed;
};

UpdateBoxTexts FormUpdateBoxTexts(const UpdateTexts& texts, std::u16string_view appName,
                                  bool isRequired);
UpdaterWindowTexts FormUpdaterWindowTexts(const UpdateTexts& texts);

// The product name, or the build's fallback application name when it is empty.
std::u16string UpdateApplicationName(std::u16string_view productName);
// The address as given, or the build's fallback setup address when it is empty.
std::u16string UpdateDownloadAddress(std::u16string_view address);

// The box for an offered update: OK/Cancel with a warning icon when mandatory, Yes/No with an
// information icon when optional.
MessageBoxRequest UpdateBoxRequest(const UpdateBoxTexts& texts, bool isRequired);

enum class UpdateFlowState {
    kAsked,
    kDeclined,    // No (optional) or Cancel/closed (mandatory)
    kHandedOver,  // the updater started
    kFallenBack,  // the updater could not start; the address went to the browser
    kNotStarted,  // the updater could not start and the address is not https: nothing opened
};

struct UpdateFlowResult {
    bool endProgram = false;  // a mandatory update always ends the program
    UpdateFlowState state = UpdateFlowState::kAsked;
};

struct UpdateFlowPorts {
    std::function<UpdateTexts()> loadTexts;
    std::function<MessageAnswer(const MessageBoxRequest&)> showBox;
    // True when the updater was prepared and started.
    std::function<bool(std::u16string_view address, std::u16string_view appName)> launchUpdater;
    std::function<void(std::u16string_view address)> openAddress;
};

UpdateFlowResult RunUpdateFlow(bool isRequired, std::u16string_view address,
                               const BuildProfile& profile, const UpdateFlowPorts& ports);
