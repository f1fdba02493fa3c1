#pragma once
// Shared by the browser's own files: the view state, the record-area
// geometry, the presentation data, and the routines of the page, the
// movement commands and the structure list.

#include <array>
#include <cstdint>
#include <string_view>

#include "runtime/runtime.h"
#include "table/table.h"

namespace browser {

using Line = runtime::BoundedString<80>;
// A record line on a single-field page is up to 255 characters long.
using LongLine = runtime::BoundedString<255>;

// --- Presentation data (start-up and main loop)

inline constexpr std::array<std::uint8_t, 8> ColourAttrs = {0x1E, 0x30, 0x2F, 0x00,
                                                            0x36, 0x3E, 0x07, 0x07};
inline constexpr std::array<std::uint8_t, 8> MonoAttrs = {0x07, 0x07, 0x70, 0x00,
                                                          0x70, 0x7F, 0x07, 0x07};
// The attribute set in use; starts as the colour set.
extern std::array<std::uint8_t, 8> ScreenAttrs;
extern bool ScreenSaved;
extern runtime::BoundedString<12> TableName;
extern Line DashLine;
// SavedAttr, SavedVideoMode, ScreenInitialised and BlankLine are the
// errors layer's (errors::...), since the report reads them.
// The banner: its title and four notice lines, checked at initialisation.
extern Line BannerTitle;
extern std::array<Line, 4> NoticeLines;

// A copy of S in which "a" to "z" become capitals; every other byte stays.
runtime::BoundedString<255> UpperCase(std::string_view s);

// --- View state and geometry

struct BrowseState {
    std::int32_t FirstRecord = 1;
    std::int32_t LastRecord = 1;
    std::int16_t FirstField = 1;
    std::int16_t LastField = 1;
    bool SingleField = false;
    std::int16_t RowsPerRecord = 1;
    std::int16_t RecordsPerPage = 21;
    runtime::BoundedString<9> CountText;
    std::uint16_t Key = 0;
};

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

// Puts the browser's globals back to their initial values; for tests.
void ResetBrowserState();

// --- Shared by the page and the structure list

// A field's name: its FieldName bytes up to the first NUL, all 11 without one.
std::string_view FieldName(const table::FieldDescriptor& field);

// Places Text at the 1-based Column of Line; what falls past its length is
// dropped.
template <std::size_t N>
void Place(runtime::BoundedString<N>& line, std::size_t column, std::string_view text) {
    for (std::size_t i = 0; i < text.size() && column - 1 + i < line.Size(); ++i)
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
Line TitleLine();
// Writes the record position text of record N into row 1.
void ShowRecordPosition(const BrowseState& state, std::int32_t n);
Line HeaderLine(const BrowseState& state);
runtime::BoundedString<8> DateText(std::string_view stored);
// The display line of the record in RecordBuffer for the current field page.
LongLine RecordLine(const BrowseState& state);
// Writes one record's row or rows from RecordArea.NextRow on.
void PutRecordLine(const BrowseState& state, const LongLine& line);
// Reads and writes every record of the record window.
void DrawRecords(const BrowseState& state);

// --- The movement commands

void FirstFieldPage(BrowseState& state);
void LastFieldPage(BrowseState& state);
void TopRecord(BrowseState& state);
void BottomRecord(BrowseState& state);
void RecordsUp(BrowseState& state, std::uint8_t n);
void RecordsDown(BrowseState& state, std::uint8_t n);
void FieldsRight(BrowseState& state, bool byPage);
void FieldsLeft(BrowseState& state, bool byPage);

// --- The structure list

// The 46-character line of field N (1 to FieldCount).
runtime::BoundedString<46> StructureLine(std::int16_t n);

// Lists the fields until Esc, Q or X (either case); leaves that key's word
// in State.Key. With ClearAtEnd the record area is cleared at the end; the
// viewport is left as the whole record area.
void StructureView(BrowseState& state, bool clearAtEnd);

} // namespace browser
