#include "util/scrambled.h"

void SecureWipe(void* data, std::size_t size) noexcept {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) p[i] = 0;
}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
    if (this != &other) {
        Wipe();
        text_ = std::move(other.text_);
        other.Wipe();
    }
    return *this;
}

void SecretText::Wipe() noexcept {
    // Wipe the whole capacity: a shrunk string may keep secret bytes beyond its size.
    if (text_.capacity() > 0) SecureWipe(text_.data(), text_.capacity());
    text_.clear();
}

std::string UnscrambleToString(const ScrambledText& scrambled) {
    std::string text(scrambled.size, '\0');
    for (std::size_t i = 0; i < scrambled.size; ++i)
        text[i] = static_cast<char>(scrambled.bytes[i] ^ ScrambleKeyAt(i));
    return text;
}

SecretText Unscramble(const ScrambledText& scrambled) {
    // Filled in place so that no temporary copy of the secret is left behind.
    SecretText secret(scrambled.size);
    char* out = secret.data();
    for (std::size_t i = 0; i < scrambled.size; ++i)
        out[i] = static_cast<char>(scrambled.bytes[i] ^ ScrambleKeyAt(i));
    return secret;
}
