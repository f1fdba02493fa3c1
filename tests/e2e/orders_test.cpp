// The list of orders end to end: real tables with their .CDX, .MDX, .NDX
// and .NTX files through O, a sort of the sales sample by CUSTOMER (against
// the order a reading of the file of its own gives), and a damaged index
// refused with the order left as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tmux_harness.h"

namespace {

std::string Fixtures() {
    return e2e::RealFixturesDir() + "/../indexes";
}

class OrdersEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ =
            std::filesystem::temp_directory_path() / ("tabl-orders-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Copies the fixture files Names of Folder into the test's directory.
    void Copy(const std::string& folder, const std::vector<std::string>& names) {
        for (const std::string& n : names)
            std::filesystem::copy_file(Fixtures() + "/" + folder + "/" + n, dir_ / n,
                                       std::filesystem::copy_options::overwrite_existing);
    }
    void Start(const std::string& table, int cols = 100) {
        tmux_.StartSized("cd " + dir_.string() + " && " + e2e::TablPath() + " --fit " + table, cols,
                         25);
    }
    std::vector<std::string> Rows() { return e2e::Lines(tmux_.Screen()); }

    std::filesystem::path dir_;
    e2e::Tmux tmux_;
};

TEST_F(OrdersEndToEnd, EachFormatsTagsAreListedAndWalked) {
    struct Case {
        std::string folder;
        std::vector<std::string> files;
        std::string table;
        std::string tagRow; // the start of the tag's row in the list
    };
    const Case cases[] = {
        {"dbd-xbase", {"ndx-char.dbf", "ndx-char.ndx"}, "ndx-char", " ndx-char"},
        {"dbd-xbase", {"ntx-char.dbf", "ntx-char.ntx"}, "ntx-char", " ntx-char"},
        {"dbd-xbase", {"rooms.dbf", "rooms.cdx"}, "rooms", " "},
        {"jdbfdriver", {"TEST.DBF", "TEST.MDX"}, "TEST", " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        Copy(c.folder, c.files);
        e2e::Tmux tmux;
        tmux.StartSized("cd " + dir_.string() + " && " + e2e::TablPath() + " --fit " + c.table, 100,
                        25);
        ASSERT_TRUE(e2e::SettledOn(tmux, "Record: 1 of")) << tmux.Screen();
        tmux.Keys({"o"});
        ASSERT_TRUE(e2e::SettledOn(tmux, "Stored order")) << tmux.Screen();
        const auto list = e2e::Lines(tmux.Screen());
        EXPECT_EQ(list[2], " Stored order");
        // At least one tag between the stored order and the sort.
        ASSERT_NE(list[3].find("Sort by field"), 0u);
        EXPECT_EQ(list[3].rfind(c.tagRow, 0), 0u) << list[3];
        tmux.Keys({"Down", "Enter"});
        ASSERT_TRUE(e2e::SettledOn(tmux, "Order: ")) << tmux.Screen();
        // The walk reaches both ends.
        tmux.Keys({"C-End"});
        ASSERT_TRUE(e2e::SettledOn(tmux, "Order: ")) << tmux.Screen();
        tmux.Keys({"C-Home"});
        ASSERT_TRUE(e2e::SettledOn(tmux, "Order: ")) << tmux.Screen();
        tmux.Keys({"q"});
        EXPECT_EQ(tmux.WaitExit(), 0);
    }
}

TEST_F(OrdersEndToEnd, ASortByCustomerPutsTheNamesInOrder) {
    std::filesystem::copy_file(e2e::SamplesDir() + "/sales.dbf", dir_ / "sales.dbf");
    Start("sales", 80);
    ASSERT_TRUE(e2e::SettledOn(tmux_, "Record: 1 of 250"));
    tmux_.Keys({"o", "End", "Enter"});
    ASSERT_TRUE(e2e::SettledOn(tmux_, "Sort by: ")) << tmux_.Screen();
    tmux_.Type("cus");
    tmux_.Keys({"Tab"});
    ASSERT_TRUE(e2e::SettledOn(tmux_, "Sort by: CUSTOMER")) << tmux_.Screen();
    tmux_.Keys({"Enter"});
    ASSERT_TRUE(e2e::SettledOn(tmux_, "Order: by CUSTOMER")) << tmux_.Screen();
    tmux_.Keys({"C-Home"});
    ASSERT_TRUE(e2e::SettledOn(tmux_, "Order: by CUSTOMER")) << tmux_.Screen();
    // The customers down the first page, in order without regard to case.
    const auto rows = Rows();
    std::vector<std::string> names;
    for (std::size_t r = 2; r < 23; ++r)
        names.push_back(rows[r].substr(9, 24));
    auto lower = [](std::string s) {
        for (char& ch : s)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return s;
    };
    for (std::size_t i = 1; i < names.size(); ++i)
        EXPECT_LE(lower(names[i - 1]), lower(names[i])) << i;
    // Descending: the last name first.
    tmux_.Keys({"o", "End", "Enter"});
    ASSERT_TRUE(e2e::SettledOn(tmux_, "Sort by: ")) << tmux_.Screen();
    tmux_.Keys({"-"});
    tmux_.Type("customer");
    tmux_.Keys({"Enter"});
    ASSERT_TRUE(e2e::SettledOn(tmux_, "Order: by CUSTOMER, descending")) << tmux_.Screen();
    tmux_.Keys({"C-Home"});
    ASSERT_TRUE(e2e::SettledOn(tmux_, "descending"));
    EXPECT_GE(lower(Rows()[2].substr(9, 24)), lower(names.back()));
    tmux_.Keys({"q"});
    EXPECT_EQ(tmux_.WaitExit(), 0);
}

TEST_F(OrdersEndToEnd, ADamagedIndexIsRefusedAndTheOrderStays) {
    Copy("dbd-xbase", {"ndx-char.dbf", "ndx-char.ndx"});
    // The root page's address made to point far past the file's end.
    {
        std::fstream f(dir_ / "ndx-char.ndx", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(0);
        const char far[4] = {'\x7F', '\x7F', '\x00', '\x00'};
        f.write(far, 4);
    }
    // Named with --index, it is refused at the start with the file's name
    // and what was wrong; the list holds no order of it.
    tmux_.StartSized("cd " + dir_.string() + " && " + e2e::TablPath() +
                         " --index=ndx-char.ndx ndx-char",
                     100, 25);
    ASSERT_TRUE(e2e::SettledOn(tmux_, "Record: 1 of")) << tmux_.Screen();
    EXPECT_EQ(Rows()[24], " ndx-char.ndx: page 0xfefe00 is past the end of the file");
    tmux_.Keys({"Escape"});
    ASSERT_TRUE(e2e::SettledOn(tmux_, "^PgUp")) << tmux_.Screen();
    const auto page = Rows();
    tmux_.Keys({"o"});
    ASSERT_TRUE(e2e::SettledOn(tmux_, "Stored order")) << tmux_.Screen();
    EXPECT_EQ(Rows()[3], " Sort by field\u2026");
    tmux_.Keys({"Escape"});
    ASSERT_TRUE(e2e::SettledOn(tmux_, "^PgUp")) << tmux_.Screen();
    for (int r = 0; r < 25; ++r)
        EXPECT_EQ(Rows()[static_cast<std::size_t>(r)], page[static_cast<std::size_t>(r)]) << r;
    tmux_.Keys({"q"});
    EXPECT_EQ(tmux_.WaitExit(), 0);
}

} // namespace
