// A list of rows with a bar over one of them, as the lists over the record
// area have it (the orders, a field's counts): the bar moved by the cursor
// keys, the list scrolled to keep it on the page, Enter choosing the row
// under it, Esc, Q and X leaving. The rows and their drawing are the
// list's owner's.
#include "browser/browse.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "screen/screen.h"

namespace browser {

namespace {

// Where each movement key takes the bar (clamped to the rows after).
struct BarKey {
    screen::Scan ScanCode;
    std::int64_t (*To)(const BarList& list);
};

inline constexpr std::array<BarKey, 6> BarKeys = {{
    {screen::ScanHome, [](const BarList&) { return std::int64_t{0}; }},
    {screen::ScanEnd, [](const BarList& l) { return l.Rows - 1; }},
    {screen::ScanPgUp, [](const BarList& l) { return l.Bar - l.PageLines; }},
    {screen::ScanPgDn, [](const BarList& l) { return l.Bar + l.PageLines; }},
    {screen::ScanUp, [](const BarList& l) { return l.Bar - 1; }},
    {screen::ScanDown, [](const BarList& l) { return l.Bar + 1; }},
}};

// The bar to row To: the list drawn whole when the bar leaves the page,
// else the two rows.
void MoveBar(BarList& list, std::int64_t to) {
    to = std::clamp<std::int64_t>(to, 0, std::max<std::int64_t>(list.Rows - 1, 0));
    if (to == list.Bar)
        return;
    const std::int64_t from = list.Bar;
    list.Bar = to;
    if (to < list.Top || to >= list.Top + list.PageLines) {
        list.Top = to < list.Top ? to : to + 1 - list.PageLines;
        list.Draw();
        return;
    }
    list.PutRow(from);
    list.PutRow(to);
}

} // namespace

bool RowOnPage(const BarList& list, std::int64_t i) {
    return i >= list.Top && i < list.Top + list.PageLines && i < list.Rows;
}

void PutPageRows(BarList& list) {
    list.Top = std::min(list.Top, list.Bar);
    if (list.Bar >= list.Top + list.PageLines)
        list.Top = list.Bar + 1 - list.PageLines;
    for (std::int64_t i = list.Top; RowOnPage(list, i); ++i)
        list.PutRow(i);
}

bool BarListKey(BarList& list, std::uint16_t key) {
    const char c = screen::CharOf(key);
    if (c == screen::CharEnter) {
        list.Chosen = list.Rows > 0;
        return false;
    }
    if (c == screen::CharEsc || screen::IsEndKey(key))
        return false;
    if (c == 0)
        for (const BarKey& k : BarKeys)
            if (k.ScanCode == screen::ScanOf(key))
                MoveBar(list, k.To(list));
    return true;
}

} // namespace browser
