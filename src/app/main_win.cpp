// The player's entry point on Windows.

#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/player_app.h"
#include "app/process_wiring.h"
#include "platform/system_platform.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // The UI thread is a single-threaded apartment, as the browser control and dialogs need.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::vector<std::u16string> arguments;
    int count = 0;
    if (wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i) {
            const std::wstring argument = argv[i];
            arguments.emplace_back(argument.begin(), argument.end());
        }
        LocalFree(argv);
    }
    int exitCode = 1;
    {
        SystemPlatform platform;
        PlayerApp app(platform, ProcessStartupSteps(), ProcessSession());
        exitCode = app.Run(arguments);
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return exitCode;
}
