#pragma once
// The frame page shown for content that is not opened directly: the content in a full-window
// inline frame, a faint rotated watermark over it, and a "pageLoaded" message to the host.

#include <string>
#include <string_view>

// The watermark layer's style: covers the viewport, lets clicks through, 15 % opaque red text
// turned 30 degrees anticlockwise.
inline constexpr std::u16string_view kPlayerWatermarkStyle =
    u"position:fixed;top:0;left:0;width:100%;height:100%;pointer-events:none;z-index:9999;"
    u"opacity:0.15;display:flex;align-items:center;justify-content:center;font-size:3vw;"
    u"color:red;transform:rotate(-30deg);font-family:Arial,sans-serif;font-weight:bold;";

// One line of HTML. The address, the watermark text and the title are HTML-escaped, so that a
// quote in an address cannot leave the attribute; ordinary addresses are written unchanged.
std::u16string BuildPlayerPage(std::u16string_view url, std::u16string_view watermarkText,
                               std::u16string_view title);
