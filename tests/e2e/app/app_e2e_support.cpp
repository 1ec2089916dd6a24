/*
 * Builds each test's world and drives the player from outside. A Sandbox makes a fresh artefact
 * folder, private HOME and XDG folders and an X server, then the environment that
 * DemoService::Start and Player::Start hand to their processes, so it must exist first.
 * DemoService reads its origin from the service's output and its requests from a JSON-lines log
 * that is re-read on every query. The X helpers each open a short-lived connection to the
 * sandbox's DISPLAY, and the image helpers read crops of screenshots as raw RGB bytes.
 */
#include "e2e/app/app_e2e_support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tenant_profile.h"

namespace e2e {

namespace fs = std::filesystem;

std::string BinPath(const std::string& program) {
    return (fs::path(PELNOR_BIN_DIR) / program).string();
}

std::string ProductName() {
    return std::string(tenant::kProductName);
}

std::string PlayerTitle() {
    return ProductName() + " V " + std::string(tenant::kVersion);
}

std::string AnyWindowTitlePattern() {
    return "(.+ \u2014 )?" + PlayerTitle();
}

// The error-code overloads report filesystem failures in `error`, which is ignored, so each run
// starts from an empty folder without throwing when there was none.
std::string AppArtefactFolder(const std::string& testName) {
    const fs::path folder = fs::path(PELNOR_E2E_ARTEFACTS) / "app" / testName;
    std::error_code error;
    fs::remove_all(folder, error);
    fs::create_directories(folder, error);
    return folder.string();
}

// ---- sandbox

Sandbox::Sandbox(const std::string& testName) : folder_(AppArtefactFolder(testName)) {
    home_ = folder_ + "/home";
    std::error_code error;
    // The empty suffix creates HOME itself.
    for (const std::string sub : {"", "/data", "/config", "/cache", "/runtime"})
        fs::create_directories(home_ + sub, error);
    // The XDG rules ask for mode 0700 on XDG_RUNTIME_DIR.
    chmod((home_ + "/runtime").c_str(), 0700);
    // Without an X server, ok_ stays false and the environment stays empty, and the fixture's
    // set-up fails.
    if (!x_.Start(folder_)) return;
    env_ = {{"DISPLAY", x_.Display()},
            {"HOME", home_},
            {"XDG_DATA_HOME", DataHome()},
            {"XDG_CONFIG_HOME", ConfigHome()},
            {"XDG_CACHE_HOME", home_ + "/cache"},
            {"XDG_RUNTIME_DIR", RuntimeDir()},
            // No accessibility bus, and no session bus but a socket nobody listens on.
            {"NO_AT_BRIDGE", "1"},
            // Printing never reaches the machine's printers.
            {"CUPS_SERVER", RuntimeDir() + "/no-cups.sock"},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + RuntimeDir() + "/no-bus"}};
    if (PortalPort() != static_cast<int>(tenant::kDemoPort))
        env_["PELNOR_DEMO_PORTAL"] = "http://127.0.0.1:" + std::to_string(PortalPort());
    ok_ = true;
}

// ---- demo service

bool DemoService::Start(const Sandbox& sandbox, int port,
                        const std::vector<std::string>& extraArguments) {
    logPath_ = sandbox.Folder() + "/service-requests.jsonl";
    const std::string out = sandbox.Folder() + "/service.log";
    std::vector<std::string> argv = {BinPath("tavlin-demo-service"), "--port", std::to_string(port),
                                     "--log", logPath_};
    argv.insert(argv.end(), extraArguments.begin(), extraArguments.end());
    if (!process_.Start(argv, sandbox.Environment(), out)) return false;
    const std::string prefix = "Listening on ";
    // Polls the output until the prefix is followed by a newline, so a line still being written is
    // never taken; for example, "Listening on X\n" gives X.
    WaitUntil(
        [&] {
            const std::string text = ReadFile(out);
            const auto at = text.find(prefix);
            // find from npos returns npos, so a missing prefix also fails the next check.
            const auto end = text.find('\n', at);
            if (at == std::string::npos || end == std::string::npos) return false;
            origin_ = text.substr(at + prefix.size(), end - at - prefix.size());
            return true;
        },
        milliseconds(10000));
    // A timeout leaves origin_ empty, so success is judged by the origin, not by WaitUntil's
    // result.
    return !origin_.empty();
}

std::vector<nlohmann::json> DemoService::Requests() const {
    std::vector<nlohmann::json> requests;
    std::istringstream lines(ReadFile(logPath_));
    std::string line;
    while (std::getline(lines, line)) {
        // With exceptions off, a line that does not parse, such as one still being written, comes
        // back discarded and is skipped.
        auto parsed = nlohmann::json::parse(line, nullptr, false);
        if (!parsed.is_discarded()) requests.push_back(std::move(parsed));
    }
    return requests;
}

std::vector<nlohmann::json> DemoService::Requests(const std::string& method,
                                                  const std::string& path) const {
    std::vector<nlohmann::json> found;
    for (auto& request : Requests()) {
        std::string logged = request.value("path", "");
        // The query is cut before comparing: "/a?b=1" matches "/a".
        logged = logged.substr(0, logged.find('?'));
        if (request.value("method", "") == method && logged == path) found.push_back(request);
    }
    return found;
}

bool DemoService::WaitForRequests(const std::string& method, const std::string& path,
                                  std::size_t count, milliseconds limit) const {
    // Earlier requests of the same method and path count towards `count` too.
    return WaitUntil([&] { return Requests(method, path).size() >= count; }, limit);
}

namespace {

// A loopback port nothing listens on now (the system's pick for a bind to port 0).
int FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // Binding to port 0 lets the system choose; getsockname reads the choice back.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    // Returns 0 when no socket could be made, bound or named.
    return port;
}

}  // namespace

int PortalPort() {
    // Computed once per process, so every call in a test gets the same port; only the exact value
    // "private" selects the build's port.
    static const int port = [] {
        const char* network = std::getenv("PELNOR_E2E_NETWORK");
        if (network && std::string(network) == "private")
            return static_cast<int>(tenant::kDemoPort);
        return FreeLoopbackPort();
    }();
    return port;
}

std::string LoggedHeader(const nlohmann::json& request, const std::string& name) {
    const auto headers = request.find("headers");
    if (headers == request.end() || !headers->is_object()) return {};
    const auto values = headers->find(name);
    if (values == headers->end()) return {};
    // A header may be logged as an array of values or as one string; anything else gives an empty
    // string. Lookup uses the exact key.
    if (values->is_array() && !values->empty() && (*values)[0].is_string())
        return (*values)[0].get<std::string>();
    if (values->is_string()) return values->get<std::string>();
    return {};
}

std::string MakeLink(const std::string& contentId, const std::string& domain,
                     const std::string& token) {
    const CommandResult made = Run({BinPath("tavlin-tool"), "link", "make", "--token", token,
                                    "--id", contentId, "--domain", domain});
    if (made.exitCode != 0) return {};
    // Only the first output line counts, and only when it starts with "pelnor:" (rfind at 0 tests
    // the prefix).
    std::string link = made.output.substr(0, made.output.find('\n'));
    return link.rfind("pelnor:", 0) == 0 ? link : std::string();
}

// ---- player

bool Player::Start(const Sandbox& sandbox, const std::vector<std::string>& arguments,
                   const std::string& logName, const Env& extraEnv) {
    return StartProgram(BinPath("pelnor"), sandbox, arguments, logName, extraEnv);
}

bool Player::StartProgram(const std::string& program, const Sandbox& sandbox,
                          const std::vector<std::string>& arguments, const std::string& logName,
                          const Env& extraEnv) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    if (!process_.Start(argv, Merge(sandbox.Environment(), extraEnv),
                        sandbox.Folder() + "/" + logName + ".log"))
        return false;
    // pid_ stays -1 after a failed start, which GroupGone counts as nothing left.
    pid_ = process_.Pid();
    return true;
}

bool Player::GroupGone(milliseconds limit) const {
    if (pid_ <= 0) return true;
    // Signal 0 to a negated pid only probes that process group; only ESRCH counts as gone, and any
    // other failure counts as still present.
    return WaitUntil([&] { return kill(-pid_, 0) != 0 && errno == ESRCH; }, limit);
}

// ---- X

namespace {

// A connection to the sandbox's display for one call.
struct XConnection {
    explicit XConnection(const Env& env) {
        const auto display = env.find("DISPLAY");
        // Without DISPLAY, handle stays null, which every caller checks first.
        if (display != env.end()) handle = XOpenDisplay(display->second.c_str());
    }
    ~XConnection() {
        if (handle) XCloseDisplay(handle);
    }
    Display* handle = nullptr;
};

// Ignores errors about windows that went away between lookup and use.
int IgnoreXErrors(Display*, XErrorEvent*) {
    // Returning 0 lets Xlib carry on; the failing call's own result decides the answer.
    return 0;
}

Window ParseWindow(const std::string& text) {
    // Window ids travel as decimal text; text without digits gives 0.
    return static_cast<Window>(std::strtoul(text.c_str(), nullptr, 10));
}

}  // namespace

bool RequestClose(const Env& env, const std::string& window) {
    XConnection x(env);
    if (!x.handle) return false;
    // Xlib's error handler is process-wide and stays set after the call.
    XSetErrorHandler(&IgnoreXErrors);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = ParseWindow(window);
    event.xclient.message_type = XInternAtom(x.handle, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // A WM_PROTOCOLS ClientMessage in format 32 carrying WM_DELETE_WINDOW is the ICCCM close
    // request.
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x.handle, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask, Xlib delivers the event to the client that created the window.
    const Status sent = XSendEvent(x.handle, ParseWindow(window), False, NoEventMask, &event);
    // Waits until the server has processed the request before the connection closes.
    XSync(x.handle, False);
    // Non-zero means only that the event was sent, not that the window closed.
    return sent != 0;
}

std::optional<pid_t> WindowPid(const Env& env, const std::string& window) {
    XConnection x(env);
    if (!x.handle) return std::nullopt;
    XSetErrorHandler(&IgnoreXErrors);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom pidAtom = XInternAtom(x.handle, "_NET_WM_PID", False);
    std::optional<pid_t> pid;
    // Xlib returns format-32 data as longs, hence the read through unsigned long.
    if (XGetWindowProperty(x.handle, ParseWindow(window), pidAtom, 0, 1, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data && count == 1 && format == 32)
        pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return pid;
}

bool WindowExists(const Env& env, const std::string& window) {
    XConnection x(env);
    if (!x.handle) return false;
    XSetErrorHandler(&IgnoreXErrors);
    XWindowAttributes attributes{};
    // Only a viewable window counts; a destroyed one fails quietly through the error handler.
    return XGetWindowAttributes(x.handle, ParseWindow(window), &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

bool ClickAt(const Env& env, int x, int y) {
    // For example, a click at (100, 50) first puts the pointer at (101, 51).
    Run({"xdotool", "mousemove", std::to_string(x + 1), std::to_string(y + 1)}, env);
    return Click(env, x, y);
}

bool AnswerBox(const Env& env, const std::string& title, milliseconds limit) {
    const auto box = FindWindow(env, title, limit);
    if (!box) return false;
    // The box may take a moment to take keyboard input; repeat until it has gone.
    return WaitUntil(
        [&] {
            // A box already gone counts as answered; otherwise Return is sent again until the box
            // goes or the limit passes.
            if (!WindowExists(env, *box)) return true;
            Key(env, *box, "Return");
            return !WindowExists(env, *box);
        },
        limit);
}

std::string CropBytes(const std::string& imagePath, int x, int y, int width, int height) {
    // convert writes the crop as 8-bit raw RGB, three bytes a pixel; width 360, height 6 at 520, 4
    // gives "360x6+520+4".
    return Run({"convert", imagePath, "-crop",
                std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) +
                    "+" + std::to_string(y),
                "-depth", "8", "rgb:-"})
        .output;
}

double ShareOfColour(const std::string& imagePath, int x, int y, int width, int height, Rgb colour,
                     int tolerance) {
    const std::string bytes = CropBytes(imagePath, x, y, width, height);
    // A failed crop gives 0, not a division by zero.
    if (bytes.size() < 3) return 0;
    std::size_t matching = 0;
    // Integer division drops a trailing partial pixel.
    const std::size_t pixels = bytes.size() / 3;
    for (std::size_t i = 0; i < pixels; ++i) {
        const int r = static_cast<unsigned char>(bytes[3 * i]);
        const int g = static_cast<unsigned char>(bytes[3 * i + 1]);
        const int b = static_cast<unsigned char>(bytes[3 * i + 2]);
        // Each channel is checked on its own: for (28, 102, 164) with tolerance 16, (40, 90, 170)
        // matches but (45, 102, 164) does not.
        if (std::abs(r - colour.r) <= tolerance && std::abs(g - colour.g) <= tolerance &&
            std::abs(b - colour.b) <= tolerance)
            ++matching;
    }
    return static_cast<double>(matching) / static_cast<double>(pixels);
}

}  // namespace e2e
