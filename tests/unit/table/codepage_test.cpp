// The table's code page: the names of --encoding, the .cpg contents, the
// language-driver table, the look at the data, the order of the sources
// against tables from the table writer, the decoding in every kind of page
// and the structure list's label.
#include <gtest/gtest.h>

#include <iconv.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "runtime/runtime.h"
#include "screen/screen.h"
#include "table/codepage.h"
#include "table/dialect.h"
#include "table/table.h"
#include "tools/dbfwriter.h"

namespace {

using table::CodePage;
using table::CodePageKind;
using table::CodePageName;
using table::CodePageSource;

// The decoders put this character where bytes make no character. DecodedBytes and the
// Utf8SequenceLength test compare against it to tell a failed decode from a real one.
constexpr char32_t Bad = U'\uFFFD';

// Decodes through the page in use, so a test must call UseCodePage (or ChooseCodePage) first. Room
// counts characters, not bytes: the buffer handed to DecodeText is exactly that long, and a small
// value tests where decoding stops. With 256, the default, a string of all 256 byte values just
// fits a one-byte page.
std::u32string Decode(std::string_view bytes, std::size_t room = 256) {
    std::vector<char32_t> out(room);
    std::size_t n = table::DecodeText(bytes, out);
    EXPECT_LE(n, room);
    return std::u32string(out.data(), n);
}

// The twin of Decode for DecodeUtf8, which reads its bytes as UTF-8 whatever page is in use. The
// two differ on a sequence cut by the end of the text: "a\xE2\x82" gives two U+FFFD here and one
// through Decode in UTF-8.
std::u32string DecodeName(std::string_view bytes, std::size_t room = 256) {
    std::vector<char32_t> out(room);
    std::size_t n = table::DecodeUtf8(bytes, out);
    EXPECT_LE(n, room);
    return std::u32string(out.data(), n);
}

// For the failure messages: the characters as U+XXXX.
std::string Codes(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) {
        // The longest text a 32-bit value can give is "U+FFFFFFFF " with its terminator, 12 bytes,
        // so 16 are enough even for a character out of range.
        char buf[16];
        std::snprintf(buf, sizeof buf, "U+%04X ", static_cast<unsigned>(c));
        out += buf;
    }
    return out;
}

// Tells whether the C library's iconv knows a name, so that expectations about Greek Macintosh can
// follow the system the tests run on. Failure is the value -1 cast to iconv_t, not a null pointer,
// and a descriptor that was opened must be closed again.
bool IconvHas(const char* name) {
    iconv_t cd = iconv_open("UTF-32LE", name);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(cd);
    return true;
}

// The world of the code page tests. The page in use, the dialect, the driver name, the field
// layout and the open table are globals of namespace table, so one test's choice would be the next
// one's starting point; SetUp and TearDown both put the page back to CP437. Each test also gets a
// directory of its own, in which OpenTable and WriteCpg place a table and the .cpg beside it.
class CodePageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static char arg0[] = "table_test";
        static char* argv[] = {arg0, nullptr};
        runtime::Initialise(1, argv);
        // UseCodePage is given a name and a source but no language-driver byte, so the byte is
        // reset by itself in the next statement. The label is made from that byte when the source
        // is LanguageDriver.
        ASSERT_TRUE(table::UseCodePage("CP437", CodePageSource::Default));
        CodePage.LanguageDriver = 0;
        // An earlier test may have opened a table of another dialect, such as dBASE 7 with a
        // driver name. Tests that set a layout without opening a file would otherwise run under
        // that dialect, and which fields the look at the data reads depends on it.
        table::Dialect = table::DialectRecord{};
        table::LanguageDriverName = {};
        const char* tmp = std::getenv("TMPDIR");
        // mkdtemp replaces the six X's in the string itself, so it needs writable memory, and dir_
        // can be taken from the pattern only after the call.
        std::string pattern = std::string(tmp ? tmp : "/tmp") + "/tabl-codepage-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // A negative handle means that no table is open. The IOResult call that follows takes
        // whatever result is pending, so that a close that failed is not found by the next test's
        // check for a pending result.
        if (table::TableFile.Handle >= 0)
            runtime::CloseFile(table::TableFile);
        (void)runtime::IOResult();
        table::UseCodePage("CP437", CodePageSource::Default);
        CodePage.LanguageDriver = 0;
        std::error_code ec;
        // Removal should not depend on the rights a test left on the directory, so the owner's are
        // restored first. Both calls take an error code, which keeps a failure from being thrown
        // out of TearDown.
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(dir_, ec);
    }

    std::string Path(const std::string& leaf) const { return dir_ + "/" + leaf; }

    // The table's bytes with the language-driver byte set.
    static std::string WithLdid(const dbfwriter::Table& t, std::uint8_t ldid) {
        // Patches the finished bytes instead of setting the writer's field: offset 29 of the
        // header, counted from 0, holds the language-driver byte. The length does not change, so
        // the descriptors and records stay where they were.
        std::string bytes = dbfwriter::Bytes(t);
        bytes[29] = static_cast<char>(ldid);
        return bytes;
    }

    // Writes the table as Leaf, opens and reads it as the program does.
    void OpenTable(const std::string& bytes, const std::string& leaf = "t.dbf",
                   std::string_view defaultExt = ".DBF") {
        // Cases in a loop write their tables under the same leaf, so the previous table is closed,
        // and its result taken, before the file is written anew.
        if (table::TableFile.Handle >= 0)
            runtime::CloseFile(table::TableFile);
        (void)runtime::IOResult();
        ASSERT_TRUE(dbfwriter::WriteBytes(Path(leaf), bytes));
        // The default extension is for names that have none. A test that wants a table called just
        // "sales" has to pass an empty one.
        runtime::OpenFile(table::TableFile, Path(leaf), defaultExt);
        // A failed ASSERT returns from this helper only, not from the test that called it; the
        // test is marked failed but goes on with its next statement.
        ASSERT_EQ(runtime::IOResult(), 0);
        // The header has to be read before the offsets are computed, since these come from the
        // field lengths it delivers. ChooseCodePage needs both: it finds the records and their
        // text fields by them.
        table::ReadTableHeader();
        table::ComputeFieldOffsets();
    }

    // Replaces any earlier contents. The stream is binary so that line ends, NULs and other bytes
    // reach the file as the case gives them. The file can be written before or after OpenTable, as
    // it is ChooseCodePage that looks for it.
    void WriteCpg(const std::string& contents, const std::string& leaf = "t.cpg") {
        std::ofstream out(Path(leaf), std::ios::binary | std::ios::trunc);
        out << contents;
        ASSERT_TRUE(out.good());
    }

    // Sets the field layout of the look at the data without a file: fields
    // of these lengths, the record the deletion flag and the fields (plus
    // Spare bytes).
    static void Layout(const std::vector<std::uint8_t>& lengths, int spare = 0) {
        // Puts the lengths straight into the globals a header read would fill. Descriptors are
        // counted from 1, so field i of the vector goes to entry i + 1, and the stored and the
        // shown field count are the same here because no field is hidden.
        table::FieldCount = static_cast<std::int16_t>(lengths.size());
        table::StoredFieldCount = table::FieldCount;
        int sum = 0;
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            table::Descriptors[i + 1].FieldLength = lengths[i];
            sum += lengths[i];
        }
        table::ComputeFieldOffsets();
        // The 1 is the deletion flag. Lengths {6, 4} without spare bytes give 1 + 10 = 11, the
        // size of " hello abcd"; {6} with 2 spare bytes gives 9, of which the last two belong to
        // no field.
        table::TableHeader.RecordLength = static_cast<std::int16_t>(1 + sum + spare);
    }

    std::string dir_;
};

// A table of one 20-byte character field holding these values.
dbfwriter::Table Names(const std::vector<std::string>& values) {
    // Each record is 21 bytes long, the deletion flag and the 20 of the field. Tests rely on this
    // when they bound the bytes read and when they take a value from the record buffer.
    dbfwriter::Table t;
    t.Fields = {{"NAME", 'C', 20, 0}};
    for (const std::string& v : values)
        t.Records.push_back(dbfwriter::RecordOf(t, {v}));
    return t;
}

const std::string Utf8Cafe = "caf\xC3\xA9"; // "café" in UTF-8
// The bad byte stands in the middle on purpose. 0xE9 would begin a three-byte sequence, and the
// blank after it cannot continue one, so the text is ill-formed. At the very end of a field the
// same byte would pass as a character cut by the field, which the look at the data forgives.
const std::string AnsiCafe = "caf\xE9 bar"; // "café bar" in CP1252: no UTF-8

// --- EncodingName

TEST_F(CodePageTest, EncodingNameTakesNumbersAndIconvNames) {
    struct Case {
        const char* given;
        const char* name; // nullptr: refused
    };
    // Digits get "CP" put before them, the spellings of UTF-8 and page number 65001 become one
    // name, and other names are kept in upper case. Being known to iconv is not enough: UTF-16 and
    // ISO-2022-JP are refused although iconv converts them, and so is a name with a suffix such as
    // "//TRANSLIT", which iconv_open itself would take.
    const Case cases[] = {
        {"1252", "CP1252"},
        {"850", "CP850"},
        {"866", "CP866"},
        {"932", "CP932"},
        {"437", "CP437"},
        {"037", "CP037"},
        {"cp037", "CP037"},
        {"65001", "UTF-8"},
        {"utf8", "UTF-8"},
        {"UTF8", "UTF-8"},
        {"UTF-8", "UTF-8"},
        {"utf-8", "UTF-8"},
        {"cp65001", "UTF-8"},
        {"cp1251", "CP1251"},
        {"CP437", "CP437"},
        {"koi8-r", "KOI8-R"},
        {"KOI8-U", "KOI8-U"},
        {"latin1", "LATIN1"},
        {"Windows-1252", "WINDOWS-1252"},
        {"iso-8859-15", "ISO-8859-15"},
        {"shift_jis", "SHIFT_JIS"},
        {"macintosh", "MACINTOSH"},
        // Refused: unknown to iconv, not a name, or no table's code page.
        {"", nullptr},
        {"0", nullptr},
        // The two pages iconv lacks, read by tables of Tabulon's own.
        {"895", "CP895"},
        {"620", "CP620"},
        {"1234567", nullptr},
        {"01252", nullptr},
        {"auto", nullptr},
        {"AUTO", nullptr},
        {"nonsense", nullptr},
        {"CP1252//TRANSLIT", nullptr},
        {"CP1252//", nullptr},
        {"ISO-10646/UTF8/", nullptr},
        {"CP 1252", nullptr},
        {" CP1252", nullptr},
        {"CP1252\n", nullptr},
        {"CP1252\t", nullptr},
        {"caf\xC3\xA9", nullptr},
        {"UTF-16", nullptr},
        {"UTF-32", nullptr},
        {"UCS-2", nullptr},
        {"UTF-7", nullptr},
        {"ISO-2022-JP", nullptr},
        {"WCHAR_T", nullptr},
        {"ISO-8859-12", nullptr},
        // 33 characters: longer than a CodePageName holds.
        {"ISO-8859-1ISO-8859-1ISO-8859-1XYZ", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        // The name starts with a marker so that a refusal can be seen to leave the caller's value
        // alone, not merely to return false.
        CodePageName name{"unchanged"};
        EXPECT_EQ(table::EncodingName(c.given, name), c.name != nullptr);
        EXPECT_EQ(name.View(), c.name ? c.name : "unchanged");
    }
    CodePageName name{"unchanged"};
    // The length of 7 is given because the text holds a NUL: a plain C string would end after
    // "CP". The literal is split because "\0" directly before "1252" would be read as the octal
    // escape "\01". A name with a NUL inside must be refused, not cut at it.
    EXPECT_FALSE(table::EncodingName(std::string_view("CP\0"
                                                      "1252",
                                                      7),
                                     name));
}

// --- The .cpg contents

TEST_F(CodePageTest, CpgContentsDeclareTheirCodePage) {
    struct Case {
        std::string contents;
        const char* name; // nullptr: declares nothing
    };
    // Only the first line counts, with blanks around it and a byte order mark before it dropped,
    // and all of it must be a name: "UTF-8 please" declares nothing, nor does an empty first line.
    // Digits after 8859 are the part, with or without a hyphen, so "ISO 885915" is ISO-8859-15.
    // Part 12 does not exist and the parts end at 16, hence the refusals of 885912 and 885917.
    // "ANSI" alone means CP1252 and "OEM" alone CP437.
    const Case cases[] = {
        {"UTF-8", "UTF-8"},
        {"utf8", "UTF-8"},
        {"Utf-8", "UTF-8"},
        {"65001", "UTF-8"},
        {"UTF-8\r\n", "UTF-8"},
        {"  UTF-8 \t\n", "UTF-8"},
        {"UTF-8\nCP1252\n", "UTF-8"},
        {"\xEF\xBB\xBFUTF-8", "UTF-8"},
        {"1252", "CP1252"},
        {"852\n", "CP852"},
        {"866", "CP866"},
        {"932", "CP932"},
        {"ANSI 1251", "CP1251"},
        {"ansi  1252", "CP1252"},
        {"ANSI1250", "CP1250"},
        {"OEM 866", "CP866"},
        {"CP 850", "CP850"},
        {"cp850", "CP850"},
        {"CP 65001", "UTF-8"},
        {"ANSI", "CP1252"},
        {"ansi\r\n", "CP1252"},
        {"OEM", "CP437"},
        {"ISO 88591", "ISO-8859-1"},
        {"ISO8859-1", "ISO-8859-1"},
        {"ISO-8859-1", "ISO-8859-1"},
        {"iso_8859_2", "ISO-8859-2"},
        {"8859-1", "ISO-8859-1"},
        {"88591", "ISO-8859-1"},
        {"ISO 88595", "ISO-8859-5"},
        {"8859-5", "ISO-8859-5"},
        {"ISO 885915", "ISO-8859-15"},
        {"885916", "ISO-8859-16"},
        {"KOI8-R", "KOI8-R"},
        {"koi8-u", "KOI8-U"},
        {"LATIN1", "LATIN1"},
        {"Windows-1252", "WINDOWS-1252"},
        {"", nullptr},
        {"   ", nullptr},
        {"\r\n", nullptr},
        {"\nUTF-8", nullptr},
        {std::string("\x00\x01\xFF\xFE\x80", 5), nullptr},
        {std::string("UTF-8\0", 6), nullptr},
        {"UTF-8 please", nullptr},
        {"ISO 885912", nullptr},
        {"ISO 885917", nullptr},
        {"ISO 8859", nullptr},
        {"ISO 88590", nullptr},
        {"ANSI X", nullptr},
        {"895", "CP895"},
        {"CP 895", "CP895"},
        {"OEM 620", "CP620"},
        {"UTF-16", nullptr},
        {"nonsense", nullptr},
        {"auto", nullptr},
        {"CP1252//TRANSLIT", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contents);
        CodePageName name{"unchanged"};
        EXPECT_EQ(table::CpgCodePage(c.contents, name), c.name != nullptr);
        // Unlike the EncodingName test, this one does not look at the name after a refusal; only
        // the returned false is checked.
        if (c.name) {
            EXPECT_EQ(name.View(), c.name);
        }
    }
}

// --- The language-driver table

TEST_F(CodePageTest, LanguageDriversNameTheirCodePages) {
    // Greek Macintosh is the one row whose answer depends on the C library. The first spelling
    // that iconv knows becomes the expected name; when neither is known the optional stays empty,
    // and byte 0x98 is expected to declare nothing.
    std::optional<std::string> greekMac;
    for (const char* n : {"MAC-GREEK", "MACGREEK"})
        if (!greekMac && IconvHas(n))
            greekMac = n;
    struct Case {
        std::uint8_t ldid;
        std::optional<std::string> name; // nullopt: declares nothing
    };
    const Case cases[] = {
        {0x00, std::nullopt},
        // DOS pages
        {0x01, "CP437"},
        {0x1B, "CP437"},
        {0x02, "CP850"},
        {0x37, "CP850"},
        {0x08, "CP865"},
        {0x66, "CP865"},
        {0x1C, "CP863"},
        {0x6C, "CP863"},
        {0x1F, "CP852"},
        {0x64, "CP852"},
        {0x87, "CP852"},
        {0x24, "CP860"},
        {0x26, "CP866"},
        {0x65, "CP866"},
        {0x67, "CP861"},
        {0x6A, "CP737"},
        {0x86, "CP737"},
        {0x6B, "CP857"},
        {0x88, "CP857"},
        // Windows pages
        {0x03, "CP1252"},
        {0x57, "CP1252"},
        {0x58, "CP1252"},
        {0x59, "CP1252"},
        {0xC8, "CP1250"},
        {0xC9, "CP1251"},
        {0xCA, "CP1254"},
        {0xCB, "CP1253"},
        {0xCC, "CP1257"},
        {0x7D, "CP1255"},
        {0x7E, "CP1256"},
        {0x50, "CP874"},
        {0x7C, "CP874"},
        // East Asian pages
        {0x13, "CP932"},
        {0x7B, "CP932"},
        {0x4D, "CP936"},
        {0x7A, "CP936"},
        {0x4E, "CP949"},
        {0x79, "CP949"},
        {0x4F, "CP950"},
        {0x78, "CP950"},
        // Macintosh pages
        {0x04, "MACINTOSH"},
        {0x96, "MAC-CYRILLIC"},
        {0x97, "MAC-CENTRALEUROPE"},
        {0x98, greekMac},
        // Pages glibc lacks, read by tables of their own: Kamenicky, Mazovia
        {0x68, "CP895"},
        {0x69, "CP620"},
        // Not in the table
        {0x05, std::nullopt},
        {0x0C, std::nullopt},
        {0x1E, std::nullopt},
        {0x20, std::nullopt},
        {0x38, std::nullopt},
        {0x7F, std::nullopt},
        {0x99, std::nullopt},
        {0xCD, std::nullopt},
        {0xFF, std::nullopt},
    };
    for (const Case& c : cases) {
        // Without the cast the byte would be written to the trace as a character, and most of
        // these are not printable.
        SCOPED_TRACE(static_cast<int>(c.ldid));
        CodePageName name{"unchanged"};
        EXPECT_EQ(table::LanguageDriverCodePage(c.ldid, name), c.name.has_value());
        if (c.name) {
            EXPECT_EQ(name.View(), *c.name);
        }
    }
}

TEST_F(CodePageTest, DriverNamesNameTheirCodePages) {
    struct Case {
        const char* driver;
        const char* name; // nullptr: declares nothing
    };
    // The names are looked up whole, not taken apart. The digits alone would make DB437GR0 code
    // page 437, but it is 737, and DB866US0 is refused though its digits name a real page. Apart
    // from ASCII case the match is exact: a missing last character, a blank after the name or
    // another final digit all fail.
    const Case cases[] = {
        {"DB437US0", "CP437"},
        {"DB437ES1", "CP437"},
        {"DB437TH0", "CP437"},
        {"DB850DE0", "CP850"},
        {"DB850IT1", "CP850"},
        {"DB850SV1", "CP850"},
        {"DB852CZ0", "CP852"},
        {"DB852HDC", "CP852"},
        {"DB857TR0", "CP857"},
        {"DB860PT0", "CP860"},
        {"DB863CF1", "CP863"},
        {"DB865DA0", "CP865"},
        {"DB865NO0", "CP865"},
        {"DB866RU0", "CP866"},
        // ASCII case is not looked at.
        {"db866ru0", "CP866"},
        {"Db852Po0", "CP852"},
        // The names whose digits are no code page.
        {"DBWINUS0", "CP1252"},
        {"dbwinwe0", "CP1252"},
        {"DBWINES0", "CP1252"},
        {"DB437GR0", "CP737"},
        {"DBHEBREW", "CP862"},
        // Kamenicky: iconv has no converter for it; a table of its own.
        {"DB867CZ0", "CP895"},
        // Not in the table.
        {"", nullptr},
        {"DB866RU", nullptr},
        {"DB866RU0 ", nullptr},
        {"DB866RU1", nullptr},
        {"DB866US0", nullptr},
        {"DB999US0", nullptr},
        {"DB437GR1", nullptr},
        {"DBWINUS0X", nullptr},
        {"ancyrr", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        CodePageName name{"unchanged"};
        EXPECT_EQ(table::DriverNameCodePage(c.driver, name), c.name != nullptr);
        if (c.name) {
            EXPECT_EQ(name.View(), c.name);
        }
    }
}

TEST_F(CodePageTest, EveryDeclaredLanguageDriverIsAUsableCodePage) {
    int declared = 0;
    // The counter is an int because a one-byte counter would wrap from 255 to 0 and the loop would
    // not end.
    for (int ldid = 0; ldid < 256; ++ldid) {
        CodePageName name;
        if (!table::LanguageDriverCodePage(static_cast<std::uint8_t>(ldid), name))
            continue;
        ++declared;
        // A name in the driver table is of use only if UseCodePage can also build the page, so
        // each one declared is really put into use, whether iconv converts it or a table of the
        // program's own does.
        EXPECT_TRUE(table::UseCodePage(name, CodePageSource::LanguageDriver)) << name.View();
    }
    // 67 rows in the table; (in glibc) Greek Macintosh is missing.
    int greek = IconvHas("MAC-GREEK") || IconvHas("MACGREEK") ? 1 : 0;
    // Of the 67 rows one depends on iconv, so the count is 66 or 67. A row added to or dropped
    // from the table fails here, even where no case above names its byte.
    EXPECT_EQ(declared, 66 + greek);
}

// --- UseCodePage and the kinds

TEST_F(CodePageTest, UseCodePageSortsPagesIntoKinds) {
    struct Case {
        const char* name;
        CodePageKind kind;
        const char* kept;
    };
    // The kind decides which way text is decoded. It goes by the name: "IBM437" is the same page
    // as CP437 but is treated as any other one-byte page and keeps its own name, while "utf8" is
    // turned into "UTF-8" first and "cp866" into upper case.
    const Case cases[] = {
        {"CP437", CodePageKind::Cp437, "CP437"},
        {"CP1252", CodePageKind::SingleByte, "CP1252"},
        {"cp866", CodePageKind::SingleByte, "CP866"},
        {"ISO-8859-5", CodePageKind::SingleByte, "ISO-8859-5"},
        {"KOI8-R", CodePageKind::SingleByte, "KOI8-R"},
        {"CP1258", CodePageKind::SingleByte, "CP1258"},
        {"IBM437", CodePageKind::SingleByte, "IBM437"},
        {"CP037", CodePageKind::SingleByte, "CP037"}, // EBCDIC: still one byte, one character
        {"UTF-8", CodePageKind::Utf8, "UTF-8"},
        {"utf8", CodePageKind::Utf8, "UTF-8"},
        {"CP932", CodePageKind::DoubleByte, "CP932"},
        {"CP936", CodePageKind::DoubleByte, "CP936"},
        {"CP949", CodePageKind::DoubleByte, "CP949"},
        {"CP950", CodePageKind::DoubleByte, "CP950"},
        {"SHIFT_JIS", CodePageKind::DoubleByte, "SHIFT_JIS"},
        {"GBK", CodePageKind::DoubleByte, "GBK"},
        {"EUC-KR", CodePageKind::DoubleByte, "EUC-KR"},
        {"BIG5", CodePageKind::DoubleByte, "BIG5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(table::UseCodePage(c.name, CodePageSource::Option));
        EXPECT_EQ(CodePage.Kind, c.kind);
        EXPECT_EQ(CodePage.Name.View(), c.kept);
        EXPECT_EQ(CodePage.Source, CodePageSource::Option);
    }
}

TEST_F(CodePageTest, UseCodePageRefusesWhatIsNoTableCodePageAndKeepsTheOld) {
    // A page with a source other than the one tried below, so that a refused call that changed the
    // name, the source or the kind would show.
    ASSERT_TRUE(table::UseCodePage("CP1251", CodePageSource::CpgFile));
    for (const char* name :
         {"", "NOPE", "CP896", "UTF-16", "UTF-7", "ISO-2022-JP", "CP1252//TRANSLIT", "CP 1252"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(table::UseCodePage(name, CodePageSource::Option));
        EXPECT_EQ(CodePage.Name.View(), "CP1251");
        EXPECT_EQ(CodePage.Source, CodePageSource::CpgFile);
        EXPECT_EQ(CodePage.Kind, CodePageKind::SingleByte);
        // The name could be kept while the table of characters was already overwritten. Decoding
        // three letters of CP1251 shows that the table is still the old one. No page is set again
        // inside the loop, so the refusals must also do no harm one after another.
        EXPECT_EQ(Decode("\xCF\xF0\xE8"), U"При");
    }
}

TEST_F(CodePageTest, Cp437IsTheScreenKitsTableByteForByte) {
    ASSERT_TRUE(table::UseCodePage("CP437", CodePageSource::Option));
    std::string all;
    for (int b = 0; b < 256; ++b) {
        // Checks the page's table entry by entry, and the decoder separately below, since the
        // decoder could take a way of its own for this kind. Bytes below 0x20 are included: their
        // glyphs are the screen's, not control characters.
        EXPECT_EQ(CodePage.Chars[static_cast<std::size_t>(b)],
                  screen::Cp437Char(static_cast<std::uint8_t>(b)));
        all += static_cast<char>(b);
    }
    // 256 bytes give 256 characters, which fills Decode's default room exactly.
    std::u32string decoded = Decode(all);
    ASSERT_EQ(decoded.size(), 256u);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(decoded[static_cast<std::size_t>(b)],
                  screen::Cp437Char(static_cast<std::uint8_t>(b)));
}

// No fixture: as at start-up, without UseCodePage (ctest runs every test in
// a process of its own).
TEST(CodePageAtStart, IsCp437WithItsTable) {
    EXPECT_EQ(CodePage.Kind, CodePageKind::Cp437);
    EXPECT_EQ(CodePage.Name.View(), "CP437");
    EXPECT_EQ(CodePage.Chars[0xB3], U'│');
    EXPECT_EQ(Decode("\xC9\xCD\xBB\x01"), U"╔═╗☺");
    EXPECT_TRUE(table::CodePageLabel().Empty());
}

TEST_F(CodePageTest, DoubleBytePagesKnowTheirLeadBytes) {
    // In CP932 the lead bytes lie in two ranges, and the bytes from 0xA1 to 0xDF between them are
    // half-width katakana of one byte each. Both edges of that gap are tested, and so are 0x80 and
    // 0xA0, which lead nothing. A byte wrongly taken for a lead byte would swallow the character
    // after it.
    ASSERT_TRUE(table::UseCodePage("CP932", CodePageSource::Option));
    for (int b : {0x81, 0x9F, 0xE0, 0xEA})
        EXPECT_TRUE(CodePage.LeadBytes[static_cast<std::size_t>(b)]) << b;
    for (int b : {0x00, 0x20, 0x41, 0x7F, 0x80, 0xA0, 0xA1, 0xDF})
        EXPECT_FALSE(CodePage.LeadBytes[static_cast<std::size_t>(b)]) << b;
    ASSERT_TRUE(table::UseCodePage("CP936", CodePageSource::Option));
    EXPECT_TRUE(CodePage.LeadBytes[0x81]);
    EXPECT_TRUE(CodePage.LeadBytes[0xFE]);
    EXPECT_FALSE(CodePage.LeadBytes[0x41]);
    // Changing from a double-byte page to a one-byte page has to clear the marks. Those left from
    // CP936 would make accented letters pair with their neighbours.
    ASSERT_TRUE(table::UseCodePage("CP1252", CodePageSource::Option));
    for (bool lead : CodePage.LeadBytes)
        EXPECT_FALSE(lead);
}

// --- Decoding

struct DecodeCase {
    const char* page;
    std::string bytes;
    std::u32string chars;
};

// Sets each case's page itself, so cases of different pages can be mixed in one list. A page that
// cannot be used ends the list there; a wrong result only marks the case failed and the others
// still run.
void CheckDecoding(const std::vector<DecodeCase>& cases) {
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " " + c.bytes);
        ASSERT_TRUE(table::UseCodePage(c.page, CodePageSource::Option));
        std::u32string got = Decode(c.bytes);
        EXPECT_EQ(got, c.chars) << Codes(got);
    }
}

TEST_F(CodePageTest, DecodesSingleBytePages) {
    // CP1252 leaves five byte values undefined (0x81, 0x8D, 0x8F, 0x90 and 0x9D), and each becomes
    // one U+FFFD, so that a one-byte page keeps one character for each byte. The same Russian word
    // appears in CP1251, CP866 and KOI8-R under different bytes, which a table left over from the
    // previous case would not get right.
    CheckDecoding({
        {"CP1252", "\x80", U"€"},
        {"CP1252", "\x81", std::u32string(1, Bad)},
        {"CP1252", "a\x81z\x8D\x8F\x90\x9D", U"a\uFFFDz\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"CP1252", "caf\xE9 \x93ok\x94", U"café “ok”"},
        {"CP1251", "\xCF\xF0\xE8\xE2\xE5\xF2", U"Привет"},
        {"CP866", "\x8F\xE0\xA8\xA2\xA5\xE2", U"Привет"},
        {"CP866", "\xB3\xC4", U"│─"},
        {"CP850", "\x82\x9B\x9D", U"éøØ"},
        {"KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4", U"Привет"},
        {"ISO-8859-5", "\xBF\xE0\xD8", U"При"},
        {"ISO-8859-15", "\xA4", U"€"},
        {"MACINTOSH", "\x8E", U"é"},
        {"CP1253", "\xE1\xE2\xE3", U"αβγ"},
    });
}

TEST_F(CodePageTest, DecodesUtf8) {
    // A field has a fixed width, so a character can be cut at its end: such a rest counts as one
    // U+FFFD, "ab\xE2\x82" giving three characters. Elsewhere a bad sequence gives one for each
    // byte, and decoding goes on at the next: "\xE2\x82" before "A" gives two and then the A. Some
    // literals are split because a hexadecimal escape takes in all hexadecimal digits after it, so
    // that "\xFF" and "b" in one literal would be a single number.
    CheckDecoding({
        {"UTF-8", "plain ASCII", U"plain ASCII"},
        {"UTF-8", Utf8Cafe, U"café"},
        {"UTF-8", "\xE2\x82\xAC", U"€"},
        {"UTF-8", "\xF0\x9F\x98\x80", U"😀"},
        {"UTF-8", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z", U"aé€😀z"},
        {"UTF-8", "\xE6\x97\xA5\xE6\x9C\xAC", U"日本"},
        // Combining marks come as they are; widths are the screen's.
        {"UTF-8", "e\xCC\x81", U"e\u0301"},
        // A sequence cut by the end: one U+FFFD, whatever its length.
        {"UTF-8", "ab\xC3", U"ab\uFFFD"},
        {"UTF-8", "ab\xE2\x82", U"ab\uFFFD"},
        {"UTF-8", "ab\xF0\x9F\x98", U"ab\uFFFD"},
        // An ill-formed byte in the middle: U+FFFD, then decoding goes on.
        {"UTF-8",
         "a\xFF"
         "b",
         U"a\uFFFDb"},
        {"UTF-8",
         "a\x80"
         "b\xC3\xA9",
         U"a\uFFFDbé"},
        {"UTF-8", "a\xC3(b", U"a\uFFFD(b"},
        {"UTF-8",
         "\xE2\x82"
         "A",
         U"\uFFFD\uFFFDA"},
        // Overlong, surrogate, past U+10FFFF: a U+FFFD per byte.
        {"UTF-8",
         "\xC0\xAF"
         "x",
         U"\uFFFD\uFFFDx"},
        {"UTF-8",
         "\xED\xA0\x80"
         "x",
         U"\uFFFD\uFFFD\uFFFDx"},
        {"UTF-8",
         "\xF4\x90\x80\x80"
         "x",
         U"\uFFFD\uFFFD\uFFFD\uFFFDx"},
    });
}

TEST_F(CodePageTest, DecodesDoubleBytePages) {
    // The second byte of a pair may be an ASCII value: in "\x81\x5C" it is the backslash, which
    // must not be shown by itself. A lead byte cut off by the end gives one U+FFFD. A byte that is
    // no lead byte, like 0xA0 or 0xFF, is replaced alone, so the character after it is still read
    // from its first byte.
    CheckDecoding({
        {"CP932", "\x93\xFA\x96\x7B", U"日本"},
        {"CP932",
         "A\x82\xA0"
         "B",
         U"AあB"},
        {"CP932", "\xB1\xB2", U"ｱｲ"},
        {"CP932", "\x81\x5C", U"―"},
        {"CP932", "AB\x93", U"AB\uFFFD"},
        {"CP932",
         "\xA0"
         "A",
         U"\uFFFDA"},
        {"CP932", "\x93\xFA\xFF\x96\x7B", U"日\uFFFD本"},
        {"CP936", "\xC4\xE3\xBA\xC3", U"你好"},
        {"CP949", "\xBE\xC8\xB3\xE7", U"안녕"},
        {"CP950", "\xA4\xA4\xA4\xE5", U"中文"},
        {"GBK", "\xC4\xE3", U"你"},
        // Shift_JIS has the yen sign and the overline where ASCII has "\" and
        // "~": no ASCII shortcut for it.
        {"SHIFT_JIS", "\\~", U"¥‾"},
        {"CP932", "\\~", U"\\~"},
    });
}

TEST_F(CodePageTest, ControlBytesShowTheirCp437GlyphsInEveryPage) {
    // The length is given because the first byte is a NUL, at which a plain C string would end at
    // once.
    const std::string controls("\x00\x01\x1F\x7F", 4);
    // The glyph of byte 0 is asked of the screen kit instead of being written out, so the test
    // says no more than that both agree.
    const std::u32string glyphs = {screen::Cp437Char(0x00), U'☺', U'▼', U'⌂'};
    // Pages with converters of their own are included because iconv maps these bytes to control
    // characters, which the screen cannot show; the decoder has to replace them in each kind of
    // page.
    for (const char* page : {"CP437", "CP1252", "CP866", "KOI8-R", "UTF-8", "CP932", "CP936",
                             "CP949", "CP950", "SHIFT_JIS"}) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(table::UseCodePage(page, CodePageSource::Option));
        EXPECT_EQ(Decode(controls), glyphs);
        EXPECT_EQ(Decode("a\x01"
                         "b"),
                  U"a☺b");
        EXPECT_EQ(CodePage.Chars[0x01], U'☺');
        EXPECT_EQ(CodePage.Chars[0x7F], U'⌂');
    }
    // Control bytes directly before and after a character of several bytes: the glyphs must not
    // disturb where the longer character begins or ends.
    ASSERT_TRUE(table::UseCodePage("UTF-8", CodePageSource::Option));
    EXPECT_EQ(Decode("\x01\xC3\xA9\x7F"), U"☺é⌂");
    ASSERT_TRUE(table::UseCodePage("CP932", CodePageSource::Option));
    EXPECT_EQ(Decode("\x01\x93\xFA\x1F"), U"☺日▼");
}

TEST_F(CodePageTest, DecodingStopsWhereTheOutputEnds) {
    // One page for each kind, since each may be decoded by its own loop with its own check for the
    // end of the output. Room 0 must write nothing at all.
    for (const char* page : {"CP437", "CP1252", "UTF-8", "CP932"}) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(table::UseCodePage(page, CodePageSource::Option));
        EXPECT_EQ(Decode("abcdef", 3), U"abc");
        EXPECT_EQ(Decode("abcdef", 0), U"");
        EXPECT_EQ(Decode("", 8), U"");
    }
    ASSERT_TRUE(table::UseCodePage("UTF-8", CodePageSource::Option));
    // Room is counted in characters: six bytes hold three characters and two are delivered. In
    // "ab\xE2\x82" below the room is used up before the cut sequence is reached, so no U+FFFD is
    // written for it.
    EXPECT_EQ(Decode("\xC3\xA9\xC3\xA9\xC3\xA9", 2), U"éé");
    EXPECT_EQ(Decode("a\xFF\xFF\xFF", 2), U"a\uFFFD");
    EXPECT_EQ(Decode("ab\xE2\x82", 2), U"ab");
    ASSERT_TRUE(table::UseCodePage("CP932", CodePageSource::Option));
    EXPECT_EQ(Decode("\x93\xFA\x96\x7B\x93\xFA", 2), U"日本");
}

TEST_F(CodePageTest, DecodeUtf8GivesAReplacementPerBadByte) {
    table::UseCodePage("CP1252", CodePageSource::Option); // not what file names use
    struct Case {
        std::string bytes;
        std::u32string chars;
    };
    // Here a sequence cut by the end gives one U+FFFD for each of its bytes: "a\xF0\x9F\x98"
    // becomes four characters, where DecodeText in UTF-8 gives two. A control byte in a name gets
    // its code page 437 glyph, so the tab shows as a circle.
    const Case cases[] = {
        {"sales.dbf", U"sales.dbf"},
        {"caf\xC3\xA9.dbf", U"café.dbf"},
        {"\xE6\x97\xA5\xE6\x9C\xAC.dbf", U"日本.dbf"},
        {"\xF0\x9F\x98\x80", U"😀"},
        {"a\xFF"
         "b",
         U"a\uFFFDb"},
        {"caf\xE9.dbf", U"caf\uFFFD.dbf"},
        {"\xE2\x82"
         "A",
         U"\uFFFD\uFFFDA"},
        // Cut by the end: one per byte here, the title's rule.
        {"a\xC3", U"a\uFFFD"},
        {"a\xE2\x82", U"a\uFFFD\uFFFD"},
        {"a\xF0\x9F\x98", U"a\uFFFD\uFFFD\uFFFD"},
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
        {"\xC0\xAF", U"\uFFFD\uFFFD"},
        {"tab\there", U"tab○here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::u32string got = DecodeName(c.bytes);
        EXPECT_EQ(got, c.chars) << Codes(got);
    }
    EXPECT_EQ(DecodeName("\xC3\xA9\xC3\xA9", 1), U"é");
    // Two replacements are due after the "a" but there is room for one, so the output ends in the
    // middle of the bad bytes.
    EXPECT_EQ(DecodeName("a\xE2\x82", 2), U"a\uFFFD");
    EXPECT_EQ(CodePage.Name.View(), "CP1252");
}

// Utf8SequenceLength cuts names where DecodeUtf8 sees characters: both agree
// on every string of four bytes from the interesting ones.
TEST_F(CodePageTest, Utf8SequenceLengthAgreesWithDecodeUtf8) {
    // Sixteen values from the edges of the ranges UTF-8 allows make 16 to the power of 4, or
    // 65,536 strings. After 0xE0 the second byte must be at least 0xA0, after 0xED at most 0x9F,
    // after 0xF0 at least 0x90 and after 0xF4 at most 0x8F, and the list has the values on both
    // sides of each limit. 0xC0 and 0xF5 begin nothing that is well-formed.
    const std::uint8_t interesting[] = {0x41, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
                                        0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5};
    std::string s(4, '\0');
    int disagreements = 0;
    for (std::uint8_t a : interesting)
        for (std::uint8_t b : interesting)
            for (std::uint8_t c : interesting)
                for (std::uint8_t d : interesting) {
                    s[0] = static_cast<char>(a);
                    s[1] = static_cast<char>(b);
                    s[2] = static_cast<char>(c);
                    s[3] = static_cast<char>(d);
                    std::u32string expected;
                    for (std::size_t i = 0; i < s.size();) {
                        // Builds by steps what DecodeUtf8 should give in one call. A length of 0
                        // means that no well-formed sequence begins here, which stands for one
                        // U+FFFD and a step of one byte; without that step the loop would not end.
                        std::size_t n = table::Utf8SequenceLength(s, i);
                        if (n == 0) {
                            expected += Bad;
                            ++i;
                            continue;
                        }
                        std::u32string one = DecodeName(s.substr(i, n));
                        // A length above 0 is a promise that exactly these bytes make one
                        // character. If decoding them alone gives more characters, none, or
                        // U+FFFD, the two functions disagree even if the whole strings happen to
                        // match.
                        if (one.size() != 1 || one[0] == Bad)
                            ++disagreements;
                        expected += one;
                        i += n;
                    }
                    // The count goes up for each string that differs, but a message is written
                    // only while it is below 5, so a fault common to thousands of strings does not
                    // flood the log. The final check still fails for any of them.
                    if (DecodeName(s) != expected && ++disagreements < 5)
                        ADD_FAILURE() << Codes(DecodeName(s)) << "vs " << Codes(expected);
                }
    EXPECT_EQ(disagreements, 0);
    EXPECT_EQ(table::Utf8SequenceLength("a", 0), 1u);
    EXPECT_EQ(table::Utf8SequenceLength("\xC3\xA9", 0), 2u);
    // A position inside a character is no start and gives 0, as do a sequence cut by the end and
    // the position just past the last byte.
    EXPECT_EQ(table::Utf8SequenceLength("\xC3\xA9", 1), 0u);
    EXPECT_EQ(table::Utf8SequenceLength("\xE2\x82\xAC", 0), 3u);
    EXPECT_EQ(table::Utf8SequenceLength("\xF0\x9F\x98\x80", 0), 4u);
    EXPECT_EQ(table::Utf8SequenceLength("\xF0\x9F\x98", 0), 0u);
    EXPECT_EQ(table::Utf8SequenceLength("a", 1), 0u);
}

// --- Converting for output files

const std::string Fffd = "\xEF\xBF\xBD"; // U+FFFD in UTF-8

// TextToUtf8 into Room bytes (4 a byte of Bytes unless given), with guard
// bytes after them that must stay as they were.
std::string ToUtf8(std::string_view bytes, bool binary = false,
                   std::optional<std::size_t> room = std::nullopt) {
    // Four bytes for each input byte is more than the three that the conversion may need, so
    // without a room of its own a case is not limited by the output.
    const std::size_t size = room.value_or(4 * bytes.size());
    // The span given to TextToUtf8 ends eight bytes before the vector does. A write past the end
    // lands in these guard bytes, where the loop below finds it, instead of in memory that belongs
    // to something else.
    std::vector<char> out(size + 8, '\x55');
    std::size_t n = table::TextToUtf8(bytes, binary, std::span(out.data(), size));
    EXPECT_LE(n, size);
    for (std::size_t i = size; i < out.size(); ++i)
        EXPECT_EQ(out[i], '\x55') << "written past Out at " << i;
    // The smaller of the two is taken so that a count that is too large fails the check above and
    // still does not make the string read beyond the output.
    return std::string(out.data(), std::min(n, size));
}

// For the failure messages: the bytes in hexadecimal.
std::string HexOf(std::string_view s) {
    std::string out;
    for (char c : s) {
        char buf[4];
        // The cast to unsigned char matters where char is signed: 0x82 would be widened to a
        // negative number and printed with eight digits. Two digits, a blank and the terminator
        // fill the four bytes. Each byte leaves a blank after it, so the traces continue with "at"
        // directly.
        std::snprintf(buf, sizeof buf, "%02X ", static_cast<unsigned char>(c));
        out += buf;
    }
    return out;
}

TEST_F(CodePageTest, TextToUtf8ConvertsForOutputFiles) {
    struct Case {
        const char* page;
        bool binary;
        std::string bytes;
        std::string utf8;
    };
    // Eight bytes with the length given, as the first is a NUL. On the screen these bytes are
    // glyphs, but in an output file a tab or a line end must stay what it is.
    const std::string controls("\x00\x01\x09\x0A\x0D\x1B\x1F\x7F", 8);
    // The third way besides decoding and names: text for files. The binary flag sets the table's
    // page aside and reads each byte as code page 437, so the two bytes of a UTF-8 "é" come out as
    // two glyphs, and 0x40 in CP037 is "@" where as text it is a blank. Bad and cut sequences
    // follow DecodeText's rules: one U+FFFD for a rest at the end, one for each byte elsewhere.
    const Case cases[] = {
        {"CP437", false, "caf\x82", "café"},
        {"CP437", false, "\xC9\xCD\xBB\xFF", "╔═╗\u00A0"},
        {"CP437", false, "", ""},
        {"CP1252", false, "\x80", "€"},
        {"CP1252", false, "a\x81z\x8D", "a" + Fffd + "z" + Fffd},
        {"CP1252", false, "caf\xE9 \x93ok\x94", "café “ok”"},
        {"CP1251", false, "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
        {"CP1251", false, "Moscow \xCC\xEE\xF1\xEA\xE2\xE0 is a city", "Moscow Москва is a city"},
        // EBCDIC: bytes below 0x80 are no ASCII here ("A", "B", " ", "a").
        {"CP037", false, "\xC1\xC2\x40\x81", "AB a"},
        {"UTF-8", false, Utf8Cafe, "café"},
        {"UTF-8", false, "\xE6\x97\xA5 \xF0\x9F\x98\x80 e\xCC\x81", "日 😀 e\u0301"},
        {"UTF-8", false,
         "a\xFF"
         "b",
         "a" + Fffd + "b"},
        {"UTF-8", false, "caf\xE9 bar", "caf" + Fffd + " bar"},
        {"UTF-8", false,
         "\xE2\x82"
         "A",
         Fffd + Fffd + "A"},
        {"UTF-8", false, "\xC0\xAF\xED\xA0\x80", Fffd + Fffd + Fffd + Fffd + Fffd},
        // A sequence cut by the end: one U+FFFD, whatever its length.
        {"UTF-8", false, "ab\xC3", "ab" + Fffd},
        {"UTF-8", false, "ab\xF0\x9F\x98", "ab" + Fffd},
        {"CP932", false, "\x93\xFA\x96\x7B", "日本"},
        {"CP932", false,
         "A\x82\xA0"
         "B\xB1\xB2",
         "AあBｱｲ"},
        {"CP932", false, "plain ASCII first, then \x93\xFA", "plain ASCII first, then 日"},
        {"CP932", false, "AB\x93", "AB" + Fffd},
        {"CP932", false,
         "\xA0"
         "A",
         Fffd + "A"},
        {"CP932", false, "\x93\xFA\xFF\x96\x7B", "日" + Fffd + "本"},
        {"CP932", false, "", ""},
        {"CP936", false, "\xC4\xE3\xBA\xC3", "你好"},
        {"SHIFT_JIS", false, "\\~\x93\xFA", "¥‾日"},
        // Binary text: no conversion, the code page 437 glyphs above 0x7F.
        {"CP1251", true,
         "\xCF\x01"
         "A",
         "╧\x01"
         "A"},
        {"UTF-8", true, "\xC3\xA9", "├⌐"},
        {"CP932", true, "\x93\xFA", "ô·"},
        {"CP037", true, "\x40\xC1", "@┴"},
        {"CP437", true, "\x82", "é"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + (c.binary ? " binary " : " ") + HexOf(c.bytes));
        ASSERT_TRUE(table::UseCodePage(c.page, CodePageSource::Option));
        const std::string got = ToUtf8(c.bytes, c.binary);
        EXPECT_EQ(got, c.utf8) << HexOf(got);
    }
    // Control bytes stay the bytes they are in every page, binary or not.
    for (const char* page : {"CP437", "CP1252", "KOI8-R", "UTF-8", "CP932", "CP936"}) {
        // The controls are converted alone and then between two letters, since bytes below 0x80
        // within a run of ASCII may be copied by a different path than single ones.
        SCOPED_TRACE(page);
        ASSERT_TRUE(table::UseCodePage(page, CodePageSource::Option));
        EXPECT_EQ(ToUtf8(controls), controls);
        EXPECT_EQ(ToUtf8(controls, true), controls);
        EXPECT_EQ(ToUtf8("a" + controls + "z"), "a" + controls + "z");
    }
}

// Every byte of a one-byte page gives DecodeText's character (the byte
// itself below 0x20 and at 0x7F), the whole page in 3 bytes a byte.
TEST_F(CodePageTest, TextToUtf8AgreesWithDecodeTextInOneBytePages) {
    // A converter that does not belong to the code under test, so that the expected bytes are not
    // made by the function being checked.
    iconv_t toUtf8 = iconv_open("UTF-8", "UTF-32LE");
    ASSERT_NE(toUtf8, reinterpret_cast<iconv_t>(-1));
    auto utf8Of = [&](char32_t c) {
        // The character is laid out low byte first by hand, as UTF-32LE wants it, which makes the
        // test independent of the byte order of the machine.
        char in[4] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8 & 0xFF),
                      static_cast<char>(c >> 16 & 0xFF), static_cast<char>(c >> 24)};
        char out[8];
        char* from = in;
        char* to = out;
        std::size_t fromLeft = 4;
        std::size_t toLeft = sizeof out;
        iconv(toUtf8, &from, &fromLeft, &to, &toLeft);
        // iconv moves the pointers and lowers the counts, so the bytes written are the size of the
        // buffer less what is left: for "€" 5 of 8 are left, and the result is 3 bytes long.
        return std::string(out, sizeof out - toLeft);
    };
    for (const char* page : {"CP437", "CP1252", "CP1251", "CP866", "KOI8-R", "ISO-8859-5", "CP1258",
                             "MACINTOSH", "CP037"}) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(table::UseCodePage(page, CodePageSource::Option));
        std::string all;
        std::string expected;
        for (int b = 0; b < 256; ++b) {
            const std::string one(1, static_cast<char>(b));
            // Decode gives a glyph for a control byte while a file keeps the byte, so these values
            // are left out of the comparison with DecodeText and expected unchanged.
            const std::string want = b < 0x20 || b == 0x7F ? one : utf8Of(Decode(one).at(0));
            EXPECT_EQ(ToUtf8(one), want) << "byte " << b;
            all += one;
            expected += want;
        }
        // All 256 bytes in one call with exactly 768 bytes of room. Characters of these pages need
        // at most three bytes in UTF-8, so nothing may be cut off, although the function cannot
        // count on four.
        EXPECT_EQ(ToUtf8(all, false, 3 * all.size()), expected);
    }
    iconv_close(toUtf8);
}

// The runs of ASCII are copied eight bytes a step: a character at every
// place against those steps converts as alone.
TEST_F(CodePageTest, TextToUtf8AcrossTheAsciiRuns) {
    struct Case {
        const char* page;
        std::string character;
        std::string utf8;
    };
    const Case cases[] = {
        {"CP437", "\x82", "é"},  {"CP1252", "\xE9", "é"},     {"UTF-8", "\xE2\x82\xAC", "€"},
        {"UTF-8", "\xFF", Fffd}, {"CP932", "\x93\xFA", "日"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        ASSERT_TRUE(table::UseCodePage(c.page, CodePageSource::Option));
        // The four stretches of ASCII are (run + 3k) modulo 19 long: 0, 3, 6 and 9 in the first
        // round, 18, 2, 5 and 8 when run is 18. Over the rounds the character comes to stand at
        // each place within a step of eight, with stretches shorter and longer than one step
        // before it. The z's at the end have the length of the round, so in round 0 the text ends
        // with the character itself.
        for (int run = 0; run < 20; ++run) {
            std::string bytes;
            std::string expected;
            for (int k = 0; k < 4; ++k) {
                const std::string ascii((run + 3 * k) % 19, static_cast<char>('a' + k));
                bytes += ascii + c.character;
                expected += ascii + c.utf8;
            }
            bytes += std::string(static_cast<std::size_t>(run), 'z');
            expected += std::string(static_cast<std::size_t>(run), 'z');
            EXPECT_EQ(ToUtf8(bytes), expected) << "run " << run;
        }
    }
}

TEST_F(CodePageTest, TextToUtf8WritesWholeCharactersWithinOut) {
    struct Case {
        const char* page;
        bool binary;
        std::string bytes;
        std::size_t room;
        std::string utf8;
    };
    // A character that does not fit whole is left out and the output ends there. "П" and "р" take
    // two bytes each, so a room of 3 gives the first alone and leaves one byte unused. The
    // replacement for a bad byte needs three bytes like any other: "a\xFF" in a room of 3 gives
    // just the "a". Rooms that end within a run of ASCII are tested as well, since the steps of
    // eight must not run past them.
    const Case cases[] = {
        {"CP1251", false, "\xCF\xF0", 3, "П"},
        {"CP1251", false, "\xCF\xF0", 4, "Пр"},
        {"CP1252", false, "abcdefghijk", 9, "abcdefghi"},
        {"CP1252", false, "abcdefghijk", 0, ""},
        {"CP437", true, "\xC9\xC9", 5, "╔"},
        // Three bytes a character, Out exactly full: the 3 bytes a byte
        // the contract promises.
        {"CP437", false, "\xC9\xCD\xBB", 9, "╔═╗"},
        {"CP1251", true, "\xC9\xCD", 6, "╔═"},
        {"CP1252", false, "\x80\x80", 6, "€€"},
        {"UTF-8", false, "\xE2\x82\xAC", 2, ""},
        {"UTF-8", false, "a\xFF", 3, "a"},
        {"UTF-8", false, "abcdefghij\xC3\xA9", 11, "abcdefghij"},
        // Bad bytes alone, three bytes each: 3 bytes a byte suffice.
        {"UTF-8", false, "\xFF\xFF\xFF\xFF", 12, Fffd + Fffd + Fffd + Fffd},
        {"CP932", false, "\x93\xFA\x96\x7B", 5, "日"},
        {"CP932", false, "abcdefghi\x93\xFA", 2, "ab"},
        {"CP932", false, "ab\x93", 4, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " " + HexOf(c.bytes) + " in " + std::to_string(c.room));
        ASSERT_TRUE(table::UseCodePage(c.page, CodePageSource::Option));
        const std::string got = ToUtf8(c.bytes, c.binary, c.room);
        EXPECT_EQ(got, c.utf8) << HexOf(got);
    }
}

// --- Where characters start

std::span<const std::uint8_t> ByteSpan(std::string_view s) {
    // The span points into the caller's bytes and copies nothing, so the string must outlive it.
    // The tests pass named strings or literals.
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The bytes the decoder takes for the character at At: the shortest run
// that decodes to one character other than U+FFFD, else 1.
std::size_t DecodedBytes(std::string_view bytes, std::size_t at) {
    // Tries one to four bytes, four being the longest character of these pages. For "\x83\x41" in
    // CP932 one byte gives U+FFFD and two give one katakana letter, so the answer is 2. For
    // "\x83\n" one byte fails and two give two characters, so the loop ends and the lead byte
    // counts alone.
    for (std::size_t n = 1; n <= 4 && at + n <= bytes.size(); ++n) {
        const std::u32string one = Decode(bytes.substr(at, n));
        if (one.size() == 1 && one[0] != Bad)
            return n;
    }
    return 1;
}

// The code page's one answer, against what the decoder makes of the same
// bytes (the record view lays out by it, and a UTF-8 memo's chunks are cut
// by it). They differ only where a double-byte page's lead byte has a byte
// after it that makes no character with it: CharacterBytes pairs them, as
// the search always has; the decoder, the record view and (for a byte
// below 0x40) the CSV export's memo text take the lead byte alone.
TEST_F(CodePageTest, CharacterBytesSaysWhereTheNextCharacterStarts) {
    struct Case {
        const char* page;
        std::string bytes;
        std::size_t at;
        std::size_t length;
        std::size_t decoded;
    };
    // Length is what CharacterBytes must say and decoded what the decoder uses; they are stated
    // separately so that the last group can hold different numbers. At 0 of "\x83\n" the pair has
    // length 2 while the decoder takes 1 byte. In UTF-8 the two agree, any ill-formed byte having
    // length 1.
    const Case cases[] = {
        {"CP437", "\x81x", 0, 1, 1},
        {"CP1252", "\xE9\x81", 1, 1, 1},
        {"UTF-8", "a\xC3\xBC", 0, 1, 1},
        {"UTF-8", "a\xC3\xBC", 1, 2, 2},
        {"UTF-8", "\xE2\x82\xAC", 0, 3, 3},
        {"UTF-8", "\xF0\x9F\x98\x80", 0, 4, 4},
        {"UTF-8", "\xE2\x82\xAC", 1, 1, 1},     // a continuation byte alone
        {"UTF-8", "x\xE2\x82", 1, 1, 1},        // cut by the end
        {"UTF-8", "\xC0\x80", 0, 1, 1},         // overlong
        {"UTF-8", "\xED\xA0\x80", 0, 1, 1},     // a surrogate
        {"UTF-8", "\xF4\x90\x80\x80", 0, 1, 1}, // past U+10FFFF
        {"UTF-8", "\xFF", 0, 1, 1},
        {"CP932", "\x83\x41", 0, 2, 2},
        {"CP932", "\x83\x41", 1, 1, 1},
        {"CP932", "A\x88\x9F", 1, 2, 2},
        {"CP932", "\xA0\x41", 0, 1, 1}, // no lead byte in CP932
        {"CP932", "x\x83", 1, 1, 1},    // a lead byte at the end
        {"CP936", "\xC4\xE3", 0, 2, 2},
        // The pairs that make no character.
        {"CP932", "\x83\n", 0, 2, 1},
        {"CP932", "\x81 ", 0, 2, 1},
        {"CP932", "\x83\x7F", 0, 2, 1},
        {"CP932", "\x85\x40", 0, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " " + HexOf(c.bytes) + "at " + std::to_string(c.at));
        ASSERT_TRUE(table::UseCodePage(c.page, CodePageSource::Option));
        EXPECT_EQ(table::CharacterBytes(ByteSpan(c.bytes), c.at), c.length);
        EXPECT_EQ(DecodedBytes(c.bytes, c.at), c.decoded);
    }
    // At the end of the text the length is 0. A walk by this function must therefore test the
    // position first; a loop that ran on until the text was passed would stand still here.
    EXPECT_EQ(table::CharacterBytes(ByteSpan("ab"), 2), 0u);
}

// Found backwards, where a character starts is where a walk from the start
// by CharacterBytes steps on one, at every byte of random text.
TEST_F(CodePageTest, StartsCharacterAgreesWithAWalkFromTheStart) {
    struct Page {
        const char* name;
        std::vector<std::uint8_t> bytes; // drawn from, lead bytes among them
    };
    const Page pages[] = {
        {"CP932", {0x41, 0x0A, 0x20, 0x40, 0x7F, 0x81, 0x83, 0x88, 0x9F, 0xA0, 0xE0, 0xFC}},
        {"CP936", {0x41, 0x0A, 0x40, 0x81, 0xA1, 0xC4, 0xE3, 0xFE, 0xFF}},
        {"UTF-8", {0x41, 0x80, 0x9F, 0xA0, 0xBF, 0xC0, 0xC3, 0xE0, 0xE2, 0xED, 0xF0, 0xF4, 0xFF}},
        {"CP1252", {0x41, 0x81, 0xE9}},
    };
    // The seed is fixed, so a failure comes back with the same text on each run and each machine.
    std::uint32_t seed = 12345;
    // The low bits of such a generator repeat after a few steps, so the upper sixteen are used.
    // The arithmetic is unsigned, where overflow is well defined.
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(page.name);
        ASSERT_TRUE(table::UseCodePage(page.name, CodePageSource::Option));
        for (int round = 0; round < 2000; ++round) {
            // Lengths run from 1 to 12. Most bytes drawn are lead bytes or values that may follow
            // one, so that long runs of them occur, which is where going backwards is hard.
            std::string text(next() % 12 + 1, '\0');
            for (char& c : text)
                c = static_cast<char>(page.bytes[next() % page.bytes.size()]);
            // The walk from the start is the definition: it steps by CharacterBytes and marks
            // where it lands. Three bytes 0x83 in CP932 give starts at 0 and 2, as the first two
            // form a pair.
            std::vector<bool> starts(text.size(), false);
            for (std::size_t i = 0; i < text.size(); i += table::CharacterBytes(ByteSpan(text), i))
                starts[i] = true;
            // StartsCharacter is asked at each position on its own. The byte in question does not
            // tell: in a run of 0x83 the answer changes with the number of lead bytes before it,
            // so looking back one byte would not be enough.
            for (std::size_t at = 0; at < text.size(); ++at)
                ASSERT_EQ(table::StartsCharacter(ByteSpan(text), at), starts[at])
                    << HexOf(text) << "at " << at;
        }
    }
}

// The fold table is made for the page in use, whatever asks for it first.
TEST_F(CodePageTest, UseCodePageBuildsTheFoldTableOfItsLetters) {
    struct Case {
        const char* page;
        std::uint8_t byte;
        std::uint8_t folded;
    };
    const Case cases[] = {
        {"CP437", 'A', 'a'},    {"CP437", 0x9A, 0x81},  {"CP437", 0x81, 0x81}, {"CP437", '1', '1'},
        {"CP1252", 0xC9, 0xE9}, {"CP1252", 0x9F, 0xFF}, {"CP866", 0x9F, 0xEF}, {"CP857", 0x98, 'i'},
        {"UTF-8", 'Z', 'z'},    {"UTF-8", 0xC3, 0xC3},  {"CP932", 0x83, 0x83}, {"CP932", 'Q', 'q'},
        {"CP1252", 0x0D, 0x0D},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(table::UseCodePage(c.page, CodePageSource::Option));
        EXPECT_EQ(table::FoldOfLetters()[c.byte], c.folded) << c.page << " byte " << int(c.byte);
    }
}

// --- The look at the data

TEST_F(CodePageTest, RecordsLookLikeUtf8OnlyWhenWellFormed) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> fields;
        int spare;                        // record bytes past the fields
        std::vector<std::string> records; // whole records, deletion flag first
        std::string partial;              // a trailing partial record
        bool utf8;
    };
    // Two things are needed: at least one well-formed sequence of several bytes, and no bad byte.
    // A sequence cut by the end of its field is neither: in " ab\xC3\xC3\xA9 " with fields of 3
    // and 3, the first field ends in a cut one and the second holds a whole "é", so the answer is
    // yes, while a cut one alone gives no. The cut part must still be able to begin a character,
    // which "\xE0\x80" cannot. Fields are read one by one, so the second half of a sequence across
    // two fields is a bad byte.
    const Case cases[] = {
        {"ASCII only", {6, 4}, 0, {" hello abcd", "*world wxyz"}, "", false},
        {"no records", {6}, 0, {}, "", false},
        {"well-formed 2-byte", {6}, 0, {" caf\xC3\xA9 "}, "", true},
        {"well-formed 3- and 4-byte", {8}, 0, {" \xE2\x82\xAC\xF0\x9F\x98\x80 "}, "", true},
        {"one bad byte", {6}, 0, {" caf\xE9  "}, "", false},
        {"good, then a bad byte in the next record",
         {6},
         0,
         {" caf\xC3\xA9 ", " caf\xE9  "},
         "",
         false},
        {"a lone continuation byte", {4}, 0, {" a\x80 b"}, "", false},
        {"overlong", {4}, 0, {" \xC0\xAF  "}, "", false},
        {"overlong 3-byte", {4}, 0, {" \xE0\x80\xAF "}, "", false},
        {"surrogate", {4}, 0, {" \xED\xA0\x80 "}, "", false},
        {"past U+10FFFF", {4}, 0, {" \xF4\x90\x80\x80"}, "", false},
        {"0xF5", {4}, 0, {" \xF5\x80\x80\x80"}, "", false},
        {"cut by the end of a field, another well-formed",
         {3, 3},
         0,
         {" ab\xC3\xC3\xA9 "},
         "",
         true},
        {"cut 3-byte by the end of a field", {4, 2}, 0, {" aa\xE2\x82\xC3\xA9"}, "", true},
        {"cut by the end of the records", {3, 3}, 0, {" \xC3\xA9 ab\xF0"}, "", true},
        {"only a cut sequence: nothing seen", {4}, 0, {" abc\xC3"}, "", false},
        {"a cut that cannot begin a well-formed sequence",
         {4, 2},
         0,
         {" ab\xE0\x80\xC3\xA9"},
         "",
         false},
        {"a sequence across two fields is no sequence", {3, 3}, 0, {" ab\xC3\xA9 x"}, "", false},
        {"the deletion flag is not looked at",
         {6},
         0,
         {"\xFF"
          "caf\xC3\xA9 "},
         "",
         true},
        {"the deletion flag alone is no sign",
         {6},
         0,
         {"\xC3"
          "cafe  "},
         "",
         false},
        {"bytes past the fields are not looked at", {6}, 2, {" caf\xC3\xA9 \xFF\xFF"}, "", true},
        {"a trailing partial record is ignored", {6}, 0, {" caf\xC3\xA9 "}, " ab\xFF", true},
        {"three records",
         {5, 5},
         0,
         {" K\xC3\xB6lnok   ", " Bonn ja   ", " \xE6\x9D\xB1  \xE2\x82\xAC  "},
         "",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No file is open in this test: the function sees the bytes it is given and the layout in
        // the globals, which is why the layout is set for each case.
        Layout(c.fields, c.spare);
        std::string bytes;
        for (const std::string& r : c.records) {
            // Guards the cases themselves. A record one byte too long or short would shift the
            // records after it, and the case would test something other than its name says.
            ASSERT_EQ(r.size(), static_cast<std::size_t>(table::TableHeader.RecordLength));
            bytes += r;
        }
        ASSERT_LT(c.partial.size(), static_cast<std::size_t>(table::TableHeader.RecordLength));
        bytes += c.partial;
        std::span<const std::uint8_t> records(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                              bytes.size());
        EXPECT_EQ(table::RecordsLookLikeUtf8(records), c.utf8);
    }
}

// The later dialects' binary fields may hold any byte: the look reads only
// their text, yet every stored field of it, the hidden ones too. A dBASE
// III table's every field is text, as it always was.
TEST_F(CodePageTest, TheLookReadsTheFieldsOfText) {
    const std::string bad = "\xFF\xFE\x80\xC0"; // no UTF-8 in any field
    using F = dbfwriter::Field;
    struct Case {
        const char* what;
        std::uint8_t version;
        std::vector<F> fields;
        std::vector<std::string> values;
        const char* name;
    };
    // Values that are numbers or pointers are chosen so that their bytes are no UTF-8, such as -1,
    // which is four times 0xFF. If the look read them, the table would fall back to CP437 in spite
    // of its name field. The last member of a field is its flags: 0x01 hides it and 0x04 makes it
    // binary. The same type letter counts differently by dialect: "I" is a number in Visual FoxPro
    // and text in dBASE III.
    const Case cases[] = {
        {"Visual FoxPro: I, B, Y, T",
         0x30,
         {{"NAME", 'C', 10}, {"I", 'I', 4}, {"B", 'B', 8}, {"Y", 'Y', 8}, {"T", 'T', 8}},
         {Utf8Cafe, dbfwriter::Int32Le(-1), dbfwriter::DoubleLe(-2500.55),
          dbfwriter::CurrencyLe(-1),
          dbfwriter::DateTimeLe(dbfwriter::JulianDay(1970, 1, 1), 86399999)},
         "UTF-8"},
        {"Visual FoxPro: a memo pointer and Q",
         0x32,
         {{"NAME", 'C', 10}, {"M", 'M', 4}, {"Q", 'Q', 6}},
         {Utf8Cafe, dbfwriter::MemoPointer(0xC0C0, 4), bad},
         "UTF-8"},
        {"Visual FoxPro: _NullFlags",
         0x30,
         {{"NAME", 'C', 10, 0, 0x02}, {"_NullFlags", '0', 1, 0, 0x05}},
         {Utf8Cafe, "\xFE"},
         "UTF-8"},
        {"Visual FoxPro: binary text",
         0x30,
         {{"NAME", 'C', 10}, {"RAW", 'C', 4, 0, 0x04}},
         {Utf8Cafe, bad},
         "UTF-8"},
        {"Visual FoxPro: text with a bad byte",
         0x30,
         {{"NAME", 'C', 10}, {"MORE", 'C', 4}},
         {Utf8Cafe, bad},
         "CP437"},
        {"Visual FoxPro: a hidden field before the others is looked at",
         0x30,
         {{"SYS", 'C', 6, 0, 0x01}, {"NAME", 'C', 10}},
         {Utf8Cafe, "plain"},
         "UTF-8"},
        {"Visual FoxPro: a bad byte in a hidden field",
         0x30,
         {{"NAME", 'C', 10}, {"SYS", 'C', 4, 0, 0x01}},
         {Utf8Cafe, bad},
         "CP437"},
        {"dBASE 7: I, +, O, @",
         0x04,
         {{"NAME", 'C', 10}, {"I", 'I', 4}, {"A", '+', 4}, {"O", 'O', 8}, {"T", '@', 8}},
         {Utf8Cafe, dbfwriter::FlippedInt32(-1), dbfwriter::FlippedInt32(1),
          dbfwriter::FlippedDouble(43.65), dbfwriter::TimestampBe(62135683200000.0)},
         "UTF-8"},
        {"FoxPro 2: a memo pointer",
         0xF5,
         {{"NAME", 'C', 10}, {"M", 'M', 10}},
         {Utf8Cafe, bad},
         "UTF-8"},
        {"dBASE IV: a B memo pointer",
         0x8B,
         {{"NAME", 'C', 10}, {"B", 'B', 10}},
         {Utf8Cafe, bad},
         "UTF-8"},
        {"dBASE III: the M field is looked at",
         0x83,
         {{"NAME", 'C', 10}, {"M", 'M', 10}},
         {Utf8Cafe, bad},
         "CP437"},
        {"dBASE III: UTF-8 in an M field counts",
         0x83,
         {{"NAME", 'C', 10}, {"M", 'M', 10}},
         {"plain", Utf8Cafe},
         "UTF-8"},
        {"dBASE III: an I field is text",
         0x03,
         {{"NAME", 'C', 10}, {"I", 'I', 4}},
         {Utf8Cafe, "\xFF\xFF\xFF\xFF"},
         "CP437"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dbfwriter::Table t;
        t.Version = c.version;
        t.Fields = c.fields;
        t.Records = {dbfwriter::RecordOf(t, c.values)};
        OpenTable(dbfwriter::Bytes(t));
        table::ChooseCodePage("");
        EXPECT_EQ(CodePage.Name.View(), c.name);
        // One side is made a std::string because c.name is a pointer, and comparing it with a
        // literal directly would compare addresses instead of text.
        EXPECT_EQ(CodePage.Source,
                  c.name == std::string("UTF-8") ? CodePageSource::Data : CodePageSource::Default);
    }
}

// --- The order of the sources

TEST_F(CodePageTest, ChoosesFromTheSourcesInOrder) {
    struct Case {
        const char* what;
        const char* given;
        // An empty optional means that there is no .cpg, an empty string that there is one without
        // contents. Both fall to the next source, but by different paths.
        std::optional<std::string> cpg;
        std::uint8_t ldid;
        std::string text; // the table's one value
        const char* name;
        CodePageSource source;
        const char* label;
    };
    // The order is --encoding, the .cpg, the language-driver byte, the look at the data, and CP437
    // if all of them say nothing. A source that is there but names no usable page is passed over
    // like a missing one: "UTF-16" as the option falls to the .cpg, "nonsense" in the .cpg to the
    // driver byte. A declared CP437 does win over UTF-8 data, though its label is empty.
    const Case cases[] = {
        {"nothing declared, ASCII", "", std::nullopt, 0, "plain", "CP437", CodePageSource::Default,
         ""},
        {"nothing declared, UTF-8 data", "", std::nullopt, 0, Utf8Cafe, "UTF-8",
         CodePageSource::Data, "UTF-8 (data)"},
        {"nothing declared, CP1252 data", "", std::nullopt, 0, AnsiCafe, "CP437",
         CodePageSource::Default, ""},
        {"the LDID over the data", "", std::nullopt, 0x57, Utf8Cafe, "CP1252",
         CodePageSource::LanguageDriver, "CP1252 (LDID 0x57)"},
        {"LDID CP437 over UTF-8 data", "", std::nullopt, 0x01, Utf8Cafe, "CP437",
         CodePageSource::LanguageDriver, ""},
        {"an LDID iconv lacks falls to the data", "", std::nullopt, 0x98, Utf8Cafe, "UTF-8",
         CodePageSource::Data, "UTF-8 (data)"},
        {"Kamenicky, which iconv lacks, by a table of its own", "", std::nullopt, 0x68, Utf8Cafe,
         "CP895", CodePageSource::LanguageDriver, "CP895 (LDID 0x68)"},
        {"an unknown LDID falls to the data", "", std::nullopt, 0xEE, Utf8Cafe, "UTF-8",
         CodePageSource::Data, "UTF-8 (data)"},
        {"the .cpg over the LDID", "", "UTF-8", 0x57, AnsiCafe, "UTF-8", CodePageSource::CpgFile,
         "UTF-8 (.cpg)"},
        {"a .cpg that declares nothing falls to the LDID", "", "nonsense", 0xC9, AnsiCafe, "CP1251",
         CodePageSource::LanguageDriver, "CP1251 (LDID 0xC9)"},
        {"an empty .cpg falls to the data", "", "", 0, Utf8Cafe, "UTF-8", CodePageSource::Data,
         "UTF-8 (data)"},
        {"--encoding over everything", "CP866", "UTF-8", 0x57, Utf8Cafe, "CP866",
         CodePageSource::Option, "CP866 (--encoding)"},
        {"--encoding=CP437 over everything", "CP437", "UTF-8", 0x57, Utf8Cafe, "CP437",
         CodePageSource::Option, ""},
        {"--encoding=auto: the .cpg", "auto", "1252", 0xC9, Utf8Cafe, "CP1252",
         CodePageSource::CpgFile, "CP1252 (.cpg)"},
        {"--encoding=AUTO: the data", "AUTO", std::nullopt, 0, Utf8Cafe, "UTF-8",
         CodePageSource::Data, "UTF-8 (data)"},
        {"an unusable --encoding falls to the .cpg", "UTF-16", "KOI8-R", 0, AnsiCafe, "KOI8-R",
         CodePageSource::CpgFile, "KOI8-R (.cpg)"},
    };
    // Greek Macintosh is a page iconv lacks only where glibc has none.
    const bool greekMac = IconvHas("MAC-GREEK") || IconvHas("MACGREEK");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This case expects byte 0x98 to declare nothing, which is not so where iconv has the
        // page.
        if (c.ldid == 0x98 && greekMac)
            continue;
        // The cases share a directory, and the .cpg of the one before would win over most other
        // sources. Removing a file that is not there is no error.
        std::filesystem::remove(Path("t.cpg"));
        if (c.cpg)
            WriteCpg(*c.cpg);
        OpenTable(WithLdid(Names({c.text, "second"}), c.ldid));
        table::ChooseCodePage(c.given);
        EXPECT_EQ(CodePage.Name.View(), c.name);
        EXPECT_EQ(CodePage.Source, c.source);
        // The byte is kept as the table has it even when another source decided.
        EXPECT_EQ(CodePage.LanguageDriver, c.ldid);
        EXPECT_EQ(table::CodePageLabel().View(), c.label);
        EXPECT_EQ(runtime::PendingIOResult(), 0);
        // The table is still read where the records are.
        table::ReadRecord(2);
        // In the record buffer byte 1 is the deletion flag, so the first field begins at 2. The
        // look at the data has moved about in the file, and this shows that records are still read
        // from their right places.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(table::RecordBuffer.data() + 2), 6),
                  "second");
    }
}

// A table of one 20-byte character field holding these values, in the
// dialect of Version, with byte 29 and (dBASE 7) the language driver's name.
dbfwriter::Table InDialect(std::uint8_t version, std::uint8_t ldid, const std::string& driver,
                           const std::vector<std::string>& values) {
    // Builds on Names, so the one field lies in the same place in each dialect, and the tests can
    // read it back at the same offset of the record buffer.
    dbfwriter::Table t = Names(values);
    t.Version = version;
    t.LanguageDriver = ldid;
    t.DriverName = driver;
    return t;
}

// Covers what the later versions add to the order of the sources: the driver name of dBASE 7,
// which comes after the driver byte and before the data, and a page that is declared but cannot be
// read.
TEST_F(CodePageTest, LaterDialectsTakeTheLanguageDriverOrShowCp437) {
    struct Case {
        const char* what;
        std::uint8_t version;
        std::uint8_t ldid;
        const char* driver; // dBASE 7's language driver name
        const char* given;
        std::optional<std::string> cpg;
        std::string text; // the table's one value
        const char* name;
        CodePageSource source;
        // The number of a declared page that no converter or table can read, 0 when there is none.
        // The label shows it, so that the user sees that CP437 is a stopgap.
        std::uint16_t unavailable;
        const char* label;
    };
    // The driver byte decides for these versions even if its page cannot be had: Visual FoxPro
    // with 0x98 shows CP437, is marked with 10006 and does not look at the data, while the table
    // of the test above falls to its UTF-8 text. A byte that is not in the table at all (0xEE)
    // still leads to the data. The case right after the marked one must come there, as it shows
    // that the mark is cleared by the next choice.
    const Case cases[] = {
        {"Visual FoxPro, Mazovia: its own table, no look at the data", 0x30, 0x69, "", "",
         std::nullopt, Utf8Cafe, "CP620", CodePageSource::LanguageDriver, 0, "CP620 (LDID 0x69)"},
        // A page iconv lacks that has no table of Tabulon's either (where
        // glibc has no Greek Macintosh): CP437, marked.
        {"Visual FoxPro, Greek Macintosh: CP437, no look at the data", 0x30, 0x98, "", "",
         std::nullopt, Utf8Cafe, "CP437", CodePageSource::LanguageDriver, 10006,
         "CP10006 (LDID 0x98) unavailable, CP437 shown"},
        {"then a table that declares nothing: no mark left", 0x30, 0, "", "", std::nullopt, "plain",
         "CP437", CodePageSource::Default, 0, ""},
        {"Visual FoxPro, Kamenicky", 0x31, 0x68, "", "", std::nullopt, Utf8Cafe, "CP895",
         CodePageSource::LanguageDriver, 0, "CP895 (LDID 0x68)"},
        {"FoxPro 2, Mazovia", 0xF5, 0x69, "", "", std::nullopt, Utf8Cafe, "CP620",
         CodePageSource::LanguageDriver, 0, "CP620 (LDID 0x69)"},
        {"dBASE IV, Mazovia", 0x8B, 0x69, "", "", std::nullopt, "plain", "CP620",
         CodePageSource::LanguageDriver, 0, "CP620 (LDID 0x69)"},
        {"dBASE III, Mazovia: declared, as every page read", 0x03, 0x69, "", "", std::nullopt,
         Utf8Cafe, "CP620", CodePageSource::LanguageDriver, 0, "CP620 (LDID 0x69)"},
        {"dBASE III with memo, Mazovia, ASCII", 0x83, 0x69, "", "", std::nullopt, "plain", "CP620",
         CodePageSource::LanguageDriver, 0, "CP620 (LDID 0x69)"},
        {"Visual FoxPro, CP1251", 0x30, 0xC9, "", "", std::nullopt, Utf8Cafe, "CP1251",
         CodePageSource::LanguageDriver, 0, "CP1251 (LDID 0xC9)"},
        {"Visual FoxPro, an unknown LDID: the data", 0x30, 0xEE, "", "", std::nullopt, Utf8Cafe,
         "UTF-8", CodePageSource::Data, 0, "UTF-8 (data)"},
        {"Visual FoxPro, LDID 0: the data", 0x32, 0, "", "", std::nullopt, Utf8Cafe, "UTF-8",
         CodePageSource::Data, 0, "UTF-8 (data)"},
        {"the .cpg over the LDID", 0x30, 0x69, "", "", "1251", Utf8Cafe, "CP1251",
         CodePageSource::CpgFile, 0, "CP1251 (.cpg)"},
        {"--encoding over the LDID", 0x30, 0x69, "", "866", std::nullopt, Utf8Cafe, "CP866",
         CodePageSource::Option, 0, "CP866 (--encoding)"},
        {"dBASE 7, DB866RU0", 0x04, 0, "DB866RU0", "", std::nullopt, Utf8Cafe, "CP866",
         CodePageSource::DriverName, 0, "CP866 (DB866RU0)"},
        {"dBASE 7, the name as a list writes it", 0x8C, 0, "db866ru0", "", std::nullopt, "plain",
         "CP866", CodePageSource::DriverName, 0, "CP866 (db866ru0)"},
        {"dBASE 7, DBWINUS0", 0x04, 0, "DBWINUS0", "", std::nullopt, AnsiCafe, "CP1252",
         CodePageSource::DriverName, 0, "CP1252 (DBWINUS0)"},
        {"dBASE 7, DB437US0 over UTF-8 data: CP437 unmarked", 0x04, 0, "DB437US0", "", std::nullopt,
         Utf8Cafe, "CP437", CodePageSource::DriverName, 0, ""},
        {"dBASE 7, Kamenicky", 0x04, 0, "DB867CZ0", "", std::nullopt, Utf8Cafe, "CP895",
         CodePageSource::DriverName, 0, "CP895 (DB867CZ0)"},
        {"dBASE 7, a name not in the table: the data", 0x04, 0, "ancyrr", "", std::nullopt,
         Utf8Cafe, "UTF-8", CodePageSource::Data, 0, "UTF-8 (data)"},
        {"dBASE 7, no name: the data", 0x8C, 0, "", "", std::nullopt, Utf8Cafe, "UTF-8",
         CodePageSource::Data, 0, "UTF-8 (data)"},
        {"dBASE 7, byte 29 over the name", 0x04, 0x57, "DB866RU0", "", std::nullopt, Utf8Cafe,
         "CP1252", CodePageSource::LanguageDriver, 0, "CP1252 (LDID 0x57)"},
        {"dBASE 7, byte 29 over the name, a page of Tabulon's own", 0x04, 0x69, "DB866RU0", "",
         std::nullopt, Utf8Cafe, "CP620", CodePageSource::LanguageDriver, 0, "CP620 (LDID 0x69)"},
        {"dBASE 7, the .cpg over the name", 0x04, 0, "DB867CZ0", "", "UTF-8", Utf8Cafe, "UTF-8",
         CodePageSource::CpgFile, 0, "UTF-8 (.cpg)"},
        {"dBASE 7, --encoding over the name", 0x04, 0, "DB866RU0", "1251", std::nullopt, Utf8Cafe,
         "CP1251", CodePageSource::Option, 0, "CP1251 (--encoding)"},
    };
    const bool greekMac = IconvHas("MAC-GREEK") || IconvHas("MACGREEK");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.ldid == 0x98 && greekMac)
            continue;
        std::filesystem::remove(Path("t.cpg"));
        if (c.cpg)
            WriteCpg(*c.cpg);
        OpenTable(dbfwriter::Bytes(InDialect(c.version, c.ldid, c.driver, {c.text, "second"})));
        table::ChooseCodePage(c.given);
        EXPECT_EQ(CodePage.Name.View(), c.name);
        EXPECT_EQ(CodePage.Source, c.source);
        EXPECT_EQ(CodePage.Unavailable, c.unavailable);
        EXPECT_EQ(CodePage.LanguageDriver, c.ldid);
        EXPECT_EQ(table::CodePageLabel().View(), c.label);
        EXPECT_EQ(runtime::PendingIOResult(), 0);
        if (c.unavailable != 0) {
            // The mark alone could be set over a wrong table, so the bytes 0x80 and 0xA0 are
            // decoded too: "Ç" and "á" are what code page 437 has there.
            EXPECT_EQ(CodePage.Kind, CodePageKind::Cp437);
            EXPECT_EQ(Decode("\x80\xA0"), U"Çá");
        }
        table::ReadRecord(2);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(table::RecordBuffer.data() + 2), 6),
                  "second");
    }
}

TEST_F(CodePageTest, Dbase7DriverNameDecodesTheText) {
    // "Москва" and "Привет" in CP866.
    OpenTable(dbfwriter::Bytes(
        InDialect(0x04, 0, "DB866RU0", {"\x8C\xAE\xE1\xAA\xA2\xA0", "\x8F\xE0\xA8\xA2\xA5\xE2"})));
    // Checked before the page is chosen, so that a failure in reading the header is not mistaken
    // for one in the choice.
    ASSERT_EQ(table::Dialect.Kind, table::DialectKind::Dbase7);
    ASSERT_EQ(table::LanguageDriverName.View(), "DB866RU0");
    table::ChooseCodePage("");
    ASSERT_EQ(CodePage.Name.View(), "CP866");
    table::ReadRecord(1);
    // Six bytes are the six letters, one byte each in CP866, without the blanks that fill the
    // field. The view points into the record buffer, which the next ReadRecord fills anew, so it
    // is decoded before that.
    std::string_view first(reinterpret_cast<const char*>(table::RecordBuffer.data() + 2), 6);
    EXPECT_EQ(Decode(first), U"Москва");
    table::ReadRecord(2);
    std::string_view second(reinterpret_cast<const char*>(table::RecordBuffer.data() + 2), 6);
    EXPECT_EQ(Decode(second), U"Привет");
}

TEST_F(CodePageTest, CpgFilesBesideTheTable) {
    struct Case {
        const char* what;
        std::string contents;
        const char* name; // nullptr: falls through to CP437 (ASCII data, no LDID)
    };
    // A megabyte after a complete first line. The name must be found without the rest being read.
    const std::string mega = "UTF-8\r\n" + std::string(1 << 20, 'x');
    // The last two cases give nothing for different reasons: the 64 bytes read of the long line
    // are no name, and with 70 blanks first the name begins after the part that is read, so that
    // part is blank.
    const Case cases[] = {
        {"UTF-8", "UTF-8", "UTF-8"},
        {"utf8", "utf8\n", "UTF-8"},
        {"65001", "65001", "UTF-8"},
        {"1252", "1252", "CP1252"},
        {"ANSI 1251", "ANSI 1251\r\n", "CP1251"},
        {"ISO 88591", "ISO 88591", "ISO-8859-1"},
        {"8859-5", "8859-5", "ISO-8859-5"},
        {"KOI8-R", "KOI8-R", "KOI8-R"},
        {"empty", "", nullptr},
        {"binary",
         std::string("\x7F"
                     "ELF\x02\x01\x01\x00\x00",
                     9),
         nullptr},
        {"1 MB, first line UTF-8", mega, "UTF-8"},
        {"1 MB of one line", std::string(1 << 20, 'A'), nullptr},
        {"a name past 64 bytes", std::string(70, ' ') + "UTF-8", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteCpg(c.contents);
        OpenTable(dbfwriter::Bytes(Names({"plain"})));
        // Taken after the table was opened, so the difference holds just what ChooseCodePage read.
        // The limit is 64 + 42 = 106 bytes, far below the megabyte of the large cases.
        std::uint64_t readBefore = runtime::FileStats.BytesRead;
        table::ChooseCodePage("");
        EXPECT_EQ(CodePage.Name.View(), c.name ? c.name : "CP437");
        EXPECT_EQ(CodePage.Source, c.name ? CodePageSource::CpgFile : CodePageSource::Default);
        // At most 64 bytes of the .cpg, and the records, were read.
        EXPECT_LE(runtime::FileStats.BytesRead - readBefore, 64u + 2 * 21);
        EXPECT_EQ(runtime::PendingIOResult(), 0);
    }
}

TEST_F(CodePageTest, CpgNameFollowsTheTableName) {
    struct Case {
        const char* table;
        const char* defaultExt;
        const char* cpg;
    };
    // The leaf keeps its own case and just the extension is tried in others: table "T.DBF" finds
    // "T.cpg", and "t.dbf" finds even "t.CpG". Only the last extension is replaced, so "t.v2.dbf"
    // leads to "t.v2.cpg".
    const Case cases[] = {
        {"t.dbf", ".DBF", "t.cpg"},       {"T.DBF", ".DBF", "T.cpg"},
        {"t.dbf", ".DBF", "t.CpG"},       {"t.dbf", ".DBF", "t.CPG"}, // the extension in any case
        {"sales", "", "sales.cpg"},                                   // no extension: appended
        {"t.v2.dbf", ".DBF", "t.v2.cpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.cpg);
        // The whole directory goes, not just one .cpg, since the cases use several names and a
        // file left over could be found in place of the one meant.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directory(dir_);
        WriteCpg("1251", c.cpg);
        OpenTable(dbfwriter::Bytes(Names({"plain"})), c.table, c.defaultExt);
        table::ChooseCodePage("");
        EXPECT_EQ(CodePage.Name.View(), "CP1251");
        EXPECT_EQ(CodePage.Source, CodePageSource::CpgFile);
    }
    // The table's own name, not another case of it: no directory is listed
    // to find one.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directory(dir_);
    WriteCpg("1251", "T.cpg");
    OpenTable(dbfwriter::Bytes(Names({"plain"})), "t.dbf", ".DBF");
    table::ChooseCodePage("");
    EXPECT_EQ(CodePage.Name.View(), "CP437");
    // A directory whose name has a dot is no extension.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ + "/d.x");
    // Both files exist and declare different pages, so the result tells which name was made.
    // Looking for the last dot in the whole path would cut "d.x/t" at the directory and read
    // "d.cpg", giving CP1251.
    WriteCpg("1250", "d.x/t.cpg");
    WriteCpg("1251", "d.cpg");
    OpenTable(dbfwriter::Bytes(Names({"plain"})), "d.x/t", "");
    table::ChooseCodePage("");
    EXPECT_EQ(CodePage.Name.View(), "CP1250");
}

TEST_F(CodePageTest, CpgThatIsNoRegularFileDoesNotBlockAndFallsThrough) {
    // A FIFO would block a plain open until a writer came; the alarm ends
    // the test if it does.
    ASSERT_EQ(::mkfifo(Path("t.cpg").c_str(), 0600), 0);
    // The driver byte declares CP866, which differs from the default, so the result shows that the
    // choice went on to the next source and did not just give up.
    OpenTable(WithLdid(Names({"plain"}), 0x65));
    ::alarm(10);
    table::ChooseCodePage("");
    ::alarm(0);
    EXPECT_EQ(CodePage.Name.View(), "CP866");
    EXPECT_EQ(CodePage.Source, CodePageSource::LanguageDriver);
    EXPECT_EQ(runtime::PendingIOResult(), 0);

    // The same table stays open and is asked again, this time with a directory in the place of the
    // .cpg.
    std::filesystem::remove(Path("t.cpg"));
    std::filesystem::create_directory(Path("t.cpg"));
    table::ChooseCodePage("");
    EXPECT_EQ(CodePage.Name.View(), "CP866");
    EXPECT_EQ(CodePage.Source, CodePageSource::LanguageDriver);
    EXPECT_EQ(runtime::PendingIOResult(), 0);
}

TEST_F(CodePageTest, CpgThatCannotBeReadFallsThrough) {
    // A regular file whose read fails even for root: /proc/self/mem at
    // offset 0 (nothing is mapped there) gives EIO.
    std::filesystem::create_symlink("/proc/self/mem", Path("t.cpg"));
    // The data is UTF-8 and nothing else declares a page, so falling through ends at the look at
    // the data.
    OpenTable(dbfwriter::Bytes(Names({Utf8Cafe})));
    // Counts the open descriptors to see whether the .cpg whose read failed is closed again.
    // Listing the directory opens a descriptor itself, but that is so in both counts and cancels
    // out.
    int before = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        (void)e, ++before;
    table::ChooseCodePage("");
    EXPECT_EQ(CodePage.Name.View(), "UTF-8");
    EXPECT_EQ(CodePage.Source, CodePageSource::Data);
    EXPECT_EQ(runtime::PendingIOResult(), 0);
    int after = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        (void)e, ++after;
    EXPECT_EQ(after, before); // the .cpg was closed

    // A symbolic link that loops cannot even be opened.
    std::filesystem::remove(Path("t.cpg"));
    // A link to itself makes the open fail, where the link above failed at the read. Both must
    // leave no result pending, or the next file operation would seem to have failed.
    std::filesystem::create_symlink("t.cpg", Path("t.cpg"));
    table::ChooseCodePage("");
    EXPECT_EQ(CodePage.Source, CodePageSource::Data);
    EXPECT_EQ(runtime::PendingIOResult(), 0);
}

TEST_F(CodePageTest, CpgWithoutReadPermissionFallsThrough) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads a file of mode 000; the /proc/self/mem case covers reads "
                        "that fail";
    WriteCpg("UTF-8");
    // With no read permission the open itself is refused. The file's contents name UTF-8 and the
    // driver byte CP1252, so the page tells whether the file was read all the same.
    ASSERT_EQ(::chmod(Path("t.cpg").c_str(), 0), 0);
    OpenTable(WithLdid(Names({"plain"}), 0x03));
    table::ChooseCodePage("");
    EXPECT_EQ(CodePage.Name.View(), "CP1252");
    EXPECT_EQ(CodePage.Source, CodePageSource::LanguageDriver);
    EXPECT_EQ(runtime::PendingIOResult(), 0);
}

// --- The data samples

class DataSamples : public CodePageTest {
  protected:
    // Count records of one 100-byte field (RecordLength 101), all ASCII but
    // the given ones.
    static dbfwriter::Table Big(int count, const std::vector<std::pair<int, std::string>>& at) {
        // Record numbers in At are counted from 1, as the table counts them, so 1 is taken off for
        // the vector. A text may have at most 100 bytes, the length of the field.
        dbfwriter::Table t;
        t.Fields = {{"TEXT", 'C', 100, 0}};
        t.Records.assign(static_cast<std::size_t>(count), "ascii text");
        for (const auto& [record, text] : at)
            t.Records[static_cast<std::size_t>(record - 1)] = text;
        return t;
    }
};

TEST_F(DataSamples, ReadsEveryRecordUpTo192KiB) {
    // 1946 records of 101 bytes: 196,546 bytes, just under 192 KiB. Record
    // 649 would be in none of three samples of 648 records.
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::string>> at;
        const char* name;
    };
    // One record more would make 196,647 bytes and pass the limit of 196,608, so this is the
    // largest table that is read whole. In the last case 99 letters and 0xC3 fill the 100 bytes of
    // the field, which leaves a cut character at its end; it must not count as a bad byte, and the
    // sign for UTF-8 comes from the next record.
    const Case cases[] = {
        {"UTF-8 in a middle record only", {{649, Utf8Cafe}}, "UTF-8"},
        {"UTF-8 in the last record only", {{1946, Utf8Cafe}}, "UTF-8"},
        {"UTF-8 first, a bad byte in a middle record", {{1, Utf8Cafe}, {649, AnsiCafe}}, "CP437"},
        {"UTF-8 first, a bad byte in the last record", {{1, Utf8Cafe}, {1946, AnsiCafe}}, "CP437"},
        {"a character cut by the end of the field",
         {{5, std::string(99, 'a') + "\xC3"}, {6, Utf8Cafe}},
         "UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenTable(dbfwriter::Bytes(Big(1946, c.at)));
        // Makes sure that the table is on the side of the limit this test is about; otherwise a
        // change to Big would turn it into a test of the samples.
        ASSERT_LE(table::TableHeader.RecordCount * table::TableHeader.RecordLength, 192 * 1024);
        table::ChooseCodePage("");
        EXPECT_EQ(CodePage.Name.View(), c.name);
    }
}

TEST_F(DataSamples, SamplesTheFirstMiddleAndLastRecordsOfABigTable) {
    // 4000 records of 101 bytes; 648 records make a 64 KiB sample: records
    // 1-648, 1677-2324 and 3353-4000 are looked at.
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::string>> at;
        const char* name;
    };
    // 65,536 / 101 gives 648 whole records. The middle sample starts after (4000 - 648) / 2 = 1676
    // records and the last after 4000 - 648 = 3352. Records 1000 and 3000 lie in the gaps between
    // the samples, so UTF-8 there is not found, and a bad byte in record 1000 does not speak
    // against UTF-8 seen elsewhere.
    const Case cases[] = {
        {"ASCII", {}, "CP437"},
        {"UTF-8 in the first records", {{1, Utf8Cafe}}, "UTF-8"},
        {"UTF-8 in the middle", {{2000, Utf8Cafe}}, "UTF-8"},
        {"UTF-8 in the last record", {{4000, Utf8Cafe}}, "UTF-8"},
        {"UTF-8 only outside the samples", {{1000, Utf8Cafe}, {3000, Utf8Cafe}}, "CP437"},
        {"a bad byte outside the samples", {{1, Utf8Cafe}, {1000, AnsiCafe}}, "UTF-8"},
        {"a bad byte in the middle", {{1, Utf8Cafe}, {2000, AnsiCafe}}, "CP437"},
        {"a bad byte in the last record", {{1, Utf8Cafe}, {4000, AnsiCafe}}, "CP437"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenTable(dbfwriter::Bytes(Big(4000, c.at)));
        std::uint64_t readBefore = runtime::FileStats.BytesRead;
        table::ChooseCodePage("");
        EXPECT_EQ(CodePage.Name.View(), c.name);
        EXPECT_EQ(CodePage.Source,
                  c.name == std::string("UTF-8") ? CodePageSource::Data : CodePageSource::Default);
        // Three samples of 648 records are 196,344 bytes, just under this limit. The whole table
        // would be 404,000, so a look that read everything fails here even if it named the right
        // page.
        EXPECT_LE(runtime::FileStats.BytesRead - readBefore, 3u * 64 * 1024);
        EXPECT_EQ(runtime::PendingIOResult(), 0);
    }
}

TEST_F(DataSamples, ReadsWhatIsThereWhenTheFileHoldsFewerRecords) {
    dbfwriter::Table small = Names({"one", Utf8Cafe, "three"});
    // The header promises 100 records and the file holds three. The look has to use the part that
    // is there, and the short read must not stay behind as a pending result.
    small.RecordCount = 100;
    OpenTable(dbfwriter::Bytes(small));
    table::ChooseCodePage("");
    EXPECT_EQ(CodePage.Name.View(), "UTF-8");
    EXPECT_EQ(runtime::PendingIOResult(), 0);

    dbfwriter::Table big = Big(10, {{2, Utf8Cafe}});
    // With 4000 records claimed the table counts as a big one, and the middle and last samples lie
    // wholly past the end of the file. The first one still finds the text in record 2.
    big.RecordCount = 4000;
    OpenTable(dbfwriter::Bytes(big));
    table::ChooseCodePage("");
    EXPECT_EQ(CodePage.Name.View(), "UTF-8");

    // The header claims the records; the file ends inside the second one.
    dbfwriter::Table cut = Big(2, {{1, Utf8Cafe}, {2, AnsiCafe}});
    // 33 + 32 is the header with one field descriptor and its end mark, 101 the first record, and
    // 50 a part of the second. The bad byte of the second record is among those 50, so the
    // expected UTF-8 shows that a record that is not complete is left out of the look.
    cut.CutTo = 33 + 32 + 101 + 50;
    OpenTable(dbfwriter::Bytes(cut));
    table::ChooseCodePage("");
    EXPECT_EQ(CodePage.Name.View(), "UTF-8");
}

TEST_F(DataSamples, AThreeRecordUtf8TableIsFound) {
    dbfwriter::Table t;
    // Text, number and text again, with short and empty values, so that the sequences are found by
    // the field offsets. Each city holds UTF-8 of two or three bytes a character, and the second
    // record is marked deleted.
    t.Fields = {{"CITY", 'C', 12, 0}, {"POP", 'N', 8, 0}, {"NOTE", 'C', 6, 0}};
    t.Records = {dbfwriter::RecordOf(t, {"K\xC3\xB8"
                                         "benhavn",
                                         "602481", "ok"}),
                 dbfwriter::RecordOf(t, {"M\xC3\xBCnchen", "1488202", ""}),
                 dbfwriter::RecordOf(t, {"\xE6\x9D\xB1\xE4\xBA\xAC", "13960000", "\xE2\x82\xAC"})};
    t.Deleted = {false, true, false};
    OpenTable(dbfwriter::Bytes(t));
    table::ChooseCodePage("");
    EXPECT_EQ(CodePage.Kind, CodePageKind::Utf8);
    EXPECT_EQ(table::CodePageLabel().View(), "UTF-8 (data)");
    table::ReadRecord(3);
    std::string_view city(reinterpret_cast<const char*>(table::RecordBuffer.data() + 2), 12);
    // The field has 12 bytes: two characters of three bytes and six blanks, which makes eight
    // characters.
    EXPECT_EQ(Decode(city), U"東京      ");
}

TEST_F(DataSamples, ATableWithoutRecordsOrFieldsIsCp437) {
    OpenTable(dbfwriter::Bytes(Names({})));
    table::ChooseCodePage("");
    EXPECT_EQ(CodePage.Name.View(), "CP437");
    // A table without fields whose records still hold a well-formed "é". The record length of 3 is
    // the flag and these two bytes, but they belong to no field, so nothing is seen and the
    // default stays.
    dbfwriter::Table none;
    none.Records = {"\xC3\xA9"};
    none.RecordLength = 3;
    OpenTable(dbfwriter::Bytes(none));
    table::ChooseCodePage("");
    EXPECT_EQ(CodePage.Name.View(), "CP437");
}

// --- Again and again in one process

TEST_F(CodePageTest, ChoosingAgainReplacesTheCodePage) {
    // Odd rounds use CP932 and even ones UTF-8, so each choice has to replace a page of another
    // kind together with its converter and lead bytes. Decoding the same character from different
    // bytes shows that the new page is really in use.
    for (int round = 0; round < 50; ++round) {
        std::filesystem::remove(Path("t.cpg"));
        WriteCpg(round % 2 ? "932" : "UTF-8");
        OpenTable(dbfwriter::Bytes(Names({"plain"})));
        table::ChooseCodePage("");
        if (round % 2) {
            ASSERT_EQ(CodePage.Kind, CodePageKind::DoubleByte);
            EXPECT_EQ(Decode("\x93\xFA"), U"日");
        } else {
            ASSERT_EQ(CodePage.Kind, CodePageKind::Utf8);
            EXPECT_EQ(Decode("\xE6\x97\xA5"), U"日");
        }
    }
    // The .cpg of the last round still says 932, and the option wins over it. Once the file is
    // gone the same table, whose text is ASCII, goes back to CP437. Byte 0x80 tells the two pages
    // apart.
    table::ChooseCodePage("CP1252");
    EXPECT_EQ(Decode("\x80"), U"€");
    std::filesystem::remove(Path("t.cpg"));
    table::ChooseCodePage("");
    EXPECT_EQ(CodePage.Kind, CodePageKind::Cp437);
    EXPECT_EQ(Decode("\x80"), U"Ç");
}

// --- The label

TEST_F(CodePageTest, LabelNamesThePageAndItsSource) {
    struct Case {
        const char* name;
        CodePageSource source;
        std::uint8_t ldid;
        const char* label;
    };
    // The driver byte is written with two hexadecimal digits, so 3 shows as 0x03, and it appears
    // only when it is the source: with --encoding the byte 0x26 is left out. CP437 has no label
    // from any source, as it is what the program shows without a declaration.
    const Case cases[] = {
        {"CP1252", CodePageSource::LanguageDriver, 0x57, "CP1252 (LDID 0x57)"},
        {"CP1252", CodePageSource::LanguageDriver, 0x03, "CP1252 (LDID 0x03)"},
        {"CP1251", CodePageSource::LanguageDriver, 0xC9, "CP1251 (LDID 0xC9)"},
        {"MAC-CENTRALEUROPE", CodePageSource::LanguageDriver, 0x97,
         "MAC-CENTRALEUROPE (LDID 0x97)"},
        {"UTF-8", CodePageSource::CpgFile, 0, "UTF-8 (.cpg)"},
        {"UTF-8", CodePageSource::Data, 0, "UTF-8 (data)"},
        {"CP866", CodePageSource::Option, 0x26, "CP866 (--encoding)"},
        {"CP932", CodePageSource::Option, 0, "CP932 (--encoding)"},
        {"CP437", CodePageSource::Option, 0, ""},
        {"CP437", CodePageSource::CpgFile, 0, ""},
        {"CP437", CodePageSource::LanguageDriver, 0x01, ""},
        {"CP437", CodePageSource::Default, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(table::UseCodePage(c.name, c.source));
        // Set after UseCodePage, which is not told the byte; CodePageLabel takes it from the
        // global when it builds the text.
        CodePage.LanguageDriver = c.ldid;
        EXPECT_EQ(table::CodePageLabel().View(), c.label);
    }
}

} // namespace
