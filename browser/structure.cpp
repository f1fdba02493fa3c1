// The structure list: one line per field descriptor in the record area,
// scrolled by six keys and left on Esc, Q or X.

#include "browser/browse.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "errors/errors.h"
#include "screen/screen.h"
#include "table/codepage.h"
#include "table/dialect.h"
#include "table/fieldtypes.h"
#include "table/table.h"

namespace browser {

namespace {

using StructureText = screen::GlyphString<46>;

inline constexpr std::string_view StructureHeader =
    " No.      Name       Type     Length  Decimals";
static_assert(StructureHeader.size() == 46);

// Columns (1-based) of the parts of a structure line.
inline constexpr std::size_t NumberColumn = 2;
inline constexpr std::size_t NameColumn = 8;
inline constexpr std::size_t NameWidth = 11;
// Where the heading row names a code page other than 437.
inline constexpr std::uint8_t CodePageColumn = 49;
inline constexpr std::size_t TypeColumn = 20;
inline constexpr std::size_t LengthColumn = 33;
inline constexpr std::size_t DecimalsColumn = 42;

// One call's list. Sixteen bits, because the reader accepts up to 1022 fields.
struct ListState {
    std::int16_t PageLines = 0;
    std::int16_t TopLine = 1;
    std::int16_t BottomLine = 0;
};

// The value with leading blanks to a width of 3; a wider number keeps only
// its first 3 characters, so field 1000 shows as "100".
void PlaceNumber(StructureText& line, std::size_t column, int value) {
    std::array<char, 16> digits{};
    int n = std::snprintf(digits.data(), digits.size(), "%3d", value);
    std::string_view text(digits.data(), n < 0 ? 0 : static_cast<std::size_t>(n));
    PlaceBytes(line, column, text.substr(0, 3));
}

// Every field is listed, the hidden ones (Visual FoxPro's _NullFlags) too.
std::int16_t ListedFields() {
    return table::StoredFieldCount;
}

void DrawStructurePage(const ListState& list) {
    RecordArea.NextRow = RecordArea.Top;
    for (std::int16_t n = list.TopLine; n <= list.BottomLine; ++n) {
        screen::PutGlyphs(StructureLine(n), RecordArea.NextRow, 1, ScreenAttrs[0]);
        RecordArea.NextRow = static_cast<std::uint8_t>(RecordArea.NextRow + 1);
    }
}

// The list's arithmetic is signed 16-bit, stored back into 16 bits.
std::int16_t Int16(int value) {
    return static_cast<std::int16_t>(value);
}

void ListHome(ListState& list) {
    if (list.TopLine <= 1)
        return;
    list.TopLine = 1;
    list.BottomLine = Int16(list.TopLine + list.PageLines - 1);
    DrawStructurePage(list);
}

void ListEnd(ListState& list) {
    if (list.BottomLine >= ListedFields())
        return;
    list.BottomLine = ListedFields();
    list.TopLine = Int16(list.BottomLine - (list.PageLines - 1));
    DrawStructurePage(list);
}

void ListPageUp(ListState& list) {
    if (list.TopLine <= 1)
        return;
    list.TopLine = MaxInt(1, Int16(list.TopLine - list.PageLines));
    list.BottomLine = Int16(list.TopLine + list.PageLines - 1);
    DrawStructurePage(list);
}

void ListPageDown(ListState& list) {
    if (list.BottomLine >= ListedFields())
        return;
    list.BottomLine = MinInt(ListedFields(), Int16(list.BottomLine + list.PageLines));
    list.TopLine = Int16(list.BottomLine - (list.PageLines - 1));
    DrawStructurePage(list);
}

void ListUp(ListState& list) {
    if (list.TopLine <= 1)
        return;
    list.TopLine = Int16(list.TopLine - 1);
    list.BottomLine = Int16(list.TopLine + list.PageLines - 1);
    screen::ScrollRegionDown(RecordArea.Left, RecordArea.Top, RecordArea.Right, RecordArea.Bottom,
                             1);
    screen::PutGlyphs(StructureLine(list.TopLine), RecordArea.Top, 1, ScreenAttrs[0]);
}

void ListDown(ListState& list) {
    if (list.BottomLine >= ListedFields())
        return;
    list.BottomLine = Int16(list.BottomLine + 1);
    list.TopLine = Int16(list.BottomLine - (list.PageLines - 1));
    screen::ScrollRegionUp(RecordArea.Left, RecordArea.Top, RecordArea.Right, RecordArea.Bottom, 1);
    screen::PutGlyphs(StructureLine(list.BottomLine), RecordArea.Bottom, 1, ScreenAttrs[0]);
}

struct ListKey {
    screen::Scan ScanCode;
    void (*Act)(ListState&);
};

inline constexpr std::array<ListKey, 6> ListKeys = {{
    {screen::ScanHome, ListHome},
    {screen::ScanEnd, ListEnd},
    {screen::ScanPgUp, ListPageUp},
    {screen::ScanPgDn, ListPageDown},
    {screen::ScanUp, ListUp},
    {screen::ScanDown, ListDown},
}};

} // namespace

StructureText StructureLine(std::int16_t n) {
    StructureText line;
    line.SetLength(StructureText::Capacity());
    const table::FieldDescriptor& field = table::Descriptors[static_cast<std::size_t>(n)];
    PlaceNumber(line, NumberColumn, n);
    // Decoded in the table's code page; blanks fill what a name leaves.
    PlaceTableText(line, NameColumn, table::FieldName(field), NameWidth);
    PlaceBytes(line, TypeColumn, table::FieldTypeName(field));
    PlaceNumber(line, LengthColumn, field.FieldLength);
    if (table::ShowsDecimals(field))
        PlaceNumber(line, DecimalsColumn, field.FieldDecimals);
    return line;
}

namespace {

// The list open.
ListState List;

// The heading's label: the dialect's name (none for dBASE III) and the
// code page's label.
runtime::BoundedString<255> HeadingLabel(std::string_view dialect, std::string_view codePage) {
    runtime::BoundedString<255> label{dialect};
    if (!label.Empty() && !codePage.empty())
        label.Append(", ");
    label.Append(codePage);
    return label;
}

// The list's heading row and its page in the record area, from TopLine.
void OpenList(ListState& list) {
    screen::SetViewport(RecordArea.Left, RecordArea.Top, RecordArea.Right, RecordArea.Bottom);
    screen::ClearViewport();
    screen::PutText(errors::BlankLine, 2, 1, ScreenAttrs[2]);
    screen::PutText(StructureHeader, 2, 1, ScreenAttrs[2]);
    // The dialect after dBASE III and the code page other than 437 say
    // which, and where the code page came from; with the dialect's short
    // name when that does not fit before the row's end, and only then cut.
    const runtime::BoundedString<80> codePage{table::CodePageLabel().View()};
    // None on a screen narrower than its column (--fit).
    const std::size_t room =
        screen::ScreenCols >= CodePageColumn ? screen::ScreenCols - (CodePageColumn - 1u) : 0;
    runtime::BoundedString<255> label = HeadingLabel(table::Dialect.Name, codePage.View());
    if (label.Size() > room && !table::Dialect.Name.empty())
        label = HeadingLabel(table::Dialect.ShortName, codePage.View());
    screen::PutText(label.View().substr(0, room), 2, CodePageColumn, ScreenAttrs[2]);
    list.PageLines = Int16(RecordArea.Bottom - RecordArea.Top + 1);
    list.BottomLine = MinInt(ListedFields(), Int16(list.TopLine + list.PageLines - 1));
    // Every page is full when the fields fill more than one.
    if (ListedFields() > list.PageLines && list.BottomLine - list.TopLine + 1 < list.PageLines)
        list.TopLine = Int16(list.BottomLine - list.PageLines + 1);
    if (ListedFields() <= list.PageLines)
        list.TopLine = 1;
    DrawStructurePage(list);
}

// The terminal's new size (--fit): the page's frame and the list again,
// from the same top line.
void ListDraw(BrowseState& state) {
    DrawFrame(state);
    OpenList(List);
}

bool ListKeyPressed(BrowseState& state, std::uint16_t key) {
    if (key == screen::ResizeKey) {
        ListDraw(state);
    } else if (screen::CharOf(key) == 0) {
        for (const ListKey& k : ListKeys)
            if (k.ScanCode == screen::ScanOf(key))
                k.Act(List);
    }
    return !screen::IsEndKey(key);
}

const ViewState ListView{ViewKind::Structure, ListDraw, nullptr, ListKeyPressed};

} // namespace

void StructureView(BrowseState& state, bool clearAtEnd) {
    List = ListState{};
    List.TopLine = 1;
    OpenList(List);
    RunView(state, ListView);
    if (clearAtEnd)
        screen::ClearViewport();
    screen::SetViewport(RecordArea.Left, RecordArea.Top, RecordArea.Right, RecordArea.Bottom);
}

} // namespace browser
