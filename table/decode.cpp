// The decoders of the code page in use: the iconv probe that builds a
// page's tables one byte at a time, DecodeText for the screen, TextToUtf8
// for output files, and the UTF-8 validator that judges the data and
// decodes file names. No conversion table is written here by hand: the
// single-byte tables come from iconv (or, for the two pages it lacks,
// ownpages.cpp), and the multi-byte pages are converted by iconv field by
// field.
#include "table/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "screen/screen.h"
#include "table/codepage_internal.h"

namespace table {

namespace {

// iconv's name of 32-bit Unicode in the machine's byte order, so that what
// it writes is an array of char32_t.
constexpr const char* UnicodeName =
    std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE";

// The code page in use's decoder, open while it is Utf8 or DoubleByte.
iconv_t Decoder = NoDescriptor;
// A DoubleByte page's converter to UTF-8 for TextToUtf8, opened when it is
// first asked for.
iconv_t Encoder = NoDescriptor;
// Whether bytes 0x20 to 0x7E stand for themselves in the code page in use:
// the fast path of DecodeText for a field of plain ASCII.
bool AsciiIsAscii = true;
// Whether all of 0x00 to 0x7F do: the fast path of TextToUtf8.
bool LowHalfIsAscii = true;

void Close(iconv_t& cd) {
    if (cd != NoDescriptor)
        ::iconv_close(cd);
    cd = NoDescriptor;
}

// The converter from Name to the iconv name To.
iconv_t OpenConverter(const char* to, std::string_view name) {
    std::array<char, CodePageNameSize + 1> z{};
    if (name.size() >= z.size())
        return NoDescriptor;
    std::copy_n(name.data(), name.size(), z.data());
    return ::iconv_open(to, z.data());
}

// --- The probe of a code page: every byte converted alone

enum class Lone : std::uint8_t {
    One,        // one character
    Several,    // more than one (a page that composes or decomposes)
    Nothing,    // no character even when the state is flushed
    Refused,    // iconv has no character for it (EILSEQ)
    Incomplete, // it begins a longer sequence (EINVAL)
};

Lone DecodeLone(iconv_t cd, std::uint8_t b, char32_t& c) {
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[1] = {static_cast<char>(b)};
    char* from = in;
    std::size_t fromLeft = 1;
    std::array<char32_t, 4> out{};
    char* to = reinterpret_cast<char*>(out.data());
    std::size_t toLeft = sizeof out;
    if (::iconv(cd, &from, &fromLeft, &to, &toLeft) == IconvFailed) {
        if (errno == EINVAL)
            return Lone::Incomplete;
        if (errno == E2BIG)
            return Lone::Several;
        return Lone::Refused;
    }
    // A page such as CP1258 holds a base letter back until it sees whether
    // a combining mark follows: the flush gives it.
    if (::iconv(cd, nullptr, nullptr, &to, &toLeft) == IconvFailed)
        return Lone::Several;
    std::size_t n = (sizeof out - toLeft) / sizeof(char32_t);
    c = n > 0 ? out[0] : Replacement;
    return n == 1 ? Lone::One : n == 0 ? Lone::Nothing : Lone::Several;
}

// --- Decoding for the screen

// Bytes through Cd into Out, as DecodeText says; with PerByteAtEnd, a
// sequence cut by the end gives one U+FFFD per byte (DecodeUtf8's rule),
// else one in all.
std::size_t DecodeThrough(iconv_t cd, std::string_view bytes, std::span<char32_t> out,
                          bool perByteAtEnd) {
    if (out.empty())
        return 0;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // iconv's prototype wants a char**; it does not write through it.
    char* from = const_cast<char*>(bytes.data());
    std::size_t fromLeft = bytes.size();
    char* to = reinterpret_cast<char*>(out.data());
    const std::size_t room = out.size() * sizeof(char32_t);
    std::size_t toLeft = room;
    auto emit = [&](char32_t c) {
        if (toLeft < sizeof c)
            return false;
        std::memcpy(to, &c, sizeof c);
        to += sizeof c;
        toLeft -= sizeof c;
        return true;
    };
    while (fromLeft > 0) {
        if (::iconv(cd, &from, &fromLeft, &to, &toLeft) != IconvFailed)
            break;
        if (errno == EILSEQ) {
            if (!emit(Replacement))
                break;
            ++from;
            --fromLeft;
            continue;
        }
        if (errno == EINVAL) {
            std::size_t marks = perByteAtEnd ? fromLeft : 1;
            for (std::size_t i = 0; i < marks && emit(Replacement); ++i) {
            }
        }
        break; // EINVAL: the end; E2BIG: Out is full
    }
    if (toLeft >= sizeof(char32_t))
        ::iconv(cd, nullptr, nullptr, &to, &toLeft);
    std::size_t n = (room - toLeft) / sizeof(char32_t);
    for (std::size_t i = 0; i < n; ++i)
        if (IsControl(out[i]))
            out[i] = screen::Cp437Char(static_cast<std::uint8_t>(out[i]));
    return n;
}

bool PlainAscii(std::string_view bytes) {
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b > 0x7E)
            return false;
    }
    return true;
}

std::size_t CopyAscii(std::string_view bytes, std::span<char32_t> out) {
    std::size_t n = std::min(bytes.size(), out.size());
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<unsigned char>(bytes[i]);
    return n;
}

std::size_t DecodeByTable(std::string_view bytes, std::span<char32_t> out) {
    std::size_t n = std::min(bytes.size(), out.size());
    for (std::size_t i = 0; i < n; ++i)
        out[i] = CodePage.Chars[static_cast<unsigned char>(bytes[i])];
    return n;
}

// UTF-8 by the validator that judges the data, character by character: a
// byte in no well-formed sequence is U+FFFD, and a sequence cut by the end
// of Bytes one U+FFFD (CutPerByte: one a byte, as a file name shows it).
// iconv does the same work at several times the cost a field, which would
// make a page of UTF-8 much dearer than one of code page 437.
std::size_t DecodeUtf8Bytes(std::string_view bytes, std::span<char32_t> out, bool cutPerByte) {
    auto b = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    std::size_t n = 0;
    for (std::size_t i = 0; i < b.size() && n < out.size();) {
        std::size_t length = 1;
        if (b[i] < 0x80) {
            out[n++] = IsControl(b[i]) ? screen::Cp437Char(b[i]) : b[i];
            ++i;
            continue;
        }
        const Sequence sequence = ScanSequence(b, i, length);
        if (sequence == Sequence::WellFormed) {
            char32_t c = b[i] & (0x7F >> length);
            for (std::size_t k = 1; k < length; ++k)
                c = (c << 6) | (b[i + k] & 0x3F);
            out[n++] = c;
            i += length;
        } else if (sequence == Sequence::Cut && !cutPerByte) {
            out[n++] = Replacement;
            break;
        } else {
            out[n++] = Replacement;
            ++i;
        }
    }
    return n;
}

// --- Converting for output files

Utf8Char EncodeUtf8(char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = Replacement;
    Utf8Char u;
    auto byte = [](char32_t v) { return static_cast<char>(static_cast<unsigned char>(v)); };
    if (c < 0x80) {
        u.Bytes = {byte(c)};
        u.Length = 1;
    } else if (c < 0x800) {
        u.Bytes = {byte(0xC0 | c >> 6), byte(0x80 | (c & 0x3F))};
        u.Length = 2;
    } else if (c < 0x10000) {
        u.Bytes = {byte(0xE0 | c >> 12), byte(0x80 | (c >> 6 & 0x3F)), byte(0x80 | (c & 0x3F))};
        u.Length = 3;
    } else {
        u.Bytes = {byte(0xF0 | c >> 18), byte(0x80 | (c >> 12 & 0x3F)),
                   byte(0x80 | (c >> 6 & 0x3F)), byte(0x80 | (c & 0x3F))};
        u.Length = 4;
    }
    return u;
}

const Utf8Char ReplacementUtf8 = EncodeUtf8(Replacement);

std::array<char32_t, 256> Cp437Chars() {
    std::array<char32_t, 256> chars{};
    for (int b = 0; b < 256; ++b)
        chars[static_cast<std::size_t>(b)] = screen::Cp437Char(static_cast<std::uint8_t>(b));
    return chars;
}

// Binary text's table, whatever the page in use.
const std::array<Utf8Char, 256> Cp437Utf8 = Utf8Table(Cp437Chars());

// Appends C at Out[At]; false when it does not fit. Four bytes are copied
// whenever there is room for them, the length then counted.
bool Put(const Utf8Char& c, std::span<char> out, std::size_t& at) {
    const std::size_t room = out.size() - at;
    if (room >= c.Bytes.size())
        std::memcpy(out.data() + at, c.Bytes.data(), c.Bytes.size());
    else if (room >= c.Length)
        std::memcpy(out.data() + at, c.Bytes.data(), c.Length);
    else
        return false;
    at += c.Length;
    return true;
}

// Copies the bytes below 0x80 from Bytes[I] on to Out[At], eight a step,
// up to the first other byte or the end of either.
void CopyAsciiRun(std::span<const std::uint8_t> bytes, std::size_t& i, std::span<char> out,
                  std::size_t& at) {
    constexpr std::uint64_t HighBits = 0x8080808080808080ull;
    while (i + 8 <= bytes.size() && out.size() - at >= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, sizeof word);
        if ((word & HighBits) != 0)
            break;
        std::memcpy(out.data() + at, &word, sizeof word);
        i += 8;
        at += 8;
    }
    while (i < bytes.size() && bytes[i] < 0x80 && at < out.size())
        out[at++] = static_cast<char>(bytes[i++]);
}

// Every byte through Table; runs of bytes below 0x80 copied whole when
// they stand for themselves (LowHalfAscii).
std::size_t ConvertByTable(const std::array<Utf8Char, 256>& table, bool lowHalfAscii,
                           std::span<const std::uint8_t> bytes, std::span<char> out) {
    std::size_t i = 0;
    std::size_t at = 0;
    while (i < bytes.size()) {
        if (lowHalfAscii && bytes[i] < 0x80) {
            CopyAsciiRun(bytes, i, out, at);
            if (i == bytes.size() || bytes[i] < 0x80)
                break; // the end, or Out is full
        }
        // Room for four bytes a byte left: no check a character.
        if (out.size() - at >= 4 * (bytes.size() - i)) {
            do {
                const Utf8Char& c = table[bytes[i]];
                std::memcpy(out.data() + at, c.Bytes.data(), c.Bytes.size());
                at += c.Length;
                ++i;
            } while (i < bytes.size() && !(lowHalfAscii && bytes[i] < 0x80));
            continue;
        }
        if (!Put(table[bytes[i]], out, at))
            break;
        ++i;
    }
    return at;
}

// UTF-8 checked by the validator and copied: U+FFFD for each byte in no
// well-formed sequence, one for a sequence cut by the end.
std::size_t ConvertUtf8(std::span<const std::uint8_t> bytes, std::span<char> out) {
    std::size_t i = 0;
    std::size_t at = 0;
    while (i < bytes.size()) {
        CopyAsciiRun(bytes, i, out, at);
        if (i == bytes.size() || bytes[i] < 0x80)
            break; // the end, or Out is full
        std::size_t length = 1;
        const Sequence sequence = ScanSequence(bytes, i, length);
        if (sequence == Sequence::WellFormed) {
            if (out.size() - at < length)
                break;
            std::memcpy(out.data() + at, bytes.data() + i, length);
            at += length;
            i += length;
            continue;
        }
        if (!Put(ReplacementUtf8, out, at) || sequence == Sequence::Cut)
            break;
        ++i;
    }
    return at;
}

// A double-byte page: the leading ASCII copied (no byte below 0x80 is a
// second byte before the first byte above it), the rest through iconv.
std::size_t ConvertThrough(std::span<const std::uint8_t> bytes, std::span<char> out) {
    std::size_t i = 0;
    std::size_t at = 0;
    if (LowHalfIsAscii)
        CopyAsciiRun(bytes, i, out, at);
    if (i == bytes.size() || at == out.size())
        return at;
    if (Encoder == NoDescriptor)
        Encoder = OpenConverter("UTF-8", CodePage.Name.View());
    if (Encoder == NoDescriptor) {
        Put(ReplacementUtf8, out, at);
        return at;
    }
    ::iconv(Encoder, nullptr, nullptr, nullptr, nullptr);
    // iconv's prototype wants a char**; it does not write through it.
    char* from = const_cast<char*>(reinterpret_cast<const char*>(bytes.data() + i));
    std::size_t fromLeft = bytes.size() - i;
    char* to = out.data() + at;
    std::size_t toLeft = out.size() - at;
    auto replace = [&]() {
        if (toLeft < ReplacementUtf8.Length)
            return false;
        std::memcpy(to, ReplacementUtf8.Bytes.data(), ReplacementUtf8.Length);
        to += ReplacementUtf8.Length;
        toLeft -= ReplacementUtf8.Length;
        return true;
    };
    while (fromLeft > 0) {
        if (::iconv(Encoder, &from, &fromLeft, &to, &toLeft) != IconvFailed)
            break;
        if (errno == EILSEQ) {
            if (!replace())
                break;
            ++from;
            --fromLeft;
            continue;
        }
        if (errno == EINVAL)
            replace();
        break; // EINVAL: the end; E2BIG: Out is full
    }
    ::iconv(Encoder, nullptr, nullptr, &to, &toLeft);
    return out.size() - toLeft;
}

} // namespace

iconv_t OpenDecoder(std::string_view name) {
    return OpenConverter(UnicodeName, name);
}

// A page where some byte alone is incomplete, or gives more than one
// character, is decoded field by field (DoubleByte); every other page is
// SingleByte. A page whose bytes 0x00 to 0x7F are not each one character
// is refused: its blanks and digits would not be what the table's layout
// says they are.
bool ProbePage(iconv_t cd, bool utf8, PageProbe& p) {
    std::array<Lone, 256> lone{};
    bool multiByte = false;
    p.LowHalfIsAscii = true;
    for (int b = 0; b < 256; ++b) {
        auto byte = static_cast<std::uint8_t>(b);
        char32_t c = Replacement;
        lone[byte] = DecodeLone(cd, byte, c);
        p.Chars[byte] = lone[byte] == Lone::One ? c : Replacement;
        p.LeadBytes[byte] = lone[byte] == Lone::Incomplete;
        if (lone[byte] == Lone::Incomplete || lone[byte] == Lone::Several)
            multiByte = true;
        if (byte < 0x80 && (lone[byte] != Lone::One || c != byte))
            p.LowHalfIsAscii = false;
        if (IsControl(byte))
            p.Chars[byte] = screen::Cp437Char(byte);
    }
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    p.AsciiIsAscii = true;
    for (int b = 0x20; b < 0x7F; ++b)
        if (lone[static_cast<std::size_t>(b)] != Lone::One ||
            p.Chars[static_cast<std::size_t>(b)] != static_cast<char32_t>(b))
            p.AsciiIsAscii = false;
    if (utf8) {
        p.Kind = CodePageKind::Utf8;
        p.LeadBytes = {};
        return true;
    }
    if (!multiByte) {
        p.Kind = CodePageKind::SingleByte;
        p.LeadBytes = {};
        return true;
    }
    for (int b = 0; b < 0x80; ++b)
        if (lone[static_cast<std::size_t>(b)] != Lone::One)
            return false;
    p.Kind = CodePageKind::DoubleByte;
    return true;
}

bool Usable(const CodePageName& name) {
    std::array<char32_t, 256> own{};
    if (name == "CP437" || OwnPageChars(name, own))
        return true;
    iconv_t cd = OpenDecoder(name);
    if (cd == NoDescriptor)
        return false;
    PageProbe probe;
    bool ok = ProbePage(cd, name == "UTF-8", probe);
    ::iconv_close(cd);
    return ok;
}

void InstallDecoder(iconv_t cd, bool asciiIsAscii, bool lowHalfIsAscii) {
    if (cd != Decoder)
        Close(Decoder);
    Close(Encoder);
    CloseTextEncoder();
    Decoder = cd;
    AsciiIsAscii = asciiIsAscii;
    LowHalfIsAscii = lowHalfIsAscii;
}

std::array<Utf8Char, 256> Utf8Table(const std::array<char32_t, 256>& chars) {
    std::array<Utf8Char, 256> table{};
    for (int b = 0; b < 256; ++b) {
        auto byte = static_cast<std::uint8_t>(b);
        table[byte] = IsControl(byte) ? EncodeUtf8(byte) : EncodeUtf8(chars[byte]);
    }
    return table;
}

Sequence ScanSequence(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t& length) {
    std::uint8_t b = bytes[at];
    length = 1;
    if (b < 0x80)
        return Sequence::WellFormed;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0)
            low = 0xA0; // no overlong forms
        else if (b == 0xED)
            high = 0x9F; // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0)
            low = 0x90; // no overlong forms
        else if (b == 0xF4)
            high = 0x8F; // nothing past U+10FFFF
    } else {
        return Sequence::IllFormed;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= bytes.size())
            return Sequence::Cut;
        std::uint8_t c = bytes[at + i];
        if (c < low || c > high)
            return Sequence::IllFormed;
        low = 0x80;
        high = 0xBF;
    }
    return Sequence::WellFormed;
}

std::size_t AsciiPrefix(std::span<const std::uint8_t> bytes) {
    constexpr std::uint64_t HighBits = 0x8080808080808080ull;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, sizeof word);
        if ((word & HighBits) != 0)
            break;
    }
    while (i < bytes.size() && bytes[i] < 0x80)
        ++i;
    return i;
}

std::size_t Utf8SequenceLength(std::string_view bytes, std::size_t at) {
    if (at >= bytes.size())
        return 0;
    std::span<const std::uint8_t> b(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                    bytes.size());
    std::size_t length = 0;
    return ScanSequence(b, at, length) == Sequence::WellFormed ? length : 0;
}

bool StartsCharacter(std::span<const std::uint8_t> bytes, std::size_t at) {
    switch (CodePage.Kind) {
    case CodePageKind::Cp437:
    case CodePageKind::SingleByte:
        return true;
    case CodePageKind::Utf8:
        // A well-formed sequence begins with no continuation byte, so one
        // that holds At begins a character itself.
        for (std::size_t back = 1; back <= 3 && back <= at; ++back) {
            std::size_t length = 1;
            if (ScanSequence(bytes, at - back, length) == Sequence::WellFormed && length > back)
                return false;
        }
        return true;
    case CodePageKind::DoubleByte:
        break;
    }
    // A character ends at every byte that is no lead byte (one alone, or a
    // second byte), so one starts right after it; the bytes from there to
    // At are all lead bytes and pair off, and At starts a character when
    // there is an even number of them.
    std::size_t run = 0;
    while (run < at && CodePage.LeadBytes[bytes[at - 1 - run]])
        ++run;
    return run % 2 == 0;
}

std::size_t DecodeText(std::string_view bytes, std::span<char32_t> out) {
    switch (CodePage.Kind) {
    case CodePageKind::Cp437:
    case CodePageKind::SingleByte:
        return DecodeByTable(bytes, out);
    case CodePageKind::Utf8:
        return DecodeUtf8Bytes(bytes, out, false);
    case CodePageKind::DoubleByte:
        break;
    }
    if (AsciiIsAscii && PlainAscii(bytes))
        return CopyAscii(bytes, out);
    if (Decoder == NoDescriptor)
        return DecodeByTable(bytes, out);
    return DecodeThrough(Decoder, bytes, out, false);
}

std::size_t DecodeUtf8(std::string_view bytes, std::span<char32_t> out) {
    return DecodeUtf8Bytes(bytes, out, true);
}

std::size_t TextToUtf8(std::string_view bytes, bool binary, std::span<char> out) {
    const std::span<const std::uint8_t> b(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                          bytes.size());
    if (binary)
        return ConvertByTable(Cp437Utf8, true, b, out);
    switch (CodePage.Kind) {
    case CodePageKind::Cp437:
    case CodePageKind::SingleByte:
        return ConvertByTable(CodePage.Utf8Chars, LowHalfIsAscii, b, out);
    case CodePageKind::Utf8:
        return ConvertUtf8(b, out);
    case CodePageKind::DoubleByte:
        break;
    }
    return ConvertThrough(b, out);
}

} // namespace table
