// PC attributes as terminal renditions: the colour swap, bright colours on
// 16- and 8-colour terminals, and the monochrome adapter's attributes.
#include "screen/present.h"

#include <cstdio>

namespace screen {

namespace {

// PC colour order to ANSI: red and blue change places.
constexpr std::array<std::int16_t, 8> AnsiOf = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::uint8_t DefaultAttr = 0x07;

} // namespace

// For example, 0x1E with 16 colours has fg 6 and bg 1, which become Fg 3 + 8 = 11 and Bg 4; SgrFor
// writes these as 93 and 44.
TermStyle StyleOf(std::uint8_t attr, int colours, bool mono) {
    TermStyle s;
    int fg = attr & 0x07;
    int bg = (attr >> 4) & 0x07;
    bool brightFg = (attr & 0x08) != 0;
    bool brightBg = (attr & 0x80) != 0;
    if (mono) {
        s.Bold = brightFg;
        // Reverse is tested first, so a background of 7 wins whatever the foreground.
        if (bg == 7)
            s.Reverse = true;
        else if (fg == 0 && bg == 0)
            s.Hidden = true;
        else if (fg == 1 && bg == 0)
            s.Underline = true;
        return s;
    }
    // Only the exact byte matches; 0x0F or 0x17 still gets explicit colours.
    if (attr == DefaultAttr)
        return s;
    s.Fg = AnsiOf[fg];
    s.Bg = AnsiOf[bg];
    if (colours >= 16) {
        if (brightFg)
            s.Fg = static_cast<std::int16_t>(s.Fg + 8);
        if (brightBg)
            s.Bg = static_cast<std::int16_t>(s.Bg + 8);
    } else {
        // The bright background bit is dropped here, so 0x9E looks like 0x1E.
        s.Bold = brightFg;
    }
    return s;
}

// The leading 0 resets earlier renditions, so sequences don't build up. Out needs room for 32
// bytes.
int SgrFor(const TermStyle& style, char* out) {
    int n = std::snprintf(out, 32, "\x1b[0%s%s%s%s", style.Bold ? ";1" : "",
                          style.Underline ? ";4" : "", style.Reverse ? ";7" : "",
                          style.Hidden ? ";8" : "");
    if (style.Fg >= 0)
        n += std::snprintf(out + n, 32 - static_cast<std::size_t>(n), ";%d",
                           style.Fg < 8 ? 30 + style.Fg : 90 + style.Fg - 8);
    if (style.Bg >= 0)
        n += std::snprintf(out + n, 32 - static_cast<std::size_t>(n), ";%d",
                           style.Bg < 8 ? 40 + style.Bg : 100 + style.Bg - 8);
    // This overwrites the terminating null, so callers must use the returned length.
    out[n++] = 'm';
    return n;
}

} // namespace screen
