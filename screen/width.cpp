// Characters as a terminal takes them: how many columns one takes (wcwidth
// in a UTF-8 locale of its own, so that the layout of a page is the same
// whatever locale the program runs in) and its UTF-8 bytes.
#include "screen/screen.h"

#include <array>
#include <clocale>
#include <cstdint>
#include <cwchar>
#include <locale.h>

namespace screen {

namespace {

// The UTF-8 locale the widths come from; (locale_t)0 when the system has
// none, and then the widths of the run's own locale are used.
locale_t WidthLocale() {
    static locale_t locale = [] {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
            locale_t l = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
            if (l != static_cast<locale_t>(nullptr))
                return l;
        }
        return static_cast<locale_t>(nullptr);
    }();
    return locale;
}

} // namespace

int Utf8Of(char32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

namespace {

int WidthInLocale(char32_t c) {
    locale_t l = WidthLocale();
    locale_t previous = l != static_cast<locale_t>(nullptr) ? uselocale(l) : nullptr;
    int w = wcwidth(static_cast<wchar_t>(c));
    if (previous != nullptr)
        uselocale(previous);
    return w > 2 ? 2 : w;
}

// The widths of the Basic Multilingual Plane as the locale gave them, kept
// as they are asked for (2 + the width; 0: not asked yet): a page of text
// asks for the same few characters again and again.
std::array<std::uint8_t, 0x10000> KnownWidths{};

} // namespace

int CharWidth(char32_t c) {
    if (c >= 0x20 && c < 0x7F)
        return 1;
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c > 0x10FFFF)
        return -1;
    if (c >= KnownWidths.size())
        return WidthInLocale(c);
    std::uint8_t& known = KnownWidths[c];
    if (known == 0)
        known = static_cast<std::uint8_t>(WidthInLocale(c) + 2);
    return known - 2;
}

} // namespace screen
