// The page in the table's own code page: field text decoded into the
// columns the field takes, wide characters and what does not decode, the
// flow of a wide field over its rows, the headings, the title's name, the
// structure list's heading and the deleted records' rows.

#include <cstdint>
#include <string>
#include <vector>

#include "browser_fixture.h"
#include "table/codepage.h"

namespace {

using browser_test::BrowserTest;
using browser_test::Padded;

// Row as UTF-8 without the blanks at its end.
std::string Row(int row) {
    std::string s = screen::readback::DumpText(row, row);
    s.pop_back();
    return s.erase(s.find_last_not_of(' ') + 1);
}

dbfwriter::Table OneField(std::uint8_t length, std::vector<std::string> values,
                          std::string name = "TEXT") {
    dbfwriter::Table t;
    t.Fields = {{name, 'C', length, 0}, {"END", 'C', 3, 0}};
    for (const std::string& v : values)
        t.Records.push_back(dbfwriter::RecordOf(t, {v, "end"}));
    return t;
}

class CodePagePage : public BrowserTest {
  protected:
    void Use(const char* page) {
        ASSERT_TRUE(table::UseCodePage(page, table::CodePageSource::Option)) << page;
    }
};

TEST_F(CodePagePage, FieldsKeepTheirColumnsWhateverTheirCharacters) {
    struct Case {
        const char* page;
        std::string stored; // a field of 8 bytes, then "end"
        std::string shown;  // the row, "end" in column 10
    };
    const Case cases[] = {
        {"UTF-8", "M\xC3\xBCller", "M\u00FCller   end"}, // 2-byte
        {"UTF-8",
         "\xE2\x82\xAC"
         "5",
         "\u20AC5       end"}, // 3-byte
        {"UTF-8",
         "\xF0\x9F\x98\x80"
         "ab",
         "\U0001F600ab     end"},                                      // 4-byte, wide
        {"UTF-8", "\xE6\x97\xA5\xE6\x9C\xAC", "\u65E5\u672C     end"}, // wide, 4 columns
        {"UTF-8", "abc\xE6\x97\xA5\xE6\x9C", "abc\u65E5\uFFFD   end"}, // cut at the end
        {"UTF-8",
         "a\xFF"
         "b\xC3"
         "c",
         "a\uFFFDb\uFFFDc    end"},                                  // ill-formed
        {"CP1252", "\x80 \x81 \xE9", "\u20AC \uFFFD \u00E9    end"}, // undefined byte
        {"CP866", "\x8C\xAE\xE1\xAA\xA2\xA0", "\u041C\u043E\u0441\u043A\u0432\u0430   end"},
        {"CP932", "\x93\xFA\x96\x7B\xB1", "\u65E5\u672C\uFF71    end"}, // a half-width kana
        {"CP1251", std::string("\x01\x7F\xC0", 3), "\u263A\u2302\u0410      end"}, // controls
        {"CP437", "\xC9\xCD\xBB\x81", "\u2554\u2550\u2557\u00FC     end"},
    };
    for (const Case& c : cases) {
        Reopen(OneField(8, {c.stored}));
        Use(c.page);
        DrawPage();
        EXPECT_EQ(Row(3), c.shown) << c.page << " " << c.stored;
    }
}

TEST_F(CodePagePage, AWideFieldFlowsOverItsRowsAndNoWideCharacterIsSplit) {
    // 255 bytes over four rows: 79 letters and a wide character at the end
    // of the first row, which moves to the second and leaves column 80 blank.
    std::string stored = std::string(79, 'a') + "\xE6\x97\xA5" + std::string(77, 'b') +
                         "\xE6\x97\xA5\xE6\x97\xA5" + std::string(80, 'c') + "\xE6\x97\xA5" +
                         std::string(7, 'd');
    ASSERT_EQ(stored.size(), 255u);
    dbfwriter::Table t;
    t.Fields = {{"WIDE", 'C', 255, 0}};
    t.Records = {stored, stored};
    Reopen(t);
    Use("UTF-8");
    DrawPage();
    EXPECT_EQ(Row(3), std::string(79, 'a'));
    // The second row ends with a wide character that moves on as well.
    EXPECT_EQ(Row(4), "\u65E5" + std::string(77, 'b'));
    EXPECT_EQ(Row(5), "\u65E5\u65E5" + std::string(76, 'c'));
    EXPECT_EQ(Row(6), "cccc\u65E5" + std::string(7, 'd'));
    for (int row : {3, 4})
        EXPECT_EQ(screen::readback::GlyphAt(row, 80).Char, U' ') << "row " << row;
    EXPECT_EQ(screen::readback::GlyphAt(4, 1).Width, 2);
    EXPECT_EQ(Row(7), std::string(79, 'a')); // the next record starts its own rows
}

TEST_F(CodePagePage, HeadingsShowDecodedNamesPaddedToTheirWidthInBytes) {
    struct Case {
        const char* page;
        std::string name;
        std::uint8_t length;
        std::string heading; // row 2 as far as the END heading
    };
    const Case cases[] = {
        {"UTF-8", "N\xC3\x84ME", 8, "N\u00C4ME---- END"}, // 5 bytes, 4 columns
        {"UTF-8", "\xC3\x84\xC3\x96\xC3\x9C", 3,
         "\u00C4\u00D6\u00DC--- END"}, // name wider than the field
        {"CP1251", "\xC8\xCC\xDF", 5, "\u0418\u041C\u042F-- END"},
        {"UTF-8", "\xE6\x97\xA5\xE4\xBB\x98", 8, "\u65E5\u4ED8---- END"}, // wide: 4 columns of 6
    };
    for (const Case& c : cases) {
        Reopen(OneField(c.length, {"x"}, c.name));
        Use(c.page);
        DrawPage();
        EXPECT_EQ(Row(2), c.heading) << c.page;
        // The second heading stands above its column.
        EXPECT_EQ(Row(3).substr(std::max<std::size_t>(c.length, c.name.size()) + 1), "end")
            << c.page;
    }
}

TEST_F(CodePagePage, TheTitleShowsTwelveCharactersOfTheFileName) {
    struct Case {
        std::string name; // TableName as the start-up sets it
        std::string shown;
    };
    const Case cases[] = {
        {"M\xC3\x9CLLER.DBF", "M\u00DCLLER.DBF"},
        {"STRA\xC3\x9F"
         "E-DATEN.DBF",
         "STRA\u00DFE-DATEN"},
        {"CAF\x84.DBF", "CAF\uFFFD.DBF"},
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE8\xA1\xA8\xE3\x81\xA7\xE3\x81\x99",
         "\u65E5\u672C\u8A9E\u306E\u8868\u3067"}, // 7 wide characters: 6 fit 12 columns
    };
    for (const Case& c : cases) {
        Reopen(OneField(8, {"x"}));
        browser::TableName.Assign(browser::CutToCharacters(c.name, 12));
        DrawPage();
        const std::string mark = " \u25BA ";
        EXPECT_EQ(Row(1).substr(0, mark.size()), mark) << c.shown;
        EXPECT_EQ(Row(1).substr(mark.size(), c.shown.size()), c.shown);
        // The left-pointing mark stays in column 17.
        EXPECT_EQ(screen::readback::GlyphAt(1, 17).Char, U'\u25C4') << c.shown;
    }
    EXPECT_EQ(browser::CutToCharacters("ABCDEFGHIJKLMNOP", 12), "ABCDEFGHIJKL");
    EXPECT_EQ(browser::CutToCharacters("\xC3\xA9\xFF\xC3", 2), "\xC3\xA9\xFF");
}

TEST_F(CodePagePage, DeletedRecordsShowInTheirOwnAttributeInBothSets) {
    dbfwriter::Table t = OneField(8, {"live", "gone", "live"});
    t.Deleted = {false, true, false};
    for (bool mono : {false, true}) {
        Reopen(t);
        if (mono)
            browser::ScreenAttrs = browser::MonoAttrs;
        DrawPage();
        EXPECT_EQ(screen::readback::DumpAttrs(3), mono ? "1-80:07" : "1-80:1E");
        EXPECT_EQ(screen::readback::DumpAttrs(4), mono ? "1-80:01" : "1-80:17");
        EXPECT_EQ(Row(4), "gone     end"); // the text and its place kept
        EXPECT_EQ(screen::readback::DumpAttrs(5), mono ? "1-80:07" : "1-80:1E");
    }
}

TEST_F(CodePagePage, TheStructureListNamesTheCodePageAndItsSource) {
    struct Case {
        const char* page;
        table::CodePageSource source;
        std::string row2; // right of the design's heading
        std::string name; // the name's bytes N C3 84 M E as the page reads them
    };
    const Case cases[] = {
        {"CP437", table::CodePageSource::Default, "", "N\u251C\u00E4ME"},
        {"CP437", table::CodePageSource::LanguageDriver, "", "N\u251C\u00E4ME"},
        {"CP1252", table::CodePageSource::Option, "  CP1252 (--encoding)", "N\u00C3\u201EME"},
        {"UTF-8", table::CodePageSource::CpgFile, "  UTF-8 (.cpg)", "N\u00C4ME"},
        {"UTF-8", table::CodePageSource::Data, "  UTF-8 (data)", "N\u00C4ME"},
    };
    for (const Case& c : cases) {
        Reopen(OneField(8, {"x"}, "N\xC3\x84ME"));
        ASSERT_TRUE(table::UseCodePage(c.page, c.source));
        screen::headless::PushKeys({browser_test::KeyEsc});
        browser::StructureView(state_, false);
        EXPECT_EQ(Row(2), " No.      Name       Type     Length  Decimals" + c.row2) << c.page;
        EXPECT_EQ(Row(3).substr(7, c.name.size()), c.name) << c.page;
    }
}

} // namespace
