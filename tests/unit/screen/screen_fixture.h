#pragma once
// A screen test's world: the run time and the kit started afresh on the
// headless presenter, colour adapter, a terminal present, no keys queued.

#include <gtest/gtest.h>

#include <string>

#include "runtime/runtime.h"
#include "screen/headless.h"
#include "screen/readback.h"
#include "screen/screen.h"

namespace screen_test {

class ScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static char arg0[] = "screen_test";
        static char* argv[] = {arg0, nullptr};
        runtime::Initialise(1, argv);
        screen::headless::ClearKeys();
        screen::headless::SetAdapterMode(3);
        screen::headless::SetHasTerminal(true);
        screen::Initialise();
    }
};

// Every cell of the screen in one character and one attribute.
inline void Fill(char c, std::uint8_t attr) {
    std::string row(screen::ScreenCols, c);
    for (std::uint8_t r = 1; r <= screen::ScreenRows; ++r)
        screen::PutText(row, r, 1, attr);
}

// Each row filled with its own letter (row 1 'A', row 2 'B', ...), in an
// attribute that names the row as well (0x10 + row).
inline void FillRows() {
    for (std::uint8_t r = 1; r <= screen::ScreenRows; ++r)
        screen::PutText(std::string(screen::ScreenCols, static_cast<char>('A' + r - 1)), r, 1,
                        static_cast<std::uint8_t>(0x10 + r));
}

} // namespace screen_test
