#pragma once
// The steps of the Windows diagnostic dialog, for its tests.

#include <string>
#include <string_view>

// Puts the text on the clipboard as Unicode text (kept by the system after the process ends).
bool PutTextOnClipboard(std::u16string_view text);

// Writes the page as an HTML application in the temporary folder; its path, or empty.
std::wstring WriteDialogApplication(std::u16string_view page);

// Starts a process detached from this one, without waiting; false when it cannot start.
bool StartDetachedProcess(const std::wstring& commandLine);

// Writes the page and starts the program on it; false when either fails (the caller then shows
// the plain box).
bool ShowDiagnosticWindow(std::u16string_view page, const std::wstring& program);

// The system's HTML application host (mshta.exe in the system folder).
std::wstring SystemDialogProgram();
