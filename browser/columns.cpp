// The page's columns: each field's width on the page (the stored one, or
// one fitted to a sample of the values), the fields hidden from the page,
// and the commands W, "-" and "+" that change them.
#include "browser/browse.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "screen/screen.h"
#include "table/codepage.h"
#include "table/records.h"
#include "table/table.h"

namespace browser {

namespace {

// How many records from the first the fitting looks at, besides the window.
inline constexpr std::int32_t SampleRecords = 1000;
// The block the sample is read into: 1,000 records of up to 1 KiB each in
// one read; longer records take more reads of the same block.
inline constexpr std::size_t SampleBlockSize = std::size_t{1} << 20;
alignas(64) std::array<std::uint8_t, SampleBlockSize> SampleBlock;

inline constexpr char32_t Ellipsis = U'\u2026';
inline constexpr std::string_view HiddenNote = "Hidden: ";
inline constexpr std::string_view HiddenNoteEnd = "   + shows every field";
inline constexpr std::string_view LastShownNote = "The last field shown cannot be hidden";
inline constexpr std::string_view NoneHiddenNote = "Every field is shown";

struct ColumnsRecord {
    bool Fitted = false;
    bool FitAtStart = false;
    // Entry N: the columns the sample's widest value of field N takes.
    std::array<std::uint16_t, table::MaxFields + 1> FittedColumns{};
    std::array<bool, table::MaxFields + 1> Hidden{};
    std::int16_t HiddenCount = 0;
};
ColumnsRecord Columns;

// Numbers keep their right alignment, everything else its left.
struct KindAlignment {
    table::FieldKind Kind;
    bool Right;
};
inline constexpr std::array<KindAlignment, 6> RightAligned = {{
    {table::FieldKind::Number, true},
    {table::FieldKind::Integer, true},
    {table::FieldKind::FlippedInteger, true},
    {table::FieldKind::Currency, true},
    {table::FieldKind::Double, true},
    {table::FieldKind::FlippedDouble, true},
}};

bool RightAlignedField(std::int16_t n) {
    const table::FieldKind kind = table::Descriptors[static_cast<std::size_t>(n)].Kind;
    return std::ranges::any_of(
        RightAligned, [kind](const KindAlignment& k) { return k.Kind == kind && k.Right; });
}

// A value as the stored widths show it, and the stretch of it that fitted
// widths keep: the glyphs From to To without the blanks padding it (a text
// keeps its leading blanks, a number loses them).
TextLine Scratch;
struct Stretch {
    std::size_t From = 0;
    std::size_t To = 0;
    std::size_t Columns() const { return To - From; }
};

bool Blank(const screen::Glyph& g) {
    return g.Char == U' ' && g.Mark == 0;
}

Stretch ShownStretch(std::span<const std::uint8_t> record, std::int16_t n) {
    const table::FieldDescriptor& field = table::Descriptors[static_cast<std::size_t>(n)];
    const std::size_t width = std::min<std::size_t>(field.ShownWidth, TextLine::Capacity());
    // Only the cells the value may take are blanked: a date takes its 8
    // whatever its length.
    Scratch.SetLength(0);
    Scratch.SetLength(std::max<std::size_t>(width, 8));
    PlaceValue(Scratch, 1, record, n, width, 0);
    Stretch s;
    s.To = Scratch.Size();
    while (s.To > 0 && Blank(Scratch[s.To - 1]))
        --s.To;
    if (RightAlignedField(n))
        while (s.From < s.To && Blank(Scratch[s.From]))
            ++s.From;
    return s;
}

// The fields whose widest value is still below their stored width: a
// field that reached it is not looked at again.
std::array<std::int16_t, table::MaxFields> Open{};
std::size_t OpenCount = 0;

void OpenEveryField() {
    OpenCount = 0;
    for (std::int16_t n = 1; n <= table::FieldCount; ++n)
        Open[OpenCount++] = n;
}

void Widen(std::span<const std::uint8_t> record) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < OpenCount; ++i) {
        const std::int16_t n = Open[i];
        const auto columns = static_cast<std::uint16_t>(ShownStretch(record, n).Columns());
        std::uint16_t& widest = Columns.FittedColumns[static_cast<std::size_t>(n)];
        widest = std::max(widest, columns);
        if (widest < table::Descriptors[static_cast<std::size_t>(n)].ShownWidth)
            Open[kept++] = n;
    }
    OpenCount = kept;
}

// Records First to First + Count - 1, read in blocks of whole records.
void WidenByRecords(std::int32_t first, std::int32_t count) {
    const auto length = static_cast<std::size_t>(table::TableHeader.RecordLength);
    if (length == 0)
        return;
    while (count > 0 && OpenCount > 0) {
        const std::int32_t got =
            table::ReadRecords(first, count, SampleBlock, table::ReadFailure::Report);
        if (got <= 0)
            return;
        for (std::int32_t i = 0; i < got && OpenCount > 0; ++i)
            Widen(std::span<const std::uint8_t>(SampleBlock)
                      .subspan(static_cast<std::size_t>(i) * length, length));
        first += got;
        count -= got;
    }
}

void FitToSample(const BrowseState& state) {
    Columns.FittedColumns.fill(0);
    OpenEveryField();
    const std::int32_t records = table::TableHeader.RecordCount;
    const std::int32_t sampled = std::min(records, SampleRecords);
    WidenByRecords(1, sampled);
    // The window's records past the first 1,000, a block for each run of
    // records that follow each other in the file.
    for (int i = 0; i < state.WindowRows;) {
        const std::int32_t first = state.WindowRecords[static_cast<std::size_t>(i)];
        int j = i + 1;
        while (j < state.WindowRows &&
               state.WindowRecords[static_cast<std::size_t>(j)] == first + (j - i))
            ++j;
        const std::int32_t from = std::max(first, sampled + 1);
        const std::int32_t to = first + (j - i) - 1;
        if (from <= to)
            WidenByRecords(from, to - from + 1);
        i = j;
    }
}

void Note(std::string_view start, std::int16_t n, std::string_view end) {
    const std::string_view name = table::FieldName(table::Descriptors[static_cast<std::size_t>(n)]);
    std::array<char, 4 * table::MaxNameSize> utf8{};
    const std::size_t length = table::TextToUtf8(name, false, utf8);
    runtime::BoundedString<255> text{start};
    text.Append(std::string_view(utf8.data(), length));
    text.Append(end);
    ShowNote(text.View());
}

void RedrawPage(BrowseState& state) {
    screen::ClearViewport();
    SetPage(state, state.FirstPosition, state.FirstField);
    RedrawRecords(state);
    ShowRecordPosition(state, TopWindowRecord(state));
}

} // namespace

bool FittedWidths() {
    return Columns.Fitted;
}

void FitWidthsAtStart(bool fitted) {
    Columns.FitAtStart = fitted;
}

void UseFittedWidths(const BrowseState& state, bool fitted) {
    Columns.Fitted = fitted;
    if (fitted)
        FitToSample(state);
}

std::size_t ValueColumns(std::int16_t n) {
    const table::FieldDescriptor& field = table::Descriptors[static_cast<std::size_t>(n)];
    if (!Columns.Fitted)
        return field.ShownWidth;
    return std::min<std::size_t>(Columns.FittedColumns[static_cast<std::size_t>(n)],
                                 field.ShownWidth);
}

void PlaceFittedValue(TextLine& line, std::size_t column, std::int16_t n, std::size_t width,
                      std::size_t rowWidth) {
    const auto record = std::span<const std::uint8_t>(table::RecordBuffer)
                            .subspan(1, static_cast<std::size_t>(table::TableHeader.RecordLength));
    const Stretch s = ShownStretch(record, n);
    const bool right = RightAlignedField(n);
    // A text that fits on a page of several rows is placed as the stored
    // widths place it, so that a wide character keeps off the rows' ends.
    if (rowWidth != 0 && !right && s.Columns() <= width) {
        PlaceValue(line, column, record, n, width, rowWidth);
        return;
    }
    const bool cut = s.Columns() > width;
    const std::size_t kept = cut ? (width == 0 ? 0 : width - 1) : s.Columns();
    std::size_t at = column - 1 + (right && !cut ? width - kept : 0);
    for (std::size_t i = 0; i < kept && at < line.Size(); ++i, ++at)
        line[at] = Scratch[s.From + i];
    if (!cut)
        return;
    // A wide character that the cut would halve goes.
    if (kept > 0 && at - 1 < line.Size() && line[at - 1].Width == 2)
        line[at - 1] = screen::Glyph{};
    if (width > 0 && at < line.Size())
        line[at] = screen::Glyph{Ellipsis, 0, 1};
}

bool FieldHidden(std::int16_t n) {
    return n >= 1 && n <= table::FieldCount && Columns.Hidden[static_cast<std::size_t>(n)];
}

std::int16_t NextShownField(std::int16_t n) {
    for (std::int16_t f = static_cast<std::int16_t>(n + 1); f <= table::FieldCount; ++f)
        if (Columns.HiddenCount == 0 || !Columns.Hidden[static_cast<std::size_t>(f)])
            return f;
    return 0;
}

std::int16_t PreviousShownField(std::int16_t n) {
    for (auto f = static_cast<std::int16_t>(std::min<int>(n, table::FieldCount + 1) - 1); f >= 1;
         --f)
        if (!Columns.Hidden[static_cast<std::size_t>(f)])
            return f;
    return 0;
}

std::int16_t FirstShownField() {
    const std::int16_t f = NextShownField(0);
    return f == 0 ? 1 : f;
}

std::int16_t LastShownField() {
    const std::int16_t f = PreviousShownField(static_cast<std::int16_t>(table::FieldCount + 1));
    return f == 0 ? 1 : f;
}

std::int16_t ShownFieldCount() {
    return static_cast<std::int16_t>(std::max<int>(table::FieldCount, 0) - Columns.HiddenCount);
}

bool HideField(std::int16_t n) {
    if (n < 1 || n > table::FieldCount || FieldHidden(n))
        return false;
    if (ShownFieldCount() <= 1)
        return false;
    Columns.Hidden[static_cast<std::size_t>(n)] = true;
    ++Columns.HiddenCount;
    return true;
}

void UnhideField(std::int16_t n) {
    if (!FieldHidden(n))
        return;
    Columns.Hidden[static_cast<std::size_t>(n)] = false;
    --Columns.HiddenCount;
}

void ShowEveryField() {
    Columns.Hidden.fill(false);
    Columns.HiddenCount = 0;
}

void ResetColumns() {
    Columns = ColumnsRecord{};
}

void SwitchWidths(BrowseState& state) {
    UseFittedWidths(state, !Columns.Fitted);
    RedrawPage(state);
}

bool FitWidthsAsAsked(const BrowseState& state) {
    if (!Columns.FitAtStart)
        return false;
    UseFittedWidths(state, true);
    return true;
}

void HideFirstField(BrowseState& state) {
    const std::int16_t n = state.FirstField;
    if (!HideField(n)) {
        if (ShownFieldCount() <= 1)
            ShowNote(LastShownNote);
        return;
    }
    const std::int16_t next = NextShownField(n);
    state.FirstField = next != 0 ? next : PreviousShownField(n);
    RedrawPage(state);
    Note(HiddenNote, n, HiddenNoteEnd);
}

void ShowHiddenFields(BrowseState& state) {
    if (Columns.HiddenCount == 0) {
        ShowNote(NoneHiddenNote);
        return;
    }
    ShowEveryField();
    RedrawPage(state);
}

} // namespace browser
