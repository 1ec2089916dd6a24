// Reads arbitrary service answers: the content record and the version answer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "links/content_data.h"
#include "update/version_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte only picks the reader; the body is everything after it.
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        // Built once per process through a function-local static and reused for every input.
        static const ContentApi api = BuildContentApi();
        if (auto record = ParseContentRecord(api, body)) {
            (void)IsDirectContent(*record);
            (void)VideoScriptAddress(api, record->scriptNumber);
        }
    } else {
        (void)ReadVersionAnswer(body, 4.17);
    }
    return 0;
}
