/*
 * Runs and supervises child processes for the printing end-to-end tests, and builds a private X
 * server, a private CUPS scheduler and xdotool/ImageMagick helpers on top of them. Process forks
 * with stdout and stderr sent to a log and puts each child in its own process group, so Stop can
 * signal the child and its descendants together. Run wraps one Process to run a command to its end
 * and collect its output. XServer and PrivateCups each own one long-running Process. The window,
 * input and screenshot helpers all go through Run with the X environment the caller passes.
 */
#include "e2e/print/e2e_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

bool WaitUntil(const std::function<bool()>& condition, milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        // The condition is checked before the deadline, so a zero limit still gets one check and a
        // condition that already holds returns at once.
        if (condition()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(milliseconds(50));
    }
}

void Pause(milliseconds time) {
    std::this_thread::sleep_for(time);
}

std::string ReadFile(const std::string& path) {
    // A file that is missing or unreadable gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WriteFile(const std::string& path, const std::string& text) {
    // Truncates any earlier content; the result is false when opening or writing failed.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

bool FileExists(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error);
}

std::string ArtefactFolder(const std::string& testName) {
    const fs::path folder = fs::path(PELNOR_E2E_ARTEFACTS) / "print" / testName;
    std::error_code error;
    // Removes the previous run's artefacts, so the folder holds only this test's files; errors are
    // ignored.
    fs::remove_all(folder, error);
    fs::create_directories(folder, error);
    return folder.string();
}

std::map<std::string, std::string> Merge(std::map<std::string, std::string> a,
                                         const std::map<std::string, std::string>& b) {
    // On a key present in both maps, b's value wins; a is taken by value so the caller's map stays
    // as it was.
    for (const auto& [k, v] : b) a[k] = v;
    return a;
}

// ---- processes

Process::~Process() {
    Stop();
}

bool Process::Start(const std::vector<std::string>& argv,
                    const std::map<std::string, std::string>& env, const std::string& logPath,
                    int extraFd) {
    if (argv.empty()) return false;
    logPath_ = logPath;
    exitCode_.reset();

    // Everything the child needs is prepared before fork: the child only calls
    // async-signal-safe functions.
    std::map<std::string, std::string> all;
    // The child's environment is the inherited one with env laid over it. Building it in a map
    // drops duplicate names and lets an entry in env replace an inherited one.
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq) all[std::string(*e, static_cast<std::size_t>(eq - *e))] = eq + 1;
    }
    for (const auto& [k, v] : env) all[k] = v;
    std::vector<std::string> envText;
    for (const auto& [k, v] : all) envText.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : envText) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& s : args) argp.push_back(s.data());
    argp.push_back(nullptr);

    // O_CLOEXEC keeps these descriptors out of the program. The dup2 calls in the child make fresh
    // descriptors without that flag, so the program still gets the log on stdout and stderr.
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log < 0) return false;
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);

    const pid_t pid = fork();
    if (pid < 0) {
        close(log);
        if (devNull >= 0) close(devNull);
        return false;
    }
    if (pid == 0) {
        // setpgid is called here and again in the parent, so the group exists whichever process
        // runs first.
        setpgid(0, 0);  // own group, so that Stop also ends the child's children
        // Ends with the test process even when that is killed from outside (a time-out).
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (devNull >= 0) dup2(devNull, 0);
        dup2(log, 1);
        dup2(log, 2);
        if (extraFd >= 0) {
            // dup2(3, 3) would leave the close-on-exec flag set, so when the descriptor already is
            // 3 its flag is cleared directly.
            if (extraFd == 3) {
                fcntl(3, F_SETFD, 0);
            } else {
                dup2(extraFd, 3);
            }
        }
        execvpe(argp[0], argp.data(), envp.data());
        // Reached only when exec failed; 127 is the shell's code for a command that could not be
        // run.
        _exit(127);
    }
    setpgid(pid, pid);
    close(log);
    if (devNull >= 0) close(devNull);
    pid_ = pid;
    return true;
}

std::optional<int> Process::Wait(milliseconds limit) {
    // The exit code is kept, so a second Wait, or one after Running saw the end, returns it
    // without calling waitpid.
    if (exitCode_) return exitCode_;
    if (pid_ <= 0) return std::nullopt;
    int status = 0;
    const bool ended = WaitUntil(
        [&] {
            const pid_t r = waitpid(pid_, &status, WNOHANG);
            // A failing waitpid also ends the wait; status then stays 0, which reads as exit code
            // 0.
            return r == pid_ || r < 0;
        },
        limit);
    if (!ended) return std::nullopt;
    // A signal death reads as 128 plus the signal, e.g. SIGKILL (9) gives 137.
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    pid_ = -1;
    return exitCode_;
}

bool Process::Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == 0) return true;
    // A process ended by a signal reads as 128 + the signal, as in a shell.
    if (r == pid_)
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    else
        exitCode_ = -1;
    pid_ = -1;
    return false;
}

void Process::Stop() {
    if (pid_ <= 0) return;
    const pid_t group = pid_;
    // A negative pid sends the signal to the whole process group that Start created.
    kill(-group, SIGTERM);
    // Allows up to 3 s for SIGTERM to end the child, then up to 3 s more after SIGKILL.
    if (!Wait(milliseconds(3000))) {
        kill(-group, SIGKILL);
        Wait(milliseconds(3000));
    }
    kill(-group, SIGKILL);  // helpers the child left behind in its group
}

CommandResult Run(const std::vector<std::string>& argv,
                  const std::map<std::string, std::string>& env, milliseconds limit) {
    // The pid and an atomic counter make each log name unique, also between parallel Run calls and
    // between test processes.
    static std::atomic<int> counter{0};
    const std::string log =
        (fs::temp_directory_path() /
         ("pelnor-e2e-run-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".log"))
            .string();
    CommandResult result;
    Process process;
    // If the command cannot be started, the result keeps exit code -1 and empty output.
    if (!process.Start(argv, env, log)) return result;
    const auto code = process.Wait(limit);
    // A command that runs past the limit is stopped and reported as -1, but whatever it logged is
    // still returned.
    if (!code) process.Stop();
    result.exitCode = code.value_or(-1);
    result.output = ReadFile(log);
    std::error_code error;
    fs::remove(log, error);
    return result;
}

// ---- X server

bool XServer::Start(const std::string& folder) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    const bool started = process_.Start(
        {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"},
        {}, folder + "/xvfb.log", fds[1]);
    // The parent closes its copy of the write end, so a read returns 0 (end of file) once Xvfb
    // closes or exits without writing a number.
    close(fds[1]);
    if (!started) {
        close(fds[0]);
        return false;
    }
    // Xvfb writes the display number it chose, then a line break.
    std::string number;
    const auto deadline = Clock::now() + milliseconds(10000);
    // Reads until a line break arrives or 10 s pass, polling in 100 ms steps; e.g. "1\n" gives
    // display ":1".
    while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[32];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        number.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) return false;
    display_ = ":" + number.substr(0, number.find('\n'));
    return true;
}

// ---- CUPS

PrivateCups::~PrivateCups() {
    // The scheduler is stopped before its folder tree is removed.
    process_.Stop();
    if (!root_.empty()) {
        std::error_code error;
        fs::remove_all(root_, error);
    }
}

bool PrivateCups::Start(const std::string& folder) {
    // The scheduler's filters run as the lp user and need to reach the spool and output
    // folders, hence a short, world-traversable root under /tmp (the socket path is short too).
    char pattern[] = "/tmp/pelnor-cups-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    root_ = pattern;
    // mkdtemp creates the folder readable only by its owner; 0755 lets other users pass through
    // it.
    chmod(root_.c_str(), 0755);
    for (const char* sub : {"etc", "spool", "cache", "state", "tmp", "log", "out"}) {
        fs::create_directories(root_ + "/" + sub);
    }
    // Like the system /tmp: anyone may create files, with the sticky bit set.
    chmod((root_ + "/tmp").c_str(), 01777);
    chmod((root_ + "/out").c_str(), 0777);
    std::error_code error;
    fs::copy("/etc/cups", root_ + "/etc",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    // Queue, class and option files copied from the system configuration are dropped, so the
    // private scheduler starts without any queues.
    fs::remove(root_ + "/etc/printers.conf", error);
    fs::remove(root_ + "/etc/classes.conf", error);
    fs::remove(root_ + "/etc/lpoptions", error);
    socket_ = root_ + "/cups.sock";

    const std::string files = "SystemGroup root\nServerRoot " + root_ + "/etc\nRequestRoot " +
                              root_ + "/spool\nCacheDir " + root_ + "/cache\nStateDir " + root_ +
                              "/state\nTempDir " + root_ + "/tmp\nAccessLog " + root_ +
                              "/log/access_log\nErrorLog " + root_ + "/log/error_log\nPageLog " +
                              root_ + "/log/page_log\nFileDevice Yes\n";
    // The scheduler listens only on the socket under the root, with browsing and the web interface
    // switched off.
    const std::string daemon = "LogLevel info\nListen " + socket_ +
                               "\nBrowsing No\nWebInterface No\nDefaultAuthType Basic\n"
                               "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                               "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                               "  </Limit>\n</Policy>\n";
    if (!WriteFile(root_ + "/etc/cups-files.conf", files) ||
        !WriteFile(root_ + "/etc/cupsd.conf", daemon)) {
        return false;
    }
    if (!process_.Start({"/usr/sbin/cupsd", "-f", "-c", root_ + "/etc/cupsd.conf", "-s",
                         root_ + "/etc/cups-files.conf"},
                        {}, folder + "/cupsd.log")) {
        return false;
    }
    return WaitUntil(
        [&] {
            // Ready means the socket exists and lpstat -r, sent to this scheduler through Env,
            // exits with 0; the check may take up to 15 s.
            return FileExists(socket_) &&
                   Run({"lpstat", "-r"}, Env(), milliseconds(3000)).exitCode == 0;
        },
        milliseconds(15000));
}

std::string PrivateCups::OutputPath(const std::string& name) const {
    // E.g. queue "PelnorPDF" writes its jobs to <root>/out/PelnorPDF.prn.
    return root_ + "/out/" + name + ".prn";
}

std::string PrivateCups::ErrorLog() const {
    return ReadFile(root_ + "/log/error_log");
}

bool PrivateCups::AddPdfQueue(const std::string& name) {
    // The PPD file itself: naming a driver model ("-m") needs cups-driverd, which the
    // scheduler-only package does not bring.
    return Run({"lpadmin", "-p", name, "-E", "-v", "file://" + OutputPath(name), "-P",
                "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd"},
               Env())
               .exitCode == 0;
}

bool PrivateCups::RemoveQueue(const std::string& name) {
    return Run({"lpadmin", "-x", name}, Env()).exitCode == 0;
}

bool PrivateCups::SetDefault(const std::string& name) {
    return Run({"lpadmin", "-d", name}, Env()).exitCode == 0;
}

// ---- X input and screenshots

std::vector<std::string> VisibleWindows(const std::map<std::string, std::string>& env,
                                        const std::string& titlePattern) {
    const auto r = Run({"xdotool", "search", "--onlyvisible", "--name", titlePattern}, env,
                       milliseconds(3000));
    std::vector<std::string> windows;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
            windows.push_back(line);
    return windows;
}

std::optional<std::string> FindWindow(const std::map<std::string, std::string>& env,
                                      const std::string& title, milliseconds limit) {
    std::string found;
    WaitUntil(
        [&] {
            // The title is anchored at both ends, so only a whole-title match counts; it is still
            // a regular expression, so characters with a special meaning in a regex take that
            // meaning.
            const auto windows = VisibleWindows(env, "^" + title + "$");
            if (!windows.empty()) found = windows.front();
            return !found.empty();
        },
        limit);
    if (found.empty()) return std::nullopt;
    return found;
}

std::optional<WindowGeometry> GetGeometry(const std::map<std::string, std::string>& env,
                                          const std::string& window) {
    const auto r = Run({"xdotool", "getwindowgeometry", "--shell", window}, env);
    if (r.exitCode != 0) return std::nullopt;
    WindowGeometry g;
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        // Lines of the --shell output take the form KEY=value; any line without '=' is skipped.
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        // Keys that are missing leave their field at 0, and atoi turns a value that is not a
        // number into 0.
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") g.x = value;
        if (key == "Y") g.y = value;
        if (key == "WIDTH") g.width = value;
        if (key == "HEIGHT") g.height = value;
    }
    return g;
}

bool Key(const std::map<std::string, std::string>& env, const std::string& window,
         const std::string& keys) {
    // Without a window manager the focus is ours to give. Keys go to whatever has the focus,
    // so none are typed when the window could not take it (it has gone, say): they would land
    // in another program's window.
    if (Run({"xdotool", "windowfocus", window}, env, milliseconds(3000)).exitCode != 0)
        return false;
    // Keys are sent 40 ms apart.
    return Run({"xdotool", "key", "--delay", "40", keys}, env).exitCode == 0;
}

bool Click(const std::map<std::string, std::string>& env, int x, int y, int count) {
    // --sync waits until the pointer has arrived, then button 1 is clicked count times, 80 ms
    // apart.
    return Run({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click",
                "--repeat", std::to_string(count), "--delay", "80", "1"},
               env)
               .exitCode == 0;
}

bool Screenshot(const std::map<std::string, std::string>& env, const std::string& path) {
    // Both the exit code and the file's presence must confirm the screenshot.
    return Run({"import", "-window", "root", path}, env).exitCode == 0 && FileExists(path);
}

std::optional<Rgb> PixelAt(const std::string& imagePath, int x, int y) {
    const auto r = Run({"convert", imagePath, "-crop",
                        "1x1+" + std::to_string(x) + "+" + std::to_string(y), "txt:-"});
    if (r.exitCode != 0) return std::nullopt;
    // The txt: output gives the colour as " #RRGGBB"; at least eight characters from the space on
    // are needed for six hex digits. E.g. "#1A2B3C" gives r 26, g 43, b 60.
    const auto hash = r.output.find(" #");
    if (hash == std::string::npos || hash + 8 > r.output.size()) return std::nullopt;
    const std::string hex = r.output.substr(hash + 2, 6);
    Rgb c;
    c.r = std::stoi(hex.substr(0, 2), nullptr, 16);
    c.g = std::stoi(hex.substr(2, 2), nullptr, 16);
    c.b = std::stoi(hex.substr(4, 2), nullptr, 16);
    return c;
}

namespace {

double Brightness(const std::string& imagePath, int x, int y, int width, int height,
                  const char* statistic) {
    // The crop geometry is WIDTHxHEIGHT+X+Y, e.g. "600x120+100+100". The region is turned to grey
    // and the fx statistic is printed as a number from 0 to 1.
    const auto r =
        Run({"convert", imagePath, "-crop",
             std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" +
                 std::to_string(y),
             "-colorspace", "Gray", "-format", std::string("%[fx:") + statistic + "]", "info:"});
    if (r.exitCode != 0) return -1;
    try {
        return std::stod(r.output);
    } catch (...) {
        return -1;
    }
}

}  // namespace

double MaxBrightness(const std::string& imagePath, int x, int y, int width, int height) {
    return Brightness(imagePath, x, y, width, height, "maxima");
}

double MinBrightness(const std::string& imagePath, int x, int y, int width, int height) {
    return Brightness(imagePath, x, y, width, height, "minima");
}

}  // namespace e2e
