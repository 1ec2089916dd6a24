// The process's own client: the real transport of the target, the process's desktop identity and
// the application profile's portal address. Kept apart from the request rules so that code using
// a client over another transport (tests) does not link the transport adapter.

#include "base/session_state.h"
#include "service/http_client.h"
#include "tenant_profile.h"
#include "util/scrambled.h"

HttpClientEnvironment ProcessHttpClientEnvironment() {
    HttpClientEnvironment environment;
    environment.identity = [] { return DesktopIdentityHeaders(); };
    environment.portalAddress = [] { return ProcessSession().portalAddress; };
    return environment;
}

std::unique_ptr<PlatformHttpClient> CreatePlatformHttpClient(const HttpTransportOptions& options) {
    HttpTransportOptions effective = options;
    if (effective.userAgent.empty()) effective.userAgent = UnscrambleToString(tenant::kUserAgent);
    return std::make_unique<PlatformHttpClient>(CreateHttpTransport(effective),
                                                ProcessHttpClientEnvironment());
}

PlatformHttpClient& SharedHttpClient() {
    // Built once under the language's thread-safe static initialisation; never destroyed, so
    // that a request from a thread still running at exit finds it alive.
    static PlatformHttpClient* const client = CreatePlatformHttpClient().release();
    return *client;
}
