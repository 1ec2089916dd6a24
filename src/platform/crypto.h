#pragma once
// Cryptography port: AES-CBC, HMAC-SHA-256 and random bytes (SHA-256: service/hash_port.h). Each
// target supplies one adapter (OpenSSL on Linux, bcrypt on Windows).
//
// The AES and HMAC calls throw std::runtime_error with the same fixed messages on every target
// (for example "BCryptDecrypt failed" for padding that does not check out), so that the link
// error codes users and support see do not depend on the platform. Every handle or context is
// released before an error is thrown. All calls are safe on any thread.

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::size_t kAesBlockSize = 16;

// Decrypts AES-CBC (the key length picks AES-128/192/256) and removes the PKCS#7 padding.
// Messages: "BCryptOpenAlgorithmProvider failed", "BCryptSetProperty CBC failed",
// "BCryptGenerateSymmetricKey failed" (key not 16, 24 or 32 bytes), "BCryptDecrypt (size query)
// failed" (IV not 16 bytes, ciphertext empty or not a whole number of blocks), "BCryptDecrypt
// failed" (padding does not check out).
std::string AesCbcDecrypt(std::string_view ciphertext, std::string_view key, std::string_view iv);

// Encrypts with AES-CBC and PKCS#7 padding (used to make links). Messages as for decryption,
// with "BCryptEncrypt (size query) failed" for an IV that is not 16 bytes and "BCryptEncrypt
// failed" for a refused encryption.
std::string AesCbcEncrypt(std::string_view plaintext, std::string_view key, std::string_view iv);

// The 32-byte HMAC-SHA-256 tag of the message under the key (any key length, empty included).
// Messages: "BCryptOpenAlgorithmProvider HMAC failed", "BCryptCreateHash failed",
// "BCryptHashData failed", "BCryptFinishHash failed".
std::string HmacSha256(std::string_view message, std::string_view key);

// Fills the buffer from the system's cryptographic random source; false when it is unavailable.
bool FillRandomBytes(void* buffer, std::size_t size);
