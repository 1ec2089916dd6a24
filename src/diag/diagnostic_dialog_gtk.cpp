#include <fcntl.h>
#include <gtk/gtk.h>
#include <spawn.h>
#include <unistd.h>

#include "diag/diagnostic_dialog.h"
#include "platform/executable_path.h"
#include "platform/message_box.h"
#include "util/text.h"

extern char** environ;

namespace {

// Starts the dialog program in a session of its own with no inherited descriptors beyond
// /dev/null, and does not wait for it.
bool StartDialogProcess(const std::string& title, const std::string& code,
                        const std::string& page) {
    const std::string program = (ExecutableFolder() / "tavlin-dialog").string();
    if (access(program.c_str(), X_OK) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(title.c_str()),
                    const_cast<char*>(code.c_str()), const_cast<char*>(page.c_str()), nullptr};
    pid_t pid = 0;
    const int result = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return result == 0;
}

// Without the dialog process the code goes on the clipboard from here, beside a plain box.
void ShowFallbackBox(std::u16string_view title, std::u16string_view text, const std::string& code) {
    if (!gtk_init_check(nullptr, nullptr)) return;
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, code.c_str(), -1);
    ShowMessageBox({std::u16string(text), std::u16string(title), MessageIcon::kError});
    gtk_clipboard_store(clipboard);
}

}  // namespace

void ShowDiagnosticDialog(std::u16string_view title, std::u16string_view message,
                          std::u16string_view messageArabic, std::string_view code) {
    RunShutdownHookOnce();
    const std::string titleText = ToUtf8(title);
    const std::string codeText(code);
    const std::string page = ToUtf8(BuildDiagnosticPage(title, message, messageArabic, code));
    if (!StartDialogProcess(titleText, codeText, page))
        ShowFallbackBox(title, DiagnosticFallbackText(message, messageArabic, code), codeText);
    // The browser hosts are released already; skip static destructors of GTK and WebKit.
    _exit(0);
}
