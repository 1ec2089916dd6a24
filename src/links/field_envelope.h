#pragma once
// The field envelope: base64 of a JSON object {"iv", "value", "mac"} holding an AES-256-CBC
// ciphertext, its IV and an optional HMAC-SHA-256 over the "iv" and "value" texts. Every field
// of a scheme link travels in one.

#include <string>
#include <string_view>

// Message of a "mac" that does not match (the dash is U+2014).
inline constexpr std::string_view kMacMismatchMessage =
    "MAC verification failed \xE2\x80\x94 data may be tampered";
inline constexpr std::string_view kEnvelopeJsonMessage = "Failed to parse AES envelope JSON";

// Whether an envelope without a "mac" opens. Without the tag, AES-CBC lets anyone who holds one
// genuine envelope choose the first block of its plaintext by changing the IV, so a tenant
// accepts unsigned envelopes only when its portal makes them.
enum class UnsignedEnvelopes { kAccept, kRefuse };

// Opens an envelope with the 32-byte link key and returns the plaintext bytes. Throws a
// std::runtime_error (or the JSON library's type error for a missing or wrongly typed member)
// whose message becomes part of the link error code. A "mac" that is absent or empty is not
// checked when unsigned envelopes are accepted, and fails like a wrong "mac" when they are
// refused; any other "mac" must equal the tag in hex, in either letter case.
std::string OpenFieldEnvelope(std::string_view envelope, std::string_view key,
                              UnsignedEnvelopes unsignedEnvelopes = UnsignedEnvelopes::kAccept);

// Makes a fresh envelope for the plaintext: a random IV, and a lower-case hex "mac" unless
// withMac is false. Throws std::runtime_error when no random IV can be had or the cipher
// refuses the key.
std::string MakeFieldEnvelope(std::string_view plaintext, std::string_view key, bool withMac);

// The lower-case hex HMAC-SHA-256 of the "iv" text followed by the "value" text.
std::string EnvelopeMac(std::string_view ivText, std::string_view valueText, std::string_view key);

// Compares a received hex MAC with the expected lower-case one, ignoring the letter case of the
// received text, in time that does not depend on where they differ.
bool MacTextMatches(std::string_view received, std::string_view expectedLowerHex);
