// The inner loops under Google Benchmark: laying out and drawing a page of
// records into the headless grid, the one-record scroll, building one record
// line, the cell-by-cell comparison that decides what a frame sends, and the
// page and line of non-ASCII text in UTF-8 against the same bytes in code
// page 437.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "browser/browse.h"
#include "browser/browser.h"
#include "runtime/runtime.h"
#include "screen/readback.h"
#include "screen/screen.h"
#include "table/codepage.h"
#include "table/table.h"
#include "bench_table.h"
#include "tools/dbfwriter.h"

namespace {

constexpr std::int32_t TableRecords = 100000;

// The texts of the code page loops: letters outside ASCII in every word,
// each at most 22 bytes of UTF-8.
constexpr std::array<const char*, 6> Texts = {
    "Zürich Straße Ærø", "Ålesund Øvre Gård", "Málaga Peña Núñez",
    "Łódź Kraków Ełk",   "Genève Château Öl", "Köln Düsseldorf Öd",
};
constexpr int TextFields = 3;

// A table the loops run on, and the code page it is drawn in.
struct Fixture {
    std::string Path;
    const char* CodePage;
    table::CodePageSource Source;
};

// The table of the benchmarks' usual shape, and the table of text.
Fixture Plain;
Fixture Utf8Text;
Fixture Cp437Text;
const Fixture* Open = nullptr;

dbfwriter::Table PlainTable(std::int32_t records) {
    dbfwriter::Table t = bench::TableShape();
    for (std::int32_t r = 1; r <= records; ++r)
        t.Records.push_back(bench::RecordOf(t, r));
    return t;
}

// A record number and three fields of 22 bytes, every one holding one of Texts.
dbfwriter::Table TextTable(std::int32_t records) {
    dbfwriter::Table t;
    t.Fields.push_back({"ID", 'N', 8, 0});
    for (const char* name : {"NAME", "STREET", "CITY"})
        t.Fields.push_back({name, 'C', 22, 0});
    for (std::int32_t r = 1; r <= records; ++r) {
        std::vector<std::string> values{std::to_string(r)};
        for (int f = 0; f < TextFields; ++f)
            values.emplace_back(Texts[static_cast<std::size_t>(r + f) % Texts.size()]);
        t.Records.push_back(dbfwriter::RecordOf(t, values));
    }
    return t;
}

std::string WriteTable(const std::string& name, const dbfwriter::Table& t) {
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir ? dir : "/tmp") + "/tabl-inner-" + name + "-" +
                       std::to_string(getpid()) + ".dbf";
    if (!dbfwriter::WriteFile(path, t)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    return path;
}

// The start-up of a browsing run on the headless screen, and the tables.
void OpenWorld() {
    static char arg0[] = "tabl_bench_inner";
    static char* argv[] = {arg0, nullptr};
    runtime::Initialise(1, argv);
    screen::Initialise();
    browser::ResetBrowserState();
    browser::Initialise();
    screen::CurrentAttr = browser::ScreenAttrs[0];
    Plain = {WriteTable("plain", PlainTable(TableRecords)), "CP437",
             table::CodePageSource::Default};
    std::string text = WriteTable("text", TextTable(TableRecords));
    Utf8Text = {text, "UTF-8", table::CodePageSource::Option};
    Cp437Text = {text, "CP437", table::CodePageSource::Default};
}

// Makes F's table the open one, in F's code page, as the start-up leaves it.
void Use(const Fixture& f) {
    if (Open == &f)
        return;
    if (Open)
        runtime::CloseFile(table::TableFile);
    runtime::OpenFile(table::TableFile, f.Path, ".DBF");
    if (runtime::IOResult() != 0) {
        std::fprintf(stderr, "cannot open %s\n", f.Path.c_str());
        std::exit(1);
    }
    table::ReadTableHeader();
    table::ComputeFieldOffsets();
    if (!table::UseCodePage(f.CodePage, f.Source)) {
        std::fprintf(stderr, "no code page %s\n", f.CodePage);
        std::exit(1);
    }
    Open = &f;
}

browser::BrowseState Fresh() {
    browser::BrowseState state;
    state.CountText.Assign(std::to_string(TableRecords));
    return state;
}

void DrawPage(browser::BrowseState& state, std::int32_t first) {
    browser::SetPage(state, first, 1);
    screen::PutGlyphs(browser::TitleLine(), 1, 1, browser::ScreenAttrs[1]);
    screen::PutGlyphs(browser::HeaderLine(state), 2, 1, browser::ScreenAttrs[2]);
    browser::DrawRecords(state);
    browser::ShowRecordPosition(state, browser::TopWindowRecord(state));
}

// A page laid out and drawn whole, as after PgDn or Ctrl+End: 21 reads of
// the table, 23 rows built and written. The first record wanders so that
// the reads are not all of the same block.
void DrawPages(benchmark::State& st, const Fixture& f) {
    Use(f);
    browser::BrowseState state = Fresh();
    std::int32_t first = 1;
    for (auto _ : st) {
        DrawPage(state, first);
        first = (first + 7919) % (TableRecords - 21) + 1;
    }
    benchmark::DoNotOptimize(screen::readback::CharAt(3, 1));
    st.SetItemsProcessed(st.iterations() * 21);
}

void BM_DrawPage(benchmark::State& st) {
    DrawPages(st, Plain);
}
BENCHMARK(BM_DrawPage);

// The same page of text fields, decoded as UTF-8 and as code page 437: the
// same reads and the same bytes, so what differs is the decoding.
void BM_DrawPageUtf8(benchmark::State& st) {
    DrawPages(st, Utf8Text);
}
BENCHMARK(BM_DrawPageUtf8);

void BM_DrawPageCp437(benchmark::State& st) {
    DrawPages(st, Cp437Text);
}
BENCHMARK(BM_DrawPageCp437);

// Down: one read, one scroll of the record rows, one row written.
void BM_ScrollDown(benchmark::State& st) {
    Use(Plain);
    browser::BrowseState state = Fresh();
    DrawPage(state, 1);
    for (auto _ : st) {
        if (state.LastPosition >= TableRecords) {
            st.PauseTiming();
            DrawPage(state, 1);
            st.ResumeTiming();
        }
        browser::RecordsDown(state, 1);
    }
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_ScrollDown);

// Right: the next field page, every record of the window read and drawn again.
void BM_FieldsRight(benchmark::State& st) {
    Use(Plain);
    browser::BrowseState state = Fresh();
    DrawPage(state, 1);
    for (auto _ : st) {
        if (state.LastField >= table::FieldCount) {
            st.PauseTiming();
            browser::FirstFieldPage(state);
            st.ResumeTiming();
        }
        browser::FieldsRight(state, false);
    }
}
BENCHMARK(BM_FieldsRight);

// One record line built from the record buffer, without the read.
void RecordLines(benchmark::State& st, const Fixture& f) {
    Use(f);
    browser::BrowseState state = Fresh();
    browser::SetPage(state, 1, 1);
    table::ReadRecord(1);
    for (auto _ : st) {
        browser::TextLine line = browser::RecordLine(state);
        benchmark::DoNotOptimize(line);
    }
}

void BM_RecordLine(benchmark::State& st) {
    RecordLines(st, Plain);
}
BENCHMARK(BM_RecordLine);

void BM_RecordLineUtf8(benchmark::State& st) {
    RecordLines(st, Utf8Text);
}
BENCHMARK(BM_RecordLineUtf8);

void BM_RecordLineCp437(benchmark::State& st) {
    RecordLines(st, Cp437Text);
}
BENCHMARK(BM_RecordLineCp437);

// The curses presenter keeps the grid it last showed and sends only the
// cells that differ; its loop is bound up with the curses calls, so this
// is the same comparison over two copies of the grid, taken before and
// after a Down on the design's screen.
struct CellCopy {
    std::uint8_t Char;
    std::uint8_t Attr;
    bool operator==(const CellCopy&) const = default;
};
using GridCopy = std::array<CellCopy, screen::DesignCols * screen::DesignRows>;

GridCopy CopyGrid() {
    GridCopy g{};
    for (int r = 1; r <= screen::DesignRows; ++r)
        for (int c = 1; c <= screen::DesignCols; ++c)
            g[static_cast<std::size_t>((r - 1) * screen::DesignCols + c - 1)] = {
                screen::readback::CharAt(r, c), screen::readback::AttrAt(r, c)};
    return g;
}

void BM_FrameDiff(benchmark::State& st) {
    Use(Plain);
    browser::BrowseState state = Fresh();
    DrawPage(state, 1);
    GridCopy shown = CopyGrid();
    browser::RecordsDown(state, 1);
    GridCopy grid = CopyGrid();
    int changed = 0;
    for (auto _ : st) {
        changed = 0;
        for (std::size_t i = 0; i < grid.size(); ++i) {
            if (shown[i] == grid[i])
                continue;
            ++changed;
        }
        benchmark::DoNotOptimize(changed);
        benchmark::ClobberMemory();
    }
    st.counters["changed_cells"] = changed;
}
BENCHMARK(BM_FrameDiff);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    OpenWorld();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(Plain.Path.c_str());
    std::remove(Utf8Text.Path.c_str());
    // The run time's exit procedures give the screen back.
    std::fflush(stdout);
    return 0;
}
