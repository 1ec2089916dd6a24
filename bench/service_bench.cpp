// The URL rules and the identity decision run for every request a page or the client makes.

#include <benchmark/benchmark.h>

#include "base/url_rules.h"
#include "service/desktop_identity.h"
#include "service/http_client.h"

namespace {

// The platform URL's host sits below the portal's host; the other URL's host is unrelated to it.
const std::u16string kPortal = u"https://school.example.org";
const std::u16string kPlatformUrl =
    u"https://api.school.example.org/api/desktop/content?x=1&lang=ar#top";
const std::u16string kOtherUrl =
    u"https://vz-1234.b-cdn.net/5c2f6a/playlist.m3u8?token=abcdef0123456789&expires=1700000000";
// UTF-8 copies for timing the std::string overloads against the UTF-16 ones.
const std::string kPlatformUrl8 = "https://api.school.example.org/api/desktop/content?x=1";
const std::string kPortal8 = "https://school.example.org";

void BM_HostOf(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(HostOf(kOtherUrl));
}
BENCHMARK(BM_HostOf);

void BM_HostOfUtf8(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(HostOf(kPlatformUrl8));
}
BENCHMARK(BM_HostOfUtf8);

void BM_IsPlatformHost_Portal(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(IsPlatformHost(kPlatformUrl, kPortal));
}
BENCHMARK(BM_IsPlatformHost_Portal);

void BM_IsPlatformHost_Other(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(IsPlatformHost(kOtherUrl, kPortal));
}
BENCHMARK(BM_IsPlatformHost_Other);

void BM_IsPlatformHost_Utf8(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(IsPlatformHost(kPlatformUrl8, kPortal8));
}
BENCHMARK(BM_IsPlatformHost_Utf8);

// The request filter's full set of URL questions for one sub-resource.
void BM_FilterUrlQuestions(benchmark::State& state) {
    // Each iteration times all three questions on the same non-platform URL.
    for (auto _ : state) {
        benchmark::DoNotOptimize(IsInsecurePlatformRequest(kOtherUrl, kPortal));
        benchmark::DoNotOptimize(IsPlatformHost(kOtherUrl, kPortal));
        benchmark::DoNotOptimize(TenantDocumentOrigin(kOtherUrl, kPortal));
    }
}
BENCHMARK(BM_FilterUrlQuestions);

// Each call builds the identity headers anew, so timing a call that uses it includes that work.
const DesktopIdentitySource kIdentity = [] {
    return DesktopIdentityHeaders(u"QkZFQkZCRkYwMDA4MDZGOC1CQzUxNzcwN0EwOUUzODBE", u"Maker Model");
};

// Returned by value, so each benchmark works on a copy of its own.
HttpHeaderMap SomeDefaults() {
    return {{u"Accept-Language", u"ar"}, {u"X-Secret", u"s"}, {u"x-app-client", u"desktop"}};
}

void BM_DesktopIdentityHeaders(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(kIdentity());
}
BENCHMARK(BM_DesktopIdentityHeaders);

void BM_HeaderDecision_PlatformHost(benchmark::State& state) {
    // Made once outside the loop, so only the decision is timed.
    const HttpHeaderMap defaults = SomeDefaults();
    for (auto _ : state) {
        benchmark::DoNotOptimize(DecideRequestHeaders(kPlatformUrl, kPortal, defaults, kIdentity));
    }
}
BENCHMARK(BM_HeaderDecision_PlatformHost);

// The same decision on the unrelated host, to compare with the platform host case.
void BM_HeaderDecision_OtherHost(benchmark::State& state) {
    const HttpHeaderMap defaults = SomeDefaults();
    for (auto _ : state) {
        benchmark::DoNotOptimize(DecideRequestHeaders(kOtherUrl, kPortal, defaults, kIdentity));
    }
}
BENCHMARK(BM_HeaderDecision_OtherHost);

// Everything the client does before the transport: crack, scheme rule, header copy and decision,
// wire header list.
void BM_ClientRequestPreparation(benchmark::State& state) {
    // Answers 200 without any network, so GET's time is the client's preparation alone.
    class NullTransport : public HttpTransport {
    public:
        HttpResult Send(const HttpTransportRequest&) override {
            HttpResult result;
            result.status = 200;
            return result;
        }
    };
    HttpClientEnvironment environment;
    environment.identity = kIdentity;
    // The client reads the portal address through this function rather than holding a copy of it.
    environment.portalAddress = [] { return kPortal; };
    PlatformHttpClient client(std::make_unique<NullTransport>(), environment);
    // Defaults are set once before timing, not on each request.
    for (const auto& [name, value] : SomeDefaults()) client.SetDefaultHeader(name, value);
    for (auto _ : state) benchmark::DoNotOptimize(client.GET(kPlatformUrl));
}
BENCHMARK(BM_ClientRequestPreparation);

}  // namespace

BENCHMARK_MAIN();
