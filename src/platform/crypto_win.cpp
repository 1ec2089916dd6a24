// Windows adapter of the cryptography port: Cryptography API: Next Generation (bcrypt). Every
// provider, key and hash handle is owned and released whichever way a call ends.

#include <windows.h>
// windows.h first: bcrypt.h relies on its types.
#include <bcrypt.h>

#include <climits>
#include <cstring>
#include <memory>
#include <type_traits>

#include "platform/crypto.h"

namespace {

PUCHAR Bytes(std::string_view text) {
    // bcrypt takes non-const pointers for input it only reads.
    static UCHAR empty = 0;
    // An empty view gets a one-byte dummy so bcrypt never receives null for input; the length
    // passed with it is still zero.
    return text.empty() ? &empty : reinterpret_cast<PUCHAR>(const_cast<char*>(text.data()));
}

// Each deleter runs once when its owner goes, on success and on every failure return.
struct ProviderClose {
    void operator()(void* handle) const noexcept { BCryptCloseAlgorithmProvider(handle, 0); }
};
struct KeyDestroy {
    void operator()(void* handle) const noexcept { BCryptDestroyKey(handle); }
};
struct HashDestroy {
    void operator()(void* handle) const noexcept { BCryptDestroyHash(handle); }
};
// The handles are pointers underneath; each owner releases its own kind.
using Provider = std::unique_ptr<std::remove_pointer_t<BCRYPT_ALG_HANDLE>, ProviderClose>;
using Key = std::unique_ptr<std::remove_pointer_t<BCRYPT_KEY_HANDLE>, KeyDestroy>;
using Hash = std::unique_ptr<std::remove_pointer_t<BCRYPT_HASH_HANDLE>, HashDestroy>;

// Returns an empty owner on failure, which callers test as false.
Provider OpenProvider(LPCWSTR algorithm, ULONG flags) {
    BCRYPT_ALG_HANDLE handle = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle, algorithm, nullptr, flags)))
        return nullptr;
    return Provider(handle);
}

// An empty secret passes null and gives a plain hash, which is how Sha256 uses it; sizes that do
// not fit a ULONG are refused.
Hash CreateHash(BCRYPT_ALG_HANDLE provider, std::string_view secret) {
    BCRYPT_HASH_HANDLE handle = nullptr;
    if (secret.size() > ULONG_MAX ||
        !BCRYPT_SUCCESS(BCryptCreateHash(provider, &handle, nullptr, 0,
                                         secret.empty() ? nullptr : Bytes(secret),
                                         static_cast<ULONG>(secret.size()), 0)))
        return nullptr;
    return Hash(handle);
}

Outcome<std::string> AesCbc(bool encrypt, std::string_view input, std::string_view key,
                            std::string_view iv, const char* sizeError, const char* runError) {
    const char* code = encrypt ? "aes-cbc-encrypt" : "aes-cbc-decrypt";
    // A provider is opened and closed within each call, so no handle is shared between calls or
    // threads.
    const Provider provider = OpenProvider(BCRYPT_AES_ALGORITHM, 0);
    if (!provider) return Fail(code, "BCryptOpenAlgorithmProvider failed");
    // sizeof the wide literal counts its bytes including the terminating null, the length given
    // for this string property.
    if (!BCRYPT_SUCCESS(
            BCryptSetProperty(provider.get(), BCRYPT_CHAINING_MODE,
                              reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_CBC)),
                              sizeof(BCRYPT_CHAIN_MODE_CBC), 0)))
        return Fail(code, "BCryptSetProperty CBC failed");
    BCRYPT_KEY_HANDLE keyHandle = nullptr;
    // A key that is not 16, 24 or 32 bytes is refused here, giving the same message as the other
    // targets.
    if (key.size() > ULONG_MAX ||
        !BCRYPT_SUCCESS(BCryptGenerateSymmetricKey(provider.get(), &keyHandle, nullptr, 0,
                                                   Bytes(key), static_cast<ULONG>(key.size()), 0)))
        return Fail(code, "BCryptGenerateSymmetricKey failed");
    // Owned from here on; declared after the provider, so the key is destroyed before the provider
    // is closed on every return.
    const Key cbcKey(keyHandle);
    // The same input checks as on the other targets, so that the messages match.
    const bool unusableInput = !encrypt && (input.empty() || input.size() % kAesBlockSize != 0);
    // Leaves room for up to two padding blocks, so the output size still fits a ULONG.
    if (iv.size() != kAesBlockSize || unusableInput || input.size() > ULONG_MAX - 2 * kAesBlockSize)
        return Fail(code, sizeError);
    // The same operation runs twice through this: once to learn the output size, once to fill it.
    const auto call = [&](PUCHAR output, ULONG outputSize, ULONG* result) {
        // bcrypt updates the IV buffer in place: give each call a fresh copy.
        UCHAR ivCopy[kAesBlockSize];
        memcpy(ivCopy, iv.data(), kAesBlockSize);
        const ULONG inputSize = static_cast<ULONG>(input.size());
        return encrypt
                   ? BCryptEncrypt(cbcKey.get(), Bytes(input), inputSize, nullptr, ivCopy,
                                   kAesBlockSize, output, outputSize, result, BCRYPT_BLOCK_PADDING)
                   : BCryptDecrypt(cbcKey.get(), Bytes(input), inputSize, nullptr, ivCopy,
                                   kAesBlockSize, output, outputSize, result, BCRYPT_BLOCK_PADDING);
    };
    ULONG size = 0;
    // With no output buffer bcrypt only reports the size needed, for example 32 for 20 bytes of
    // plaintext.
    if (!BCRYPT_SUCCESS(call(nullptr, 0, &size))) return Fail(code, sizeError);
    std::string out(size, '\0');
    ULONG written = 0;
    if (!BCRYPT_SUCCESS(
            call(reinterpret_cast<PUCHAR>(out.empty() ? nullptr : out.data()), size, &written)))
        return Fail(code, runError);
    // The real call can write fewer bytes than the size query reported, so the string is trimmed
    // to what was written.
    out.resize(written);
    return out;
}

}  // namespace

Outcome<std::string> AesCbcDecrypt(std::string_view ciphertext, std::string_view key,
                                   std::string_view iv) {
    return AesCbc(false, ciphertext, key, iv, "BCryptDecrypt (size query) failed",
                  "BCryptDecrypt failed");
}

Outcome<std::string> AesCbcEncrypt(std::string_view plaintext, std::string_view key,
                                   std::string_view iv) {
    return AesCbc(true, plaintext, key, iv, "BCryptEncrypt (size query) failed",
                  "BCryptEncrypt failed");
}

Outcome<std::string> HmacSha256(std::string_view message, std::string_view key) {
    constexpr char kCode[] = "hmac-sha256";
    // The HMAC flag turns the SHA-256 provider into a keyed hash, with the key passed to
    // BCryptCreateHash.
    const Provider provider = OpenProvider(BCRYPT_SHA256_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
    if (!provider) return Fail(kCode, "BCryptOpenAlgorithmProvider HMAC failed");
    DWORD digestSize = 0;
    ULONG got = 0;
    if (!BCRYPT_SUCCESS(BCryptGetProperty(provider.get(), BCRYPT_HASH_LENGTH,
                                          reinterpret_cast<PUCHAR>(&digestSize), sizeof(digestSize),
                                          &got, 0)) ||
        digestSize == 0) {
        // If the length query fails or reports zero, the SHA-256 length of 32 is used.
        digestSize = 32;
    }
    // Checked before the hash exists, so an oversized message is reported as a creation failure.
    if (message.size() > ULONG_MAX) return Fail(kCode, "BCryptCreateHash failed");
    // An empty key is still a key for HMAC: pass a real (empty) buffer.
    BCRYPT_HASH_HANDLE hashHandle = nullptr;
    if (key.size() > ULONG_MAX ||
        !BCRYPT_SUCCESS(BCryptCreateHash(provider.get(), &hashHandle, nullptr, 0, Bytes(key),
                                         static_cast<ULONG>(key.size()), 0)))
        return Fail(kCode, "BCryptCreateHash failed");
    const Hash hash(hashHandle);
    if (!BCRYPT_SUCCESS(
            BCryptHashData(hash.get(), Bytes(message), static_cast<ULONG>(message.size()), 0)))
        return Fail(kCode, "BCryptHashData failed");
    std::string tag(digestSize, '\0');
    if (!BCRYPT_SUCCESS(
            BCryptFinishHash(hash.get(), reinterpret_cast<PUCHAR>(tag.data()), digestSize, 0)))
        return Fail(kCode, "BCryptFinishHash failed");
    return tag;
}

Outcome<std::string> Sha256(std::string_view bytes) {
    constexpr char kCode[] = "sha256";
    if (bytes.size() > ULONG_MAX) return Fail(kCode, "SHA-256 failed");
    const Provider provider = OpenProvider(BCRYPT_SHA256_ALGORITHM, 0);
    if (!provider) return Fail(kCode, "SHA-256 failed");
    // An empty secret gives a plain, unkeyed SHA-256 hash.
    const Hash hash = CreateHash(provider.get(), {});
    std::string digest(32, '\0');
    if (!hash ||
        !BCRYPT_SUCCESS(
            BCryptHashData(hash.get(), Bytes(bytes), static_cast<ULONG>(bytes.size()), 0)) ||
        !BCRYPT_SUCCESS(BCryptFinishHash(hash.get(), reinterpret_cast<PUCHAR>(digest.data()),
                                         static_cast<ULONG>(digest.size()), 0)))
        return Fail(kCode, "SHA-256 failed");
    return digest;
}

Outcome<void> FillRandomBytes(void* buffer, std::size_t size) {
    if (size == 0) return {};
    // With no algorithm handle, the flag selects the system's preferred generator; counts that do
    // not fit a ULONG are refused.
    if (size > ULONG_MAX ||
        !BCRYPT_SUCCESS(BCryptGenRandom(nullptr, static_cast<PUCHAR>(buffer),
                                        static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        return Fail("random", "BCryptGenRandom failed");
    return {};
}
