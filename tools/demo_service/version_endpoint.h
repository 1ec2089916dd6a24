#pragma once
// The version endpoint: tells the player the newest release, whether installing it is mandatory
// and where to download it. By default it offers nothing newer than the build; tests and demos
// make it offer an optional or a mandatory update, or answer a prepared body as it stands.

#include <optional>
#include <string>
#include <string_view>

#include "service_answer.h"
#include "service_contract.h"

namespace demo {

struct VersionSettings {
    enum class Offer { kNone, kOptional, kMandatory };
    Offer offer = Offer::kNone;
    std::string updateLink;                 // empty: the build's default update address
    std::optional<std::string> answerBody;  // answered exactly as given (any bytes)
};

// "4.17.0" gives "4.18.0": the next release by the player's comparison (first two parts).
std::string NextMinorVersion(std::string_view version);

ServiceAnswer AnswerVersionRequest(const ServiceContract& contract,
                                   const VersionSettings& settings);

}  // namespace demo
