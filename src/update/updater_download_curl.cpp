/*
 * Downloads the release with libcurl's easy interface straight into the target file. A Transfer
 * record is shared with the write and progress callbacks through WRITEDATA and XFERINFODATA. The
 * write callback records failed writes, and the progress callback runs the pump and cancels once
 * the deadline passes. Success needs CURLE_OK, no failed write and a clean fclose.
 */
#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "update/updater_download.h"

namespace {

// Lives on DownloadWithLibrary's stack for the whole curl_easy_perform call, which is the only
// time the callbacks use it.
struct Transfer {
    std::FILE* file = nullptr;
    bool writeFailed = false;
    std::chrono::steady_clock::time_point deadline;
    const std::function<void()>* pump = nullptr;
};

std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const std::size_t bytes = size * count;
    if (std::fwrite(data, 1, bytes, transfer->file) != bytes) {
        transfer->writeFailed = true;
        // Returning fewer bytes than offered makes libcurl stop with a write error.
        return 0;  // aborts the transfer
    }
    return bytes;
}

int Progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(context);
    if (*transfer->pump) (*transfer->pump)();
    // The deadline uses the steady clock, so wall-clock changes do not stretch or cut it; with the
    // default it fires 5 minutes after the start, however much data has arrived.
    return std::chrono::steady_clock::now() >= transfer->deadline ? 1 : 0;  // 1 cancels
}

}  // namespace

bool DownloadWithLibrary(const UpdaterDownload& download) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return false;
    Transfer transfer;
    transfer.file = std::fopen(download.target.c_str(), "wb");
    if (!transfer.file) return false;
    // The deadline covers the whole download, including redirects and slow stretches, not just
    // idle time.
    transfer.deadline = std::chrono::steady_clock::now() + download.deadline;
    transfer.pump = &download.pump;

    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(nullptr,
                                                                           &curl_slist_free_all);
    for (const char* header :
         {"Cache-Control: no-cache, no-store, must-revalidate", "Pragma: no-cache", "Expires: 0"})
        if (curl_slist* grown = curl_slist_append(headerList.get(), header)) {
            (void)headerList.release();  // the grown list holds it
            headerList.reset(grown);
        }
    curl_slist* headers = headerList.get();
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, download.address.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    // Both the first request and every redirect are limited to https.
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    // HTTP answers of 400 and above fail the transfer instead of saving the error page as the
    // release.
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, kUpdaterUserAgent);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    // Progress callbacks run only when NOPROGRESS is 0; without them neither the pump nor the
    // deadline works.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &Progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    // The same certificate bundle variable that the curl program reads.
    if (const char* bundle = std::getenv("CURL_CA_BUNDLE"); bundle && *bundle)
        curl_easy_setopt(handle, CURLOPT_CAINFO, bundle);
    const CURLcode result = curl_easy_perform(handle);
    // Closed on every path after the transfer; a failing close can mean buffered bytes never
    // reached the file.
    const bool closed = std::fclose(transfer.file) == 0;
    return result == CURLE_OK && !transfer.writeFailed && closed;
}
