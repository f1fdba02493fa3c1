// The record view against tables and memo files of the table writer: each
// memo layout as the view shows it, the notes in a memo's place, the layout
// of names and values, lines broken at their words, a deleted record's
// title, every key at the ends of the record and the table, find and go to
// from the view, the page it gives back, and the lines met scrolling up
// after End the same as those met scrolling down.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "browser_fixture.h"
#include "screen/keys.h"
#include "table/codepage.h"
#include "table/memo.h"

namespace {

using namespace browser_test;

// These go into Table.Version in the tests below and decide how a memo pointer is stored. The
// tests write 0x30 and 0x32 tables with pointers of 4 binary bytes, and 0x83, 0x8B and 0xF5 tables
// with pointers of 10 digits. A case must pair the version with the right pointer width and the
// right leaf, t.dbt or t.fpt.
constexpr std::uint8_t DbaseIII = 0x83;
constexpr std::uint8_t DbaseIV = 0x8B;
constexpr std::uint8_t FoxPro2 = 0xF5;
constexpr std::uint8_t VisualFoxPro = 0x30;
constexpr std::uint8_t VisualFoxPro9 = 0x32;

// A key word holds the scan code in its high byte and the character in its low byte, which is 0
// for keys without a character. KeyN and Keyn thus share 0x31 and differ in 0x4E and 0x6E, and a
// test that means either case must push both words.
constexpr std::uint16_t KeyLeft = 0x4B00;
constexpr std::uint16_t KeyRight = 0x4D00;
constexpr std::uint16_t KeyCtrlHome = 0x7700;
constexpr std::uint16_t KeyCtrlEnd = 0x7500;
constexpr std::uint16_t KeyCtrlPgUp = 0x8400;
constexpr std::uint16_t KeyCtrlPgDn = 0x7600;
constexpr std::uint16_t KeyCtrlLeft = 0x7300;
constexpr std::uint16_t KeyCtrlRight = 0x7400;
constexpr std::uint16_t KeyIns = 0x5200;
constexpr std::uint16_t KeyDel = 0x5300;
constexpr std::uint16_t KeyTab = 0x0F09;
constexpr std::uint16_t KeySlash = 0x352F;
constexpr std::uint16_t KeyQuestion = 0x353F;
constexpr std::uint16_t KeyN = 0x314E;
constexpr std::uint16_t Keyn = 0x316E;
constexpr std::uint16_t KeyG = 0x2247;
constexpr std::uint16_t Keyg = 0x2267;

// The view's key help, rows 24 and 25.
const std::string ViewHelp1 =
    " Keys: ↑ ↓ PgUp PgDn Home End=Scroll ║ ← →=Previous/Next record ║ Enter Esc=Back";
// Compared with rows that Row has trimmed, so neither help text may end in a blank.
const std::string ViewHelp2 =
    "       / ? N=Find ║ G=Go to ║ ^PgUp ^PgDn=First/Last record ║ Q X=Back";

// For a string of blanks, or an empty one, find_last_not_of gives npos. Adding 1 wraps that to 0,
// so erase clears the whole string and no special case is needed.
std::string TrimRight(std::string s) {
    return s.erase(s.find_last_not_of(' ') + 1);
}

// Row as UTF-8 without its newline and the blanks at its end.
std::string Row(int row) {
    // The dump of one row ends in a newline. It has to go before the trimming: TrimRight stops at
    // the first character that is not a blank, so a newline left there would keep all the blanks
    // before it.
    std::string s = screen::readback::DumpText(row, row);
    s.pop_back();
    return TrimRight(s);
}

// The screen as the view left it after a batch of keys.
struct Shot {
    std::vector<std::string> Rows; // 1-based: Rows[0] is empty
    std::vector<std::string> Attrs;
};

Shot TakeShot() {
    Shot s;
    // The empty first element makes the index equal to the screen's row number. A shot of 25 rows
    // therefore has 26 elements, which is what the tests assert before they index into one.
    s.Rows.emplace_back();
    s.Attrs.emplace_back();
    // ScreenRows is read when the shot is taken, so a shot taken after a resize has the new
    // height.
    for (int r = 1; r <= screen::ScreenRows; ++r) {
        s.Rows.push_back(Row(r));
        // An attribute dump lists runs of columns with their attribute in hex: "1-8:2F 9-80:1E"
        // means columns 1 to 8 in 2F and the rest in 1E.
        s.Attrs.push_back(screen::readback::DumpAttrs(r));
    }
    return s;
}

// The script the view reads: a batch of keys, and when the view waits for
// a key after it, a shot of the screen and the next batch.
struct ScriptRecord {
    // Next is the index of the batch to push when the view waits again. It starts at 1 in View,
    // since batch 0 is pushed before the view runs. When the run is over, Shots lines up with
    // Batches index by index, provided no key left the view early.
    std::vector<std::vector<std::uint16_t>> Batches;
    std::size_t Next = 0;
    std::vector<Shot> Shots;
};
// Kept outside the fixture because ShootAndGoOn takes no arguments and has to find its script and
// leave its shots somewhere. View overwrites it at the start of each run, so the shots of one run
// don't leak into the next.
ScriptRecord Script;

// A key of a batch that stands for a resize of the terminal to the two
// numbers after it.
constexpr std::uint16_t Resize = 0;

// Plays one batch into the headless input. {Resize, 80, 25} becomes one PushResize(80, 25): the
// two numbers are consumed with it, so they are not taken for key words. A Resize without two
// values after it is pushed as an ordinary key word 0.
void PushBatch(const std::vector<std::uint16_t>& keys) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == Resize && i + 2 < keys.size()) {
            screen::headless::PushResize(keys[i + 1], keys[i + 2]);
            i += 2;
        } else {
            screen::headless::PushKeys({keys[i]});
        }
    }
}

// The refill callback, run when the view wants a key and none is queued, which means that the
// previous batch has been fully worked off and drawn. The shot comes first, as the keys pushed
// afterwards will change the screen. With no batch left it pushes nothing, and that ends the view.
void ShootAndGoOn() {
    Script.Shots.push_back(TakeShot());
    // An empty batch leaves the screen as it is.
    for (; Script.Next < Script.Batches.size() && Script.Batches[Script.Next].empty();
         ++Script.Next)
        Script.Shots.push_back(Script.Shots.back());
    // An empty batch can't be pushed like the others: with nothing queued the view would end there
    // and later batches would be lost. That is why the loop above repeats the last shot for it.
    // With batches {}, {}, {KeyUp} the first call records two shots and pushes KeyUp, and the
    // second call records the third.
    if (Script.Next < Script.Batches.size())
        PushBatch(Script.Batches[Script.Next++]);
}

// The text of Size bytes in lines "line N of a memo" ending in CR LF.
std::string NumberedLines(std::size_t size) {
    // The loop runs past the size and the resize cuts the text back, so the last line is often
    // incomplete. For 40 bytes: two lines of 18 bytes make 36, a third brings it to 54, and the
    // cut leaves the third line as "line".
    std::string s;
    for (int line = 0; s.size() < size; ++line)
        s += "line " + std::to_string(line) + " of a memo\r\n";
    s.resize(size);
    return s;
}

// Text split at its CR LF: the lines an ASCII text of short lines shows.
std::vector<std::string> SplitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
        lines.push_back(text.substr(from, at - from));
    // A rest without a line end is still a line, but a text that ends in CR LF adds no empty one.
    // "a\r\n\r\nb" gives "a", "" and "b", while "a\r\n" gives just "a".
    if (from < text.size())
        lines.push_back(text.substr(from));
    return lines;
}

// Text cut into rows of Width characters (ASCII).
std::vector<std::string> CutInto(const std::string& text, std::size_t width) {
    // The last row keeps what is left over, and an empty text gives no rows. 254 characters at
    // width 74 give three full rows and one of 32.
    std::vector<std::string> rows;
    for (std::size_t at = 0; at < text.size(); at += width)
        rows.push_back(text.substr(at, width));
    return rows;
}

// A row of text as the view must break it, and the offset of its first
// byte in the text.
struct TextRow {
    std::size_t Offset = 0;
    std::string Text;
};

// ASCII text of blanks and words split at its CR LF, each line laid out in
// rows of Width: a word goes whole to the next row when it does not fit
// after a blank, blanks that find no room end their row, and a word longer
// than a row is cut at the row's end.
std::vector<TextRow> WordRows(const std::string& text, std::size_t width) {
    std::vector<TextRow> rows;
    std::size_t from = 0;
    while (from < text.size() || rows.empty()) {
        std::size_t end = text.find("\r\n", from);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(from, end - from);
        TextRow row{from, ""};
        for (std::size_t i = 0; i < line.size();) {
            if (line[i] == ' ') {
                if (row.Text.size() < width)
                    row.Text += ' ';
                ++i;
                continue;
            }
            std::size_t word = line.find(' ', i);
            word = (word == std::string::npos ? line.size() : word) - i;
            if (!row.Text.empty() && row.Text.size() + word > width) {
                rows.push_back(row);
                row = {from + i, ""};
            }
            while (word > width) {
                rows.push_back({from + i, line.substr(i, width)});
                i += width;
                word -= width;
                row = {from + i, ""};
            }
            row.Text += line.substr(i, word);
            i += word;
        }
        rows.push_back(row);
        from = end + 2;
    }
    for (TextRow& r : rows)
        r.Text = TrimRight(r.Text);
    return rows;
}

class RecordView : public BrowserTest {
  protected:
    void SetUp() override {
        BrowserTest::SetUp();
        const char* tmp = std::getenv("TMPDIR");
        // mkdtemp writes the directory's real name over the X's in place, so it needs a writable
        // buffer. After the call the pattern itself is the path, and dir_ takes it over.
        std::string pattern = std::string(tmp ? tmp : "/tmp") + "/tabl-view-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // A test that stops at a failed ASSERT can leave its refill callback, the fitted screen or
        // a changed terminal size behind. These are global, so they are put back here for the next
        // test. The memo file is closed before its directory is removed.
        screen::headless::SetRefill(nullptr);
        screen::FitTerminal(false);
        screen::headless::SetTerminalSize(80, 25);
        table::CloseMemoFile();
        BrowserTest::TearDown();
        std::filesystem::remove_all(dir_);
    }

    // A fresh world for one case of a table of cases.
    void Fresh() {
        // Runs the fixture's own pair in reverse order, so the framework's closing TearDown still
        // finds exactly one SetUp to undo. The directory is a new one afterwards: files have to be
        // written, and paths taken from In, after this call. The browse state goes back to its
        // defaults as well.
        TearDown();
        SetUp();
        state_ = browser::BrowseState{};
    }

    std::string In(const std::string& leaf) const { return dir_ + "/" + leaf; }
    // A failed ASSERT in a helper returns from the helper, not from the test that called it. The
    // test then runs on without the file and fails again at its first look at the screen.
    void Put(const std::string& leaf, const std::string& bytes) const {
        ASSERT_TRUE(dbfwriter::WriteBytes(In(leaf), bytes)) << leaf;
    }

    // Writes T as Leaf and opens it as the start-up does, in code page
    // Page; the memo file beside it is the test's to write.
    void OpenTable(const dbfwriter::Table& t, const std::string& leaf = "t.dbf",
                   const char* page = "CP437") {
        // The order matters: the header can be read once the file is open, and the field offsets
        // are worked out from the header. The name is put in upper case for the title row, so a
        // table written as sales.dbf is titled SALES.DBF. The record count feeds the "of 5" in the
        // position text.
        ASSERT_TRUE(dbfwriter::WriteFile(In(leaf), t));
        runtime::OpenFile(table::TableFile, In(leaf), ".DBF");
        ASSERT_EQ(runtime::IOResult(), 0);
        table::ReadTableHeader();
        table::ComputeFieldOffsets();
        ASSERT_TRUE(table::UseCodePage(page, table::CodePageSource::Option)) << page;
        browser::TableName.Assign(browser::UpperCase(leaf).View());
        state_.CountText.Assign(std::to_string(table::TableHeader.RecordCount));
    }

    // The page from Record, then the view with Batches: one shot each time
    // the view waits for a key after a batch; the view ends at the first
    // key that leaves it, or after the last batch.
    std::vector<Shot> View(const std::vector<std::vector<std::uint16_t>>& batches,
                           std::int32_t record = 1) {
        state_.FirstPosition = record;
        browser::RelayoutPage(state_);
        Script = {batches, 1, {}};
        if (!batches.empty())
            PushBatch(batches[0]);
        screen::headless::SetRefill(ShootAndGoOn);
        browser::RecordView(state_);
        screen::headless::SetRefill(nullptr);
        return Script.Shots;
    }
    // The view as it opens.
    Shot Opened(std::int32_t record = 1) {
        std::vector<Shot> shots = View({{}}, record);
        return shots.empty() ? Shot{} : shots[0];
    }

    std::string dir_;
};

// A row of the view: the name padded to Names columns, a blank, the value.
std::string ViewRow(const std::string& name, const std::string& value, std::size_t names) {
    // The width is counted in bytes, so padding is right for ASCII names. A longer name is left as
    // it is, which also suits a wide name that fills its column: 30 bytes in 20 columns need no
    // padding. ViewRow("ID", "1", 5) gives "ID", three blanks of padding, the separating blank and
    // "1".
    std::string row = name;
    if (row.size() < names)
        row.resize(names, ' ');
    return TrimRight(row + " " + value);
}

// The value column of a row (from Column, 1-based), without blanks at its end.
std::string ValueOf(const std::string& row, std::size_t column) {
    // The column is a byte position, so the name part of the row must be ASCII; the value may be
    // anything. Row has cut the blanks at the end, so a row with an empty value can be shorter
    // than the column, and substr would throw there.
    return row.size() < column ? "" : TrimRight(row.substr(column - 1));
}

// --- Memo text as the view shows it

// A table of ID C(4), NOTES (the memo field), TAIL C(4) "tail", one record
// whose memo pointer is Pointer; with More, 20 fields F1 to F20 after TAIL,
// each "x", so that the record is longer than the page.
dbfwriter::Table MemoTable(std::uint8_t version, const dbfwriter::Field& memo,
                           const std::string& pointer, bool more = false) {
    dbfwriter::Table t;
    t.Version = version;
    t.Fields = {{"ID", 'C', 4, 0}, memo, {"TAIL", 'C', 4, 0}};
    std::vector<std::string> values = {"1", pointer, "tail"};
    // Without More the loop doesn't run at all. With it the record has at least 1 + 1 + 1 + 20 =
    // 23 rows, against the 21 that rows 3 to 23 can show, so End and Up have something to scroll.
    for (int i = 1; more && i <= 20; ++i) {
        t.Fields.push_back({"F" + std::to_string(i), 'C', 2, 0});
        values.push_back("x");
    }
    t.Records = {dbfwriter::RecordOf(t, values)};
    return t;
}

// The value column's rows of the NOTES field in the view that opened, from
// row 4 to the TAIL row; Ended false when TAIL is not on the page.
struct MemoRows {
    std::vector<std::string> Values;
    bool Ended = false;
    bool NameOnFirst = false;
};

// The caller must have checked the shot's row count first. ID takes row 3, so the memo starts on
// row 4. The search for TAIL looks at the start of the row, where the memo's later rows have
// blanks, so the same word inside a memo would not end it.
MemoRows NotesRows(const Shot& s) {
    MemoRows m;
    m.NameOnFirst = s.Rows[4].rfind("NOTES", 0) == 0;
    for (int r = 4; r <= 23; ++r) {
        if (s.Rows[static_cast<std::size_t>(r)].rfind("TAIL", 0) == 0) {
            m.Ended = true;
            break;
        }
        // With names of five characters, NOTES being the longest, the value starts at column 7.
        // Going from row 4 to row 23, at most 20 memo rows are collected; a memo of 19 rows still
        // leaves row 23 for TAIL.
        m.Values.push_back(ValueOf(s.Rows[static_cast<std::size_t>(r)], 7));
    }
    return m;
}

// The brackets keep empty lines and line boundaries visible: {"a", ""} becomes "[a][]", which
// differs from "[a]". Comparing one string also puts all the lines side by side in a failure
// message.
std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines)
        out += "[" + l + "]";
    return out;
}

// Each layout of memo file, in each block size, with the same texts: where
// they break, their tabs and their control bytes.
TEST_F(RecordView, ShowsEachMemoLayoutsTextBrokenAtItsLineEndsWithItsTabsAndGlyphs) {
    // Each Write puts a memo "x" in front of the text under test, so the pointer has to be
    // followed to Blocks[1]. A view that read the first memo, or got the block size wrong, would
    // not show the expected text.
    struct Layout {
        const char* What;
        std::uint8_t Version;
        std::uint16_t PointerBytes;
        const char* Leaf;
        std::function<dbfwriter::MemoFile(const std::string&)> Write;
    };
    const Layout layouts[] = {
        {"dBASE III", DbaseIII, 10, "t.dbt",
         [](const std::string& s) {
             return dbfwriter::DbtIII({"x", s});
         }},
        {"dBASE IV, blocks of 512", DbaseIV, 10, "t.dbt",
         [](const std::string& s) {
             return dbfwriter::DbtIV({"x", s}, 512);
         }},
        {"dBASE IV, blocks of 64", DbaseIV, 10, "t.dbt",
         [](const std::string& s) {
             return dbfwriter::DbtIV({"x", s}, 64);
         }},
        {"FoxPro 2, blocks of 64, 10 digits", FoxPro2, 10, "t.fpt",
         [](const std::string& s) {
             return dbfwriter::Fpt({{"x", 1}, {s, 1}}, 64);
         }},
        {"Visual FoxPro, blocks of 1", VisualFoxPro, 4, "t.fpt",
         [](const std::string& s) {
             return dbfwriter::Fpt({{"x", 1}, {s, 1}}, 1);
         }},
        {"Visual FoxPro, blocks of 64", VisualFoxPro, 4, "t.fpt",
         [](const std::string& s) {
             return dbfwriter::Fpt({{"x", 1}, {s, 1}}, 64);
         }},
        {"Visual FoxPro, blocks of 512", VisualFoxPro, 4, "t.fpt",
         [](const std::string& s) {
             return dbfwriter::Fpt({{"x", 1}, {s, 1}}, 512);
         }},
    };
    // At 80 columns the value column is 80 - 5 - 1 = 74 wide. After 73 characters a tab has one
    // column left and ends the row, so the next character starts a new one. After 66 the next stop
    // is 72, which gives six blanks before the "c".
    const std::string a73(73, 'a');
    const std::string a66(66, 'a');
    const std::string digits = std::string("0123456789") + "0123456789" + "0123456789" +
                               "0123456789" + "0123456789" + "0123456789" + "0123456789";
    // Whole runs of 70 digits are added until 1500 is passed, so the text is 22 x 70 = 1540 bytes,
    // or 21 rows of 74. Since 74 is not a multiple of 10, neighbouring rows start at different
    // digits (0, 4, 8, 2, ...), and a row skipped or shown twice is noticed.
    std::string long1500;
    while (long1500.size() < 1500)
        long1500 += digits;
    struct Text {
        const char* What;
        std::string Bytes;
        std::vector<std::string> Lines;
    };
    // CR LF, LF, CR and 0x8D LF each end a line, and LF CR counts as two ends, which gives the
    // empty line after "six". A 0x8D on its own is a character of the code page. The control bytes
    // are given with their length because one of them is 0. No text here holds a 0x1A, as that
    // would end it in the dBASE III layout.
    const Text texts[] = {
        {"one line", "Fifth memo", {"Fifth memo"}},
        {"each line end",
         "one\r\ntwo\nthree\rfour\x8D\nfive\x8Dsix\n\rseven\r\n\r\neight",
         {"one", "two", "three", "four", "five\u00ECsix", "", "seven", "", "eight"}},
        {"a last line end adds no line", "last\r\n", {"last"}},
        {"tabs",
         "\tx\r\nabc\tdef\r\n12345678\t9",
         {"        x", "abc     def", "12345678        9"}},
        {"a tab to the column's end", a73 + "\tb\r\n" + a66 + "\tc", {a73, "b", a66 + "      c"}},
        {"control bytes as glyphs",
         std::string("\x01\x02\x07\x08\x0B\x0C\x1B\x7F\x00|", 10),
         {"☺☻•◘♂♀←⌂ |"}},
        {"a line across blocks, broken at the column's end", long1500, CutInto(long1500, 74)},
        {"a full line's line end belongs to it",
         std::string(74, 'z') + "\r\nnext",
         {std::string(74, 'z'), "next"}},
    };
    for (const Layout& layout : layouts) {
        for (const Text& text : texts) {
            const std::string ctx = std::string(layout.What) + ", " + text.What;
            // Must come before the files are written, as it replaces the directory they go into.
            Fresh();
            const dbfwriter::MemoFile file = layout.Write(text.Bytes);
            Put(layout.Leaf, file.Bytes);
            OpenTable(MemoTable(layout.Version, {"NOTES", 'M', layout.PointerBytes, 0},
                                dbfwriter::MemoPointer(file.Blocks[1], layout.PointerBytes)));
            const Shot s = Opened();
            ASSERT_EQ(s.Rows.size(), 26u) << ctx;
            const MemoRows m = NotesRows(s);
            // Up to 19 rows leave TAIL on the page, so the whole memo can be compared. The 21 rows
            // of the long line don't fit: its first 20 fill rows 4 to 23, and the comparison stops
            // there.
            if (text.Lines.size() <= 19) {
                EXPECT_TRUE(m.Ended) << ctx;
                EXPECT_EQ(Joined(m.Values), Joined(text.Lines)) << ctx;
            } else {
                std::vector<std::string> first(text.Lines.begin(), text.Lines.begin() + 20);
                EXPECT_EQ(Joined(m.Values), Joined(first)) << ctx;
            }
            EXPECT_TRUE(m.NameOnFirst) << ctx;
        }
    }
}

// A memo file of the layout's header and, at its first block, Bytes.
std::string AtFirstBlock(std::uint8_t version, const std::string& bytes) {
    // An empty memo file supplies the header, and the resize makes it exactly 512 bytes whatever
    // the writer gave. The bytes then start at offset 512, block 1 in blocks of 512, which is what
    // MemoPointer(1) in the cases refers to.
    std::string file =
        version == DbaseIII ? dbfwriter::DbtIII({}).Bytes : dbfwriter::DbtIV({}).Bytes;
    file.resize(512, '\0');
    return file + bytes;
}

// A dBASE IV block: its mark, its length with the mark's 8 bytes, Data.
std::string DbtIVBlock(const std::string& data, std::size_t length) {
    // The mark holds a 0, so its length has to be given. The block's length is passed apart from
    // the data so that a case can put junk behind the text or claim a length of 0. It is stored
    // low byte first with the 8 bytes of the head added: 3 becomes 0B 00 00 00.
    std::string b("\xFF\xFF\x08\x00", 4);
    for (int i = 0; i < 4; ++i)
        b += static_cast<char>((length + 8) >> (8 * i));
    return b + data;
}

// Where each layout ends a text, what a pointer says, and the binary kinds.
TEST_F(RecordView, ShowsAMemoToTheEndItsLayoutGivesItAndBinaryMemosAsTheirSize) {
    struct Case {
        const char* What;
        std::uint8_t Version;
        dbfwriter::Field Memo;
        const char* Leaf; // "" for no memo file
        std::string File;
        std::string Pointer;
        std::vector<std::string> Lines;
    };
    const dbfwriter::Field m10{"NOTES", 'M', 10, 0};
    const dbfwriter::Field m4{"NOTES", 'M', 4, 0};
    // "Hello" takes bytes 512 to 516, and the stale text is laid over the padding from 519 on,
    // behind the two bytes left for the end of the memo. A view that read the block to its end
    // would show it.
    std::string dbt3 = dbfwriter::DbtIII({"Hello"}).Bytes;
    dbt3.replace(512 + 7, 10, "stale text");
    // Each memo is short enough for one block, so memo 12 is block 12. The text names its number:
    // if "12" in one of its three alignments were read as another block, the failure would show
    // which one.
    std::vector<std::string> twelve;
    for (int i = 1; i <= 11; ++i)
        twelve.push_back("memo " + std::to_string(i));
    twelve.push_back("the twelfth");
    const dbfwriter::MemoFile dbt12 = dbfwriter::DbtIII(twelve);
    // With blocks of one byte a pointer is a byte offset. The long first memo pushes "far" to
    // about byte 70000, beyond what 16 bits hold, so a pointer cut to two bytes would land inside
    // the x's.
    const dbfwriter::MemoFile far = dbfwriter::Fpt({{std::string(69480, 'x'), 1}, {"far", 1}}, 1);
    // Given with its length, 16, because it holds zero bytes. It also has a 0x1A in its first
    // line, so a size counted up to that byte would come out as 6 and not 16.
    const std::string png("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
    const dbfwriter::MemoFile pictures = dbfwriter::Fpt({{png, 0}, {png + png, 2}, {"text", 1}});
    const std::string x600(600, 'x');
    // A stored length wins over a 0x1A, which then shows as an arrow. Without the mark the first
    // 0x1A ends the text. The FPT pointers are 8 because the header's 512 bytes are eight blocks
    // of 64. An empty memo still takes one row, with the field's name on it. The field's type can
    // make a memo binary on its own: G over a text block gives its size. "a\x1A" and "b" are
    // separate literals, since "\x1Ab" would be read as one escape.
    const Case cases[] = {
        {"dBASE III: up to its first 0x1A, stale text after it",
         DbaseIII,
         m10,
         "t.dbt",
         dbt3,
         dbfwriter::MemoPointer(1),
         {"Hello"}},
        {"dBASE III: across blocks", DbaseIII, m10, "t.dbt", dbfwriter::DbtIII({x600}).Bytes,
         dbfwriter::MemoPointer(1), CutInto(x600, 74)},
        {"dBASE IV: its length, a 0x1A in it, junk after it",
         DbaseIV,
         m10,
         "t.dbt",
         AtFirstBlock(DbaseIV, DbtIVBlock("a\x1A"
                                          "b",
                                          3) +
                                   "o\n\x1A junk"),
         dbfwriter::MemoPointer(1),
         {"a→b"}},
        {"dBASE IV: a block without its mark by dBASE III's rule",
         DbaseIV,
         m10,
         "t.dbt",
         AtFirstBlock(DbaseIV, "plain\x1A\x1Arest of an older memo"),
         dbfwriter::MemoPointer(1),
         {"plain"}},
        {"dBASE IV: length 0",
         DbaseIV,
         m10,
         "t.dbt",
         AtFirstBlock(DbaseIV, DbtIVBlock("junk", 0)),
         dbfwriter::MemoPointer(1),
         {""}},
        {"FPT: its length, a 0x1A in it",
         VisualFoxPro,
         m4,
         "t.fpt",
         dbfwriter::Fpt({{std::string("a\x1A"
                                      "b\0c",
                                      5),
                          1}})
             .Bytes,
         dbfwriter::MemoPointer(8, 4),
         {"a→b c"}},
        {"FPT: length 0",
         VisualFoxPro,
         m4,
         "t.fpt",
         dbfwriter::Fpt({{"", 1}}).Bytes,
         dbfwriter::MemoPointer(8, 4),
         {""}},
        // Pointers.
        {"zeros, no memo file", DbaseIII, m10, "", "", "0000000000", {""}},
        {"blanks, no memo file", DbaseIII, m10, "", "", "          ", {""}},
        {"4 bytes of 0, no memo file",
         VisualFoxPro,
         m4,
         "",
         "",
         dbfwriter::MemoPointer(0, 4),
         {""}},
        {"10 digits right-aligned",
         DbaseIII,
         m10,
         "t.dbt",
         dbt12.Bytes,
         "        12",
         {"the twelfth"}},
        {"10 digits with leading zeros",
         DbaseIII,
         m10,
         "t.dbt",
         dbt12.Bytes,
         "0000000012",
         {"the twelfth"}},
        {"10 digits left-aligned",
         DbaseIII,
         m10,
         "t.dbt",
         dbt12.Bytes,
         "12        ",
         {"the twelfth"}},
        {"4 bytes above 65535",
         VisualFoxPro,
         m4,
         "t.fpt",
         far.Bytes,
         dbfwriter::MemoPointer(far.Blocks[1], 4),
         {"far"}},
        // Binary memos: their size, never their bytes.
        {"FPT type 0",
         VisualFoxPro,
         m4,
         "t.fpt",
         pictures.Bytes,
         dbfwriter::MemoPointer(pictures.Blocks[0], 4),
         {"[binary, 16 bytes]"}},
        {"FPT type 2",
         VisualFoxPro,
         m4,
         "t.fpt",
         pictures.Bytes,
         dbfwriter::MemoPointer(pictures.Blocks[1], 4),
         {"[binary, 32 bytes]"}},
        {"G of a text block",
         VisualFoxPro,
         {"NOTES", 'G', 4, 0},
         "t.fpt",
         pictures.Bytes,
         dbfwriter::MemoPointer(pictures.Blocks[2], 4),
         {"[binary, 4 bytes]"}},
        {"W",
         VisualFoxPro9,
         {"NOTES", 'W', 4, 0},
         "t.fpt",
         pictures.Bytes,
         dbfwriter::MemoPointer(pictures.Blocks[0], 4),
         {"[binary, 16 bytes]"}},
        {"P of FoxPro 2",
         FoxPro2,
         {"NOTES", 'P', 10, 0},
         "t.fpt",
         pictures.Bytes,
         dbfwriter::MemoPointer(pictures.Blocks[1]),
         {"[binary, 32 bytes]"}},
        {"dBASE IV B",
         DbaseIV,
         {"NOTES", 'B', 10, 0},
         "t.dbt",
         dbfwriter::DbtIV({"qwe"}).Bytes,
         dbfwriter::MemoPointer(1),
         {"[binary, 3 bytes]"}},
        {"dBASE IV B without its mark, counted to its 0x1A past a chunk",
         DbaseIV,
         {"NOTES", 'B', 10, 0},
         "t.dbt",
         AtFirstBlock(DbaseIV, std::string(100000, 'b') + "\x1A"),
         dbfwriter::MemoPointer(1),
         {"[binary, 100000 bytes]"}},
    };
    for (const Case& c : cases) {
        Fresh();
        if (c.Leaf[0] != '\0')
            Put(c.Leaf, c.File);
        OpenTable(MemoTable(c.Version, c.Memo, c.Pointer));
        // Taken after the table is open, so that just the view's own opens are counted. A pointer
        // of zeros or blanks means there is no memo, and then the view must not even look for a
        // memo file, let alone report one as not found.
        const std::uint64_t opens = runtime::FileStats.Opens;
        const Shot s = Opened();
        ASSERT_EQ(s.Rows.size(), 26u) << c.What;
        const MemoRows m = NotesRows(s);
        EXPECT_TRUE(m.Ended) << c.What;
        EXPECT_TRUE(m.NameOnFirst) << c.What;
        EXPECT_EQ(Joined(m.Values), Joined(c.Lines)) << c.What;
        if (c.Leaf[0] == '\0') {
            EXPECT_EQ(runtime::FileStats.Opens, opens) << c.What << ": no memo, nothing opened";
        }
    }
}

// What cannot be read stands in the memo's place, the table's own fields
// around it shown as ever.
TEST_F(RecordView, ShowsEachBadMemoAsItsNoteInTheMemosPlace) {
    // Make sets the scene in the test's directory: a damaged file, a directory in the file's
    // place, or nothing at all. Table is the name the table is written under, because the note
    // takes its spelling from there.
    struct Case {
        const char* What;
        std::uint8_t Version;
        const char* Table;
        std::function<void(const std::string& dir)> Make;
        std::string Pointer;
        std::vector<std::string> Lines;
    };
    const std::string text = [] {
        std::string s;
        while (s.size() < 5000)
            s += "0123456789";
        return s;
    }();
    // What a file cut after 1200 bytes of text still yields: 16 rows of 74 and one of 16
    // characters. With the note on a row of its own that makes 18, within the 19 that leave TAIL
    // on the first page.
    std::vector<std::string> held = CutInto(text.substr(0, 1200), 74);
    auto then = [](std::vector<std::string> lines, const std::string& note) {
        lines.push_back(note);
        return lines;
    };
    // The returned function keeps copies of both strings. The arguments are mostly temporaries
    // that are gone by the time the loop calls Make, so capturing them by reference would leave it
    // with dead strings.
    auto write = [](const std::string& leaf, const std::string& bytes) {
        return [leaf, bytes](const std::string& dir) {
            ASSERT_TRUE(dbfwriter::WriteBytes(dir + "/" + leaf, bytes));
        };
    };
    const std::string small = dbfwriter::DbtIII({"a", "b"}).Bytes;
    // The first block starts at byte 512. In an FPT block the type is stored high byte first, so
    // offset 3 is its low byte and the type becomes 5. In a dBASE IV block the length is stored
    // low byte first from offset 4 and counts the head's own 8 bytes, so 7 is less than an empty
    // memo has.
    std::string fptType5 = dbfwriter::Fpt({{"abc", 1}}).Bytes;
    fptType5[512 + 3] = '\x05';
    std::string shortLength = dbfwriter::DbtIV({"abcdef"}).Bytes;
    shortLength[512 + 4] = '\x07';
    // The extension in a note follows the case of the table's own letter by letter: Sales.Dbf
    // gives Sales.Fpt. The file is found in another case too, but the note keeps the derived name.
    // Block 1234567890 in blocks of 512 is an offset of about 632 thousand million bytes, more
    // than 32 bits hold. Block 3 of an FPT with blocks of 64 is byte 192, inside the header.
    const Case cases[] = {
        {"no memo file, upper case",
         DbaseIII,
         "SALES.DBF",
         [](const std::string&) {},
         dbfwriter::MemoPointer(1),
         {"(memo file SALES.DBT not found)"}},
        {"no memo file, lower case",
         DbaseIV,
         "sales.dbf",
         [](const std::string&) {},
         dbfwriter::MemoPointer(1),
         {"(memo file sales.dbt not found)"}},
        {"no memo file, mixed case",
         VisualFoxPro,
         "Sales.Dbf",
         [](const std::string&) {},
         dbfwriter::MemoPointer(8, 4),
         {"(memo file Sales.Fpt not found)"}},
        {"a directory in its place",
         DbaseIII,
         "SALES.DBF",
         [](const std::string& d) { std::filesystem::create_directory(d + "/SALES.DBT"); },
         dbfwriter::MemoPointer(1),
         {"(memo file SALES.DBT not found)"}},
        {"past the end",
         DbaseIII,
         "SALES.DBF",
         write("SALES.DBT", small),
         dbfwriter::MemoPointer(1234),
         {"(memo block 1234 is past the end of SALES.DBT)"}},
        {"10 digits past the end, the extension in another case",
         DbaseIII,
         "SALES.DBF",
         write("SALES.dbt", small),
         "1234567890",
         {"(memo block 1234567890 is past the end of SALES.DBT)"}},
        {"an empty memo file",
         VisualFoxPro,
         "sales.dbf",
         write("sales.fpt", ""),
         dbfwriter::MemoPointer(8, 4),
         {"(memo block 8 is past the end of sales.fpt)"}},
        {"dBASE IV cut short", DbaseIV, "SALES.DBF",
         write("SALES.DBT", dbfwriter::DbtIV({text}).Bytes.substr(0, 512 + 8 + 1200)),
         dbfwriter::MemoPointer(1), then(held, "(memo cut short: 1200 of 5000 bytes)")},
        {"FPT cut short", VisualFoxPro, "SALES.DBF",
         write("SALES.FPT", dbfwriter::Fpt({{text, 1}}).Bytes.substr(0, 512 + 8 + 1200)),
         dbfwriter::MemoPointer(8, 4), then(held, "(memo cut short: 1200 of 5000 bytes)")},
        {"FPT cut short after its head",
         VisualFoxPro,
         "SALES.DBF",
         write("SALES.FPT", dbfwriter::Fpt({{text, 1}}).Bytes.substr(0, 512 + 8)),
         dbfwriter::MemoPointer(8, 4),
         {"(memo cut short: 0 of 5000 bytes)"}},
        {"dBASE III without its 0x1A", DbaseIII, "SALES.DBF",
         write("SALES.DBT", std::string(512, '\0') + text.substr(0, 1200)),
         dbfwriter::MemoPointer(1), then(held, "(memo cut short at the end of SALES.DBT)")},
        {"FPT type 5",
         FoxPro2,
         "SALES.DBF",
         write("SALES.FPT", fptType5),
         dbfwriter::MemoPointer(8),
         {"(memo block 8 is damaged)"}},
        {"a block in the header",
         VisualFoxPro,
         "SALES.DBF",
         write("SALES.FPT", dbfwriter::Fpt({{"abc", 1}}).Bytes),
         dbfwriter::MemoPointer(3, 4),
         {"(memo block 3 is damaged)"}},
        {"dBASE IV length below 8",
         DbaseIV,
         "SALES.DBF",
         write("SALES.DBT", shortLength),
         dbfwriter::MemoPointer(1),
         {"(memo block 1 is damaged)"}},
        // /proc/self/mem is a regular file whose read at 0 fails with EIO.
        {"not read",
         DbaseIII,
         "SALES.DBF",
         [](const std::string& d) {
             std::filesystem::create_symlink("/proc/self/mem", d + "/SALES.DBT");
         },
         dbfwriter::MemoPointer(1),
         {"(memo not read: Input/output error)"}},
    };
    for (const Case& c : cases) {
        Fresh();
        c.Make(dir_);
        OpenTable(MemoTable(c.Version,
                            {"NOTES", 'M',
                             static_cast<std::uint16_t>(c.Version == VisualFoxPro ? 4 : 10), 0},
                            c.Pointer, true),
                  c.Table);
        // The record's rows: the first page, then from End each Up.
        std::vector<std::vector<std::uint16_t>> batches = {{}, {KeyEnd}};
        // All rows of the record as they should appear, the later screens being windows of 21 rows
        // into this list. The names column is 5 wide, as NOTES is the longest name.
        std::vector<std::string> all = {"ID    1"};
        for (std::size_t k = 0; k < c.Lines.size(); ++k)
            all.push_back(ViewRow(k == 0 ? "NOTES" : "", c.Lines[k], 5));
        all.push_back("TAIL  tail");
        for (int i = 1; i <= 20; ++i)
            all.push_back(ViewRow("F" + std::to_string(i), "x", 5));
        // One Up for each row hidden above the last page, so that the last shot is back at the
        // first row. A one-line note gives 23 rows and two Ups; the memos of 17 rows with their
        // note give 40 rows and 19 Ups. Each Up is a batch of its own to get a shot after every
        // step.
        for (std::size_t top = all.size() - 21; top > 0; --top)
            batches.push_back({KeyUp});
        const std::vector<Shot> shots = View(batches);
        ASSERT_EQ(shots.size(), batches.size()) << c.What;
        const Shot& s = shots[0];
        ASSERT_EQ(s.Rows.size(), 26u) << c.What;
        EXPECT_EQ(s.Rows[3], "ID    1") << c.What;
        const MemoRows m = NotesRows(s);
        EXPECT_TRUE(m.Ended) << c.What;
        EXPECT_TRUE(m.NameOnFirst) << c.What;
        EXPECT_EQ(Joined(m.Values), Joined(c.Lines)) << c.What;
        // A failed read of the memo becomes the note. Its error must not stay pending, or the next
        // check of an I/O result, perhaps for the table itself, would pick it up.
        EXPECT_EQ(runtime::PendingIOResult(), 0) << c.What;
        // The note is the memo's last line, met going up from the end.
        for (std::size_t i = 1; i < shots.size(); ++i) {
            // Shot 1 is the screen after End, with its top at size - 21, and each later shot
            // starts one row higher. With 23 rows the tops are 2, 1 and 0.
            const std::size_t top = all.size() - 21 - (i - 1);
            for (std::size_t r = 3; r <= 23; ++r)
                EXPECT_EQ(shots[i].Rows[r], all[top + r - 3])
                    << c.What << ": End and " << i - 1 << " Up, row " << r;
        }
    }
}

// --- The layout

dbfwriter::Table SalesTable() {
    // A small table whose longest name, CUSTOMER, is 8 wide. Record 3 is marked deleted, so a test
    // can compare its colours with those of its neighbour.
    dbfwriter::Table t;
    t.Fields = {
        {"ID", 'N', 4, 0}, {"CUSTOMER", 'C', 20, 0}, {"BORN", 'D', 8, 0}, {"PAID", 'L', 1, 0}};
    for (int r = 1; r <= 5; ++r)
        t.Records.push_back(dbfwriter::RecordOf(
            t, {std::to_string(r), "Customer " + std::to_string(r), "19920102", "T"}));
    t.Deleted = {false, false, true, false, false};
    return t;
}

TEST_F(RecordView, TitleHeadingNamesAndValuesInTheirAttributes) {
    OpenTable(SalesTable(), "sales.dbf");
    const std::vector<Shot> shots = View({{KeyRight}, {KeyRight}});
    ASSERT_EQ(shots.size(), 2u);
    for (std::int32_t record : {2, 3}) {
        const Shot& s = shots[static_cast<std::size_t>(record - 2)];
        ASSERT_EQ(s.Rows.size(), 26u);
        const std::string ctx = "record " + std::to_string(record);
        EXPECT_EQ(s.Rows[1], " ► SALES.DBF    ◄    Last Updated:  5/ 4/92    Record: " +
                                 std::to_string(record) + " of 5" +
                                 (record == 3 ? " (deleted)" : ""))
            << ctx << ": a deleted record's title says so";
        EXPECT_EQ(s.Attrs[1], "1-80:30") << ctx;
        EXPECT_EQ(s.Rows[2], "Field--- Value" + std::string(66, '-')) << ctx;
        EXPECT_EQ(s.Attrs[2], "1-80:2F") << ctx;
        const std::vector<std::string> lines = {
            ViewRow("ID", "   " + std::to_string(record), 8),
            ViewRow("CUSTOMER", "Customer " + std::to_string(record), 8),
            ViewRow("BORN", "01/02/92", 8), ViewRow("PAID", "T", 8)};
        const std::string value = record == 3 ? "9-80:17" : "9-80:1E";
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(s.Rows[3 + i], lines[i]) << ctx;
            EXPECT_EQ(s.Attrs[3 + i], "1-8:2F " + value) << ctx << " row " << 3 + i;
        }
        for (int r = 7; r <= 23; ++r) {
            EXPECT_EQ(s.Rows[static_cast<std::size_t>(r)], "") << ctx << " row " << r;
            EXPECT_EQ(s.Attrs[static_cast<std::size_t>(r)], "1-8:2F 9-80:1E")
                << ctx << " row " << r;
        }
        EXPECT_EQ(s.Rows[24], ViewHelp1) << ctx;
        EXPECT_EQ(s.Rows[25], ViewHelp2) << ctx;
    }
}

// " (deleted)" follows the position of a deleted record in the view's
// title, cut at the row's end, and goes with the next record; the page's
// title never has it.
TEST_F(RecordView, ADeletedRecordsTitleSaysSoAfterItsPosition) {
    struct Case {
        const char* What;
        int Cols;
        const char* Count; // the title's count
        std::int32_t From;
        std::vector<std::uint16_t> Keys;
        std::string Position; // row 1 from the position text on
    };
    const Case cases[] = {
        {"deleted", 80, "120", 100, {}, "100 of 120 (deleted)"},
        {"cut at the row's end", 80, "123456789", 100, {}, "100 of 123456789 (deleted"},
        {"whole on a wider row", 100, "123456789", 100, {}, "100 of 123456789 (deleted)"},
        {"gone with the next record", 80, "123456789", 100, {KeyLeft}, "99 of 123456789"},
        {"gone on a wider row", 100, "123456789", 100, {KeyRight}, "101 of 123456789"},
        {"back with a deleted record", 80, "120", 99, {KeyRight}, "100 of 120 (deleted)"},
    };
    for (const Case& c : cases) {
        Fresh();
        if (c.Cols != 80) {
            screen::FitTerminal(true);
            screen::headless::SetTerminalSize(c.Cols, 25);
            ASSERT_TRUE(screen::TakeOver());
        }
        dbfwriter::Table t = GridTable(120, 2);
        t.Deleted.assign(120, false);
        t.Deleted[99] = true;
        OpenTable(t);
        state_.CountText.Assign(c.Count);
        const std::vector<Shot> shots = View({c.Keys}, c.From);
        ASSERT_EQ(shots.size(), 1u) << c.What;
        const std::string& title = shots[0].Rows[1];
        EXPECT_EQ(title.substr(title.find("Record: ") + 8), c.Position) << c.What;
        const std::string page = Row(1);
        EXPECT_EQ(page.find("deleted"), std::string::npos) << c.What << ": the page's title";
    }
}

TEST_F(RecordView, TheValueColumnStandsOneAfterTheLongestNameAtMost32) {
    struct Case {
        std::uint8_t Version;
        std::string Name;
        const char* Page;
        std::size_t Column;
    };
    // The value column is the widest name plus 2, and the heading's "Field" sets a least width of
    // 5, so a name "A" still gives 7. Width is counted in screen columns, not bytes: ten wide
    // characters of 3 bytes each take 20 columns, which gives 22.
    const Case cases[] = {
        {0x03, "A", "CP437", 7},                     // "Field" is the least
        {0x03, "ABCDEFGHIJK", "CP437", 13},          // 11 bytes, no NUL
        {0x04, std::string(31, 'N'), "CP437", 33},   // dBASE 7's longest the writer writes
        {0x04, "名前名前名前名前名前", "UTF-8", 22}, // 30 bytes in 20 columns
    };
    for (const Case& c : cases) {
        Fresh();
        dbfwriter::Table t;
        t.Version = c.Version;
        t.Fields = {{"B", 'C', 10, 0}, {c.Name, 'C', 10, 0}};
        t.Records = {dbfwriter::RecordOf(t, {"first", "second"})};
        OpenTable(t, "t.dbf", c.Page);
        const Shot s = Opened();
        ASSERT_EQ(s.Rows.size(), 26u) << c.Name;
        EXPECT_EQ(s.Rows[2], "Field" + std::string(c.Column - 7, '-') + " Value" +
                                 std::string(80 - c.Column - 4, '-'))
            << c.Name;
        EXPECT_EQ(s.Rows[3], ViewRow("B", "first", c.Column - 2)) << c.Name;
        EXPECT_EQ(s.Rows[4], ViewRow(c.Name, "second", c.Column - 2)) << c.Name;
    }
    // A name of all 32 bytes of dBASE 7's place: 32 columns, whole.
    Fresh();
    dbfwriter::Table t;
    t.Version = 0x04;
    t.Fields = {{std::string(31, 'N'), 'C', 10, 0}};
    t.Records = {"value"};
    std::string bytes = dbfwriter::Bytes(t);
    // The writer leaves the last byte of a dBASE 7 name for a NUL, so a name that uses all 32 has
    // to be patched in. The header proper is 68 bytes and the first field's name starts right
    // after it, so byte 68 + 31 is the name's last.
    bytes[68 + 31] = 'Z';
    Put("t.dbf", bytes);
    // Opened step by step here, because OpenTable would write the table from t again and lose the
    // patched byte.
    runtime::OpenFile(table::TableFile, In("t.dbf"), ".DBF");
    ASSERT_EQ(runtime::IOResult(), 0);
    table::ReadTableHeader();
    table::ComputeFieldOffsets();
    state_.CountText.Assign("1");
    const Shot s = Opened();
    ASSERT_EQ(s.Rows.size(), 26u);
    EXPECT_EQ(s.Rows[3], std::string(31, 'N') + "Z value");
    EXPECT_EQ(s.Attrs[3], "1-32:2F 33-80:1E");
}

TEST_F(RecordView, WrapsAValueAtCharactersMovingAWideOneThatTheColumnsEndWouldSplit) {
    // The letters repeat every 26 and a row holds 74, so consecutive rows start at different
    // letters and a wrong break can't look right by chance.
    const std::string full = [] {
        std::string s;
        for (int i = 0; s.size() < 254; ++i)
            s += static_cast<char>('A' + i % 26);
        return s;
    }();
    struct Case {
        const char* What;
        const char* Page;
        std::string Value;
        std::vector<std::string> Rows;
    };
    // Width decides, not the number of characters. 72 + 2 = 74 just fits. 73 + 2 = 75 doesn't, so
    // the wide character moves down whole and the row's last column stays blank. A combining mark
    // has no width and stays with its letter even on a full row. The field is 254 bytes long, so
    // "abc" has 251 blanks after it, which must not turn into empty rows.
    const Case cases[] = {
        {"254 bytes", "CP437", full, CutInto(full, 74)},
        {"its blanks at the end add no rows", "CP437", "abc", {"abc"}},
        {"a wide character that fits",
         "UTF-8",
         std::string(72, 'a') + "中x",
         {std::string(72, 'a') + "中", "x"}},
        {"a wide character the end would split",
         "UTF-8",
         std::string(73, 'a') + "中x",
         {std::string(73, 'a'), "中x"}},
        {"a combining mark stays on its row",
         "UTF-8",
         std::string(74, 'a') + "\u0301b",
         {std::string(74, 'a') + "\u0301", "b"}},
    };
    for (const Case& c : cases) {
        Fresh();
        dbfwriter::Table t;
        t.Fields = {{"LONG", 'C', 254, 0}, {"TAIL", 'C', 4, 0}};
        t.Records = {dbfwriter::RecordOf(t, {c.Value, "tail"})};
        OpenTable(t, "t.dbf", c.Page);
        const Shot s = Opened();
        ASSERT_EQ(s.Rows.size(), 26u) << c.What;
        std::vector<std::string> rows;
        for (std::size_t r = 3; r < 23 && s.Rows[r].rfind("TAIL", 0) != 0; ++r)
            rows.push_back(ValueOf(s.Rows[r], 7));
        EXPECT_EQ(Joined(rows), Joined(c.Rows)) << c.What;
    }
}

// A line breaks after the last blank that fits: in a memo's text and in a
// value, in one-byte, UTF-8 and double-byte pages, around wide characters,
// combining marks, tabs and line breaks.
TEST_F(RecordView, BreaksALineAfterItsLastBlankThatFits) {
    enum class In : std::uint8_t { Both, Memo, Value };
    struct Case {
        const char* What;
        In Where;
        const char* Page;
        std::string Text;
        std::vector<std::string> Rows;
    };
    const auto a = [](std::size_t n) { return std::string(n, 'a'); };
    const auto x = [](std::size_t n) { return std::string(n, 'x'); };
    std::string zhong40;
    for (int i = 0; i < 40; ++i)
        zhong40 += "中";
    std::string e70;
    for (int i = 0; i < 70; ++i)
        e70 += "é";
    const Case cases[] = {
        {"a word that would pass the end starts the next row",
         In::Both,
         "CP437",
         a(70) + " bcdefgh",
         {a(70), "bcdefgh"}},
        {"a word longer than the row is cut at its characters",
         In::Both,
         "CP437",
         "ab " + x(100),
         {"ab", x(74), x(26)}},
        {"a word to the row's last column, a blank after it",
         In::Both,
         "CP437",
         a(74) + " next",
         {a(74), "next"}},
        {"a blank in the row's last column", In::Both, "CP437", a(73) + " next", {a(73), "next"}},
        {"blanks across the row's end", In::Both, "CP437", a(72) + "     next", {a(72), "next"}},
        {"blanks before a word that does not fit",
         In::Both,
         "CP437",
         "abc   " + x(71),
         {"abc", x(71)}},
        {"a line that starts with blanks, then a long word",
         In::Both,
         "CP437",
         "  " + x(80),
         {"", x(74), x(6)}},
        {"blanks that find no room, then a line break",
         In::Memo,
         "CP437",
         a(74) + "   \r\nnext",
         {a(74), "next"}},
        {"a line break right after the break",
         In::Memo,
         "CP437",
         a(73) + " \r\nnext",
         {a(73), "next"}},
        {"a moved word, then a line break",
         In::Memo,
         "CP437",
         a(70) + " bcdefgh\r\nnext",
         {a(70), "bcdefgh", "next"}},
        {"a tab before a word that does not fit",
         In::Memo,
         "CP437",
         "abc\t" + x(70),
         {"abc", x(70)}},
        {"a tab that fills the row", In::Memo, "CP437", a(72) + "\tnext", {a(72), "next"}},
        {"a tab after a full row", In::Memo, "CP437", a(74) + "\tnext", {a(74), "next"}},
        {"a value's tab is a character, no blank",
         In::Value,
         "CP437",
         a(70) + "\tbcdefgh",
         {a(70) + "○bcd", "efgh"}},
        {"a wide character moves with its word",
         In::Both,
         "UTF-8",
         a(70) + " 中文字",
         {a(70), "中文字"}},
        {"a wide character after a blank in the last column but one",
         In::Both,
         "UTF-8",
         "ab " + a(69) + " 中",
         {"ab " + a(69), "中"}},
        {"the same after a word that starts earlier",
         In::Both,
         "UTF-8",
         "x abé" + a(67) + " 中",
         {"x abé" + a(67), "中"}},
        {"wide characters without a blank break between them",
         In::Both,
         "UTF-8",
         "ab " + zhong40,
         {"ab", zhong40.substr(0, 37 * 3), zhong40.substr(37 * 3)}},
        {"a combining mark stays on the last letter of its row",
         In::Both,
         "UTF-8",
         a(73) + "e\u0301 next",
         {a(73) + "e\u0301", "next"}},
        {"a combining mark moves with its word",
         In::Both,
         "UTF-8",
         a(70) + " abce\u0301",
         {a(70), "abce\u0301"}},
        {"letters of two bytes", In::Both, "UTF-8", e70 + " éééé", {e70, "éééé"}},
        {"a break in the ASCII after a letter of two bytes",
         In::Both,
         "UTF-8",
         "é" + a(68) + " bcdefgh",
         {"é" + a(68), "bcdefgh"}},
        {"a word after a tab after a letter of two bytes",
         In::Memo,
         "UTF-8",
         "é\t" + a(70),
         {"é", a(70)}},
        {"a double-byte character moves with its word",
         In::Both,
         "GBK",
         a(70) + " \xD6\xD0\xCE\xC4\xD7\xD6",
         {a(70), "中文字"}},
    };
    for (const Case& c : cases) {
        for (const bool memo : {true, false}) {
            if (c.Where == (memo ? In::Value : In::Memo))
                continue;
            const std::string ctx = std::string(c.What) + (memo ? ", memo" : ", value");
            Fresh();
            dbfwriter::Table t;
            t.Version = DbaseIII;
            t.Fields = {{"NOTES", memo ? 'M' : 'C', static_cast<std::uint16_t>(memo ? 10 : 254), 0},
                        {"TAIL", 'C', 4, 0}};
            t.Records = {
                dbfwriter::RecordOf(t, {memo ? dbfwriter::MemoPointer(1) : c.Text, "tail"})};
            if (memo)
                Put("t.dbt", dbfwriter::DbtIII({c.Text}).Bytes);
            OpenTable(t, "t.dbf", c.Page);
            const Shot s = Opened();
            ASSERT_EQ(s.Rows.size(), 26u) << ctx;
            std::vector<std::string> rows;
            for (std::size_t r = 3; r < 23 && s.Rows[r].rfind("TAIL", 0) != 0; ++r)
                rows.push_back(ValueOf(s.Rows[r], 7));
            EXPECT_EQ(Joined(rows), Joined(c.Rows)) << ctx;
        }
    }
}

TEST_F(RecordView, ShowsNullsBinaryTextAndDecodedValuesAsThePageDoes) {
    // The fifth value of a field is its flags: 0x02 can be null, 0x04 is binary, and 0x05 marks
    // the hidden field of null bits. The three memo fields share one pointer to one text, so any
    // difference between them comes from the field and not from the memo.
    dbfwriter::Table t;
    t.Version = VisualFoxPro;
    t.Fields = {{"NAME", 'C', 10, 0, 0x02}, {"NOTES", 'M', 4, 0, 0x02},
                {"RAW", 'M', 4, 0, 0x04},   {"TEXT", 'M', 4, 0},
                {"QTY", 'I', 4, 0},         {"_NullFlags", '0', 1, 0, 0x05}};
    const dbfwriter::MemoFile file = dbfwriter::Fpt({{"caf\xE9", 1}});
    const std::string p = dbfwriter::MemoPointer(file.Blocks[0], 4);
    t.Records = {
        dbfwriter::RecordOf(
            t, {"x", p, p, p, dbfwriter::Int32Le(42), dbfwriter::NullFlags(1, {0, 1})}),
        dbfwriter::RecordOf(
            t, {"named", p, p, p, dbfwriter::Int32Le(-7), dbfwriter::NullFlags(1, {})}),
    };
    Put("t.fpt", file.Bytes);
    OpenTable(t, "t.dbf", "CP1252");
    struct Case {
        std::int32_t Record;
        std::vector<std::string> Values;
    };
    // In record 1 the null bits of NAME and NOTES are set, and .NULL. hides even a good memo
    // pointer. RAW is binary, so its byte E9 is not decoded by the code page and shows as the
    // screen's own glyph for it, while TEXT turns the same byte into é.
    const Case cases[] = {
        {1, {".NULL.", ".NULL.", "cafΘ", "café", "42"}},
        {2, {"named", "café", "cafΘ", "café", "-7"}},
    };
    const std::vector<Shot> shots = View({{}, {KeyRight}});
    ASSERT_EQ(shots.size(), 2u);
    for (const Case& c : cases) {
        const Shot& s = shots[static_cast<std::size_t>(c.Record - 1)];
        ASSERT_EQ(s.Rows.size(), 26u);
        std::vector<std::string> values;
        for (std::size_t r = 3; r < 3 + c.Values.size(); ++r) {
            std::string v = ValueOf(s.Rows[r], 7);
            // Numbers are right-aligned in their width, so the blanks in front are dropped before
            // comparing. For a blank value the search gives npos and the erase empties the string.
            values.push_back(v.erase(0, v.find_first_not_of(' ')));
        }
        EXPECT_EQ(Joined(values), Joined(c.Values)) << c.Record;
        EXPECT_EQ(s.Rows[8], "") << c.Record << ": _NullFlags is not shown";
    }
}

// With --fit the view takes the whole terminal: its width for the values,
// its height for the lines; a resize lays it out again from the line that
// holds the first byte shown.
TEST_F(RecordView, TakesTheTerminalsSizeWithFitAndKeepsItsLineOnAResize) {
    // The text of CUSTOMER wraps differently at each width, while the memo's lines are too short
    // to wrap at any of them. A resize in the first is therefore a test of the byte kept at the
    // top, and in the second of the line kept.
    std::string letters;
    for (int i = 0; letters.size() < 254; ++i)
        letters += static_cast<char>('A' + i % 26);
    const std::string memo = NumberedLines(3000);
    dbfwriter::Table t;
    t.Version = DbaseIII;
    t.Fields = {{"CUSTOMER", 'C', 254, 0}, {"NOTES", 'M', 10, 0}, {"TAIL", 'C', 4, 0}};
    t.Records = {dbfwriter::RecordOf(t, {letters, dbfwriter::MemoPointer(1), "tail"})};
    // The record's rows at a value column Width wide.
    auto rowsAt = [&](std::size_t width) {
        std::vector<std::string> rows;
        for (const std::string& r : CutInto(letters, width))
            rows.push_back(ViewRow(rows.empty() ? "CUSTOMER" : "", r, 8));
        // The field's name belongs on the memo's first row alone. Remembering where the memo
        // starts tells that row from the later ones.
        std::size_t first = rows.size();
        for (const std::string& l : SplitCrLf(memo))
            rows.push_back(ViewRow(rows.size() == first ? "NOTES" : "", l, 8));
        rows.push_back(ViewRow("TAIL", "tail", 8));
        return rows;
    };
    struct Case {
        int Cols, Rows;
        std::uint16_t Down; // lines down before the resize
        int ToCols, ToRows;
        std::size_t TopAfter; // the record's row at the top afterwards, at the new width
    };
    const Case cases[] = {
        // The second row of CUSTOMER starts at byte 123; at 71 columns byte
        // 123 is on the row from byte 71.
        {132, 43, 1, 80, 25, 1},
        // Byte 191 of CUSTOMER at 246 columns: its first row.
        {200, 50, 1, 255, 60, 0},
        // The memo's line 3: line 3 again, below CUSTOMER's 4 rows at 71.
        {255, 60, 5, 80, 25, 4 + 3},
    };
    for (const Case& c : cases) {
        const std::string ctx = std::to_string(c.Cols) + " x " + std::to_string(c.Rows) + " to " +
                                std::to_string(c.ToCols) + " x " + std::to_string(c.ToRows);
        Fresh();
        Put("t.dbt", dbfwriter::DbtIII({memo}).Bytes);
        // The fit mode and the size are set before the screen is taken over, so that the view
        // opens at the case's size. Fresh, through TearDown, takes both back before the next case.
        screen::FitTerminal(true);
        screen::headless::SetTerminalSize(c.Cols, c.Rows);
        ASSERT_TRUE(screen::TakeOver());
        OpenTable(t);
        // The round brackets make c.Down copies of KeyDown. Curly ones would make a list of two
        // key words, the count and the key.
        std::vector<std::uint16_t> down(c.Down, KeyDown);
        const std::vector<Shot> shots = View(
            {{},
             down,
             {Resize, static_cast<std::uint16_t>(c.ToCols), static_cast<std::uint16_t>(c.ToRows)}});
        ASSERT_EQ(shots.size(), 3u) << ctx;
        const Shot& s = shots[0];
        ASSERT_EQ(s.Rows.size(), static_cast<std::size_t>(c.Rows) + 1) << ctx;
        // The names column is 8 wide with a blank after it, so 9 columns go and the rest are for
        // values: 123 of 132.
        const std::size_t width = static_cast<std::size_t>(c.Cols) - 9;
        EXPECT_EQ(s.Rows[2], "Field--- Value" + std::string(width - 5, '-')) << ctx;
        EXPECT_EQ(s.Attrs[2], "1-" + std::to_string(c.Cols) + ":2F") << ctx;
        const std::vector<std::string> rows = rowsAt(width);
        // The first two rows hold the title and the heading, and the last two the key help. The
        // values fill what is between, and the memo is long enough to reach the bottom at every
        // height tried.
        for (int r = 3; r <= c.Rows - 2; ++r)
            EXPECT_EQ(s.Rows[static_cast<std::size_t>(r)], rows[static_cast<std::size_t>(r - 3)])
                << ctx << " row " << r;
        EXPECT_EQ(s.Rows[static_cast<std::size_t>(c.Rows - 1)], ViewHelp1) << ctx;
        EXPECT_EQ(s.Rows[static_cast<std::size_t>(c.Rows)], ViewHelp2) << ctx;
        EXPECT_EQ(shots[1].Rows[3], rows[c.Down]) << ctx;
        // After the resize.
        const Shot& r = shots[2];
        ASSERT_EQ(r.Rows.size(), static_cast<std::size_t>(c.ToRows) + 1) << ctx;
        const std::vector<std::string> after = rowsAt(static_cast<std::size_t>(c.ToCols) - 9);
        for (int row = 3; row <= c.ToRows - 2; ++row)
            EXPECT_EQ(r.Rows[static_cast<std::size_t>(row)],
                      after[c.TopAfter + static_cast<std::size_t>(row - 3)])
                << ctx << " row " << row;
        EXPECT_EQ(r.Rows[static_cast<std::size_t>(c.ToRows)], ViewHelp2) << ctx;
    }
}

// --- The keys

// Three records of NAME "rec R", NOTES (a memo of 40 lines "rR line N", 5
// in the last record) and TAIL "end R": 42 lines, 7 in the last.
constexpr int KeyRecords = 3;
// The lengths are chosen around the page of 21 rows. 40 memo lines with NAME and TAIL make 42,
// exactly two pages, so the last top line is 21. The last record, with 7, is shorter than a page
// and can't scroll.
int MemoLinesOf(int record) {
    return record == KeyRecords ? 5 : 40;
}
std::string KeyMemo(int record) {
    std::string s;
    for (int i = 1; i <= MemoLinesOf(record); ++i)
        s += "r" + std::to_string(record) + " line " + std::to_string(i) + "\r\n";
    return s;
}
// Line K of record R's view as its row shows it.
std::string KeyLine(int record, int k) {
    // K counts from 0 for NAME, then the memo's lines from 1, then TAIL. Beyond that the row is
    // empty, which is what a short record shows below its end.
    if (k == 0)
        return ViewRow("NAME", "rec " + std::to_string(record), 5);
    if (k <= MemoLinesOf(record))
        return ViewRow(k == 1 ? "NOTES" : "",
                       "r" + std::to_string(record) + " line " + std::to_string(k), 5);
    if (k == MemoLinesOf(record) + 1)
        return ViewRow("TAIL", "end " + std::to_string(record), 5);
    return "";
}

// Adds one table that all the cases of a key test share. The keys change nothing in it, and View
// sets the record and the script anew for each case, so no Fresh is needed between them.
class RecordViewKeys : public RecordView {
  protected:
    void OpenKeyTable() {
        dbfwriter::Table t;
        t.Version = DbaseIII;
        t.Fields = {{"NAME", 'C', 10, 0}, {"NOTES", 'M', 10, 0}, {"TAIL", 'C', 10, 0}};
        std::vector<std::string> memos;
        for (int r = 1; r <= KeyRecords; ++r)
            memos.push_back(KeyMemo(r));
        const dbfwriter::MemoFile file = dbfwriter::DbtIII(memos);
        for (int r = 1; r <= KeyRecords; ++r)
            t.Records.push_back(dbfwriter::RecordOf(
                t, {"rec " + std::to_string(r),
                    dbfwriter::MemoPointer(file.Blocks[static_cast<std::size_t>(r - 1)]),
                    "end " + std::to_string(r)}));
        Put("t.dbt", file.Bytes);
        OpenTable(t);
    }
};

// The view shows record Record from its line Top: rows 3 to 23, row 1's
// position.
void ExpectLines(const Shot& s, int record, int top, const std::string& ctx) {
    // The assertion leaves this helper before a short shot is indexed, but the calling test goes
    // on to its next case.
    ASSERT_EQ(s.Rows.size(), 26u) << ctx;
    const std::string position = "Record: " + std::to_string(record) + " of 3";
    EXPECT_EQ(s.Rows[1].substr(s.Rows[1].find("Record:")), position) << ctx;
    for (int r = 3; r <= 23; ++r)
        EXPECT_EQ(s.Rows[static_cast<std::size_t>(r)], KeyLine(record, top + r - 3))
            << ctx << " row " << r;
    EXPECT_EQ(s.Rows[24], ViewHelp1) << ctx;
    EXPECT_EQ(s.Rows[25], ViewHelp2) << ctx;
}

TEST_F(RecordViewKeys, EachKeyMovesByItsLinesOrRecordsAndStopsAtTheEnds) {
    OpenKeyTable();
    struct Case {
        const char* What;
        std::int32_t From;
        std::vector<std::uint16_t> Keys;
        int Record;
        int Top;
    };
    const Case cases[] = {
        {"opened", 1, {}, 1, 0},
        {"Up at the first line", 1, {KeyUp}, 1, 0},
        {"Down", 1, {KeyDown}, 1, 1},
        {"Down, Up", 1, {KeyDown, KeyDown, KeyUp}, 1, 1},
        {"PgDn", 1, {KeyPgDn}, 1, 21},
        {"PgDn at the last line", 1, {KeyPgDn, KeyPgDn}, 1, 21},
        {"PgDn stops at the last line", 1, {KeyDown, KeyDown, KeyPgDn}, 1, 21},
        {"PgUp", 1, {KeyPgDn, KeyUp, KeyPgUp}, 1, 0},
        {"PgUp stops at the first line", 1, {KeyDown, KeyDown, KeyPgUp}, 1, 0},
        {"PgUp at the first line", 1, {KeyPgUp}, 1, 0},
        {"End", 1, {KeyEnd}, 1, 21},
        {"Ctrl+End", 1, {KeyCtrlEnd}, 1, 21},
        {"Down at the last line", 1, {KeyEnd, KeyDown}, 1, 21},
        {"Up after End", 1, {KeyEnd, KeyUp, KeyUp}, 1, 19},
        {"Home", 1, {KeyEnd, KeyHome}, 1, 0},
        {"Ctrl+Home", 1, {KeyDown, KeyCtrlHome}, 1, 0},
        {"Left at the first record", 1, {KeyDown, KeyLeft}, 1, 1},
        {"Right at its first line", 1, {KeyDown, KeyRight}, 2, 0},
        {"Left at its first line", 2, {KeyEnd, KeyLeft}, 1, 0},
        {"Right at the last record", 3, {KeyRight}, 3, 0},
        {"Ctrl+PgUp", 2, {KeyDown, KeyCtrlPgUp}, 1, 0},
        {"Ctrl+PgUp at the first record", 1, {KeyDown, KeyCtrlPgUp}, 1, 1},
        {"Ctrl+PgDn", 1, {KeyEnd, KeyCtrlPgDn}, 3, 0},
        {"Ctrl+PgDn at the last record", 3, {KeyCtrlPgDn}, 3, 0},
        {"a record shorter than the page: no line moves",
         3,
         {KeyDown, KeyPgDn, KeyEnd, KeyCtrlEnd, KeyUp, KeyPgUp},
         3,
         0},
        {"other keys do nothing",
         1,
         {KeyDown, Keya, KeyS, Keys, KeyF1, KeyIns, KeyDel, KeyTab, KeyCtrlLeft, KeyCtrlRight,
          KeyAltQ, KeyAltX, KeyCtrlQ, 0x2064 /* d */},
         1,
         1},
    };
    for (const Case& c : cases) {
        // The page of three records always starts at the first: Right
        // goes to the record the case starts from.
        const std::vector<std::uint16_t> right(static_cast<std::size_t>(c.From - 1), KeyRight);
        const std::vector<Shot> shots = View({right, c.Keys});
        ASSERT_EQ(shots.size(), 2u) << c.What;
        // Confirms the starting point first, so that a failure in the second shot is down to the
        // keys under test. For a start at record 1 the first batch is empty and the shot is the
        // view as it opened.
        ExpectLines(shots[0], c.From, 0, c.What);
        ExpectLines(shots[1], c.Record, c.Top, c.What);
    }
}

TEST_F(RecordViewKeys, EnterEscQAndXInEitherCaseLeaveTheView) {
    OpenKeyTable();
    for (std::uint16_t key : {KeyEnter, KeyEsc, KeyQ, Keyq, KeyX, Keyx}) {
        // All three keys are queued together. If the middle one leaves the view, the queue never
        // runs dry inside it: the callback isn't called, no shot is taken and KeyRight is still
        // waiting. A key that didn't leave would use up all three and produce a shot.
        const std::vector<Shot> shots = View({{KeyDown, key, KeyRight}, {}});
        EXPECT_TRUE(shots.empty()) << std::hex << key;
        EXPECT_EQ(screen::headless::PendingKeys(), 1) << std::hex << key << ": the key after it";
        // Without this the KeyRight left over would be the first key of the next run.
        screen::headless::ClearKeys();
    }
}

// --- Find and go to from the view

// The key words of typed ASCII text, then Enter.
std::vector<std::uint16_t> Typed(const std::string& text) {
    std::vector<std::uint16_t> keys;
    // The cast keeps a character above 127 from becoming a negative number on its way to a key
    // word.
    for (char c : text)
        keys.push_back(screen::keys::TypedWord(static_cast<unsigned char>(c)));
    keys.push_back(KeyEnter);
    return keys;
}

// Joins the key that opens a prompt and the text typed into it into one batch. As two batches they
// would give an extra shot with the prompt open.
std::vector<std::uint16_t> Then(std::vector<std::uint16_t> a, const std::vector<std::uint16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Sixty records of NAME "name R", NOTES (30 lines of "Geneva", which the
// finds below do not look for), CITY, "Zurich" in records 12 and 25: its line
// is the record's 32nd, past the first page; and LONG C(100), in record 40
// "xSPLITy" across its two rows.
dbfwriter::Table FindTable(dbfwriter::MemoFile& file) {
    std::string memo;
    for (int i = 0; i < 30; ++i)
        memo += "Geneva\r\n";
    file = dbfwriter::DbtIII({memo});
    dbfwriter::Table t;
    t.Version = DbaseIII;
    t.Fields = {
        {"NAME", 'C', 10, 0}, {"NOTES", 'M', 10, 0}, {"CITY", 'C', 10, 0}, {"LONG", 'C', 100, 0}};
    for (int r = 1; r <= 60; ++r)
        t.Records.push_back(dbfwriter::RecordOf(
            t, {"name " + std::to_string(r), dbfwriter::MemoPointer(1),
                r == 12 || r == 25 ? "in Zurich" : "Basel",
                r == 40 ? std::string(70, 'x') + "SPLIT" + std::string(25, 'y') : ""}));
    return t;
}

// Cuts off the table name and date, leaving text such as "Record: 12 of 60".
std::string PositionOf(const Shot& s) {
    return s.Rows[1].substr(s.Rows[1].find("Record:"));
}

TEST_F(RecordView, FindAndGoToShowTheRecordFoundInTheView) {
    dbfwriter::MemoFile file;
    const dbfwriter::Table t = FindTable(file);
    Put("t.dbt", file.Bytes);
    OpenTable(t);
    const std::string cityFound = "CITY  in Zurich";
    const std::string cityAttrs = "1-5:2F 6-9:1E 10-15:70 16-80:1E";
    struct Case {
        const char* What;
        std::int32_t From;
        std::vector<std::vector<std::uint16_t>> Batches;
        // After each batch: the position, row 3, row 3's attributes, row 25.
        std::vector<std::vector<std::string>> Then;
    };
    const std::string plain = "1-5:2F 6-80:1E";
    const Case cases[] = {
        {"/ from the view, then N, then N past the last",
         1,
         {Then({KeySlash}, Typed("zURICH")), {Keyn}, {KeyN}, {Keya}},
         {{"Record: 12 of 60", cityFound, cityAttrs, ViewHelp2},
          {"Record: 25 of 60", cityFound, cityAttrs, ViewHelp2},
          {"Record: 25 of 60", cityFound, plain, " Not found (searched to the last record)"},
          {"Record: 25 of 60", cityFound, plain, ViewHelp2}}},
        {"/ starts at the record shown",
         12,
         {Then({KeySlash}, Typed("zurich"))},
         {{"Record: 12 of 60", cityFound, cityAttrs, ViewHelp2}}},
        {"? starts before it",
         25,
         {Then({KeyQuestion}, Typed("zurich")), {KeyN}, {Keya}},
         {{"Record: 12 of 60", cityFound, cityAttrs, ViewHelp2},
          {"Record: 12 of 60", cityFound, plain, " Not found (searched to the first record)"},
          {"Record: 12 of 60", cityFound, plain, ViewHelp2}}},
        {"a match on the first page leaves the first line at the top",
         1,
         {Then({KeySlash}, Typed("ME 7"))},
         {{"Record: 7 of 60", "NAME  name 7", "1-5:2F 6-8:1E 9-12:70 13-80:1E", ViewHelp2}}},
        {"a condition on a field: its line at the top, its value marked",
         1,
         {Then({KeySlash}, Typed("CITY = \"in zurich\""))},
         {{"Record: 12 of 60", cityFound, "1-5:2F 6-6:1E 7-15:70 16-80:1E", ViewHelp2}}},
        {"a match across a row's end, highlighted on both rows",
         1,
         {Then({KeySlash}, Typed("xsplitY"))},
         {{"Record: 40 of 60", "LONG  " + std::string(70, 'x') + "SPLI", "1-5:2F 6-75:1E 76-80:70",
           ViewHelp2, "1-5:2F 6-6:1E 7-8:70 9-80:1E"}}},
        {"G, its first line, not highlighted",
         1,
         {Then({KeyPgDn, Keyg}, Typed("29"))},
         {{"Record: 29 of 60", "NAME  name 29", plain, ViewHelp2}}},
        {"G of a record the table lacks",
         3,
         {Then({KeyG}, Typed("61")), {KeyDown}},
         {{"Record: 3 of 60", "NAME  name 3", plain,
           " No record 61: the table holds records 1 to 60"},
          {"Record: 3 of 60", "NOTES Geneva", plain, ViewHelp2}}},
    };
    for (const Case& c : cases) {
        browser::ResetFindState();
        const std::vector<Shot> shots = View(c.Batches, c.From);
        ASSERT_EQ(shots.size(), c.Then.size()) << c.What;
        for (std::size_t i = 0; i < shots.size(); ++i) {
            const std::string ctx = std::string(c.What) + ", after batch " + std::to_string(i);
            EXPECT_EQ(PositionOf(shots[i]), c.Then[i][0]) << ctx;
            EXPECT_EQ(shots[i].Rows[3], c.Then[i][1]) << ctx;
            EXPECT_EQ(shots[i].Attrs[3], c.Then[i][2]) << ctx;
            EXPECT_EQ(shots[i].Rows[25], c.Then[i][3]) << ctx;
            EXPECT_EQ(shots[i].Rows[24], ViewHelp1) << ctx;
            if (c.Then[i].size() > 4) {
                EXPECT_EQ(shots[i].Attrs[4], c.Then[i][4]) << ctx;
            }
        }
    }
}

// A find's match in a value broken at its words: the line that holds its
// start at the top, its cells highlighted on each row it takes (a blank
// that finds no room at a row's end takes none).
// In the view as on the page, Esc after a message only takes it away; the
// next Esc leaves the view, and Q leaves it at once, message or not.
TEST_F(RecordView, EscAfterAMessageOnlyTakesTheMessageAway) {
    dbfwriter::MemoFile file;
    const dbfwriter::Table t = FindTable(file);
    Put("t.dbt", file.Bytes);
    OpenTable(t);
    // Not found from the view: the message, then Esc; the view stays.
    std::vector<Shot> shots =
        View({Then({KeySlash}, Typed("nowhere")), {KeyEsc}, {KeyDown}, {KeyEsc}});
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_EQ(TrimRight(shots[0].Rows[25]), " Not found (searched to the last record)");
    EXPECT_EQ(shots[1].Rows[25].find("Not found"), std::string::npos) << shots[1].Rows[25];
    EXPECT_NE(shots[1].Rows[2].find("Value"), std::string::npos) << "still the view";
    EXPECT_NE(shots[2].Rows[2].find("Value"), std::string::npos) << "still the view";
    // Q right after the message leaves the view.
    shots = View({Then({KeySlash}, Typed("nowhere")), {KeyQ}, {KeyDown}});
    EXPECT_EQ(shots.size(), 1u);
}

TEST_F(RecordView, FindShowsAMatchOnTheRowsItsWordsTake) {
    std::string memo;
    for (int i = 0; i < 30; ++i)
        memo += "memo line\r\n";
    // Rows of 72 and a blank, 74 (the blank after it finds no room), 72, 9.
    const std::string value =
        "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi "
        "rho sigma tau upsilon phi chi psi omega one two three four five six seven eight nine "
        "ten eleven twelve thirteen fourteen fifteen sixteen seventeen";
    const std::vector<TextRow> rows = WordRows(value, 74);
    ASSERT_EQ(rows.size(), 4u);
    dbfwriter::Table t;
    t.Version = DbaseIII;
    t.Fields = {{"NOTES", 'M', 10, 0}, {"LONG", 'C', 254, 0}};
    t.Records = {dbfwriter::RecordOf(t, {dbfwriter::MemoPointer(1), value})};
    Put("t.dbt", dbfwriter::DbtIII({memo}).Bytes);
    OpenTable(t);
    // The attributes of a row whose value has Count cells highlighted from
    // its column K (0-based); Count 0 none.
    auto highlighted = [](std::size_t k, std::size_t count) {
        if (count == 0)
            return std::string("1-5:2F 6-80:1E");
        const std::string runs = "1-5:2F 6-" + std::to_string(6 + k) + ":1E " +
                                 std::to_string(7 + k) + "-" + std::to_string(6 + k + count) +
                                 ":70";
        return 6 + k + count < 80 ? runs + " " + std::to_string(7 + k + count) + "-80:1E" : runs;
    };
    struct Case {
        const char* What;
        std::string Find;
        std::size_t Row;              // the value's row at the top
        std::size_t K, Count;         // its cells highlighted
        std::size_t NextK, NextCount; // the next row's
    };
    const Case cases[] = {
        {"a word on a later row", "eight nine", 2, 10, 10, 0, 0},
        {"across a break after a blank", "xi omicron", 0, 70, 3, 0, 7},
        {"across a break whose blank finds no room", "five six", 1, 70, 4, 0, 3},
    };
    for (const Case& c : cases) {
        browser::ResetFindState();
        const std::vector<Shot> shots = View({Then({KeySlash}, Typed(c.Find))});
        ASSERT_EQ(shots.size(), 1u) << c.What;
        const Shot& s = shots[0];
        EXPECT_EQ(s.Rows[3], ViewRow(c.Row == 0 ? "LONG" : "", rows[c.Row].Text, 5)) << c.What;
        EXPECT_EQ(s.Attrs[3], highlighted(c.K, c.Count)) << c.What;
        EXPECT_EQ(s.Rows[4], ViewRow("", rows[c.Row + 1].Text, 5)) << c.What;
        EXPECT_EQ(s.Attrs[4], highlighted(c.NextK, c.NextCount)) << c.What;
    }
}

// Find in the view goes through the matches in a record's memo text, a
// match in a field first, before the next record; backward the other way
// round, into a record at its last match. Record 1's memo: 40 lines, "needle"
// on line 3 and twice on line 30; record 2 holds none; record 3 one in its
// TAIL and one on its memo's second line.
TEST_F(RecordView, FindGoesThroughTheMatchesInMemoTextBeforeTheNextRecord) {
    std::string first;
    for (int i = 1; i <= 40; ++i)
        first += (i == 3    ? std::string("line 3 needle")
                  : i == 30 ? std::string("needle and needle")
                            : "line " + std::to_string(i)) +
                 "\r\n";
    const dbfwriter::MemoFile file =
        dbfwriter::DbtIII({first, "nothing\r\n", "a\r\nthe needle\r\n"});
    dbfwriter::Table t;
    t.Version = DbaseIII;
    t.Fields = {{"NAME", 'C', 10, 0}, {"NOTES", 'M', 10, 0}, {"TAIL", 'C', 10, 0}};
    for (int r = 1; r <= 3; ++r)
        t.Records.push_back(dbfwriter::RecordOf(
            t, {"rec " + std::to_string(r),
                dbfwriter::MemoPointer(file.Blocks[static_cast<std::size_t>(r - 1)]),
                r == 3 ? "needle 3" : "end"}));
    Put("t.dbt", file.Bytes);
    OpenTable(t);
    // After each key: the record, the row of the match, its text and
    // attributes (the value column starts at 7), row 25.
    struct Step {
        std::vector<std::uint16_t> Keys;
        std::string Position;
        std::size_t Row;
        std::string Text;
        std::string Attrs;
        std::string Row25;
    };
    const std::string notFound = "Not found (searched to the last record)";
    const std::string notFoundBack = "Not found (searched to the first record)";
    const std::vector<Step> steps = {
        {Then({KeySlash}, Typed("needle")), "Record: 1 of 3", 6, "      line 3 needle",
         "1-5:2F 6-13:1E 14-19:70 20-80:1E", ""},
        // Line 30 is past the first page: it comes to the top.
        {{KeyN},
         "Record: 1 of 3",
         3,
         "      needle and needle",
         "1-5:2F 6-6:1E 7-12:70 13-80:1E",
         ""},
        {{Keyn},
         "Record: 1 of 3",
         3,
         "      needle and needle",
         "1-5:2F 6-17:1E 18-23:70 24-80:1E",
         ""},
        {{KeyN}, "Record: 3 of 3", 6, "TAIL  needle 3", "1-5:2F 6-6:1E 7-12:70 13-80:1E", ""},
        {{KeyN}, "Record: 3 of 3", 5, "      the needle", "1-5:2F 6-10:1E 11-16:70 17-80:1E", ""},
        {{KeyN}, "Record: 3 of 3", 5, "      the needle", "1-5:2F 6-80:1E", notFound},
        {Then({KeyQuestion}, Typed("")), "Record: 3 of 3", 6, "TAIL  needle 3",
         "1-5:2F 6-6:1E 7-12:70 13-80:1E", ""},
        {{KeyN},
         "Record: 1 of 3",
         3,
         "      needle and needle",
         "1-5:2F 6-17:1E 18-23:70 24-80:1E",
         ""},
        {{KeyN},
         "Record: 1 of 3",
         3,
         "      needle and needle",
         "1-5:2F 6-6:1E 7-12:70 13-80:1E",
         ""},
        {{KeyN},
         "Record: 1 of 3",
         6,
         "      line 3 needle",
         "1-5:2F 6-13:1E 14-19:70 20-80:1E",
         ""},
        {{KeyN}, "Record: 1 of 3", 6, "      line 3 needle", "1-5:2F 6-80:1E", notFoundBack},
        {{Keya}, "Record: 1 of 3", 6, "      line 3 needle", "1-5:2F 6-80:1E", ""},
    };
    std::vector<std::vector<std::uint16_t>> batches;
    for (const Step& s : steps)
        batches.push_back(s.Keys);
    browser::ResetFindState();
    const std::vector<Shot> shots = View(batches);
    ASSERT_EQ(shots.size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        const std::string ctx = "after key " + std::to_string(i + 1);
        EXPECT_EQ(PositionOf(shots[i]), s.Position) << ctx;
        EXPECT_EQ(shots[i].Rows[s.Row], s.Text) << ctx;
        EXPECT_EQ(shots[i].Attrs[s.Row], s.Attrs) << ctx;
        EXPECT_EQ(shots[i].Rows[25], s.Row25.empty() ? ViewHelp2 : " " + s.Row25) << ctx;
    }
}

// --- The page after the view

TEST_F(RecordView, GivesThePageBackAtTheRecordLastShownWithItsFieldPage) {
    struct Case {
        const char* What;
        std::int32_t Records;
        std::int32_t From;
        bool SecondFieldPage;
        std::vector<std::uint16_t> Keys;
        std::int32_t First; // the page's window afterwards
    };
    const Case cases[] = {
        {"the record shown", 100, 1, false, {KeyRight, KeyRight, KeyRight, KeyRight}, 5},
        {"its field page kept", 100, 40, true, {KeyLeft}, 39},
        {"within the last full window", 100, 1, false, {KeyCtrlPgDn}, 80},
        {"the window's first record, unmoved", 30, 10, true, {KeyDown}, 10},
    };
    for (const Case& c : cases) {
        Fresh();
        OpenTable(GridTable(c.Records, 12));
        state_.FirstPosition = c.From;
        browser::RelayoutPage(state_);
        if (c.SecondFieldPage)
            browser::FieldsRight(state_, true);
        const std::int16_t field = state_.FirstField;
        const std::string keyHelp = screen::readback::DumpText(24, 25);
        PushBatch(c.Keys);
        browser::RecordView(state_);
        EXPECT_EQ(state_.FirstPosition, c.First) << c.What;
        EXPECT_EQ(state_.FirstField, field) << c.What;
        EXPECT_EQ(state_.Key, 0) << c.What << ": the key that left the view is spent";
        const std::string cell = "r" + std::to_string(c.First) + "f" + std::to_string(field);
        EXPECT_EQ(Row(3).substr(0, cell.size()), cell) << c.What;
        EXPECT_EQ(Row(2).substr(0, 3), "F" + std::to_string(field) + "-") << c.What;
        EXPECT_EQ(screen::readback::DumpText(24, 25), keyHelp) << c.What;
        EXPECT_EQ(screen::readback::DumpAttrs(3), "1-80:1E") << c.What;
    }
}

// The run goes on after the view, whichever key left it.
TEST_F(RecordView, TheKeyThatLeavesTheViewDoesNotEndTheRun) {
    OpenTable(GridTable(50, 3), "grid.dbf");
    const std::string grid = In("grid.dbf");
    for (std::uint16_t key : {KeyEnter, KeyEsc, KeyQ, Keyq, KeyX, Keyx}) {
        Fresh();
        OpenTable(GridTable(50, 3), "grid.dbf");
        // BrowseMain opens the table itself from the command line, so the file opened by OpenTable
        // is closed first. Reading the I/O result clears whatever the close left in it.
        runtime::CloseFile(table::TableFile);
        (void)runtime::IOResult();
        // The argument list points into these strings, so they must live until the run is over. As
        // for a real program, the list ends in a null pointer that the count of 2 leaves out.
        std::vector<std::string> words = {"tabl", In("grid.dbf")};
        std::vector<char*> argv = {words[0].data(), words[1].data(), nullptr};
        runtime::SetCommandLine(2, argv.data());
        // Enter opens the view, two Rights reach record 3, the key under test goes back to the
        // page, Down moves it to record 4 and Esc ends the run, with one Esc left over. If the key
        // had ended the run as well, three keys would be left and the page would not have moved.
        screen::headless::PushKeys({KeyEnter, KeyRight, KeyRight, key, KeyDown, KeyEsc, KeyEsc});
        browser::BrowseMain();
        EXPECT_EQ(screen::headless::PendingKeys(), 1) << std::hex << key;
        EXPECT_EQ(screen::headless::ChosenEnding(), screen::Ending::Keep) << std::hex << key;
        EXPECT_EQ(Row(3).substr(0, 4), "r4f1") << std::hex << key;
    }
}

// --- Scrolling a long memo

// The walk through a memo: the rows met going down with Down to the end,
// then those met going up with Up from End.
struct WalkRecord {
    // Before holds the text of rows 3 to 23 at the previous step. A key that leaves it unchanged
    // has met the end of the record. Upward is filled from the bottom line to the top one, so it
    // has to be reversed before it is compared with Down.
    bool Up = false;
    bool Done = false;
    std::string Before;
    std::vector<std::string> Down;
    std::vector<std::string> Upward;
};
WalkRecord Walk;

void WalkStep() {
    // Called each time the view waits for a key, this takes one step and queues the next key. The
    // first screen gives all its 21 rows; after that each Down adds just row 23, the one that came
    // into view. It relies on the text not being so uniform that a scroll leaves all rows alike,
    // as that would look like the end.
    const std::string area = screen::readback::DumpText(3, 23);
    if (!Walk.Up) {
        if (Walk.Down.empty()) {
            for (int r = 3; r <= 23; ++r)
                Walk.Down.push_back(Row(r));
        } else if (area != Walk.Before) {
            Walk.Down.push_back(Row(23));
        } else {
            // The bottom is reached. End is pressed even so, to start the way up from where End
            // puts the view and not from where the Downs left it. Before is cleared because the
            // screen may be the same, and that must not count as the top.
            Walk.Up = true;
            Walk.Before.clear();
            screen::headless::PushKeys({KeyEnd});
            return;
        }
        Walk.Before = area;
        screen::headless::PushKeys({KeyDown});
        return;
    }
    // The mirror of the way down: the first screen from its last row to its first, then row 3
    // after each Up. At the top nothing more is pushed, so the view ends, and Done tells the test
    // that the walk was complete.
    if (Walk.Upward.empty()) {
        for (int r = 23; r >= 3; --r)
            Walk.Upward.push_back(Row(r));
    } else if (area != Walk.Before) {
        Walk.Upward.push_back(Row(3));
    } else {
        Walk.Done = true;
        return;
    }
    Walk.Before = area;
    screen::headless::PushKeys({KeyUp});
}

TEST_F(RecordView, ScrollingUpAfterEndMeetsTheLinesScrollingDownMet) {
    // A memo of a few hundred KB: paragraphs of up to 20000 bytes of words
    // and wide characters, some at the value column's end, across many
    // chunks and marks; in a memo with a length and in one without, in a
    // code page of one to four bytes a character and in one of two.
    struct Case {
        const char* What;
        std::uint8_t Version;
        const char* Leaf;
        const char* Page;
        std::string Wide; // "中文字" in the page
    };
    const Case cases[] = {
        {"FPT, blocks of 64, UTF-8", VisualFoxPro, "t.fpt", "UTF-8", "中文字"},
        {"dBASE III, UTF-8", DbaseIII, "t.dbt", "UTF-8", "中文字"},
        {"dBASE IV, GBK", DbaseIV, "t.dbt", "GBK", "\xD6\xD0\xCE\xC4\xD7\xD6"},
    };
    for (const Case& c : cases) {
        Fresh();
        std::string memo;
        std::string plain; // its characters in UTF-8, without blanks and line ends
        for (int p = 0; memo.size() < 300000; ++p) {
            const int words = 3 + (p * 7919) % 3000;
            for (int w = 0; w < words; ++w) {
                const bool wide = (w + p) % 5 == 0;
                std::string word = wide ? c.Wide : "w" + std::to_string(w * p % 997);
                plain += wide ? "中文字" : word;
                if ((w + p) % 11 == 0)
                    word += "\t";
                memo += word + (w % 13 == 12 ? "" : " ");
            }
            memo += p % 3 == 0 ? "\r\n" : "\n";
        }
        const bool fpt = c.Version == VisualFoxPro;
        const dbfwriter::MemoFile file =
            fpt ? dbfwriter::Fpt({{memo, 1}}, 64)
                : (c.Version == DbaseIII ? dbfwriter::DbtIII({memo}) : dbfwriter::DbtIV({memo}));
        Put(c.Leaf, file.Bytes);
        dbfwriter::Table t;
        t.Version = c.Version;
        t.Fields = {{"NOTES", 'M', static_cast<std::uint16_t>(fpt ? 4 : 10), 0}};
        t.Records = {dbfwriter::MemoPointer(file.Blocks[0], fpt ? 4 : 10)};
        OpenTable(t, "t.dbf", c.Page);
        Walk = {};
        state_.FirstPosition = 1;
        browser::RelayoutPage(state_);
        screen::headless::SetRefill(WalkStep);
        browser::RecordView(state_);
        screen::headless::SetRefill(nullptr);
        ASSERT_TRUE(Walk.Done) << c.What;
        std::vector<std::string> up(Walk.Upward.rbegin(), Walk.Upward.rend());
        ASSERT_GT(Walk.Down.size(), 3000u) << c.What;
        EXPECT_EQ(up.size(), Walk.Down.size()) << c.What;
        for (std::size_t i = 0; i < std::min(up.size(), Walk.Down.size()); ++i)
            ASSERT_EQ(up[i], Walk.Down[i])
                << c.What << ", line " << i << " of " << Walk.Down.size();
        // Going down, every character came once, in order.
        std::string shown;
        for (const std::string& row : Walk.Down)
            for (char ch : ValueOf(row, 7))
                if (ch != ' ')
                    shown += ch;
        EXPECT_TRUE(shown == plain)
            << c.What << ": " << shown.size() << " of " << plain.size() << " bytes";
    }
}

// A memo of paragraphs of words, some with two blanks between them or a
// word longer than a row, two of them of 20000 bytes (past the marks'
// spacing), about 120 KB in all.
std::string WordMemo() {
    const std::vector<std::string> words = {"order",   "arrived", "late", "and",       "was",
                                            "checked", "against", "the",  "delivery",  "note",
                                            "by",      "staff",   "of",   "warehouse", "invoice"};
    std::string memo;
    for (int p = 0; memo.size() < 120000; ++p) {
        const std::size_t length = p == 7 || memo.size() > 95000 ? 20000 : 40 + (p * 37) % 400;
        std::string para;
        for (int w = 0; para.size() < length; ++w) {
            if (w > 0)
                para += (w + p) % 9 == 0 ? "  " : " ";
            para +=
                (w * 7 + p) % 61 == 5 ? std::string(90, 'L') : words[(w * 5 + p) % words.size()];
        }
        memo += para + "\r\n";
    }
    return memo;
}

// Each key over a memo broken at its words shows the rows going down from
// the first line shows, in a memo with its length (End reads its last
// chunk) and in one without.
TEST_F(RecordView, KeysOverAMemoBrokenAtItsWordsShowTheRowsGoingDownShows) {
    const std::string memo = WordMemo();
    // MemoTable's record: ID, the memo's rows, TAIL.
    std::vector<std::string> all = {"ID    1"};
    for (const TextRow& r : WordRows(memo, 74))
        all.push_back(ViewRow(all.size() == 1 ? "NOTES" : "", r.Text, 5));
    all.push_back("TAIL  tail");
    const std::size_t n = all.size();
    ASSERT_GT(n, 1000u);
    auto times = [](std::size_t count, std::uint16_t key) {
        return std::vector<std::uint16_t>(count, key);
    };
    struct Case {
        const char* What;
        std::vector<std::uint16_t> Keys;
        std::size_t Top;
    };
    const Case cases[] = {
        {"opened", {}, 0},
        {"PgDn", {KeyPgDn}, 21},
        {"PgDn, PgDn, Up", {KeyPgDn, KeyPgDn, KeyUp}, 41},
        {"PgDn 40 times, PgUp 3 times", Then(times(40, KeyPgDn), times(3, KeyPgUp)), 777},
        {"End", {KeyEnd}, n - 21},
        {"End, PgUp", {KeyEnd, KeyPgUp}, n - 42},
        {"End, Up 3 times", {KeyEnd, KeyUp, KeyUp, KeyUp}, n - 24},
        {"End, PgUp, PgUp, Down", {KeyEnd, KeyPgUp, KeyPgUp, KeyDown}, n - 62},
        {"End, PgUp 40 times", Then({KeyEnd}, times(40, KeyPgUp)), n - 21 - 40 * 21},
    };
    for (const std::uint8_t version : {DbaseIV, DbaseIII}) {
        for (const Case& c : cases) {
            const std::string ctx =
                std::string(version == DbaseIV ? "dBASE IV, " : "dBASE III, ") + c.What;
            Fresh();
            const dbfwriter::MemoFile file =
                version == DbaseIV ? dbfwriter::DbtIV({memo}) : dbfwriter::DbtIII({memo});
            Put("t.dbt", file.Bytes);
            OpenTable(MemoTable(version, {"NOTES", 'M', 10, 0}, dbfwriter::MemoPointer(1)));
            const std::vector<Shot> shots = View({{}, c.Keys});
            ASSERT_EQ(shots.size(), 2u) << ctx;
            const std::size_t top = std::min(c.Top, n - 21);
            for (std::size_t r = 3; r <= 23; ++r)
                ASSERT_EQ(shots[1].Rows[r], all[top + r - 3]) << ctx << ", row " << r;
        }
    }
}

// A resize lays the view out again from the line that holds the first byte
// shown, as the memo's words break at the new width.
TEST_F(RecordView, AResizeKeepsTheWordsLineThatHoldsTheFirstByteShown) {
    const std::string memo = WordMemo();
    struct Case {
        int Cols, Rows;
        std::size_t Down;
        int ToCols, ToRows;
    };
    const Case cases[] = {
        {120, 30, 1, 80, 25}, {120, 30, 3, 80, 25}, {120, 30, 12, 80, 25},
        {80, 25, 2, 132, 43}, {80, 25, 9, 200, 50}, {80, 25, 40, 255, 60},
    };
    for (const Case& c : cases) {
        const std::string ctx = std::to_string(c.Cols) + " x " + std::to_string(c.Rows) +
                                ", Down " + std::to_string(c.Down) + ", to " +
                                std::to_string(c.ToCols);
        Fresh();
        Put("t.dbt", dbfwriter::DbtIV({memo}).Bytes);
        screen::FitTerminal(true);
        screen::headless::SetTerminalSize(c.Cols, c.Rows);
        ASSERT_TRUE(screen::TakeOver());
        dbfwriter::Table t;
        t.Version = DbaseIV;
        t.Fields = {{"NOTES", 'M', 10, 0}};
        t.Records = {dbfwriter::MemoPointer(1)};
        OpenTable(t);
        const std::vector<Shot> shots = View(
            {std::vector<std::uint16_t>(c.Down, KeyDown),
             {Resize, static_cast<std::uint16_t>(c.ToCols), static_cast<std::uint16_t>(c.ToRows)}});
        ASSERT_EQ(shots.size(), 2u) << ctx;
        const std::vector<TextRow> before = WordRows(memo, static_cast<std::size_t>(c.Cols) - 6);
        const std::vector<TextRow> after = WordRows(memo, static_cast<std::size_t>(c.ToCols) - 6);
        EXPECT_EQ(shots[0].Rows[3], ViewRow("", before[c.Down].Text, 5)) << ctx;
        std::size_t top = 0;
        while (top + 1 < after.size() && after[top + 1].Offset <= before[c.Down].Offset)
            ++top;
        for (std::size_t r = 3; r <= 5; ++r)
            EXPECT_EQ(shots[1].Rows[r],
                      ViewRow(top + r - 3 == 0 ? "NOTES" : "", after[top + r - 3].Text, 5))
                << ctx << ", row " << r;
    }
}

// A text without a length (dBASE III) is looked at once: a line up at the
// end of one memo, after the lines of another drawn below it, reads a
// chunk or two, not the memo again from its start.
std::uint64_t BytesBefore = 0;
std::vector<std::uint64_t> BytesPerKey;
// Notes the bytes read since the last wait, then queues the next key. The first entry covers the
// opening of the view and End; after it Up and Down take turns until there are six entries: End,
// Up, Down, Up, Down, Up. An odd index is therefore an Up. With nothing more queued the view ends.
void CountBytes() {
    BytesPerKey.push_back(runtime::FileStats.BytesRead - BytesBefore);
    BytesBefore = runtime::FileStats.BytesRead;
    if (BytesPerKey.size() < 6)
        screen::headless::PushKeys({BytesPerKey.size() % 2 == 1 ? KeyUp : KeyDown});
}

TEST_F(RecordView, AMemosLineUpReadsAChunkOrTwoWhenAnotherMemoWasReadSince) {
    const std::string a = NumberedLines(2000000);
    const dbfwriter::MemoFile file = dbfwriter::DbtIII({a, "memo B\r\nits second line"});
    dbfwriter::Table t;
    t.Version = DbaseIII;
    t.Fields = {{"A", 'M', 10, 0}, {"B", 'M', 10, 0}, {"C", 'C', 4, 0}};
    t.Records = {dbfwriter::RecordOf(
        t, {dbfwriter::MemoPointer(file.Blocks[0]), dbfwriter::MemoPointer(file.Blocks[1]), "c"})};
    Put("t.dbt", file.Bytes);
    OpenTable(t);
    state_.FirstPosition = 1;
    browser::RelayoutPage(state_);
    BytesPerKey.clear();
    BytesBefore = runtime::FileStats.BytesRead;
    screen::headless::PushKeys({KeyEnd});
    screen::headless::SetRefill(CountBytes);
    browser::RecordView(state_);
    screen::headless::SetRefill(nullptr);
    ASSERT_EQ(BytesPerKey.size(), 6u);
    EXPECT_GE(BytesPerKey[0], a.size()) << "End reads memo A to its end";
    for (std::size_t k = 1; k < BytesPerKey.size(); ++k)
        EXPECT_LE(BytesPerKey[k], 2 * table::MemoChunkSize) << (k % 2 == 1 ? "Up " : "Down ") << k;
}

// A memo whose length is stored (dBASE IV) has its end known at once: End
// reads its last chunk, not the memo, and a line up from there a chunk at
// most; the last line shown is the memo's.
TEST_F(RecordView, EndOnAMemoWithItsLengthReadsItsLastChunk) {
    const std::string a = NumberedLines(2000000);
    const dbfwriter::MemoFile file = dbfwriter::DbtIV({a});
    dbfwriter::Table t;
    t.Version = DbaseIV;
    t.Fields = {{"A", 'M', 10, 0}};
    t.Records = {dbfwriter::RecordOf(t, {dbfwriter::MemoPointer(file.Blocks[0])})};
    Put("t.dbt", file.Bytes);
    OpenTable(t);
    state_.FirstPosition = 1;
    browser::RelayoutPage(state_);
    BytesPerKey.clear();
    BytesBefore = runtime::FileStats.BytesRead;
    screen::headless::PushKeys({KeyEnd});
    screen::headless::SetRefill(CountBytes);
    browser::RecordView(state_);
    screen::headless::SetRefill(nullptr);
    ASSERT_EQ(BytesPerKey.size(), 6u);
    EXPECT_LE(BytesPerKey[0], 3 * table::MemoChunkSize) << "End";
    for (std::size_t k = 1; k < BytesPerKey.size(); ++k)
        EXPECT_LE(BytesPerKey[k], 2 * table::MemoChunkSize) << (k % 2 == 1 ? "Up " : "Down ") << k;
}

} // namespace
