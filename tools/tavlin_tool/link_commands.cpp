// link make / open / resolve: make links as a portal does, open them as the player does.

#include <exception>

#include "base/session_state.h"
#include "links/link_maker.h"
#include "links/scheme_link.h"
#include "tool_command.h"
#include "util/text.h"

namespace {

// The three valued options are all required, and --no-mac passes false as the last argument to
// MakeSchemeLink. Exceptions thrown while making the link are reported as a failure here instead
// of reaching main.
int MakeLink(const std::vector<std::string>& args, ToolContext& context) {
    ToolOptions options;
    if (!ParseToolOptions(args, {"--token", "--id", "--domain"}, {"--no-mac"}, options))
        return kToolUsage;
    const std::string* token = options.Find("--token");
    const std::string* id = options.Find("--id");
    const std::string* domain = options.Find("--domain");
    if (!token || !id || !domain) return kToolUsage;
    try {
        // The unscrambled key is held in SecretText only for the duration of this call.
        const SecretText key = Unscramble(context.tenant.LinkKey());
        context.out << MakeSchemeLink(context.tenant.schemeName, {*token, *id, *domain}, key.view(),
                                      !options.Has("--no-mac"))
                    << '\n';
        return kToolOk;
    } catch (const std::exception& e) {
        context.err << "tavlin-tool: cannot make the link: " << e.what() << '\n';
        return kToolFailed;
    }
}

// On failure the error code goes to stdout, not stderr, together with the failure exit code. Every
// printed field goes through ToolOutputText.
int OpenLink(const std::vector<std::string>& args, ToolContext& context) {
    if (args.size() != 1) return kToolUsage;
    std::string errorCode;
    const std::optional<LinkFields> fields =
        OpenSchemeLink(FromUtf8(args[0]), FromUtf8(context.tenant.schemeName),
                       context.tenant.LinkKey(), context.tenant.Unsigned(), errorCode);
    if (!fields) {
        context.out << ToolOutputText(errorCode) << '\n';
        return kToolFailed;
    }
    context.out << "token=" << ToolOutputText(fields->token)
                << "\nid=" << ToolOutputText(fields->contentLinkId)
                << "\ndomain=" << ToolOutputText(fields->domain) << '\n';
    return kToolOk;
}

int ResolveLink(const std::vector<std::string>& args, ToolContext& context) {
    if (args.size() != 1) return kToolUsage;
    // The process's profile, as in the player: the shared client judges platform hosts by its
    // portal address, which parsing replaces with the link's tenant domain.
    SessionState& profile = ProcessSession();
    // This command changes the process-wide profile, so the fields printed below are the ones
    // parsing left there.
    profile.portalAddress = FromUtf8(context.tenant.portalAddress);

    // Both lambdas capture this local by reference, so services must not be used after this
    // function returns.
    const ContentApi api = context.tenant.api;
    SchemeLinkServices services;
    services.schemeName = FromUtf8(context.tenant.schemeName);
    services.linkKey = context.tenant.LinkKey();
    services.unsignedEnvelopes = context.tenant.Unsigned();
    // Content data is fetched through the shared client, which judges platform hosts by the
    // profile's portal address set above.
    services.getContentData = [&api](std::u16string_view base, const std::string& id,
                                     const std::string& token, std::string* message) {
        return GetContentData(SharedHttpClient(), api, base, id, token, message);
    };
    services.selectContent = [&api](const ContentRecord& record, SessionState& target) {
        // Each address fetched while selecting content gets a fresh platform client, which is
        // released when the fetch returns.
        SelectContent(record, api, target, [](std::u16string_view address) {
            const std::unique_ptr<PlatformHttpClient> client = CreatePlatformHttpClient();
            return client->GET(address);
        });
    };
    std::string errorCode;
    if (!ParseSchemeArgs(FromUtf8(args[0]), errorCode, profile, services)) {
        context.out << ToolOutputText(errorCode) << '\n';
        return kToolFailed;
    }
    // The content script is printed only as its length in bytes, not as text.
    context.out << "contentType=" << ToolOutputText(ToUtf8(profile.contentType))
                << "\ncontentAddress=" << ToolOutputText(ToUtf8(profile.contentAddress))
                << "\nwatermarkText=" << ToolOutputText(ToUtf8(profile.watermarkText))
                << "\nportalAddress=" << ToolOutputText(ToUtf8(profile.portalAddress))
                << "\ncontentScript=" << ToUtf8(profile.contentScript).size() << '\n';
    return kToolOk;
}

// The synopsis and summary strings below appear in the usage listing.
const ToolCommandRegistrar kMake({{"link", "make"},
                                  "--token T --id I --domain D [--no-mac]",
                                  "print a new link whose fields are fresh envelopes",
                                  MakeLink});
const ToolCommandRegistrar kOpen({{"link", "open"},
                                  "LINK",
                                  "decrypt a link: token=, id=, domain= (or its error code)",
                                  OpenLink});
const ToolCommandRegistrar kResolve(
    {{"link", "resolve"},
     "LINK",
     "parse a link and request its content: contentType=, contentAddress=, watermarkText=, "
     "portalAddress=, contentScript=<length in bytes> (or its error code)",
     ResolveLink});

}  // namespace
