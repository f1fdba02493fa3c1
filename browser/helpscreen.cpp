// The help screen (F1 or H on the page): one table of every key of the
// page, the record view, the prompts and the lists, and a line for each
// option, shown over the record area and scrolled as the structure list is.
#include "browser/browse.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "screen/screen.h"

namespace browser {

namespace {

using P = HelpPlace;

// Every key that acts, a row each (a key may have a row in several places),
// and the options. A key added to a dispatch table gets its row here.
inline constexpr auto HelpTable = std::to_array<HelpRow>({
    {P::Page, "Up, Down", "one record up or down"},
    {P::Page, "PgUp, PgDn", "a page of records up or down"},
    {P::Page, "Ctrl+PgUp, Ctrl+PgDn", "to the first or last record"},
    {P::Page, "Left, Right", "one field left or right"},
    {P::Page, "Ctrl+Left, Ctrl+Right", "a page of fields left or right"},
    {P::Page, "Home, End", "to the first or last page of fields"},
    {P::Page, "Ctrl+Home", "first fields, first record"},
    {P::Page, "Ctrl+End", "last fields, last record"},
    {P::Page, "G", "asks for a record number and goes there"},
    {P::Page, "/, ?", "find a text or condition forward, backward"},
    {P::Page, "N", "finds the last text again, the same way"},
    {P::Page, "C", "asks for a field's name and shows it first"},
    {P::Page, "S", "the fields, the dialect and the code page"},
    {P::Page, "W", "fitted widths, or the stored ones again"},
    {P::Page, "-", "hides the first field of the page"},
    {P::Page, "+", "shows every hidden field again"},
    {P::Page, "&", "asks for a condition: only its records"},
    {P::Page, "D", "hides the deleted records, or shows them"},
    {P::Page, "O", "the orders: index tags, a sort by a field"},
    {P::Page, "F", "counts of the first field's values, range"},
    {P::Page, "Enter", "the top record whole, memo text too"},
    {P::Page, "Enter", "after find or go to: the highlighted record"},
    {P::Page, "F1, H", "this screen of keys"},
    {P::Page, "Esc", "ends, keeping the page on the screen"},
    {P::Page, "Esc", "after a message only clears it"},
    {P::Page, "Q", "ends, clearing the screen"},
    {P::Page, "X", "ends, the screen as it was before"},
    {P::RecordView, "Up, Down", "one line up or down"},
    {P::RecordView, "PgUp, PgDn", "a screen of lines up or down"},
    {P::RecordView, "Home, End", "the record's first or last line"},
    {P::RecordView, "Ctrl+Home, Ctrl+End", "the record's first or last line"},
    {P::RecordView, "Left, Right", "the record before or after"},
    {P::RecordView, "Ctrl+PgUp, Ctrl+PgDn", "the first or last record"},
    {P::RecordView, "/, ?", "find a text or condition forward, backward"},
    {P::RecordView, "N", "finds the last text again, the same way"},
    {P::RecordView, "G", "asks for a record number and goes there"},
    {P::RecordView, "Enter, Esc", "back to the page, at this record"},
    {P::RecordView, "Esc", "after a message only clears it"},
    {P::RecordView, "Q, X", "back to the page, at this record"},
    {P::Prompts, "Text typed or pasted", "goes into the line"},
    {P::Prompts, "Backspace", "takes the last character off"},
    {P::Prompts, "Ctrl+U", "clears the line"},
    {P::Prompts, "Tab", "field prompt: completes a field's name"},
    {P::Prompts, "Enter", "takes the line: goes to it or finds it"},
    {P::Prompts, "Esc", "cancels"},
    {P::Lists, "Up, Down", "one line up or down"},
    {P::Lists, "PgUp, PgDn", "a screen of lines up or down"},
    {P::Lists, "Home, End", "to the first or last line"},
    {P::Lists, "Enter", "list of orders: the order under the bar"},
    {P::Lists, "Enter", "counts (F): only the records of the value"},
    {P::Lists, "Esc, Q, X", "back to the page"},
    {P::Lists, "F1, H", "this screen: back to the page"},
    {P::Options, "--encoding=NAME", "the code page (an iconv name, or auto)"},
    {P::Options, "--fit, --no-fit", "as large as the terminal; 80 x 25"},
    {P::Options, "--mono", "monochrome, as a last /B"},
    {P::Options, "--csv", "the table to standard output as CSV"},
    {P::Options, "--deleted", "--csv keeps the deleted records"},
    {P::Options, "--delimiter=C", "--csv's separator: one character, or tab"},
    {P::Options, "--where=COND", "--csv, --counts: only the records of COND"},
    {P::Options, "--fields=A,B", "--csv: these fields, in this order"},
    {P::Options, "--order=TAG", "--csv: a tag's order; =NAME, =-NAME sorted"},
    {P::Options, "--counts=NAME", "a field's values and counts as CSV (F)"},
    {P::Options, "--index=FILE", "one more index file for the orders (O)"},
    {P::Options, "--widths=fitted", "columns fitted to the values (W); =stored"},
    {P::Options, "--help, -h", "the usage and the keys, then ends"},
    {P::Options, "--version", "the version, then ends"},
    {P::Options, "--", "the words after it are no options"},
    {P::Options, "TABL_OPTIONS", "default options; the command line wins"},
});

// The places' names, shown on the first line of each, and the heading's.
inline constexpr std::array<std::string_view, 5> PlaceNames = {"Page", "Record view", "Prompts",
                                                               "Lists", "Options"};
inline constexpr std::string_view HeadingPlace = "Where";
inline constexpr std::string_view HeadingKeys = "Keys";
inline constexpr std::string_view HeadingDoes = "Does (a letter in either case)";

// Where the three parts of a line start (1-based): every line fits the
// design's 80 columns, and no part runs into the next.
inline constexpr std::size_t PlaceColumn = 2;
inline constexpr std::size_t KeysColumn = 14;
inline constexpr std::size_t DoesColumn = 37;

constexpr bool FitsColumns(std::string_view place, std::string_view keys, std::string_view does) {
    return place.size() < KeysColumn - PlaceColumn && keys.size() < DoesColumn - KeysColumn &&
           does.size() <= screen::DesignCols + 1u - DoesColumn;
}
constexpr bool RowFits(const HelpRow& row) {
    return FitsColumns(PlaceNames[static_cast<std::size_t>(row.Place)], row.Keys, row.Does);
}
static_assert(std::ranges::all_of(HelpTable, RowFits) &&
              FitsColumns(HeadingPlace, HeadingKeys, HeadingDoes));

// The three parts at their columns in a line of the screen's width.
TextLine LineOf(std::string_view place, std::string_view keys, std::string_view does) {
    TextLine line;
    line.SetLength(screen::ScreenCols);
    PlaceBytes(line, PlaceColumn, place);
    PlaceBytes(line, KeysColumn, keys);
    PlaceBytes(line, DoesColumn, does);
    return line;
}

// The columns the widest line takes: a screen narrower than that (--fit)
// shows each place's name on a line of its own, and each row as its keys,
// then what they do further in, broken after the last blank that fits.
constexpr std::size_t WidestLine() {
    std::size_t widest = DoesColumn - 1 + HeadingDoes.size();
    for (const HelpRow& row : HelpTable)
        widest = std::max(widest, DoesColumn - 1 + row.Does.size());
    return widest;
}
inline constexpr std::size_t NarrowKeysColumn = PlaceColumn + 2;
inline constexpr std::size_t NarrowDoesColumn = NarrowKeysColumn + 4;
inline constexpr std::string_view NarrowHeading = "Keys (a letter in either case)";
// On the narrowest screen the heading and the keys fit, and what a row
// does takes at most this many lines.
inline constexpr std::size_t NarrowDoesRoom = screen::MinFitCols + 1 - NarrowDoesColumn;
inline constexpr std::size_t MostDoesLines =
    (screen::DesignCols + 1 - DoesColumn + NarrowDoesRoom - 1) / NarrowDoesRoom;
static_assert(PlaceColumn + NarrowHeading.size() <= screen::MinFitCols + 1u &&
              NarrowKeysColumn + DoesColumn - KeysColumn <= screen::MinFitCols + 1u);

bool ThreeColumns() {
    return screen::ScreenCols >= WidestLine();
}

// One line shown: row Row whole (three columns), its place's name, its
// keys, or Length bytes of what it does from byte From.
enum class LinePart : std::uint8_t { Whole, Place, Keys, Does };
struct HelpLineRef {
    std::uint16_t Row = 0;
    LinePart Part = LinePart::Whole;
    std::uint8_t From = 0;
    std::uint8_t Length = 0;
};
inline constexpr std::size_t MaxHelpLines =
    PlaceNames.size() + HelpTable.size() * (1 + MostDoesLines);

// The help screen open: its first line shown, the lines a screen holds,
// and the lines laid out for the screen's width.
struct HelpState {
    std::size_t Top = 0;
    std::size_t PageLines = 21;
    std::array<HelpLineRef, MaxHelpLines> Lines{};
    std::size_t LineCount = 0;
};
HelpState Help;

void AddLine(const HelpLineRef& line) {
    if (Help.LineCount < Help.Lines.size())
        Help.Lines[Help.LineCount++] = line;
}

// What row Row does in lines of Room columns: each ends after the last
// blank that fits (the blank dropped), a longer word is broken at the
// line's end.
void AddDoesLines(std::uint16_t row, std::string_view does, std::size_t room) {
    std::size_t from = 0;
    while (from < does.size()) {
        std::size_t length = std::min(room, does.size() - from);
        if (from + length < does.size()) {
            const std::size_t blank = does.substr(from, length + 1).rfind(' ');
            if (blank != std::string_view::npos && blank > 0)
                length = blank;
        }
        AddLine({row, LinePart::Does, static_cast<std::uint8_t>(from),
                 static_cast<std::uint8_t>(length)});
        from += length;
        while (from < does.size() && does[from] == ' ')
            ++from;
    }
}

// Whether row I is its place's first.
bool FirstOfPlace(std::size_t i) {
    return i == 0 || HelpTable[i - 1].Place != HelpTable[i].Place;
}

// The lines of every row for the screen's width now.
void LayOutLines() {
    Help.LineCount = 0;
    const bool whole = ThreeColumns();
    const std::size_t room = screen::ScreenCols + 1u - NarrowDoesColumn;
    for (std::size_t i = 0; i < HelpTable.size(); ++i) {
        const auto row = static_cast<std::uint16_t>(i);
        if (whole) {
            AddLine({row, LinePart::Whole, 0, 0});
            continue;
        }
        if (FirstOfPlace(i))
            AddLine({row, LinePart::Place, 0, 0});
        AddLine({row, LinePart::Keys, 0, 0});
        AddDoesLines(row, HelpTable[i].Does, room);
    }
}

// The first line of row Row.
std::size_t FirstLineOfRow(std::size_t row) {
    for (std::size_t i = 0; i < Help.LineCount; ++i)
        if (Help.Lines[i].Row >= row)
            return i;
    return 0;
}

std::size_t LastTop() {
    return Help.LineCount > Help.PageLines ? Help.LineCount - Help.PageLines : 0;
}

// Line I (blank past the last); three columns name a place on its first row.
TextLine HelpLine(std::size_t i) {
    TextLine line = LineOf({}, {}, {});
    if (i >= Help.LineCount)
        return line;
    const HelpLineRef& ref = Help.Lines[i];
    const HelpRow& row = HelpTable[ref.Row];
    const std::string_view place = PlaceNames[static_cast<std::size_t>(row.Place)];
    switch (ref.Part) {
    case LinePart::Whole:
        return LineOf(FirstOfPlace(ref.Row) ? place : std::string_view{}, row.Keys, row.Does);
    case LinePart::Place:
        PlaceBytes(line, PlaceColumn, place);
        break;
    case LinePart::Keys:
        PlaceBytes(line, NarrowKeysColumn, row.Keys);
        break;
    case LinePart::Does:
        PlaceBytes(line, NarrowDoesColumn, row.Does.substr(ref.From, ref.Length));
        break;
    }
    return line;
}

void PutHelpLine(std::size_t i, std::uint8_t row) {
    screen::PutGlyphs(HelpLine(i), row, 1, ScreenAttrs[0]);
}

void DrawHelpLines() {
    for (std::size_t i = 0; i < Help.PageLines; ++i)
        PutHelpLine(Help.Top + i, static_cast<std::uint8_t>(RecordArea.Top + i));
}

void ShowFrom(std::size_t top) {
    if (top == Help.Top)
        return;
    Help.Top = top;
    DrawHelpLines();
}

void HelpUp() {
    if (Help.Top == 0)
        return;
    --Help.Top;
    screen::ScrollRegionDown(RecordArea.Left, RecordArea.Top, RecordArea.Right, RecordArea.Bottom,
                             1);
    PutHelpLine(Help.Top, RecordArea.Top);
}

void HelpDown() {
    if (Help.Top >= LastTop())
        return;
    ++Help.Top;
    screen::ScrollRegionUp(RecordArea.Left, RecordArea.Top, RecordArea.Right, RecordArea.Bottom, 1);
    PutHelpLine(Help.Top + Help.PageLines - 1, RecordArea.Bottom);
}

struct HelpKey {
    screen::Scan ScanCode;
    void (*Act)();
};

inline constexpr std::array<HelpKey, 6> HelpKeys = {{
    {screen::ScanHome, [] { ShowFrom(0); }},
    {screen::ScanEnd, [] { ShowFrom(LastTop()); }},
    {screen::ScanPgUp, [] { ShowFrom(Help.Top > Help.PageLines ? Help.Top - Help.PageLines : 0); }},
    {screen::ScanPgDn, [] { ShowFrom(std::min(Help.Top + Help.PageLines, LastTop())); }},
    {screen::ScanUp, HelpUp},
    {screen::ScanDown, HelpDown},
}};

// The heading on row 2 and the lines over the record area of the screen's
// size now, from the same first line as far as they reach.
void OpenHelp() {
    screen::PutGlyphs(ThreeColumns() ? LineOf(HeadingPlace, HeadingKeys, HeadingDoes)
                                     : LineOf(NarrowHeading, {}, {}),
                      2, 1, ScreenAttrs[2]);
    // The row on top stays on top when the lines are laid out anew.
    const std::size_t topRow = Help.Top < Help.LineCount ? Help.Lines[Help.Top].Row : 0;
    LayOutLines();
    Help.PageLines = static_cast<std::size_t>(RecordArea.Bottom - RecordArea.Top + 1);
    Help.Top = std::min(FirstLineOfRow(topRow), LastTop());
    DrawHelpLines();
}

// The terminal's new size (--fit): the page's frame and the screen again.
void HelpDraw(BrowseState& state) {
    DrawFrame(state);
    OpenHelp();
}

// F1 and H open the screen and close it again.
bool IsHelpKey(std::uint16_t key) {
    const char c = screen::CharOf(key);
    return (c == 0 && screen::ScanOf(key) == screen::ScanF1) || screen::Capital(c) == 'H';
}

bool HelpKeyPressed(BrowseState& state, std::uint16_t key) {
    if (key == screen::ResizeKey) {
        HelpDraw(state);
        return true;
    }
    if (screen::IsEndKey(key) || IsHelpKey(key))
        return false;
    if (screen::CharOf(key) == 0)
        for (const HelpKey& k : HelpKeys)
            if (k.ScanCode == screen::ScanOf(key))
                k.Act();
    return true;
}

const ViewState HelpView{ViewKind::Help, HelpDraw, nullptr, HelpKeyPressed};

} // namespace

std::span<const HelpRow> HelpRows() {
    return HelpTable;
}

void HelpScreen(BrowseState& state) {
    Help = HelpState{};
    OpenHelp();
    RunView(state, HelpView);
    // The page as it was: its headings and records over the record area.
    screen::SetViewport(RecordArea.Left, RecordArea.Top, RecordArea.Right, RecordArea.Bottom);
    screen::ClearViewport();
    RedrawRecords(state);
    RestoreRecordViewport();
    // The key that closed the screen must not end the run.
    state.Key = 0;
}

} // namespace browser
