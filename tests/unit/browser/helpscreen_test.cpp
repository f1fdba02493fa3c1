// The help screen against the headless screen: F1, h and H open it over
// the page and its closing keys bring the page back cell for cell; its one
// table against the keys that the page, the record view, the lists and the
// prompt act on (every key word tried); its lines and their scrolling where
// they do not fit and where they do; a resize while it is open; the options
// it names.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "browser/options.h"
#include "browser_fixture.h"

namespace {

// The fixture, the key words and the dump rows.
using namespace browser_test;
using browser::HelpPlace;
using browser::ViewKind;

constexpr std::uint16_t Keyh = 0x2368;
constexpr std::uint16_t KeyH = 0x2348;

std::string Hex(std::uint16_t word) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", word);
    return text;
}

std::string HexList(const std::set<std::uint16_t>& words) {
    std::string out;
    for (std::uint16_t w : words)
        out += Hex(w) + " ";
    return out;
}

// Every cell: each row's text and its attributes' runs.
struct ScreenDump {
    std::vector<std::string> Text;
    std::vector<std::string> Attrs;
    bool operator==(const ScreenDump&) const = default;
};

std::string RowText(int row) {
    std::string s = screen::readback::DumpText(row, row);
    s.pop_back();
    return s;
}

ScreenDump WholeScreen() {
    ScreenDump d;
    for (int row = 1; row <= screen::ScreenRows; ++row) {
        d.Text.push_back(RowText(row));
        d.Attrs.push_back(screen::readback::DumpAttrs(row));
    }
    return d;
}

std::string WholeRow(std::uint8_t attr) {
    return "1-" + std::to_string(screen::ScreenCols) + ":" + Hex(attr).substr(2);
}

// --- The lines as the screen shows them: the place on the first line of
// its rows at column 2, the keys at 14, what they do at 37, cut at the
// screen's right edge.

std::string PlaceName(HelpPlace place) {
    switch (place) {
    case HelpPlace::Page:
        return "Page";
    case HelpPlace::RecordView:
        return "Record view";
    case HelpPlace::Prompts:
        return "Prompts";
    case HelpPlace::Lists:
        return "Lists";
    case HelpPlace::Options:
        return "Options";
    }
    return "?";
}

std::string Columns(const std::string& place, std::string_view keys, std::string_view does) {
    std::string line(255, ' ');
    line.replace(1, place.size(), place);
    line.replace(13, keys.size(), keys);
    line.replace(36, does.size(), does);
    line.resize(screen::ScreenCols);
    return line;
}

std::string ExpectedLine(std::size_t i) {
    const auto rows = browser::HelpRows();
    if (i >= rows.size())
        return std::string(screen::ScreenCols, ' ');
    const bool first = i == 0 || rows[i - 1].Place != rows[i].Place;
    return Columns(first ? PlaceName(rows[i].Place) : "", rows[i].Keys, rows[i].Does);
}

std::string ExpectedHeading() {
    return Columns("Where", "Keys", "Does (a letter in either case)");
}

// --- What the screen showed when the help screen asked for a key with the
// queue empty: then the queue's own Esc, or the key Close, closes it.

struct Seen {
    bool Open = false;
    ScreenDump Screen;
    std::uint16_t Close = 0;
};
Seen HelpSeen;

void SeeHelp() {
    if (browser::CurrentViewKind() != ViewKind::Help || HelpSeen.Open)
        return;
    HelpSeen.Open = true;
    HelpSeen.Screen = WholeScreen();
    if (HelpSeen.Close != 0)
        screen::headless::PushKeys({HelpSeen.Close});
}

class HelpScreenTest : public BrowserTest {
  protected:
    void SetUp() override {
        BrowserTest::SetUp();
        HelpSeen = {};
        screen::headless::SetRefill(SeeHelp);
    }
    void TearDown() override {
        screen::headless::SetRefill(nullptr);
        screen::headless::SetTerminalSize(80, 25);
        BrowserTest::TearDown();
    }

    // The page of Table laid out and drawn whole from the window's Record
    // and field Field, as the start-up and a resize draw it.
    void ShowPage(std::int32_t record, std::int16_t field) {
        state_.FirstPosition = record;
        state_.FirstField = field;
        browser::RelayoutPage(state_);
    }

    // The terminal of Cols x Rows taken over with --fit.
    void FitTo(int cols, int rows) {
        screen::FitTerminal(true);
        screen::headless::SetTerminalSize(cols, rows);
        ASSERT_TRUE(screen::TakeOver());
    }

    // Key to the page's dispatch, as the key loop hands it over.
    bool PressOnPage(std::uint16_t key) {
        state_.Key = key;
        return browser::PageKey(state_, key);
    }

    // F1, then Keys, with the help screen seen when it asks for more.
    void OpenWith(const std::vector<std::uint16_t>& keys) {
        HelpSeen = {};
        for (std::uint16_t k : keys)
            screen::headless::PushKeys({k});
        EXPECT_TRUE(PressOnPage(KeyF1));
        EXPECT_TRUE(HelpSeen.Open);
    }

    // What the help screen showed: the heading in the headings' attribute
    // and lines Top on over the record area in the records'.
    void ExpectLines(const std::string& ctx, std::size_t top) {
        ASSERT_TRUE(HelpSeen.Open) << ctx;
        const ScreenDump& shown = HelpSeen.Screen;
        ASSERT_EQ(shown.Text.size(), static_cast<std::size_t>(screen::ScreenRows)) << ctx;
        EXPECT_EQ(shown.Text[1], ExpectedHeading()) << ctx;
        EXPECT_EQ(shown.Attrs[1], WholeRow(browser::ScreenAttrs[2])) << ctx;
        for (int row = 3; row <= screen::ScreenRows - 2; ++row) {
            const auto i = static_cast<std::size_t>(row - 1);
            EXPECT_EQ(shown.Text[i], ExpectedLine(top + i - 2)) << ctx << " row " << row;
            EXPECT_EQ(shown.Attrs[i], WholeRow(browser::ScreenAttrs[0])) << ctx << " row " << row;
        }
    }

    // The title and the key help while it was open are Page's.
    void ExpectPageFrame(const std::string& ctx, const ScreenDump& page) {
        const ScreenDump& shown = HelpSeen.Screen;
        ASSERT_EQ(shown.Text.size(), page.Text.size()) << ctx;
        for (std::size_t i : {std::size_t{0}, page.Text.size() - 2, page.Text.size() - 1}) {
            EXPECT_EQ(shown.Text[i], page.Text[i]) << ctx << " row " << i + 1;
            EXPECT_EQ(shown.Attrs[i], page.Attrs[i]) << ctx << " row " << i + 1;
        }
    }
};

// --- Opening and closing

TEST_F(HelpScreenTest, EachOpeningKeyOpensItAndEachClosingKeyBringsThePageBackCellForCell) {
    struct Page {
        const char* what;
        dbfwriter::Table table;
        std::int32_t record;
        std::int16_t field;
        bool mono;
    };
    dbfwriter::Table wide;
    wide.Fields = {{"WIDE", 'C', 255, 0}};
    for (int r = 1; r <= 30; ++r)
        wide.Records.push_back("R" + std::to_string(r) + std::string(250, 'w'));
    const Page pages[] = {
        {"first page", GridTable(100, 30), 1, 1, false},
        {"middle page", GridTable(100, 30), 50, 8, false},
        {"monochrome", GridTable(100, 30), 50, 8, true},
        // Rows below the last record, and below the last whole record of
        // a field four rows long.
        {"three records", GridTable(3, 2), 1, 1, false},
        {"wide field", wide, 3, 1, false},
    };
    const std::uint16_t opening[] = {KeyF1, Keyh, KeyH};
    const std::uint16_t closing[] = {KeyEsc, KeyQ, Keyq, KeyX, Keyx, KeyF1, Keyh, KeyH};
    for (const Page& p : pages) {
        Reopen(p.table);
        if (p.mono)
            browser::UseMonoAttrs();
        for (std::uint16_t open : opening) {
            for (std::uint16_t close : closing) {
                const std::string ctx =
                    std::string(p.what) + ": " + Hex(open) + " then " + Hex(close);
                ShowPage(p.record, p.field);
                const ScreenDump page = WholeScreen();
                const screen::readback::WindowState before = screen::readback::Window();
                HelpSeen = {};
                HelpSeen.Close = close;
                EXPECT_TRUE(PressOnPage(open)) << ctx;
                // Open: the title and the key help stay, rows 2 on are its own.
                ExpectLines(ctx, 0);
                ExpectPageFrame(ctx, page);
                // Closed: the page cell for cell, the run going on.
                EXPECT_EQ(WholeScreen(), page) << ctx;
                const screen::readback::WindowState after = screen::readback::Window();
                EXPECT_EQ(std::vector<int>({after.X1, after.Y1, after.X2, after.Y2, after.CursorX,
                                            after.CursorY}),
                          std::vector<int>({before.X1, before.Y1, before.X2, before.Y2,
                                            before.CursorX, before.CursorY}))
                    << ctx;
                EXPECT_EQ(state_.Key, 0) << ctx;
                EXPECT_EQ(state_.FirstPosition, p.record) << ctx;
                EXPECT_EQ(state_.FirstField, p.field) << ctx;
                EXPECT_EQ(screen::headless::PendingKeys(), 0) << ctx;
                EXPECT_EQ(browser::CurrentViewKind(), ViewKind::Page) << ctx;
            }
        }
    }
}

TEST_F(HelpScreenTest, TheKeyLoopGoesOnAfterItAndTheNextEndKeyEnds) {
    Open(GridTable(100, 30));
    ShowPage(1, 1);
    screen::headless::PushKeys(
        {KeyF1, KeyDown, KeyEsc, KeyDown, Keyh, KeyEnd, KeyQ, KeyDown, KeyH, KeyX, Keyx});
    browser::BrowseTable(state_);
    EXPECT_EQ(state_.Key, Keyx);
    EXPECT_EQ(state_.FirstPosition, 3);
    EXPECT_EQ(screen::headless::PendingKeys(), 0);
    EXPECT_EQ(RowText(3).substr(0, 5), "r3f1 ");
}

// --- The table against the keys the views act on

// The keys by the names the table shows them with, as the keyboard gives
// them; a letter in either case.
struct KeyName {
    std::string_view Name;
    std::vector<std::uint16_t> Words;
};

std::vector<std::uint16_t> TypedCharacters() {
    std::vector<std::uint16_t> words;
    for (std::uint16_t c = 0x20; c <= 0xFF; ++c)
        if (c != 0x7F)
            words.push_back(c);
    return words;
}

const std::vector<KeyName>& KeyNames() {
    static const std::vector<KeyName> names = {
        {"Up", {0x4800}},
        {"Down", {0x5000}},
        {"Left", {0x4B00}},
        {"Right", {0x4D00}},
        {"Home", {0x4700}},
        {"End", {0x4F00}},
        {"PgUp", {0x4900}},
        {"PgDn", {0x5100}},
        {"Ctrl+Left", {0x7300}},
        {"Ctrl+Right", {0x7400}},
        {"Ctrl+Home", {0x7700}},
        {"Ctrl+End", {0x7500}},
        {"Ctrl+PgUp", {0x8400}},
        {"Ctrl+PgDn", {0x7600}},
        {"F1", {0x3B00}},
        {"Esc", {0x1B}},
        {"Enter", {0x0D}},
        {"Backspace", {0x08, 0x7F}},
        {"Ctrl+U", {0x15}},
        {"/", {'/'}},
        {"?", {'?'}},
        {"G", {'G', 'g'}},
        {"H", {'H', 'h'}},
        {"N", {'N', 'n'}},
        {"Q", {'Q', 'q'}},
        {"S", {'S', 's'}},
        {"X", {'X', 'x'}},
        {"W", {'W', 'w'}},
        {"-", {'-'}},
        {"+", {'+'}},
        {"&", {'&'}},
        {"D", {'D', 'd'}},
        {"O", {'O', 'o'}},
        {"F", {'F', 'f'}},
        {"C", {'C', 'c'}},
        {"Tab", {0x09}},
        {"Text typed or pasted", TypedCharacters()},
    };
    return names;
}

// The words the rows of Place name.
std::set<std::uint16_t> NamedWords(HelpPlace place) {
    std::set<std::uint16_t> words;
    for (const browser::HelpRow& row : browser::HelpRows()) {
        if (row.Place != place)
            continue;
        std::string_view keys = row.Keys;
        while (!keys.empty()) {
            const std::size_t comma = keys.find(", ");
            const std::string_view name = keys.substr(0, comma);
            keys = comma == std::string_view::npos ? std::string_view{} : keys.substr(comma + 2);
            const auto known = std::find_if(KeyNames().begin(), KeyNames().end(),
                                            [&](const KeyName& k) { return k.Name == name; });
            if (known == KeyNames().end()) {
                ADD_FAILURE() << "a key the test does not know: '" << name << "'";
                continue;
            }
            words.insert(known->Words.begin(), known->Words.end());
        }
    }
    return words;
}

// Every key word a view could act on: each scan code with character 0 but
// the resize's, and each character.
std::vector<std::uint16_t> EveryKeyWord() {
    std::vector<std::uint16_t> words;
    for (int scan = 0; scan <= 0xFF; ++scan)
        if (scan != screen::ScanResize)
            words.push_back(static_cast<std::uint16_t>(scan << 8));
    for (std::uint16_t c = 1; c <= 0xFF; ++c)
        words.push_back(c);
    return words;
}

// A view given its set-up keys and then one key word, through the key
// loop: whether that key acted (closed the view, opened another, or
// changed the screen).
struct Probe {
    std::uint16_t Key = 0;
    int Asked = 0;
    ViewKind Kind = ViewKind::Page;
    ScreenDump Before;
    bool Changed = false;
};
Probe KeyProbe;

void ProbeRefill() {
    Probe& p = KeyProbe;
    ++p.Asked;
    if (p.Asked == 1) {
        p.Kind = browser::CurrentViewKind();
        p.Before = WholeScreen();
        screen::headless::PushKeys({p.Key});
    } else if (p.Asked == 2) {
        p.Changed = browser::CurrentViewKind() != p.Kind || WholeScreen() != p.Before;
    }
    // Then the queue's Esc closes what is open.
}

class HelpTableTest : public HelpScreenTest {
  protected:
    // The words among every key word on which Run (a view opened after its
    // set-up keys) acts.
    template <typename Run>
    std::set<std::uint16_t> ActingWords(ViewKind kind, Run run) {
        screen::headless::SetRefill(ProbeRefill);
        std::set<std::uint16_t> acting;
        for (std::uint16_t word : EveryKeyWord()) {
            browser::CloseAllViews();
            browser::ResetFindState();
            ShowPage(50, 8);
            KeyProbe = {};
            KeyProbe.Key = word;
            run();
            EXPECT_GE(KeyProbe.Asked, 1) << Hex(word);
            EXPECT_EQ(KeyProbe.Kind, kind) << Hex(word);
            if (KeyProbe.Asked == 1 || KeyProbe.Changed)
                acting.insert(word);
        }
        screen::headless::SetRefill(SeeHelp);
        return acting;
    }

    // The page's keys, straight to its dispatch from the middle of the
    // table: a key acts when it ends the page, opens a view or changes the
    // page.
    std::set<std::uint16_t> PageActingWords() {
        screen::headless::SetRefill(ProbeRefill);
        std::set<std::uint16_t> acting;
        for (std::uint16_t word : EveryKeyWord()) {
            browser::ResetFindState();
            ShowPage(50, 8);
            const ScreenDump before = WholeScreen();
            KeyProbe = {};
            KeyProbe.Key = 0x011B;
            const bool goesOn = PressOnPage(word);
            if (!goesOn || KeyProbe.Asked > 0 || WholeScreen() != before ||
                state_.FirstPosition != 50 || state_.FirstField != 8)
                acting.insert(word);
        }
        screen::headless::SetRefill(SeeHelp);
        return acting;
    }

    void ExpectNamed(const char* what, HelpPlace place, const std::set<std::uint16_t>& acting) {
        std::set<std::uint16_t> unnamed;
        const std::set<std::uint16_t> named = NamedWords(place);
        std::set_difference(acting.begin(), acting.end(), named.begin(), named.end(),
                            std::inserter(unnamed, unnamed.begin()));
        EXPECT_TRUE(unnamed.empty())
            << what << " acts on keys the help names not: " << HexList(unnamed);
        std::set<std::uint16_t> idle;
        std::set_difference(named.begin(), named.end(), acting.begin(), acting.end(),
                            std::inserter(idle, idle.begin()));
        EXPECT_TRUE(idle.empty()) << "the help names keys " << what
                                  << " does not act on: " << HexList(idle);
    }
};

TEST_F(HelpTableTest, NamesEveryKeyOfThePageAndNoOther) {
    // 100 records of 30 fields, from record 50 and field 8: every movement
    // moves.
    Open(GridTable(100, 30));
    const std::set<std::uint16_t> acting = PageActingWords();
    // The movement table itself, whatever the keys do from here.
    for (screen::Scan scan : browser::MovementScans())
        EXPECT_TRUE(NamedWords(HelpPlace::Page).contains(screen::ScanWord(scan)))
            << "movement " << Hex(screen::ScanWord(scan));
    ExpectNamed("the page", HelpPlace::Page, acting);
}

TEST_F(HelpTableTest, NamesEveryKeyOfTheRecordViewAndNoOther) {
    // Record 50 of 30 lines, two lines down: every key that scrolls scrolls.
    Open(GridTable(100, 30));
    const std::set<std::uint16_t> acting = ActingWords(ViewKind::RecordView, [&] {
        screen::headless::PushKeys({KeyDown, KeyDown});
        browser::RecordViewAt(state_, 50);
    });
    ExpectNamed("the record view", HelpPlace::RecordView, acting);
}

TEST_F(HelpTableTest, NamesEveryKeyOfThePromptAndNoOther) {
    Open(GridTable(100, 30));
    std::set<std::uint16_t> acting = ActingWords(ViewKind::Prompt, [&] {
        screen::headless::PushText(U"ab");
        browser::PromptText text;
        browser::PromptLine(state_, "Find: ", 20, false, text, browser::RelayoutPage);
    });
    // The field prompt's keys too: Tab completes "f" to F1.
    const std::set<std::uint16_t> field = ActingWords(ViewKind::Prompt, [&] {
        screen::headless::PushText(U"f");
        browser::FieldByName(state_);
    });
    acting.insert(field.begin(), field.end());
    ExpectNamed("the prompt", HelpPlace::Prompts, acting);
}

TEST_F(HelpTableTest, NamesEveryKeyOfTheListsAndNoOther) {
    // 30 fields and 51 lines of help, each two lines down.
    Open(GridTable(100, 30));
    std::set<std::uint16_t> acting = ActingWords(ViewKind::Structure, [&] {
        screen::headless::PushKeys({KeyDown, KeyDown});
        browser::StructureView(state_, true);
    });
    const std::set<std::uint16_t> help = ActingWords(ViewKind::Help, [&] {
        screen::headless::PushKeys({KeyDown, KeyDown});
        browser::HelpScreen(state_);
    });
    // The list of orders: the stored order and the sort, the bar on the
    // second.
    const std::set<std::uint16_t> orders = ActingWords(ViewKind::Orders, [&] {
        screen::headless::PushKeys({KeyDown});
        browser::OrderList(state_);
    });
    // The counts of the first field: the bar on the second value.
    const std::set<std::uint16_t> counts = ActingWords(ViewKind::Counts, [&] {
        screen::headless::PushKeys({KeyDown});
        browser::CountsView(state_);
    });
    // The keys of all four named, and each key named acting in one at least.
    acting.insert(help.begin(), help.end());
    acting.insert(orders.begin(), orders.end());
    acting.insert(counts.begin(), counts.end());
    ExpectNamed("the lists", HelpPlace::Lists, acting);
}

TEST_F(HelpTableTest, EachOptionNamedIsAnOptionOfTheCommandLine) {
    std::vector<std::string> words;
    std::vector<char*> argv;
    const auto parse = [&](std::vector<std::string> line) {
        words = std::move(line);
        words.insert(words.begin(), "tabl");
        argv.clear();
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        runtime::SetCommandLine(static_cast<int>(words.size()), argv.data());
        return browser::ParseOptions("");
    };
    int options = 0;
    for (const browser::HelpRow& row : browser::HelpRows()) {
        if (row.Place != HelpPlace::Options || row.Keys == "TABL_OPTIONS")
            continue;
        std::string_view keys = row.Keys;
        while (!keys.empty()) {
            const std::size_t comma = keys.find(", ");
            std::string word(keys.substr(0, comma));
            keys = comma == std::string_view::npos ? std::string_view{} : keys.substr(comma + 2);
            ++options;
            if (word == "--") {
                const browser::Options o = parse({"--", "-x"});
                EXPECT_EQ(o.Error.View(), "");
                EXPECT_EQ(o.WordCount, 1);
                EXPECT_EQ(o.FirstWord, "-x");
                continue;
            }
            // A value for the names that take one; a value written out
            // ("--widths=fitted") stays.
            const std::size_t equals = word.find('=');
            if (equals != std::string::npos) {
                const std::string value = word.substr(equals + 1);
                word = word.substr(0, equals + 1) + (value == "C"      ? ";"
                                                     : value == "NAME" ? "850"
                                                                       : value);
            }
            const browser::Options o = parse({word});
            EXPECT_EQ(o.Error.View(), "") << word;
            EXPECT_EQ(o.WordCount, 0) << word;
        }
    }
    EXPECT_GT(options, 0);
    static char name[] = "tabl";
    static char* alone[] = {name, nullptr};
    runtime::SetCommandLine(1, alone);
}

// --- Its lines and their scrolling

TEST_F(HelpScreenTest, ScrollsWhereItsLinesDoNotFit) {
    // 80 x 25: 21 lines of the table's at a time.
    Open(GridTable(100, 30));
    const std::size_t lines = browser::HelpRows().size();
    ASSERT_GT(lines, 42u);
    const std::size_t last = lines - 21;
    struct Case {
        const char* what;
        std::vector<std::uint16_t> keys;
        std::size_t top;
    };
    const Case cases[] = {
        {"opened", {}, 0},
        {"Down", {KeyDown}, 1},
        {"Down Down Up", {KeyDown, KeyDown, KeyUp}, 1},
        {"Up at the top", {KeyUp}, 0},
        {"PgUp at the top", {KeyPgUp}, 0},
        {"PgDn", {KeyPgDn}, 21},
        {"PgDn PgDn", {KeyPgDn, KeyPgDn}, std::min<std::size_t>(42, last)},
        {"PgDn PgDn PgDn", {KeyPgDn, KeyPgDn, KeyPgDn}, std::min<std::size_t>(63, last)},
        {"PgDn PgUp", {KeyPgDn, KeyPgUp}, 0},
        {"Down x3 PgUp", {KeyDown, KeyDown, KeyDown, KeyPgUp}, 0},
        {"End", {KeyEnd}, last},
        {"End Down", {KeyEnd, KeyDown}, last},
        {"End PgDn", {KeyEnd, KeyPgDn}, last},
        {"End Up", {KeyEnd, KeyUp}, last - 1},
        {"End PgUp", {KeyEnd, KeyPgUp}, last - 21},
        {"End Home", {KeyEnd, KeyHome}, 0},
        // Keys it does not act on.
        {"others", {KeyDown, 0x4B00, 0x4D00, 0x7700, 0x7500, KeyEnter, Keys, 0x0067}, 1},
    };
    for (const Case& c : cases) {
        ShowPage(1, 1);
        OpenWith(c.keys);
        ExpectLines(c.what, c.top);
    }
    // The lines scrolled one at a time reach the last one.
    ShowPage(1, 1);
    OpenWith(std::vector<std::uint16_t>(last + 3, KeyDown));
    ExpectLines("Down to the end", last);
}

TEST_F(HelpScreenTest, StandsStillWhereItsLinesFit) {
    const int rows = static_cast<int>(browser::HelpRows().size()) + 6;
    ASSERT_LE(rows, 255);
    FitTo(100, rows);
    Open(GridTable(100, 30));
    for (std::uint16_t key : {KeyDown, KeyPgDn, KeyEnd, KeyUp, KeyPgUp, KeyHome}) {
        ShowPage(1, 1);
        OpenWith({key});
        // Every line, then blank rows to the record area's end.
        ExpectLines(Hex(key), 0);
    }
}

// --- A resize while it is open

TEST_F(HelpScreenTest, AResizeLaysItOutAgainAndThePageAfterItIsTheNewSizes) {
    const std::size_t lines = browser::HelpRows().size();
    struct Case {
        const char* what;
        int cols, rows;
        std::vector<std::uint16_t> before;
        int endCols, endRows;
        std::vector<std::uint16_t> after;
        std::size_t top;
    };
    const Case cases[] = {
        {"same top line", 80, 25, {KeyDown, KeyDown, KeyDown}, 132, 43, {}, 3},
        {"the last page full", 80, 25, {KeyEnd}, 132, 43, {}, lines - 39},
        {"all lines", 80, 25, {KeyEnd}, 200, 90, {}, 0},
        {"smaller", 132, 43, {KeyPgDn}, 80, 25, {}, lines - 39},
        {"keys after it", 80, 25, {}, 132, 43, {KeyEnd}, lines - 39},
    };
    for (const Case& c : cases) {
        Reopen(GridTable(600, 40));
        FitTo(c.cols, c.rows);
        ShowPage(20, 1);
        for (std::uint16_t k : c.before)
            screen::headless::PushKeys({k});
        screen::headless::PushResize(c.endCols, c.endRows);
        for (std::uint16_t k : c.after)
            screen::headless::PushKeys({k});
        EXPECT_TRUE(PressOnPage(Keyh)) << c.what;
        ASSERT_EQ(screen::ScreenCols, c.endCols) << c.what;
        ASSERT_EQ(screen::ScreenRows, c.endRows) << c.what;
        // The page after it as the new size lays it out.
        const ScreenDump page = WholeScreen();
        browser::RelayoutPage(state_);
        EXPECT_EQ(page, WholeScreen()) << c.what;
        EXPECT_EQ(state_.FirstPosition, 20) << c.what;
        // While it was open: the page's title and key help at the new size,
        // and the lines from the top line kept as far as the page allows.
        ExpectLines(c.what, c.top);
        ExpectPageFrame(c.what, page);
    }
}

} // namespace
