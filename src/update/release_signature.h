#pragma once
// Ed25519 signatures of release files. Keys are the raw 32-byte forms (the tenant profile holds
// the public key in Base64). Supplied by the cryptography adapter of the Linux target.

#include <optional>
#include <string>
#include <string_view>

#include "update/release_archive.h"

inline constexpr std::size_t kReleaseKeySize = 32;

// True only for a well-formed key and a signature that it made over exactly these bytes.
bool VerifyReleaseSignature(std::string_view publicKey, std::string_view signature,
                            std::string_view message);

// Nothing when the key is not a 32-byte private key.
std::optional<std::string> SignRelease(std::string_view privateKey, std::string_view message);

struct ReleaseKeyPair {
    std::string privateKey;
    std::string publicKey;
};
std::optional<ReleaseKeyPair> GenerateReleaseKeyPair();
// The public half of a private key.
std::optional<std::string> ReleasePublicKeyOf(std::string_view privateKey);

// A private key as a key file holds it: Base64 text, surrounding white space ignored.
std::string ReleaseKeyFromText(std::string_view text);

// The whole signed release file of the archive; nothing when the key is not a 32-byte private
// key.
std::optional<std::string> MakeSignedReleaseFile(const ReleaseArchive& archive,
                                                 std::string_view privateKey);
