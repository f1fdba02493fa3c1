// The runs on the later dialects' tables: a Visual FoxPro table with
// integer, currency, double and datetime fields, written by the table
// writer in a small and a large size, its first page and Down, and "/" over
// it against the same search over a table of text fields only of the same
// size (the binary fields cannot hold the letters looked for, so the search
// has none of them to decode), and "/" for a number, which they can show.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "driver.h"

namespace driver {
namespace {

// The text table: as many text fields as make its records as long as the
// Visual FoxPro table's (1 + 20 + 4 + 8 + 8 + 8 bytes), the flag included.
constexpr int TextFieldCount = 4;
constexpr int TextFieldWidth = 12;
constexpr std::int64_t VfpRecordBytes = 49;
constexpr int VfpNameWidth = 20;

std::int32_t LastTopOf(std::int32_t records) {
    return std::max(1, records - PageRecords + 1);
}

// Record R's row as it starts on the Visual FoxPro page: its NAME, "Item R"
// or the last record's LastRecordText, in its column of 20 and the blank
// after it.
std::string VfpRow(std::int32_t r, std::int32_t records) {
    std::string name = r == records ? LastRecordText : "Item " + std::to_string(r);
    name.resize(VfpNameWidth + 1, ' ');
    return name;
}

// Record R's row on the text table's page: its first field, "R.1" (the
// writer's grid), in its column of 12 and the blank after it.
std::string TextRow(std::int32_t r, std::int32_t) {
    std::string cell = std::to_string(r) + ".1";
    cell.resize(TextFieldWidth + 1, ' ');
    return cell;
}

// How a table's rows start: VfpRow or TextRow.
using RowOf = std::string (*)(std::int32_t r, std::int32_t records);

// Records Top.. on rows 3.., each known by the start of its row.
Check WindowOf(RowOf row, std::int32_t records, std::int32_t top) {
    return [row, records, top](const Grid& g) {
        std::int32_t last = std::min(records, top + PageRecordsOf(g) - 1);
        return RowStartsWith(g, 3, row(top, records)) &&
               RowStartsWith(g, 3 + (last - top), row(last, records));
    };
}

// The first full page: title, key help and every record row.
Check FirstPageOf(RowOf row, std::int32_t records) {
    Check window = WindowOf(row, records, 1);
    return [window](const Grid& g) {
        return RowContains(g, 1, " of ") && RowContains(g, g.Rows, "PgDn") && window(g);
    };
}

// The window at the last record with the title's position text, after "/".
Check FoundAtLast(RowOf row, std::int32_t records) {
    Check window = WindowOf(row, records, LastTopOf(records));
    std::string position = "Record: " + std::to_string(LastTopOf(records)) + " of ";
    return [window, position](const Grid& g) { return window(g) && RowContains(g, 1, position); };
}

// The number only the last record of the large table shows: its PRICE
// (records x 1.25, shown with four decimals) without the decimals. The
// other records' prices are smaller, their QTY and NAME numbers have fewer
// digits and their RATE (records / 7) far fewer, so none shows it.
std::string DigitText(std::int32_t records) {
    return std::to_string(static_cast<std::int64_t>(records) * 5 / 4);
}

// Down on the Visual FoxPro table; its runs give the first page's figures too.
Case VfpDown() {
    return {
        .Measured = KeyDown,
        .Expect = [](std::int32_t n, const Grid&) { return WindowOf(VfpRow, n, std::min(2, n)); },
        .RecordsIntoView = [](std::int32_t) { return std::int64_t{1}; },
        .Table = VfpPath,
        .First = [](std::int32_t n) { return FirstPageOf(VfpRow, n); }};
}

// "/", Text and Enter on the table Path names (its rows starting as Row
// says), to the window at its last record.
Case FindOn(const std::string& name, RowOf row, std::string (*path)(std::int32_t),
            std::string (*text)(std::int32_t)) {
    return {
        .Measured = KeyEnter,
        .Before = {KeyFind},
        .Expect = [row](std::int32_t n, const Grid&) { return FoundAtLast(row, n); },
        .RecordsIntoView = [](std::int32_t n) { return std::int64_t{std::min(n, PageRecords)}; },
        .Typed = text,
        .Name = name,
        .Table = path,
        .First = [row](std::int32_t n) { return FirstPageOf(row, n); }};
}

// The word looked for, on every size.
std::string SearchTextOf(std::int32_t) {
    return SearchText;
}

// The text table: the writer's grid, then LastRecordText in the last
// record's second field, as the other tables hold it.
void WriteTextTable(std::int32_t records) {
    std::string path = TextPath(records);
    RunWriter({"grid", path, std::to_string(records), std::to_string(TextFieldCount),
               std::to_string(TextFieldWidth)});
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    unsigned char head[12] = {};
    if (fd < 0 || pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head))
        Fail("cannot read " + path);
    const std::int64_t headerBytes = head[8] | head[9] << 8;
    const std::int64_t recordBytes = head[10] | head[11] << 8;
    std::string field = LastRecordText;
    field.resize(TextFieldWidth, ' ');
    const std::int64_t at = headerBytes + (records - 1) * recordBytes + 1 + TextFieldWidth;
    if (recordBytes != VfpRecordBytes ||
        pwrite(fd, field.data(), field.size(), at) != static_cast<ssize_t>(field.size()) ||
        close(fd) != 0)
        Fail("cannot write " + path);
}

} // namespace

std::string VfpPath(std::int32_t records) {
    return Opt.WorkDir + "/vfp" + std::to_string(records) + ".dbf";
}

std::string TextPath(std::int32_t records) {
    return Opt.WorkDir + "/text" + std::to_string(records) + ".dbf";
}

DialectFigures MeasureDialects(bool strace) {
    DialectFigures d;
    const std::int32_t n = Opt.DialectSize;
    if (n <= 0)
        return d;
    Nanos t0 = Now();
    for (std::int32_t size : {DialectSmall, n})
        RunWriter({"vfp", VfpPath(size), std::to_string(size)});
    WriteTextTable(n);
    std::fprintf(stderr, "driver: Visual FoxPro tables and the text table written in %.1f s\n",
                 Millis(Now() - t0) / 1000);
    d.RecordBytes = VfpRecordBytes;
    d.TextFields = TextFieldCount;
    d.TextFieldWidth = TextFieldWidth;
    d.DigitText = DigitText(n);

    d.Pages = MeasureCases({VfpDown()}, {DialectSmall, n}, Opt.Runs, strace);
    std::vector<KeyFigures> finds =
        MeasureCases({FindOn("/ " + std::string(SearchText), VfpRow, VfpPath, SearchTextOf),
                      FindOn("/ " + std::string(SearchText), TextRow, TextPath, SearchTextOf),
                      FindOn("/ " + d.DigitText, VfpRow, VfpPath, DigitText)},
                     {n}, Opt.SearchRuns, strace);
    d.Find = finds[0];
    d.TextFind = finds[1];
    d.DigitFind = finds[2];
    return d;
}

} // namespace driver
