/*
 * Turns a link payload into the profile in two stages. OpenSchemeLink splits the payload and opens
 * the three envelopes into LinkFields. ParseSchemeArgs then writes the portal address and either
 * takes a direct address or asks getContentData and selectContent for the content. Both stages
 * catch every exception and turn it into an error code, so callers see only a false or empty
 * result and a code. Trace lines go through the optional sink and are dropped when it is empty.
 */
#include "links/scheme_link.h"

#include <exception>

#include "links/field_envelope.h"
#include "util/text.h"

void DiscardTrace(std::string_view) {}

namespace {

bool IsSlash(char16_t c) {
    return c == u'/' || c == u'\\';
}

void Trace(const TraceSink& trace, std::string_view line) {
    if (trace) trace(line);
}

void RecordException(const std::exception& e, std::string& errorCode, const TraceSink& trace) {
    errorCode = std::string("exception_") + e.what();
    Trace(trace, std::string("ParseSchemeArgs exception: ") + e.what());
}

void RecordUnknownException(std::string& errorCode, const TraceSink& trace) {
    errorCode = "unknown_exception";
    Trace(trace, "ParseSchemeArgs unknown exception");
}

}  // namespace

std::vector<std::u16string> SplitLinkPayload(std::u16string_view payload,
                                             std::u16string_view schemeName) {
    std::u16string text = PercentDecode(payload);
    for (char16_t& c : text) {
        // Undoes a form decoding that turned the base64 "+" of an envelope into a blank; base64
        // has no blanks of its own, so the swap loses nothing.
        if (c == u' ') c = u'+';
    }
    const std::u16string prefix = ToLowerCopy(schemeName) + u":";
    // Both sides are lowered so the prefix matches in any letter case; the position found in the
    // lowered copy is then used to cut the original text.
    const std::size_t at = ToLowerCopy(text).find(prefix);
    if (at != std::u16string::npos) text.erase(0, at + prefix.size());

    std::size_t end = text.size();
    while (end > 0 && IsSlash(text[end - 1])) --end;
    std::size_t begin = 0;
    while (begin < end && IsSlash(text[begin])) ++begin;
    return SplitWide(std::u16string_view(text).substr(begin, end - begin), u':');
}

std::optional<LinkFields> OpenSchemeLink(std::u16string_view payload,
                                         std::u16string_view schemeName,
                                         const ScrambledText& linkKey,
                                         UnsignedEnvelopes unsignedEnvelopes,
                                         std::string& errorCode, const TraceSink& trace) {
    // Preset before any step; a successful return leaves this value in place, so callers go by the
    // result, not by the code.
    errorCode = "unknown_error";
    try {
        Trace(trace,
              "ParseSchemeArgs called with payload length: " + std::to_string(payload.size()));
        const std::vector<std::u16string> parts = SplitLinkPayload(payload, schemeName);
        // Parts beyond the third are ignored and never opened.
        if (parts.size() < 3) {
            errorCode = "split_failed_parts_" + std::to_string(parts.size());
            Trace(trace, "ParseSchemeArgs failed: less than 3 parts after split");
            return std::nullopt;
        }
        // Wiped when it leaves scope, whichever way that happens.
        const SecretText key = Unscramble(linkKey);
        LinkFields fields;
        // The envelopes are opened in order; the first one that throws decides the exception code,
        // and the later ones are not tried.
        fields.token = OpenFieldEnvelope(ToUtf8(parts[0]), key.view(), unsignedEnvelopes);
        fields.contentLinkId = OpenFieldEnvelope(ToUtf8(parts[1]), key.view(), unsignedEnvelopes);
        fields.domain = OpenFieldEnvelope(ToUtf8(parts[2]), key.view(), unsignedEnvelopes);
        if (fields.token.empty() || fields.contentLinkId.empty() || fields.domain.empty()) {
            errorCode = "decrypt_failed_empty_strings";
            Trace(trace, "ParseSchemeArgs failed: one of the parts decrypted to empty string");
            return std::nullopt;
        }
        return fields;
    } catch (const std::exception& e) {
        RecordException(e, errorCode, trace);
    } catch (...) {
        RecordUnknownException(errorCode, trace);
    }
    return std::nullopt;
}

bool ParseSchemeArgs(std::u16string_view payload, std::string& errorCode, SessionState& profile,
                     const SchemeLinkServices& services) {
    const TraceSink& trace = services.trace;
    std::optional<LinkFields> fields =
        OpenSchemeLink(payload, services.schemeName, services.linkKey, services.unsignedEnvelopes,
                       errorCode, trace);
    if (!fields) return false;
    try {
        Trace(trace, "Decrypted OK. Domain: " + fields->domain);
        std::string domain = fields->domain;
        // Trailing slashes are removed, so that, for example, "a.b//" is stored and passed on to
        // getContentData as "a.b".
        while (!domain.empty() && (domain.back() == '/' || domain.back() == '\\'))
            domain.pop_back();
        profile.portalAddress = FromUtf8(domain);

        const std::u16string id = FromUtf8(fields->contentLinkId);
        // The prefix test is case-sensitive; any other id, including one with an upper-case
        // scheme, goes to the service.
        if (id.starts_with(u"http://") || id.starts_with(u"https://")) {
            profile.contentAddress = id;
            profile.contentType = u"url_direct";
            profile.watermarkText.clear();
            Trace(trace,
                  "ParseSchemeArgs: contentLinkId is a direct URL. Skipping GetContentData.");
        } else {
            std::string serverMessage;
            std::optional<ContentRecord> record;
            // Without a getContentData service the record stays empty and the link fails with
            // api_content_data_failed.
            if (services.getContentData) {
                record = services.getContentData(profile.portalAddress, fields->contentLinkId,
                                                 fields->token, &serverMessage);
            }
            if (!record) {
                errorCode =
                    serverMessage.empty() ? "api_content_data_failed" : "server:" + serverMessage;
                Trace(trace, "ParseSchemeArgs failed: GetContentData returned empty value");
                return false;
            }
            if (services.selectContent) services.selectContent(*record, profile);
        }
        Trace(trace, "ParseSchemeArgs succeeded");
        return true;
    } catch (const std::exception& e) {
        RecordException(e, errorCode, trace);
    } catch (...) {
        RecordUnknownException(errorCode, trace);
    }
    return false;
}
