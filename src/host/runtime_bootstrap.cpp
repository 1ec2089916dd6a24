/*
 * Runs the runtime bootstrap through the injected port functions. It looks for a private runtime
 * beside the executable, then for the installed one. Failing both, it asks the user, downloads the
 * installer into the temporary folder, runs it and checks again. An empty port counts as a failed
 * query or a closed box, or its step is skipped. The four box builders give the English and Arabic
 * texts shown at each step.
 */
#include "host/runtime_bootstrap.h"

namespace {

std::optional<std::u16string> Query(const RuntimeBootstrapPorts& ports,
                                    const std::optional<std::u16string>& folder) {
    return ports.availableVersion ? ports.availableVersion(folder) : std::nullopt;
}

bool InstalledRuntimeFound(const RuntimeBootstrapPorts& ports) {
    return Query(ports, std::nullopt).has_value();  // an empty version still counts
}

bool PrivateRuntimeFound(const RuntimeBootstrapPorts& ports) {
    const auto executableFolder = ports.executableFolder ? ports.executableFolder() : std::nullopt;
    if (!executableFolder) return false;
    // A private runtime counts only when msedgewebview2.exe exists in this folder and the folder
    // reports a non-empty version; for the installed runtime, an empty version is enough.
    const std::u16string privateFolder = *executableFolder + u"\\WebView2Runtime";
    if (!ports.isFile || !ports.isFile(privateFolder + u"\\msedgewebview2.exe")) return false;
    const auto version = Query(ports, privateFolder);
    return version && !version->empty();
}

MessageAnswer Show(const RuntimeBootstrapPorts& ports, const MessageBoxRequest& request) {
    // A missing showBox answers kClosed, which BootstrapBrowserRuntime treats as declining the
    // offer.
    return ports.showBox ? ports.showBox(request) : MessageAnswer::kClosed;
}

}  // namespace

MessageBoxRequest RuntimeOfferBox() {
    return {
        u"WebView2 Runtime is required to run this application.\n"
        u"يحتاج هذا التطبيق إلى WebView2 Runtime للتشغيل."
        u"\n\nWould you like to install it now?",
        u"Tavlin \u2014 Component Required", MessageIcon::kQuestion, MessageButtons::kYesNo};
}

MessageBoxRequest RuntimeProgressBox() {
    return {
        u"WebView2 Runtime is being downloaded and installed.\n"
        u"جاري تحميل وتثبيت WebView2 Runtime."
        u"\n\nPlease wait...",
        u"Installing...", MessageIcon::kInformation, MessageButtons::kOk};
}

MessageBoxRequest RuntimeDownloadFailedBox() {
    return {u"Failed to download WebView2 Runtime.\nPlease check your internet connection.",
            u"Download Error", MessageIcon::kError, MessageButtons::kOk};
}

MessageBoxRequest RuntimeInstallUnconfirmedBox() {
    return {u"WebView2 installation may have failed.\nPlease restart the application.",
            u"Installation", MessageIcon::kWarning, MessageButtons::kOk};
}

bool BootstrapBrowserRuntime(const RuntimeBootstrapPorts& ports,
                             const std::u16string& installerAddress) {
    // The installed runtime is queried only when no private runtime is found.
    if (PrivateRuntimeFound(ports) || InstalledRuntimeFound(ports)) return true;

    if (Show(ports, RuntimeOfferBox()) != MessageAnswer::kYes) return false;
    // The download starts once the user has closed this box.
    Show(ports, RuntimeProgressBox());

    const std::u16string installer =
        (ports.temporaryFolder ? ports.temporaryFolder() : std::u16string()) + kInstallerFileName;
    if (!ports.download || !ports.download(installerAddress, installer)) {
        Show(ports, RuntimeDownloadFailedBox());
        return false;
    }
    // Whether or not the installer could start, the runtime may be there now.
    if (ports.runAndWait) ports.runAndWait(installer);

    // Only the installed runtime is checked again, and the installer file is deleted only when
    // that check succeeds.
    if (InstalledRuntimeFound(ports)) {
        if (ports.deleteFile) ports.deleteFile(installer);
        return true;
    }
    // The installer stays in the temporary folder, for the user to run again.
    Show(ports, RuntimeInstallUnconfirmedBox());
    return false;
}
