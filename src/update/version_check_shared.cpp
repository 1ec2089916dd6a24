// The version check through the process's shared client (kept apart so that code checking
// through another client does not link the network adapter).

#include "service/http_client.h"
#include "update/version_check.h"
#include "util/trace.h"

VersionCheckResult CheckForUpdate(double runningVersion, std::u16string_view baseAddress) {
    try {
        return CheckForUpdate(SharedHttpClient(), runningVersion, baseAddress);
    } catch (...) {
        TraceCurrentException("version check");
        return {};
    }
}
