#pragma once
// An HTTPS server on a free loopback port that serves one release file, for the updater (which
// downloads over https only). Its certificate is made at start and written as PEM, so that the
// updater can be told to trust it (CURL_CA_BUNDLE).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace httplib {
class SSLServer;
}

namespace demo {

class ReleaseDownloadServer {
public:
    ReleaseDownloadServer();
    ~ReleaseDownloadServer();
    ReleaseDownloadServer(const ReleaseDownloadServer&) = delete;
    ReleaseDownloadServer& operator=(const ReleaseDownloadServer&) = delete;

    // Makes the certificate in `folder` and serves `release` from a free port; false, with
    // `error` set, when either fails.
    bool Start(const std::filesystem::path& folder, std::string release, std::string& error);
    // The https address of the release file.
    std::string Link() const;
    // The certificate in PEM form, to be trusted by the updater.
    const std::filesystem::path& Certificate() const { return certificate_; }

private:
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    std::filesystem::path certificate_;
    std::string release_;
    int port_ = 0;
};

// A new folder under the system's temporary folder, removed with everything in it when this
// ends.
class TemporaryFolder {
public:
    static std::optional<TemporaryFolder> Make(std::string& error);
    TemporaryFolder(TemporaryFolder&& other) noexcept : path_(std::move(other.path_)) {
        other.path_.clear();
    }
    TemporaryFolder& operator=(TemporaryFolder&& other) noexcept {
        std::swap(path_, other.path_);  // the other removes what this held
        return *this;
    }
    ~TemporaryFolder();
    const std::filesystem::path& Path() const { return path_; }

private:
    explicit TemporaryFolder(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

}  // namespace demo
