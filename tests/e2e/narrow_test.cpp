// --fit below 80 x 25 end to end: the sample's field pages at 60 x 20 and
// 40 x 12 (every field reached with Right and End), a resize across 80
// columns, the help screen at 40 x 12, and a terminal below 40 x 12
// showing the top left of the 40 x 12 page.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tmux_harness.h"

namespace {

// The command line each test here hands to tmux. It is the same at every size, so only the
// terminal's size makes the pages differ.
std::string Sales() {
    return e2e::TablPath() + " --fit " + e2e::SamplesDir() + "/sales.dbf";
}

// The rows of the visible screen without their trailing blanks.
std::vector<std::string> Shown(e2e::Tmux& t) {
    return e2e::Lines(t.Screen());
}

TEST(NarrowEndToEnd, TheSamplesFieldsAreReachedOnEveryWidthAndAResizeLaysThemOutAgain) {
    e2e::Tmux t;
    t.StartSized(Sales(), 60, 20);
    ASSERT_TRUE(e2e::SettledOn(t, "INVOICE- CUSTOMER"));
    std::vector<std::string> rows = Shown(t);
    // An assertion that stops the test, since the rows are indexed up to 19 below.
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows[0], " ► SALES.DBF    ◄    Last Updated:  1/ 4/93    Record: 1 of");
    // Only whole fields are laid out: these four take 8+1+24+1+8+1+8 = 51 columns, and AMOUNT
    // would need 62 of the 60. The key rows below are cut at column 60 instead.
    EXPECT_EQ(rows[1], "INVOICE- CUSTOMER---------------- REGION-- DATE----");
    EXPECT_EQ(rows[2], "92-10419 Northwind Traders        Central  01/02/92");
    EXPECT_EQ(rows[18], " Keys: ← ↑ ↓ → <Esc> Q  ║  Home=First field ║  End=Last Fiel");
    EXPECT_EQ(rows[19], "       ^← ^→ =Pg fields ║ ^Home=Top & First ║ ^End=Bot & Las");

    // The steps share one session, so each starts from the first field the last one left, and
    // their order matters. A resize keeps that field: at 90 columns the page still begins at DATE,
    // though all six fields would fit in 78.
    const struct {
        const char* what;
        std::vector<std::string> keys; // "=CxR": a resize
        std::string heading;
        std::string firstRecord;
        std::size_t rows;
    } steps[] = {
        {"Right twice at 60 x 20",
         {"Right", "Right"},
         "REGION-- DATE---- AMOUNT---- PAID NOTES-----",
         "Central  01/02/92     197.26 T    Memo",
         20},
        {"grown to 100 x 30",
         {"=100x30"},
         "REGION-- DATE---- AMOUNT---- PAID NOTES-----",
         "Central  01/02/92     197.26 T    Memo",
         30},
        {"Home at 100 x 30",
         {"Home"},
         "INVOICE- CUSTOMER---------------- REGION-- DATE---- AMOUNT---- PAID NOTES-----",
         "92-10419 Northwind Traders        Central  01/02/92     197.26 T    Memo",
         30},
        {"shrunk to 40 x 12, End",
         {"=40x12", "End"},
         "DATE---- AMOUNT---- PAID NOTES-----",
         "01/02/92     197.26 T    Memo",
         12},
        {"grown to 90 x 25",
         {"=90x25"},
         "DATE---- AMOUNT---- PAID NOTES-----",
         "01/02/92     197.26 T    Memo",
         25},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        for (const std::string& k : s.keys) {
            if (k[0] == '=') {
                // For "=40x12" x is 3, which gives 40 columns and 12 rows.
                const std::size_t x = k.find('x');
                t.Resize(std::stoi(k.substr(1, x - 1)), std::stoi(k.substr(x + 1)));
            } else {
                t.Keys({k});
            }
            // Done after each entry, so that End is not sent before the resize ahead of it has
            // been dealt with.
            t.Settle();
        }
        // The heading may already be on the screen from the step before, or be the tail of a
        // longer one, so the row count and the exact comparison below decide.
        ASSERT_TRUE(e2e::SettledOn(t, s.heading));
        rows = Shown(t);
        ASSERT_EQ(rows.size(), s.rows);
        EXPECT_EQ(rows[1], s.heading);
        EXPECT_EQ(rows[2], s.firstRecord);
        // The two key rows stay at the bottom at any height: index 10 of 12 rows, 28 of 30.
        EXPECT_TRUE(rows[s.rows - 2].starts_with(" Keys: ←")) << rows[s.rows - 2];
    }
    t.Keys({"Escape"});
    EXPECT_EQ(t.WaitExit(), 0);
}

TEST(NarrowEndToEnd, TheHelpScreenAt40x12ShowsKeysThenWhatTheyDo) {
    e2e::Tmux t;
    t.StartSized(Sales(), 40, 12);
    ASSERT_TRUE(e2e::SettledOn(t, "INVOICE- CUSTOMER"));
    const std::vector<std::string> page = Shown(t);
    t.Keys({"F1"});
    ASSERT_TRUE(e2e::SettledOn(t, " Keys (a letter in either case)"));
    const std::vector<std::string> rows = Shown(t);
    ASSERT_EQ(rows.size(), 12u);
    // Help replaces only the rows between the top row and the two key rows.
    EXPECT_EQ(rows[0], page[0]);
    // The end is exclusive: rows 1 to 5.
    const std::vector<std::string> lines(rows.begin() + 1, rows.begin() + 6);
    EXPECT_EQ(lines,
              (std::vector<std::string>{" Keys (a letter in either case)", " Page", "   Up, Down",
                                        "       one record up or down", "   PgUp, PgDn"}));
    EXPECT_EQ(rows[10], page[10]);
    EXPECT_EQ(rows[11], page[11]);
    t.Keys({"End"});
    ASSERT_TRUE(e2e::SettledOn(t, "   TABL_OPTIONS"));
    // The first Escape leaves help for the unchanged page; the second ends the program.
    t.Keys({"Escape"});
    ASSERT_TRUE(e2e::SettledOn(t, "INVOICE- CUSTOMER"));
    EXPECT_EQ(Shown(t), page);
    t.Keys({"Escape"});
    EXPECT_EQ(t.WaitExit(), 0);
}

TEST(NarrowEndToEnd, ATerminalBelow40x12ShowsTheTopLeftOfThe40x12Page) {
    e2e::Tmux t;
    t.StartSized(Sales(), 30, 10);
    ASSERT_TRUE(e2e::SettledOn(t, "INVOICE- CUSTOMER"));
    const std::vector<std::string> rows = Shown(t);
    ASSERT_EQ(rows.size(), 10u);
    // Cut at column 30, as is the heading in the middle of CUSTOMER: the fields are not laid out
    // again for this width.
    EXPECT_EQ(rows[0], " ► SALES.DBF    ◄    Last Upda");
    EXPECT_EQ(rows[1], "INVOICE- CUSTOMER-------------");
    EXPECT_EQ(rows[9], "92-10434 Miller & Sons Hardwar");
    // Grown to 40 x 12, the page's last rows come into view.
    t.Resize(40, 12);
    // This text is on the page's twelfth row, out of view at 10 rows, so finding it shows that the
    // resize has taken effect.
    ASSERT_TRUE(e2e::SettledOn(t, "^← ^→ =Pg fields"));
    EXPECT_EQ(Shown(t)[9], "92-10434 Miller & Sons Hardware");
    t.Keys({"Escape"});
    EXPECT_EQ(t.WaitExit(), 0);
}

} // namespace
