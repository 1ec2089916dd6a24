// Cryptography port on the libraries WebKitGTK loads into the process anyway, so that the
// program's own cryptography maps no library of its own: AES on libgcrypt, SHA-256 and HMAC on
// GLib (whose checksums need no set-up, where libgcrypt's first use initialises all of it; a
// run that decrypts no link never does). Failures map to the fixed messages of the port so that
// they read the same as on the bcrypt target.

#include <gcrypt.h>
#include <glib.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdint>

#include "platform/crypto.h"

namespace {

// libgcrypt wants its version checked (which initialises it) before the first use; another
// part of the process (the web engine) may have finished its initialisation already.
bool GcryptReady() {
    static const bool ready = [] {
        if (!gcry_check_version(GCRYPT_VERSION)) return false;
        if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
            gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
            gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        }
        return true;
    }();
    return ready;
}

struct CipherHandle {
    gcry_cipher_hd_t handle = nullptr;
    ~CipherHandle() {
        if (handle) gcry_cipher_close(handle);
    }
};

int CbcAlgorithmForKey(std::size_t keySize) {
    switch (keySize) {
        case 16:
            return GCRY_CIPHER_AES128;
        case 24:
            return GCRY_CIPHER_AES192;
        case 32:
            return GCRY_CIPHER_AES256;
        default:
            return 0;
    }
}

// The PKCS#7 padding length of the last block, or 0 when the padding does not check out. Every
// padding byte is looked at whatever the first says, so the time taken does not tell.
std::size_t PaddingLength(const std::string& plain) {
    const auto length = static_cast<std::uint8_t>(plain.back());
    unsigned bad = (length == 0) | (length > kAesBlockSize);
    for (std::size_t i = 1; i <= kAesBlockSize; ++i) {
        const bool inPadding = i <= length;
        bad |= inPadding & (static_cast<std::uint8_t>(plain[plain.size() - i]) != length);
    }
    return bad ? 0 : length;
}

// Runs one AES-CBC pass with PKCS#7 padding in the given direction.
Outcome<std::string> AesCbc(bool encrypt, std::string_view input, std::string_view key,
                            std::string_view iv, const char* sizeError, const char* runError) {
    const char* code = encrypt ? "aes-cbc-encrypt" : "aes-cbc-decrypt";
    if (!GcryptReady()) return Fail(code, "BCryptOpenAlgorithmProvider failed");
    const int algorithm = CbcAlgorithmForKey(key.size());
    if (!algorithm) return Fail(code, "BCryptGenerateSymmetricKey failed");
    const bool unusableInput = !encrypt && (input.empty() || input.size() % kAesBlockSize != 0);
    if (iv.size() != kAesBlockSize || unusableInput) return Fail(code, sizeError);

    CipherHandle cipher;
    if (gcry_cipher_open(&cipher.handle, algorithm, GCRY_CIPHER_MODE_CBC, 0) != 0)
        return Fail(code, "BCryptOpenAlgorithmProvider failed");
    if (gcry_cipher_setkey(cipher.handle, key.data(), key.size()) != 0)
        return Fail(code, "BCryptGenerateSymmetricKey failed");
    if (gcry_cipher_setiv(cipher.handle, iv.data(), iv.size()) != 0) return Fail(code, sizeError);

    std::string out(input);
    if (encrypt) {
        const std::size_t padding = kAesBlockSize - input.size() % kAesBlockSize;
        out.append(padding, static_cast<char>(padding));
        if (gcry_cipher_encrypt(cipher.handle, out.data(), out.size(), nullptr, 0) != 0)
            return Fail(code, runError);
        return out;
    }
    if (gcry_cipher_decrypt(cipher.handle, out.data(), out.size(), nullptr, 0) != 0)
        return Fail(code, runError);
    const std::size_t padding = PaddingLength(out);
    if (padding == 0) return Fail(code, runError);
    out.resize(out.size() - padding);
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
    GHmac* hmac =
        g_hmac_new(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(key.data()), key.size());
    if (!hmac) return Fail(kCode, "BCryptOpenAlgorithmProvider HMAC failed");
    g_hmac_update(hmac, reinterpret_cast<const guchar*>(message.data()),
                  static_cast<gssize>(message.size()));
    std::string tag(32, '\0');
    gsize tagSize = tag.size();
    g_hmac_get_digest(hmac, reinterpret_cast<guint8*>(tag.data()), &tagSize);
    g_hmac_unref(hmac);
    if (tagSize != tag.size()) return Fail(kCode, "BCryptFinishHash failed");
    return tag;
}

Outcome<std::string> Sha256(std::string_view bytes) {
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    if (!checksum) return Fail("sha256", "SHA-256 failed");
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data()),
                      static_cast<gssize>(bytes.size()));
    std::string digest(32, '\0');
    gsize digestSize = digest.size();
    g_checksum_get_digest(checksum, reinterpret_cast<guint8*>(digest.data()), &digestSize);
    g_checksum_free(checksum);
    if (digestSize != digest.size()) return Fail("sha256", "SHA-256 failed");
    return digest;
}

// The kernel's random source, which is what libgcrypt itself would seed from.
Outcome<void> FillRandomBytes(void* buffer, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = getrandom(bytes + filled, size - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return Fail("random", "BCryptGenRandom failed");
        }
        filled += static_cast<std::size_t>(got);
    }
    return {};
}
