// The code pages iconv lacks, byte for byte against their published charts,
// and the guess of a page where nothing declares one: on tables the writer
// makes and on every real table of the fixtures and the dialect samples.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "table/codepage.h"
#include "table/dialect.h"
#include "table/table.h"
#include "tools/dbfwriter.h"

namespace {

using table::CodePage;
using table::CodePageSource;

// Decodes UTF-8 (the charts' rows) into characters.
std::u32string FromUtf8(const std::string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : b & (0x7F >> n);
        for (int k = 1; k < n; ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out += c;
        i += static_cast<std::size_t>(n);
    }
    return out;
}

std::u32string Decoded(const std::string& bytes) {
    std::u32string out(bytes.size() * 2, U'\0');
    const std::size_t n = table::DecodeText(bytes, {out.data(), out.size()});
    out.resize(n);
    return out;
}

std::string Utf8Of(const std::string& bytes) {
    std::string out(bytes.size() * 4, '\0');
    out.resize(table::TextToUtf8(bytes, false, {out.data(), out.size()}));
    return out;
}

class OwnPages : public ::testing::Test {
  protected:
    void SetUp() override {
        static char arg0[] = "table_test";
        static char* argv[] = {arg0, nullptr};
        runtime::Initialise(1, argv);
    }
    void TearDown() override { table::UseCodePage("CP437", CodePageSource::Default); }
};

// Bytes 0x80 to 0xFF of each chart, sixteen a row; from 0xB0 on both are
// code page 437's box drawing, Greek letters and signs.
const char* const Cp437Tail = "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
                              "└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
                              "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
                              "αßΓπΣσµτΦΘΩδ∞φε∩"
                              "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

struct Chart {
    const char* name;
    const char* number; // as --encoding takes it
    std::string high;   // bytes 0x80 to 0xAF
};

const Chart Charts[] = {
    {"CP620", "620",
     "ÇüéâäàąçêëèïîćÄĄ"
     "ĘęłôöĆûùŚÖÜ¢Ł¥śƒ"
     "ŹŻóÓńŃźż¿⌐¬½¼¡«»"},
    {"CP895", "895",
     "ČüéďäĎŤčěĚĹÍľĺÄÁ"
     "ÉžŽôöÓůÚýÖÜŠĽÝŘť"
     "áíóúňŇŮÔšřŕŔ¼§«»"},
};

TEST_F(OwnPages, DecodeEveryByteAsTheirChartsShowIt) {
    std::string every;
    for (int b = 0; b < 256; ++b)
        every += static_cast<char>(b);
    std::string printable;
    for (int b = 0x20; b < 0x7F; ++b)
        printable += static_cast<char>(b);
    for (const Chart& chart : Charts) {
        SCOPED_TRACE(chart.name);
        table::CodePageName name;
        ASSERT_TRUE(table::EncodingName(chart.number, name));
        EXPECT_EQ(name.View(), chart.name);
        ASSERT_TRUE(table::UseCodePage(name, CodePageSource::Option));
        EXPECT_EQ(CodePage.Kind, table::CodePageKind::SingleByte);
        const std::u32string high = FromUtf8(chart.high + Cp437Tail);
        ASSERT_EQ(high.size(), 128u);
        const std::u32string got = Decoded(every);
        ASSERT_EQ(got.size(), 256u);
        for (int b = 0x80; b < 256; ++b)
            EXPECT_EQ(static_cast<std::uint32_t>(got[static_cast<std::size_t>(b)]),
                      static_cast<std::uint32_t>(high[static_cast<std::size_t>(b - 0x80)]))
                << "byte " << b;
        EXPECT_EQ(Decoded(printable), FromUtf8(printable));
        // Output files get the letters as UTF-8, ASCII and controls as they are.
        EXPECT_EQ(Utf8Of(every.substr(0x80)), chart.high + Cp437Tail);
        EXPECT_EQ(Utf8Of(every.substr(0, 0x80)), every.substr(0, 0x80));
    }
}

TEST_F(OwnPages, FindTheirLettersInEitherCase) {
    ASSERT_TRUE(table::UseCodePage("CP620", CodePageSource::Option));
    const auto& fold = table::FoldOfLetters();
    // Ą and ą, Ł and ł, Ż and ż meet; a box-drawing byte folds to itself.
    EXPECT_EQ(fold[0x8F], fold[0x86]);
    EXPECT_EQ(fold[0x9C], fold[0x92]);
    EXPECT_EQ(fold[0xA1], fold[0xA7]);
    EXPECT_EQ(fold[0xC4], 0xC4);
    ASSERT_TRUE(table::UseCodePage("CP895", CodePageSource::Option));
    const auto& czech = table::FoldOfLetters();
    EXPECT_EQ(czech[0x80], czech[0x87]); // Č č
    EXPECT_EQ(czech[0x9E], czech[0xA9]); // Ř ř
}

// --- The guess

class Guess : public ::testing::Test {
  protected:
    void SetUp() override {
        static char arg0[] = "table_test";
        static char* argv[] = {arg0, nullptr};
        runtime::Initialise(1, argv);
        table::UseCodePage("CP437", CodePageSource::Default);
        CodePage.LanguageDriver = 0;
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp ? tmp : "/tmp") + "/tabl-guess-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        Close();
        table::UseCodePage("CP437", CodePageSource::Default);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    void Close() {
        if (table::TableFile.Handle >= 0)
            runtime::CloseFile(table::TableFile);
        (void)runtime::IOResult();
    }
    // Opens the table at Path as the program does and chooses its page.
    void Choose(const std::string& path, const char* given = "") {
        Close();
        runtime::OpenFile(table::TableFile, path, ".DBF");
        ASSERT_EQ(runtime::IOResult(), 0) << path;
        table::ReadTableHeader();
        table::ComputeFieldOffsets();
        table::ChooseCodePage(given);
    }
    std::string Write(const dbfwriter::Table& t) {
        const std::string path = dir_ + "/t.dbf";
        EXPECT_TRUE(dbfwriter::WriteFile(path, t));
        return path;
    }
    std::string dir_;
};

// Names of people and places in a page, one a record.
dbfwriter::Table TextTable(const std::vector<std::string>& values, std::uint8_t ldid = 0) {
    dbfwriter::Table t;
    t.LanguageDriver = ldid;
    t.Fields = {{"NAME", 'C', 40, 0}, {"N", 'N', 5, 0}};
    for (std::size_t i = 0; i < values.size(); ++i)
        t.Records.push_back(dbfwriter::RecordOf(t, {values[i], std::to_string(i)}));
    return t;
}

// Russian in CP1251: "Москва", "Санкт-Петербург", "Новосибирск", ...
std::vector<std::string> Cp1251Cities() {
    const std::vector<std::string> cities = {
        "\xCC\xEE\xF1\xEA\xE2\xE0",
        "\xD1\xE0\xED\xEA\xF2-\xCF\xE5\xF2\xE5\xF0\xE1\xF3\xF0\xE3",
        "\xCD\xEE\xE2\xEE\xF1\xE8\xE1\xE8\xF0\xF1\xEA",
        "\xC5\xEA\xE0\xF2\xE5\xF0\xE8\xED\xE1\xF3\xF0\xE3",
        "\xCA\xE0\xE7\xE0\xED\xFC",
        "\xCD\xE8\xE6\xED\xE8\xE9 \xCD\xEE\xE2\xE3\xEE\xF0\xEE\xE4",
        "\xD7\xE5\xEB\xFF\xE1\xE8\xED\xF1\xEA",
        "\xD1\xE0\xEC\xE0\xF0\xE0",
        "\xCE\xEC\xF1\xEA",
        "\xD0\xEE\xF1\xF2\xEE\xE2-\xED\xE0-\xC4\xEE\xED\xF3"};
    std::vector<std::string> many;
    for (int i = 0; i < 20; ++i)
        many.insert(many.end(), cities.begin(), cities.end());
    return many;
}

TEST_F(Guess, NamesAPageOnlyWhereNothingDeclaresOneAndTellsItReliably) {
    struct Case {
        const char* what;
        dbfwriter::Table table;
        const char* given;
        const char* name;
        CodePageSource source;
        const char* label;
    };
    const Case cases[] = {
        {"Russian in CP1251, nothing declared", TextTable(Cp1251Cities()), "", "CP1251",
         CodePageSource::Guess, "CP1251 (guessed)"},
        {"the same under an LDID: the LDID decides", TextTable(Cp1251Cities(), 0x26), "", "CP866",
         CodePageSource::LanguageDriver, "CP866 (LDID 0x26)"},
        {"the same with --encoding", TextTable(Cp1251Cities()), "437", "CP437",
         CodePageSource::Option, ""},
        // Two letters are too few to tell a script by.
        // uchardet reads these as Greek: too few bytes for a one-byte page.
        {"box drawing of code page 437",
         TextTable({"\xC9\xCD\xBB top", "\xBA \xBA Z\x81rich", "\xC8\xCD\xBC"}), "", "CP437",
         CodePageSource::Default, ""},
        {"a few bytes above 0x7F", TextTable({"\xCC\xEE", "plain"}), "", "CP437",
         CodePageSource::Default, ""},
        // Latin text in CP1252 is left to code page 437, as before.
        {"French in CP1252",
         TextTable({"Cr\xE8me br\xFBl\xE9"
                    "e",
                    "Ch\xE2"
                    "teau",
                    "P\xE2t\xE9 de canard", "\xC9l\xE8ve",
                    "Fa\xE7"
                    "ade",
                    "Gar\xE7on", "No\xEBl", "H\xF4tel"}),
         "", "CP437", CodePageSource::Default, ""},
        {"UTF-8 text is the look's",
         TextTable({"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"}), "", "UTF-8",
         CodePageSource::Data, "UTF-8 (data)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Choose(Write(c.table), c.given);
        EXPECT_EQ(CodePage.Name.View(), c.name);
        EXPECT_EQ(CodePage.Source, c.source);
        EXPECT_EQ(table::CodePageLabel().View(), c.label);
        EXPECT_EQ(runtime::PendingIOResult(), 0);
    }
}

// Every real table: where a .cpg or the language driver declares the page,
// or the text is UTF-8 or ASCII, the page is what it was before the guess;
// the Thai and the Big5 table that declare nothing are guessed right.
TEST_F(Guess, LeavesEveryRealTableItDoesNotNeedAndReadsTheThaiAndBig5Ones) {
    const std::string real = std::string(TABL_SOURCE_DIR) + "/tests/fixtures/real/";
    const std::string samples = std::string(TABL_SOURCE_DIR) + "/../shared/samples/dialects/";
    struct Case {
        std::string path;
        const char* name;
        CodePageSource source;
        // A value as UTF-8 that the page must give (empty: none checked).
        const char* text;
    };
    const Case cases[] = {
        {real + "cpg852_cp1250.dbf", "CP852", CodePageSource::CpgFile, ""},
        {real + "cpg_latin1.dbf", "ISO-8859-1", CodePageSource::CpgFile, "København"},
        {real + "cpg_utf8_ascii.dbf", "UTF-8", CodePageSource::CpgFile, ""},
        {real + "dbase_03.dbf", "CP437", CodePageSource::Default, ""},
        {real + "dbase_03_fixed.dbf", "CP437", CodePageSource::Default, ""},
        {real + "dbase_31.dbf", "CP1252", CodePageSource::LanguageDriver, ""},
        {real + "dbase_83.dbf", "CP437", CodePageSource::Default, ""},
        {real + "dbase_8b.dbf", "CP437", CodePageSource::Default, ""},
        {real + "dbase_8b_missing_memo.dbf", "CP437", CodePageSource::Default, ""},
        {real + "dbase_currency.dbf", "CP874", CodePageSource::LanguageDriver, ""},
        {real + "dbase_not_latin1.dbf", "CP950", CodePageSource::Guess, "約克夏"},
        {real + "ldid13_ascii.dbf", "CP932", CodePageSource::LanguageDriver, ""},
        {real + "ldid57_latin1.dbf", "CP1252", CodePageSource::LanguageDriver, "Paraná"},
        {real + "undeclared_cp1252.dbf", "CP437", CodePageSource::Default, ""},
        {real + "undeclared_cp437.dbf", "CP437", CodePageSource::Default, "Zürich"},
        {real + "undeclared_utf8.dbf", "UTF-8", CodePageSource::Data, "Dalälven"},
        {real + "vfp9_30.dbf", "CP1252", CodePageSource::LanguageDriver, ""},
        {real + "vfp9_30_memo.dbf", "CP1252", CodePageSource::LanguageDriver, ""},
        {real + "vfp9_memo_bs1.dbf", "CP1252", CodePageSource::LanguageDriver, ""},
        {real + "PYACFL.DBF", "CP437", CodePageSource::Default, ""},
        {samples + "WSPMST.DBF", "CP874", CodePageSource::Guess, "รองเท้า"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (!std::filesystem::exists(c.path))
            continue; // the shared samples are not beside every clone
        Choose(c.path);
        EXPECT_EQ(CodePage.Name.View(), c.name);
        EXPECT_EQ(CodePage.Source, c.source);
        if (*c.text == '\0')
            continue;
        bool seen = false;
        for (std::int32_t r = 1; r <= table::TableHeader.RecordCount && !seen; ++r) {
            table::ReadRecord(r);
            const std::string record(reinterpret_cast<const char*>(table::RecordBuffer.data() + 1),
                                     static_cast<std::size_t>(table::TableHeader.RecordLength));
            seen = Utf8Of(record).find(c.text) != std::string::npos;
        }
        EXPECT_TRUE(seen) << c.text;
    }
}

} // namespace
