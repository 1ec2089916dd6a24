/*
 * Tests the update format. PackReleaseArchive turns a manifest and file entries (path, mode,
 * bytes) into bytes, which UnpackReleaseArchive reads back or refuses with an error text.
 * WrapSignedRelease and SplitSignedRelease put a fixed-size signature in front of an archive.
 * DecideRelease compares the manifest with the running program's name and version. On non-Windows
 * builds the tests also sign and verify archives with generated key pairs, and build a whole
 * signed release file from a key's Base64 text.
 */
#include "update/release_archive.h"

#include <gtest/gtest.h>

namespace {

// The manifest's second and third fields are originalFilename and fileVersion. The first entry
// holds a zero byte, so its length of 8 is passed explicitly, and the last entry is empty to cover
// zero-length files.
ReleaseArchive SampleArchive() {
    return {{"Tavlin", "pelnor.exe", "4.18.0.0"},
            {{"pelnor", 0755,
              std::string("\x7f"
                          "ELF\0bin",
                          8)},
             {"resources/lang/en.json", 0644, "{}"},
             {"empty", 0600, ""}}};
}

TEST(ReleaseArchive, PacksAndUnpacksTheTreeAndManifest) {
    const std::string bytes = PackReleaseArchive(SampleArchive());
    std::string error;
    // On failure the reason is left in error, which the assertion prints.
    const std::optional<ReleaseArchive> back = UnpackReleaseArchive(bytes, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->manifest.originalFilename, "pelnor.exe");
    EXPECT_EQ(back->manifest.fileVersion, "4.18.0.0");
    ASSERT_EQ(back->entries.size(), 3u);
    EXPECT_EQ(back->entries[0].bytes, SampleArchive().entries[0].bytes);
    EXPECT_EQ(back->entries[0].mode, 0755u);
    EXPECT_EQ(back->entries[1].path, "resources/lang/en.json");
    EXPECT_EQ(back->entries[2].bytes, "");

    // Every cut of the archive short of its end is refused, never read past.
    for (std::size_t cut : {std::size_t{0}, std::size_t{7}, std::size_t{12}, bytes.size() - 1})
        EXPECT_FALSE(UnpackReleaseArchive(std::string_view(bytes).substr(0, cut), error)) << cut;
}

TEST(ReleaseArchive, RefusesPathsThatLeaveTheTarget) {
    // Each path is refused by IsSafeReleasePath and also when packed into an otherwise valid
    // archive, so unpacking checks every entry path. Empty, absolute, .. segments, empty segments
    // and . segments all fail.
    for (const char* path : {"", "/etc/passwd", "../x", "a/../../x", "a//b", "./a", "a/."}) {
        EXPECT_FALSE(IsSafeReleasePath(path)) << path;
        ReleaseArchive archive = SampleArchive();
        archive.entries[1].path = path;
        std::string error;
        EXPECT_FALSE(UnpackReleaseArchive(PackReleaseArchive(archive), error)) << path;
    }
    // Only whole . or .. segments are refused; dots inside a name, or a leading dot on a longer
    // name, are accepted.
    EXPECT_TRUE(IsSafeReleasePath("a/b..c/.d"));
}

TEST(SignedRelease, SplitsSignatureFromArchive) {
    // The signature is exactly kReleaseSignatureSize bytes, and the split must return it and the
    // archive text unchanged.
    const std::string signature(kReleaseSignatureSize, 's');
    const std::string file = WrapSignedRelease(signature, "TAVLARC1rest");
    const std::optional<SignedRelease> split = SplitSignedRelease(file);
    ASSERT_TRUE(split);
    EXPECT_EQ(split->signature, signature);
    EXPECT_EQ(split->archive, "TAVLARC1rest");
    // A file that is not a wrapped release, such as one starting with MZ, is refused, and so is a
    // wrapped file cut to 40 bytes.
    EXPECT_FALSE(SplitSignedRelease("MZ\x90\0 an installer"));
    EXPECT_FALSE(SplitSignedRelease(file.substr(0, 40)));
}

TEST(DecideRelease, InstallerForOtherNamesNewerVersionForTheSameName) {
    struct Case {
        std::string runningName;
        std::string manifestName;
        std::string manifestVersion;
        ReleaseDecision expected;
    };
    // The running version is 4.17.0.0. Versions compare part by part as numbers, with missing
    // parts as zero, so 4.17 equals it and 4.9 is older because 9 < 17. Empty or non-numeric
    // versions are refused. A different or empty manifest name means an installer, and an empty
    // running name is refused.
    const Case cases[] = {
        {"pelnor.exe", "pelnor.exe", "4.18.0.0", ReleaseDecision::kReplace},
        {"pelnor.exe", "pelnor.exe", "4.17.0.1", ReleaseDecision::kReplace},
        {"pelnor.exe", "pelnor.exe", "4.17.0.0", ReleaseDecision::kRefused},  // same version
        {"pelnor.exe", "pelnor.exe", "4.17", ReleaseDecision::kRefused},      // same, fewer parts
        {"pelnor.exe", "pelnor.exe", "4.9.0.0", ReleaseDecision::kRefused},   // older: 9 < 17
        {"pelnor.exe", "pelnor.exe", "", ReleaseDecision::kRefused},
        {"pelnor.exe", "pelnor.exe", "4.x", ReleaseDecision::kRefused},
        {"pelnor.exe", "setup.exe", "1.0.0.0", ReleaseDecision::kInstaller},
        {"pelnor.exe", "", "9.0.0.0", ReleaseDecision::kInstaller},
        {"", "pelnor.exe", "9.0.0.0", ReleaseDecision::kRefused},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            DecideRelease(c.runningName, "4.17.0.0", {"p", c.manifestName, c.manifestVersion}),
            c.expected)
            << c.manifestName << " " << c.manifestVersion;
    // FileVersionOf pads a three-part version to four parts and leaves four parts as they are.
    EXPECT_EQ(FileVersionOf("4.17.0"), "4.17.0.0");
    EXPECT_EQ(FileVersionOf("4.18.0.0"), "4.18.0.0");
}

}  // namespace

#ifndef _WIN32
// The Linux target's Ed25519 adapter (Windows releases are checked by Authenticode instead).
#include "update/release_signature.h"
#include "util/text.h"

namespace {

TEST(ReleaseSignature, AcceptsOnlyTheTrustedKeyOverTheExactBytes) {
    const std::optional<ReleaseKeyPair> publisher = GenerateReleaseKeyPair();
    const std::optional<ReleaseKeyPair> other = GenerateReleaseKeyPair();
    ASSERT_TRUE(publisher && other);
    // The public key can be derived from the private key alone.
    EXPECT_EQ(ReleasePublicKeyOf(publisher->privateKey), publisher->publicKey);
    const std::string archive = PackReleaseArchive(SampleArchive());
    const std::optional<std::string> signature = SignRelease(publisher->privateKey, archive);
    ASSERT_TRUE(signature);
    EXPECT_TRUE(VerifyReleaseSignature(publisher->publicKey, *signature, archive));
    EXPECT_FALSE(VerifyReleaseSignature(other->publicKey, *signature, archive));
    std::string changed = archive;
    // Flipping the low bit of the last archive byte must break the signature.
    changed.back() ^= 1;
    EXPECT_FALSE(VerifyReleaseSignature(publisher->publicKey, *signature, changed));
    // An empty public key, an empty signature or a too-short private key each give failure rather
    // than a result.
    EXPECT_FALSE(VerifyReleaseSignature("", *signature, archive));  // a build without a key
    EXPECT_FALSE(VerifyReleaseSignature(publisher->publicKey, "", archive));
    EXPECT_FALSE(SignRelease("short", archive));
}

// A key file's text (Base64 with a line end) signs a release file that splits into a verified
// signature and the archive as packed; a key that is no private key makes none.
TEST(ReleaseSignature, MakesAWholeSignedReleaseFileFromKeyText) {
    const std::optional<ReleaseKeyPair> publisher = GenerateReleaseKeyPair();
    ASSERT_TRUE(publisher);
    // Leading spaces and a CRLF around the Base64 text are accepted by ReleaseKeyFromText.
    const std::string keyText = "  " + Base64Encode(publisher->privateKey) + "\r\n";
    const std::optional<std::string> file =
        MakeSignedReleaseFile(SampleArchive(), ReleaseKeyFromText(keyText));
    ASSERT_TRUE(file);
    const std::optional<SignedRelease> split = SplitSignedRelease(*file);
    ASSERT_TRUE(split);
    EXPECT_EQ(split->archive, PackReleaseArchive(SampleArchive()));
    EXPECT_TRUE(VerifyReleaseSignature(publisher->publicKey, split->signature, split->archive));
    // Text that does not yield a private key, including text that is only whitespace, makes no
    // file.
    EXPECT_FALSE(MakeSignedReleaseFile(SampleArchive(), ReleaseKeyFromText("bm90IGEga2V5")));
    EXPECT_FALSE(MakeSignedReleaseFile(SampleArchive(), ReleaseKeyFromText(" \n")));
}

}  // namespace
#endif
