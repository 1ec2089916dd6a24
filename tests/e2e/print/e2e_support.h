#pragma once
// Helpers of the printing end-to-end tests: child processes with deadlines, a private X server,
// a private CUPS scheduler with PDF queues, xdotool input and screenshots. Everything a test
// starts is stopped by the destructors, and every wait is bounded.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Polls the condition every 50 ms until it holds or the time is up.
bool WaitUntil(const std::function<bool()>& condition, milliseconds limit);
// A short pause for an animation or a repaint (never used to wait for an outcome).
void Pause(milliseconds time);

std::string ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::string& text);
bool FileExists(const std::string& path);

// A fresh folder for one test's artefacts under the build tree (kept after the test).
std::string ArtefactFolder(const std::string& testName);

struct CommandResult {
    int exitCode = -1;   // -1 when it did not end in time or could not start
    std::string output;  // stdout and stderr
};

// Runs a command to its end (killed after the limit) with extra environment variables.
CommandResult Run(const std::vector<std::string>& argv,
                  const std::map<std::string, std::string>& env = {},
                  milliseconds limit = milliseconds(20000));

// A child process whose stdout and stderr go to a log file.
class Process {
public:
    Process() = default;
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // extraFd, when not -1, is given to the child as file descriptor 3.
    bool Start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::string& logPath, int extraFd = -1);
    // Waits for the end; the exit code, or nullopt when it did not end in time.
    std::optional<int> Wait(milliseconds limit);
    bool Running();
    // SIGTERM, then SIGKILL after a short grace time.
    void Stop();
    std::string Log() const { return ReadFile(logPath_); }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::optional<int> exitCode_;
    std::string logPath_;
};

// A private X server (1280 x 800, 24 bit) on a free display.
class XServer {
public:
    bool Start(const std::string& folder);
    const std::string& Display() const { return display_; }
    std::map<std::string, std::string> Env() const { return {{"DISPLAY", display_}}; }

private:
    Process process_;
    std::string display_;
};

// A private CUPS scheduler on its own socket, with its own configuration, spool and logs; the
// system's scheduler is never touched.
class PrivateCups {
public:
    ~PrivateCups();
    bool Start(const std::string& folder);
    // CUPS_SERVER for libcups and the command-line tools.
    std::map<std::string, std::string> Env() const { return {{"CUPS_SERVER", socket_}}; }
    // A queue from the Generic PDF printer's PPD whose jobs land in its output file.
    bool AddPdfQueue(const std::string& name);
    bool RemoveQueue(const std::string& name);
    bool SetDefault(const std::string& name);
    std::string OutputPath(const std::string& name) const;
    std::string ErrorLog() const;

private:
    Process process_;
    std::string root_;
    std::string socket_;
};

struct WindowGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// xdotool on the given display.
// The visible windows whose title matches the pattern, as X window ids. Only xdotool's id
// lines count: what it prints on stderr about windows that vanished mid-search is not a window.
std::vector<std::string> VisibleWindows(const std::map<std::string, std::string>& env,
                                        const std::string& titlePattern);
std::optional<std::string> FindWindow(const std::map<std::string, std::string>& env,
                                      const std::string& title, milliseconds limit);
std::optional<WindowGeometry> GetGeometry(const std::map<std::string, std::string>& env,
                                          const std::string& window);
bool Key(const std::map<std::string, std::string>& env, const std::string& window,
         const std::string& keys);
bool Click(const std::map<std::string, std::string>& env, int x, int y, int count = 1);
// A screenshot of the whole screen; false when it could not be taken.
bool Screenshot(const std::map<std::string, std::string>& env, const std::string& path);

struct Rgb {
    int r = -1;
    int g = -1;
    int b = -1;
    bool operator==(const Rgb&) const = default;
};
// The colour of one pixel of a screenshot.
std::optional<Rgb> PixelAt(const std::string& imagePath, int x, int y);
// The brightest and the darkest grey level (0 to 1) inside a rectangle of a screenshot; -1
// when unreadable.
double MaxBrightness(const std::string& imagePath, int x, int y, int width, int height);
double MinBrightness(const std::string& imagePath, int x, int y, int width, int height);

std::map<std::string, std::string> Merge(std::map<std::string, std::string> a,
                                         const std::map<std::string, std::string>& b);

}  // namespace e2e
