#pragma once
// Helpers of the player program's end-to-end tests: a sandbox per test (private X server and
// private HOME and XDG folders), the demo platform service, links made by the support tool, the
// player started as a process of its own, and X input (xdotool, a close request like a window
// manager's). Builds on the process, screenshot and xdotool helpers of the printing tests.

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/print/e2e_support.h"

namespace e2e {

using Env = std::map<std::string, std::string>;

// A program of the build (pelnor, tavlin-dialog, tavlin-tool, tavlin-demo-service).
std::string BinPath(const std::string& program);

// The player's window title and the caption of its boxes, as the build names them.
std::string PlayerTitle();
// A window-name pattern for either window: the player window leads with the content's title
// when the service gave one.
std::string AnyWindowTitlePattern();
std::string ProductName();

// A fresh folder for one test under <build>/e2e-artefacts/app/ (kept after the test).
std::string AppArtefactFolder(const std::string& testName);

// One test's world: a private X server and private HOME/XDG folders, so that nothing of the
// user's desktop, lock files or settings is touched and tests can run side by side.
class Sandbox {
public:
    explicit Sandbox(const std::string& testName);
    bool ok() const { return ok_; }
    const std::string& Folder() const { return folder_; }
    const std::string& Home() const { return home_; }
    // DISPLAY, HOME and XDG_* for every program the test starts.
    const Env& Environment() const { return env_; }
    std::string DataHome() const { return home_ + "/data"; }
    std::string ConfigHome() const { return home_ + "/config"; }
    std::string RuntimeDir() const { return home_ + "/runtime"; }

private:
    std::string folder_;
    std::string home_;
    XServer x_;
    Env env_;
    bool ok_ = false;
};

// The demo platform service on loopback with its request log.
class DemoService {
public:
    // port 0 picks a free port; extra arguments go to the service (for example an offer).
    bool Start(const Sandbox& sandbox, int port = 0,
               const std::vector<std::string>& extraArguments = {});
    const std::string& Origin() const { return origin_; }
    // Every request the service logged so far (one JSON object per request).
    std::vector<nlohmann::json> Requests() const;
    // The requests of one method and path (path without the query).
    std::vector<nlohmann::json> Requests(const std::string& method, const std::string& path) const;
    // Waits until the log holds at least `count` such requests.
    bool WaitForRequests(const std::string& method, const std::string& path, std::size_t count,
                         milliseconds limit) const;

private:
    Process process_;
    std::string origin_;
    std::string logPath_;
};

// The loopback port of the build's portal for this test. In a private network (the CTest
// launcher makes one per test) it is the build's own port; elsewhere it is a free port of this
// test's own, which the sandbox hands to the player (PELNOR_DEMO_PORTAL), so that tests never
// meet a service they did not start.
int PortalPort();

// The first value of a header in a logged request; empty when absent.
std::string LoggedHeader(const nlohmann::json& request, const std::string& name);

// A demo link from the support tool (empty on failure).
std::string MakeLink(const std::string& contentId, const std::string& domain,
                     const std::string& token = "demo-student-0142");

// The player as a process of its own (in its own process group, so that what it started can be
// checked for after its end).
class Player {
public:
    bool Start(const Sandbox& sandbox, const std::vector<std::string>& arguments,
               const std::string& logName, const Env& extraEnv = {});
    // The same with a player program other than the build's (an installed copy).
    bool StartProgram(const std::string& program, const Sandbox& sandbox,
                      const std::vector<std::string>& arguments, const std::string& logName,
                      const Env& extraEnv = {});
    std::optional<int> Wait(milliseconds limit) { return process_.Wait(limit); }
    bool Running() { return process_.Running(); }
    // True once no process of the player's group is left (the browser's helpers included).
    bool GroupGone(milliseconds limit) const;
    std::string Log() const { return process_.Log(); }
    pid_t Pid() const { return pid_; }
    void Stop() { process_.Stop(); }

private:
    Process process_;
    pid_t pid_ = -1;
};

// Asks the window to close the way a window manager's close button does (WM_DELETE_WINDOW).
bool RequestClose(const Env& env, const std::string& window);
// Process id the window's owner announced (_NET_WM_PID), if any.
std::optional<pid_t> WindowPid(const Env& env, const std::string& window);
// Whether the window still exists.
bool WindowExists(const Env& env, const std::string& window);

// A click at the point; the pointer is first put beside it, so that a click at the point where
// it already is does not wait for a motion that never comes.
bool ClickAt(const Env& env, int x, int y);

// Answers a message box with Return once it is up; false when no such box appeared.
bool AnswerBox(const Env& env, const std::string& title, milliseconds limit);

// A crop of a screenshot as raw RGB bytes (for comparing regions over time).
std::string CropBytes(const std::string& imagePath, int x, int y, int width, int height);
// Share of pixels (0 to 1) in a rectangle whose colour is within `tolerance` of the given one.
double ShareOfColour(const std::string& imagePath, int x, int y, int width, int height, Rgb colour,
                     int tolerance);

}  // namespace e2e
