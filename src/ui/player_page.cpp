/*
 * Assembles the frame page as one HTML string: a full-window iframe on the address, an escaped
 * watermark layer over it, and an inline script that reports pageLoaded to the host.
 */
#include "ui/player_page.h"

#include "util/text.h"

std::u16string BuildPlayerPage(std::u16string_view url, std::u16string_view watermarkText,
                               std::u16string_view title) {
    std::u16string page;
    page.reserve(1024 + url.size() + watermarkText.size() + title.size());
    page += u"<!DOCTYPE html><html><head>";
    page += u"<meta charset='utf-8'>";
    page += u"<title>" + EscapeHtml(title) + u"</title>";
    page += u"<style>";
    page += u"*{margin:0;padding:0;}";
    page += u"html,body{width:100%;height:100%;overflow:hidden;}";
    page += u"iframe{width:100%;height:100%;border:none;}";
    page += u"</style></head><body>";
    page += u"<iframe src='" + EscapeHtml(url) + u"' allowfullscreen ";
    page +=
        u"allow='accelerometer;autoplay;clipboard-write;encrypted-media;gyroscope;picture-in-"
        u"picture'>";
    page += u"</iframe>";
    page += u"<div style='";
    page += kPlayerWatermarkStyle;
    page += u"'>" + EscapeHtml(watermarkText) + u"</div>";
    page += u"<script>";
    // The inline script runs when the parser reaches it, which does not wait for the iframe's
    // content, so this message reports that the outer page was parsed, not that the content is
    // ready.
    page += u"window.chrome.webview.postMessage('pageLoaded');";
    page += u"</script></body></html>";
    return page;
}
