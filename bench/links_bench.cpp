// Cost of opening links without the content request: one envelope, and a typical three-field
// link (percent-decoding, split, key reveal, three MAC checks and decryptions).

#include <benchmark/benchmark.h>

#include "links/field_envelope.h"
#include "links/link_maker.h"
#include "links/scheme_link.h"
#include "tenant_profile.h"
#include "util/text.h"

namespace {

// Unscrambled once at start-up, so no iteration pays for it.
const std::string kKey = UnscrambleToString(tenant::kLinkKey);

// Three fields under the pelnor scheme; `withMac` decides whether the envelopes carry a MAC.
std::u16string TypicalLink(bool withMac) {
    return FromUtf8(MakeSchemeLink(
        "pelnor",
        {"eyJ0eXAiOiJKV1QiLCJhbGciOiJIUzI1NiJ9.c3R1ZGVudC0xMjM0NS1jb3Vyc2UtOTg3Ng.sig", "84213",
         "https://academy.tavlinapp.io"},
        kKey, withMac));
}

void BM_OpenEnvelope(benchmark::State& state) {
    // Built once outside the loop, so only opening is timed.
    const std::string envelope = MakeFieldEnvelope("84213", kKey, true);
    for (auto _ : state) benchmark::DoNotOptimize(OpenFieldEnvelope(envelope, kKey));
}
BENCHMARK(BM_OpenEnvelope);

void BM_OpenThreeFieldLink(benchmark::State& state) {
    // Arg 1 makes a link with MACs, arg 0 one without; kAccept lets the unsigned envelopes open
    // too, so both variants time the success path.
    const std::u16string link = TypicalLink(state.range(0) != 0);
    std::string code;
    for (auto _ : state) {
        auto fields =
            OpenSchemeLink(link, u"pelnor", tenant::kLinkKey, UnsignedEnvelopes::kAccept, code);
        // A failed open stops the benchmark with its code instead of timing the failure path.
        if (!fields) state.SkipWithError(code.c_str());
        benchmark::DoNotOptimize(fields);
    }
}
BENCHMARK(BM_OpenThreeFieldLink)->Arg(1)->Arg(0)->ArgName("mac");

void BM_OpenThreeFieldLinkPercentEncoded(benchmark::State& state) {
    // Percent-encoded first, so each open also pays for the decoding.
    const std::u16string link = PercentEncode(TypicalLink(true));
    std::string code;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            OpenSchemeLink(link, u"pelnor", tenant::kLinkKey, UnsignedEnvelopes::kAccept, code));
}
BENCHMARK(BM_OpenThreeFieldLinkPercentEncoded);

}  // namespace

BENCHMARK_MAIN();
