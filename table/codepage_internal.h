#pragma once
// Shared by the code page's own files only: codepage.cpp (choosing the
// page), languagedriver.cpp (the language drivers' tables), ownpages.cpp
// (the pages iconv lacks), decode.cpp (the iconv probe, the decoders and
// the UTF-8 validator), encode.cpp (text into the page, and the fold
// table) and codepage_guess.cpp (the guess where nothing declares a page).

#include <iconv.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "table/codepage.h"

namespace table {

inline constexpr char32_t Replacement = U'\uFFFD';
inline const iconv_t NoDescriptor = reinterpret_cast<iconv_t>(-1);
inline constexpr std::size_t IconvFailed = static_cast<std::size_t>(-1);

inline bool IsControl(char32_t c) {
    return c < 0x20 || c == 0x7F;
}

inline char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline bool AllDigits(std::string_view s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i]))
            return false;
    return true;
}

// --- decode.cpp: the probe of a page and the decoder in use

// What the probe of a page found: its kind, the character of every byte
// (U+FFFD where it has none, the CP437 glyphs for bytes below 0x20 and
// 0x7F), the bytes that begin a longer sequence (DoubleByte), and whether
// bytes 0x20 to 0x7E, and all of 0x00 to 0x7F, stand for themselves.
struct PageProbe {
    CodePageKind Kind = CodePageKind::SingleByte;
    std::array<char32_t, 256> Chars{};
    std::array<bool, 256> LeadBytes{};
    bool AsciiIsAscii = true;
    bool LowHalfIsAscii = true;
};

// iconv's converter from the page Name to UTF-32; NoDescriptor when it has
// none (or the name is longer than a CodePageName).
iconv_t OpenDecoder(std::string_view name);

// Classifies the page of Cd (UTF-8 when Utf8) and builds its tables in P.
// False for a page that is no table's: one whose bytes 0x00 to 0x7F are not
// each one character (UTF-16, UTF-32, UTF-7, the ISO-2022 pages).
bool ProbePage(iconv_t cd, bool utf8, PageProbe& p);

// Whether UseCodePage would take the (canonical) name.
bool Usable(const CodePageName& name);

// Makes Cd the decoder of the code page in use (NoDescriptor for a page
// decoded by its table alone), closing the one before and the converters
// into and out of the page before; the flags as PageProbe has them.
void InstallDecoder(iconv_t cd, bool asciiIsAscii, bool lowHalfIsAscii);

// Chars (a CodePageRecord's) as UTF-8 for output files: bytes below 0x20
// and 0x7F as themselves.
std::array<Utf8Char, 256> Utf8Table(const std::array<char32_t, 256>& chars);

// --- decode.cpp: the UTF-8 validator (Unicode's table 3-7 of well-formed
// sequences)

enum class Sequence : std::uint8_t { WellFormed, Cut, IllFormed };

// The sequence that starts at Bytes[At]: well-formed (Length its bytes),
// cut by the end of Bytes after a well-formed beginning, or ill-formed.
Sequence ScanSequence(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t& length);

// How many bytes from the start of Bytes are below 0x80, eight a step.
std::size_t AsciiPrefix(std::span<const std::uint8_t> bytes);

// --- encode.cpp: text into the page

// The fold table of a page of Kind whose bytes are Chars (CodePageRecord's
// Fold): in code page 437 and the single-byte pages every letter's byte to
// the byte of its lower case (through towupper_l and towlower_l, so that
// dotless and dotted i meet), when the page holds that; in the others the
// ASCII letters only. Every other byte to itself.
std::array<std::uint8_t, 256> FoldTable(CodePageKind kind, const std::array<char32_t, 256>& chars);

// Closes the search text's converter into the page in use, if one was
// opened: the page is changing.
void CloseTextEncoder();

// --- ownpages.cpp: the pages iconv lacks

// The character of every byte of a page that Tabulon decodes by a table of
// its own (CP620 Mazovia, CP895 Kamenicky), by its canonical name, into
// Chars (bytes below 0x80 as themselves); false for every other name.
bool OwnPageChars(std::string_view name, std::array<char32_t, 256>& chars);

// --- codepage_guess.cpp: the guess where nothing declares the page

// The page uchardet names for Sample (bytes of the text fields), as
// EncodingName gives it, when it is one of the scripts it tells reliably
// (Cyrillic, Greek, Hebrew, Arabic, Thai, Chinese, Japanese, Korean) and it
// named one with confidence; false otherwise, and for a sample with fewer
// than 12 bytes above 0x7F (64 for a one-byte page).
bool GuessCodePage(std::span<const std::uint8_t> sample, CodePageName& name);

// --- languagedriver.cpp

// The code page number a language-driver ID declares; 0 for none.
std::uint16_t LanguageDriverPage(std::uint8_t ldid);

// The code page number a dBASE 7 language driver name declares (ASCII case
// ignored); 0 for none.
std::uint16_t DriverNamePage(std::string_view driver);

// The iconv name of code page Page as EncodingName gives it; false when
// iconv lacks it.
bool PageNumberName(std::uint16_t page, CodePageName& name);

} // namespace table
