// OpenSSL 3 adapter of the cryptography port. Failures map to the fixed messages of the port
// so that they read the same as on the bcrypt target.

#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

#include "platform/crypto.h"

namespace {

// The deleters let each OpenSSL object be freed on every return path, including the early
// failures.
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct MacFree {
    void operator()(EVP_MAC* mac) const { EVP_MAC_free(mac); }
};
struct MacCtxFree {
    void operator()(EVP_MAC_CTX* ctx) const { EVP_MAC_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// Picks the AES variant from the key length; any other length gives null, which becomes the
// "BCryptGenerateSymmetricKey failed" message.
const EVP_CIPHER* CbcCipherForKey(std::size_t keySize) {
    switch (keySize) {
        case 16:
            return EVP_aes_128_cbc();
        case 24:
            return EVP_aes_192_cbc();
        case 32:
            return EVP_aes_256_cbc();
        default:
            return nullptr;
    }
}

const unsigned char* Bytes(std::string_view text) {
    // OpenSSL refuses null pointers even for empty input.
    static const unsigned char kEmpty = 0;
    return text.empty() ? &kEmpty : reinterpret_cast<const unsigned char*>(text.data());
}

// Runs one AES-CBC pass with PKCS#7 padding in the given direction.
Outcome<std::string> AesCbc(bool encrypt, std::string_view input, std::string_view key,
                            std::string_view iv, const char* sizeError, const char* runError) {
    // The checks run in order: context, then key length, then IV and input size, so each bad input
    // maps to one fixed message.
    const char* code = encrypt ? "aes-cbc-encrypt" : "aes-cbc-decrypt";
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return Fail(code, "BCryptOpenAlgorithmProvider failed");
    const EVP_CIPHER* cipher = CbcCipherForKey(key.size());
    if (!cipher) return Fail(code, "BCryptGenerateSymmetricKey failed");
    const bool unusableInput = !encrypt && (input.empty() || input.size() % kAesBlockSize != 0);
    // The ceiling keeps the input length plus up to two blocks within int, the length type these
    // OpenSSL calls take.
    if (iv.size() != kAesBlockSize || unusableInput || input.size() > INT_MAX - 2 * kAesBlockSize)
        return Fail(code, sizeError);
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, Bytes(key), Bytes(iv), encrypt ? 1 : 0) != 1)
        return Fail(code, "BCryptGenerateSymmetricKey failed");
    // With PKCS#7 padding, encryption adds 1 to 16 bytes, and decryption checks and strips them in
    // EVP_CipherFinal_ex, so bad padding fails there and yields runError.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 1);

    // One extra block is enough: encryption adds at most one block of padding, and decryption
    // never yields more bytes than it reads.
    std::string out(input.size() + kAesBlockSize, '\0');
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    int written = 0;
    int finalWritten = 0;
    if (EVP_CipherUpdate(ctx.get(), outBytes, &written, Bytes(input),
                         static_cast<int>(input.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), outBytes + written, &finalWritten) != 1) {
        return Fail(code, runError);
    }
    // Encrypting 20 bytes: the update writes 16, the final call writes the padded last block of
    // 16, so the result is 32 bytes.
    out.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(finalWritten));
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
    // The HMAC implementation is fetched from the default library context on each call and freed
    // by its owner on every return.
    std::unique_ptr<EVP_MAC, MacFree> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    if (!mac) return Fail(kCode, "BCryptOpenAlgorithmProvider HMAC failed");
    std::unique_ptr<EVP_MAC_CTX, MacCtxFree> ctx(EVP_MAC_CTX_new(mac.get()));
    if (!ctx) return Fail(kCode, "BCryptCreateHash failed");
    // Not const because the parameter constructor takes a char pointer; the length 0 lets it
    // measure the string itself.
    char digestName[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string("digest", digestName, 0),
        OSSL_PARAM_construct_end(),
    };
    if (EVP_MAC_init(ctx.get(), Bytes(key), key.size(), params) != 1)
        return Fail(kCode, "BCryptCreateHash failed");
    if (EVP_MAC_update(ctx.get(), Bytes(message), message.size()) != 1)
        return Fail(kCode, "BCryptHashData failed");
    std::string tag(32, '\0');
    std::size_t tagSize = 0;
    // The 32-byte buffer limit and the size check together accept only a tag of exactly the
    // SHA-256 length.
    if (EVP_MAC_final(ctx.get(), reinterpret_cast<unsigned char*>(tag.data()), &tagSize,
                      tag.size()) != 1 ||
        tagSize != tag.size()) {
        return Fail(kCode, "BCryptFinishHash failed");
    }
    return tag;
}

Outcome<std::string> Sha256(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // EVP_Digest hashes in a single call; anything but a 32-byte result counts as failure.
    if (EVP_Digest(Bytes(bytes), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1 ||
        size != 32) {
        return Fail("sha256", "SHA-256 failed");
    }
    return std::string(reinterpret_cast<const char*>(digest), size);
}

Outcome<void> FillRandomBytes(void* buffer, std::size_t size) {
    if (size == 0) return {};
    // RAND_bytes takes an int count, so larger requests are refused rather than cut short.
    if (size > INT_MAX ||
        RAND_bytes(static_cast<unsigned char*>(buffer), static_cast<int>(size)) != 1)
        return Fail("random", "BCryptGenRandom failed");
    return {};
}
