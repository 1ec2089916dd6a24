// release keygen / make: the publisher's signing key and signed release files.

#include <fstream>

#include "tenant_profile.h"
#include "tool_command.h"
#include "update/release_archive.h"
#include "update/release_files.h"
#include "update/release_signature.h"
#include "util/text.h"

namespace {

// Takes no arguments; any argument gives the usage exit code 2. On success it prints two lines,
// private_key= and public_key=, each holding the Base64 of one half of the generated pair.
int Keygen(const std::vector<std::string>& args, ToolContext& context) {
    if (!args.empty()) return kToolUsage;
    // An empty optional from the generator is the only failure here and gives exit code 1.
    const std::optional<ReleaseKeyPair> pair = GenerateReleaseKeyPair();
    if (!pair) {
        context.err << "tavlin-tool: cannot generate a key\n";
        return kToolFailed;
    }
    context.out << "private_key=" << Base64Encode(pair->privateKey)
                << "\npublic_key=" << Base64Encode(pair->publicKey) << '\n';
    return kToolOk;
}

// Requires --key, --version, --from and -o; --original-filename and --product are optional and
// fall back to the build's tenant constants. The key file's text becomes the private key, the tree
// under --from becomes the archive's entries, and the signed result is written to the -o path.
int Make(const std::vector<std::string>& args, ToolContext& context) {
    ToolOptions options;
    if (!ParseToolOptions(
            args, {"--key", "--version", "--from", "-o", "--original-filename", "--product"}, {},
            options))
        return kToolUsage;
    const std::string* keyFile = options.Find("--key");
    const std::string* version = options.Find("--version");
    const std::string* from = options.Find("--from");
    const std::string* output = options.Find("-o");
    // If any of the four is absent, this is a usage error (exit 2) rather than a failure (exit 1).
    if (!keyFile || !version || !from || !output) return kToolUsage;

    std::string keyText;
    if (!ReadFileBytes(*keyFile, keyText)) {
        context.err << "tavlin-tool: cannot read the key " << *keyFile << '\n';
        return kToolFailed;
    }
    const std::string privateKey = ReleaseKeyFromText(keyText);
    std::string error;
    const auto entries = CollectReleaseTree(*from, error);
    if (!entries) {
        context.err << "tavlin-tool: " << error << '\n';
        return kToolFailed;
    }
    ReleaseArchive archive;
    archive.manifest.product =
        options.Find("--product") ? *options.Find("--product") : std::string(tenant::kProductName);
    archive.manifest.originalFilename = options.Find("--original-filename")
                                            ? *options.Find("--original-filename")
                                            : std::string(tenant::kOriginalFilename);
    archive.manifest.fileVersion = FileVersionOf(*version);
    archive.entries = *entries;
    // An empty result is reported to the user as a key format problem.
    const std::optional<std::string> release = MakeSignedReleaseFile(archive, privateKey);
    if (!release) {
        context.err << "tavlin-tool: the key is not an Ed25519 private key in Base64\n";
        return kToolFailed;
    }
    // 0644 is octal: the owner can read and write, group and others can only read.
    if (!WriteFileDurably(*output, *release, 0644)) {
        context.err << "tavlin-tool: cannot write " << *output << '\n';
        return kToolFailed;
    }
    context.out << "file=" << *output << "\nfile_version=" << archive.manifest.fileVersion
                << "\nentries=" << archive.entries.size() << '\n';
    return kToolOk;
}

// These are built at namespace scope, so both commands enter the command table during static
// initialisation, before main runs.
const ToolCommandRegistrar kKeygen(
    {{"release", "keygen"}, "", "print a new Ed25519 release key pair in Base64", Keygen});
const ToolCommandRegistrar kMake(
    {{"release", "make"},
     "--key FILE --version V --from DIR -o FILE [--original-filename N]",
     "sign the install tree DIR as a release file",
     Make});

}  // namespace
