// Drives the Win32 adapter tests under Wine: starts what the Windows side needs on loopback
// (HTTP servers, a silent listener, a guard listener that must see nothing, Xvfb for windows),
// runs one suite of build-windows/bin/adapter_tests.exe through scripts/run-under-wine.sh in a
// fresh prefix, and checks what the servers saw.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "e2e/print/e2e_support.h"
#include "integration/service_test_support.h"

namespace {

using service_test::LoopbackServer;

// Only the exact value "1" makes Wine mandatory. When it is set, a missing Windows build fails
// instead of skipping, and exit status 77 from a run no longer skips (see ExpectPassed).
bool WineRequired() {
    const char* required = std::getenv("PELNOR_WINE_REQUIRED");
    return required && std::string(required) == "1";
}

// status stays -1 when popen fails or the shell did not exit normally. output holds stdout and
// stderr together because of the 2>&1.
struct WineRun {
    int status = -1;
    std::string output;
};

// Runs the Windows test program on the suites of the filter, with the variables set, bounded
// by a time limit that ends the run (and its Wine server) if it hangs.
WineRun RunAdapterTests(const std::string& filter, const std::map<std::string, std::string>& env) {
    // The line goes to /bin/sh through popen. env sets each variable for this one run. For
    // example, filter "A.*" with {X: 1} gives "env X='1' timeout -k 10 240 '<script>' '<exe>'
    // --gtest_filter='A.*' 2>&1".
    std::string command = "env";
    for (const auto& [name, value] : env) command += " " + name + "='" + value + "'";
    // timeout sends TERM after 240 s and KILL 10 s later if the run still lives, so the read loop
    // below cannot block forever.
    command += std::string(" timeout -k 10 240 '") + PELNOR_RUN_UNDER_WINE + "' '" +
               PELNOR_ADAPTER_TESTS_EXE + "' --gtest_filter='" + filter + "' 2>&1";
    WineRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    std::size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, read);
    const int status = pclose(pipe);
    // pclose gives a wait status. A normal exit yields 0 to 255 here, while death by a signal
    // yields -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class WineAdaptersTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(PELNOR_ADAPTER_TESTS_EXE)) {
            // FAIL() returns from SetUp, so the skip below is reached only when Wine is not
            // required.
            if (WineRequired()) FAIL() << "no Windows build at " << PELNOR_ADAPTER_TESTS_EXE;
            GTEST_SKIP() << "no Windows build (cmake --preset windows && cmake --build --preset "
                            "windows)";
        }
    }

    static void ExpectPassed(const WineRun& run) {
        // The output is printed before any check, so the log holds it on success as well.
        std::printf("%s\n", run.output.c_str());  // what ran under Wine, for the test log
        // GTEST_SKIP here returns only from this helper, so a caller's later checks still run.
        if (run.status == 77 && !WineRequired()) GTEST_SKIP() << run.output;
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("[  PASSED  ]"), std::string::npos) << run.output;
        // A Windows suite that skipped counts as failed even when it exited 0 and printed PASSED.
        EXPECT_EQ(run.output.find("[  SKIPPED ]"), std::string::npos) << run.output;
    }
};

// Accepts every connection on a loopback address and holds it without a word until it goes.
class SilentListener {
public:
    // The address is zero-initialized, so sin_port is 0 and the kernel picks a free port, which
    // getsockname reads back. On any failure port_ stays -1 and no thread starts, which the
    // callers' port checks catch.
    explicit SilentListener(const std::string& address) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        ::inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
        socklen_t length = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
            return;
        }
        port_ = ntohs(addr.sin_port);
        // Polling with a 50 ms limit rechecks stop_ at least that often. Accepted sockets are
        // never read or written and stay open until stop, so a client sees a connection that never
        // answers.
        thread_ = std::thread([this] {
            std::vector<int> held;
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) continue;
                const int client = ::accept(fd_, nullptr, nullptr);
                if (client >= 0) held.push_back(client), ++accepted_;
            }
            for (const int client : held) ::close(client);
        });
    }
    // The thread is joined before the listening socket is closed, so it never polls a closed
    // descriptor.
    ~SilentListener() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    int port() const { return port_; }
    int accepted() const { return accepted_; }

private:
    int fd_ = -1;
    int port_ = -1;
    // Both flags are atomic because the listener thread writes them while the test thread reads
    // them.
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

std::string LargeBody() {
    // 3 MiB + 7 is 3145735 bytes: 48 full 64 KiB chunks and then a 7-byte one. Byte i is 'a' + i %
    // 26, so byte 27 is 'b', which lets the reader check positions.
    std::string body(3 * 1024 * 1024 + 7, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
    return body;
}

TEST_F(WineAdaptersTest, WinHttpTransportAgainstLoopbackServers) {
    LoopbackServer http("127.0.0.1");
    http.Handle("GET", "/text",
                [](const auto&, auto& r) { r.set_content("plain text", "text/plain"); });
    http.Handle("GET", "/missing", [](const auto&, auto& r) {
        r.status = 404;
        r.set_content("not here", "text/plain");
    });
    http.Handle("GET", "/redirect", [](const auto&, auto& r) {
        r.status = 302;
        r.set_header("Location", "/target");
        r.set_content("moved", "text/plain");
    });
    http.Handle("GET", "/target",
                [](const auto&, auto& r) { r.set_content("followed", "text/plain"); });
    http.Handle("GET", "/empty", [](const auto&, auto& r) { r.status = 204; });
    http.Handle("GET", "/cookie", [](const auto&, auto& r) {
        r.set_header("Set-Cookie", "session=abc; Path=/");
        r.set_content("ok", "text/plain");
    });
    http.Handle("GET", "/headers", [](const httplib::Request& q, httplib::Response& r) {
        std::string lines;
        // Names are lowercased so the Windows side can compare the echo regardless of how headers
        // were spelled.
        for (const auto& [name, value] : q.headers) {
            std::string lower = name;
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // cpp-httplib adds the peer's addresses to what it read.
            if (lower.rfind("remote_", 0) == 0 || lower.rfind("local_", 0) == 0) continue;
            lines += lower + ": " + value + "\n";
        }
        r.set_content(lines, "text/plain");
    });
    // A POST of "a=1" as a form echoes "POST|application/x-www-form-urlencoded|3|a=1". POST and
    // PUT share this handler.
    const auto echoBody = [](const httplib::Request& q, httplib::Response& r) {
        r.set_content(q.method + "|" + q.get_header_value("Content-Type") + "|" +
                          q.get_header_value("Content-Length") + "|" + q.body,
                      "text/plain");
    };
    http.Handle("POST", "/body", echoBody);
    http.Handle("PUT", "/body", echoBody);
    const std::string large = LargeBody();
    // Registered on the underlying httplib server because it streams through a content provider.
    http.server().Get("/large", [&large](const httplib::Request&, httplib::Response& r) {
        // Sent chunked, in pieces of 64 KiB.
        r.set_chunked_content_provider(
            "application/octet-stream", [&large](std::size_t offset, httplib::DataSink& sink) {
                // offset counts the bytes already sent. After 48 chunks it is 3145728, so n is 7;
                // on the next call offset equals the size and the stream ends.
                if (offset >= large.size()) {
                    sink.done();
                    return true;
                }
                const std::size_t n = std::min<std::size_t>(65536, large.size() - offset);
                return sink.write(large.data() + offset, n);
            });
    });
    // A declared length over the client's cap, then no body at all (for 5 s at most).
    http.server().Get("/declared-large", [](const httplib::Request&, httplib::Response& r) {
        r.set_content_provider(2 * 1024 * 1024, "application/octet-stream",
                               [](std::size_t, std::size_t, httplib::DataSink& sink) {
                                   for (int i = 0; i < 100 && sink.is_writable(); ++i) {
                                       std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                   }
                                   // Returning false ends the response without any body byte. The
                                   // loop stops early once the client has closed the connection.
                                   return false;
                               });
    });
    // One byte every 100 ms for 20 s, chunked: busy enough for every step limit.
    http.server().Get("/trickle", [](const httplib::Request&, httplib::Response& r) {
        r.set_chunked_content_provider(
            "text/plain", [](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= 200) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return sink.write("x", 1);
            });
    });
    // The certificate files live in certs.folder, which is removed after both runs.
    const auto certs = service_test::MakeTestCertificates();
    ASSERT_TRUE(certs.ok);
    // The TLS server has a self-signed certificate; any request it records fails the test at the
    // end.
    LoopbackServer untrusted("127.0.0.1", certs.selfSignedCert, certs.selfSignedKey);
    untrusted.Handle("GET", "/text",
                     [](const auto&, auto& r) { r.set_content("x", "text/plain"); });
    SilentListener silent("127.0.0.1");
    SilentListener guard("127.0.0.2");
    ASSERT_GT(http.port(), 0);
    ASSERT_GT(untrusted.port(), 0);
    ASSERT_GT(silent.port(), 0);
    ASSERT_GT(guard.port(), 0);

    // The Windows tests find every server through these variables.
    const std::map<std::string, std::string> ports = {
        {"PELNOR_TEST_HTTP_PORT", std::to_string(http.port())},
        {"PELNOR_TEST_UNTRUSTED_PORT", std::to_string(untrusted.port())},
        {"PELNOR_TEST_SILENT_PORT", std::to_string(silent.port())},
        {"PELNOR_TEST_GUARD_PORT", std::to_string(guard.port())}};
    // Both runs and the cleanup happen before any check, so a skip or failure in ExpectPassed
    // still leaves the certificate folder removed.
    const WineRun run = RunAdapterTests("WinHttpTransportTest.*", ports);
    // Cancelling is for the whole process and final: its test runs in a process of its own.
    const WineRun cancelRun = RunAdapterTests("WinHttpCancellationTest.*", ports);
    std::error_code ignored;
    std::filesystem::remove_all(certs.folder, ignored);
    ExpectPassed(run);
    ExpectPassed(cancelRun);
    // A request for /target means the client followed the 302 from /redirect.
    for (const auto& seen : http.Seen()) EXPECT_NE(seen.path, "/target") << "redirect followed";
    EXPECT_EQ(guard.accepted(), 0) << "plain http went out to a host other than loopback names";
    EXPECT_EQ(untrusted.Seen().size(), 0u) << "a request went through an untrusted channel";
}

TEST_F(WineAdaptersTest, InstanceLockSchemeRegistrationAndDeviceFacts) {
    // These suites need no server, so the environment is empty.
    ExpectPassed(
        RunAdapterTests("InstanceLockTest.*:SchemeRegistrationTest.*:DeviceFactsTest.*", {}));
}

TEST_F(WineAdaptersTest, WindowsAndDialogsOnAPrivateDisplayWithPrivatePrinters) {
    // mkdtemp rewrites the Xs in place, which is why this is a writable array. The folder holds
    // the Xvfb and CUPS files.
    char pattern[] = "/tmp/pelnor-wine-windows.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    e2e::XServer x;
    ASSERT_TRUE(x.Start(folder)) << "Xvfb did not start";
    e2e::PrivateCups cups;
    ASSERT_TRUE(cups.Start(folder)) << cups.ErrorLog();
    // Two queues from the generic PDF printer's description file (no driver lookup needed).
    for (const std::string name : {"Office_Laser", "Archive_PDF"}) {
        // CUPS_SERVER points lpadmin at the private CUPS. -E enables the queue, and the file URI
        // sends its jobs to OutputPath(name). std::system returns 0 only when lpadmin succeeded.
        std::string command = "CUPS_SERVER='" + cups.Env().at("CUPS_SERVER") + "' lpadmin -p " +
                              name + " -E -v 'file://" + cups.OutputPath(name) +
                              "' -P /usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd";
        ASSERT_EQ(std::system(command.c_str()), 0) << cups.ErrorLog();
    }
    ASSERT_TRUE(cups.SetDefault("Office_Laser")) << cups.ErrorLog();
    // Starting from cups.Env() lets the Windows side reach the private CUPS. Both display
    // variables name the same Xvfb display.
    std::map<std::string, std::string> env = cups.Env();
    env["PELNOR_WINE_DISPLAY"] = x.Display();
    env["PELNOR_TEST_DISPLAY"] = x.Display();
    env["PELNOR_TEST_PRINTERS"] = "Office_Laser,Archive_PDF";  // the default first
    const WineRun run =
        RunAdapterTests("WindowedAdaptersTest.*:DiagnosticDialogTest.*:PlayerProgramTest.*", env);
    ExpectPassed(run);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace
