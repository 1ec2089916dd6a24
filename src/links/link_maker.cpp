/*
 * Joins the scheme name and three envelopes, each with its own random IV, so two links made from
 * the same fields differ; a throw leaves no partial link.
 */
#include "links/link_maker.h"

#include "links/field_envelope.h"

std::string MakeSchemeLink(std::string_view schemeName, const LinkFields& fields,
                           std::string_view key, bool withMac) {
    std::string link(schemeName);
    link += ':';
    link += MakeFieldEnvelope(fields.token, key, withMac);
    link += ':';
    link += MakeFieldEnvelope(fields.contentLinkId, key, withMac);
    link += ':';
    link += MakeFieldEnvelope(fields.domain, key, withMac);
    return link;
}
