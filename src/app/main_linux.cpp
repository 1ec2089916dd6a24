// The player's entry point on Linux.

#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line_info.h"
#include "app/player_app.h"
#include "app/process_wiring.h"
#include "base/build_profile.h"
#include "platform/system_platform.h"
#include "util/text.h"
#include "util/timing_marks.h"

namespace {

// A start-up benchmark names a file in PELNOR_TIMING_FILE; each marked moment is appended as
// "<monotonic nanoseconds> <event>", on the clock the benchmark reads when it starts us.
void AttachTimingFileIfAsked() {
    const char* path = std::getenv("PELNOR_TIMING_FILE");
    if (!path || !*path) return;
    std::FILE* file = std::fopen(path, "a");
    if (!file) return;
    AttachTimingSink([file](std::string_view event) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::fprintf(file, "%lld %.*s\n",
                     static_cast<long long>(std::chrono::nanoseconds(now).count()),
                     static_cast<int>(event.size()), event.data());
        std::fflush(file);
    });
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::u16string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(FromUtf8(argv[i]));

    // --help and --version answer on the terminal, without a display or a window.
    const BuildProfile& profile = TheBuildProfile();
    if (const auto request = ChooseInfoRequest(arguments, profile.schemeName)) {
        const std::string text =
            InfoText(*request, {"pelnor", ToUtf8(profile.productName), ToUtf8(profile.version),
                                ToUtf8(profile.companyName), ToUtf8(profile.schemeName)});
        std::fputs(text.c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr,
                     "The player needs a graphical display (DISPLAY or WAYLAND_DISPLAY).\n");
        return 1;
    }
    AttachTimingFileIfAsked();
    MarkTiming("step display-open");
    SystemPlatform platform;
    PlayerApp app(platform, ProcessStartupSteps(), ProcessSession(), profile);
    return app.Run(arguments);
}
