#pragma once
// Shared by the browser's own files: the view state, the record-area
// geometry, the presentation data, and the routines of the page, the
// movement commands and the structure list.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/runtime.h"
#include "screen/screen.h"
#include "table/conditionsearch.h"
#include "table/filter.h"
#include "table/search.h"
#include "table/table.h"

namespace browser {

// The design's lines are 80 characters; with --fit they grow to the
// widest screen the kit has.
using Line = runtime::BoundedString<255>;
// A line as the screen shows it: glyphs, a wide character taking two. A
// record line on a single-field page is up to four rows of the widest
// screen long.
using TextLine = screen::GlyphString<4 * 255>;

// --- Presentation data (start-up and main loop)

// The attribute sets: the design's eight (records, title, headings, -, the
// key help's three) and after them the deleted records' rows and the
// highlight of a found or chosen record.
inline constexpr std::size_t DeletedAttr = 8;
inline constexpr std::size_t HighlightAttr = 9;
using AttributeSet = std::array<std::uint8_t, 10>;
inline constexpr AttributeSet ColourAttrs = {0x1E, 0x30, 0x2F, 0x00, 0x36,
                                             0x3E, 0x07, 0x07, 0x17, 0x70};
// Monochrome: normal, reverse, bold; deleted rows underlined.
inline constexpr AttributeSet MonoAttrs = {0x07, 0x07, 0x70, 0x00, 0x70,
                                           0x7F, 0x07, 0x07, 0x01, 0x70};
// The attribute set in use; starts as the colour set.
extern AttributeSet ScreenAttrs;
extern bool ScreenSaved;
// The last component of the file opened, upper-cased, cut to 12 characters
// (of UTF-8, as the file system holds it; a byte that is no character
// counts as one).
extern runtime::BoundedString<48> TableName;
extern Line DashLine;
// SavedAttr, SavedVideoMode, ScreenInitialised and BlankLine are the
// errors layer's (errors::...), since the report reads them.
// The banner: its title and four notice lines, checked at initialisation.
extern Line BannerTitle;
extern std::array<Line, 4> NoticeLines;

// A copy of S in which "a" to "z" become capitals; every other byte stays.
runtime::BoundedString<255> UpperCase(std::string_view s);

// --- View state and geometry

// The most records a window shows: one a row of the largest screen's
// record area.
inline constexpr std::size_t MaxWindowRecords = 255 - 4;

// The view of the page: the window's first and last positions in the order
// of records (table/order.h) and the positions and record numbers of its
// rows, the field page, and the key being acted on.
struct BrowseState {
    std::int32_t FirstPosition = 1;
    std::int32_t LastPosition = 1;
    // The window's rows, FirstPosition to LastPosition: entry i is the
    // position of row i and the record there.
    std::int16_t WindowRows = 0;
    std::array<std::int32_t, MaxWindowRecords> WindowPositions{};
    std::array<std::int32_t, MaxWindowRecords> WindowRecords{};
    std::int16_t FirstField = 1;
    std::int16_t LastField = 1;
    bool SingleField = false;
    std::int16_t RowsPerRecord = 1;
    std::int16_t RecordsPerPage = 21;
    runtime::BoundedString<9> CountText;
    std::uint16_t Key = 0;
};

// The window's row (0 for the top) of Position, -1 when it is not in the
// window; the record on the top row, which the title names, and on the
// last.
int WindowRow(const BrowseState& state, std::int32_t position);
std::int32_t TopWindowRecord(const BrowseState& state);
std::int32_t BottomWindowRecord(const BrowseState& state);

struct RecordAreaRecord {
    std::uint8_t Left = 1;
    std::uint8_t Top = 3;
    std::uint8_t Right = 80;
    std::uint8_t Bottom = 23;
    std::uint8_t PageBottom = 23;
    std::uint8_t NextRow = 3;
    std::uint8_t Rows = 21;
};
extern RecordAreaRecord RecordArea;

// The record area for the screen's size: rows 3 to ScreenRows - 2, the
// screen's width (rows 3 to 23 of 80 columns on the design's screen).
void FitRecordArea();

// The copy of the screen taken at the take-over: the buffer, the row above
// the cursor then, and the size it was taken at.
struct StartScreenRecord {
    screen::RegionBuffer Copy = nullptr;
    std::uint8_t Row = 1;
    std::uint8_t Cols = 80;
    std::uint8_t Rows = 25;
};
// The monochrome set: the design's first seven attributes and those after
// its eight ("/B", --mono, a monochrome screen).
void UseMonoAttrs();
// Right after the take-over: ScreenInitialised set, the cursor hidden,
// SavedAttr from the row above the cursor, and the copy of the whole screen
// (ScreenSaved false when memory is short).
StartScreenRecord SaveStartScreen();
// Opens the table NAME (".DBF" added, case matched), reads its header and
// fields, chooses its code page (Encoding: an iconv name, empty for the
// automatic order), makes the stored order the one in force and sets
// State's count text and TableName. Returns only on success: a failure
// ends the program with its report.
void OpenTable(std::string_view name, std::string_view encoding, BrowseState& state);
// The take-over after the table is open: the screen taken (false, nothing
// touched, without a terminal), the start screen saved, the video mode made
// colour when it is neither colour nor monochrome.
bool TakeOverScreen(StartScreenRecord& start);
// The title's count: Count right-aligned in 9 and cut to 9 first (a
// 10-digit count keeps its first 9 characters), the leading blanks dropped.
runtime::BoundedString<9> CountTextOf(std::int32_t count);
// The shut-down for the key that ended the run (Esc, Q or X, either case):
// the table closed, the video mode put back, and the screen left the way
// that key asks (the page kept above two blank rows, cleared, or as it was
// at the start, releasing the copy).
void ShutDown(std::uint16_t key, StartScreenRecord start);

// Puts the browser's globals back to their initial values; for tests.
void ResetBrowserState();
// The key help's texts and the key help in force as they were at the start.
void ResetKeyHelp();

// --- Text into lines of glyphs

// The design's bytes at the 1-based Column of Line as code page 437 glyphs;
// what falls past the line's length is dropped.
void PlaceBytes(std::span<screen::Glyph> line, std::size_t column, std::string_view bytes);
// The table's bytes, decoded in its code page, from Column over at most
// Width columns (a field takes exactly its length); returns the columns
// the characters take. RowWidth (0: none): the line is shown in rows of
// that many columns, and a wide character that a row's end would split
// moves to the next row, leaving a blank.
std::size_t PlaceTableText(std::span<screen::Glyph> line, std::size_t column,
                           std::string_view bytes, std::size_t width, std::size_t rowWidth = 0);
// A file name in UTF-8 (a bad byte shows as U+FFFD), within Width columns.
std::size_t PlaceFileName(std::span<screen::Glyph> line, std::size_t column, std::string_view utf8,
                          std::size_t width);
// The first Count characters of UTF-8 text, a byte that is no character
// counting as one.
std::string_view CutToCharacters(std::string_view utf8, std::size_t count);

// Places Text at the 1-based Column of Line; what falls past its length is
// dropped.
template <std::size_t N>
void Place(runtime::BoundedString<N>& line, std::size_t column, std::string_view text) {
    for (std::size_t i = 0; i < text.size() && column - 1 + i < line.size(); ++i)
        line[column - 1 + i] = text[i];
}

// --- The page

std::int16_t MaxInt(std::int16_t a, std::int16_t b);
std::int16_t MinInt(std::int16_t a, std::int16_t b);
std::int32_t MaxLong(std::int32_t a, std::int32_t b);
std::int32_t MinLong(std::int32_t a, std::int32_t b);

// The heading of one field: its name, padded with dashes when Pad is true.
Line FieldHeading(const table::FieldDescriptor& field, bool pad);
// The last field of the field page that begins with field First.
std::int16_t LastFittingField(std::int16_t first);
// Lays out the page from these: the first seven fields of the state,
// RecordArea.PageBottom and the viewport.
void SetPage(BrowseState& state, std::int32_t firstRecord, std::int16_t firstField);
// The title line, 80 columns: the design's texts and the table's name.
TextLine TitleLine();
// Writes the record position text of record N into row 1.
void ShowRecordPosition(const BrowseState& state, std::int32_t n);
// The same text followed by Note (the record view's " (deleted)"), and
// blanks from there to the row's end.
void ShowRecordPositionNoted(const BrowseState& state, std::int32_t n, std::string_view note);
// The headings of the field page, 80 columns; a name decoded narrower than
// its heading is padded with dashes to the heading's width.
TextLine HeaderLine(const BrowseState& state);
runtime::BoundedString<8> DateText(std::string_view stored);
// Field N's value of Record (its deletion flag first) as the stored widths
// show it, from Column over Width columns (a date its 8), in rows of
// RowWidth (0: one row).
void PlaceValue(TextLine& line, std::size_t column, std::span<const std::uint8_t> record,
                std::int16_t n, std::size_t width, std::size_t rowWidth);
// The display line of the record in RecordBuffer for the current field page.
TextLine RecordLine(const BrowseState& state);
// The attribute of the record in RecordBuffer's rows: the deleted records'
// own for a record whose flag is "*".
std::uint8_t RecordAttr();
// Writes one record's row or rows from RecordArea.NextRow on.
void PutRecordLine(const BrowseState& state, const TextLine& line);
// Reads and writes every record of the record window.
void DrawRecords(const BrowseState& state);
// The headings and every record of the window.
void RedrawRecords(const BrowseState& state);
// The key help rows' right arrows, set at start-up before anything is
// drawn (they are stored as "-").
void SetKeyHelpArrows();

// --- The movement commands

void FirstFieldPage(BrowseState& state);
void LastFieldPage(BrowseState& state);
void TopRecord(BrowseState& state);
void BottomRecord(BrowseState& state);
void RecordsUp(BrowseState& state, std::uint8_t n);
void RecordsDown(BrowseState& state, std::uint8_t n);
void FieldsRight(BrowseState& state, bool byPage);
void FieldsLeft(BrowseState& state, bool byPage);

// --- The page's columns (columns.cpp): each field's width on the page,
// the stored one or one fitted to the values, and the fields hidden from it

// Whether the page shows fitted widths (W, --widths=fitted) or the stored
// ones (the default).
bool FittedWidths();
// --widths=fitted: the first page is fitted before it is drawn.
void FitWidthsAtStart(bool fitted);
// At the first frame, its window laid out: fits the widths when
// --widths=fitted asked for it (true: the page is to be laid out again).
bool FitWidthsAsAsked(const BrowseState& state);
// Fits the widths to a sample (the first 1,000 records and the window's),
// or goes back to the stored ones; the page is then laid out again by the
// caller. The sample is read in blocks of whole records.
void UseFittedWidths(const BrowseState& state, bool fitted);
// The columns the page gives field N's value: its shown width, or with
// fitted widths the widest value of the sample (at most the shown width).
std::size_t ValueColumns(std::int16_t n);
// Places field N's value of the record in RecordBuffer into Column Width
// columns wide as fitted widths show it: text left-aligned and numbers
// right-aligned without the blanks that pad them, a longer value cut with
// "…" in its last cell.
void PlaceFittedValue(TextLine& line, std::size_t column, std::int16_t n, std::size_t width,
                      std::size_t rowWidth);
// The hidden fields: whether N is hidden; the shown field after or before
// N (0: none); the first and last shown (1 for a table without fields);
// how many are shown.
bool FieldHidden(std::int16_t n);
std::int16_t NextShownField(std::int16_t n);
std::int16_t PreviousShownField(std::int16_t n);
std::int16_t FirstShownField();
std::int16_t LastShownField();
std::int16_t ShownFieldCount();
// Hides field N (false, nothing hidden, when it is the last one shown), or
// shows it again; shows every field again.
bool HideField(std::int16_t n);
void UnhideField(std::int16_t n);
void ShowEveryField();
// The stored widths and every field shown; for tests and the start-up.
void ResetColumns();

// Makes field N the page's first field (shown again when it was hidden):
// its field page laid out from it and drawn, the window's records kept.
void MakeFirstField(BrowseState& state, std::int16_t n);
// W: the page between stored and fitted widths, its first record and
// field kept; "-": the page's first field hidden; "+": every field shown.
void SwitchWidths(BrowseState& state);
void HideFirstField(BrowseState& state);
void ShowHiddenFields(BrowseState& state);

// --- The key loop: each view a state with its draw and its keys

// The views there are; the one taking keys is the innermost open.
enum class ViewKind : std::uint8_t { Page, Structure, RecordView, Prompt, Help, Orders, Counts };

// One view: Draw lays the whole view out again for the screen's size (a
// prompt over it asks this of the view beneath); BeforeKey, when there is
// one, runs before each key is read; Key acts on one key and returns false
// when the key closes the view.
struct ViewState {
    ViewKind Kind;
    void (*Draw)(BrowseState& state);
    void (*BeforeKey)(BrowseState& state);
    bool (*Key)(BrowseState& state, std::uint16_t key);
};

// The one key loop: opens View over the views open now and gives it every
// key (in State.Key too) until its Key function closes it; then the view
// beneath takes keys again.
void RunView(BrowseState& state, const ViewState& view);
// The kind of the innermost open view (Page when none is open), and
// whether a view of Kind is open at all.
ViewKind CurrentViewKind();
bool ViewOpen(ViewKind kind);
// Forgets every open view (an end of the program from inside one); for
// tests and the fuzzer's sessions.
void CloseAllViews();

// The page's view, and its dispatch of one key (the movement keys, the
// commands' letters, the end keys, which close it).
extern const ViewState PageView;
bool PageKey(BrowseState& state, std::uint16_t key);
// The scan codes of the page's movement keys, in the order of its table.
std::span<const screen::Scan> MovementScans();

// After the table is open and the screen taken over: the page's first
// frame, then its keys until Esc, Q or X (a table of no records: the
// structure list alone); leaves the ending key in State.Key.
void BrowseTable(BrowseState& state);

// --- The last row: prompts and messages

// The text of a prompt, UTF-8 (at most 60 characters of 4 bytes).
using PromptText = runtime::BoundedString<240>;
// A run of Tabs in a prompt: the text as it was before the run's first Tab,
// and the completion's mark of the choice it gave last (0 before the first).
struct TabRun {
    PromptText Typed;
    std::int32_t Choice = 0;
};
// What Tab does in a prompt: sets Text to Run's next choice after
// Run.Choice, within MaxCharacters characters, and moves Run.Choice to it;
// leaves both as they are when there is nothing to offer.
using PromptCompletion = void (*)(PromptText& text, TabRun& run, std::size_t maxCharacters);
// Edits a line on the last row after Label (the design's bytes): typed or
// pasted characters, at most MaxCharacters of them (DigitsOnly: only the
// digits), Backspace, Ctrl+U to clear, Esc to cancel, Enter to take it.
// True with Text on Enter, false on Esc. Leaves the key help on the last
// row and the viewport as the record area.
// A resize of the terminal (--fit) lays the screen out again under it
// with Relayout. The line opens with Initial (UTF-8, cut to MaxCharacters);
// with Complete, Tab completes the text (a run of Tabs ends at any other
// key), without it Tab does nothing.
bool PromptLine(BrowseState& state, std::string_view label, std::size_t maxCharacters,
                bool digitsOnly, PromptText& text, void (*relayout)(BrowseState&),
                std::string_view initial = {}, PromptCompletion complete = nullptr);
// One line of UTF-8 text in place of the last row's key help.
void ShowMessage(std::string_view text);
// The page's frame for the screen's size now: the record area fitted, the
// screen cleared, the page laid out again from its first record and field
// (SetPage), the title, the position and the key help.
void DrawFrame(BrowseState& state);
// The whole browse page again after the terminal's size changed (--fit):
// the frame, the headings and the records.
void RelayoutPage(BrowseState& state);
// The two rows of key help of the screen in force: the browse page's, as
// the start-up draws them, or the record view's.
void ShowKeyHelp();
enum class KeyHelpKind : std::uint8_t { Page, RecordView };
extern KeyHelpKind KeyHelpInForce;
// The viewport back to the record area of the current page.
void RestoreRecordViewport();
// The 1-based column where Field starts on the current field page.
std::size_t FieldColumn(const BrowseState& state, std::int16_t field);
// The columns field N takes on the page: the wider of its name and its
// value's columns (stored or fitted).
std::size_t PageColumns(std::int16_t n);

// --- Fields by name

// The field shown (1 to FieldCount) whose name is Name (UTF-8; ASCII
// letters in either case, other characters as the table's code page
// decodes them); 0 when there is none.
std::int16_t FieldNamed(std::string_view name);
// A PromptCompletion for the field name that ends the text, its last word
// (after the last blank or one of "(=<>!$~"): the next field shown after
// Run.Choice, wrapping around, whose name starts with that word as it was
// before the run (as FieldNamed compares); the word becomes the name.
void CompleteFieldName(PromptText& text, TabRun& run, std::size_t maxCharacters);
// "C": asks for a field's name (Tab completes it) and makes the field
// whose name it is, or the one name starting with it, the page's first;
// otherwise a note on the last row says no field or several have it.
void FieldByName(BrowseState& state);

// --- Find and go to

// Where find and go to act: the browse page, or the record view of one
// record. FirstPosition gives the position in the order of the window's
// first record (a search starts there); ShowMatch shows the record a search
// found with its match highlighted (a text match, else the cells of the
// fields Condition names), ShowPosition the record go to chose,
// highlighted; Relayout lays the screen out again after the terminal's size
// changed. WithinMemo: a search that goes on from the last match looks
// first for the next match in the memo text of its record (the record
// view, which shows that text).
struct FindPlace {
    std::int32_t (*FirstPosition)(const BrowseState& state);
    void (*Relayout)(BrowseState& state);
    void (*ShowMatch)(BrowseState& state, const table::ConditionFound& found,
                      const table::Condition& condition);
    void (*ShowPosition)(BrowseState& state, std::int32_t position);
    bool WithinMemo;
};
// The browse page's.
extern const FindPlace PagePlace;

// "G": asks for a record number and shows it.
void GoToRecord(BrowseState& state, const FindPlace& place);
// "/" and "?": asks for a text or condition (table/condition.h) and looks
// for the next record that satisfies it, forward or backward; a condition
// that does not parse says why on the last row and moves nothing.
void FindText(BrowseState& state, bool backward, const FindPlace& place);
// "N": the last search again, in its direction.
void FindAgain(BrowseState& state, const FindPlace& place);
// Before each key of the browse page and the record view: the highlight and
// the message that the last key left are taken away.
void ClearFindMarks();
// Whether the last key left a message on the last row, and the position
// of the page's record it left highlighted by a find or go to (0: none);
// until ClearFindMarks.
bool MessageShown();
std::int32_t HighlightedPosition();
// The match in memo text that the page's last find highlighted at
// Position, when the key that took the highlight away is the one acting
// now (Enter opening the record view on it): true once, with Match.
bool HighlightedMemoMatch(std::int32_t position, table::ConditionMatch& match);
// A message on the last row that stands until the next key, as find's do
// (MessageShown is true until then, so Esc only clears it).
void ShowNote(std::string_view text);
// Highlights Count cells of Row from Column until the next key (at most 8
// rows at a time).
void HighlightCells(int row, int column, int count);
// Forgets the last search and its marks; for tests and the start-up.
void ResetFindState();

// The progress of a long pass (a search, the way to a memo's end): after a
// while a line "What: 45 %   Esc stops" on the last row; ProgressGoesOn is
// called between blocks and returns false when Esc was pressed (other keys
// are dropped). EndProgress puts the key help back, or lays the screen out
// again with Relayout when the terminal's size changed meanwhile.
void StartProgress();
bool ProgressGoesOn(std::string_view what, int percent);
void EndProgress(BrowseState& state, void (*relayout)(BrowseState&));

// --- The record view: one record whole, a line at a time

// Enter on the page: the record view of the window's first record (of
// RecordViewAt's Position), until Enter, Esc, Q or X; the page comes back
// at the record last shown.
void RecordView(BrowseState& state);
void RecordViewAt(BrowseState& state, std::int32_t position);
// The record view's two rows of key help.
void ShowRecordViewKeyHelp();

// The start of one line of the record view: field Field's value from its
// byte Offset (a memo's data byte, or a byte of the value the page shows),
// or the line of the note after or in place of a memo's text.
struct ViewLine {
    std::int16_t Field = 1;
    std::int64_t Offset = 0;
    bool Note = false;
    constexpr bool operator==(const ViewLine&) const = default;
};

enum class LineStep : std::uint8_t {
    Moved,   // the line moved
    AtEnd,   // there is no line that way
    Stopped, // Esc during a long pass through a memo
};

// Called during a long pass through a memo with the share done (0 to 100);
// false stops the pass.
using PassGoesOn = bool (*)(int percent);

// Begins the lines of the record now in RecordBuffer, Width columns wide:
// the last record's memos and line marks are forgotten.
void BeginRecordLines(std::size_t width);
// The lines Width columns wide from now on (the terminal's size changed):
// the marks of line starts go, what is known of the memos stays.
void SetRecordLinesWidth(std::size_t width);
// The columns of the names, at least 5 ("Field") and at most 32.
std::size_t RecordNameColumns();
// The record's first line (its first field's).
ViewLine FirstViewLine();
// Whether Line is its field's first (the one its name stands on).
bool FirstLineOfField(const ViewLine& line);
// Moves Line to the next line / the line before; a pass through a memo of
// unknown lines (from its start towards a line before) may take long, and
// calls GoesOn between its blocks.
LineStep NextViewLine(ViewLine& line);
LineStep PreviousViewLine(ViewLine& line, PassGoesOn goesOn);
// The record's last line.
LineStep LastViewLine(ViewLine& line, PassGoesOn goesOn);
// The line that holds byte Offset of field Field's value.
ViewLine ViewLineAt(std::int16_t field, std::int64_t offset);
// The glyphs of Line in the value column; with From < To, the columns that
// bytes From to To of the field's value take in it (Cols empty when none).
struct ColumnRange {
    std::size_t First = 0;
    std::size_t Last = 0; // one past
};
void ViewLineGlyphs(const ViewLine& line, TextLine& glyphs, std::int64_t from = 0,
                    std::int64_t to = 0, ColumnRange* cols = nullptr);

// --- The filter view (filterview.cpp)

// "&": asks for a condition ("Filter: ", holding the one in force) and
// shows only the records that satisfy it; an empty one puts the filter
// off. "D": the deleted records hidden, or shown again.
void FilterPrompt(BrowseState& state);
void SwitchDeleted(BrowseState& state);
// Whether a filter or hidden deleted records are in force, so that row 25
// is the status row; the status row drawn (the condition, "deleted
// hidden", the count as far as it is known).
bool FilterShown();
void ShowStatusRow();
// Between keys: whether records are left to look at; a slice of the look
// at them, the status row renewed (false once there is nothing left).
bool LookPending();
bool LookBetweenKeys(BrowseState& state);
// Around each key while a filter is in force: a look at records that a
// movement needs shows the search's progress line after a while and stops
// on Esc (the movement stops where it got, and a note says so); Draw lays
// the view out again when the terminal's size changed meanwhile.
void BeginFilteredKey();
void EndFilteredKey(BrowseState& state, void (*draw)(BrowseState&));
// An index order found damaged as it was read: the stored order back from
// the record on top, and the message naming the file.
void LeaveDamagedIndex(BrowseState& state);
// No condition and every record shown; for tests and the start-up.
void ResetFilterView();
// After another order was put in force: the filter in force drawn again
// over it, and the page laid out from the position of record Top (the one
// nearest to it when the order does not hold it; Top 0: the first).
void RestartFilter(BrowseState& state, std::int32_t top);

// What F counts: the test of the filter's condition in force (nullptr:
// none) and whether the deleted records are hidden.
table::Accepts FilterTest();
bool DeletedHidden();
// Enter in the counts: Text, a condition, put in force as & puts it; one
// that does not parse says why on the last row and changes nothing.
void FilterByText(BrowseState& state, std::string_view text);

// --- A list of rows with a bar (barlist.cpp): the orders, the counts

// The rows 0 to Rows - 1, the one under the bar, the first on the page and
// the page's height; PutRow draws row I (one on the page), with the bar's
// attribute when it is the bar's, Draw the list whole.
struct BarList {
    std::int64_t Rows = 0;
    std::int64_t Bar = 0;
    std::int64_t Top = 0;
    std::int64_t PageLines = 1;
    // Enter ended the list on a row.
    bool Chosen = false;
    void (*PutRow)(std::int64_t i) = nullptr;
    void (*Draw)() = nullptr;
};
// Whether row I is on the page.
bool RowOnPage(const BarList& list, std::int64_t i);
// The page's rows, the list first scrolled so that the bar is on it.
void PutPageRows(BarList& list);
// One key of the list: Up, Down, PgUp, PgDn, Home and End move the bar
// (the list drawn whole when it scrolls); Enter ends the list choosing the
// row under the bar (Chosen, when there is a row), Esc, Q and X end it
// without. Returns whether the list goes on.
bool BarListKey(BarList& list, std::uint16_t key);

// --- The counts of a field's values (countsview.cpp)

// "F": the counts of the page's first field's values over the records of
// the filter and order in force (the search's progress line and Esc while
// it counts), its summary and a bar over the value rows; Enter filters by
// the value under the bar, Esc, Q and X go back without a change.
void CountsView(BrowseState& state);

// --- The list of orders (orderlist.cpp)

// "O": the list of orders over the record area (the stored order, the
// tags of the table's index files, the sort by a field); Enter puts the
// one under the bar in force, Esc, Q and X go back without a change.
void OrderList(BrowseState& state);
// Whether an order other than the stored one is in force, and its part of
// the status row ("Order: NAME (FILE)", "Order: by NAME, descending").
bool OrderShown();
runtime::BoundedString<255> OrderStatus();

// --- The help screen

// Where the keys of a help row act (the lists: the structure list and the
// help screen), or the options of the command line.
enum class HelpPlace : std::uint8_t { Page, RecordView, Prompts, Lists, Options };
// One line of the help screen: the place, its keys as shown (names joined
// by ", "), and what they do.
struct HelpRow {
    HelpPlace Place;
    std::string_view Keys;
    std::string_view Does;
};
// The help screen's one table, in the order shown.
std::span<const HelpRow> HelpRows();
// F1 or H on the page: the help screen over the record area, scrolled by
// Up, Down, PgUp, PgDn, Home and End, until Esc, Q, X, F1 or H (letters in
// either case); then the page's headings and records are drawn back and
// State.Key is 0.
void HelpScreen(BrowseState& state);

// --- The structure list

// The 46-column line of field N (1 to FieldCount).
screen::GlyphString<46> StructureLine(std::int16_t n);

// Lists the fields until Esc, Q or X (either case); leaves that key's word
// in State.Key. With ClearAtEnd the record area is cleared at the end; the
// viewport is left as the whole record area.
void StructureView(BrowseState& state, bool clearAtEnd);

} // namespace browser
