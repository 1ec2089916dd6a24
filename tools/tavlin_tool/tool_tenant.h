#pragma once
// The tenant values the support tool works with: the build's profile, or one read from a
// tenant profile file (--tenant FILE) with the same members as tenants/*.json.

#include <optional>
#include <string>
#include <vector>

#include "links/content_data.h"
#include "links/field_envelope.h"
#include "util/scrambled.h"

struct ToolTenant {
    std::string schemeName;
    std::string portalAddress;
    ContentApi api;
    bool acceptUnsignedLinks = false;  // envelopes without a MAC open (profile member)
    UnsignedEnvelopes Unsigned() const {
        return acceptUnsignedLinks ? UnsignedEnvelopes::kAccept : UnsignedEnvelopes::kRefuse;
    }
    // The link key, kept scrambled like the build's; reveal with Unscramble(LinkKey()).
    std::vector<unsigned char> scrambledLinkKey;
    ScrambledText LinkKey() const { return {scrambledLinkKey.data(), scrambledLinkKey.size()}; }
};

ToolTenant BuildToolTenant();

// Reads a profile file; members it lacks (other than the scheme name and the link key) keep the
// build's values. Nothing, with a readable error, when the file cannot be read or lacks those.
std::optional<ToolTenant> ReadToolTenant(const std::string& path, std::string& error);
