// The target's cryptography adapter against published vectors, and its fixed failure messages.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/crypto.h"
#include "util/text.h"

namespace {

// Turns each pair of hex digits into one byte; the loop needs two digits left, so a trailing odd
// digit is dropped and an empty input gives an empty string.
std::string FromHex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// Returns the error text of a failed outcome and a fixed marker for a success, so an unexpected
// success shows up as a mismatched message instead of Error() being read from a successful
// outcome.
std::string FailureMessage(const Outcome<std::string>& outcome) {
    return outcome ? "(no failure)" : outcome.Error().message;
}

// 64 hex digits make a 32-byte key, the size AES-256 needs; the IV below is 16 bytes, one AES
// block.
const std::string kNistKey =
    FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const std::string kNistIv = FromHex("000102030405060708090a0b0c0d0e0f");

}  // namespace

TEST(Crypto, PublishedVectors) {
    // AES-256-CBC (NIST SP 800-38A F.2.5), first block; PKCS#7 adds one full padding block.
    const std::string plain = FromHex("6bc1bee22e409f96e93d7e117393172a");
    const std::string cipher = AesCbcEncrypt(plain, kNistKey, kNistIv).Value();
    ASSERT_EQ(cipher.size(), 32u);
    // Only the first 16 bytes are compared, since the published vector covers the data block and
    // not the padding block that follows it.
    EXPECT_EQ(HexEncode(cipher.substr(0, 16)), "f58c4c04d6e5f1ba779eabfb5f7bfbd6");
    EXPECT_EQ(AesCbcDecrypt(cipher, kNistKey, kNistIv).Value(), plain);

    // HMAC-SHA-256 (RFC 4231 case 2, and empty key and message).
    EXPECT_EQ(HexEncode(HmacSha256("what do ya want for nothing?", "Jefe").Value()),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // Arguments go message first and key second, as the case 2 vector with key "Jefe" shows; the
    // empty pair checks that a zero-length key and message are accepted.
    EXPECT_EQ(HexEncode(HmacSha256("", "").Value()),
              "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");

    // SHA-256 (FIPS 180-2 "abc", and the empty message).
    EXPECT_EQ(HexEncode(Sha256("abc").Value()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(HexEncode(Sha256("").Value()),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Crypto, RoundTripsEveryLengthAroundABlock) {
    // Lengths 0 to 33 cross the 16- and 32-byte boundaries; a padding block is always added, so 0
    // gives 16, 15 gives 16, 16 gives 32 and 33 gives 48.
    for (std::size_t n = 0; n <= 33; ++n) {
        // The fill letter changes with n, so each length encrypts different content.
        const std::string plain(n, static_cast<char>('a' + n % 26));
        const std::string cipher = AesCbcEncrypt(plain, kNistKey, kNistIv).Value();
        EXPECT_EQ(cipher.size(), (n / 16 + 1) * 16);
        EXPECT_EQ(AesCbcDecrypt(cipher, kNistKey, kNistIv).Value(), plain) << n;
    }
}

TEST(Crypto, FailuresCarryTheFixedMessages) {
    const std::string cipher = AesCbcEncrypt("hello", kNistKey, kNistIv).Value();
    std::string badPadding = cipher;
    badPadding[15] ^= 0x55;  // changes the last plaintext byte: the padding no longer checks out
    const std::string otherKey(32, 'k');
    struct Case {
        const char* name;
        std::function<Outcome<std::string>()> call;
        const char* message;
    };
    // Each expected text names the BCrypt step where the call stopped: a 31-byte key fails when
    // the key is made, a wrong-size or empty IV, a partial block or no data fail at decrypt's size
    // query, and bad padding fails only at the real decrypt.
    const Case cases[] = {
        {"key of 31 bytes", [&] { return AesCbcDecrypt(cipher, kNistKey.substr(1), kNistIv); },
         "BCryptGenerateSymmetricKey failed"},
        {"IV of 15 bytes", [&] { return AesCbcDecrypt(cipher, kNistKey, kNistIv.substr(1)); },
         "BCryptDecrypt (size query) failed"},
        {"empty IV", [&] { return AesCbcDecrypt(cipher, kNistKey, ""); },
         "BCryptDecrypt (size query) failed"},
        {"partial block", [&] { return AesCbcDecrypt(cipher.substr(1), kNistKey, kNistIv); },
         "BCryptDecrypt (size query) failed"},
        {"empty ciphertext", [&] { return AesCbcDecrypt("", kNistKey, kNistIv); },
         "BCryptDecrypt (size query) failed"},
        {"bad padding", [&] { return AesCbcDecrypt(badPadding, kNistKey, kNistIv); },
         "BCryptDecrypt failed"},
        {"encrypt with short IV", [&] { return AesCbcEncrypt("x", kNistKey, "short"); },
         "BCryptEncrypt (size query) failed"},
    };
    for (const Case& c : cases) EXPECT_EQ(FailureMessage(c.call()), c.message) << c.name;
}

TEST(Crypto, RandomBytesDiffer) {
    std::string a(32, '\0');
    std::string b(32, '\0');
    ASSERT_TRUE(FillRandomBytes(a.data(), a.size()).Ok());
    ASSERT_TRUE(FillRandomBytes(b.data(), b.size()).Ok());
    // Two independent 32-byte draws match with chance 2^-256, so equal buffers mean the source is
    // not varying.
    EXPECT_NE(a, b);
    // A null pointer is accepted when zero bytes are asked for.
    EXPECT_TRUE(FillRandomBytes(nullptr, 0).Ok());
}
