// The seeds of the fuzzer: well-formed tables of every field type and width
// class and each damaged kind of the reliability suite, as sessions of no
// choices; then tables in their own code pages with a .cpg, each --encoding
// and a language driver, key scripts through every prompt, and sessions at
// other screen sizes with resizes.
#include "fuzz/corpus.h"

#include <cstdint>
#include <cstdio>
#include <iconv.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/session.h"
#include "tests/reliability/malformed_cases.h"
#include "tools/dbfwriter.h"

namespace fuzzcorpus {

using fuzzsession::Choices;
using fuzzsession::Encoding;
using fuzzsession::SessionEnd;

namespace {

// --- Tables

// UTF-8 text in a code page through iconv; empty when it has no such text.
std::string InPage(std::string_view utf8, const char* page) {
    iconv_t cd = iconv_open(page, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    std::string out(utf8.size() * 4, '\0');
    char* from = const_cast<char*>(utf8.data());
    std::size_t fromLeft = utf8.size();
    char* to = out.data();
    std::size_t toLeft = out.size();
    const bool done = iconv(cd, &from, &fromLeft, &to, &toLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (!done)
        return {};
    out.resize(out.size() - toLeft);
    return out;
}

// The five field types over 40 records.
dbfwriter::Table MixedTable() {
    auto t = reliability::BaseTable();
    for (int r = 0; r < 40; ++r)
        t.Records.push_back(dbfwriter::RecordOf(
            t, {"Item " + std::to_string(r), std::to_string(r * 3.5),
                "2024010" + std::to_string(r % 10), std::string(1, "TF?"[r % 3]), ""}));
    return t;
}

// One field of each type in each width class: up to 80, 81-160, 161-240,
// 241-255, and of no width.
std::vector<dbfwriter::Table> ValidTables() {
    std::vector<dbfwriter::Table> tables;
    for (char type : {'C', 'D', 'L', 'M', 'N'}) {
        for (int width : {0, 1, 8, 10, 80, 81, 160, 161, 240, 241, 255}) {
            dbfwriter::Table t;
            t.Fields = {{std::string(1, type) + std::to_string(width), type,
                         static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width / 4)}};
            for (int r = 1; r <= 25; ++r)
                t.Records.push_back(dbfwriter::RecordOf(t, {std::to_string(r * 1234567)}));
            tables.push_back(t);
        }
    }
    tables.push_back(MixedTable());
    tables.push_back(reliability::WideTable(30, 10, 'w'));
    tables.push_back(reliability::WideTable(200, 3, 'n'));
    tables.push_back(reliability::NumberedTable(100));
    return tables;
}

// Thirty records of words of one code page (given in UTF-8), the words'
// bytes in that page, a number and a date; the header's byte 29 is Ldid.
std::string PageTable(const char* page, const std::vector<std::string_view>& words,
                      std::uint8_t ldid = 0) {
    dbfwriter::Table t;
    t.Fields = {{"NAME", 'C', 24, 0}, {"CITY", 'C', 16, 0}, {"N", 'N', 6, 0}, {"SEEN", 'D', 8, 0}};
    for (int r = 0; r < 30; ++r) {
        const std::string word = InPage(words[static_cast<std::size_t>(r) % words.size()], page);
        const std::string other =
            InPage(words[static_cast<std::size_t>(r + 1) % words.size()], page);
        t.Records.push_back(dbfwriter::RecordOf(
            t, {word + " " + std::to_string(r), other, std::to_string(r * 7),
                "199" + std::to_string(r % 10) + "0" + std::to_string(r % 9 + 1) + "15"}));
    }
    std::string bytes = dbfwriter::Bytes(t);
    bytes[29] = static_cast<char>(ldid);
    return bytes;
}

const std::vector<std::string_view> LatinWords = {"Zürich", "Café", "Ångström", "Øre", "Señor"};
const std::vector<std::string_view> CyrillicWords = {"Москва", "Самара", "Тверь", "Новосибирск"};
const std::vector<std::string_view> SerbianWords = {"Москва", "Београд", "София", "Ђаково"};
const std::vector<std::string_view> JapaneseWords = {"東京", "大阪", "ｶﾀｶﾅ", "名古屋"};
const std::vector<std::string_view> Cp437Words = {"Café", "Straße", "½ ¼", "Niño"};
const std::vector<std::string_view> Utf8Words = {"Zürich", "Москва", "東京", "Ελλάδα", "naïve"};

// An empty table: fields and no records.
std::string EmptyTable() {
    auto t = reliability::BaseTable();
    t.Records.clear();
    return dbfwriter::Bytes(t);
}

// --- Key scripts

struct Script {
    std::string Bytes;

    Script& Step(fuzzsession::Step step, bool lower = false) {
        Bytes.push_back(static_cast<char>(step | (lower ? fuzzsession::LowerCase : 0)));
        return *this;
    }
    Script& Resize(int cols, int rows) {
        Step(fuzzsession::StepResize);
        Bytes.push_back(static_cast<char>(cols));
        Bytes.push_back(static_cast<char>(rows));
        return *this;
    }
    Script& Word(std::uint16_t word) {
        Step(fuzzsession::StepKey);
        Bytes.push_back(static_cast<char>(word >> 8));
        Bytes.push_back(static_cast<char>(word & 0xFF));
        return *this;
    }
    Script& operator+=(const Script& more) {
        Bytes += more.Bytes;
        return *this;
    }
};

// The group after a letter step: its keys.
struct Group {
    std::string Bytes;
    int Keys = 0;

    Group& Key(fuzzsession::GroupKey key) {
        Bytes.push_back(static_cast<char>(key));
        ++Keys;
        return *this;
    }
    Group& Typed(std::string_view cp437) {
        Key(fuzzsession::KeyTyped);
        Bytes.push_back(static_cast<char>(cp437.size() - 1));
        Bytes += cp437;
        return *this;
    }
    Group& Paste(std::string_view utf8) {
        Key(fuzzsession::KeyPaste);
        Bytes.push_back(static_cast<char>(utf8.size() - 1));
        Bytes += utf8;
        return *this;
    }
    Group& Move(fuzzsession::Step step) {
        Key(fuzzsession::KeyMove);
        Bytes.push_back(static_cast<char>(step));
        return *this;
    }
    Group& Resize(int cols, int rows) {
        Key(fuzzsession::KeyResize);
        Bytes.push_back(static_cast<char>(cols));
        Bytes.push_back(static_cast<char>(rows));
        return *this;
    }
    Group& Word(std::uint16_t word) {
        Key(fuzzsession::KeyWord);
        Bytes.push_back(static_cast<char>(word >> 8));
        Bytes.push_back(static_cast<char>(word & 0xFF));
        return *this;
    }
    Group& Enter() { return Key(fuzzsession::KeyEnter); }
    Group& Esc() { return Key(fuzzsession::KeyEsc); }
};

// A letter step ("S", "G", "/", "?") and its group.
Script Prompt(fuzzsession::Step step, const Group& group, bool lower = false) {
    Script s;
    s.Step(step, lower);
    s.Bytes.push_back(static_cast<char>(group.Keys));
    s.Bytes += group.Bytes;
    return s;
}

Script GoToScript() {
    using namespace fuzzsession;
    Script s;
    s += Prompt(StepGoTo, Group().Typed("25").Enter());
    s += Prompt(StepGoTo, Group().Typed("0").Enter());
    s += Prompt(StepGoTo, Group().Typed("1").Esc().Typed("2").Enter());
    s += Prompt(StepGoTo, Group().Enter());
    s += Prompt(StepGoTo, Group().Typed("99999999999").Enter(), true);
    s += Prompt(StepGoTo, Group().Typed("7x").Key(KeyBackspace).Typed("3").Enter());
    s += Prompt(StepGoTo, Group().Typed("12").Key(KeyCtrlU).Typed("40").Key(KeyDelete).Enter());
    s += Prompt(StepGoTo, Group().Typed("3"));
    s.Step(StepCtrlRight).Step(StepDown);
    s += Prompt(StepGoTo, Group().Paste("3\n9").Enter());
    return s;
}

Script FindScript() {
    using namespace fuzzsession;
    Script s;
    s.Step(StepFindAgain);
    s += Prompt(StepFind, Group().Enter());
    s += Prompt(StepFind, Group().Typed("item 3").Enter());
    s.Step(StepFindAgain).Step(StepFindAgain, true);
    s += Prompt(StepFindBack, Group().Typed("ITEM 1").Enter());
    s.Step(StepFindAgain).Step(StepPgDn);
    s += Prompt(StepFind, Group().Enter());
    s += Prompt(StepFind, Group().Typed("zzz").Enter(), true);
    s += Prompt(StepFind, Group().Typed("Item").Esc().Typed("x").Enter());
    s += Prompt(StepFind, Group().Typed("01/05/24").Enter());
    s += Prompt(StepFindBack, Group().Paste("Bellows").Key(KeyBackspace).Enter(), true);
    s += Prompt(StepFind, Group().Paste("\xE2\x82\xAC\xFF").Enter());
    s += Prompt(StepStructure, Group().Move(StepDown).Move(StepPgDn).Word(0x3B00).Esc());
    s += Prompt(StepStructure, Group().Move(StepEnd).Typed("q"), true);
    s.Word(0x0041).Word(0x3B00).Step(StepCtrlEnd);
    s += Prompt(StepFindBack, Group().Typed("Anvil").Enter());
    s.Word(0x1071);
    return s;
}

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

Seed SeedOf(std::string name, const Choices& c, std::string_view table,
            SessionEnd end = SessionEnd::Browsed, std::optional<std::string> label = {},
            int cols = 0, int rows = 0) {
    return {std::move(name), fuzzsession::InputOf(c, table), end, std::move(label), cols, rows};
}

Choices WithCpg(std::string_view cpg, Encoding code = Encoding::None) {
    Choices c;
    c.Flags = fuzzsession::FlagCpg;
    c.Cpg = cpg;
    c.Code = code;
    return c;
}

Choices WithEncoding(Encoding code, std::string_view raw = {}) {
    Choices c;
    c.Code = code;
    c.RawName = raw;
    return c;
}

Choices WithScript(const Script& s, std::uint8_t flags = 0) {
    Choices c;
    c.Flags = flags;
    c.Script = s.Bytes;
    return c;
}

Choices Fitted(int cols, int rows, const Script& s = {}, int ending = 0) {
    Choices c = WithScript(
        s, static_cast<std::uint8_t>(fuzzsession::FlagFit | ending << fuzzsession::EndingShift));
    c.Cols = static_cast<std::uint8_t>(cols);
    c.Rows = static_cast<std::uint8_t>(rows);
    return c;
}

void CodePageSeeds(std::vector<Seed>& seeds) {
    const std::string utf8 = PageTable("UTF-8", Utf8Words);
    const std::string cp1252 = PageTable("CP1252", LatinWords);
    const std::string cp1251 = PageTable("CP1251", CyrillicWords);
    const std::string cp866 = PageTable("CP866", CyrillicWords);
    const std::string koi8 = PageTable("KOI8-R", CyrillicWords);
    const std::string iso5 = PageTable("ISO-8859-5", SerbianWords);
    const std::string cp932 = PageTable("CP932", JapaneseWords);
    const std::string cp437 = PageTable("CP437", Cp437Words);

    // A .cpg of each form.
    seeds.push_back(
        SeedOf("cpg-utf8", WithCpg("UTF-8\n"), utf8, SessionEnd::Browsed, "UTF-8 (.cpg)"));
    seeds.push_back(SeedOf("cpg-bom", WithCpg("\xEF\xBB\xBF utf8 \r\n"), utf8, SessionEnd::Browsed,
                           "UTF-8 (.cpg)"));
    seeds.push_back(
        SeedOf("cpg-1251", WithCpg("1251"), cp1251, SessionEnd::Browsed, "CP1251 (.cpg)"));
    seeds.push_back(SeedOf("cpg-ansi", WithCpg("ANSI 1252\r\nsecond line"), cp1252,
                           SessionEnd::Browsed, "CP1252 (.cpg)"));
    seeds.push_back(
        SeedOf("cpg-8859", WithCpg("8859-5"), iso5, SessionEnd::Browsed, "ISO-8859-5 (.cpg)"));
    seeds.push_back(
        SeedOf("cpg-koi8", WithCpg("koi8-r\n"), koi8, SessionEnd::Browsed, "KOI8-R (.cpg)"));
    seeds.push_back(SeedOf("cpg-oem", WithCpg("OEM"), cp437, SessionEnd::Browsed, ""));
    seeds.push_back(SeedOf("cpg-empty", WithCpg(""), utf8, SessionEnd::Browsed, "UTF-8 (data)"));
    seeds.push_back(
        SeedOf("cpg-long", WithCpg(std::string(70, '1')), cp1251, SessionEnd::Browsed, ""));
    seeds.push_back(SeedOf("cpg-binary", WithCpg(std::string("\x00\xFF\x1A\x80", 4)), cp866,
                           SessionEnd::Browsed, ""));
    seeds.push_back(SeedOf("cpg-and-option", WithCpg("UTF-8", Encoding::Cp866), cp866,
                           SessionEnd::Browsed, "CP866 (--encoding)"));
    seeds.push_back(SeedOf("cpg-over-ldid", WithCpg("1251"),
                           PageTable("CP1251", CyrillicWords, 0x65), SessionEnd::Browsed,
                           "CP1251 (.cpg)"));

    // Each --encoding.
    seeds.push_back(
        SeedOf("enc-none", WithEncoding(Encoding::None), cp437, SessionEnd::Browsed, ""));
    seeds.push_back(SeedOf("enc-auto", WithEncoding(Encoding::Auto), utf8, SessionEnd::Browsed,
                           "UTF-8 (data)"));
    seeds.push_back(SeedOf("enc-utf8", WithEncoding(Encoding::Utf8), utf8, SessionEnd::Browsed,
                           "UTF-8 (--encoding)"));
    seeds.push_back(SeedOf("enc-cp1252", WithEncoding(Encoding::Cp1252), cp1252,
                           SessionEnd::Browsed, "CP1252 (--encoding)"));
    seeds.push_back(SeedOf("enc-cp866", WithEncoding(Encoding::Cp866), cp866, SessionEnd::Browsed,
                           "CP866 (--encoding)"));
    seeds.push_back(SeedOf("enc-cp932", WithEncoding(Encoding::Cp932), cp932, SessionEnd::Browsed,
                           "CP932 (--encoding)"));
    seeds.push_back(
        SeedOf("enc-cp437", WithEncoding(Encoding::Cp437), utf8, SessionEnd::Browsed, ""));
    seeds.push_back(SeedOf("enc-iso8859-5", WithEncoding(Encoding::Iso8859_5), iso5,
                           SessionEnd::Browsed, "ISO-8859-5 (--encoding)"));
    seeds.push_back(SeedOf("enc-koi8r", WithEncoding(Encoding::Koi8R), koi8, SessionEnd::Browsed,
                           "KOI8-R (--encoding)"));
    seeds.push_back(SeedOf("enc-raw-number", WithEncoding(Encoding::Raw, "1251"), cp1251,
                           SessionEnd::Browsed, "CP1251 (--encoding)"));
    seeds.push_back(SeedOf("enc-raw-auto", WithEncoding(Encoding::Raw, "AUTO"), utf8,
                           SessionEnd::Browsed, "UTF-8 (data)"));
    seeds.push_back(SeedOf("enc-raw-unknown", WithEncoding(Encoding::Raw, "no such page"), cp437,
                           SessionEnd::Reported, ""));
    seeds.push_back(SeedOf("enc-raw-utf16", WithEncoding(Encoding::Raw, "UTF-16"), cp437,
                           SessionEnd::Reported, ""));

    // The language driver, and the look at the data.
    seeds.push_back(SeedOf("ldid-1252", {}, PageTable("CP1252", LatinWords, 0x57),
                           SessionEnd::Browsed, "CP1252 (LDID 0x57)"));
    seeds.push_back(SeedOf("data-utf8", {}, utf8, SessionEnd::Browsed, "UTF-8 (data)"));

    // Find in the table's own page.
    Choices c = WithScript(PasteScript("Москва", "東"));
    c.Code = Encoding::Cp866;
    seeds.push_back(SeedOf("find-cp866", c, cp866, SessionEnd::Browsed, "CP866 (--encoding)"));
    c = WithScript(PasteScript("大阪", "Ж"));
    c.Code = Encoding::Cp932;
    seeds.push_back(SeedOf("find-cp932", c, cp932, SessionEnd::Browsed, "CP932 (--encoding)"));
    c = WithScript(PasteScript("zürich", "Ж"));
    seeds.push_back(SeedOf("find-utf8", c, utf8, SessionEnd::Browsed, "UTF-8 (data)"));
    c = WithScript(PasteScript("STRASSE", "Ж"));
    seeds.push_back(SeedOf("find-cp437", c, cp437, SessionEnd::Browsed, ""));
}

void ScriptSeeds(std::vector<Seed>& seeds) {
    using namespace fuzzsession;
    const std::string mixed = dbfwriter::Bytes(MixedTable());
    const std::string numbered = dbfwriter::Bytes(reliability::NumberedTable(100));
    seeds.push_back(SeedOf("script-goto", WithScript(GoToScript()), numbered));
    seeds.push_back(SeedOf("script-find", WithScript(FindScript()), mixed));
    seeds.push_back(SeedOf("script-find-wide", WithScript(FindScript()),
                           dbfwriter::Bytes(reliability::WideTable(200, 3, 'n'))));
    Script ends;
    ends.Step(StepDown).Word(0x011B).Step(StepUp);
    seeds.push_back(SeedOf("script-esc", WithScript(ends), mixed));
}

void SizeSeeds(std::vector<Seed>& seeds) {
    using namespace fuzzsession;
    const std::string mixed = dbfwriter::Bytes(MixedTable());
    const std::string numbered = dbfwriter::Bytes(reliability::NumberedTable(100));
    const std::string wide = dbfwriter::Bytes(reliability::WideTable(30, 10, 'w'));
    const std::string utf8 = PageTable("UTF-8", Utf8Words);

    seeds.push_back(SeedOf("fit-132x43", Fitted(132, 43), mixed, SessionEnd::Browsed, {}, 132, 43));
    seeds.push_back(SeedOf("fit-small", Fitted(40, 10), mixed, SessionEnd::Browsed, {}, 80, 25));
    seeds.push_back(SeedOf("fit-255", Fitted(255, 255), wide, SessionEnd::Browsed, {}, 255, 255));

    Script s;
    s.Resize(100, 30).Step(StepDown).Step(StepPgDn).Resize(120, 50).Resize(81, 26);
    s.Step(StepCtrlRight);
    seeds.push_back(
        SeedOf("fit-resizes", Fitted(255, 255, s), wide, SessionEnd::Browsed, {}, 81, 26));

    s = {};
    s += Prompt(StepGoTo, Group().Typed("5").Resize(200, 60).Typed("0").Enter());
    s += Prompt(StepFind, Group().Resize(90, 30).Typed("ROW 9").Enter());
    s.Step(StepFindAgain);
    seeds.push_back(
        SeedOf("fit-prompt", Fitted(80, 25, s), numbered, SessionEnd::Browsed, {}, 90, 30));

    s = {};
    s += Prompt(StepStructure, Group().Move(StepDown).Resize(150, 40).Move(StepPgDn).Esc());
    seeds.push_back(
        SeedOf("fit-structure", Fitted(80, 25, s), mixed, SessionEnd::Browsed, {}, 150, 40));

    s = {};
    s.Resize(20, 5).Step(StepEnd);
    seeds.push_back(
        SeedOf("fit-below", Fitted(160, 50, s), mixed, SessionEnd::Browsed, {}, 80, 25));

    s = {};
    s.Resize(200, 100).Step(StepDown);
    seeds.push_back(SeedOf("nofit-resize", WithScript(s), mixed, SessionEnd::Browsed, {}, 80, 25));

    s = {};
    s.Resize(100, 40).Step(StepDown).Resize(90, 30).Word(0x011B);
    seeds.push_back(
        SeedOf("fit-empty", Fitted(120, 45, s), EmptyTable(), SessionEnd::Browsed, {}, 90, 30));

    // Each ending after a smaller screen than the one saved at the take-over.
    for (int ending = 0; ending < 3; ++ending) {
        s = {};
        s.Resize(80, 25).Step(StepDown);
        seeds.push_back(SeedOf("fit-ending-" + std::to_string(ending), Fitted(200, 70, s, ending),
                               utf8, SessionEnd::Browsed, "UTF-8 (data)", 80, 25));
    }
    s = {};
    s += Prompt(StepFind, Group().Paste("東京").Enter());
    s.Resize(255, 255).Step(StepFindAgain).Resize(100, 30).Word(0x2D78);
    seeds.push_back(SeedOf("fit-find-x", Fitted(120, 40, s), utf8, SessionEnd::Browsed,
                           "UTF-8 (data)", 100, 30));
}

} // namespace

std::vector<Seed> Seeds() {
    std::vector<Seed> seeds;
    for (const auto& t : ValidTables())
        seeds.push_back(SeedOf("valid", {}, dbfwriter::Bytes(t)));
    for (const auto& c : reliability::MalformedCases())
        seeds.push_back(SeedOf(c.Name, {}, c.Bytes,
                               c.Expected == reliability::Outcome::Page ? SessionEnd::Browsed
                                                                        : SessionEnd::Reported));
    CodePageSeeds(seeds);
    ScriptSeeds(seeds);
    SizeSeeds(seeds);
    return seeds;
}

// A file name from a seed's name: letters and digits kept, the rest '-'.
std::string FileName(int index, const std::string& name) {
    std::string s = std::to_string(index) + "-";
    for (char c : name)
        s.push_back(
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '-');
    return s;
}

} // namespace fuzzcorpus
