// The help screen end to end at 80 x 25: F1 (under each terminal type),
// h and H open it over the page's records with the title and the key help
// kept, and Esc brings the page back as it was, in its colours.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tmux_harness.h"

namespace {

const std::string Heading = " Where       Keys                   Does (a letter in either case)";

std::string TablCommand(const std::string& table) {
    return e2e::TablPath() + " " + e2e::SamplesDir() + "/" + table;
}

TEST(HelpEndToEnd, F1OrHOpensItOverTheRecordsAndEscBringsThePageBack) {
    const struct {
        const char* key;
        const char* term;
    } cases[] = {
        {"F1", "tmux-256color"}, {"F1", "xterm-256color"}, {"F1", "screen"},
        {"F1", "linux"},         {"h", "tmux-256color"},   {"H", "tmux-256color"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " under TERM=" + c.term);
        // The terminal types draw blanks and colours each their own way, and
        // linux has no alternate screen: the rows are compared without their
        // trailing blanks, the colours and the screen under tmux's own type.
        const bool tmuxType = std::string(c.term) == "tmux-256color";
        e2e::Tmux tmux;
        tmux.Start(TablCommand("fields40.dbf"), c.term);
        ASSERT_TRUE(e2e::SettledOn(tmux, "Record: 1 of 30"));
        const auto page = e2e::Lines(tmux.Screen());
        const auto pageColours = tmux.AllColours();
        ASSERT_GE(page.size(), 25u);

        tmux.Keys({c.key});
        ASSERT_TRUE(e2e::SettledOn(tmux, Heading)) << tmux.Screen();
        const auto rows = e2e::Lines(tmux.Screen());
        ASSERT_GE(rows.size(), 25u);
        EXPECT_EQ(rows[0], page[0]);
        EXPECT_EQ(rows[1], Heading);
        EXPECT_EQ(rows[2], " Page        Up, Down               one record up or down");
        EXPECT_EQ(rows[23], page[23]);
        EXPECT_EQ(rows[24], page[24]);
        // The heading in bright white on green, the lines in yellow on blue.
        if (tmuxType) {
            EXPECT_EQ(tmux.Colours(2, 2), (e2e::Rendition{15, 2}))
                << e2e::Describe(tmux.Colours(2, 2));
            EXPECT_EQ(tmux.Colours(3, 2), (e2e::Rendition{11, 4}))
                << e2e::Describe(tmux.Colours(3, 2));
        }

        tmux.Keys({"Escape"});
        ASSERT_TRUE(e2e::SettledOn(tmux, "COL01-------"));
        EXPECT_EQ(e2e::Lines(tmux.Screen()), page);
        if (tmuxType) {
            EXPECT_EQ(tmux.AllColours(), pageColours);
            EXPECT_EQ(tmux.PaneFormat("alternate_on"), "1") << "the run ended on the help's Esc";
        }

        tmux.Keys({"Escape"});
        EXPECT_EQ(tmux.WaitExit(), 0);
    }
}

} // namespace
