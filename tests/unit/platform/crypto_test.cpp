// The target's cryptography adapter against published vectors, and its fixed failure messages.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "links/crypto.h"
#include "util/text.h"

namespace {

std::string FromHex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

std::string ThrownMessage(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

const std::string kNistKey =
    FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const std::string kNistIv = FromHex("000102030405060708090a0b0c0d0e0f");

}  // namespace

TEST(Crypto, PublishedVectors) {
    // AES-256-CBC (NIST SP 800-38A F.2.5), first block; PKCS#7 adds one full padding block.
    const std::string plain = FromHex("6bc1bee22e409f96e93d7e117393172a");
    const std::string cipher = AesCbcEncrypt(plain, kNistKey, kNistIv);
    ASSERT_EQ(cipher.size(), 32u);
    EXPECT_EQ(HexEncode(cipher.substr(0, 16)), "f58c4c04d6e5f1ba779eabfb5f7bfbd6");
    EXPECT_EQ(AesCbcDecrypt(cipher, kNistKey, kNistIv), plain);

    // HMAC-SHA-256 (RFC 4231 case 2, and empty key and message).
    EXPECT_EQ(HexEncode(HmacSha256("what do ya want for nothing?", "Jefe")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_EQ(HexEncode(HmacSha256("", "")),
              "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}

TEST(Crypto, RoundTripsEveryLengthAroundABlock) {
    for (std::size_t n = 0; n <= 33; ++n) {
        const std::string plain(n, static_cast<char>('a' + n % 26));
        const std::string cipher = AesCbcEncrypt(plain, kNistKey, kNistIv);
        EXPECT_EQ(cipher.size(), (n / 16 + 1) * 16);
        EXPECT_EQ(AesCbcDecrypt(cipher, kNistKey, kNistIv), plain) << n;
    }
}

TEST(Crypto, FailuresCarryTheFixedMessages) {
    const std::string cipher = AesCbcEncrypt("hello", kNistKey, kNistIv);
    std::string badPadding = cipher;
    badPadding[15] ^= 0x55;  // changes the last plaintext byte: the padding no longer checks out
    const std::string otherKey(32, 'k');
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    const Case cases[] = {
        {"key of 31 bytes", [&] { AesCbcDecrypt(cipher, kNistKey.substr(1), kNistIv); },
         "BCryptGenerateSymmetricKey failed"},
        {"IV of 15 bytes", [&] { AesCbcDecrypt(cipher, kNistKey, kNistIv.substr(1)); },
         "BCryptDecrypt (size query) failed"},
        {"empty IV", [&] { AesCbcDecrypt(cipher, kNistKey, ""); },
         "BCryptDecrypt (size query) failed"},
        {"partial block", [&] { AesCbcDecrypt(cipher.substr(1), kNistKey, kNistIv); },
         "BCryptDecrypt (size query) failed"},
        {"empty ciphertext", [&] { AesCbcDecrypt("", kNistKey, kNistIv); },
         "BCryptDecrypt (size query) failed"},
        {"bad padding", [&] { AesCbcDecrypt(badPadding, kNistKey, kNistIv); },
         "BCryptDecrypt failed"},
        {"encrypt with short IV", [&] { AesCbcEncrypt("x", kNistKey, "short"); },
         "BCryptEncrypt (size query) failed"},
    };
    for (const Case& c : cases) EXPECT_EQ(ThrownMessage(c.call), c.message) << c.name;
}

TEST(Crypto, RandomBytesDiffer) {
    std::string a(32, '\0');
    std::string b(32, '\0');
    ASSERT_TRUE(FillRandomBytes(a.data(), a.size()));
    ASSERT_TRUE(FillRandomBytes(b.data(), b.size()));
    EXPECT_NE(a, b);
    EXPECT_TRUE(FillRandomBytes(nullptr, 0));
}
