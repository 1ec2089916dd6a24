// Opening and making field envelopes: MAC rules, base64 leniency and the fixed messages.

#include "links/field_envelope.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/crypto.h"
#include "util/text.h"

namespace {

// A fixed key and IV make Encrypt repeatable, so the tests can assemble envelopes part by part.
// MakeFieldEnvelope draws a fresh IV each time.
const std::string kKey = "Qm7vT2xLp9RzK4wN8cYhD3sF6gJ1bV5e";
const std::string kIv = "0123456789abcdef";

struct Parts {
    std::string ivText, valueText;
};

// Returns the IV and ciphertext as base64 texts, the form the envelope's JSON members carry.
Parts Encrypt(std::string_view plain) {
    return {Base64Encode(kIv), Base64Encode(AesCbcEncrypt(plain, kKey, kIv).Value())};
}

// An envelope is the base64 of a JSON text with "iv", "value" and an optional "mac".
std::string Wrap(const nlohmann::json& document) {
    return Base64Encode(document.dump());
}

// Turns a thrown error into a value for comparison. "(opened)" marks an envelope that opened.
std::string OpenMessage(std::string_view envelope) {
    try {
        OpenFieldEnvelope(envelope, kKey);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(opened)";
}

}  // namespace

TEST(FieldEnvelope, MadeEnvelopesOpenToTheSameBytes) {
    const std::string samples[] = {"token-123", "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 \xc3\xa4",
                                   "a+b/c=d: e::f", "https://tenant.example/x?y=1&z=2",
                                   std::string(100, 'z')};
    for (const std::string& plain : samples) {
        // Envelopes made without a MAC must open as well as signed ones.
        EXPECT_EQ(OpenFieldEnvelope(MakeFieldEnvelope(plain, kKey, true), kKey), plain);
        EXPECT_EQ(OpenFieldEnvelope(MakeFieldEnvelope(plain, kKey, false), kKey), plain);
    }
    // A fresh IV every time.
    EXPECT_NE(MakeFieldEnvelope("same", kKey, true), MakeFieldEnvelope("same", kKey, true));
    // A correct envelope of an empty plaintext opens to an empty text.
    EXPECT_EQ(OpenFieldEnvelope(MakeFieldEnvelope("", kKey, true), kKey), "");
}

TEST(FieldEnvelope, MacRules) {
    const Parts p = Encrypt("field");
    // The tag is computed over the base64 texts of IV and value, which is why bytesMac, taken over
    // the decoded bytes, is refused.
    const std::string mac = EnvelopeMac(p.ivText, p.valueText, kKey);
    std::string upper = mac;
    // Upper-case hex is accepted below, so the tag's hex is compared without regard to case.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The MAC over the decoded bytes instead of the base64 texts.
    const std::string bytesMac =
        HexEncode(HmacSha256(kIv + AesCbcEncrypt("field", kKey, kIv).Value(), kKey).Value());
    std::string tamperedValue = p.valueText;
    // Position 3 lies in the first base64 group, so the decoded ciphertext changes while the MAC
    // stays the old one.
    tamperedValue[3] = tamperedValue[3] == 'A' ? 'B' : 'A';

    // Without a "mac" member, or with an empty one, the envelope opens unchecked.
    EXPECT_EQ(OpenFieldEnvelope(Wrap({{"iv", p.ivText}, {"value", p.valueText}}), kKey), "field");
    EXPECT_EQ(
        OpenFieldEnvelope(Wrap({{"iv", p.ivText}, {"value", p.valueText}, {"mac", ""}}), kKey),
        "field");
    EXPECT_EQ(
        OpenFieldEnvelope(Wrap({{"iv", p.ivText}, {"value", p.valueText}, {"mac", upper}}), kKey),
        "field");
    EXPECT_EQ(OpenMessage(Wrap({{"iv", p.ivText}, {"value", p.valueText}, {"mac", bytesMac}})),
              kMacMismatchMessage);
    EXPECT_EQ(OpenMessage(Wrap({{"iv", p.ivText}, {"value", tamperedValue}, {"mac", mac}})),
              kMacMismatchMessage);
    // A prefix of the right tag, or the tag with a trailing extra, is no match.
    EXPECT_EQ(
        OpenMessage(Wrap({{"iv", p.ivText}, {"value", p.valueText}, {"mac", mac.substr(0, 63)}})),
        kMacMismatchMessage);
    EXPECT_EQ(OpenMessage(Wrap({{"iv", p.ivText}, {"value", p.valueText}, {"mac", mac + "0"}})),
              kMacMismatchMessage);
    // A NUL after the full tag still fails, so the comparison covers the whole length rather than
    // stopping at NUL.
    EXPECT_EQ(
        OpenMessage(Wrap(
            {{"iv", p.ivText}, {"value", p.valueText}, {"mac", mac + std::string(1, '\0') + "x"}})),
        kMacMismatchMessage);
}

TEST(FieldEnvelope, Base64IsReadLeniently) {
    const Parts p = Encrypt("field");
    const std::string envelope = Wrap({{"iv", p.ivText}, {"value", p.valueText}});
    std::string unpadded = envelope;
    while (!unpadded.empty() && unpadded.back() == '=') unpadded.pop_back();
    EXPECT_EQ(OpenFieldEnvelope(unpadded, kKey), "field");
    // Text after a blank is ignored.
    EXPECT_EQ(OpenFieldEnvelope(envelope + " trailing junk", kKey), "field");
    // An IV text cut at a blank decodes short and fails in the cipher.
    EXPECT_EQ(OpenMessage(Wrap({{"iv", p.ivText.substr(0, 8) + " " + p.ivText.substr(8)},
                                {"value", p.valueText}})),
              "BCryptDecrypt (size query) failed");
}

TEST(FieldEnvelope, MalformedEnvelopesEndInTheirMessages) {
    const Parts p = Encrypt("field");
    struct Case {
        std::string envelope;
        std::string message;  // exact, or a part of the JSON library's own text
        bool exact;
    };
    // Text that is not base64, or incomplete JSON, gives the fixed JSON message. A missing or
    // non-string field fails in the JSON library's type check, and an array document fails at
    // operator[]. "AAAA" decodes to three bytes, no whole block, and fails at the size query. A
    // whole block that is no ciphertext of this key fails in the decryption call.
    const Case cases[] = {
        {"", std::string(kEnvelopeJsonMessage), true},
        {"!!!!", std::string(kEnvelopeJsonMessage), true},
        {Base64Encode("{\"iv\":"), std::string(kEnvelopeJsonMessage), true},
        {Wrap({{"value", p.valueText}}), "type must be string", false},
        {Wrap({{"iv", 5}, {"value", p.valueText}}), "type must be string", false},
        {Wrap({{"iv", p.ivText}, {"value", p.valueText}, {"mac", 7}}), "type must be string",
         false},
        {Wrap(nlohmann::json::array({1, 2})), "cannot use operator[]", false},
        {Wrap({{"iv", p.ivText}, {"value", "AAAA"}}), "BCryptDecrypt (size query) failed", true},
        {Wrap({{"iv", p.ivText}, {"value", Base64Encode(std::string(16, 'x'))}}),
         "BCryptDecrypt failed", true},
    };
    for (const Case& c : cases) {
        const std::string message = OpenMessage(c.envelope);
        if (c.exact) {
            EXPECT_EQ(message, c.message) << c.envelope;
        } else {
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
        }
    }
}
