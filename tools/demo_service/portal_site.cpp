/*
 * Answers the demo portal's GET requests from files embedded in the program. AnswerPortalGet maps
 * the fixed page paths to templates that LayoutPage fills in two passes: first the content
 * template, then the shared layout with that content placed at {{content}}. Any other path is
 * served as the embedded file itself. FillTemplate replaces each {{name}} through a lookup
 * function, and the identity card and course list are built for each request from the headers, the
 * catalogue and the site's link maker.
 */
#include "portal_site.h"

#include "content_endpoint.h"
#include "demo_site_files.h"
#include "util/text.h"

namespace demo {

namespace {

// Exact match on the path without its leading slash, searched in order; the first match wins.
std::optional<std::string_view> SiteFile(std::string_view relativePath) {
    for (const auto& file : kEmbeddedSiteFiles)
        if (file.path == relativePath)
            return std::string_view(reinterpret_cast<const char*>(file.bytes), file.size);
    return std::nullopt;
}

// Uses the text after the last dot anywhere in the path, so "/v1.2/file" gives "2/file" and falls
// to octet-stream, as does a path with no dot.
std::string ContentTypeOf(std::string_view path) {
    const auto dot = path.rfind('.');
    const std::string_view ext = dot == std::string_view::npos ? "" : path.substr(dot + 1);
    if (ext == "html") return "text/html; charset=utf-8";
    if (ext == "css") return "text/css; charset=utf-8";
    if (ext == "js") return "text/javascript; charset=utf-8";
    if (ext == "webm") return "video/webm";
    if (ext == "pdf") return "application/pdf";
    return "application/octet-stream";
}

// Every plain value put into a page passes through this. Only the already-built markup (identity
// card, course items) and the worker script path go in unescaped.
std::string Html(std::string_view text) {
    return ToUtf8(EscapeHtml(FromUtf8(text)));
}

// Says whether the page was asked for by the desktop player (its identity) and whether the init
// screen's two extra headers came with it, on the page and in attributes tests can read.
std::string IdentityCard(const ServiceContract& contract, const ReceivedHeaders& headers) {
    const auto extra1 = HeaderValues(headers, contract.extraHeaderName1);
    const auto extra2 = HeaderValues(headers, contract.extraHeaderName2);
    // Counts as the client only when each extra header came exactly once with the expected value.
    // A repeated header gives "no" even when both copies are right.
    const bool client = extra1.size() == 1 && extra1.front() == contract.extraHeaderValue &&
                        extra2.size() == 1 && extra2.front() == contract.extraHeaderValue;
    const std::string clientAttribute =
        std::string(" data-client=\"") + (client ? "yes" : "no") + "\"";
    if (!DesktopIdentityProblem(headers)) {
        const std::string device = HeaderValues(headers, "x-desktop-name").front();
        return "<div class=\"card identity desktop\" id=\"identity\" data-desktop=\"yes\"" +
               clientAttribute + ">Signed in from the Tavlin desktop player on <strong>" +
               Html(device) + "</strong>.</div>";
    }
    return "<div class=\"card identity\" id=\"identity\" data-desktop=\"no\"" + clientAttribute +
           ">You are using a web browser: course items open in the Tavlin desktop player.</div>";
}

std::string CourseItemsHtml(const PortalSite& site) {
    std::string html;
    for (const auto& item : DemoCourseItems()) {
        // Without a link maker, or while it gives nothing (before the server is bound), the item
        // shows "Link unavailable" instead of an Open button.
        const auto link = site.makeLink ? site.makeLink(item) : std::nullopt;
        html += "<li class=\"item\" data-kind=\"" + Html(item.kind) +
                "\"><div><span class=\"kind\">" + Html(item.kind) +
                "</span><span class=\"item-title\">" + Html(item.title) +
                "</span><p class=\"item-text\">" + Html(item.description) + "</p></div>";
        if (link) {
            html += "<a class=\"button open\" data-kind=\"" + Html(item.kind) + "\" href=\"" +
                    Html(*link) + "\">Open</a>";
        } else {
            html += "<span class=\"unavailable\">Link unavailable</span>";
        }
        html += "</li>\n";
    }
    return html;
}

// A page of the portal's layout around one content template.
ServiceAnswer LayoutPage(const PortalSite& site, int status, std::string_view title,
                         std::string_view contentTemplate, const ReceivedHeaders& headers,
                         std::string_view workerScript) {
    // Shared by both passes. Unknown names give nothing, so FillTemplate leaves their placeholders
    // in the page.
    const auto value = [&](std::string_view name) -> std::optional<std::string> {
        if (name == "title") return Html(title);
        if (name == "worker_script") return std::string(workerScript);
        if (name == "start_path") return Html(site.contract.startPath);
        if (name == "home_path") return Html(site.contract.homePath);
        if (name == "product_name") return Html(site.contract.productName);
        if (name == "version") return Html(site.contract.version);
        if (name == "student") return Html(kDemoStudentName);
        if (name == "identity") return IdentityCard(site.contract, headers);
        if (name == "course_items") return CourseItemsHtml(site);
        return std::nullopt;
    };
    // A missing template becomes an empty text, so the page degrades instead of failing. The
    // content is not scanned again once placed in the layout, so a "{{" inside a course title
    // stays literal.
    const std::string content = FillTemplate(SiteFile(contentTemplate).value_or(""), value);
    const std::string page = FillTemplate(SiteFile("pages/layout.html").value_or(""),
                                          [&](std::string_view name) -> std::optional<std::string> {
                                              if (name == "content") return content;
                                              return value(name);
                                          });
    return {status, "text/html; charset=utf-8", page};
}

}  // namespace

std::string FillTemplate(std::string_view text,
                         const std::function<std::optional<std::string>(std::string_view)>& value) {
    std::string out;
    out.reserve(text.size());
    // Trace of "a{{x}}b" with x giving "1": open=1, close=4, out becomes "a1", and the rest is
    // "b", so the result is "a1b". If x gives nothing, "{{x}}" is copied unchanged.
    while (!text.empty()) {
        const auto open = text.find("{{");
        if (open == std::string_view::npos) break;
        const auto close = text.find("}}", open + 2);
        // An unclosed "{{" ends the scan, and the rest, that brace included, is copied as it is.
        if (close == std::string_view::npos) break;
        out.append(text.substr(0, open));
        const std::string_view name = text.substr(open + 2, close - open - 2);
        if (const auto replacement = value(name)) {
            out += *replacement;
        } else {
            out.append(text.substr(open, close + 2 - open));
        }
        text.remove_prefix(close + 2);
    }
    out.append(text);
    return out;
}

std::optional<ServiceAnswer> AnswerPortalGet(const PortalSite& site, std::string_view path,
                                             const ReceivedHeaders& headers) {
    // The start page registers the portal's service worker, as the real portal does.
    if (path == site.contract.startPath)
        return LayoutPage(site, 200, "Start", "pages/start.html", headers, "/front/sw.js");
    if (path == site.contract.homePath)
        return LayoutPage(site, 200, "Home", "pages/home.html", headers, "");
    if (path == kCoursePath)
        return LayoutPage(site, 200, "My course", "pages/course.html", headers, "");
    // The tenant picker is not wrapped in the layout and fills only start_path.
    if (path == kSelectTenantsPath) {
        const auto page = SiteFile("pages/select-tenants.html").value_or("");
        return ServiceAnswer{
            200, "text/html; charset=utf-8",
            FillTemplate(page, [&](std::string_view name) -> std::optional<std::string> {
                if (name == "start_path") return Html(site.contract.startPath);
                return std::nullopt;
            })};
    }
    // Every other file of the site is served as it is, except the page templates.
    if (path.size() > 1 && path.front() == '/' && path.substr(1, 6) != "pages/") {
        if (const auto file = SiteFile(path.substr(1)))
            return ServiceAnswer{200, ContentTypeOf(path), std::string(*file)};
    }
    // Nothing lets the caller answer with the not-found page.
    return std::nullopt;
}

ServiceAnswer PortalNotFoundPage(const PortalSite& site) {
    // No headers are passed, so if the template uses {{identity}} it always shows the browser card
    // with data-client "no".
    return LayoutPage(site, 404, "Page not found", "pages/not-found.html", {}, "");
}

}  // namespace demo
