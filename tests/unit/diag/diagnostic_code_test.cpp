// Diagnostic codes: the record, its disguise, and reading codes back.

#include "diag/diagnostic_code.h"

#include <gtest/gtest.h>

#include "util/text.h"

// The record is 'ERRDIAG|v1|ts=…|mk=…|reason=…|END', XORed with the diagnostic key and
// Base64-encoded with padding. The reason and device key go in unchanged, UTF-8 bytes included,
// and the length is 4 characters per started group of 3 bytes. Nothing random enters, so equal
// inputs give equal codes.
TEST(DiagnosticCode, BuildsTheDisguisedRecord) {
    const std::string code = BuildDiagnosticCode("exception_MAC verification failed \xE2\x80\x94 x",
                                                 u"QUJDMTIz", 1765500000);
    const std::string record = XorWithDiagnosticKey(Base64Decode(code));
    EXPECT_EQ(record,
              "ERRDIAG|v1|ts=1765500000|mk=QUJDMTIz|reason=exception_MAC verification failed "
              "\xE2\x80\x94 x|END");
    EXPECT_EQ(code.size(), 4 * ((record.size() + 2) / 3));
    EXPECT_EQ(code, Base64Encode(XorWithDiagnosticKey(record)));
    // The first key bytes: "E" ^ "Q" and so on.
    EXPECT_EQ(XorWithDiagnosticKey("ERRDIAG")[0], static_cast<char>('E' ^ 'Q'));
    // Same second, same machine, same reason: the same code.
    EXPECT_EQ(code, BuildDiagnosticCode("exception_MAC verification failed \xE2\x80\x94 x",
                                        u"QUJDMTIz", 1765500000));
    // Seconds up to 32536799999 are written as given; from 32536800000 on, DiagnosticSeconds gives
    // -1.
    EXPECT_EQ(DiagnosticSeconds(32536799999LL), 32536799999LL);
    EXPECT_EQ(DiagnosticSeconds(32536800000LL), -1);
}

// Each code, padded with a leading space and a trailing CR LF, reads back to its reason, device
// key and seconds text. A reason holding '|' and 'END' comes back whole, negative seconds are
// kept, and too-large seconds read as -1.
TEST(DiagnosticCode, ReadsCodesBack) {
    struct Case {
        std::string reason;
        std::u16string key;
        long long seconds;
    };
    const Case cases[] = {
        {"split_failed_parts_2", u"QUJD", 1765500000},
        {"", u"", 0},                               // empty reason and device key
        {"a|b|END|c", u"QUJD", -5},                 // "|" inside the reason is kept
        {"unknown_error", u"QUJD", 32536800000LL},  // beyond the limit: ts=-1
    };
    for (const Case& c : cases) {
        std::string error;
        const std::string code = BuildDiagnosticCode(c.reason, c.key, c.seconds);
        const std::optional<DiagnosticRecord> read = ReadDiagnosticCode(" " + code + "\r\n", error);
        ASSERT_TRUE(read) << error;
        EXPECT_EQ(read->reason, c.reason);
        EXPECT_EQ(read->mk, ToUtf8(c.key));
        EXPECT_EQ(read->ts, std::to_string(DiagnosticSeconds(c.seconds)));
    }
    const std::string wellFormed =
        Base64Encode(XorWithDiagnosticKey("ERRDIAG|v1|ts=1|mk=|reason=|END"));
    // Each input must be refused with a non-empty error: empty, non-Base64, bad length, a record
    // not XORed, a missing mk field, a non-numeric ts, a cut end marker, or a code cut short by
    // four characters.
    const std::string notCodes[] = {
        "",
        "not base64!",
        "QUJD=",                                           // bad length
        Base64Encode("ERRDIAG|v1|ts=1|mk=|reason=x|END"),  // not disguised
        Base64Encode(XorWithDiagnosticKey("ERRDIAG|v1|ts=1|reason=x|END")),
        Base64Encode(XorWithDiagnosticKey("ERRDIAG|v1|ts=x|mk=|reason=|END")),
        Base64Encode(XorWithDiagnosticKey("ERRDIAG|v1|ts=1|mk=|reason=|EN")),
        wellFormed.substr(0, wellFormed.size() - 4),
    };
    for (const std::string& code : notCodes) {
        std::string error;
        EXPECT_FALSE(ReadDiagnosticCode(code, error)) << code;
        EXPECT_FALSE(error.empty());
    }
}
