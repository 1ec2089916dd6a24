/*
 * Helpers shared by the endpoints: one collects every value of a repeated header by exact name,
 * the other builds a JSON message answer with a given status.
 */
#include "service_answer.h"

#include <nlohmann/json.hpp>

namespace demo {

std::vector<std::string> HeaderValues(const ReceivedHeaders& headers, std::string_view name) {
    std::vector<std::string> values;
    for (const auto& [key, value] : headers)
        if (key == name) values.push_back(value);
    return values;
}

ServiceAnswer JsonMessage(int status, std::string_view message) {
    // Invalid UTF-8 in the message is replaced rather than making dump throw.
    nlohmann::json body = {{"message", message}};
    return {status, "application/json; charset=utf-8",
            body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

}  // namespace demo
