#pragma once
// Runs the built demo platform service as a child process for a test: started on a free
// loopback port, its address read from its first output line, stopped with a signal and waited
// for (every wait bounded). Also a raw loopback request for malformed input.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace demo_test {

inline std::string DemoServicePath() {
    return std::string(PELNOR_BIN_DIR) + "/tavlin-demo-service";
}

struct SpawnOptions {
    std::string workingDirectory;               // empty: the test's own
    std::vector<std::string> extraEnvironment;  // "NAME=value" added to the test's environment
    bool mergeStderr = false;                   // stderr into the same pipe as stdout
};

// A child process whose stdout (and optionally stderr) the test reads line by line.
class ChildProcess {
public:
    static std::unique_ptr<ChildProcess> Spawn(const std::string& program,
                                               const std::vector<std::string>& args,
                                               const SpawnOptions& options = {}) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return nullptr;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        if (options.mergeStderr) posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        if (!options.workingDirectory.empty())
            posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());

        std::vector<std::string> argvText{program};
        argvText.insert(argvText.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argvText) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> envText;
        for (char** e = environ; *e; ++e) envText.emplace_back(*e);
        envText.insert(envText.end(), options.extraEnvironment.begin(),
                       options.extraEnvironment.end());
        std::vector<char*> envp;
        for (auto& e : envText) envp.push_back(e.data());
        envp.push_back(nullptr);

        pid_t pid = 0;
        const int rc =
            posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            return nullptr;
        }
        return std::unique_ptr<ChildProcess>(new ChildProcess(pid, fds[0]));
    }

    ~ChildProcess() {
        if (pid_ > 0) Stop(SIGKILL, std::chrono::seconds(5));
        if (out_ >= 0) close(out_);
    }

    pid_t pid() const { return pid_; }

    // The next output line, waiting at most `limit`; nothing at the end of output or time-out.
    std::optional<std::string> ReadLine(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            if (const auto nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char chunk[4096];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Everything still to come until the output closes (bounded by `limit`).
    std::string ReadRest(std::chrono::milliseconds limit) {
        std::string all;
        while (auto line = ReadLine(limit)) all += *line + "\n";
        all += buffer_;
        buffer_.clear();
        return all;
    }

    // Waits at most `limit` for the exit; the raw wait status, or nothing while still running.
    std::optional<int> Wait(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (pid_ > 0) {
            int status = 0;
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                pid_ = -1;
                return status;
            }
            if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

    // Sends the signal and waits; a child that outlives the limit is killed. The wait status.
    std::optional<int> Stop(int signal, std::chrono::milliseconds limit) {
        if (pid_ <= 0) return std::nullopt;
        kill(pid_, signal);
        if (auto status = Wait(limit)) return status;
        kill(pid_, SIGKILL);
        Wait(std::chrono::seconds(5));
        return std::nullopt;
    }

private:
    ChildProcess(pid_t pid, int out) : pid_(pid), out_(out) {}
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
};

// The demo service on a port of its own ("--port 0" unless the arguments name one).
class DemoService {
public:
    static std::unique_ptr<DemoService> Start(std::vector<std::string> args = {},
                                              const SpawnOptions& options = {}) {
        bool hasPort = false;
        for (const auto& a : args) hasPort = hasPort || a == "--port";
        if (!hasPort) args.insert(args.begin(), {"--port", "0"});
        auto child = ChildProcess::Spawn(DemoServicePath(), args, options);
        if (!child) return nullptr;
        const auto line = child->ReadLine(std::chrono::seconds(10));
        const std::string prefix = "Listening on http://127.0.0.1:";
        if (!line || line->rfind(prefix, 0) != 0) return nullptr;
        auto service = std::unique_ptr<DemoService>(new DemoService(std::move(child)));
        service->port_ = std::stoi(line->substr(prefix.size()));
        service->origin_ = "http://127.0.0.1:" + std::to_string(service->port_);
        return service;
    }

    int port() const { return port_; }
    const std::string& origin() const { return origin_; }
    ChildProcess& process() { return *child_; }

    // SIGTERM and a bounded wait; the exit code, or nothing when it did not end by itself.
    std::optional<int> Stop(int signal = SIGTERM) {
        const auto status = child_->Stop(signal, std::chrono::seconds(10));
        if (!status || !WIFEXITED(*status)) return std::nullopt;
        return WEXITSTATUS(*status);
    }

private:
    explicit DemoService(std::unique_ptr<ChildProcess> child) : child_(std::move(child)) {}
    std::unique_ptr<ChildProcess> child_;
    int port_ = 0;
    std::string origin_;
};

// The lines of a request log once it has at least `count` of them (each line is written right
// after its answer went out, so a client may see the answer first); waits at most five seconds.
inline std::vector<std::string> WaitForLogLines(const std::string& path, std::size_t count) {
    std::vector<std::string> lines;
    for (int i = 0; i < 250; ++i) {
        lines.clear();
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
        if (lines.size() >= count) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return lines;
}

// Sends raw bytes to 127.0.0.1:port and returns the first line of the answer (empty when the
// connection closed without one). Waits at most five seconds.
inline std::string RawExchange(int port, const std::string& bytes, int timeoutSeconds = 5) {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return {};
    timeval timeout{timeoutSeconds, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // The service may answer and close before it has read everything; that is fine.
        send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        char chunk[1024];
        for (int i = 0; i < 64 && answer.find("\r\n") == std::string::npos; ++i) {
            const ssize_t n = recv(s, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            answer.append(chunk, static_cast<std::size_t>(n));
        }
    }
    close(s);
    return answer.substr(0, answer.find("\r\n"));
}

}  // namespace demo_test
