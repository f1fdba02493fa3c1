// Text put into the table's code page: the search's text encoded (through
// the inverse of the page's characters, or for a double-byte page through
// iconv), and the fold table of letters built once with each page.
#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <algorithm>

#include "table/codepage.h"
#include "table/codepage_internal.h"
#include "table/search.h"

namespace table {

namespace {

// The search text's converter from UTF-8 into a double-byte page in use,
// opened at the first text it is asked for and closed with the page.
iconv_t TextEncoder = NoDescriptor;

// The code point of the well-formed UTF-8 sequence Seq.
char32_t CodePointOf(std::string_view seq) {
    auto b0 = static_cast<unsigned char>(seq[0]);
    if (seq.size() == 1)
        return b0;
    char32_t c = b0 & (0x7F >> seq.size());
    for (std::size_t k = 1; k < seq.size(); ++k)
        c = (c << 6) | (static_cast<unsigned char>(seq[k]) & 0x3F);
    return c;
}

// The byte of Chars whose character is C: a printable byte first, then one
// of the control bytes (which hold their CP437 glyphs); false when the page
// has none. U+FFFD stands for "no character" and is never found.
bool ByteOfChar(const std::array<char32_t, 256>& chars, char32_t c, bool controlsToo,
                std::uint8_t& byte) {
    if (c == Replacement)
        return false;
    for (int b = 0; b < 256; ++b) {
        auto u = static_cast<std::uint8_t>(b);
        if (!IsControl(u) && chars[u] == c) {
            byte = u;
            return true;
        }
    }
    if (!controlsToo)
        return false;
    for (int b = 0; b < 256; ++b) {
        auto u = static_cast<std::uint8_t>(b);
        if (IsControl(u) && chars[u] == c) {
            byte = u;
            return true;
        }
    }
    return false;
}

// One character, the UTF-8 sequence Seq, in the code page in use: its
// bytes into Out and their number, 0 when the page lacks it.
std::size_t EncodeChar(std::string_view seq, std::array<std::uint8_t, 4>& out) {
    switch (CodePage.Kind) {
    case CodePageKind::Cp437:
    case CodePageKind::SingleByte:
        return ByteOfChar(CodePage.Chars, CodePointOf(seq), true, out[0]) ? 1 : 0;
    case CodePageKind::Utf8: {
        // A sequence is at most 4 bytes.
        const std::size_t length = std::min(seq.size(), out.size());
        for (std::size_t k = 0; k < length; ++k)
            out[k] = static_cast<std::uint8_t>(seq[k]);
        return length;
    }
    case CodePageKind::DoubleByte:
        break;
    }
    if (TextEncoder == NoDescriptor) {
        std::array<char, CodePageNameSize + 1> name{};
        std::copy_n(CodePage.Name.Chars.data(), CodePage.Name.Size(), name.data());
        TextEncoder = ::iconv_open(name.data(), "UTF-8");
    }
    if (TextEncoder == NoDescriptor)
        return 0;
    std::array<char, 4> in{};
    const std::size_t length = std::min(seq.size(), in.size());
    for (std::size_t k = 0; k < length; ++k)
        in[k] = seq[k];
    std::array<char, 8> converted{};
    char* from = in.data();
    std::size_t fromLeft = length;
    char* to = converted.data();
    std::size_t toLeft = converted.size();
    ::iconv(TextEncoder, nullptr, nullptr, nullptr, nullptr);
    if (::iconv(TextEncoder, &from, &fromLeft, &to, &toLeft) == IconvFailed || fromLeft != 0)
        return 0;
    if (::iconv(TextEncoder, nullptr, nullptr, &to, &toLeft) == IconvFailed)
        return 0;
    std::size_t n = converted.size() - toLeft;
    if (n == 0 || n > out.size())
        return 0;
    for (std::size_t k = 0; k < n; ++k)
        out[k] = static_cast<std::uint8_t>(converted[k]);
    return n;
}

// A UTF-8 locale of Tabulon's own, for towupper_l and towlower_l;
// (locale_t)0 when the system has none (then only ASCII letters fold).
locale_t CaseLocale() {
    static locale_t loc = [] {
        locale_t l = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (l == static_cast<locale_t>(nullptr))
            l = ::newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
        return l;
    }();
    return loc;
}

char32_t CaseFolded(char32_t c, locale_t loc) {
    if (loc == static_cast<locale_t>(nullptr)) {
        if (c >= U'A' && c <= U'Z')
            return c - U'A' + U'a';
        return c;
    }
    auto upper = ::towupper_l(static_cast<wint_t>(c), loc);
    return static_cast<char32_t>(::towlower_l(upper, loc));
}

} // namespace

std::array<std::uint8_t, 256> FoldTable(CodePageKind kind, const std::array<char32_t, 256>& chars) {
    std::array<std::uint8_t, 256> fold{};
    for (int b = 0; b < 256; ++b)
        fold[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b);
    if (kind == CodePageKind::Cp437 || kind == CodePageKind::SingleByte) {
        const locale_t loc = CaseLocale();
        for (int b = 0; b < 256; ++b) {
            auto u = static_cast<std::uint8_t>(b);
            char32_t c = chars[u];
            if (IsControl(u) || c == Replacement)
                continue;
            std::uint8_t to = u;
            if (ByteOfChar(chars, CaseFolded(c, loc), false, to))
                fold[u] = to;
        }
    } else {
        for (int b = 'A'; b <= 'Z'; ++b)
            fold[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b - 'A' + 'a');
    }
    return fold;
}

const std::array<std::uint8_t, 256>& FoldOfLetters() {
    if (!CodePage.FoldBuilt) {
        CodePage.Fold = FoldTable(CodePage.Kind, CodePage.Chars);
        CodePage.FoldBuilt = true;
    }
    return CodePage.Fold;
}

void CloseTextEncoder() {
    if (TextEncoder != NoDescriptor)
        ::iconv_close(TextEncoder);
    TextEncoder = NoDescriptor;
}

SearchQuery PrepareSearch(std::string_view utf8) {
    SearchQuery query;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < utf8.size() && characters < SearchTextCharacters;) {
        const std::size_t n = Utf8SequenceLength(utf8, i);
        const std::string_view seq = utf8.substr(i, n == 0 ? 1 : n);
        std::array<std::uint8_t, 4> bytes{};
        const std::size_t m = n == 0 ? 0 : EncodeChar(seq, bytes);
        if (m == 0) {
            query = SearchQuery{};
            query.Encodable = false;
            query.Missing.Assign(seq);
            break;
        }
        if (query.Length + m > query.Bytes.size())
            break;
        std::copy_n(bytes.data(), m, query.Bytes.data() + query.Length);
        query.Length += m;
        i += n;
        ++characters;
    }
    return query;
}

} // namespace table
