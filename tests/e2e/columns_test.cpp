// The page's columns end to end on a table as GIS tools write them (six
// text fields of 80 characters holding short values): W fitting them onto
// one page and back, --widths=fitted and TABL_OPTIONS, C with Tab reaching
// a field by name, "-" hiding a field and "+" showing it again.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "tmux_harness.h"
#include "tools/dbfwriter.h"

namespace {

const std::vector<std::string> Names = {"country", "continent", "year",
                                        "lifeExp", "pop",       "gdpPercap"};
const std::vector<std::vector<std::string>> Values = {
    {"Afghanistan", "Asia", "1952", "28.801", "8425333", "779.4453145"},
    {"Albania", "Europe", "1952", "55.23", "1282697", "1601.056136"},
    {"Bosnia and Herzegovina", "Europe", "1957", "58.45", "3076000", "1353.989176"},
    {"Fiji", "Oceania", "1962", "56.85", "456000", "2039.393277"},
    {"Zimbabwe", "Africa", "2007", "43.487", "12311143", "469.7092981"},
};

class ColumnsEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ =
            std::filesystem::temp_directory_path() / ("tabl-columns-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        dbfwriter::Table t;
        for (const std::string& name : Names)
            t.Fields.push_back({name, 'C', 80});
        for (const auto& row : Values)
            t.Records.push_back(dbfwriter::RecordOf(t, row));
        ASSERT_TRUE(dbfwriter::WriteFile((dir_ / "world.dbf").string(), t));
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Command(const std::string& options = {}) {
        return "cd " + dir_.string() + " && " + e2e::TablPath() + " " + options + " world.dbf";
    }

    std::filesystem::path dir_;
};

// The fitted columns worked out here: each the wider of its name and its
// longest value, a blank between two; the heading's name padded with dashes.
std::size_t FittedWidth(std::size_t field) {
    std::size_t width = Names[field].size();
    for (const auto& row : Values)
        width = std::max(width, row[field].size());
    return width;
}

std::string FittedRow(int record, std::size_t from = 0) {
    std::string row;
    for (std::size_t f = from; f < Names.size(); ++f) {
        std::string cell = record == 0 ? Names[f] : Values[static_cast<std::size_t>(record - 1)][f];
        cell.resize(FittedWidth(f), record == 0 ? '-' : ' ');
        row += (f > from ? " " : "") + cell;
    }
    while (!row.empty() && row.back() == ' ')
        row.pop_back();
    return row;
}

std::string StoredHeading(const std::string& name) {
    return name + std::string(80 - name.size(), '-');
}

TEST_F(ColumnsEndToEnd, WFitsSixWideFieldsOnOnePageAndBack) {
    e2e::Tmux tmux;
    tmux.Start(Command());
    ASSERT_TRUE(e2e::SettledOn(tmux, "Record: 1 of 5"));
    auto rows = e2e::Lines(tmux.Screen());
    ASSERT_GE(rows.size(), 25u);
    const std::string title = rows[0];
    EXPECT_EQ(rows[1], StoredHeading("country"));
    EXPECT_EQ(rows[2], "Afghanistan");

    tmux.Keys({"w"});
    ASSERT_TRUE(e2e::SettledOn(tmux, "continent")) << tmux.Screen();
    rows = e2e::Lines(tmux.Screen());
    EXPECT_EQ(rows[0], title);
    EXPECT_EQ(rows[1], FittedRow(0));
    for (int r = 1; r <= 5; ++r)
        EXPECT_EQ(rows[static_cast<std::size_t>(1 + r)], FittedRow(r)) << r;

    tmux.Keys({"W"});
    ASSERT_TRUE(e2e::SettledOn(tmux, StoredHeading("country"))) << tmux.Screen();
    EXPECT_EQ(e2e::Lines(tmux.Screen())[2], "Afghanistan");
    tmux.Keys({"q"});
    EXPECT_EQ(tmux.WaitExit(), 0);
}

TEST_F(ColumnsEndToEnd, FittedWidthsFromTheOptionOrTheEnvironment) {
    const char* starts[] = {"--widths=fitted", "--widths fitted", "TABL_OPTIONS=--widths=fitted"};
    for (const char* start : starts) {
        SCOPED_TRACE(start);
        const std::string option(start);
        const bool environment = option.starts_with("TABL_OPTIONS");
        e2e::Tmux tmux;
        tmux.Start(environment ? option + " sh -c '" + Command() + "'" : Command(option));
        ASSERT_TRUE(e2e::SettledOn(tmux, "Record: 1 of 5"));
        const auto rows = e2e::Lines(tmux.Screen());
        EXPECT_EQ(rows[1], FittedRow(0)) << tmux.Screen();
        EXPECT_EQ(rows[4], FittedRow(3));
        tmux.Keys({"q"});
        EXPECT_EQ(tmux.WaitExit(), 0);
    }
    // And the command line wins over the environment.
    e2e::Tmux tmux;
    tmux.Start("TABL_OPTIONS=--widths=fitted sh -c '" + Command("--widths=stored") + "'");
    ASSERT_TRUE(e2e::SettledOn(tmux, "Record: 1 of 5"));
    EXPECT_EQ(e2e::Lines(tmux.Screen())[1], StoredHeading("country"));
    tmux.Keys({"q"});
    EXPECT_EQ(tmux.WaitExit(), 0);
}

TEST_F(ColumnsEndToEnd, CReachesAFieldByNameAndMinusHidesIt) {
    e2e::Tmux tmux;
    tmux.Start(Command("--widths=fitted"));
    ASSERT_TRUE(e2e::SettledOn(tmux, "Record: 1 of 5"));

    // "gdp" and Tab complete the name; Enter puts it first.
    tmux.Keys({"c"});
    tmux.Type("gdp");
    tmux.Keys({"Tab"});
    ASSERT_TRUE(e2e::SettledOn(tmux, "Field: gdpPercap")) << tmux.Screen();
    tmux.Keys({"Enter"});
    ASSERT_TRUE(e2e::SettledOn(tmux, "Record: 1 of 5"));
    auto rows = e2e::Lines(tmux.Screen());
    EXPECT_EQ(rows[1], FittedRow(0, 5)) << tmux.Screen();
    EXPECT_EQ(rows[2], FittedRow(1, 5));

    // An unknown name says so; Esc only clears the message.
    tmux.Keys({"C"});
    tmux.Type("area");
    tmux.Keys({"Enter"});
    ASSERT_TRUE(e2e::SettledOn(tmux, "No field area")) << tmux.Screen();
    tmux.Keys({"Escape"});
    ASSERT_TRUE(e2e::SettledOn(tmux, "Keys:")) << tmux.Screen();

    // Home, then "-" twice: country and continent leave the page.
    tmux.Keys({"Home", "-"});
    ASSERT_TRUE(e2e::SettledOn(tmux, "Hidden: country   + shows every field")) << tmux.Screen();
    tmux.Keys({"-"});
    ASSERT_TRUE(e2e::SettledOn(tmux, "Hidden: continent   + shows every field")) << tmux.Screen();
    rows = e2e::Lines(tmux.Screen());
    EXPECT_EQ(rows[1], FittedRow(0, 2));
    EXPECT_EQ(rows[3], FittedRow(2, 2));
    // The record view still shows every field.
    tmux.Keys({"Enter"});
    ASSERT_TRUE(e2e::SettledOn(tmux, "country")) << tmux.Screen();
    tmux.Keys({"Enter"});
    ASSERT_TRUE(e2e::SettledOn(tmux, FittedRow(0, 2))) << tmux.Screen();

    // "+" brings both back, the page from the field that was first.
    tmux.Keys({"+", "Home"});
    ASSERT_TRUE(e2e::SettledOn(tmux, FittedRow(0))) << tmux.Screen();
    tmux.Keys({"q"});
    EXPECT_EQ(tmux.WaitExit(), 0);
}

} // namespace
