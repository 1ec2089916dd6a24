// YouTube and Zoom recognition and the embed normalisation with its origin parameter.

#include "links/content_address.h"

#include <gtest/gtest.h>

// The rules appear through the inputs' shapes. A bare domain matches, as does the domain after "."
// or "//", and letter case is ignored. "zoom.us/j/1" is refused because nothing marks where a host
// name starts.
TEST(ContentAddress, RecognisesYouTubeAndZoom) {
    struct Case {
        std::u16string address;
        bool youTube, zoom;
    };
    const Case cases[] = {
        {u"https://www.YouTube.com/watch?v=x", true, false},
        {u"youtube.com", true, false},
        {u"youtu.be", true, false},  // exactly 8 units
        {u"https://YOUTU.BE/abc", true, false},
        {u"https://us02web.zoom.us/j/123", false, true},
        {u"https://zoom.us/j/1", false, true},
        {u"//zoom.us", false, true},     // 9 units with "//"
        {u"a.zoom.us", false, true},     // "." + domain, longer than 7
        {u"zoom.us/j/1", false, false},  // neither "." nor "//" before the domain
        {u"https://example.com/", false, false},
    };
    for (const Case& c : cases) {
        // Building a std::string from the char16_t range narrows each unit to char. The addresses
        // are ASCII, so the failure text stays readable.
        EXPECT_EQ(IsYouTubeLink(c.address), c.youTube)
            << std::string(c.address.begin(), c.address.end());
        EXPECT_EQ(IsZoomLink(c.address), c.zoom) << std::string(c.address.begin(), c.address.end());
    }
}

TEST(ContentAddress, EncodesTheOrigin) {
    // Escapes use lower-case hex. ":" and "/" are escaped, "-", "_", "." and "~" stay, and "ä"
    // becomes its two UTF-8 bytes, each escaped.
    EXPECT_EQ(EncodeOrigin(u"https://tenant.example"), u"https%3a%2f%2ftenant.example");
    EXPECT_EQ(EncodeOrigin(u"http://127.0.0.1:47210"), u"http%3a%2f%2f127.0.0.1%3a47210");
    EXPECT_EQ(EncodeOrigin(u"\u00e4-_.~"), u"%c3%a4-_.~");
}

// The cases show the conversion rules. Short links, shorts and live paths take the id up to the
// next "/" or "?", and the path word's case is ignored. A watch address takes the text after its
// first "v=", even when that text ends another parameter's name, as "dev=First" shows. An empty id
// leaves the address as it was, yet "youtu.be////" still gives an embed address with an empty id.
// An existing embed address gets the origin after "?" or "&" and is kept as it is if it already
// carries one.
TEST(ContentAddress, NormalisesYouTubeLinksIntoEmbedAddresses) {
    const std::u16string portal = u"https://tenant.example";
    // The portal address below, passed through EncodeOrigin, as the query parameter every
    // converted address ends with.
    const std::u16string origin = u"?origin=https%3a%2f%2ftenant.example";
    const std::u16string embed = u"https://www.youtube.com/embed/";
    struct Case {
        std::u16string in, out;
    };
    const Case cases[] = {
        {u"https://youtu.be/AbC123?t=10", embed + u"AbC123" + origin},
        {u"https://YOUTU.BE/AbC123", embed + u"AbC123" + origin},
        {u"https://www.youtube.com/shorts/AbC/extra", embed + u"AbC" + origin},
        {u"https://www.youtube.com/shorts/AbC?feature=x", embed + u"AbC" + origin},
        {u"https://www.youtube.com/Shorts/AbC", embed + u"AbC" + origin},
        {u"https://www.youtube.com/live/LiVe1?si=2", embed + u"LiVe1" + origin},
        {u"https://www.youtube.com/watch?list=L&v=XyZ&t=5", embed + u"XyZ" + origin},
        {u"https://www.youtube.com/watch?dev=First&v=Second", embed + u"First" + origin},
        {u"https://www.youtube.com/watch?feature=share",
         u"https://www.youtube.com/watch?feature=share"},
        {u"https://www.youtube.com/watch?v=", u"https://www.youtube.com/watch?v="},
        {u"https://youtu.be/", u"https://youtu.be/"},
        {u"https://youtu.be////", embed + origin},
        {u"https://www.youtube.com/embed/E1", u"https://www.youtube.com/embed/E1" + origin},
        {u"https://www.youtube.com/embed/E1?rel=0",
         u"https://www.youtube.com/embed/E1?rel=0&origin=https%3a%2f%2ftenant.example"},
        {u"https://www.youtube.com/embed/E1?origin=x",
         u"https://www.youtube.com/embed/E1?origin=x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NormalizeYouTubeEmbed(c.in, portal), c.out)
            << std::string(c.in.begin(), c.in.end());
    }
}
