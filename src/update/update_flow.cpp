/*
 * Drives the program's response to an offered update through injected ports, so the platform
 * actions can be replaced. RunUpdateFlow loads the texts, fills in fallback name and address,
 * shows the box and reads the answer. With consent it first tries the updater, and it opens the
 * address in the browser only when the updater could not start and the address is https. The
 * helpers above it form the bilingual box texts and pick the box's icon and buttons from
 * isRequired.
 */
#include "update/update_flow.h"

#include "base/build_profile.h"
#include "tenant_profile.h"
#include "update/update_address.h"
#include "util/text.h"

namespace {

std::u16string StatusText(const TextPair& pair) {
    return pair.english + u"\n" + pair.arabic;
}

}  // namespace

UpdateBoxTexts FormUpdateBoxTexts(const UpdateTexts& texts, std::u16string_view appName,
                                  bool isRequired) {
    const TextPair& title = isRequired ? texts.updateRequiredTitle : texts.updateAvailableTitle;
    const TextPair& message =
        isRequired ? texts.updateRequiredMessage : texts.updateAvailableMessage;
    // With appName "App" and a mandatory update the caption is "App - Update Required / " followed
    // by the Arabic title.
    return {std::u16string(appName) + u" - " + title.english + u" / " + title.arabic,
            message.english + u"\n" + message.arabic};
}

UpdaterWindowTexts FormUpdaterWindowTexts(const UpdateTexts& texts) {
    return {texts.updateInProgressTitle.english + u" / " + texts.updateInProgressTitle.arabic,
            StatusText(texts.updateDownloadingStatus), StatusText(texts.updateRetryingStatus),
            StatusText(texts.updateInstallingStatus), StatusText(texts.updateFailedMessage)};
}

std::u16string UpdateApplicationName(std::u16string_view productName) {
    return productName.empty() ? FromUtf8(tenant::kFallbackAppName) : std::u16string(productName);
}

std::u16string UpdateDownloadAddress(std::u16string_view address) {
    return address.empty() ? FromUtf8(tenant::kFallbackSetupAddress) : std::u16string(address);
}

MessageBoxRequest UpdateBoxRequest(const UpdateBoxTexts& texts, bool isRequired) {
    MessageBoxRequest request;
    request.text = texts.text;
    request.caption = texts.caption;
    request.icon = isRequired ? MessageIcon::kWarning : MessageIcon::kInformation;
    // A mandatory box offers no "No": Cancel or closing it is the only way to refuse.
    request.buttons = isRequired ? MessageButtons::kOkCancel : MessageButtons::kYesNo;
    return request;
}

UpdateFlowResult RunUpdateFlow(bool isRequired, std::u16string_view address,
                               const BuildProfile& profile, const UpdateFlowPorts& ports) {
    const UpdateTexts texts = ports.loadTexts();
    const std::u16string appName = UpdateApplicationName(profile.productName);
    const std::u16string downloadAddress = UpdateDownloadAddress(address);
    const MessageAnswer answer =
        ports.showBox(UpdateBoxRequest(FormUpdateBoxTexts(texts, appName, isRequired), isRequired));

    UpdateFlowResult result;
    // Set before the answer is read, so a declined mandatory update still ends the program.
    result.endProgram = isRequired;
    // Mandatory needs OK and optional needs Yes; any other answer, such as closing the box, is a
    // refusal.
    const bool consent = answer == (isRequired ? MessageAnswer::kOk : MessageAnswer::kYes);
    if (!consent) {
        result.state = UpdateFlowState::kDeclined;
        return result;
    }
    if (ports.launchUpdater(downloadAddress, appName)) {
        result.state = UpdateFlowState::kHandedOver;
        // Ends the program even for an optional update, since the updater replaces the install
        // only after the program has exited.
        result.endProgram = true;
        return result;
    }
    // A non-https address is never opened; endProgram then stays as isRequired.
    if (IsHttpsAddress(downloadAddress)) {
        ports.openAddress(downloadAddress);
        result.state = UpdateFlowState::kFallenBack;
    } else {
        result.state = UpdateFlowState::kNotStarted;
    }
    return result;
}
