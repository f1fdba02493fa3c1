// The code page seeds: tables in their own code pages with a .cpg of each
// form, each --encoding, a language driver, the look at the data, and
// searches for text of the table's page and for a character it lacks.
#include "fuzz/corpus_internal.h"

namespace fuzzcorpus {

using fuzzsession::Choices;
using fuzzsession::Encoding;
using fuzzsession::SessionEnd;

namespace {

// A search for a word of the table's page, pasted, and one for a
// character the page lacks.
Script PasteScript(std::string_view word, std::string_view missing) {
    using namespace fuzzsession;
    Script s;
    s += Prompt(StepFind, Group().Paste(word).Enter());
    s.Step(StepFindAgain);
    s += Prompt(StepFindBack, Group().Paste(word).Enter());
    s += Prompt(StepFind, Group().Paste(missing).Enter());
    s += Prompt(StepGoTo, Group().Typed("30").Enter());
    return s;
}

// PasteScript's searches under the --encoding Code.
Choices Finding(std::string_view word, std::string_view missing, Encoding code = Encoding::None) {
    Choices c = WithScript(PasteScript(word, missing));
    c.Code = code;
    return c;
}

// A seed of the family: its choices, its table and the code page label
// the session ends with ("" for code page 437, which has none).
struct PageSeed {
    const char* Name;
    fuzzsession::Choices Choices;
    const std::string& Table;
    SessionEnd End;
    const char* Label;
};

} // namespace

void CodePageSeeds(std::vector<Seed>& seeds) {
    const std::string utf8 = PageBytes("UTF-8", Utf8Words);
    const std::string cp1252 = PageBytes("CP1252", LatinWords);
    const std::string cp1251 = PageBytes("CP1251", CyrillicWords);
    const std::string cp866 = PageBytes("CP866", CyrillicWords);
    const std::string koi8 = PageBytes("KOI8-R", CyrillicWords);
    const std::string iso5 = PageBytes("ISO-8859-5", SerbianWords);
    const std::string cp932 = PageBytes("CP932", JapaneseWords);
    const std::string cp437 = PageBytes("CP437", Cp437Words);
    const std::string cp1251Ldid = PageBytes("CP1251", CyrillicWords, 0x65);
    const std::string cp1252Ldid = PageBytes("CP1252", LatinWords, 0x57);
    const std::string thai = PageBytes("CP874", ThaiWords);
    const std::string big5 = PageBytes("CP950", ChineseWords);
    // Mazovia is no iconv page: code page 437's bytes of "Niño" read "Nińo".
    const std::string mazovia = PageBytes("CP437", Cp437Words, 0x69);
    // More Thai text than the guess's 8 KiB sample holds: 300 records of
    // 250 bytes cut from the words' lines.
    const dbfwriter::Table words = dbfwriter::PageTable("CP874", ThaiWords);
    std::string line;
    for (const std::string& record : words.Records)
        line += record.substr(0, 40);
    dbfwriter::Table many;
    many.Fields = {{"TEXT", 'C', 250, 0}};
    for (std::size_t r = 0; r < 300; ++r)
        many.Records.push_back(dbfwriter::RecordOf(many, {line.substr(r * 40 % 900, 250)}));
    const std::string manyThai = dbfwriter::Bytes(many);
    const SessionEnd page = SessionEnd::Browsed;
    const SessionEnd refused = SessionEnd::Reported;

    const std::vector<PageSeed> family = {
        // A .cpg of each form.
        {"cpg-utf8", WithCpg("UTF-8\n"), utf8, page, "UTF-8 (.cpg)"},
        {"cpg-bom", WithCpg("\xEF\xBB\xBF utf8 \r\n"), utf8, page, "UTF-8 (.cpg)"},
        {"cpg-1251", WithCpg("1251"), cp1251, page, "CP1251 (.cpg)"},
        {"cpg-ansi", WithCpg("ANSI 1252\r\nsecond line"), cp1252, page, "CP1252 (.cpg)"},
        {"cpg-8859", WithCpg("8859-5"), iso5, page, "ISO-8859-5 (.cpg)"},
        {"cpg-koi8", WithCpg("koi8-r\n"), koi8, page, "KOI8-R (.cpg)"},
        {"cpg-oem", WithCpg("OEM"), cp437, page, ""},
        {"cpg-empty", WithCpg(""), utf8, page, "UTF-8 (data)"},
        // A .cpg that declares nothing: the guess reads the Cyrillic text.
        {"cpg-long", WithCpg(std::string(70, '1')), cp1251, page, "CP1251 (guessed)"},
        {"cpg-binary", WithCpg(std::string("\x00\xFF\x1A\x80", 4)), cp866, page, "CP866 (guessed)"},
        {"cpg-and-option", WithCpg("UTF-8", Encoding::Cp866), cp866, page, "CP866 (--encoding)"},
        {"cpg-over-ldid", WithCpg("1251"), cp1251Ldid, page, "CP1251 (.cpg)"},
        // Each --encoding.
        {"enc-none", WithEncoding(Encoding::None), cp437, page, ""},
        {"enc-auto", WithEncoding(Encoding::Auto), utf8, page, "UTF-8 (data)"},
        {"enc-utf8", WithEncoding(Encoding::Utf8), utf8, page, "UTF-8 (--encoding)"},
        {"enc-cp1252", WithEncoding(Encoding::Cp1252), cp1252, page, "CP1252 (--encoding)"},
        {"enc-cp866", WithEncoding(Encoding::Cp866), cp866, page, "CP866 (--encoding)"},
        {"enc-cp932", WithEncoding(Encoding::Cp932), cp932, page, "CP932 (--encoding)"},
        {"enc-cp437", WithEncoding(Encoding::Cp437), utf8, page, ""},
        {"enc-iso8859-5", WithEncoding(Encoding::Iso8859_5), iso5, page, "ISO-8859-5 (--encoding)"},
        {"enc-koi8r", WithEncoding(Encoding::Koi8R), koi8, page, "KOI8-R (--encoding)"},
        {"enc-raw-number", WithEncoding(Encoding::Raw, "1251"), cp1251, page,
         "CP1251 (--encoding)"},
        {"enc-raw-auto", WithEncoding(Encoding::Raw, "AUTO"), utf8, page, "UTF-8 (data)"},
        {"enc-raw-unknown", WithEncoding(Encoding::Raw, "no such page"), cp437, refused, ""},
        {"enc-raw-utf16", WithEncoding(Encoding::Raw, "UTF-16"), cp437, refused, ""},
        // The language driver, and the look at the data.
        {"ldid-1252", {}, cp1252Ldid, page, "CP1252 (LDID 0x57)"},
        {"data-utf8", {}, utf8, page, "UTF-8 (data)"},
        // Find in the table's own page.
        {"find-cp866", Finding("Москва", "東", Encoding::Cp866), cp866, page, "CP866 (--encoding)"},
        {"find-cp932", Finding("大阪", "Ж", Encoding::Cp932), cp932, page, "CP932 (--encoding)"},
        {"find-utf8", Finding("zürich", "Ж"), utf8, page, "UTF-8 (data)"},
        {"find-cp437", Finding("STRASSE", "Ж"), cp437, page, ""},
        // The guess where nothing declares the page, and where something does.
        {"guess-thai", {}, thai, page, "CP874 (guessed)"},
        {"guess-big5", Finding("高雄縣", "Ж"), big5, page, "CP950 (guessed)"},
        {"guess-cyrillic-866", {}, cp866, page, "CP866 (guessed)"},
        {"guess-under-ldid", {}, cp1251Ldid, page, "CP866 (LDID 0x65)"},
        {"guess-under-option", WithEncoding(Encoding::Cp437), thai, page, ""},
        {"guess-latin-stays-437", {}, cp1252, page, ""},
        {"guess-sample-full", {}, manyThai, page, "CP874 (guessed)"},
        // Mazovia by its language driver, a table of Tabulon's own.
        {"ldid-mazovia", Finding("nińo", "Ж"), mazovia, page, "CP620 (LDID 0x69)"},
    };
    for (const PageSeed& s : family)
        seeds.push_back(SeedOf(s.Name, s.Choices, s.Table, s.End, s.Label));
}

} // namespace fuzzcorpus
