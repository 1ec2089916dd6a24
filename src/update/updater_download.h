#pragma once
// The updater's two ways to fetch the release: the HTTP library, with a whole-download deadline,
// and the system's curl program as the fall-back. Both write the target file and report success
// only when the transfer completed with a 2xx answer and every write succeeded.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

struct UpdaterDownload {
    std::string address;  // https only
    std::filesystem::path target;
    std::chrono::milliseconds deadline{std::chrono::minutes(5)};
    std::function<void()> pump;  // keeps the window alive while the transfer runs
};

inline constexpr char kUpdaterUserAgent[] = "Mozilla/5.0 (X11; Linux x86_64) TavlinUpdater";

bool DownloadWithLibrary(const UpdaterDownload& download);
bool DownloadWithCurlProgram(const UpdaterDownload& download);
