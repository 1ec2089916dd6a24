#pragma once
// What the demo platform service must answer, as the build's tenant profile fixes it: the API
// paths, the form field names of the content request, the JSON member names of the content
// record, the portal's start and home addresses and the init screen's extra headers. Read from
// the generated profile, so a service built with another tenant's profile matches that player.

#include <string>
#include <string_view>

namespace demo {

struct ServiceContract {
    std::string productName;
    std::string version;               // the build's running version, e.g. "4.17.0"
    std::string defaultUpdateAddress;  // where an offered update points unless told otherwise
    long long defaultPort = 0;

    std::string contentPath;  // PUT here with the form body
    std::string tokenField;   // form field of the link token
    std::string idField;      // form field of the content link id
    std::string memberData;
    std::string memberType;
    std::string memberAddress;
    std::string memberVideoLink;
    std::string memberWatermark;
    std::string memberTitle;
    std::string memberScriptNumber;

    std::string videoScriptPath;     // GET here followed by the script number
    std::string versionPath;         // GET here (below a tenant's base) for the version answer
    std::string versionDefaultPath;  // the path of the build's default version address
    std::string startPath;           // the init screen's first page
    std::string homePath;            // the page of the navigation bar's Home button

    std::string extraHeaderName1;  // sent by the init screen on platform requests
    std::string extraHeaderName2;
    std::string extraHeaderValue;
};

// The contract of the tenant profile this program was built with.
ServiceContract BuildServiceContract();

// The path of an absolute address ("http://h:1/a/b?q" gives "/a/b"); "/" when it has none.
std::string PathOfAddress(std::string_view address);

// The field name inside a fixed body piece such as "token=" or "&content_link_id=".
std::string FormFieldName(std::string_view piece);

}  // namespace demo
