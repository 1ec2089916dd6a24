#pragma once
// An answer of the demo service, independent of the HTTP library, and the request headers as
// the endpoints see them.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace demo {

struct ServiceAnswer {
    int status = 200;
    std::string contentType;
    std::string body;
};

// Request headers in arrival order, names lower-cased.
using ReceivedHeaders = std::vector<std::pair<std::string, std::string>>;

// Every value of one header (name given in lower case).
std::vector<std::string> HeaderValues(const ReceivedHeaders& headers, std::string_view name);

// A JSON object {"message": message} with the given status.
ServiceAnswer JsonMessage(int status, std::string_view message);

}  // namespace demo
