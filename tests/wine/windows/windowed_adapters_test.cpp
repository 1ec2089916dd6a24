// The Win32 windows and dialogs under Wine on a private X display: the splash found by its class
// and its pixels read back from the screen, a message box answered by a key, the UI loop's quit
// and cross-thread calls, the application window's paint and fullscreen round trip, and the
// printer dialog answered by a click, the diagnostic dialog's clipboard and page, and the
// Windows program's start-up up to the runtime check.

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "base/build_profile.h"
#include "diag/diagnostic_dialog_win.h"
#include "host/printer_dialog.h"
#include "host/printer_list.h"
#include "host/runtime_bootstrap.h"
#include "host/runtime_check.h"
#include "platform/app_window.h"
#include "platform/message_box.h"
#include "platform/splash.h"
#include "platform/ui_loop.h"
#include "platform/ui_thread.h"
#include "wine/windows/adapter_test_support.h"

namespace {

using namespace std::chrono_literals;

// Dispatches this thread's messages until done() or the time is up; returns done().
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (!done()) {
        if (GetTickCount64() >= deadline) return done();
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
}

// One pixel of the screen as the display shows it.
COLORREF ScreenPixel(int x, int y) {
    HDC screen = GetDC(nullptr);
    const COLORREF color = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return color;
}

bool Near(COLORREF color, int r, int g, int b, int tolerance = 24) {
    return std::abs(GetRValue(color) - r) <= tolerance &&
           std::abs(GetGValue(color) - g) <= tolerance &&
           std::abs(GetBValue(color) - b) <= tolerance;
}

class WindowedAdaptersTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("PELNOR_TEST_DISPLAY")) GTEST_SKIP() << "needs the private X display";
        RecordUiThread();
    }
};

TEST_F(WindowedAdaptersTest, SplashIsACentredLayeredTopMostWindowShowingTheImage) {
    ASSERT_TRUE(ShowSplash(700, 450));
    EXPECT_TRUE(ShowSplash(700, 450));  // a second call keeps the one shown
    HWND splash = FindWindowW(L"TavlinTransparentSplashClass", L"Tavlin Splash");
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(FindWindowExW(nullptr, splash, L"TavlinTransparentSplashClass", nullptr), nullptr);
    const LONG_PTR exStyle = GetWindowLongPtrW(splash, GWL_EXSTYLE);
    EXPECT_TRUE(exStyle & WS_EX_LAYERED);
    EXPECT_TRUE(exStyle & WS_EX_TOPMOST);
    EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW);
    RECT rect{};
    GetWindowRect(splash, &rect);
    // The 342 x 252 image keeps its size on a 1280 x 800 screen, centred.
    EXPECT_EQ(rect.right - rect.left, 342);
    EXPECT_EQ(rect.bottom - rect.top, 252);
    EXPECT_EQ(rect.left, (GetSystemMetrics(SM_CXSCREEN) - 342) / 2);
    EXPECT_EQ(rect.top, (GetSystemMetrics(SM_CYSCREEN) - 252) / 2);
    // The play button's red disc at the image's centre, the dark card below the title, and the
    // transparent corner showing what lies under the splash (not the card). The display may
    // take a moment to show the window on a loaded machine.
    const auto disc = [&] { return ScreenPixel(rect.left + 171, rect.top + 60); };
    EXPECT_TRUE(PumpUntil([&] { return Near(disc(), 233, 69, 96); })) << std::hex << disc();
    EXPECT_TRUE(Near(ScreenPixel(rect.left + 30, rect.top + 220), 27, 27, 46))
        << std::hex << ScreenPixel(rect.left + 30, rect.top + 220);
    EXPECT_FALSE(Near(ScreenPixel(rect.left, rect.top), 27, 27, 46, 8))
        << std::hex << ScreenPixel(rect.left, rect.top);
    CloseSplash();
    EXPECT_FALSE(IsSplashShown());
    EXPECT_FALSE(IsWindow(splash));
    CloseSplash();  // nothing to close
}

// Presses keys on the window titled `caption` once it is in front (bounded wait).
std::thread PressKeyOn(const wchar_t* caption, WORD key, std::atomic<bool>& found) {
    return std::thread([caption, key, &found] {
        for (int i = 0; i < 200 && !found; ++i) {
            HWND box = FindWindowW(nullptr, caption);
            if (box && IsWindowVisible(box)) {
                found = true;
                SetForegroundWindow(box);
                std::this_thread::sleep_for(300ms);
                INPUT inputs[2] = {};
                inputs[0].type = inputs[1].type = INPUT_KEYBOARD;
                inputs[0].ki.wVk = inputs[1].ki.wVk = key;
                inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
                SendInput(2, inputs, sizeof(INPUT));
                return;
            }
            std::this_thread::sleep_for(50ms);
        }
    });
}

TEST_F(WindowedAdaptersTest, MessageBoxIsAnsweredByAKey) {
    std::atomic<bool> found{false};
    std::thread presser = PressKeyOn(L"Pelnor question / \u0633\u0624\u0627\u0644", 'N', found);
    const MessageAnswer answer = ShowMessageBox(
        {u"Install the update now?\n\u062a\u062b\u0628\u064a\u062a "
         u"\u0627\u0644\u062a\u062d\u062f\u064a\u062b \u0627\u0644\u0622\u0646\u061f",
         u"Pelnor question / \u0633\u0624\u0627\u0644", MessageIcon::kQuestion,
         MessageButtons::kYesNo});
    presser.join();
    EXPECT_TRUE(found);
    EXPECT_EQ(answer, MessageAnswer::kNo);
}

TEST_F(WindowedAdaptersTest, UiLoopEndsWithTheFirstQuitAndRunsWorkFromOtherThreads) {
    std::atomic<bool> ranOnUiThread{false};
    std::thread worker([&] {
        const bool done = RunOnUiThreadAndWait([&] { ranOnUiThread = IsUiThread(); }, 5000);
        EXPECT_TRUE(done);
        PostUiQuit(5);
    });
    EXPECT_EQ(RunUiLoop(), 5);
    worker.join();
    EXPECT_TRUE(ranOnUiThread);
    // Of two quits asked for before a loop runs, the first wins and the second is dropped.
    PostUiQuit(7);
    PostUiQuit(9);
    EXPECT_EQ(RunUiLoop(), 7);
    // A quit a window procedure posts ends the loop too.
    PostQuitMessage(3);
    EXPECT_EQ(RunUiLoop(), 3);
}

TEST_F(WindowedAdaptersTest, AppWindowPaintsTheWaitingLineAndRestoresItsPlacementAfterFullscreen) {
    int resized = 0;
    bool destroyed = false;
    AppWindowEvents events;
    events.onResized = [&](int, int) { ++resized; };
    events.onDestroyed = [&] { destroyed = true; };
    auto window = CreateAppWindow(u"Player \u0645\u0634\u063a\u0644", 800, 500, events);
    ASSERT_NE(window, nullptr);
    HWND handle = static_cast<HWND>(window->NativeParent());
    window->Raise();
    const WindowGeometry before = window->Frame();
    EXPECT_EQ(before.width, 800);
    EXPECT_EQ(before.height, 500);

    // Black, with light text somewhere on the middle row of the client area.
    const auto litOnMiddleRow = [&] {
        POINT origin{0, 0};
        ClientToScreen(handle, &origin);
        const WindowGeometry client = window->ClientSize();
        int lit = 0;
        for (int x = 0; x < client.width; x += 2) {
            const COLORREF c = ScreenPixel(origin.x + x, origin.y + client.height / 2);
            if (GetRValue(c) > 100) ++lit;
        }
        return lit;
    };
    EXPECT_TRUE(PumpUntil([&] { return litOnMiddleRow() > 5; })) << "no waiting line";
    POINT origin{0, 0};
    ClientToScreen(handle, &origin);
    EXPECT_TRUE(Near(ScreenPixel(origin.x + 10, origin.y + 10), 0, 0, 0, 4));

    ASSERT_TRUE(window->EnterFullscreen(true));
    EXPECT_TRUE(window->IsFullscreen());
    PumpUntil([&] { return window->Frame().width == GetSystemMetrics(SM_CXSCREEN); }, 5000);
    const WindowGeometry full = window->Frame();
    EXPECT_EQ(full.width, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(full.height, GetSystemMetrics(SM_CYSCREEN));
    window->LeaveFullscreen(true, 0, 0);
    PumpUntil([&] { return window->Frame().width == before.width; }, 5000);
    const WindowGeometry after = window->Frame();
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
    EXPECT_GT(resized, 0);
    window->Destroy();
    EXPECT_TRUE(destroyed);
}

// Clicks on a point of the dialog once it is up, twice when `twice` (a double click).
std::thread ClickInDialog(int clientX, int clientY, bool twice, std::atomic<bool>& found) {
    return std::thread([=, &found] {
        for (int i = 0; i < 200 && !found; ++i) {
            HWND dialog = FindWindowW(L"TavlinPrinterDialog", nullptr);
            if (dialog && IsWindowVisible(dialog)) {
                found = true;
                std::this_thread::sleep_for(400ms);
                POINT point{clientX, clientY};
                ClientToScreen(dialog, &point);
                SetCursorPos(point.x, point.y);
                INPUT inputs[4] = {};
                for (auto& input : inputs) input.type = INPUT_MOUSE;
                inputs[0].mi.dwFlags = inputs[2].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
                inputs[1].mi.dwFlags = inputs[3].mi.dwFlags = MOUSEEVENTF_LEFTUP;
                SendInput(twice ? 4 : 2, inputs, sizeof(INPUT));
                return;
            }
            std::this_thread::sleep_for(50ms);
        }
    });
}

TEST_F(WindowedAdaptersTest, PrinterDialogListsTheSystemsPrintersAndReturnsTheDoubleClickedOne) {
    const auto printers = WebView::ListPrinters();
    const char* expected = std::getenv("PELNOR_TEST_PRINTERS");  // "name,name" from the CUPS side
    if (expected) {
        std::string names;
        for (const auto& p : printers)
            names += (names.empty() ? "" : ",") + std::string(p.name.begin(), p.name.end());
        EXPECT_EQ(names, expected);
    }
    ASSERT_GE(printers.size(), 2u) << "the run provides two printers";
    EXPECT_TRUE(printers[0].isDefault);
    const auto layout = WebView::printer_dialog::LayoutInPixels(
        WebView::printer_dialog::kBaseUnitX, WebView::printer_dialog::kBaseUnitY);
    std::atomic<bool> found{false};
    // The second row, by a double click.
    std::thread clicker = ClickInDialog(
        layout.list.x + 40, layout.list.y + WebView::printer_dialog::kRowHeight + 20, true, found);
    const std::u16string chosen = WebView::RunPrinterDialog({}, printers);
    clicker.join();
    EXPECT_TRUE(found);
    EXPECT_EQ(chosen, printers[1].name);

    // Cancel gives nothing.
    found = false;
    clicker = ClickInDialog(layout.cancelButton.x + 10, layout.cancelButton.y + 10, false, found);
    EXPECT_EQ(WebView::RunPrinterDialog({}, printers), u"");
    clicker.join();
}

}  // namespace

namespace {

std::u16string ClipboardText() {
    std::u16string text;
    if (!OpenClipboard(nullptr)) return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            for (; *chars; ++chars) text.push_back(static_cast<char16_t>(*chars));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

std::vector<std::wstring> DialogFiles() {
    wchar_t folder[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, folder);
    std::vector<std::wstring> files;
    WIN32_FIND_DATAW found{};
    HANDLE search =
        FindFirstFileW((std::wstring(folder) + L"TavlinPlayer.Diagnostic.*.hta").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return files;
    do {
        files.push_back(std::wstring(folder) + found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return files;
}

TEST(DiagnosticDialogTest, CodeStaysOnTheClipboardAndTheDialogPageIsStartedAfterTheProcessEnds) {
    if (!std::getenv("PELNOR_TEST_DISPLAY")) GTEST_SKIP() << "needs the private X display";
    for (const auto& file : DialogFiles()) DeleteFileW(file.c_str());
    const std::string code = "RVJSRElBR3x2MXx0cz0xNzAwfG1rPUFCQ0R8cmVhc29uPXx8RU5E";
    const auto run = wine_test::RunHelper({L"diagnostic", std::wstring(code.begin(), code.end())});
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(ClipboardText(), std::u16string(code.begin(), code.end()));
    const auto files = DialogFiles();
    ASSERT_EQ(files.size(), 1u);
    HANDLE file = CreateFileW(files[0].c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::u16string page(64 * 1024, u'\0');
    DWORD read = 0;
    ReadFile(file, page.data(), static_cast<DWORD>(page.size() * 2), &read, nullptr);
    CloseHandle(file);
    page.resize(read / 2);
    EXPECT_EQ(page.substr(0, 1), u"\xFEFF");
    EXPECT_NE(page.find(u"<hta:application"), std::u16string::npos);
    EXPECT_NE(page.find(std::u16string(code.begin(), code.end())), std::u16string::npos);
    EXPECT_NE(page.find(u"\u062e\u0637\u0623"), std::u16string::npos);  // the Arabic title
    DeleteFileW(files[0].c_str());
}

TEST(DiagnosticDialogTest, AProgramThatCannotStartIsReportedForTheFallbackBox) {
    EXPECT_FALSE(ShowDiagnosticWindow(u"<html></html>", L"C:\\no such folder\\mshta.exe"));
    EXPECT_NE(SystemDialogProgram().find(L"\\mshta.exe"), std::wstring::npos);
    for (const auto& file : DialogFiles()) DeleteFileW(file.c_str());
}

}  // namespace

namespace {

struct StartedProgram {
    HANDLE process = nullptr;
    ~StartedProgram() {
        if (!process) return;
        if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) TerminateProcess(process, 99);
        CloseHandle(process);
    }
    // The exit code once it ended within the time, or 259 (still running).
    DWORD WaitForExit(DWORD timeoutMs) {
        DWORD code = STILL_ACTIVE;
        if (WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0)
            GetExitCodeProcess(process, &code);
        return code;
    }
};

// A player built beside this test program (`relative` to its folder), started with no arguments
// (init mode).
void StartPlayer(StartedProgram& program, const wchar_t* relative = L"pelnor.exe") {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    path = path.substr(0, path.find_last_of(L'\\')) + L"\\" + relative;
    std::wstring commandLine = L"\"" + path + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &info)) {
        CloseHandle(info.hThread);
        program.process = info.hProcess;
    }
}

// The top-level window with this caption, waited for a bounded time.
HWND WaitForWindow(const std::u16string& caption, DWORD timeoutMs = 30000) {
    const std::wstring wide(caption.begin(), caption.end());
    HWND found = nullptr;
    PumpUntil([&] { return (found = FindWindowW(nullptr, wide.c_str())) != nullptr; }, timeoutMs);
    return found;
}

// Presses one button of a box, as a user clicking it does. The button is pressed through the
// box itself rather than by a keystroke: a keystroke goes to whichever window Wine deems in front
// at that instant, and with two programs' boxes on screen a late focus change once sent Enter to
// the other box. Answering boxes by key is covered by the message-box test. Returns whether the
// box went away.
bool AnswerBox(HWND box, int button) {
    // Wine on a loaded machine can take many seconds to set a box up or to take it down.
    constexpr DWORD kBoxLimitMs = 30000;
    if (!PumpUntil([&] { return IsWindowVisible(box) && GetDlgItem(box, button) != nullptr; },
                   kBoxLimitMs))
        return false;
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
    return PumpUntil([&] { return !IsWindow(box); }, kBoxLimitMs);
}

// The captions of the visible top-level windows of a process, for a failure message.
std::string WindowsOf(HANDLE process) {
    struct Search {
        DWORD processId;
        std::string captions;
    } search{GetProcessId(process), {}};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner != s->processId || !IsWindowVisible(window)) return TRUE;
            wchar_t caption[256] = {};
            GetWindowTextW(window, caption, 256);
            for (const wchar_t* c = caption; *c; ++c) s->captions += *c < 128 ? char(*c) : '?';
            s->captions += " | ";
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.captions.empty() ? "no visible window" : search.captions;
}

// Wine has no WebView2 runtime: with the real engine start-up offers to install it (declined
// here, so nothing is downloaded); with the stand-in engine it says the runtime is missing. The
// two boxes share their caption; their buttons tell them apart (Yes and No, or OK alone).
TEST(PlayerProgramTest, StartsUpToTheRuntimeCheckAndRefusesASecondInstance) {
    if (!std::getenv("PELNOR_TEST_DISPLAY")) GTEST_SKIP() << "needs the private X display";
    constexpr bool kOffered = PELNOR_REAL_BROWSER_ENGINE;
    StartedProgram first;
    StartPlayer(first);
    ASSERT_NE(first.process, nullptr);
    const HWND runtimeBox =
        WaitForWindow(kOffered ? RuntimeOfferBox().caption : RuntimeMissingCaption());
    ASSERT_NE(runtimeBox, nullptr) << "no runtime box";
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(runtimeBox) != FALSE; }, 30000))
        << "the runtime box never showed";
    EXPECT_EQ(GetDlgItem(runtimeBox, IDYES) != nullptr, kOffered)
        << (kOffered ? "no install offer" : "an install offer without the real engine");
    // The splash came up before the check and is still there behind the box.
    EXPECT_NE(FindWindowW(L"TavlinTransparentSplashClass", nullptr), nullptr);

    StartedProgram second;
    StartPlayer(second);
    ASSERT_NE(second.process, nullptr);
    HWND runningBox = WaitForWindow(TheBuildProfile().productName);
    ASSERT_NE(runningBox, nullptr) << "no already-running box";
    ASSERT_TRUE(AnswerBox(runningBox, IDOK)) << "the already-running box stayed";
    EXPECT_EQ(second.WaitForExit(15000), 0u) << WindowsOf(second.process);  // a refusal

    ASSERT_TRUE(AnswerBox(runtimeBox, kOffered ? IDNO : IDOK))
        << "the runtime box stayed: " << WindowsOf(first.process);
    EXPECT_EQ(first.WaitForExit(15000), 1u) << WindowsOf(first.process);  // start-up failed
}

bool FileExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The program built from the test tenant, whose runtime installer address is the loopback server
// the native test starts: Yes on the offer, OK on the progress box, the stand-in installer
// downloaded into the temporary folder and started (it records that it ran beside itself), then
// the warning, since Wine still has no runtime, and start-up fails.
TEST(RuntimeInstallTest, DownloadsAndStartsTheInstallerFromTheTenantAddress) {
    if (!std::getenv("PELNOR_TEST_DISPLAY") || !std::getenv("PELNOR_TEST_INSTALLER_SERVED"))
        GTEST_SKIP() << "needs the private X display and the loopback installer server";
    wchar_t temporary[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temporary), 0u);
    const std::wstring installer = std::wstring(temporary) + L"WebView2Installer.exe";
    const std::wstring marker = std::wstring(temporary) + L"installer-ran.txt";
    DeleteFileW(installer.c_str());
    DeleteFileW(marker.c_str());

    StartedProgram player;
    StartPlayer(player, L"loopback-tenant\\pelnor.exe");
    ASSERT_NE(player.process, nullptr);
    const HWND offer = WaitForWindow(RuntimeOfferBox().caption);
    ASSERT_NE(offer, nullptr) << "no offer box";
    EXPECT_FALSE(FileExists(installer)) << "downloaded before the user agreed";
    ASSERT_TRUE(AnswerBox(offer, IDYES)) << "the offer stayed";
    const HWND progress = WaitForWindow(RuntimeProgressBox().caption);
    ASSERT_NE(progress, nullptr) << "no progress box";
    EXPECT_FALSE(FileExists(installer)) << "downloaded before the progress box was closed";
    ASSERT_TRUE(AnswerBox(progress, IDOK)) << "the progress box stayed";
    const HWND warning = WaitForWindow(RuntimeInstallUnconfirmedBox().caption, 60000);
    ASSERT_NE(warning, nullptr) << "no warning after the installer";
    EXPECT_TRUE(FileExists(installer)) << "the installer is not in the temporary folder";
    EXPECT_TRUE(FileExists(marker)) << "the installer did not run";
    ASSERT_TRUE(AnswerBox(warning, IDOK)) << "the warning stayed";
    EXPECT_EQ(player.WaitForExit(15000), 1u) << WindowsOf(player.process);  // no runtime
    EXPECT_TRUE(FileExists(installer)) << "the installer is kept for another try";
    DeleteFileW(installer.c_str());
    DeleteFileW(marker.c_str());
}

}  // namespace
