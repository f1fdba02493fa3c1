// The browse page in the key loop: its table of keys, each with the
// command it runs, its view, and the first frame of a table's page.
#include "browser/browse.h"

#include <array>
#include <cstdint>
#include <span>

#include "screen/screen.h"
#include "table/index.h"
#include "table/order.h"
#include "table/table.h"

namespace browser {

namespace {

using Command = void (*)(BrowseState&);

// A key of character 0 and its commands: one, or two in a row.
struct Movement {
    screen::Scan Scan;
    Command First;
    Command Then; // nullptr: one command only
};

std::uint8_t PageStep(const BrowseState& s) {
    return static_cast<std::uint8_t>(s.RecordsPerPage - 1);
}

inline constexpr std::size_t MovementCount = 14;
inline constexpr std::array<Movement, MovementCount + 2> Movements = {{
    {screen::ScanHome, FirstFieldPage, nullptr},
    {screen::ScanEnd, LastFieldPage, nullptr},
    {screen::ScanCtrlHome, FirstFieldPage, TopRecord},
    {screen::ScanCtrlEnd, LastFieldPage, BottomRecord},
    {screen::ScanPgUp, [](BrowseState& s) { RecordsUp(s, PageStep(s)); }, nullptr},
    {screen::ScanPgDn, [](BrowseState& s) { RecordsDown(s, PageStep(s)); }, nullptr},
    {screen::ScanCtrlPgUp, TopRecord, nullptr},
    {screen::ScanCtrlPgDn, BottomRecord, nullptr},
    {screen::ScanUp, [](BrowseState& s) { RecordsUp(s, 1); }, nullptr},
    {screen::ScanDown, [](BrowseState& s) { RecordsDown(s, 1); }, nullptr},
    {screen::ScanRight, [](BrowseState& s) { FieldsRight(s, false); }, nullptr},
    {screen::ScanLeft, [](BrowseState& s) { FieldsLeft(s, false); }, nullptr},
    {screen::ScanCtrlRight, [](BrowseState& s) { FieldsRight(s, true); }, nullptr},
    {screen::ScanCtrlLeft, [](BrowseState& s) { FieldsLeft(s, true); }, nullptr},
    // Not a key: the terminal's new size, with --fit.
    {screen::ScanResize, RelayoutPage, nullptr},
    // Not a movement: the help screen.
    {screen::ScanF1, HelpScreen, nullptr},
}};

inline constexpr std::array<screen::Scan, MovementCount> MovementScanCodes = [] {
    std::array<screen::Scan, MovementCount> scans{};
    for (std::size_t i = 0; i < MovementCount; ++i)
        scans[i] = Movements[i].Scan;
    return scans;
}();

void RunMovement(BrowseState& state, std::uint8_t scan) {
    for (const Movement& m : Movements) {
        if (m.Scan != scan)
            continue;
        m.First(state);
        if (m.Then != nullptr)
            m.Then(state);
        return;
    }
}

void ShowStructure(BrowseState& state) {
    StructureView(state, true);
    RedrawRecords(state);
    // The key that ended the list must not end the run.
    state.Key = 0;
}

// The character keys, letters in either case.
struct CharacterKey {
    char Key;
    Command Run;
};

inline constexpr std::array<CharacterKey, 15> CharacterKeys = {{
    {'S', ShowStructure},
    {'G', [](BrowseState& s) { GoToRecord(s, PagePlace); }},
    {'/', [](BrowseState& s) { FindText(s, false, PagePlace); }},
    {'?', [](BrowseState& s) { FindText(s, true, PagePlace); }},
    {'N', [](BrowseState& s) { FindAgain(s, PagePlace); }},
    {screen::CharEnter, RecordView},
    {'H', HelpScreen},
    {'W', SwitchWidths},
    {'-', HideFirstField},
    {'+', ShowHiddenFields},
    {'C', FieldByName},
    {'&', FilterPrompt},
    {'D', SwitchDeleted},
    {'O', OrderList},
    {'F', CountsView},
}};

void RunCharacterKey(BrowseState& state, char c) {
    for (const CharacterKey& k : CharacterKeys)
        if (k.Key == screen::Capital(c)) {
            k.Run(state);
            return;
        }
}

} // namespace

bool PageKey(BrowseState& state, std::uint16_t key) {
    // What the last key left for one key only (a highlight, a message)
    // goes before this one acts.
    const bool message = MessageShown();
    const std::int32_t highlighted = HighlightedPosition();
    ClearFindMarks();
    const char c = screen::CharOf(key);
    // Esc after a message only takes the message away; Q and X still end.
    if (message && c == screen::CharEsc) {
        state.Key = 0;
        return true;
    }
    // Enter after a find or go to opens the record it highlighted.
    if (highlighted != 0 && c == screen::CharEnter) {
        RecordViewAt(state, highlighted);
        return true;
    }
    if (c == 0)
        RunMovement(state, screen::ScanOf(key));
    else
        RunCharacterKey(state, c);
    // A list or the record view that an end key closed leaves no key.
    return !screen::IsEndKey(state.Key);
}

const ViewState PageView{ViewKind::Page, RelayoutPage, nullptr, PageKey};

std::span<const screen::Scan> MovementScans() {
    return MovementScanCodes;
}

void BrowseTable(BrowseState& state) {
    screen::ClearViewport();
    FitRecordArea();
    SetPage(state, 1, 1);
    if (FitWidthsAsAsked(state))
        SetPage(state, 1, 1);
    screen::PutGlyphs(TitleLine(), 1, 1, ScreenAttrs[1]);
    ShowRecordPosition(state, TopWindowRecord(state));
    ShowKeyHelp();
    if (table::OrderEmpty()) {
        StructureView(state, false);
        return;
    }
    RedrawRecords(state);
    // A file that does not hold what its header counts says so first; what
    // the index files beside the table could not give, else.
    // The message row holds the screen's width less a blank at each end.
    const auto lengthNote = table::FileLengthNote(static_cast<std::size_t>(screen::ScreenCols - 2));
    if (!lengthNote.Empty())
        ShowNote(lengthNote.View());
    else if (table::IndexNoteCount() > 0)
        ShowNote(table::IndexNote(0));
    RunView(state, PageView);
}

} // namespace browser
