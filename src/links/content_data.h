#pragma once
// Content resolution: asks the platform service for the content record of a content link id
// (on behalf of the link token) and turns the record into the content fields of the profile.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/session_state.h"
#include "service/http_client.h"

// The content record as the service describes it (UTF-8 texts).
struct ContentRecord {
    std::string type = "video";
    std::string address;
    std::string videoLink;  // a video-service (YouTube) link, when the content lives there
    std::string watermark;
    std::int32_t scriptNumber = 1;
    std::string title{};  // optional, empty when the service gave none ({}: may be left out)
};

// The platform API's request path, body pieces and member names (the build's by default).
struct ContentApi {
    std::string path;        // appended to the normalised base address
    std::string tokenPiece;  // e.g. "token="
    std::string idPiece;     // e.g. "&content_link_id="
    std::string memberData;
    std::string memberType;
    std::string memberAddress;
    std::string memberVideoLink;
    std::string memberWatermark;
    std::string memberScriptNumber;
    std::string videoScriptAddress;     // the script number is appended to it
    std::string memberTitle = "title";  // optional member: the content's title
};

// The API of this build's tenant profile.
ContentApi BuildContentApi();

// application/x-www-form-urlencoded value: letters, digits and "-._~" as they are, every other
// byte as "%XX", so that "+", "&", "=" and "%" inside a value reach the service intact.
std::string FormEncodeValue(std::string_view value);

// The PUT body: token piece, encoded token, id piece, encoded content link id.
std::string BuildContentRequestBody(const ContentApi& api, std::string_view linkToken,
                                    std::string_view contentLinkId);

// Reads a success body. Nothing when it is not JSON or a member has the wrong type.
std::optional<ContentRecord> ParseContentRecord(const ContentApi& api, std::string_view body);

// The longest server message the player shows, in bytes of UTF-8: a few paragraphs fit a message
// box; a longer one is cut at a character boundary and ends with an ellipsis.
inline constexpr std::size_t kServerMessageLimit = 1000;

// The message cut to kServerMessageLimit bytes (never inside a UTF-8 sequence).
std::string CutServerMessage(std::string_view message);

// Sends the content request through the client. On failure returns nothing and, when
// serverMessage is given, sets it to the service's "message" (cut to kServerMessageLimit) or
// else to the client's error text. Never throws.
std::optional<ContentRecord> GetContentData(PlatformHttpClient& client, const ContentApi& api,
                                            std::u16string_view baseAddress,
                                            const std::string& contentLinkId,
                                            const std::string& linkToken,
                                            std::string* serverMessage);

// The address of the video-service script: the base followed by the number in decimal.
std::u16string VideoScriptAddress(const ContentApi& api, std::int32_t scriptNumber);

// Fetches one script with a GET (the process's version uses a private client of its own).
using ScriptFetcher = std::function<HttpResult(std::u16string_view address)>;

// True when the record is shown as "url_direct" content on its own (video, Zoom kinds, or a
// Zoom meeting address).
bool IsDirectContent(const ContentRecord& record);

// Fills contentType, watermarkText, contentAddress and (for YouTube content, from a successful
// fetch) contentScript of the profile. The YouTube embed address carries the profile's
// portalAddress as its origin.
void SelectContent(const ContentRecord& record, const ContentApi& api, SessionState& profile,
                   const ScriptFetcher& fetchScript);
