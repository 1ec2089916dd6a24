// Content resolution on the process's own clients (the real transport). Kept apart from the
// rules so that code using a client over another transport does not link the transport adapter.

#include "app/process_wiring.h"
#include "links/content_data.h"
#include "util/trace.h"

std::optional<ContentRecord> GetContentData(std::u16string_view baseAddress,
                                            const std::string& contentLinkId,
                                            const std::string& linkToken,
                                            std::string* serverMessage) {
    try {
        return GetContentData(SharedHttpClient(), BuildContentApi(), baseAddress, contentLinkId,
                              linkToken, serverMessage);
    } catch (...) {
        TraceCurrentException("content data");
        return std::nullopt;  // the shared client could not be built
    }
}

void SelectContent(const ContentRecord& record, SessionState& session) {
    SelectContent(record, BuildContentApi(), session, [](std::u16string_view address) {
        // A client of its own for this one request, released right after it.
        const std::unique_ptr<PlatformHttpClient> client = CreatePlatformHttpClient();
        return client->GET(address);
    });
}
