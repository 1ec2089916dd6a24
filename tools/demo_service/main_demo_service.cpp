// The demo platform service: the built-in tenant's portal and API on 127.0.0.1, so that the
// player runs end to end on one machine. Stopped cleanly by SIGINT or SIGTERM.

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "demo_catalogue.h"
#include "demo_options.h"
#include "demo_server.h"
#include "offered_release.h"
#include "platform/executable_path.h"
#include "release_download_server.h"
#include "request_log.h"
#include "service_contract.h"
#include "version_endpoint.h"

using namespace demo;

namespace {

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

}  // namespace

int main(int argc, char** argv) {
    // SIGINT and SIGTERM are taken by one waiting thread (below) rather than a handler, so that
    // stopping the server happens on an ordinary thread. Blocked here, before any thread exists,
    // so that every thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    const ServiceContract contract = BuildServiceContract();
    const int defaultPort = static_cast<int>(contract.defaultPort);
    const std::string program = argc > 0 ? argv[0] : "tavlin-demo-service";

    std::string error;
    const auto options = ParseDemoOptions(std::vector<std::string>(argv + 1, argv + argc),
                                          defaultPort, error, &ReadWholeFile);
    if (!options) {
        std::cerr << program << ": " << error << "\n\n" << DemoUsage(program, defaultPort);
        return 2;
    }
    if (options->help) {
        std::cout << DemoUsage(program, defaultPort);
        return 0;
    }

    const auto log = RequestLog::Open(options->logPath, error);
    if (!log) {
        std::cerr << program << ": " << error << "\n";
        return 1;
    }

    // An offer without a download address offers the build itself, served over HTTPS here.
    VersionSettings version = options->version;
    std::optional<TemporaryFolder> updateFolder;
    ReleaseDownloadServer downloads;
    if (version.offer != VersionSettings::Offer::kNone && version.updateLink.empty() &&
        !version.answerBody) {
        updateFolder = TemporaryFolder::Make(error);
        std::optional<std::string> release;
        if (updateFolder) {
            release = BuildOfferedRelease(ExecutableFolder(), updateFolder->Path(),
                                          NextMinorVersion(contract.version), error);
        }
        if (!release || !downloads.Start(updateFolder->Path(), std::move(*release), error)) {
            std::cerr << program << ": " << error << "\n";
            return 1;
        }
        version.updateLink = downloads.Link();
    }

    DemoServer server(contract, version, *log);
    const auto port = server.Bind(options->port);
    if (!port) {
        std::cerr << program << ": cannot listen on 127.0.0.1:" << options->port
                  << " (is the port in use?)\n";
        return 1;
    }
    std::cout << "Listening on " << server.Origin() << "\n";
    if (updateFolder) {
        std::cout << "Update release: " << version.updateLink << " (version "
                  << NextMinorVersion(contract.version) << ")\n"
                  << "Update certificate: " << downloads.Certificate().string() << "\n";
    }
    if (options->printLinks) {
        for (const auto& item : DemoCourseItems())
            std::cout << item.kind << " " << server.LinkOf(item).value_or("(unavailable)") << "\n";
    }
    std::cout.flush();

    std::atomic<bool> finished{false};
    std::atomic<int> received{0};
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        received = signal;
        if (finished) return;
        // The server may still be starting; stop it once it runs (bounded wait).
        for (int i = 0; i < 500 && !finished && !server.IsRunning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!finished) server.Stop();
    });

    const bool served = server.Run();
    finished = true;
    // Wakes the stopper from its signal wait (it waits for exactly this signal).
    // NOLINTNEXTLINE(bugprone-bad-signal-to-kill-thread)
    if (received == 0) pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    if (!served && received == 0) {
        std::cerr << program << ": the server stopped unexpectedly\n";
        return 1;
    }
    return 0;
}
