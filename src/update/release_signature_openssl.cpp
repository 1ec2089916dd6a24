/*
 * Implements the release-signature functions with OpenSSL's EVP interface for Ed25519. The Pkey
 * and MdCtx unique_ptr aliases free OpenSSL handles on every return path. PrivateKey and RawKey
 * convert between 32-byte raw keys and EVP_PKEY objects. Signing and verifying use the one-shot
 * EVP_DigestSign and EVP_DigestVerify calls with no digest, as Ed25519 requires.
 * MakeSignedReleaseFile packs the archive, signs exactly those packed bytes and wraps the
 * signature with them, so a verifier must check the same packed form.
 */
#include <openssl/evp.h>

#include <memory>

#include "update/release_signature.h"
#include "util/text.h"

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

const unsigned char* Bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// Rejects any length other than 32 before OpenSSL sees the bytes; nullptr then makes every caller
// report failure.
Pkey PrivateKey(std::string_view raw) {
    if (raw.size() != kReleaseKeySize) return nullptr;
    return Pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, Bytes(raw), raw.size()));
}

// size goes in as the buffer capacity and comes back as the length OpenSSL wrote; anything but 32
// counts as failure, so a result always holds exactly 32 bytes.
std::optional<std::string> RawKey(EVP_PKEY* key, bool isPrivate) {
    std::string raw(kReleaseKeySize, '\0');
    std::size_t size = raw.size();
    auto* out = reinterpret_cast<unsigned char*>(raw.data());
    const int ok = isPrivate ? EVP_PKEY_get_raw_private_key(key, out, &size)
                             : EVP_PKEY_get_raw_public_key(key, out, &size);
    if (ok != 1 || size != kReleaseKeySize) return std::nullopt;
    return raw;
}

}  // namespace

bool VerifyReleaseSignature(std::string_view publicKey, std::string_view signature,
                            std::string_view message) {
    // 64 is the fixed Ed25519 signature length, so wrong-sized inputs fail without building any
    // OpenSSL objects.
    if (publicKey.size() != kReleaseKeySize || signature.size() != 64) return false;
    const Pkey key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, Bytes(publicKey), publicKey.size()));
    const MdCtx context(EVP_MD_CTX_new());
    if (!key || !context) return false;
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only 1 means a valid signature; 0 (mismatch) and negative values (errors) both give false.
    return EVP_DigestVerify(context.get(), Bytes(signature), signature.size(), Bytes(message),
                            message.size()) == 1;
}

std::optional<std::string> SignRelease(std::string_view privateKey, std::string_view message) {
    const Pkey key = PrivateKey(privateKey);
    const MdCtx context(EVP_MD_CTX_new());
    if (!key || !context) return std::nullopt;
    if (EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return std::nullopt;
    // The buffer is sized to the fixed 64-byte signature, and the size check below rejects any
    // other length OpenSSL reports.
    std::string signature(64, '\0');
    std::size_t size = signature.size();
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       Bytes(message), message.size()) != 1 ||
        size != 64)
        return std::nullopt;
    return signature;
}

std::optional<ReleaseKeyPair> GenerateReleaseKeyPair() {
    EVP_PKEY* generated = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
        EVP_PKEY_keygen(context.get(), &generated) != 1)
        return std::nullopt;
    // Takes ownership immediately so the key is freed whether or not the raw extraction below
    // succeeds.
    const Pkey key(generated);
    auto privateKey = RawKey(key.get(), true);
    auto publicKey = RawKey(key.get(), false);
    if (!privateKey || !publicKey) return std::nullopt;
    return ReleaseKeyPair{std::move(*privateKey), std::move(*publicKey)};
}

std::optional<std::string> ReleasePublicKeyOf(std::string_view privateKey) {
    const Pkey key = PrivateKey(privateKey);
    if (!key) return std::nullopt;
    return RawKey(key.get(), false);
}

std::string ReleaseKeyFromText(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    // Trims only space, tab, CR and LF at both ends; for "  abc=\n" first is 2 and last is 5, so 4
    // characters "abc=" are decoded. All-white-space text gives an empty key, which every signing
    // function rejects by its size check.
    return Base64Decode(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

std::optional<std::string> MakeSignedReleaseFile(const ReleaseArchive& archive,
                                                 std::string_view privateKey) {
    const std::string packed = PackReleaseArchive(archive);
    // The signature covers the packed bytes, not the archive object, so the same packing must be
    // repeated when verifying.
    const std::optional<std::string> signature = SignRelease(privateKey, packed);
    if (!signature) return std::nullopt;
    return WrapSignedRelease(*signature, packed);
}
