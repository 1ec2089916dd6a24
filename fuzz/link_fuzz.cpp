// Opens arbitrary link payloads and field envelopes with the build's link key: nothing may
// crash or hang, whatever the payload holds. Opening a whole link never throws; an envelope on
// its own fails only with the two exception kinds its callers turn into error codes.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

#include "links/field_envelope.h"
#include "links/scheme_link.h"
#include "tenant_profile.h"
#include "util/scrambled.h"
#include "util/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        // The envelope alone (the link's first field after percent-decoding).
        const SecretText key = Unscramble(tenant::kLinkKey);
        try {
            (void)OpenFieldEnvelope(input, key.view());
        } catch (const std::runtime_error&) {
        } catch (const nlohmann::json::exception&) {
        }
    } else {
        // The whole payload as the program receives it on its command line.
        const std::u16string payload = FromUtf8(input);
        (void)SplitLinkPayload(payload, u"pelnor");
        std::string code;
        (void)OpenSchemeLink(payload, u"pelnor", tenant::kLinkKey, UnsignedEnvelopes::kAccept,
                             code);
    }
    return 0;
}
