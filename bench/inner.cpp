// The inner loops under Google Benchmark: laying out and drawing a page of
// records into the headless grid, the one-record scroll, building one record
// line, and the cell-by-cell comparison that decides what a frame sends.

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
#include "table/table.h"
#include "bench_table.h"
#include "tools/dbfwriter.h"

namespace {

constexpr std::int32_t TableRecords = 100000;

std::string TablePath;

dbfwriter::Table MakeTable(std::int32_t records) {
    dbfwriter::Table t = bench::TableShape();
    for (std::int32_t r = 1; r <= records; ++r)
        t.Records.push_back(bench::RecordOf(t, r));
    return t;
}

// The start-up of a browsing run on the headless screen, up to the open table.
void OpenWorld() {
    static char arg0[] = "tabl_bench_inner";
    static char* argv[] = {arg0, nullptr};
    runtime::Initialise(1, argv);
    screen::Initialise();
    browser::ResetBrowserState();
    browser::Initialise();
    screen::CurrentAttr = browser::ScreenAttrs[0];

    const char* dir = std::getenv("TMPDIR");
    TablePath =
        std::string(dir ? dir : "/tmp") + "/tabl-inner-" + std::to_string(getpid()) + ".dbf";
    if (!dbfwriter::WriteFile(TablePath, MakeTable(TableRecords))) {
        std::fprintf(stderr, "cannot write %s\n", TablePath.c_str());
        std::exit(1);
    }
    runtime::OpenFile(table::TableFile, TablePath, ".DBF");
    if (runtime::IOResult() != 0) {
        std::fprintf(stderr, "cannot open %s\n", TablePath.c_str());
        std::exit(1);
    }
    table::ReadTableHeader();
    table::ComputeFieldOffsets();
}

void DrawPage(browser::BrowseState& state, std::int32_t first) {
    browser::SetPage(state, first, 1);
    screen::PutGlyphs(browser::TitleLine(), 1, 1, browser::ScreenAttrs[1]);
    screen::PutGlyphs(browser::HeaderLine(state), 2, 1, browser::ScreenAttrs[2]);
    browser::DrawRecords(state);
    browser::ShowRecordPosition(state, state.FirstRecord);
}

// A page laid out and drawn whole, as after PgDn or Ctrl+End: 21 reads of
// the table, 23 rows built and written. The first record wanders so that
// the reads are not all of the same block.
void BM_DrawPage(benchmark::State& st) {
    browser::BrowseState state;
    state.CountText.Assign(std::to_string(TableRecords));
    std::int32_t first = 1;
    for (auto _ : st) {
        DrawPage(state, first);
        first = (first + 7919) % (TableRecords - 21) + 1;
    }
    benchmark::DoNotOptimize(screen::readback::CharAt(3, 1));
    st.SetItemsProcessed(st.iterations() * 21);
}
BENCHMARK(BM_DrawPage);

// Down: one read, one scroll of the record rows, one row written.
void BM_ScrollDown(benchmark::State& st) {
    browser::BrowseState state;
    state.CountText.Assign(std::to_string(TableRecords));
    DrawPage(state, 1);
    for (auto _ : st) {
        if (state.LastRecord >= TableRecords) {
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
    browser::BrowseState state;
    state.CountText.Assign(std::to_string(TableRecords));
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
void BM_RecordLine(benchmark::State& st) {
    browser::BrowseState state;
    state.CountText.Assign(std::to_string(TableRecords));
    browser::SetPage(state, 1, 1);
    table::ReadRecord(1);
    for (auto _ : st) {
        browser::TextLine line = browser::RecordLine(state);
        benchmark::DoNotOptimize(line);
    }
}
BENCHMARK(BM_RecordLine);

// The curses presenter keeps the grid it last showed and sends only the
// cells that differ; its loop is bound up with the curses calls, so this
// is the same comparison over two copies of the grid, taken before and
// after a Down.
struct CellCopy {
    std::uint8_t Char;
    std::uint8_t Attr;
    bool operator==(const CellCopy&) const = default;
};
using GridCopy = std::array<CellCopy, screen::ScreenCols * screen::ScreenRows>;

GridCopy CopyGrid() {
    GridCopy g{};
    for (int r = 1; r <= screen::ScreenRows; ++r)
        for (int c = 1; c <= screen::ScreenCols; ++c)
            g[static_cast<std::size_t>((r - 1) * screen::ScreenCols + c - 1)] = {
                screen::readback::CharAt(r, c), screen::readback::AttrAt(r, c)};
    return g;
}

void BM_FrameDiff(benchmark::State& st) {
    browser::BrowseState state;
    state.CountText.Assign(std::to_string(TableRecords));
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
    std::remove(TablePath.c_str());
    // The run time's exit procedures give the screen back.
    std::fflush(stdout);
    return 0;
}
