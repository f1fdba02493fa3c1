// How many columns a character takes on a terminal: wcwidth in a UTF-8
// locale of its own, so that the layout of a page is the same whatever
// locale the program runs in.
#include "screen/screen.h"

#include <clocale>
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

int CharWidth(char32_t c) {
    if (c >= 0x20 && c < 0x7F)
        return 1;
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c > 0x10FFFF)
        return -1;
    locale_t l = WidthLocale();
    locale_t previous = l != static_cast<locale_t>(nullptr) ? uselocale(l) : nullptr;
    int w = wcwidth(static_cast<wchar_t>(c));
    if (previous != nullptr)
        uselocale(previous);
    return w > 2 ? 2 : w;
}

} // namespace screen
