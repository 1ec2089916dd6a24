#pragma once
// Diagnostic codes: the record ERRDIAG|v1|ts=<seconds>|mk=<device key>|reason=<reason>|END,
// XOR-ed with a repeating 16-byte key and Base64-encoded, so that a user can copy one line of
// text and support can reverse it.

#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view kDiagnosticKey = "QRZFOX-PLUMWIND!";

// The "ts=" value of seconds since 1970: the seconds, or -1 for a clock beyond year 3000.
long long DiagnosticSeconds(long long secondsSinceEpoch);

// Seconds since 1970 by the system clock.
long long SystemClockSeconds();

// The plain record.
std::string BuildDiagnosticRecord(long long seconds, std::u16string_view deviceKey,
                                  std::string_view reason);

// XOR with the key (position i uses key byte i mod 16); applying it twice gives the input back.
std::string XorWithDiagnosticKey(std::string_view bytes);

// The code for a reason at the given time (seconds since 1970) with the given device key.
std::string BuildDiagnosticCode(std::string_view reason, std::u16string_view deviceKey,
                                long long secondsSinceEpoch);

struct DiagnosticRecord {
    std::string ts;      // signed decimal seconds
    std::string mk;      // the device key (UTF-8)
    std::string reason;  // everything between "reason=" and the last "|" before "END"
};

// Reverses a code (surrounding blanks and line breaks ignored). Nothing, with a readable error,
// when it is not Base64 or does not decode to a well-formed record.
std::optional<DiagnosticRecord> ReadDiagnosticCode(std::string_view code, std::string& error);
