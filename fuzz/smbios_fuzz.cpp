// Walks arbitrary SMBIOS data: truncated tables, bad lengths and missing string sets.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "service/device_identity_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)ReadSmbiosFacts(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
