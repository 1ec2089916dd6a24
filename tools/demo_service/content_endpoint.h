#pragma once
// The content endpoint: the desktop player PUTs the link token and the content link id as a
// form body and gets the content record as JSON, or a JSON "message" saying why not.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "service_answer.h"
#include "service_contract.h"

namespace demo {

// Why a request does not carry a sound desktop identity (the seven identity headers, each
// exactly once, with their fixed values and matching key and name copies); nothing when it does.
std::optional<std::string> DesktopIdentityProblem(const ReceivedHeaders& headers);

// Decodes an application/x-www-form-urlencoded body ("+" is a blank, "%XX" a byte). Nothing,
// with `error` set, for a malformed escape or a field that appears twice.
std::optional<std::map<std::string, std::string>> ParseFormBody(std::string_view body,
                                                                std::string& error);

// The whole content request after routing: identity, content type, form, token, id. `base` is
// the service's own origin, for the addresses of its files.
ServiceAnswer AnswerContentRequest(const ServiceContract& contract, const ReceivedHeaders& headers,
                                   std::string_view body, std::string_view base);

}  // namespace demo
