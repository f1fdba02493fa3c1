// The grid and every screen operation on it: text, glyphs, attributes,
// scrolling, the window, the cursor, video modes and saved regions, with
// wide characters kept whole. No curses here.
#include "screen/screen.h"

#include <algorithm>

#include "runtime/runtime.h"
#include "screen/cp437.h"
#include "screen/present.h"

namespace screen {

std::uint16_t ScreenCols = DesignCols;
std::uint16_t ScreenRows = DesignRows;
bool FitsTerminal = false;
std::uint8_t CurrentAttr = 0x07;
std::uint16_t VideoMode = 3;
bool UseBiosScroll = true;

std::array<Cell, CellCount> Grid{};
CursorState Cursor{};
Viewport Window{};
readback::DrawCounters Counts{};

namespace {

constexpr std::uint8_t Blank = ' ';

bool OnScreen(int row, int col) {
    return row >= 1 && row <= ScreenRows && col >= 1 && col <= ScreenCols;
}

Cell& At(int row, int col) {
    return Grid[(row - 1) * ScreenCols + col - 1];
}

void Put(int row, int col, Cell c) {
    if (!OnScreen(row, col))
        return;
    At(row, col) = c;
    ++Counts.CellWrites;
}

Cell ByteCell(std::uint8_t b, std::uint8_t attr) {
    return {cp437::ToUnicode(b), 0, 1, attr};
}

Cell BlankCell(std::uint8_t attr) {
    return {Blank, 0, 1, attr};
}

void MendCell(int row, int col) {
    if (col < 1 || col > ScreenCols)
        return;
    Cell& c = At(row, col);
    bool lostRight = c.Width == 2 && (col == ScreenCols || At(row, col + 1).Width != 0);
    bool lostLeft = c.Width == 0 && (col == 1 || At(row, col - 1).Width != 2);
    if (lostRight || lostLeft)
        Put(row, col, BlankCell(c.Attr));
}

// After a write of columns From to To of Row, a wide character may have
// lost one of its halves: the half that is left becomes a blank, as on a
// terminal. Inside the columns written every character is whole (each
// operation writes narrow cells or whole pairs), so only the two ends and
// their neighbours can hold a cut one.
void MendWideCharacters(int row, int from, int to) {
    if (row < 1 || row > ScreenRows || from > to)
        return;
    for (int col : {from - 1, from, to, to + 1})
        MendCell(row, col);
}

void MendRows(int x1, int y1, int x2, int y2) {
    for (int row = y1; row <= y2; ++row)
        MendWideCharacters(row, x1, x2);
}

// A rectangle cut to the screen; Empty when nothing of it is on the screen.
struct Rect {
    int X1, Y1, X2, Y2;
    bool Empty() const { return X1 > X2 || Y1 > Y2; }
    int Width() const { return X2 - X1 + 1; }
    int Height() const { return Y2 - Y1 + 1; }
};

Rect Clip(int x1, int y1, int x2, int y2) {
    return {std::max(x1, 1), std::max(y1, 1), std::min(x2, int{ScreenCols}),
            std::min(y2, int{ScreenRows})};
}

void BlankRows(const Rect& r, int fromRow, int toRow) {
    for (int row = fromRow; row <= toRow; ++row)
        for (int col = r.X1; col <= r.X2; ++col)
            Put(row, col, BlankCell(CurrentAttr));
    MendRows(r.X1, fromRow, r.X2, toRow);
}

void CopyRow(const Rect& r, int from, int to) {
    for (int col = r.X1; col <= r.X2; ++col)
        Put(to, col, At(from, col));
}

// Both scroll services (the BIOS one and the direct one) give the same
// grid here; only the name of the path differs on a PC.
void Scroll(int x1, int y1, int x2, int y2, int lines, bool up) {
    Rect r = Clip(x1, y1, x2, y2);
    if (r.Empty())
        return;
    ++Counts.Scrolls;
    int height = r.Height();
    if (lines == 0 || lines >= height || height == 1) {
        BlankRows(r, r.Y1, r.Y2);
        return;
    }
    if (r.X1 == 1 && r.X2 == ScreenCols)
        present::NoteScroll(r.Y1, r.Y2, lines, up);
    if (r.X1 == 1 && r.X2 == ScreenCols) {
        // Whole rows move as one block, their wide characters with them.
        const int moved = (height - lines) * ScreenCols;
        Cell* top = &At(r.Y1, 1);
        if (up)
            std::copy_n(top + lines * ScreenCols, moved, top);
        else
            std::copy_backward(top, top + moved, top + moved + lines * ScreenCols);
        Counts.CellWrites += static_cast<std::uint64_t>(moved);
    } else if (up) {
        for (int row = r.Y1; row <= r.Y2 - lines; ++row)
            CopyRow(r, row + lines, row);
    } else {
        for (int row = r.Y2; row >= r.Y1 + lines; --row)
            CopyRow(r, row - lines, row);
    }
    if (up)
        BlankRows(r, r.Y2 - lines + 1, r.Y2);
    else
        BlankRows(r, r.Y1, r.Y1 + lines - 1);
    MendRows(r.X1, r.Y1, r.X2, r.Y2);
}

// The normal cursor shape, first matching rule wins.
inline constexpr std::uint16_t AnyMode = 0xFFFF;
inline constexpr int AnyRows = 0;
struct CursorRule {
    std::uint16_t Mode;
    int Rows;
    CursorShape Shape;
};
constexpr std::array<CursorRule, 4> NormalCursorRules = {{
    {AnyMode, 43, {5, 7}},
    {AnyMode, 50, {5, 7}},
    {7, AnyRows, {11, 12}},
    {AnyMode, AnyRows, {6, 7}},
}};

} // namespace

void FitTerminal(bool fit) {
    FitsTerminal = fit;
}

void FittedSize(int cols, int rows, int& fittedCols, int& fittedRows) {
    fittedCols = std::clamp(cols, int{MinFitCols}, int{MaxScreenCols});
    fittedRows = std::clamp(rows, int{MinFitRows}, int{MaxScreenRows});
}

void ResizeGrid(int cols, int rows) {
    FittedSize(cols, rows, cols, rows);
    if (cols == ScreenCols && rows == ScreenRows)
        return;
    // The cells move to the new row length: downwards from the last row
    // when rows grow longer, upwards when they grow shorter.
    const int oldCols = ScreenCols;
    const int keptRows = std::min(rows, int{ScreenRows});
    const int keptCols = std::min(cols, oldCols);
    auto move = [&](int row) {
        for (int col = keptCols; col >= 1 && cols > oldCols; --col)
            Grid[(row - 1) * cols + col - 1] = Grid[(row - 1) * oldCols + col - 1];
        for (int col = 1; col <= keptCols && cols <= oldCols; ++col)
            Grid[(row - 1) * cols + col - 1] = Grid[(row - 1) * oldCols + col - 1];
        for (int col = keptCols + 1; col <= cols; ++col)
            Grid[(row - 1) * cols + col - 1] = BlankCell(0x07);
    };
    if (cols > oldCols)
        for (int row = keptRows; row >= 1; --row)
            move(row);
    else
        for (int row = 1; row <= keptRows; ++row)
            move(row);
    for (int i = keptRows * cols; i < rows * cols; ++i)
        Grid[static_cast<std::size_t>(i)] = BlankCell(0x07);
    ScreenCols = static_cast<std::uint16_t>(cols);
    ScreenRows = static_cast<std::uint16_t>(rows);
    for (int row = 1; row <= keptRows; ++row)
        MendWideCharacters(row, cols, cols);
    Window = {1, 1, cols, rows};
    Cursor.Row = std::min(Cursor.Row, rows);
    Cursor.Col = std::min(Cursor.Col, cols);
}

CursorShape NormalCursorShape(std::uint16_t mode, int rows) {
    for (const CursorRule& rule : NormalCursorRules)
        if ((rule.Mode == AnyMode || rule.Mode == (mode & 0xFF)) &&
            (rule.Rows == AnyRows || rule.Rows == rows))
            return rule.Shape;
    return NormalCursorRules.back().Shape;
}

Glyph Cp437Glyph(std::uint8_t b) {
    return {cp437::ToUnicode(b), 0, 1};
}

void PutText(std::string_view s, std::uint8_t row, std::uint8_t col, std::uint8_t attr) {
    for (std::size_t i = 0; i < s.size(); ++i)
        Put(row, col + static_cast<int>(i), ByteCell(static_cast<std::uint8_t>(s[i]), attr));
    MendWideCharacters(row, col, col + static_cast<int>(s.size()) - 1);
}

void PutGlyphs(std::span<const Glyph> glyphs, std::uint8_t row, std::uint8_t col,
               std::uint8_t attr) {
    const std::size_t n = glyphs.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Glyph& g = glyphs[i];
        const int c = col + static_cast<int>(i);
        // Only whole wide characters are written: both halves here and on
        // the screen.
        bool whole = g.Width == 1 ||
                     (g.Width == 2 && i + 1 < n && glyphs[i + 1].Width == 0 && c < ScreenCols) ||
                     (g.Width == 0 && i > 0 && glyphs[i - 1].Width == 2 && c - 1 >= 1);
        Put(row, c, whole ? Cell{g.Char, g.Mark, g.Width, attr} : BlankCell(attr));
    }
    MendWideCharacters(row, col, col + static_cast<int>(n) - 1);
}

void PutAttrs(std::uint8_t count, std::uint8_t row, std::uint8_t col, std::uint8_t attr) {
    for (int i = 0; i < count; ++i) {
        int c = col + i;
        if (OnScreen(row, c)) {
            Cell cell = At(row, c);
            cell.Attr = attr;
            Put(row, c, cell);
        }
    }
}

void PutChars(std::string_view s, std::uint8_t row, std::uint8_t col) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        int c = col + static_cast<int>(i);
        if (OnScreen(row, c))
            Put(row, c, ByteCell(static_cast<std::uint8_t>(s[i]), At(row, c).Attr));
    }
    MendWideCharacters(row, col, col + static_cast<int>(s.size()) - 1);
}

void PutFlexText(std::string_view s, std::uint8_t row, std::uint8_t col,
                 const std::array<std::uint8_t, 4>& attrs) {
    int c = col;
    std::uint8_t current = 0;
    for (char ch : s) {
        auto b = static_cast<std::uint8_t>(ch);
        if (b >= 1 && b <= 3) {
            current = current == b ? 0 : b;
            continue;
        }
        Put(row, c++, ByteCell(b, attrs[current]));
    }
    MendWideCharacters(row, col, c - 1);
}

void GetAttrs(std::uint8_t count, std::uint8_t row, std::uint8_t col,
              runtime::BoundedString<255>& s) {
    s.Assign({});
    for (int i = 0; i < count; ++i)
        if (OnScreen(row, col + i))
            s.Append(static_cast<char>(At(row, col + i).Attr));
}

void ScrollRegionUp(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2,
                    std::uint8_t lines) {
    Scroll(x1, y1, x2, y2, lines, true);
}

void ScrollRegionDown(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2,
                      std::uint8_t lines) {
    Scroll(x1, y1, x2, y2, lines, false);
}

void SetViewport(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2) {
    // Column or row 0 is off the screen, so it is ignored as well.
    if (x1 < 1 || x1 > x2 || x2 > ScreenCols || y1 < 1 || y1 > y2 || y2 > ScreenRows)
        return;
    Window = {x1, y1, x2, y2};
    Cursor.Row = y1;
    Cursor.Col = x1;
}

void ClearViewport() {
    BlankRows({Window.X1, Window.Y1, Window.X2, Window.Y2}, Window.Y1, Window.Y2);
    Cursor.Row = Window.Y1;
    Cursor.Col = Window.X1;
}

void MoveCursor(std::uint8_t x, std::uint8_t y) {
    if (x < 1 || y < 1 || x > Window.X2 - Window.X1 + 1 || y > Window.Y2 - Window.Y1 + 1)
        return;
    Cursor.Col = Window.X1 + x - 1;
    Cursor.Row = Window.Y1 + y - 1;
}

std::uint8_t CursorColumn() {
    return static_cast<std::uint8_t>(Cursor.Col - Window.X1 + 1);
}

std::uint8_t CursorRow() {
    return static_cast<std::uint8_t>(Cursor.Row - Window.Y1 + 1);
}

void SetVideoMode(std::uint16_t mode) {
    present::SetAdapterMode(mode);
    // A mode set clears the screen in light grey on black and homes the cursor.
    for (int row = 1; row <= ScreenRows; ++row)
        for (int col = 1; col <= ScreenCols; ++col)
            Put(row, col, BlankCell(0x07));
    Cursor.Row = 1;
    Cursor.Col = 1;
    RefreshVideoState();
}

void RefreshVideoState() {
    VideoMode = present::AdapterMode();
    Window = {};
}

void HideCursor() {
    Cursor.Visible = false;
}

void ShowNormalCursor() {
    CursorShape shape = NormalCursorShape(VideoMode, ScreenRows);
    Cursor.StartLine = shape.StartLine;
    Cursor.EndLine = shape.EndLine;
    Cursor.Visible = true;
}

namespace {

// The rectangles that buffers were saved from, as they were on the screen
// then: a buffer keeps that layout when the screen's size has changed since
// (--fit), and is restored and freed by it.
// A ring: a buffer saved again takes its own entry, a new one the oldest,
// so that the last sixteen saved are always known.
struct SavedRegion {
    RegionBuffer Buf = nullptr;
    Rect Saved{};
};
std::array<SavedRegion, 16> SavedRegions{};
std::size_t NextSavedRegion = 0;

void NoteSaved(RegionBuffer buf, const Rect& r) {
    for (SavedRegion& s : SavedRegions)
        if (s.Buf == buf) {
            s.Saved = r;
            return;
        }
    SavedRegions[NextSavedRegion] = {buf, r};
    NextSavedRegion = (NextSavedRegion + 1) % SavedRegions.size();
}

// The rectangle Buf was saved from, or R when the kit did not note it.
Rect SavedRect(RegionBuffer buf, const Rect& r, bool forget) {
    for (SavedRegion& s : SavedRegions)
        if (s.Buf == buf && buf != nullptr) {
            Rect saved = s.Saved;
            if (forget)
                s = {};
            return saved;
        }
    return r;
}

} // namespace

bool SaveRegion(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2, bool allocate,
                RegionBuffer& buf) {
    Rect r = Clip(x1, y1, x2, y2);
    std::size_t cells = r.Empty() ? 0 : static_cast<std::size_t>(r.Width() * r.Height());
    if (allocate) {
        void* p = cells == 0 ? nullptr : runtime::GetMem(cells * 2);
        if (cells != 0 && p == nullptr)
            return false;
        buf = static_cast<RegionBuffer>(p);
    }
    if (buf == nullptr)
        return cells == 0;
    std::uint8_t* out = buf;
    // Two bytes a cell, as on a PC: the glyph's code page 437 byte and the
    // attribute. The program saves only the start screen, which holds
    // console text; a character outside code page 437 would come back as "?".
    for (int row = r.Y1; row <= r.Y2 && cells != 0; ++row)
        for (int col = r.X1; col <= r.X2; ++col) {
            const Cell& c = At(row, col);
            int b = c.Width == 0 ? ' ' : cp437::FromUnicode(c.Char);
            *out++ = static_cast<std::uint8_t>(b < 0 ? '?' : b);
            *out++ = c.Attr;
        }
    if (cells != 0)
        NoteSaved(buf, r);
    return true;
}

void RestoreRegion(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2, bool dispose,
                   RegionBuffer& buf) {
    if (buf == nullptr)
        return;
    // The buffer's layout is the rectangle as it was saved; what the screen
    // no longer has of it is left out.
    Rect r = SavedRect(buf, Clip(x1, y1, x2, y2), dispose);
    std::size_t cells = r.Empty() ? 0 : static_cast<std::size_t>(r.Width() * r.Height());
    const std::uint8_t* in = buf;
    for (int row = r.Y1; row <= r.Y2 && cells != 0; ++row)
        for (int col = r.X1; col <= r.X2; ++col, in += 2)
            Put(row, col, ByteCell(in[0], in[1]));
    if (!r.Empty())
        MendRows(r.X1, r.Y1, std::min(r.X2, int{ScreenCols}), std::min(r.Y2, int{ScreenRows}));
    if (dispose) {
        runtime::FreeMem(buf, cells * 2);
        buf = nullptr;
    }
}

} // namespace screen
