#pragma once
// Build constants that must not appear as plain text in the binary (the link key, API paths,
// member names) are stored XOR-scrambled and revealed into a local buffer only while in use.

#include <cstddef>
#include <string>
#include <string_view>

struct ScrambledText {
    const unsigned char* bytes;
    std::size_t size;
};

// The per-position key byte; the build's profile generator uses the same formula.
constexpr unsigned char ScrambleKeyAt(std::size_t i) {
    return static_cast<unsigned char>((167 + i * 61) % 256);
}

// Holds revealed secret bytes and wipes them when it goes out of scope, on every path
// (normal return, early return, exception).
class SecretText {
public:
    SecretText() = default;
    explicit SecretText(std::size_t size) : text_(size, '\0') {}
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    SecretText(SecretText&& other) noexcept : text_(std::move(other.text_)) { other.Wipe(); }
    SecretText& operator=(SecretText&& other) noexcept;
    ~SecretText() { Wipe(); }

    const std::string& str() const { return text_; }
    std::string_view view() const { return text_; }
    std::size_t size() const { return text_.size(); }
    char* data() { return text_.data(); }
    void Wipe() noexcept;

private:
    std::string text_;
};

// Reveals a scrambled constant into a self-wiping buffer.
SecretText Unscramble(const ScrambledText& scrambled);

// Reveals a scrambled constant that is not secret once in use (paths, member names, addresses).
std::string UnscrambleToString(const ScrambledText& scrambled);

// Wipes memory in a way the optimiser may not remove.
void SecureWipe(void* data, std::size_t size) noexcept;
