// Choosing the table's code page once, in the order Tabulon asks:
// --encoding, the .cpg file beside the table, the language driver (byte 29,
// or dBASE 7's driver name), a look at the data; making a page the one in
// use (UseCodePage) and the structure list's label. The language drivers'
// tables are in languagedriver.cpp, the decoders in decode.cpp.
#include "table/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <cstdio>

#include "screen/screen.h"
#include "table/beside.h"
#include "table/codepage_internal.h"
#include "table/dialect.h"
#include "table/records.h"
#include "table/table.h"

namespace table {

namespace {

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
// The guess's sample: the bytes of the text fields that hold a byte above
// 0x7F, one after another with a line end after each. 8 KiB tell a script
// as well as 64 KiB do, and uchardet reads 64 KiB in some 4 ms, which a
// start-up should not spend.
constexpr std::size_t GuessSampleSize = 8 * 1024;
std::array<std::uint8_t, GuessSampleSize> GuessBuffer;
std::size_t GuessBytes = 0;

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

CodePageRecord Cp437Record() {
    CodePageRecord r;
    for (int b = 0; b < 256; ++b)
        r.Chars[static_cast<std::size_t>(b)] = screen::Cp437Char(static_cast<std::uint8_t>(b));
    r.Utf8Chars = Utf8Table(r.Chars);
    return r;
}

// --- The look at the data

enum class Utf8Look : std::uint8_t { Ascii, WellFormed, IllFormed };

// Whether the look reads the field: every field of a dBASE III table (its
// memo pointers are ASCII digits, and were always looked at); in the later
// dialects the fields of text only, for a binary number or a pointer may
// hold any byte.
bool LookedAt(const FieldDescriptor& field) {
    if (Dialect.Kind == DialectKind::Dbase3)
        return true;
    return !BinaryText(field) && KindFacts(field.Kind).Text;
}

// The look at whole records laid out by FieldOffsets: IllFormed as soon as
// a byte above 0x7F is in no well-formed sequence of its field; WellFormed
// when at least one whole non-ASCII sequence was seen; Ascii otherwise. A
// sequence cut by the end of its field is neither for nor against. Most
// samples are plain ASCII and need no look field by field.
Utf8Look LookAtRecords(std::span<const std::uint8_t> records) {
    const std::int64_t recordLength = TableHeader.RecordLength;
    if (recordLength <= 0 || FieldCount < 1 || AsciiPrefix(records) == records.size())
        return Utf8Look::Ascii;
    const auto rl = static_cast<std::size_t>(recordLength);
    const std::size_t whole = records.size() / rl;
    bool sawNonAscii = false;
    for (std::size_t r = 0; r < whole; ++r) {
        auto record = records.subspan(r * rl, rl);
        for (std::int16_t f = 1; f <= StoredFieldCount; ++f) {
            const FieldDescriptor& descriptor = Descriptors[static_cast<std::size_t>(f)];
            if (!LookedAt(descriptor))
                continue;
            // FieldOffsets are 1-based with the deletion flag at position 1.
            std::size_t at = FieldOffsets[static_cast<std::size_t>(f)];
            std::size_t length = descriptor.FieldLength;
            if (at < 2 || at - 1 >= rl)
                continue;
            // A V field's last byte may be its length, not its text.
            const std::span<const std::uint8_t> field =
                descriptor.Kind == FieldKind::VarText
                    ? ValueBytes(record, f)
                    : record.subspan(at - 1, std::min(length, rl - (at - 1)));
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

// Adds the looked-at fields of Records that hold a byte above 0x7F to the
// guess's sample, their trailing blanks left out, while it has room.
void CollectGuessSample(std::span<const std::uint8_t> records) {
    const auto rl = static_cast<std::size_t>(TableHeader.RecordLength);
    if (rl == 0 || AsciiPrefix(records) == records.size())
        return;
    for (std::size_t r = 0; r + rl <= records.size(); r += rl) {
        const auto record = records.subspan(r, rl);
        for (std::int16_t f = 1; f <= StoredFieldCount; ++f) {
            const FieldDescriptor& descriptor = Descriptors[static_cast<std::size_t>(f)];
            const std::size_t at = FieldOffsets[static_cast<std::size_t>(f)];
            if (!LookedAt(descriptor) || at < 2 || at - 1 >= rl)
                continue;
            auto field = record.subspan(
                at - 1, std::min<std::size_t>(descriptor.FieldLength, rl - (at - 1)));
            while (!field.empty() && field.back() == ' ')
                field = field.first(field.size() - 1);
            if (AsciiPrefix(field) == field.size())
                continue;
            if (GuessBytes + field.size() + 1 > GuessBuffer.size())
                return;
            std::copy(field.begin(), field.end(), GuessBuffer.begin() + GuessBytes);
            GuessBytes += field.size();
            GuessBuffer[GuessBytes++] = '\n';
        }
    }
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

bool IsAuto(std::string_view given) {
    return EqualsIgnoringCase(given, "auto");
}

// The name the .cpg file beside the table declares.
bool CpgFileCodePage(CodePageName& name) {
    // Its errors declare nothing.
    runtime::File cpg;
    (void)OpenBesideTable("CPG", FirstCase::Lower, cpg);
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
// bytes of the whole records that arrived, none when the read fails.
std::span<const std::uint8_t> ReadSample(std::int64_t first, std::int64_t count) {
    const std::int32_t whole =
        ReadRecords(static_cast<std::int32_t>(first + 1), static_cast<std::int32_t>(count),
                    SampleBuffer, ReadFailure::Leave);
    if (runtime::IOResult() != 0)
        return {};
    return std::span<const std::uint8_t>(SampleBuffer.data(),
                                         static_cast<std::size_t>(whole) *
                                             static_cast<std::size_t>(TableHeader.RecordLength));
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
            auto sample = ReadSample(r, n);
            CollectGuessSample(sample);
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

// The page the language driver declares: byte 29, or in a dBASE 7 table
// whose byte 29 is 0 the driver's name. A page iconv lacks declares nothing
// in a dBASE III table; in the later dialects it makes CP437 the page,
// marked unavailable, without a look at the data.
bool ChooseDriversPage(std::uint8_t ldid) {
    const bool byName = Dialect.Kind == DialectKind::Dbase7 && ldid == 0;
    const CodePageSource source =
        byName ? CodePageSource::DriverName : CodePageSource::LanguageDriver;
    const std::uint16_t page =
        byName ? DriverNamePage(LanguageDriverName) : LanguageDriverPage(ldid);
    if (page == 0)
        return false;
    CodePageName name;
    if (PageNumberName(page, name) && UseCodePage(name, source))
        return true;
    if (Dialect.Kind == DialectKind::Dbase3)
        return false;
    UseCodePage("CP437", source);
    CodePage.Unavailable = page;
    return true;
}

bool ChooseDeclared(std::string_view given, std::uint8_t ldid) {
    CodePageName name;
    if (!given.empty() && !IsAuto(given) && EncodingName(given, name) &&
        UseCodePage(name, CodePageSource::Option))
        return true;
    if (CpgFileCodePage(name) && UseCodePage(name, CodePageSource::CpgFile))
        return true;
    return ChooseDriversPage(ldid);
}

// Where nothing declares the page: UTF-8 when the look finds it, else the
// page the guess names from the look's sample of text.
bool ChooseFromData() {
    GuessBytes = 0;
    if (DataLooksLikeUtf8())
        return UseCodePage("UTF-8", CodePageSource::Data);
    CodePageName guessed;
    return GuessCodePage({GuessBuffer.data(), GuessBytes}, guessed) &&
           UseCodePage(guessed, CodePageSource::Guess);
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

bool RecordsLookLikeUtf8(std::span<const std::uint8_t> records) {
    return LookAtRecords(records) == Utf8Look::WellFormed;
}

bool UseCodePage(std::string_view name, CodePageSource source) {
    CodePageName canonical;
    if (!CanonicalName(name, canonical))
        return false;
    if (canonical == "CP437") {
        InstallDecoder(NoDescriptor, true, true);
        CodePageRecord r = Cp437Record();
        r.Source = source;
        r.LanguageDriver = CodePage.LanguageDriver;
        CodePage = r;
        return true;
    }
    std::array<char32_t, 256> own{};
    if (OwnPageChars(canonical, own)) {
        InstallDecoder(NoDescriptor, true, true);
        for (int b = 0; b < 0x20; ++b)
            own[static_cast<std::size_t>(b)] = screen::Cp437Char(static_cast<std::uint8_t>(b));
        own[0x7F] = screen::Cp437Char(0x7F);
        CodePage.Kind = CodePageKind::SingleByte;
        CodePage.Source = source;
        CodePage.Name = canonical;
        CodePage.Unavailable = 0;
        CodePage.Chars = own;
        CodePage.LeadBytes = {};
        CodePage.Utf8Chars = Utf8Table(own);
        CodePage.FoldBuilt = false;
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
    if (probe.Kind == CodePageKind::SingleByte) {
        ::iconv_close(cd);
        cd = NoDescriptor;
    }
    InstallDecoder(cd, probe.AsciiIsAscii, probe.LowHalfIsAscii);
    CodePage.Kind = probe.Kind;
    CodePage.Source = source;
    CodePage.Name = canonical;
    CodePage.Unavailable = 0;
    CodePage.Chars = probe.Chars;
    CodePage.LeadBytes = probe.LeadBytes;
    CodePage.Utf8Chars = Utf8Table(probe.Chars);
    CodePage.FoldBuilt = false;
    return true;
}

void ChooseCodePage(std::string_view given) {
    const std::uint8_t ldid = TableHeader.Bytes[LanguageDriverAt];
    if (!ChooseDeclared(given, ldid) && !ChooseFromData())
        UseCodePage("CP437", CodePageSource::Default);
    CodePage.LanguageDriver = ldid;
}

runtime::BoundedString<80> CodePageLabel() {
    runtime::BoundedString<80> label;
    if (CodePage.Kind == CodePageKind::Cp437 && CodePage.Unavailable == 0)
        return label;
    if (CodePage.Unavailable != 0) {
        std::array<char, 8> digits{};
        int n = std::snprintf(digits.data(), digits.size(), "%u", unsigned{CodePage.Unavailable});
        label.Assign("CP");
        label.Append({digits.data(), static_cast<std::size_t>(n)});
    } else {
        label.Assign(CodePage.Name);
    }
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
    case CodePageSource::DriverName:
        label.Append(" (");
        label.Append(LanguageDriverName.View());
        label.Append(')');
        break;
    case CodePageSource::Data:
        label.Append(" (data)");
        break;
    case CodePageSource::Guess:
        label.Append(" (guessed)");
        break;
    }
    if (CodePage.Unavailable != 0)
        label.Append(" unavailable, CP437 shown");
    return label;
}

} // namespace table
