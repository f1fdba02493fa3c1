// The seeds of the fuzzer: well-formed tables of every field type and width
// class and each damaged kind of the reliability suite, as sessions of no
// choices; then tables in their own code pages with a .cpg, each --encoding
// and a language driver, key scripts through every prompt, sessions at
// other screen sizes with resizes; a table of each later dialect with its
// types and its memo file, their headers damaged, damaged memo files, key
// scripts through the record view, and tables exported as CSV.
#include "fuzz/corpus.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iconv.h>
#include <limits>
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

// The group after StepRecordView: the view's keys.
struct ViewGroup {
    std::string Bytes;
    int Keys = 0;

    ViewGroup& Key(fuzzsession::ViewKey key, bool lower = false) {
        Bytes.push_back(static_cast<char>(key | (lower ? fuzzsession::LowerCase : 0)));
        ++Keys;
        return *this;
    }
    ViewGroup& Move(fuzzsession::Step step) {
        Key(fuzzsession::ViewMove);
        Bytes.push_back(static_cast<char>(step));
        return *this;
    }
    // "/", "?" or "G" and the prompt's group.
    ViewGroup& Prompt(fuzzsession::ViewKey key, const Group& group, bool lower = false) {
        Key(key, lower);
        Bytes.push_back(static_cast<char>(group.Keys));
        Bytes += group.Bytes;
        return *this;
    }
    ViewGroup& Resize(int cols, int rows) {
        Key(fuzzsession::ViewResize);
        Bytes.push_back(static_cast<char>(cols));
        Bytes.push_back(static_cast<char>(rows));
        return *this;
    }
    // 0 Enter, 1 Esc, 2 Q, 3 q, 4 X, 5 x.
    ViewGroup& Leave(int which) {
        Key(fuzzsession::ViewLeave);
        Bytes.push_back(static_cast<char>(which));
        return *this;
    }
    ViewGroup& Word(std::uint16_t word) {
        Key(fuzzsession::ViewWord);
        Bytes.push_back(static_cast<char>(word >> 8));
        Bytes.push_back(static_cast<char>(word & 0xFF));
        return *this;
    }
};

// Enter on the page and the view's keys.
Script View(const ViewGroup& group) {
    Script s;
    s.Step(fuzzsession::StepRecordView);
    s.Bytes.push_back(static_cast<char>(group.Keys));
    s.Bytes += group.Bytes;
    return s;
}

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
    // The input's header holds a script of at most 255 bytes and a memo
    // file of at most 65,535: a seed past them would mean something else.
    if (c.Script.size() > 255 || c.Memo.size() > 65535 || c.Cpg.size() > 96 ||
        c.RawName.size() > 40) {
        std::fprintf(stderr, "seed %s: its choices do not fit the input's header\n", name.c_str());
        std::abort();
    }
    return {std::move(name),
            fuzzsession::InputOf(c, table),
            end,
            std::move(label),
            cols,
            rows,
            {},
            {},
            {}};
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

// --- The later dialects and their memo files

// A table and the memo file beside it.
struct MemoTable {
    dbfwriter::Table Table;
    std::string Memo;
};

// Visual FoxPro's _NullFlags bits of T's fields, handed out in order: a V
// or Q field's length bit, then a nullable field's null bit; -1 for none.
struct NullBits {
    std::vector<int> Length;
    std::vector<int> Null;
};

NullBits NullBitsOf(const dbfwriter::Table& t) {
    NullBits bits;
    int next = 0;
    for (const dbfwriter::Field& f : t.Fields) {
        bits.Length.push_back(f.Type == 'V' || f.Type == 'Q' ? next++ : -1);
        bits.Null.push_back((f.Flags & 0x02) != 0 ? next++ : -1);
    }
    return bits;
}

// A V or Q value shorter than its field: the bytes, padding, and the
// length in the field's last byte (its length bit set).
std::string VarValue(std::string_view bytes, std::size_t fieldLength) {
    std::string v(bytes);
    v.resize(fieldLength - 1, ' ');
    v.push_back(static_cast<char>(bytes.size()));
    return v;
}

// Text of about Size bytes in numbered lines, with a tab, a soft return
// and a CR alone among them, and no 0x1A.
std::string MemoText(std::size_t size) {
    std::string s;
    for (int line = 1; s.size() < size; ++line) {
        s += "Memo line " + std::to_string(line) + ": the quick brown fox\tjumps";
        s += line % 7 == 0 ? "\x8D\n" : line % 5 == 0 ? "\r" : "\r\n";
    }
    s.resize(size);
    return s;
}

// The milliseconds of dBASE 7's @ for a date and a time of day.
double Dbase7Stamp(int year, int month, int day, int ms) {
    const double dayNumber = dbfwriter::JulianDay(year, month, day) - 1721425;
    return dayNumber * 86400000.0 + ms;
}

// Visual FoxPro 9 with every type: text, binary text, numbers, a date, a
// logical, I, Y, B (with and without decimals), T, V, Q, memos (text,
// binary-flagged, G and W), nulls in five kinds of field, _NullFlags; its
// values at their extremes, and an .FPT of text, binary and object memos.
MemoTable VfpTable(std::uint16_t blockSize = 64) {
    dbfwriter::Table t;
    t.Version = 0x32;
    t.Year = 24;
    t.TableFlags = 0x02;
    t.LanguageDriver = 0x03;
    t.Fields = {
        {"NAME", 'C', 12, 0, 0},        {"RAWC", 'C', 6, 0, 0x04}, {"PRICE", 'N', 9, 2, 0x02},
        {"RATIO", 'F', 10, 3, 0},       {"BORN", 'D', 8, 0, 0x02}, {"OK", 'L', 1, 0, 0},
        {"COUNT", 'I', 4, 0, 0x06},     {"CASH", 'Y', 8, 4, 0x04}, {"DBL", 'B', 8, 2, 0x04},
        {"RAW", 'B', 8, 0, 0x04},       {"WHEN", 'T', 8, 0, 0x06}, {"NOTE", 'V', 20, 0, 0x02},
        {"BYTES", 'Q', 10, 0, 0x04},    {"SHORT", 'V', 10, 0, 0},  {"MEMO", 'M', 4, 0, 0x02},
        {"BLOB", 'M', 4, 0, 0x04},      {"PIC", 'G', 4, 0, 0x04},  {"PNG", 'W', 4, 0, 0x04},
        {"_NullFlags", '0', 2, 0, 0x05}};
    const NullBits bits = NullBitsOf(t);
    const std::string png("\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR", 16);
    const dbfwriter::MemoFile memo =
        dbfwriter::Fpt({{"First memo: a line\r\nand a second\tafter a tab", 1},
                        {MemoText(3000), 1},
                        {png, 0},
                        {"an OLE object's bytes", 2},
                        {"Caf\xE9 cr\xE8me, na\xEFve", 1},
                        {std::string("\x00\x01\x02 binary-flagged memo \xFF", 26), 1}},
                       blockSize);
    const auto block = [&](int i) { return dbfwriter::MemoPointer(memo.Blocks[i], 4); };
    constexpr double Nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double Inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* Name;
        std::int32_t Count;
        std::int64_t Cash;
        double Dbl;
        double Raw;
        std::int32_t Day;
        std::int32_t Ms;
        std::vector<int> NullFields; // fields (0-based) whose null bit is set
    };
    const std::int32_t epoch = dbfwriter::JulianDay(1970, 1, 1);
    const std::vector<Row> rows = {
        {"Anvil", 1, 180000, 2500.55, 0.1, dbfwriter::JulianDay(2015, 4, 28), 45296999, {}},
        {"Bellows", -1, -123400, -0.005, -2500.55, epoch, 0, {2, 4}},
        {"Crucible",
         std::numeric_limits<std::int32_t>::max(),
         std::numeric_limits<std::int64_t>::max(),
         Nan,
         Inf,
         dbfwriter::JulianDay(9999, 12, 31),
         86399999,
         {6, 10, 11, 14}},
        {"Dolly",
         std::numeric_limits<std::int32_t>::min(),
         std::numeric_limits<std::int64_t>::min(),
         -Inf,
         1e308,
         0,
         0,
         {}},
        {"Ember", 0, 0, 0.0, -0.0, -5, 1000, {}},
        {"Forge", 1234, 12340000, 1234.0, 5e-324, epoch, 86400000 + 5, {2, 4, 6, 10, 11, 14}},
        {"Grate", 42, 1, 1.0 / 3.0, 123456789.125, 1, 0, {}},
        {"Hearth", -99, -1, 1e-300, 2.0, epoch + 20000, 43200000, {}},
    };
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        std::vector<int> set;
        for (int f : row.NullFields)
            set.push_back(bits.Null[static_cast<std::size_t>(f)]);
        const bool shortValues = r % 2 == 0;
        if (shortValues) {
            set.push_back(bits.Length[11]);
            set.push_back(bits.Length[12]);
            set.push_back(bits.Length[13]);
        }
        std::string dateText =
            r == 4 ? "        " : "2024" + std::string("0") + std::to_string(r % 9 + 1) + "15";
        t.Records.push_back(dbfwriter::RecordOf(
            t, {row.Name, std::string("\x01\x02\xB0\xDB\x0D\x0A", 6),
                std::to_string(static_cast<int>(r) * 7) + ".25",
                r == 3 ? "" : "-" + std::to_string(r) + ".125", dateText,
                std::string(1, "TFY?n "[r % 6]), dbfwriter::Int32Le(row.Count),
                dbfwriter::CurrencyLe(row.Cash), dbfwriter::DoubleLe(row.Dbl),
                dbfwriter::DoubleLe(row.Raw), dbfwriter::DateTimeLe(row.Day, row.Ms),
                shortValues ? VarValue("Variable text", 20) : std::string(20, 'v'),
                shortValues ? VarValue(std::string("\xAA\xBB\xCC", 3), 10)
                            : std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09", 10),
                shortValues ? VarValue("", 10) : std::string("Test     \x04", 10),
                block(static_cast<int>(r % 2 == 0 ? 0 : (r == 3 ? 4 : 1))), block(5), block(3),
                r == 7 ? dbfwriter::MemoPointer(0, 4) : block(2), dbfwriter::NullFlags(2, set)}));
    }
    t.Deleted = {false, false, true};
    return {t, memo.Bytes};
}

// dBASE 7 with long names (spaces, lower case, 31 characters), its
// language driver's name, I, O, @, + and the other types, and a dBASE IV
// .DBT of text and binary memos.
MemoTable Dbase7Table() {
    dbfwriter::Table t;
    t.Version = 0x8C;
    t.Year = 124;
    t.DriverName = "DB437US0";
    t.Fields = {{"Customer name", 'C', 20, 0}, {"Integer value", 'I', 4, 0},
                {"Double value", 'O', 8, 0},   {"Time stamp", '@', 8, 0},
                {"Auto increment", '+', 4, 0}, {"A field name of thirty-one char", 'M', 10, 0},
                {"Binary data", 'B', 10, 0},   {"Paid", 'L', 1, 0},
                {"Sold on", 'D', 8, 0},        {"Amount", 'N', 10, 2},
                {"Float", 'F', 10, 3}};
    const dbfwriter::MemoFile memo = dbfwriter::DbtIV(
        {"dBASE 7 memo\r\nwith two lines", MemoText(1500), std::string("\x00\xFF\x1A\x1A", 4)});
    struct Row {
        const char* Name;
        std::int32_t Int;
        double Dbl;
        double Stamp;
        std::int32_t Auto;
    };
    const std::vector<Row> rows = {
        {"Ada", 1, 43.65, Dbase7Stamp(2020, 2, 20, 73220000), 1},
        {"Babbage", -1, -199.99, Dbase7Stamp(1970, 1, 1, 0), 2},
        {"Curie", std::numeric_limits<std::int32_t>::max(), 0.0, 0.0, 3},
        {"Darwin", -5000000, std::numeric_limits<double>::infinity(), -1.0, 4},
        {"Euler", std::numeric_limits<std::int32_t>::min(), 1e-310,
         Dbase7Stamp(9999, 12, 31, 86399999), std::numeric_limits<std::int32_t>::max()},
    };
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        t.Records.push_back(dbfwriter::RecordOf(
            t, {row.Name, dbfwriter::FlippedInt32(row.Int), dbfwriter::FlippedDouble(row.Dbl),
                dbfwriter::TimestampBe(row.Stamp), dbfwriter::FlippedInt32(row.Auto),
                r == 2 ? std::string("0000000000") : dbfwriter::MemoPointer(memo.Blocks[r % 2]),
                dbfwriter::MemoPointer(r == 4 ? 0 : memo.Blocks[2]), std::string(1, "TFtf?"[r]),
                "2023110" + std::to_string(r + 1), std::to_string(r * 1000) + ".50",
                std::to_string(r) + ".125"}));
    }
    return {t, memo.Bytes};
}

// FoxPro 2 with a C(300) (its length's high byte in byte 17), F, N, D, L
// and M, and an .FPT.
MemoTable FoxPro2Table() {
    dbfwriter::Table t;
    t.Version = 0xF5;
    t.Year = 3;
    t.Fields = {{"LONGTEXT", 'C', 300, 0}, {"RATE", 'F', 12, 4}, {"NOTES", 'M', 10, 0},
                {"QTY", 'N', 6, 0},        {"DAY", 'D', 8, 0},   {"FLAG", 'L', 1, 0}};
    const dbfwriter::MemoFile memo =
        dbfwriter::Fpt({{"FoxPro memo\r\nline two", 1}, {MemoText(2000), 1}}, 64);
    for (int r = 0; r < 6; ++r) {
        std::string text;
        while (text.size() < 300)
            text += "record " + std::to_string(r + 1) + " long text; ";
        t.Records.push_back(dbfwriter::RecordOf(
            t, {text, std::to_string(r) + ".1250", dbfwriter::MemoPointer(memo.Blocks[r % 2]),
                std::to_string(r * 11), "2003060" + std::to_string(r + 1),
                std::string(1, "TF"[r % 2])}));
    }
    return {t, memo.Bytes};
}

// dBASE IV with F, M and B (a binary memo) and a dBASE IV .DBT.
MemoTable Dbase4Table(std::uint16_t blockSize = 512) {
    dbfwriter::Table t;
    t.Version = 0x8B;
    t.Year = 98;
    t.Fields = {{"NAME", 'C', 20, 0},    {"WEIGHT", 'F', 10, 2}, {"NOTES", 'M', 10, 0},
                {"PICTURE", 'B', 10, 0}, {"COUNT", 'N', 5, 0},   {"DAY", 'D', 8, 0}};
    const dbfwriter::MemoFile memo = dbfwriter::DbtIV(
        {"Fifth memo", MemoText(1200), std::string("GIF89a\x00\x01\x1A binary", 17)}, blockSize);
    for (int r = 0; r < 5; ++r)
        t.Records.push_back(
            dbfwriter::RecordOf(t, {"Item " + std::to_string(r + 1), std::to_string(r) + ".75",
                                    dbfwriter::MemoPointer(memo.Blocks[r % 2]),
                                    dbfwriter::MemoPointer(r == 3 ? 0 : memo.Blocks[2]),
                                    std::to_string(r * 3), "1998010" + std::to_string(r + 1)}));
    return {t, memo.Bytes};
}

// dBASE III with memo (0x83): the base table's notes in a dBASE III .DBT.
MemoTable Dbase3MemoTable() {
    auto t = reliability::BaseTable();
    t.Version = 0x83;
    const dbfwriter::MemoFile memo =
        dbfwriter::DbtIII({"Anvil's note\r\nsecond line", MemoText(1100)});
    for (std::size_t r = 0; r < t.Records.size(); ++r)
        t.Records[r].replace(29, 10, dbfwriter::MemoPointer(r == 1 ? 0 : memo.Blocks[r / 2]));
    return {t, memo.Bytes};
}

// A table with its memo file, and optionally the view's text to reach.
Seed MemoSeed(std::string name, Choices c, const MemoTable& t,
              std::optional<std::string> viewText = {}, SessionEnd end = SessionEnd::Browsed) {
    c.Flags = static_cast<std::uint8_t>(c.Flags | fuzzsession::FlagMemo);
    c.Memo = t.Memo;
    Seed seed = SeedOf(std::move(name), c, dbfwriter::Bytes(t.Table), end);
    seed.ViewText = std::move(viewText);
    return seed;
}

// Through the record view: every scrolling key, records before and after,
// find, find again and go to from the view, and each way out.
Script ViewScript(std::string_view find, bool fit) {
    using namespace fuzzsession;
    Script s;
    ViewGroup g;
    g.Move(StepEnd).Move(StepUp).Move(StepPgUp).Move(StepPgDn).Move(StepDown).Move(StepHome);
    g.Move(StepCtrlEnd).Move(StepCtrlHome).Move(StepRight).Move(StepLeft).Move(StepCtrlPgDn);
    g.Move(StepCtrlPgUp).Move(StepCtrlRight);
    if (fit)
        g.Resize(120, 40).Move(StepEnd).Resize(90, 30);
    g.Prompt(ViewFind, Group().Paste(find).Enter());
    g.Key(ViewFindAgain).Key(ViewFindAgain, true);
    g.Prompt(ViewFindBack, Group().Paste(find).Enter(), true);
    g.Prompt(ViewGoTo, Group().Typed("3").Enter());
    g.Prompt(ViewGoTo, Group().Typed("99999").Enter(), true);
    g.Prompt(ViewFind, Group().Typed("x"));
    g.Move(StepDown).Key(ViewFindAgain);
    g.Leave(3);
    s += View(g);
    s.Step(StepDown);
    s += View(ViewGroup().Move(StepRight).Move(StepEnd).Word(0x3B00).Leave(0));
    s.Step(StepCtrlEnd);
    s += View(ViewGroup().Move(StepRight).Move(StepPgDn).Leave(5));
    s += View(ViewGroup().Move(StepDown).Leave(1));
    s += View(ViewGroup().Leave(2));
    s += View(ViewGroup().Move(StepPgDn).Move(StepUp));
    s += Prompt(StepFind, Group().Paste(find).Enter());
    s += View(ViewGroup().Key(ViewFindAgain).Leave(4));
    return s;
}

void DialectSeeds(std::vector<Seed>& seeds) {
    using namespace fuzzsession;
    const std::vector<std::pair<std::string, MemoTable>> tables = {
        {"vfp-every-type", VfpTable()},
        {"vfp-memo-blocks-of-1", VfpTable(1)},
        {"vfp-memo-blocks-of-512", VfpTable(512)},
        {"dbase7-long-names", Dbase7Table()},
        {"foxpro2-c300", FoxPro2Table()},
        {"dbase4-memo", Dbase4Table()},
        {"dbase4-memo-blocks-of-64", Dbase4Table(64)},
        {"dbase3-memo", Dbase3MemoTable()},
    };
    // Each table alone (the page, the walk through the view, the structure
    // list), then through a script of the view's keys.
    for (const auto& [name, t] : tables)
        seeds.push_back(MemoSeed(name, {}, t));
    seeds.back().ViewText = "Anvil's note";
    seeds[seeds.size() - tables.size()].ViewText = "First memo: a line";
    seeds.push_back(MemoSeed("view-vfp", WithScript(ViewScript("2500.55", false)), VfpTable()));
    seeds.push_back(
        MemoSeed("view-vfp-fit", Fitted(100, 35, ViewScript("Variable", true)), VfpTable()));
    seeds.push_back(
        MemoSeed("view-dbase7", WithScript(ViewScript("1", false)), Dbase7Table(), "Customer"));
    seeds.push_back(MemoSeed("view-foxpro2", Fitted(200, 60, ViewScript("record 4", true)),
                             FoxPro2Table(), "FoxPro memo"));
    seeds.push_back(MemoSeed("view-dbase4", WithScript(ViewScript("Item 3", false)), Dbase4Table(),
                             "Fifth memo"));
    seeds.push_back(MemoSeed("view-dbase3", WithScript(ViewScript("Bellows", false)),
                             Dbase3MemoTable(), "Anvil's note"));
    // The memo extension in capitals, and the VFP table in code page 1252
    // by its mark.
    Choices caps;
    caps.Flags = FlagMemoCaps;
    seeds.push_back(MemoSeed("memo-caps-fpt", caps, VfpTable(), "First memo: a line"));
    seeds.push_back(MemoSeed("memo-caps-dbt", caps, Dbase4Table(), "Fifth memo"));
    seeds.push_back(SeedOf("vfp-no-memo-file", {}, dbfwriter::Bytes(VfpTable().Table),
                           SessionEnd::Browsed, "CP1252 (LDID 0x03)"));
    seeds.back().ViewText = "not found)";
}

// The header of each later layout damaged as the reader's checks know it:
// each refused with its one line, and the damage each layout takes.
void DamagedHeaderSeeds(std::vector<Seed>& seeds) {
    struct Layout {
        const char* Name;
        MemoTable Table;
        std::size_t DescriptorsAt;
        std::size_t DescriptorSize;
    };
    const std::vector<Layout> layouts = {{"vfp", VfpTable(), 32, 32},
                                         {"dbase7", Dbase7Table(), 68, 48},
                                         {"foxpro2", FoxPro2Table(), 32, 32},
                                         {"dbase4", Dbase4Table(), 32, 32}};
    struct Damage {
        const char* What;
        void (*Apply)(dbfwriter::Table& t, const Layout& l);
        SessionEnd End;
    };
    const std::vector<Damage> damages = {
        {"cut-in-descriptor-2",
         [](dbfwriter::Table& t, const Layout& l) {
             t.CutTo = l.DescriptorsAt + l.DescriptorSize + 20;
         },
         SessionEnd::Reported},
        {"cut-after-descriptors",
         [](dbfwriter::Table& t, const Layout& l) {
             t.CutTo = l.DescriptorsAt + t.Fields.size() * l.DescriptorSize;
         },
         SessionEnd::Reported},
        {"header-ends-in-descriptor-3",
         [](dbfwriter::Table& t, const Layout& l) {
             t.HeaderLength = static_cast<std::int32_t>(l.DescriptorsAt + 2 * l.DescriptorSize + 5);
         },
         SessionEnd::Reported},
        {"no-terminator",
         [](dbfwriter::Table& t, const Layout&) {
             t.Terminator = false;
             t.AfterTerminator = std::string(100, ' ');
         },
         SessionEnd::Reported},
        {"header-before-descriptors",
         [](dbfwriter::Table& t, const Layout& l) {
             t.HeaderLength = static_cast<std::int32_t>(l.DescriptorsAt - 1);
         },
         SessionEnd::Reported},
        {"field-past-record",
         [](dbfwriter::Table& t, const Layout&) {
             std::int32_t length = 1;
             for (const dbfwriter::Field& f : t.Fields)
                 length += f.Length;
             t.RecordLength = length - 1;
         },
         SessionEnd::Reported},
        {"record-length-0", [](dbfwriter::Table& t, const Layout&) { t.RecordLength = 0; },
         SessionEnd::Reported},
        {"records-cut", [](dbfwriter::Table& t, const Layout&) { t.RecordCount = 40; },
         SessionEnd::Reported},
    };
    for (const Layout& l : layouts)
        for (const Damage& d : damages) {
            dbfwriter::Table t = l.Table.Table;
            d.Apply(t, l);
            Choices c;
            c.Flags = fuzzsession::FlagMemo;
            c.Memo = l.Table.Memo;
            seeds.push_back(
                SeedOf(std::string(l.Name) + "-" + d.What, c, dbfwriter::Bytes(t), d.End));
        }

    // The later layouts under dBASE III's version byte, read as the design
    // reads them: Visual FoxPro's backlink counts as fields of no width;
    // in dBASE 7's header a name's letter stands where a length would, a
    // field past the record.
    for (const Layout& l : layouts) {
        dbfwriter::Table t = l.Table.Table;
        t.HeaderLayout = dbfwriter::LayoutOf(t);
        t.Version = 0x03;
        seeds.push_back(
            SeedOf(std::string(l.Name) + "-as-dbase3", {}, dbfwriter::Bytes(t),
                   l.DescriptorSize == 48 ? SessionEnd::Reported : SessionEnd::Browsed));
    }

    // What each layout has of its own: a Visual FoxPro header without its
    // backlink, nulls without a _NullFlags field or with too short a one;
    // FoxPro's long C past the record; dBASE 7's properties after the
    // terminator and a name that fills its 32 bytes.
    {
        dbfwriter::Table t = VfpTable().Table;
        t.HeaderLayout = dbfwriter::Layout::Dbase3;
        seeds.push_back(SeedOf("vfp-no-backlink", {}, dbfwriter::Bytes(t)));
    }
    {
        dbfwriter::Table t = VfpTable().Table;
        t.Fields.back().Type = 'C';
        t.Fields.back().Flags = 0;
        seeds.push_back(SeedOf("vfp-nullflags-not-type-0", {}, dbfwriter::Bytes(t)));
    }
    {
        dbfwriter::Table t = VfpTable().Table;
        t.Fields.back().Length = 1;
        t.Fields.push_back({"PAD", 'C', 1, 0, 0});
        seeds.push_back(SeedOf("vfp-nullflags-short", {}, dbfwriter::Bytes(t)));
    }
    {
        dbfwriter::Table t = VfpTable().Table;
        t.Fields.back().Length = 0;
        seeds.push_back(SeedOf("vfp-nullflags-empty", {}, dbfwriter::Bytes(t)));
    }
    {
        dbfwriter::Table t = FoxPro2Table().Table;
        // Read by its low byte alone the field would fit the record.
        t.RecordLength = 1 + 44 + 12 + 10 + 6 + 8 + 1;
        seeds.push_back(
            SeedOf("foxpro2-c-past-record", {}, dbfwriter::Bytes(t), SessionEnd::Reported));
    }
    {
        dbfwriter::Table t = Dbase7Table().Table;
        t.AfterTerminator = std::string(511, '\0') + "\x1A";
        t.Fields[0].Name = std::string(32, 'N');
        seeds.push_back(SeedOf("dbase7-properties-full-name", {}, dbfwriter::Bytes(t)));
    }
    {
        dbfwriter::Table t = Dbase7Table().Table;
        t.DriverName = "DB866RU0";
        seeds.push_back(SeedOf("dbase7-driver-866", {}, dbfwriter::Bytes(t), SessionEnd::Browsed,
                               "CP866 (DB866RU0)"));
    }
}

// A memo file taken apart: its bytes changed at Offset.
std::string Patched(std::string bytes, std::size_t offset, std::string_view with) {
    if (bytes.size() < offset + with.size())
        bytes.resize(offset + with.size(), '\0');
    bytes.replace(offset, with.size(), with);
    return bytes;
}

// A table of one memo field whose first record points at Block, and a
// second record at block 1, in a dialect of Version.
MemoTable OneMemoTable(std::uint8_t version, std::uint32_t block, std::string memo) {
    dbfwriter::Table t;
    t.Version = version;
    const std::size_t length = version == 0x30 ? 4 : 10;
    t.Fields = {{"ID", 'N', 3, 0}, {"NOTE", 'M', static_cast<std::uint16_t>(length), 0}};
    t.Records = {dbfwriter::RecordOf(t, {"1", dbfwriter::MemoPointer(block, length)}),
                 dbfwriter::RecordOf(t, {"2", dbfwriter::MemoPointer(1, length)})};
    return {t, std::move(memo)};
}

// Damaged memo files: each a note in the view, never an end.
void MemoSeeds(std::vector<Seed>& seeds) {
    using namespace fuzzsession;
    const std::string dbt3 = dbfwriter::DbtIII({"a memo", "another"}).Bytes;
    const std::string dbt4 = dbfwriter::DbtIV({MemoText(5000), "second"}).Bytes;
    const std::string fpt = dbfwriter::Fpt({{"a memo", 1}, {MemoText(700), 1}}, 64).Bytes;
    const std::string end = "is past the end of";
    // A note after a memo's text stands at its end.
    const Choices atEnd = WithScript(View(ViewGroup().Move(StepEnd)));
    seeds.push_back(MemoSeed("memo-dbt3-past-end", {}, OneMemoTable(0x83, 999, dbt3), end));
    seeds.push_back(MemoSeed("memo-dbt4-past-end", {}, OneMemoTable(0x8B, 4000000000u, dbt4), end));
    seeds.push_back(MemoSeed("memo-fpt-past-end", {}, OneMemoTable(0x30, 77, fpt), end));
    // The text without its end mark, the file ending inside it.
    seeds.push_back(MemoSeed("memo-dbt3-no-end", atEnd,
                             OneMemoTable(0x83, 1, dbt3.substr(0, 512 + 6)),
                             "(memo cut short at the end of"));
    seeds.push_back(MemoSeed("memo-dbt4-cut", atEnd, OneMemoTable(0x8B, 1, dbt4.substr(0, 2000)),
                             "(memo cut short: 1480 of 5000 bytes)"));
    seeds.push_back(MemoSeed("memo-fpt-cut", atEnd, OneMemoTable(0x30, 9, fpt.substr(0, 600)),
                             "(memo cut short: 16 of 700 bytes)"));
    seeds.push_back(MemoSeed("memo-fpt-length-huge", atEnd,
                             OneMemoTable(0x30, 8, Patched(fpt, 512 + 4, "\xFF\xFF\xFF\xF0")),
                             "(memo cut short: "));
    // Damage: an FPT type past 2, a pointer into the header, a dBASE IV
    // length below its own 8 bytes, a dBASE IV block without its mark
    // (read by the dBASE III rule).
    seeds.push_back(MemoSeed("memo-fpt-type-7", {},
                             OneMemoTable(0x30, 8, Patched(fpt, 512, std::string("\0\0\0\x07", 4))),
                             "is damaged"));
    seeds.push_back(MemoSeed("memo-fpt-in-header", {}, OneMemoTable(0x30, 2, fpt),
                             "(memo block 2 is damaged)"));
    seeds.push_back(MemoSeed(
        "memo-dbt4-length-short", {},
        OneMemoTable(0x8B, 1, Patched(dbt4, 512 + 4, std::string("\x03\0\0\0", 4))), "is damaged"));
    seeds.push_back(MemoSeed("memo-dbt4-no-mark", {},
                             OneMemoTable(0x8B, 1, Patched(dbt4, 512, "text")), "text"));
    // Headers: an FPT block size of 0 and of 1, a dBASE IV block size at
    // bytes 4-7, a memo file shorter than its header, an empty one.
    seeds.push_back(MemoSeed("memo-fpt-block-size-0", {},
                             OneMemoTable(0x30, 8, Patched(fpt, 6, std::string("\0\0", 2)))));
    seeds.push_back(MemoSeed("memo-fpt-block-size-1", {},
                             OneMemoTable(0x30, 512, Patched(fpt, 6, std::string("\0\x01", 2))),
                             "a memo"));
    seeds.push_back(MemoSeed("memo-dbt4-size-at-4", {},
                             OneMemoTable(0x8B, 2,
                                          Patched(Patched(dbt4, 20, std::string("\0\0", 2)), 4,
                                                  std::string("\0\x01\0\0", 4))),
                             "Memo line 1:"));
    seeds.push_back(MemoSeed("memo-fpt-short-header", {}, OneMemoTable(0x30, 8, fpt.substr(0, 7))));
    seeds.push_back(
        MemoSeed("memo-dbt4-short-header", {}, OneMemoTable(0x8B, 1, dbt4.substr(0, 3))));
    seeds.push_back(MemoSeed("memo-empty-file", {}, OneMemoTable(0xF5, 8, "")));
    seeds.push_back(SeedOf("memo-no-file", {}, dbfwriter::Bytes(OneMemoTable(0x83, 1, "").Table)));
    seeds.back().ViewText = "not found)";
    // Memos past one read of 64 KiB, by the repeat of the file's tail: a
    // dBASE III text of no end mark, an FPT memo whose length reaches
    // past the file, through the view's long passes.
    ViewGroup passes;
    passes.Move(StepEnd).Move(StepUp).Move(StepPgUp).Move(StepPgUp).Move(StepHome);
    passes.Move(StepPgDn).Move(StepPgDn).Move(StepUp).Move(StepCtrlEnd).Move(StepPgUp);
    passes.Prompt(ViewFind, Group().Typed("zzz").Enter()).Move(StepEnd);
    Choices longMemo = WithScript(View(passes));
    longMemo.MemoRepeat = 200;
    seeds.push_back(
        MemoSeed("memo-dbt3-long", longMemo,
                 OneMemoTable(0x83, 1, Patched(dbt3, 512, MemoText(512)).substr(0, 1024)),
                 "(memo cut short at the end of"));
    // Past the view's 1 MiB steps of a long pass: 2 MiB of text.
    Choices longerMemo = longMemo;
    longerMemo.MemoRepeat = 255;
    seeds.push_back(
        MemoSeed("memo-dbt3-2mib", longerMemo,
                 OneMemoTable(0x83, 1, Patched(dbt3, 512, MemoText(8192)).substr(0, 512 + 8192)),
                 "(memo cut short at the end of"));
    seeds.push_back(
        MemoSeed("memo-fpt-long", longMemo,
                 OneMemoTable(0x30, 8,
                              Patched(fpt.substr(0, 512) + std::string(8, '\0') + MemoText(1000),
                                      512, std::string("\0\0\0\x01\0\x05\0\0", 8))),
                 "(memo cut short: "));
    longMemo.MemoRepeat = 255;
    seeds.push_back(MemoSeed(
        "memo-dbt4-long", longMemo,
        OneMemoTable(0x8B, 1, Patched(dbt4.substr(0, 1024), 516, std::string("\0\0\x10\0", 4))),
        "(memo cut short: "));
}

// A session that exports the table as CSV: after the browsing, or alone.
Choices Csv(std::uint8_t settings = 0, bool alone = false, Choices c = {}) {
    c.Flags = static_cast<std::uint8_t>(c.Flags | fuzzsession::FlagCsv |
                                        (alone ? fuzzsession::FlagCsvOnly : 0));
    c.Csv = settings;
    return c;
}

std::uint8_t Delimiter(char d) {
    return static_cast<std::uint8_t>(fuzzsession::CsvDelimiters.find(d)
                                     << fuzzsession::CsvDelimiterShift);
}

Seed CsvSeed(Seed seed, SessionEnd csvEnd, std::optional<std::string> csvText = {}) {
    seed.CsvEnd = csvEnd;
    seed.CsvText = std::move(csvText);
    return seed;
}

// Tables out as CSV: each dialect with its memos, each delimiter and
// --deleted, code pages into UTF-8, memo files missing and damaged, a file
// shorter than its header, headers refused, and a sink that refuses.
void CsvSeeds(std::vector<Seed>& seeds) {
    using fuzzsession::CsvDeleted;
    using fuzzsession::CsvSinkFails;
    const SessionEnd done = SessionEnd::Browsed;
    const SessionEnd refused = SessionEnd::Reported;
    seeds.push_back(CsvSeed(MemoSeed("csv-vfp", Csv(), VfpTable()), done,
                            "NAME,RAWC,PRICE,RATIO,BORN,OK,COUNT,CASH"));
    seeds.push_back(
        CsvSeed(MemoSeed("csv-vfp-deleted-tab", Csv(CsvDeleted | Delimiter('\t')), VfpTable(1)),
                done, "_DELETED\tNAME\tRAWC"));
    seeds.push_back(CsvSeed(MemoSeed("csv-dbase7-alone", Csv(Delimiter(';'), true), Dbase7Table()),
                            done, "Customer name;Integer value;Double value"));
    seeds.push_back(CsvSeed(MemoSeed("csv-foxpro2-blank", Csv(Delimiter(' ')), FoxPro2Table()),
                            done, "record 1 long text"));
    seeds.push_back(CsvSeed(
        MemoSeed("csv-dbase4-letter", Csv(CsvDeleted | Delimiter('A'), true), Dbase4Table()), done,
        "binary memo"));
    seeds.push_back(CsvSeed(MemoSeed("csv-dbase3-dot", Csv(Delimiter('.')), Dbase3MemoTable()),
                            done, "Anvil's note"));
    seeds.push_back(CsvSeed(
        MemoSeed("csv-quote-bar", Csv(Delimiter('\'') | CsvDeleted, true), VfpTable(512)), done));
    seeds.push_back(CsvSeed(MemoSeed("csv-bar", Csv(Delimiter('|')), Dbase7Table()), done));
    // The memo file missing, a memo past its end, damaged, cut.
    seeds.push_back(CsvSeed(SeedOf("csv-no-memo-file", Csv(), dbfwriter::Bytes(VfpTable().Table)),
                            done, "memo fields left empty"));
    const std::string fpt = dbfwriter::Fpt({{"a memo", 1}, {MemoText(700), 1}}, 64).Bytes;
    seeds.push_back(CsvSeed(MemoSeed("csv-memo-past-end", Csv(), OneMemoTable(0x30, 77, fpt)), done,
                            "left empty"));
    seeds.push_back(
        CsvSeed(MemoSeed("csv-memo-damaged", Csv(),
                         OneMemoTable(0x30, 8, Patched(fpt, 512, std::string("\0\0\0\x07", 4)))),
                done, "2 damaged memos left empty"));
    seeds.push_back(CsvSeed(
        MemoSeed("csv-memo-cut", Csv(), OneMemoTable(0x30, 9, fpt.substr(0, 600))), done, "cut"));
    Choices longMemo = Csv(0, true);
    longMemo.MemoRepeat = 200;
    seeds.push_back(CsvSeed(
        MemoSeed("csv-memo-long", longMemo,
                 OneMemoTable(
                     0x83, 1,
                     Patched(dbfwriter::DbtIII({"x"}).Bytes, 512, MemoText(512)).substr(0, 1024))),
        done, "Memo line 1:"));
    // Code pages: a .cpg and an --encoding, out as UTF-8.
    seeds.push_back(CsvSeed(
        SeedOf("csv-cp1251", Csv(0, false, WithCpg("1251")), PageTable("CP1251", CyrillicWords)),
        done, "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"));
    seeds.push_back(CsvSeed(SeedOf("csv-cp932", Csv(0, true, WithEncoding(Encoding::Cp932)),
                                   PageTable("CP932", JapaneseWords)),
                            done, "\xE6\x9D\xB1\xE4\xBA\xAC"));
    // Every byte in every type of field.
    for (const auto& c : reliability::MalformedCases())
        if (c.Name == "all 256 byte values in the data")
            seeds.push_back(CsvSeed(SeedOf("csv-all-bytes", Csv(CsvDeleted, true), c.Bytes), done));
    // Ends: a file shorter than its header says (after its whole records),
    // a header refused, an unknown --encoding, a sink that refuses.
    {
        dbfwriter::Table t = VfpTable().Table;
        t.RecordCount = 40;
        seeds.push_back(
            CsvSeed(SeedOf("csv-file-ends", Csv(0, true), dbfwriter::Bytes(t), refused), refused));
        t.RecordCount.reset();
        t.CutTo = dbfwriter::Bytes(t).size() - 30;
        seeds.push_back(
            CsvSeed(SeedOf("csv-cut-in-record", Csv(), dbfwriter::Bytes(t), refused), refused));
        t.CutTo = 100;
        seeds.push_back(
            CsvSeed(SeedOf("csv-header-cut", Csv(), dbfwriter::Bytes(t), refused), refused));
    }
    seeds.push_back(CsvSeed(SeedOf("csv-unknown-encoding",
                                   Csv(0, true, WithEncoding(Encoding::Raw, "no such page")),
                                   dbfwriter::Bytes(MixedTable()), refused),
                            refused));
    seeds.push_back(CsvSeed(
        SeedOf("csv-sink-refuses", Csv(CsvSinkFails), dbfwriter::Bytes(MixedTable())), refused));
    seeds.push_back(
        CsvSeed(SeedOf("csv-empty-table", Csv(CsvDeleted), EmptyTable()), done, "NAME,PRICE"));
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
    DialectSeeds(seeds);
    DamagedHeaderSeeds(seeds);
    MemoSeeds(seeds);
    CsvSeeds(seeds);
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
