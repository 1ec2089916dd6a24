// Windows adapter of the cryptography port: Cryptography API: Next Generation (bcrypt).
// Every handle is released before an error is thrown.

#include <windows.h>
// windows.h first: bcrypt.h relies on its types.
#include <bcrypt.h>

#include <climits>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "links/crypto.h"

namespace {

PUCHAR Bytes(std::string_view text) {
    // bcrypt takes non-const pointers for input it only reads.
    static UCHAR empty = 0;
    return text.empty() ? &empty : reinterpret_cast<PUCHAR>(const_cast<char*>(text.data()));
}

// An AES provider in CBC mode with one symmetric key; both are released on destruction.
class CbcKey {
public:
    explicit CbcKey(std::string_view key) {
        if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&alg_, BCRYPT_AES_ALGORITHM, nullptr, 0))) {
            alg_ = nullptr;
            throw std::runtime_error("BCryptOpenAlgorithmProvider failed");
        }
        if (!BCRYPT_SUCCESS(BCryptSetProperty(
                alg_, BCRYPT_CHAINING_MODE,
                reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_CBC)),
                sizeof(BCRYPT_CHAIN_MODE_CBC), 0))) {
            Release();
            throw std::runtime_error("BCryptSetProperty CBC failed");
        }
        if (key.size() > ULONG_MAX ||
            !BCRYPT_SUCCESS(BCryptGenerateSymmetricKey(alg_, &key_, nullptr, 0, Bytes(key),
                                                       static_cast<ULONG>(key.size()), 0))) {
            key_ = nullptr;
            Release();
            throw std::runtime_error("BCryptGenerateSymmetricKey failed");
        }
    }
    CbcKey(const CbcKey&) = delete;
    CbcKey& operator=(const CbcKey&) = delete;
    ~CbcKey() { Release(); }

    BCRYPT_KEY_HANDLE handle() const { return key_; }
    void Release() {
        if (key_) BCryptDestroyKey(key_);
        if (alg_) BCryptCloseAlgorithmProvider(alg_, 0);
        key_ = nullptr;
        alg_ = nullptr;
    }

private:
    BCRYPT_ALG_HANDLE alg_ = nullptr;
    BCRYPT_KEY_HANDLE key_ = nullptr;
};

std::string AesCbc(bool encrypt, std::string_view input, std::string_view key, std::string_view iv,
                   const char* sizeError, const char* runError) {
    CbcKey cbc(key);
    // The same input checks as on the other targets, so that the messages match.
    const bool unusableInput = !encrypt && (input.empty() || input.size() % kAesBlockSize != 0);
    if (iv.size() != kAesBlockSize || unusableInput ||
        input.size() > ULONG_MAX - 2 * kAesBlockSize) {
        cbc.Release();
        throw std::runtime_error(sizeError);
    }
    const auto call = [&](PUCHAR output, ULONG outputSize, ULONG* result) {
        // bcrypt updates the IV buffer in place: give each call a fresh copy.
        UCHAR ivCopy[kAesBlockSize];
        memcpy(ivCopy, iv.data(), kAesBlockSize);
        const ULONG inputSize = static_cast<ULONG>(input.size());
        return encrypt
                   ? BCryptEncrypt(cbc.handle(), Bytes(input), inputSize, nullptr, ivCopy,
                                   kAesBlockSize, output, outputSize, result, BCRYPT_BLOCK_PADDING)
                   : BCryptDecrypt(cbc.handle(), Bytes(input), inputSize, nullptr, ivCopy,
                                   kAesBlockSize, output, outputSize, result, BCRYPT_BLOCK_PADDING);
    };
    ULONG size = 0;
    if (!BCRYPT_SUCCESS(call(nullptr, 0, &size))) {
        cbc.Release();
        throw std::runtime_error(sizeError);
    }
    std::string out(size, '\0');
    ULONG written = 0;
    const NTSTATUS status =
        call(reinterpret_cast<PUCHAR>(out.empty() ? nullptr : out.data()), size, &written);
    cbc.Release();
    if (!BCRYPT_SUCCESS(status)) throw std::runtime_error(runError);
    out.resize(written);
    return out;
}

}  // namespace

std::string AesCbcDecrypt(std::string_view ciphertext, std::string_view key, std::string_view iv) {
    return AesCbc(false, ciphertext, key, iv, "BCryptDecrypt (size query) failed",
                  "BCryptDecrypt failed");
}

std::string AesCbcEncrypt(std::string_view plaintext, std::string_view key, std::string_view iv) {
    return AesCbc(true, plaintext, key, iv, "BCryptEncrypt (size query) failed",
                  "BCryptEncrypt failed");
}

std::string HmacSha256(std::string_view message, std::string_view key) {
    BCRYPT_ALG_HANDLE alg = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr,
                                                    BCRYPT_ALG_HANDLE_HMAC_FLAG))) {
        throw std::runtime_error("BCryptOpenAlgorithmProvider HMAC failed");
    }
    DWORD digestSize = 0;
    ULONG got = 0;
    if (!BCRYPT_SUCCESS(BCryptGetProperty(alg, BCRYPT_HASH_LENGTH,
                                          reinterpret_cast<PUCHAR>(&digestSize), sizeof(digestSize),
                                          &got, 0)) ||
        digestSize == 0) {
        digestSize = 32;
    }
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (key.size() > ULONG_MAX || message.size() > ULONG_MAX ||
        !BCRYPT_SUCCESS(BCryptCreateHash(alg, &hash, nullptr, 0, Bytes(key),
                                         static_cast<ULONG>(key.size()), 0))) {
        BCryptCloseAlgorithmProvider(alg, 0);
        throw std::runtime_error("BCryptCreateHash failed");
    }
    if (!BCRYPT_SUCCESS(
            BCryptHashData(hash, Bytes(message), static_cast<ULONG>(message.size()), 0))) {
        BCryptDestroyHash(hash);
        BCryptCloseAlgorithmProvider(alg, 0);
        throw std::runtime_error("BCryptHashData failed");
    }
    std::string tag(digestSize, '\0');
    const NTSTATUS status =
        BCryptFinishHash(hash, reinterpret_cast<PUCHAR>(tag.data()), digestSize, 0);
    BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(alg, 0);
    if (!BCRYPT_SUCCESS(status)) throw std::runtime_error("BCryptFinishHash failed");
    return tag;
}

bool FillRandomBytes(void* buffer, std::size_t size) {
    if (size == 0) return true;
    if (size > ULONG_MAX) return false;
    return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, static_cast<PUCHAR>(buffer),
                                          static_cast<ULONG>(size),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}
