/*
 * Builds and opens field envelopes. MakeFieldEnvelope encrypts under a random IV and tags the two
 * base64 texts with EnvelopeMac. OpenFieldEnvelope decodes the JSON, checks the tag through
 * MacTextMatches, then decrypts. The tag covers the base64 texts exactly as they appear in the
 * JSON, not the decoded bytes, so both sides must hash the very texts they carry. Cryptography
 * failures arrive as Outcome values and are turned into exceptions here.
 */
#include "links/field_envelope.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/crypto.h"
#include "util/text.h"

namespace {

// The envelope's callers read failures as exceptions with the cryptography's fixed messages.
std::string ValueOrThrow(Outcome<std::string> outcome) {
    if (!outcome) throw std::runtime_error(outcome.Error().message);
    return std::move(outcome).Value();
}

}  // namespace

std::string EnvelopeMac(std::string_view ivText, std::string_view valueText, std::string_view key) {
    std::string message;
    message.reserve(ivText.size() + valueText.size());
    message.append(ivText).append(valueText);
    return HexEncode(ValueOrThrow(HmacSha256(message, key)));
}

bool MacTextMatches(std::string_view received, std::string_view expectedLowerHex) {
    // The length of a tag is no secret; the content is compared without an early exit.
    unsigned difference = received.size() == expectedLowerHex.size() ? 0u : 1u;
    for (std::size_t i = 0; i < expectedLowerHex.size(); ++i) {
        // A received text shorter than the expected one is padded with zero bytes, which never
        // equal a hex digit, so it fails while the loop still runs to the end; a longer one has
        // already set difference through the length check.
        unsigned char c = i < received.size() ? static_cast<unsigned char>(received[i]) : 0;
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
        difference |= c ^ static_cast<unsigned char>(expectedLowerHex[i]);
    }
    return difference == 0;
}

std::string OpenFieldEnvelope(std::string_view envelope, std::string_view key,
                              UnsignedEnvelopes unsignedEnvelopes) {
    nlohmann::json document =
        nlohmann::json::parse(Base64Decode(envelope), nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded()) throw std::runtime_error(std::string(kEnvelopeJsonMessage));

    // Non-const access: a missing member reads as null and the string conversion raises the
    // library's type error, whose message the caller reports.
    const std::string ivText = document["iv"].get<std::string>();
    const std::string valueText = document["value"].get<std::string>();
    std::string macText;
    if (document.is_object() && document.contains("mac"))
        macText = document["mac"].get<std::string>();

    // Worked through: an empty or missing mac with kAccept skips the check, and with kRefuse it
    // throws the mismatch message; a non-empty mac is compared whatever the setting.
    if (macText.empty() ? unsignedEnvelopes == UnsignedEnvelopes::kRefuse
                        : !MacTextMatches(macText, EnvelopeMac(ivText, valueText, key)))
        throw std::runtime_error(std::string(kMacMismatchMessage));

    return ValueOrThrow(AesCbcDecrypt(Base64Decode(valueText), key, Base64Decode(ivText)));
}

std::string MakeFieldEnvelope(std::string_view plaintext, std::string_view key, bool withMac) {
    std::string iv(kAesBlockSize, '\0');
    if (const Outcome<void> filled = FillRandomBytes(iv.data(), iv.size()); !filled)
        throw std::runtime_error(filled.Error().message);
    const std::string ivText = Base64Encode(iv);
    const std::string valueText = Base64Encode(ValueOrThrow(AesCbcEncrypt(plaintext, key, iv)));
    nlohmann::json document = {{"iv", ivText}, {"value", valueText}};
    if (withMac) document["mac"] = EnvelopeMac(ivText, valueText, key);
    return Base64Encode(document.dump());
}
