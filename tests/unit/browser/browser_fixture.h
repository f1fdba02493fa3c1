#pragma once
// A browser test's world: a table written by the table writer into a
// temporary file, opened and read as the start-up does, and a fresh
// headless screen with the colour set and the record attribute current.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

#include "browser/browse.h"
#include "browser/browser.h"
#include "errors/errors.h"
#include "runtime/runtime.h"
#include "screen/cp437.h"
#include "screen/headless.h"
#include "screen/readback.h"
#include "screen/screen.h"
#include "table/table.h"
#include "tools/dbfwriter.h"

namespace browser_test {

// Writes T as Path, the file extended (sparse, reading as NULs) to the
// records its header counts: a table of any count without its records.
inline void WriteCounted(const std::string& path, const dbfwriter::Table& t) {
    const std::string bytes = dbfwriter::Bytes(t);
    ASSERT_TRUE(dbfwriter::WriteBytes(path, bytes));
    auto byte = [&](std::size_t at) {
        return static_cast<std::int64_t>(static_cast<std::uint8_t>(bytes[at]));
    };
    const std::int64_t header = byte(8) | byte(9) << 8;
    const std::int64_t length = byte(10) | byte(11) << 8;
    const std::int64_t count = byte(4) | byte(5) << 8 | byte(6) << 16 | byte(7) << 24;
    const std::int64_t size = header + count * length;
    if (size > static_cast<std::int64_t>(bytes.size())) {
        ASSERT_EQ(::truncate(path.c_str(), size), 0);
    }
}

// A path in the test's temporary directory, unique to this process.
inline std::string TempTablePath(const std::string& stem) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/tabl-" + stem + "-" + std::to_string(getpid()) +
           ".dbf";
}

// Key words as the keyboard delivers them.
constexpr std::uint16_t KeyHome = 0x4700;
constexpr std::uint16_t KeyEnd = 0x4F00;
constexpr std::uint16_t KeyPgUp = 0x4900;
constexpr std::uint16_t KeyPgDn = 0x5100;
constexpr std::uint16_t KeyUp = 0x4800;
constexpr std::uint16_t KeyDown = 0x5000;
constexpr std::uint16_t KeyEsc = 0x011B;
constexpr std::uint16_t KeyQ = 0x1051;
constexpr std::uint16_t Keyq = 0x1071;
constexpr std::uint16_t KeyX = 0x2D58;
constexpr std::uint16_t Keyx = 0x2D78;
constexpr std::uint16_t KeyS = 0x1F53;
constexpr std::uint16_t Keys = 0x1F73;
constexpr std::uint16_t Keya = 0x1E61;
constexpr std::uint16_t KeyAltQ = 0x1000;
constexpr std::uint16_t KeyAltX = 0x2D00;
constexpr std::uint16_t KeyCtrlQ = 0x1011;
constexpr std::uint16_t KeyEnter = 0x1C0D;
constexpr std::uint16_t KeyF1 = 0x3B00;

// One row of a screen dump: Row padded to 80 columns, with its newline.
inline std::string Padded(std::string row) {
    row.resize(80, ' ');
    return row + "\n";
}

// A line of glyphs as the code page 437 bytes of its characters ("?" for a
// character that page lacks; the right half of a wide one is left out).
inline std::string Bytes(std::span<const screen::Glyph> glyphs) {
    std::string out;
    for (const screen::Glyph& g : glyphs) {
        if (g.Width == 0)
            continue;
        int b = screen::cp437::FromUnicode(g.Char);
        out += static_cast<char>(b < 0 ? '?' : b);
    }
    return out;
}

// Count copies of Rows, one after another.
inline std::string Repeat(const std::string& rows, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += rows;
    return out;
}

class BrowserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static char arg0[] = "browser_test";
        static char* argv[] = {arg0, nullptr};
        runtime::Initialise(1, argv);
        screen::headless::ClearKeys();
        screen::Initialise();
        browser::ResetBrowserState();
        browser::Initialise();
        screen::CurrentAttr = browser::ScreenAttrs[0];
    }
    void TearDown() override {
        if (table::TableFile.Handle >= 0)
            runtime::CloseFile(table::TableFile);
        (void)runtime::IOResult();
        if (!path_.empty())
            std::remove(path_.c_str());
    }

    // A fresh world with table T, for one case of a table of cases.
    void Reopen(const dbfwriter::Table& t, bool counted = false) {
        TearDown();
        SetUp();
        state_ = browser::BrowseState{};
        Open(t, counted);
    }

    // Writes T, opens it and reads its header and offsets, as the start-up
    // does; with Counted the file holds the records its header counts
    // (WriteCounted).
    void Open(const dbfwriter::Table& t, bool counted = false) {
        path_ = TempTablePath(::testing::UnitTest::GetInstance()->current_test_info()->name());
        if (counted)
            WriteCounted(path_, t);
        else
            ASSERT_TRUE(dbfwriter::WriteFile(path_, t));
        runtime::OpenFile(table::TableFile, path_, ".DBF");
        ASSERT_EQ(runtime::IOResult(), 0);
        table::ReadTableHeader();
        table::ComputeFieldOffsets();
        state_.CountText.Assign(std::to_string(table::TableHeader.RecordCount));
    }

    // Lays out and draws the whole page from (record, field), as the
    // start-up and the whole-page redraw do.
    void DrawPage(std::int32_t record = 1, std::int16_t field = 1) {
        browser::SetPage(state_, record, field);
        screen::PutGlyphs(browser::TitleLine(), 1, 1, browser::ScreenAttrs[1]);
        screen::PutGlyphs(browser::HeaderLine(state_), 2, 1, browser::ScreenAttrs[2]);
        browser::DrawRecords(state_);
        browser::ShowRecordPosition(state_, browser::TopWindowRecord(state_));
    }

    std::string Rows(int from, int to) { return screen::readback::DumpText(from, to); }

    browser::BrowseState state_;
    std::string path_;
};

using dbfwriter::GridTable;

} // namespace browser_test
