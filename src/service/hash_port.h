#pragma once
// SHA-256 through the target's cryptography (OpenSSL on Linux, bcrypt on Windows).

#include <string>
#include <string_view>

// The 32-byte digest of the bytes; empty when the platform's hash fails.
std::string Sha256(std::string_view bytes);
