// The runs in the record view on a memo: tables of the table writer whose
// first record's memo holds 1 KiB or Opt.MemoBytes of text, Enter to the
// view of that record on each, End to the large memo's last line (in its
// dBASE IV memo file, which stores the memo's length, and in a dBASE III
// one, which does not: End reads it to its end mark there), PgUp after it,
// Esc during the dBASE III End, and cat of that memo file, the least that
// reading the memo costs. The reads counted are those of the memo file.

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

// The memo tables' page: their two records, CODE "LONG" and "SHORT".
Check MemoPage() {
    return [](const Grid& g) {
        return RowContains(g, 1, " of ") && RowContains(g, g.Rows, "PgDn") &&
               RowStartsWith(g, 3, "LONG ") && RowStartsWith(g, 4, "SHORT ");
    };
}

// The record view of record 1 from its first line, the page of lines full
// (either memo fills it) and the view's key help below.
Check ViewOpened() {
    return [](const Grid& g) {
        return RowStartsWith(g, 2, "Field Value") && RowStartsWith(g, 3, "CODE ") &&
               RowStartsWith(g, 4, "NOTES ") && !RowString(g, g.Rows - 2).empty() &&
               RowContains(g, g.Rows - 1, "Previous/Next record") && RowContains(g, g.Rows, "Q X");
    };
}

// The last line of the first memo of the memo file of the table for Bytes:
// the text after its last line break but one (the writer ends it with a
// LF), without the blanks at its end. Its length comes from the dBASE IV block's mark (FF FF 08 00
// and the length with the mark's 8 bytes) at the first block, after the header's.
std::string LastMemoLine(std::int32_t bytes, bool dbase3) {
    constexpr std::int64_t BlockSize = 512;
    constexpr std::int64_t Tail = 4096;
    std::string path = dbase3 ? Memo3FilePath(bytes) : MemoFilePath(bytes);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    unsigned char mark[8] = {};
    // A dBASE III memo has no mark: the writer's text is Bytes long.
    std::int64_t length = bytes;
    std::int64_t start = BlockSize;
    if (!dbase3) {
        if (fd < 0 ||
            pread(fd, mark, sizeof mark, BlockSize) != static_cast<ssize_t>(sizeof mark) ||
            mark[0] != 0xFF || mark[1] != 0xFF)
            Fail("cannot read the first memo of " + path);
        length = static_cast<std::int64_t>(mark[4]) | mark[5] << 8 | mark[6] << 16 |
                 static_cast<std::int64_t>(mark[7]) << 24;
        start = BlockSize + 8;
    } else if (fd < 0) {
        Fail("cannot read " + path);
    }
    const std::int64_t end = BlockSize + length;
    const std::int64_t from = std::max(start, end - Tail);
    std::string tail(static_cast<std::size_t>(end - from), '\0');
    if (pread(fd, tail.data(), tail.size(), from) != static_cast<ssize_t>(tail.size()))
        Fail("cannot read " + path);
    close(fd);
    if (!tail.empty() && tail.back() == '\n')
        tail.pop_back();
    std::size_t lf = tail.rfind('\n');
    std::string line = lf == std::string::npos ? tail : tail.substr(lf + 1);
    // As a row of the screen is compared: without the blanks at its end.
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

// The view at the memo's last line: the bottom line of the page ends the
// memo's last line (it is that line, or the last piece of it), and the
// view's key help is back where the progress line was.
Check LastLineShown(const std::string& lastLine) {
    return [lastLine](const Grid& g) {
        std::string bottom = RowString(g, g.Rows - 2);
        return !bottom.empty() && lastLine.size() >= bottom.size() &&
               lastLine.compare(lastLine.size() - bottom.size(), bottom.size(), bottom) == 0 &&
               RowContains(g, g.Rows, "Q X");
    };
}

// A case in the view of record 1 of the memo table for the size it runs
// on (Dbase3: the dBASE III one), the memo file's reads counted; the view
// takes one "q", the page another.
Case InView(const Key& measured, const std::string& name, bool dbase3 = false) {
    return {.Measured = measured,
            .Before = {KeyEnter},
            .RecordsIntoView = [](std::int32_t) { return std::int64_t{0}; },
            .EndKeys = "qq",
            .Name = name,
            .Table = dbase3 ? Memo3TablePath : MemoTablePath,
            .First = [](std::int32_t) { return MemoPage(); },
            .Traced = dbase3 ? Memo3FilePath : MemoFilePath};
}

Case OpenView() {
    Case c = InView(KeyEnter, "Enter");
    c.Before.clear();
    c.Expect = [](std::int32_t, const Grid&) { return ViewOpened(); };
    return c;
}

Case EndOfMemo(bool dbase3) {
    Case c = InView(KeyEnd, dbase3 ? "End, dBASE III memo" : "End, dBASE IV memo", dbase3);
    c.Expect = [dbase3](std::int32_t n, const Grid&) {
        return LastLineShown(LastMemoLine(n, dbase3));
    };
    return c;
}

// PgUp once End has reached the last line: the page of lines above it.
Case PageUpAfterEnd() {
    Case c = InView(KeyPgUp, "PgUp after End");
    c.Before.push_back(KeyEnd);
    c.Ready = [](std::int32_t n) { return LastLineShown(LastMemoLine(n, false)); };
    c.Expect = [](std::int32_t n, const Grid& before) {
        std::string lastLine = LastMemoLine(n, false);
        return Check([lastLine, before](const Grid& g) {
            return ChangedCellBytes(before, g) > 0 && !LastLineShown(lastLine)(g) &&
                   RowContains(g, g.Rows, "Q X");
        });
    };
    return c;
}

// Esc a quarter of End's own time after End on the dBASE III memo, to the
// line that says it stopped.
Case StopEnd(double endMs) {
    Case c = InView(KeyEsc, "Esc during End", true);
    c.Then = &KeyEnd;
    c.ThenMs = static_cast<int>(endMs / 4);
    c.Expect = [](std::int32_t, const Grid&) {
        return Check([](const Grid& g) { return RowContains(g, g.Rows, "Stopped"); });
    };
    // Should End finish before Esc is taken, the view closes and the run fails soon.
    c.TimeoutMs = 3000;
    return c;
}

} // namespace

std::string MemoTablePath(std::int32_t bytes) {
    return Opt.WorkDir + "/memo" + std::to_string(bytes) + ".dbf";
}

std::string MemoFilePath(std::int32_t bytes) {
    return Opt.WorkDir + "/memo" + std::to_string(bytes) + ".dbt";
}

std::string Memo3TablePath(std::int32_t bytes) {
    return Opt.WorkDir + "/memo3-" + std::to_string(bytes) + ".dbf";
}

std::string Memo3FilePath(std::int32_t bytes) {
    return Opt.WorkDir + "/memo3-" + std::to_string(bytes) + ".dbt";
}

MemoFigures MeasureMemos(bool strace) {
    MemoFigures m;
    const std::int32_t large = Opt.MemoBytes;
    if (large <= 0)
        return m;
    Nanos t0 = Now();
    for (std::int32_t bytes : {SmallMemo, large})
        RunWriter({"memo", Opt.WorkDir + "/memo" + std::to_string(bytes), std::to_string(bytes)});
    RunWriter({"memo", Opt.WorkDir + "/memo3-" + std::to_string(large), std::to_string(large),
               "--dbase3"});
    std::fprintf(stderr, "driver: memo tables written in %.1f s\n", Millis(Now() - t0) / 1000);

    m.Opens = MeasureCases({OpenView()}, {SmallMemo, large}, Opt.Runs, strace);
    m.End = MeasureCases({EndOfMemo(false)}, {large}, Opt.SearchRuns, strace).front();
    m.End3 = MeasureCases({EndOfMemo(true)}, {large}, Opt.SearchRuns, strace).front();
    m.UpAfterEnd = MeasureCases({PageUpAfterEnd()}, {large}, Opt.SearchRuns, strace).front();
    // Esc needs an End that lasts: one of a few tens of milliseconds ends
    // before the key is taken.
    if (m.End3.Ms.Count && m.End3.Ms.Median >= 50)
        m.Stop = MeasureCases({StopEnd(m.End3.Ms.Median)}, {large}, Opt.SearchRuns, false).front();

    // The memo file was just read: cat finds it in the page cache, as End did.
    std::vector<double> cat;
    for (int i = 0; i < Opt.SearchRuns; ++i) {
        PeerRun r = RunQuiet({"cat", Memo3FilePath(large)});
        if (r.Ok)
            cat.push_back(r.Ms);
        else
            ++m.CatFailed;
    }
    m.Cat = Summarise(cat);
    std::fprintf(stderr, "driver: cat of the %s-byte memo file: %s ms\n",
                 std::to_string(large).c_str(), Spread(m.Cat).c_str());
    return m;
}

} // namespace driver
