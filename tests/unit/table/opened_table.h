#pragma once
// A test's table written into a directory of its own and opened as the
// program opens it (the header, the offsets, the stored order, a code
// page), with its records' bytes as written: shared by the condition tests.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "runtime/runtime.h"
#include "table/codepage.h"
#include "table/memo.h"
#include "table/order.h"
#include "table/search.h"
#include "table/table.h"
#include "tools/dbfwriter.h"

namespace tabletest {

class OpenedTable : public ::testing::Test {
  protected:
    void SetUp() override {
        static char arg0[] = "table_test";
        static char* argv[] = {arg0, nullptr};
        runtime::Initialise(1, argv);
        char name[] = "/tmp/tabl-table-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir_ = name;
    }
    void TearDown() override {
        Close();
        table::UseCodePage("CP437", table::CodePageSource::Default);
        std::filesystem::remove_all(dir_);
    }
    static void Close() {
        table::CloseMemoFile();
        if (table::TableFile.Handle >= 0)
            runtime::CloseFile(table::TableFile);
        (void)runtime::IOResult();
    }

    // Writes T (and Memo as MemoLeaf beside it), opens it as the program
    // does and selects Page.
    void Open(const dbfwriter::Table& t, const char* page = "CP437", const std::string& memo = "",
              const char* memoLeaf = "t.dbt") {
        Close();
        const std::string path = dir_ + "/t.dbf";
        ASSERT_TRUE(dbfwriter::WriteFile(path, t));
        if (!memo.empty()) {
            ASSERT_TRUE(dbfwriter::WriteBytes(dir_ + "/" + memoLeaf, memo));
        }
        runtime::OpenFile(table::TableFile, path, ".DBF");
        ASSERT_EQ(runtime::IOResult(), 0);
        table::ReadTableHeader();
        table::ComputeFieldOffsets();
        table::UseStoredOrder();
        ASSERT_TRUE(table::UseCodePage(page, table::CodePageSource::Option)) << page;
        table::PlanRecordText();
        file_ = dbfwriter::Bytes(t);
        count_ = static_cast<int>(t.Records.size());
    }

    std::size_t Length() const { return static_cast<std::size_t>(table::TableHeader.RecordLength); }

    // Record R (0-based) with its deletion flag first, in the file's bytes.
    std::span<const std::uint8_t> Record(int r) const {
        const std::size_t at =
            static_cast<std::size_t>(table::TableHeader.HeaderLength) + Length() * r;
        return {reinterpret_cast<const std::uint8_t*>(file_.data()) + at, Length()};
    }

    std::string dir_;
    std::string file_;
    int count_ = 0;
};

} // namespace tabletest
