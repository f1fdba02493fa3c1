// The table's code page: where it is declared, in the order Tabulon asks
// (--encoding, the .cpg file, the language-driver byte, a look at the
// data), and the decoding of the table's bytes through glibc's
// iconv. No conversion table is written here: the single-byte tables are
// built from iconv one byte at a time, and the multi-byte pages are decoded
// by iconv field by field. The one hand-written check is the UTF-8
// validator of the look at the data.
#include "table/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "screen/screen.h"
#include "table/table.h"

namespace table {

namespace {

constexpr char32_t Replacement = U'\uFFFD';

// iconv's name of 32-bit Unicode in the machine's byte order, so that what
// it writes is an array of char32_t.
constexpr const char* UnicodeName =
    std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE";

const iconv_t NoDescriptor = reinterpret_cast<iconv_t>(-1);
constexpr std::size_t IconvFailed = static_cast<std::size_t>(-1);

// The header's language-driver byte.
constexpr std::size_t LanguageDriverAt = 29;
// What is read of a .cpg file.
constexpr std::size_t CpgReadSize = 64;
// The look at the data: every record up to this many bytes, else three
// samples of at most SampleSize bytes of whole records.
constexpr std::int64_t AllRecordsLimit = 192 * 1024;
constexpr std::size_t SampleSize = 64 * 1024;

// The one buffer of the .cpg file and of the data samples.
std::array<std::uint8_t, SampleSize> SampleBuffer;

// The code page in use's decoder, open while it is Utf8 or DoubleByte.
iconv_t Decoder = NoDescriptor;
// Whether bytes 0x20 to 0x7E stand for themselves in the code page in use:
// the fast path of DecodeText for a field of plain ASCII.
bool AsciiIsAscii = true;

bool IsControl(char32_t c) {
    return c < 0x20 || c == 0x7F;
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool AllDigits(std::string_view s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (!IsDigit(c))
            return false;
    return true;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i]))
            return false;
    return true;
}

// A name that can be a code page's: printable ASCII without blanks, no "/"
// (iconv's "//TRANSLIT" and "ISO-10646/UTF8/" forms are not code pages),
// not empty (iconv's "" is the locale's own) and short enough to keep.
bool NameBytesOk(std::string_view name) {
    if (name.empty() || name.size() > CodePageNameSize)
        return false;
    for (char c : name) {
        auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F || c == '/')
            return false;
    }
    return true;
}

// The name upper-cased, "UTF8" as "UTF-8"; false when it cannot be a name.
bool CanonicalName(std::string_view given, CodePageName& name) {
    if (!NameBytesOk(given))
        return false;
    name.Assign({});
    for (char c : given)
        name.Append(Upper(c));
    if (name == "UTF8")
        name.Assign("UTF-8");
    return true;
}

// Code page N's name: "CP<N>" (digits as given: IBM's "037" is iconv's
// CP037), "UTF-8" for 65001.
bool NumberName(std::string_view digits, CodePageName& name) {
    if (!AllDigits(digits))
        return false;
    if (digits == "65001") {
        name.Assign("UTF-8");
        return true;
    }
    name.Assign("CP");
    name.Append(digits);
    return true;
}

iconv_t OpenDecoder(std::string_view name) {
    std::array<char, CodePageNameSize + 1> z{};
    if (name.size() >= z.size())
        return NoDescriptor;
    std::copy_n(name.data(), name.size(), z.data());
    return ::iconv_open(UnicodeName, z.data());
}

void Close(iconv_t& cd) {
    if (cd != NoDescriptor)
        ::iconv_close(cd);
    cd = NoDescriptor;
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

struct PageProbe {
    CodePageKind Kind = CodePageKind::SingleByte;
    std::array<char32_t, 256> Chars{};
    std::array<bool, 256> LeadBytes{};
    bool AsciiIsAscii = true;
};

// Classifies the page of Cd and builds its tables. A page where some byte
// alone is incomplete, or gives more than one character, is decoded field by
// field (DoubleByte); every other page is SingleByte. False for a page that
// is no table's: one whose bytes 0x00 to 0x7F are not each one character
// (UTF-16, UTF-32, UTF-7, the ISO-2022 pages), whose blanks and digits
// would not be what the table's layout says they are.
bool ProbePage(iconv_t cd, bool utf8, PageProbe& p) {
    std::array<Lone, 256> lone{};
    bool multiByte = false;
    for (int b = 0; b < 256; ++b) {
        auto byte = static_cast<std::uint8_t>(b);
        char32_t c = Replacement;
        lone[byte] = DecodeLone(cd, byte, c);
        p.Chars[byte] = lone[byte] == Lone::One ? c : Replacement;
        p.LeadBytes[byte] = lone[byte] == Lone::Incomplete;
        if (lone[byte] == Lone::Incomplete || lone[byte] == Lone::Several)
            multiByte = true;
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

// Whether UseCodePage would take the (canonical) name.
bool Usable(const CodePageName& name) {
    if (name == "CP437")
        return true;
    iconv_t cd = OpenDecoder(name);
    if (cd == NoDescriptor)
        return false;
    PageProbe probe;
    bool ok = ProbePage(cd, name == "UTF-8", probe);
    ::iconv_close(cd);
    return ok;
}

CodePageRecord Cp437Record() {
    CodePageRecord r;
    for (int b = 0; b < 256; ++b)
        r.Chars[static_cast<std::size_t>(b)] = screen::Cp437Char(static_cast<std::uint8_t>(b));
    return r;
}

// --- Decoding through iconv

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

// --- The UTF-8 validator (Unicode's table 3-7 of well-formed sequences)

enum class Sequence : std::uint8_t { WellFormed, Cut, IllFormed };

// The sequence that starts at Bytes[At]: well-formed (Length its bytes),
// cut by the end of Bytes after a well-formed beginning, or ill-formed.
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

enum class Utf8Look : std::uint8_t { Ascii, WellFormed, IllFormed };

// The look at whole records laid out by FieldOffsets: IllFormed as soon as
// a byte above 0x7F is in no well-formed sequence of its field; WellFormed
// when at least one whole non-ASCII sequence was seen; Ascii otherwise. A
// sequence cut by the end of its field is neither for nor against.
// Whether any byte of Bytes is above 0x7F, eight bytes a step: most
// samples are plain ASCII and need no look field by field.
bool AnyAboveAscii(std::span<const std::uint8_t> bytes) {
    constexpr std::uint64_t HighBits = 0x8080808080808080ull;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, sizeof word);
        if ((word & HighBits) != 0)
            return true;
    }
    for (; i < bytes.size(); ++i)
        if (bytes[i] >= 0x80)
            return true;
    return false;
}

Utf8Look LookAtRecords(std::span<const std::uint8_t> records) {
    const std::int64_t recordLength = TableHeader.RecordLength;
    if (recordLength <= 0 || FieldCount < 1 || !AnyAboveAscii(records))
        return Utf8Look::Ascii;
    const auto rl = static_cast<std::size_t>(recordLength);
    const std::size_t whole = records.size() / rl;
    bool sawNonAscii = false;
    for (std::size_t r = 0; r < whole; ++r) {
        auto record = records.subspan(r * rl, rl);
        for (std::int16_t f = 1; f <= FieldCount; ++f) {
            // FieldOffsets are 1-based with the deletion flag at position 1.
            std::size_t at = FieldOffsets[static_cast<std::size_t>(f)];
            std::size_t length = Descriptors[static_cast<std::size_t>(f)].FieldLength;
            if (at < 2 || at - 1 >= rl)
                continue;
            auto field = record.subspan(at - 1, std::min(length, rl - (at - 1)));
            for (std::size_t i = 0; i < field.size();) {
                if (field[i] < 0x80) {
                    ++i;
                    continue;
                }
                std::size_t n = 1;
                Sequence s = ScanSequence(field, i, n);
                if (s == Sequence::IllFormed)
                    return Utf8Look::IllFormed;
                if (s == Sequence::Cut)
                    break;
                sawNonAscii = true;
                i += n;
            }
        }
    }
    return sawNonAscii ? Utf8Look::WellFormed : Utf8Look::Ascii;
}

// --- The declarations

// The forms of a .cpg file's line (upper-cased, blanks around it trimmed),
// tried in order; each result goes through EncodingName, which checks it
// with iconv.
enum class CpgForm : std::uint8_t {
    Exactly, // the line is Text: the code page Name
    Number,  // Text, blanks or none, a number N: code page N
    Iso8859, // Text, "8859" (blank, "-" or "_" around it or not), part 1 to 16
};

struct CpgRow {
    CpgForm Form;
    std::string_view Text;
    std::string_view Name;
};

constexpr std::array<CpgRow, 10> CpgRows{{
    {CpgForm::Exactly, "UTF-8", "UTF-8"},
    {CpgForm::Exactly, "UTF8", "UTF-8"},
    {CpgForm::Exactly, "ANSI", "CP1252"},
    {CpgForm::Exactly, "OEM", "CP437"},
    {CpgForm::Iso8859, "ISO", {}},
    {CpgForm::Iso8859, "", {}},
    {CpgForm::Number, "ANSI", {}},
    {CpgForm::Number, "OEM", {}},
    {CpgForm::Number, "CP", {}},
    {CpgForm::Number, "", {}},
}};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The name Row makes of Line, not yet checked with iconv.
bool MatchCpgRow(const CpgRow& row, std::string_view line, CodePageName& candidate) {
    if (row.Form == CpgForm::Exactly) {
        if (line != row.Text)
            return false;
        candidate.Assign(row.Name);
        return true;
    }
    if (!line.starts_with(row.Text))
        return false;
    std::string_view rest = line.substr(row.Text.size());
    if (row.Form == CpgForm::Number) {
        rest = TrimBlanks(rest);
        if (!AllDigits(rest))
            return false;
        candidate.Assign(rest);
        return true;
    }
    auto separator = [](char c) { return IsBlank(c) || c == '-' || c == '_'; };
    if (!rest.empty() && separator(rest.front()))
        rest.remove_prefix(1);
    if (!rest.starts_with("8859"))
        return false;
    rest.remove_prefix(4);
    if (!rest.empty() && separator(rest.front()))
        rest.remove_prefix(1);
    if (!AllDigits(rest) || rest.size() > 2 || rest.front() == '0')
        return false;
    int part = rest.size() == 1 ? rest[0] - '0' : (rest[0] - '0') * 10 + (rest[1] - '0');
    if (part < 1 || part > 16)
        return false;
    candidate.Assign("ISO-8859-");
    candidate.Append(rest);
    return true;
}

// The language drivers that dBASE, FoxPro and GIS programs write: the LDID
// and the code page it stands for.
struct LanguageDriverRow {
    std::uint8_t Ldid;
    std::uint16_t CodePage;
};

constexpr std::array<LanguageDriverRow, 67> LanguageDrivers{{
    {0x01, 437},   {0x02, 850},   {0x03, 1252}, {0x04, 10000}, {0x08, 865},  {0x09, 437},
    {0x0A, 850},   {0x0B, 437},   {0x0D, 437},  {0x0E, 850},   {0x0F, 437},  {0x10, 850},
    {0x11, 437},   {0x12, 850},   {0x13, 932},  {0x14, 850},   {0x15, 437},  {0x16, 850},
    {0x17, 865},   {0x18, 437},   {0x19, 437},  {0x1A, 850},   {0x1B, 437},  {0x1C, 863},
    {0x1D, 850},   {0x1F, 852},   {0x22, 852},  {0x23, 852},   {0x24, 860},  {0x25, 850},
    {0x26, 866},   {0x37, 850},   {0x40, 852},  {0x4D, 936},   {0x4E, 949},  {0x4F, 950},
    {0x50, 874},   {0x57, 1252},  {0x58, 1252}, {0x59, 1252},  {0x64, 852},  {0x65, 866},
    {0x66, 865},   {0x67, 861},   {0x68, 895},  {0x69, 620},   {0x6A, 737},  {0x6B, 857},
    {0x6C, 863},   {0x78, 950},   {0x79, 949},  {0x7A, 936},   {0x7B, 932},  {0x7C, 874},
    {0x7D, 1255},  {0x7E, 1256},  {0x86, 737},  {0x87, 852},   {0x88, 857},  {0x96, 10007},
    {0x97, 10029}, {0x98, 10006}, {0xC8, 1250}, {0xC9, 1251},  {0xCA, 1254}, {0xCB, 1253},
    {0xCC, 1257},
}};

// The code pages whose iconv name is no "CP<N>", in the order tried; a page
// listed here is declared only under one of its names.
struct PageNameRow {
    std::uint16_t CodePage;
    std::string_view Name;
};

constexpr std::array<PageNameRow, 5> PageNames{{
    {10000, "MACINTOSH"},
    {10006, "MAC-GREEK"}, // not in glibc 2.36: LDID 0x98 then declares nothing
    {10006, "MACGREEK"},
    {10007, "MAC-CYRILLIC"},
    {10029, "MAC-CENTRALEUROPE"},
}};

bool IsAuto(std::string_view given) {
    return EqualsIgnoringCase(given, "auto");
}

// The name the .cpg file beside the table declares.
bool CpgFileCodePage(CodePageName& name) {
    std::string_view table = TableFile.Name.View();
    if (table.empty())
        return false;
    std::size_t slash = table.rfind('/');
    std::size_t leafAt = slash == std::string_view::npos ? 0 : slash + 1;
    std::size_t dot = table.rfind('.');
    if (dot == std::string_view::npos || dot < leafAt)
        dot = table.size();
    // The table's own name with the extension in any case: ".cpg" to ".CPG",
    // each asked for by its name, so that no directory is ever listed.
    runtime::File cpg;
    for (unsigned variant = 0; variant < 8 && cpg.Handle < 0; ++variant) {
        runtime::BoundedString<runtime::MaxPath + 8> path{table.substr(0, dot)};
        path.Append('.');
        for (unsigned i = 0; i < 3; ++i)
            path.Append((variant >> i & 1) != 0 ? "CPG"[i] : "cpg"[i]);
        runtime::OpenNamedFile(cpg, path);
        (void)runtime::IOResult();
    }
    if (cpg.Handle < 0)
        return false;
    std::size_t got = runtime::BlockRead(cpg, SampleBuffer.data(), CpgReadSize);
    bool read = runtime::IOResult() == 0;
    runtime::CloseFile(cpg);
    (void)runtime::IOResult();
    if (!read)
        return false;
    std::string_view contents{reinterpret_cast<const char*>(SampleBuffer.data()), got};
    // A first line longer than what was read names nothing.
    if (got == CpgReadSize && contents.find_first_of("\r\n") == std::string_view::npos)
        return false;
    return CpgCodePage(contents, name);
}

// Reads Count records from record First (0-based) into SampleBuffer; the
// bytes of the whole records that arrived, none when a step fails.
std::span<const std::uint8_t> ReadRecords(std::int64_t first, std::int64_t count) {
    const std::int64_t rl = TableHeader.RecordLength;
    runtime::SeekFile(TableFile, TableHeader.HeaderLength + first * rl);
    if (runtime::IOResult() != 0)
        return {};
    auto want = static_cast<std::size_t>(count * rl);
    std::size_t got = runtime::BlockRead(TableFile, SampleBuffer.data(), want);
    if (runtime::IOResult() != 0)
        return {};
    return std::span<const std::uint8_t>(SampleBuffer.data(),
                                         got - got % static_cast<std::size_t>(rl));
}

// The look at the data: every record when they take at most 192 KiB, else
// the first, middle and last 64 KiB of records.
bool DataLooksLikeUtf8() {
    const std::int64_t rl = TableHeader.RecordLength;
    const std::int64_t count = TableHeader.RecordCount;
    if (rl <= 0 || count <= 0 || TableHeader.HeaderLength < 0 || FieldCount < 1 ||
        TableFile.Handle < 0)
        return false;
    const std::int64_t perRead = static_cast<std::int64_t>(SampleSize) / rl;
    bool sawNonAscii = false;
    // False when the records are ill-formed UTF-8.
    auto look = [&](std::int64_t first, std::int64_t records) {
        for (std::int64_t r = first; r < first + records; r += perRead) {
            const std::int64_t n = std::min(perRead, first + records - r);
            auto sample = ReadRecords(r, n);
            Utf8Look l = LookAtRecords(sample);
            if (l == Utf8Look::IllFormed)
                return false;
            sawNonAscii = sawNonAscii || l == Utf8Look::WellFormed;
            // The file may hold fewer records than the header says.
            if (sample.size() < static_cast<std::size_t>(n * rl))
                break;
        }
        return true;
    };
    if (count * rl <= AllRecordsLimit) {
        if (!look(0, count))
            return false;
    } else {
        const std::int64_t middle = std::clamp(count / 2 - perRead / 2, perRead, count - perRead);
        if (!look(0, perRead) || !look(middle, perRead) || !look(count - perRead, perRead))
            return false;
    }
    return sawNonAscii;
}

bool ChooseDeclared(std::string_view given, std::uint8_t ldid) {
    CodePageName name;
    if (!given.empty() && !IsAuto(given) && EncodingName(given, name) &&
        UseCodePage(name, CodePageSource::Option))
        return true;
    if (CpgFileCodePage(name) && UseCodePage(name, CodePageSource::CpgFile))
        return true;
    return LanguageDriverCodePage(ldid, name) && UseCodePage(name, CodePageSource::LanguageDriver);
}

} // namespace

CodePageRecord CodePage = Cp437Record();

bool EncodingName(std::string_view given, CodePageName& name) {
    CodePageName upperName;
    if (!CanonicalName(given, upperName))
        return false;
    CodePageName candidate = upperName;
    std::string_view upper = upperName.View();
    if (AllDigits(upper)) {
        if (!NumberName(upper, candidate))
            return false;
    } else if (upper.size() > 2 && upper.starts_with("CP") && AllDigits(upper.substr(2))) {
        if (!NumberName(upper.substr(2), candidate))
            return false;
    }
    if (!Usable(candidate))
        return false;
    name = candidate;
    return true;
}

bool CpgCodePage(std::string_view contents, CodePageName& name) {
    if (contents.starts_with("\xEF\xBB\xBF")) // a byte-order mark
        contents.remove_prefix(3);
    std::size_t end = contents.find_first_of("\r\n");
    std::string_view line = TrimBlanks(contents.substr(0, end));
    runtime::BoundedString<CpgReadSize> upper;
    if (line.empty() || line.size() > upper.Capacity())
        return false;
    for (char c : line)
        upper.Append(Upper(c));
    CodePageName candidate;
    for (const CpgRow& row : CpgRows)
        if (MatchCpgRow(row, upper, candidate) && EncodingName(candidate, name))
            return true;
    return EncodingName(upper, name);
}

bool LanguageDriverCodePage(std::uint8_t ldid, CodePageName& name) {
    for (const LanguageDriverRow& driver : LanguageDrivers) {
        if (driver.Ldid != ldid)
            continue;
        bool named = false;
        for (const PageNameRow& row : PageNames) {
            if (row.CodePage != driver.CodePage)
                continue;
            named = true;
            if (EncodingName(row.Name, name))
                return true;
        }
        if (named)
            return false;
        std::array<char, 8> digits{};
        int n = std::snprintf(digits.data(), digits.size(), "%u", unsigned{driver.CodePage});
        return EncodingName({digits.data(), static_cast<std::size_t>(n)}, name);
    }
    return false;
}

bool RecordsLookLikeUtf8(std::span<const std::uint8_t> records) {
    return LookAtRecords(records) == Utf8Look::WellFormed;
}

std::size_t Utf8SequenceLength(std::string_view bytes, std::size_t at) {
    if (at >= bytes.size())
        return 0;
    std::span<const std::uint8_t> b(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                    bytes.size());
    std::size_t length = 0;
    return ScanSequence(b, at, length) == Sequence::WellFormed ? length : 0;
}

bool UseCodePage(std::string_view name, CodePageSource source) {
    CodePageName canonical;
    if (!CanonicalName(name, canonical))
        return false;
    if (canonical == "CP437") {
        Close(Decoder);
        AsciiIsAscii = true;
        CodePageRecord r = Cp437Record();
        r.Source = source;
        r.LanguageDriver = CodePage.LanguageDriver;
        CodePage = r;
        return true;
    }
    iconv_t cd = OpenDecoder(canonical);
    if (cd == NoDescriptor)
        return false;
    PageProbe probe;
    if (!ProbePage(cd, canonical == "UTF-8", probe)) {
        ::iconv_close(cd);
        return false;
    }
    if (probe.Kind == CodePageKind::SingleByte)
        Close(cd);
    Close(Decoder);
    Decoder = cd;
    AsciiIsAscii = probe.AsciiIsAscii;
    CodePage.Kind = probe.Kind;
    CodePage.Source = source;
    CodePage.Name = canonical;
    CodePage.Chars = probe.Chars;
    CodePage.LeadBytes = probe.LeadBytes;
    return true;
}

void ChooseCodePage(std::string_view given) {
    const std::uint8_t ldid = TableHeader.Bytes[LanguageDriverAt];
    if (!ChooseDeclared(given, ldid)) {
        if (!DataLooksLikeUtf8() || !UseCodePage("UTF-8", CodePageSource::Data))
            UseCodePage("CP437", CodePageSource::Default);
    }
    CodePage.LanguageDriver = ldid;
}

namespace {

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

} // namespace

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

runtime::BoundedString<40> CodePageLabel() {
    runtime::BoundedString<40> label;
    if (CodePage.Kind == CodePageKind::Cp437)
        return label;
    label.Assign(CodePage.Name);
    switch (CodePage.Source) {
    case CodePageSource::Default:
        break;
    case CodePageSource::Option:
        label.Append(" (--encoding)");
        break;
    case CodePageSource::CpgFile:
        label.Append(" (.cpg)");
        break;
    case CodePageSource::LanguageDriver: {
        constexpr std::string_view Hex = "0123456789ABCDEF";
        label.Append(" (LDID 0x");
        label.Append(Hex[CodePage.LanguageDriver >> 4]);
        label.Append(Hex[CodePage.LanguageDriver & 0x0F]);
        label.Append(')');
        break;
    }
    case CodePageSource::Data:
        label.Append(" (data)");
        break;
    }
    return label;
}

} // namespace table
