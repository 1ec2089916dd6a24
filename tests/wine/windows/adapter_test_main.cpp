// The Win32 adapter tests' entry point: GoogleTest, or one helper mode when started by a test
// as a second process.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/scheme_registration.h"
#include "diag/diagnostic_dialog.h"
#include "host/printer_dialog.h"
#include "platform/instance_lock.h"
#include "service/device_identity.h"
#include "util/text.h"
#include "wine/windows/adapter_test_support.h"

namespace wine_test {

namespace {

// Wraps one argument in double quotes and puts a backslash before each embedded quote, so the
// child's command-line parsing hands it back as a single argument; for example a"b becomes "a\"b".
std::wstring Quote(const std::wstring& argument) {
    std::wstring quoted = L"\"";
    for (const wchar_t c : argument) {
        if (c == L'"') quoted += L'\\';
        quoted += c;
    }
    return quoted + L"\"";
}

// Widens each wchar_t to a char16_t and converts the result to UTF-8; wchar_t is 16 bits on
// Windows, so surrogate pairs pass through unchanged.
std::string Narrow(std::wstring_view text) {
    return ToUtf8(std::u16string(text.begin(), text.end()));
}

}  // namespace

ChildResult RunHelper(const std::vector<std::wstring>& arguments, DWORD timeoutMs) {
    ChildResult result;
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    // A length of zero is a failure, and a length of MAX_PATH means the path was cut short; in
    // either case no child is started and started stays false.
    if (length == 0 || length >= MAX_PATH) return result;
    std::wstring commandLine = Quote(self) + L" --helper";
    for (const auto& argument : arguments) commandLine += L" " + Quote(argument);

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    // Both ends are created inheritable, and the next call clears the flag on the read end, so
    // only the write end passes to the child.
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return result;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    // Handle inheritance is TRUE so the child receives the pipe's write end along with this
    // process's stderr and stdin.
    result.started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                    nullptr, &startup, &process);
    // The parent must close its copy of the write end before reading; otherwise a writer stays
    // open after the child exits and ReadFile never reaches end of file.
    CloseHandle(writeEnd);
    if (result.started) {
        char buffer[4096];
        DWORD read = 0;
        // Reads until the child's end closes, when ReadFile fails or returns zero bytes; this
        // blocks while the child keeps writing, so timeoutMs only starts counting once the output
        // has ended.
        while (ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) && read > 0) {
            result.output.append(buffer, read);
        }
        // A child still running after timeoutMs is killed with exit code 99 and given up to 5 s to
        // end, so exitCode then normally reads 99.
        if (WaitForSingleObject(process.hProcess, timeoutMs) != WAIT_OBJECT_0) {
            TerminateProcess(process.hProcess, 99);
            WaitForSingleObject(process.hProcess, 5000);
        }
        GetExitCodeProcess(process.hProcess, &result.exitCode);
        // The child's C library writes its line ends as CR LF.
        std::erase(result.output, '\r');
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(readEnd);
    return result;
}

// Helpers answer through the exit code and standard output.
int RunHelperMode(int argc, wchar_t** argv) {
    // argv[1] is "--helper", so the mode is the next argument; when there is no mode, the empty
    // string matches no mode and the exit code is 2.
    const std::wstring mode = argc > 2 ? argv[2] : L"";
    // Codes 10, 11 and 12 mean acquired, already running and failed, and the lock test compares
    // against them; the lock object is destroyed when this function returns.
    if (mode == L"lock" && argc > 3) {
        const auto lock = AcquireInstanceLock(Narrow(argv[3]));
        switch (lock->state()) {
            case InstanceLock::State::kAcquired:
                return 10;
            case InstanceLock::State::kAlreadyRunning:
                return 11;
            case InstanceLock::State::kFailed:
                return 12;
        }
    }
    // Registers argv[3] as the scheme for the executable path argv[4], answering 0 on success and
    // 1 on failure.
    if (mode == L"register" && argc > 4) {
        const std::wstring scheme = argv[3];
        return RegisterUrlScheme(std::u16string(scheme.begin(), scheme.end()),
                                 u"Tavlin Desktop Player", std::filesystem::path(argv[4]))
                   ? 0
                   : 1;
    }
    // Prints the key and the name on two lines; the device test builds the same two lines in its
    // own process and compares them.
    if (mode == L"device-key") {
        std::printf("%s\n", ToUtf8(DeviceKey()).c_str());
        std::printf("%s\n", ToUtf8(DeviceName()).c_str());
        return 0;
    }
    // Shows the diagnostic dialog with the link-error title, the English and Arabic messages, and
    // the code given as argv[3].
    if (mode == L"diagnostic" && argc > 3) {
        const std::string code = Narrow(argv[3]);
        ShowDiagnosticDialog(kLinkErrorTitle, kLinkErrorMessage, kLinkErrorMessageArabic, code);
    }
    if (mode == L"printer-dialog") {
        // For a look by hand: the dialog over the printer names given (the first as default).
        std::vector<std::u16string> names;
        // Each argument after the mode becomes one printer name, widened from wchar_t to char16_t.
        for (int i = 3; i < argc; ++i) names.emplace_back(argv[i], argv[i] + wcslen(argv[i]));
        const auto chosen = WebView::RunPrinterDialog(
            {}, WebView::OrderPrinters(names, names.empty() ? u"" : names.front()));
        std::printf("%s\n", ToUtf8(chosen).c_str());
        return 0;
    }
    // Answers any unknown mode, and any mode called without its required arguments.
    return 2;
}

}  // namespace wine_test

int wmain(int argc, wchar_t** argv) {
    // Only a first argument of exactly "--helper" takes the helper path, and this check runs
    // before GoogleTest parses the arguments.
    if (argc > 1 && std::wstring(argv[1]) == L"--helper") {
        return wine_test::RunHelperMode(argc, argv);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
