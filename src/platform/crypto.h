#pragma once
// Cryptography port: AES-CBC, HMAC-SHA-256, SHA-256 and random bytes. Each target supplies one
// adapter (OpenSSL on Linux, bcrypt on Windows).
//
// Failures come back as values whose messages are the same fixed texts on every target (for
// example "BCryptDecrypt failed" for padding that does not check out), so that the link error
// codes users and support see do not depend on the platform. The failure's code names the
// operation: "aes-cbc-decrypt", "aes-cbc-encrypt", "hmac-sha256", "sha256", "random". Every
// handle or context is released whichever way a call ends. All calls are safe on any thread.

#include <cstddef>
#include <string>
#include <string_view>

#include "util/outcome.h"

inline constexpr std::size_t kAesBlockSize = 16;

// Decrypts AES-CBC (the key length picks AES-128/192/256) and removes the PKCS#7 padding.
// Messages: "BCryptOpenAlgorithmProvider failed", "BCryptSetProperty CBC failed",
// "BCryptGenerateSymmetricKey failed" (key not 16, 24 or 32 bytes), "BCryptDecrypt (size query)
// failed" (IV not 16 bytes, ciphertext empty or not a whole number of blocks), "BCryptDecrypt
// failed" (padding does not check out).
Outcome<std::string> AesCbcDecrypt(std::string_view ciphertext, std::string_view key,
                                   std::string_view iv);

// Encrypts with AES-CBC and PKCS#7 padding (used to make links). Messages as for decryption,
// with "BCryptEncrypt (size query) failed" for an IV that is not 16 bytes and "BCryptEncrypt
// failed" for a refused encryption.
Outcome<std::string> AesCbcEncrypt(std::string_view plaintext, std::string_view key,
                                   std::string_view iv);

// The 32-byte HMAC-SHA-256 tag of the message under the key (any key length, empty included).
// Messages: "BCryptOpenAlgorithmProvider HMAC failed", "BCryptCreateHash failed",
// "BCryptHashData failed", "BCryptFinishHash failed".
Outcome<std::string> HmacSha256(std::string_view message, std::string_view key);

// The 32-byte SHA-256 digest of the bytes. Message: "SHA-256 failed".
Outcome<std::string> Sha256(std::string_view bytes);

// Fills the buffer from the system's cryptographic random source. Message: "BCryptGenRandom
// failed" when it is unavailable.
Outcome<void> FillRandomBytes(void* buffer, std::size_t size);
