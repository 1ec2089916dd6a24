// The player's entry point on Linux.

#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/startup.h"
#include "util/text.h"

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "The player needs a graphical display (DISPLAY or WAYLAND_DISPLAY).\n");
        return 1;
    }
    std::vector<std::u16string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(FromUtf8(argv[i]));
    return RunPlayerProgram(arguments);
}
