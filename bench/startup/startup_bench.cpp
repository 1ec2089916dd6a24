// Start-up benchmark: the player against a bare WebKitGTK window of our own, loading the same
// address from the same demo platform service, started in turn on one private X server; and
// against that bare window given the player's page (its document scripts and frame page), which
// tells what the page costs from what the player adds.
//
// For each case (portal, lesson page, PDF, video) and round it starts the programs from cold
// (a fresh HOME each time) and measures, from the moment before the process is created:
//   load     the top-level page's load finished (the programs mark it in PELNOR_TIMING_FILE)
//   visible  the content's own look fills the screen (sampled from the X server every ~8 ms)
//   rss      the whole process tree's resident memory 3 s after the load finished
// and prints medians of each program and the medians of the pair-by-pair ratios of the player to
// each reference.
//
// Run by hand, alone on the machine, inside a private network namespace so that the demo
// service can take the demo profile's port:
//   unshare -n bash -c 'ip link set lo up; build/bin/startup_bench [--rounds N] [--case NAME]
//   [--steps]'

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tenant_profile.h"
#include "ui/player_page.h"
#include "ui/window_documents.h"
#include "util/scrambled.h"
#include "util/text.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;
constexpr milliseconds kLoadLimit{20000};
constexpr milliseconds kVisibleLimit{15000};
constexpr milliseconds kSettle{3000};

fs::path g_bin;

// The programs of each round: the bare engine on the address, the bare engine showing the
// player's page (its scripts and frame page), and the player.
constexpr int kBare = 0;
constexpr int kPage = 1;
constexpr int kPlayer = 2;
constexpr int kPrograms = 3;
constexpr const char* kProgramNames[kPrograms] = {"bare", "page", "player"};

// ---- processes -------------------------------------------------------------------------------

struct Child {
    pid_t pid = -1;
    Clock::time_point started;
};

// Starts `argv` in a process group of its own with `env` added to ours; stdout to `out`.
Child Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const fs::path& out = "/dev/null", int extraFd = -1) {
    Child child;
    child.started = Clock::now();
    child.pid = fork();
    if (child.pid == 0) {
        setpgid(0, 0);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (outFd >= 0) dup2(outFd, 1);
        if (outFd >= 0) dup2(outFd, 2);
        if (extraFd >= 0) dup2(extraFd, 3);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return child;
}

void Stop(Child& child) {
    if (child.pid <= 0) return;
    kill(-child.pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {  // up to 3 s, then no more asking
        if (waitpid(child.pid, nullptr, WNOHANG) == child.pid) {
            kill(-child.pid, SIGKILL);
            child.pid = -1;
            return;
        }
        std::this_thread::sleep_for(milliseconds(10));
    }
    kill(-child.pid, SIGKILL);
    waitpid(child.pid, nullptr, 0);
    child.pid = -1;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a program of the build to its end and returns what it printed.
std::string RunTool(const std::vector<std::string>& argv) {
    const fs::path out =
        fs::temp_directory_path() / ("startup_bench_tool_" + std::to_string(getpid()));
    Child child = Spawn(argv, {}, out);
    waitpid(child.pid, nullptr, 0);
    std::string text = ReadFile(out);
    fs::remove(out);
    return text;
}

std::string LineValue(const std::string& text, const std::string& name) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
    return {};
}

// Resident memory of `root` and every process below it, in KiB: the whole tree's and the sum
// for each process name (UI, web, network process).
struct TreeRss {
    long totalKib = 0;
    std::map<std::string, long> kibByName;
};

TreeRss MeasureTreeRss(pid_t root) {
    std::map<pid_t, pid_t> parentOf;
    std::map<pid_t, long> rss;
    std::map<pid_t, std::string> nameOf;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
            if (pid <= 0) continue;
            std::istringstream status(ReadFile(fs::path("/proc") / entry->d_name / "status"));
            for (std::string line; std::getline(status, line);) {
                if (line.rfind("Name:", 0) == 0)
                    nameOf[pid] = line.substr(line.find_first_not_of(" \t", 5));
                if (line.rfind("PPid:", 0) == 0) parentOf[pid] = std::atoi(line.c_str() + 5);
                if (line.rfind("VmRSS:", 0) == 0) rss[pid] = std::atol(line.c_str() + 6);
            }
        }
        closedir(proc);
    }
    TreeRss tree;
    for (const auto& [pid, kib] : rss) {
        for (pid_t p = pid; p > 1; p = parentOf.count(p) ? parentOf[p] : 0) {
            if (p == root) {
                tree.totalKib += kib;
                tree.kibByName[nameOf[pid]] += kib;
                break;
            }
        }
    }
    return tree;
}

// ---- screen ----------------------------------------------------------------------------------

// Share of the screen's pixels that have exactly `rgb`.
double ColourShare(Display* display, unsigned long rgb) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, kScreenWidth,
                              kScreenHeight, AllPlanes, ZPixmap);
    if (!image) return 0;
    long hits = 0;
    for (int y = 0; y < kScreenHeight; y += 2)
        for (int x = 0; x < kScreenWidth; x += 2)
            if ((XGetPixel(image, x, y) & 0xffffff) == rgb) ++hits;
    XDestroyImage(image);
    return static_cast<double>(hits) / ((kScreenWidth / 2) * (kScreenHeight / 2));
}

// ---- one measurement -------------------------------------------------------------------------

struct Case {
    std::string name;
    std::string contentId;    // empty: the portal (the player without arguments)
    unsigned long signature;  // a colour that only the shown content puts on the screen
    double share;             // ... on at least this share of the screen
};

struct Sample {
    double loadMs = -1;
    double visibleMs = -1;
    double rssMib = -1;
    std::map<std::string, double> rssByName;  // MiB per process name
    // The first time of each marked moment ("step NAME" or an event such as load-finished).
    std::map<std::string, double> steps;
};

// The time of the first line "<ns> <event> ..." in a timing file.
std::optional<long long> FirstMark(const std::string& marks, const std::string& event) {
    std::istringstream lines(marks);
    for (std::string line; std::getline(lines, line);) {
        long long ns = 0;
        char name[64] = {};
        if (std::sscanf(line.c_str(), "%lld %63s", &ns, name) == 2 && event == name) return ns;
    }
    return std::nullopt;
}

Sample Measure(Display* display, const char* label, const std::vector<std::string>& argv,
               const Case& c, const std::map<std::string, std::string>& baseEnv) {
    const fs::path home =
        fs::temp_directory_path() / ("startup_bench_home_" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all);
    const fs::path timing = home / "timing.txt";
    auto env = baseEnv;
    env["HOME"] = home.string();
    env["XDG_DATA_HOME"] = (home / "data").string();
    env["XDG_CONFIG_HOME"] = (home / "config").string();
    env["XDG_CACHE_HOME"] = (home / "cache").string();
    env["XDG_RUNTIME_DIR"] = (home / "runtime").string();
    env["PELNOR_TIMING_FILE"] = timing.string();

    Sample sample;
    Child child = Spawn(argv, env);
    const auto since = [&](Clock::time_point t) {
        return std::chrono::duration<double, std::milli>(t - child.started).count();
    };
    std::optional<Clock::time_point> loaded;
    while (Clock::now() - child.started < std::max(kLoadLimit, kVisibleLimit)) {
        if (sample.visibleMs < 0 && ColourShare(display, c.signature) >= c.share)
            sample.visibleMs = since(Clock::now());
        if (!loaded) {
            // The first top-level load: the content itself, or the frame page around it.
            if (const auto ns = FirstMark(ReadFile(timing), "load-finished")) {
                loaded = Clock::time_point(std::chrono::nanoseconds(*ns));
                sample.loadMs = since(*loaded);
            }
        }
        if (loaded && sample.visibleMs >= 0) break;
        if (waitpid(child.pid, nullptr, WNOHANG) == child.pid) break;
        std::this_thread::sleep_for(milliseconds(8));
    }
    if (loaded) {
        std::this_thread::sleep_for(*loaded + kSettle - Clock::now());
        const TreeRss tree = MeasureTreeRss(child.pid);
        sample.rssMib = tree.totalKib / 1024.0;
        for (const auto& [name, kib] : tree.kibByName) sample.rssByName[name] = kib / 1024.0;
    }
    // STARTUP_BENCH_SHOTS=DIR keeps a screenshot of each program's settled screen, to check
    // what the colour signatures see.
    if (const char* shots = std::getenv("STARTUP_BENCH_SHOTS")) {
        const std::string file = std::string(shots) + "/" + c.name + "-" + label + ".png";
        Child shot = Spawn({"import", "-window", "root", file}, env);
        waitpid(shot.pid, nullptr, 0);
    }
    Stop(child);
    const std::string marks = ReadFile(timing);
    std::istringstream lines(marks);
    for (std::string line; std::getline(lines, line);) {
        long long ns = 0;
        char event[64] = {};
        char detail[64] = {};
        const int fields = std::sscanf(line.c_str(), "%lld %63s %63s", &ns, event, detail);
        if (fields < 2) continue;
        const std::string name = std::string(event) == "step" ? detail : event;
        if (!sample.steps.count(name))
            sample.steps[name] = since(Clock::time_point(std::chrono::nanoseconds(ns)));
    }
    if (std::getenv("STARTUP_BENCH_SHOTS"))
        std::fprintf(stderr, "%s %s marks:\n%s", c.name.c_str(), label, marks.c_str());
    fs::remove_all(home);
    return sample;
}

double Median(std::vector<double> values) {
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return v < 0; }),
                 values.end());
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

using SeriesByName = std::map<std::string, std::vector<double>>;

// The median time of each marked moment since the process was started, in time order, and the
// median resident memory of each kind of process in the tree.
void PrintSteps(const std::string& caseName, const SeriesByName (&steps)[kPrograms],
                const SeriesByName (&memory)[kPrograms]) {
    for (int k = 0; k < kPrograms; ++k) {
        std::vector<std::pair<double, std::string>> ordered;
        for (const auto& [name, times] : steps[k]) ordered.emplace_back(Median(times), name);
        std::sort(ordered.begin(), ordered.end());
        std::printf("  %s %s steps (median ms since start):", caseName.c_str(), kProgramNames[k]);
        for (const auto& [ms, name] : ordered) std::printf(" %s=%.0f", name.c_str(), ms);
        std::printf("\n  %s %s memory (median MiB per process name):", caseName.c_str(),
                    kProgramNames[k]);
        for (const auto& [name, mib] : memory[k])
            std::printf(" %s=%.0f", name.c_str(), Median(mib));
        std::printf("\n");
    }
}

// The bare engine given the page the player shows for this case: the same scripts in every
// document and, for content in the frame page, that page instead of the address. The files go
// into `folder`.
std::vector<std::string> BareWithPlayerPage(const std::vector<std::string>& bare, const Case& c,
                                            const fs::path& folder, const std::string& contentType,
                                            const std::string& address,
                                            const std::string& watermarkText) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto write = [&](const std::string& name, const std::u16string& text) {
        const fs::path path = folder / name;
        std::ofstream(path, std::ios::binary) << ToUtf8(text);
        return path.string();
    };
    const std::u16string type = FromUtf8(contentType);
    // None of the cases' contents has a page script of its own.
    const std::vector<std::u16string> scripts =
        c.contentId.empty() ? InitScreenDocumentScripts()
                            : PlayerDocumentScripts(type, u"", FromUtf8(watermarkText));
    std::vector<std::string> argv = {bare.front()};
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        argv.push_back("--script");
        argv.push_back(write("script" + std::to_string(i) + ".js", scripts[i]));
    }
    if (!c.contentId.empty() && !ShowsDocumentItself(type)) {
        argv.push_back("--html");
        argv.push_back(
            write("page.html", BuildPlayerPage(FromUtf8(address), FromUtf8(watermarkText),
                                               FromUtf8(tenant::kProductName))));
    }
    argv.push_back(address);
    return argv;
}

std::optional<Child> StartXServer(std::string& display) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    Child x = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0",
                     std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24",
                     "-nolisten", "tcp", "-noreset"},
                    {}, fs::temp_directory_path() / "startup_bench_xvfb.txt", fds[1]);
    close(fds[1]);
    // Xvfb writes the number and the line end separately; the pipe stays open until both are in,
    // or Xvfb ends on the broken pipe.
    char buffer[32] = {};
    std::size_t n = 0;
    while (n < sizeof buffer - 1 && !std::memchr(buffer, '\n', n)) {
        const ssize_t got = read(fds[0], buffer + n, sizeof buffer - 1 - n);
        if (got <= 0) break;
        n += static_cast<std::size_t>(got);
    }
    close(fds[0]);
    if (n == 0) return std::nullopt;
    display = ":" + std::string(buffer, std::strcspn(buffer, "\n"));
    return x;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 9;
    std::string only;
    bool showSteps = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--steps") showSteps = true;
        if (i + 1 >= argc) continue;
        if (option == "--rounds") rounds = std::max(1, std::atoi(argv[++i]));
        if (option == "--case") only = argv[++i];
    }
    g_bin = fs::canonical("/proc/self/exe").parent_path();

    const std::vector<Case> cases = {
        {"portal", "", 0xf5f7fa, 0.30},
        {"lesson", "lesson-page", 0xfdfaf3, 0.30},
        // The frame around the handout's first page: the document drawn, not only the viewer.
        {"pdf", "lesson-handout", 0x3373bf, 0.001},
        {"video", "lesson-video", 0x262626, 0.50},  // the media page around the video
    };

    std::string displayName;
    std::optional<Child> x = StartXServer(displayName);
    if (!x) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    Display* display = nullptr;
    for (int i = 0; i < 100 && !display; ++i) {  // Xvfb names its display a moment before it serves
        display = XOpenDisplay(displayName.c_str());
        if (!display) std::this_thread::sleep_for(milliseconds(50));
    }
    const std::string origin = "http://127.0.0.1:" + std::to_string(tenant::kDemoPort);
    const fs::path serviceOut = fs::temp_directory_path() / "startup_bench_service.txt";
    Child service = Spawn(
        {(g_bin / "tavlin-demo-service").string(), "--port", std::to_string(tenant::kDemoPort)}, {},
        serviceOut);
    for (int i = 0; i < 3000 && ReadFile(serviceOut).find("Listening") == std::string::npos; ++i)
        std::this_thread::sleep_for(milliseconds(10));
    if (!display) {
        std::fprintf(stderr, "cannot open the private display %s\n", displayName.c_str());
        return 1;
    }
    if (ReadFile(serviceOut).find("Listening") == std::string::npos) {
        std::fprintf(stderr,
                     "the demo service did not start on %s (port taken? run in unshare -n)\n",
                     origin.c_str());
        Stop(service);
        Stop(*x);
        return 1;
    }
    const std::map<std::string, std::string> env = {{"DISPLAY", displayName}};

    std::printf("%d rounds of the three programs in turn (each leads in turn)\n", rounds);
    std::printf("%-8s %-8s %10s %10s %10s %8s %8s\n", "case", "measure", "bare", "page", "player",
                "ratio", "to page");
    const fs::path pageFolder =
        fs::temp_directory_path() / ("startup_bench_page_" + std::to_string(getpid()));
    for (const Case& c : cases) {
        if (!only.empty() && c.name != only) continue;
        std::vector<std::string> player = {(g_bin / "pelnor").string()};
        std::string address = UnscrambleToString(tenant::kStartAddress);
        std::string resolved;  // the link's content, as the tool reads it
        if (!c.contentId.empty()) {
            std::string link =
                RunTool({(g_bin / "tavlin-tool").string(), "link", "make", "--token",
                         "demo-student-0142", "--id", c.contentId, "--domain", origin});
            link.erase(link.find_last_not_of("\r\n") + 1);
            resolved = RunTool({(g_bin / "tavlin-tool").string(), "link", "resolve", link});
            address = LineValue(resolved, "contentAddress");
            player.push_back(link);
        }
        const std::vector<std::string> bare = {(g_bin / "bare_engine_reference").string(), address};
        const std::vector<std::string> page =
            BareWithPlayerPage(bare, c, pageFolder, LineValue(resolved, "contentType"), address,
                               LineValue(resolved, "watermarkText"));
        const std::vector<std::string>* programs[kPrograms] = {&bare, &page, &player};

        std::vector<double> load[kPrograms], visible[kPrograms], rss[kPrograms];
        std::vector<double> loadRatio[kPrograms], visibleRatio[kPrograms], rssDelta[kPrograms];
        SeriesByName steps[kPrograms], memory[kPrograms];
        for (int round = 0; round < rounds; ++round) {
            Sample s[kPrograms];
            for (int k = 0; k < kPrograms; ++k) {
                const int which = (k + round) % kPrograms;  // each program leads in turn
                s[which] = Measure(display, kProgramNames[which], *programs[which], c, env);
            }
            for (int k = 0; k < kPrograms; ++k) {
                load[k].push_back(s[k].loadMs);
                visible[k].push_back(s[k].visibleMs);
                rss[k].push_back(s[k].rssMib);
                for (const auto& [name, ms] : s[k].steps) steps[k][name].push_back(ms);
                for (const auto& [name, mib] : s[k].rssByName) memory[k][name].push_back(mib);
            }
            // The player against each reference, pair by pair.
            for (int k = 0; k < kPlayer; ++k) {
                if (s[k].loadMs > 0 && s[kPlayer].loadMs > 0)
                    loadRatio[k].push_back(s[kPlayer].loadMs / s[k].loadMs);
                if (s[k].visibleMs > 0 && s[kPlayer].visibleMs > 0)
                    visibleRatio[k].push_back(s[kPlayer].visibleMs / s[k].visibleMs);
                if (s[k].rssMib > 0 && s[kPlayer].rssMib > 0)
                    rssDelta[k].push_back(s[kPlayer].rssMib - s[k].rssMib);
            }
        }
        std::printf("%-8s %-8s %8.0fms %8.0fms %8.0fms %8.2f %8.2f\n", c.name.c_str(), "load",
                    Median(load[kBare]), Median(load[kPage]), Median(load[kPlayer]),
                    Median(loadRatio[kBare]), Median(loadRatio[kPage]));
        std::printf("%-8s %-8s %8.0fms %8.0fms %8.0fms %8.2f %8.2f\n", c.name.c_str(), "visible",
                    Median(visible[kBare]), Median(visible[kPage]), Median(visible[kPlayer]),
                    Median(visibleRatio[kBare]), Median(visibleRatio[kPage]));
        std::printf("%-8s %-8s %7.0fMiB %7.0fMiB %7.0fMiB %+6.0fMiB %+6.0fMiB\n", c.name.c_str(),
                    "rss", Median(rss[kBare]), Median(rss[kPage]), Median(rss[kPlayer]),
                    Median(rssDelta[kBare]), Median(rssDelta[kPage]));
        if (showSteps) PrintSteps(c.name, steps, memory);
        std::fflush(stdout);
    }
    fs::remove_all(pageFolder);
    XCloseDisplay(display);
    Stop(service);
    Stop(*x);
    fs::remove(serviceOut);
    return 0;
}
