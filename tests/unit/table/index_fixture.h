#pragma once
// What the index tests share: a temporary directory for each test with the
// real samples copied in (tests/fixtures/indexes, or the shared samples for
// the large set) or the writers' tables and indexes, the table opened as
// the program opens it, the walks of the order in force, and the order a
// table's values give.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/runtime.h"
#include "table/codepage.h"
#include "table/index.h"
#include "table/order.h"
#include "table/table.h"
#include "tools/dbfwriter.h"
#include "tools/indexwriter.h"

namespace indextest {

// 1 to N in an order of Seed's.
inline std::vector<std::int32_t> Shuffled(std::int32_t n, unsigned seed) {
    std::vector<std::int32_t> v(static_cast<std::size_t>(n));
    std::iota(v.begin(), v.end(), 1);
    std::shuffle(v.begin(), v.end(), std::mt19937(seed));
    return v;
}

// A tag Name on F1 listing Records in their order, 8-byte numbered keys, in
// nodes of PerNode entries (0: as full as they go), with a FOR Condition.
inline indexwriter::Tag TagOf(const std::string& name, const std::vector<std::int32_t>& records,
                              std::uint16_t perNode, const std::string& condition = {}) {
    indexwriter::Tag t;
    t.Name = name;
    t.Expression = "F1";
    t.Condition = condition;
    t.KeyLength = 8;
    t.MaxPerNode = perNode;
    t.Entries = indexwriter::NumberedEntries(records, 8);
    return t;
}

inline std::string FixturesDir() {
    return std::string(TABL_SOURCE_DIR) + "/tests/fixtures/indexes";
}

// The shared samples beside the repository, with the 10,000-record set.
inline std::string SharedDir() {
    return std::string(TABL_SOURCE_DIR) + "/../shared/samples/indexes";
}

inline bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// How a field's values are ordered in the key an index keeps of it.
enum class KeyKind : std::uint8_t { Bytes, Number, NumberDescending };

class IndexTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static char arg0[] = "table_test";
        static char* argv[] = {arg0, nullptr};
        runtime::Initialise(1, argv);
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tabl-index-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        table::SetIndexProgress(nullptr);
    }

    void TearDown() override {
        table::CloseIndexes();
        table::UseStoredOrder();
        table::SetIndexProgress(nullptr);
        CloseTable();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    static void CloseTable() {
        if (table::TableFile.Handle >= 0)
            runtime::CloseFile(table::TableFile);
        (void)runtime::IOResult();
    }

    std::string Path(const std::string& leaf) const { return dir_ + "/" + leaf; }

    // Copies the files Leaves of the fixtures' (or another) folder in.
    void CopyIn(const std::string& folder, const std::vector<std::string>& leaves) {
        for (const std::string& leaf : leaves) {
            const std::string from = folder + "/" + leaf;
            ASSERT_TRUE(Exists(from)) << from;
            std::error_code ec;
            std::filesystem::copy_file(from, Path(leaf),
                                       std::filesystem::copy_options::overwrite_existing, ec);
            ASSERT_FALSE(ec) << from << ": " << ec.message();
            std::filesystem::permissions(Path(leaf), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, ec);
        }
    }

    // Copies every file of a fixtures' set in.
    void CopySet(const std::string& set) {
        const std::string folder = FixturesDir() + "/" + set;
        ASSERT_TRUE(Exists(folder)) << folder;
        std::vector<std::string> leaves;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            leaves.push_back(e.path().filename().string());
        CopyIn(folder, leaves);
    }

    std::string Bytes(const std::string& leaf) const { return ReadAll(Path(leaf)); }

    void Put(const std::string& leaf, const std::string& bytes) {
        ASSERT_TRUE(dbfwriter::WriteBytes(Path(leaf), bytes)) << leaf;
    }

    // Changes the bytes of a file from Offset on.
    void Patch(const std::string& leaf, std::size_t offset, const std::string& bytes) {
        std::string all = Bytes(leaf);
        ASSERT_LE(offset + bytes.size(), all.size()) << leaf;
        all.replace(offset, bytes.size(), bytes);
        Put(leaf, all);
    }

    void OpenTable(const std::string& leaf) {
        CloseTable();
        table::CloseIndexes();
        table::UseStoredOrder();
        runtime::OpenFile(table::TableFile, Path(leaf), ".DBF");
        ASSERT_EQ(runtime::IOResult(), 0) << leaf;
        table::ReadTableHeader();
        table::ComputeFieldOffsets();
        ASSERT_TRUE(table::UseCodePage("CP437", table::CodePageSource::Option));
    }

    void WriteTable(const std::string& leaf, const dbfwriter::Table& t) {
        ASSERT_TRUE(dbfwriter::WriteFile(Path(leaf), t)) << leaf;
        OpenTable(leaf);
    }

    // The listed tag called Name, IndexTagCount() when there is none.
    static std::size_t TagNamed(std::string_view name) {
        for (std::size_t i = 0; i < table::IndexTagCount(); ++i)
            if (table::IndexTagAt(i).Name.View() == name)
                return i;
        return table::IndexTagCount();
    }

    // Puts tag Name in force, read whole first; the message when refused.
    static std::string Use(std::string_view name, std::int64_t budget = 60'000'000'000) {
        table::IndexMessage message;
        const std::size_t tag = TagNamed(name);
        if (tag == table::IndexTagCount())
            return "no tag " + std::string(name);
        return table::UseIndexOrder(tag, budget, message) ? std::string()
                                                          : std::string(message.View());
    }

    std::string dir_;
};

// The records of the order in force from its first position on (Backward:
// from its last back), one NextPosition at a time.
inline std::vector<std::int32_t> WalkRecords(bool backward = false) {
    std::vector<std::int32_t> out;
    std::int32_t p = backward ? table::LastPosition() : table::FirstPosition();
    if (p == 0)
        return out;
    do
        out.push_back(table::RecordAt(p));
    while (table::NextPosition(p, backward));
    return out;
}

inline std::vector<std::int32_t> Reversed(std::vector<std::int32_t> v) {
    std::reverse(v.begin(), v.end());
    return v;
}

// The field number of Name in the open table, 0 when none.
inline std::int16_t FieldNumber(std::string_view name) {
    for (std::int16_t i = 1; i <= table::FieldCount; ++i)
        if (table::FieldName(table::Descriptors[static_cast<std::size_t>(i)]) == name)
            return i;
    return 0;
}

// Field Name's bytes in record N.
inline std::string FieldValue(std::int32_t record, std::string_view name) {
    const std::int16_t f = FieldNumber(name);
    EXPECT_NE(f, 0) << name;
    table::ReadRecord(record);
    const auto i = static_cast<std::size_t>(f);
    return std::string(reinterpret_cast<const char*>(table::RecordBuffer.data()) +
                           table::FieldOffsets[i],
                       table::Descriptors[i].FieldLength);
}

// The records (those Keep accepts, all when it is empty) ordered as an
// index of field Name orders them when it was built by plain byte order
// (or by number): equal keys in record order.
template <typename Keep>
std::vector<std::int32_t> OrderedBy(std::string_view name, KeyKind kind, Keep keep) {
    struct Keyed {
        std::string Bytes;
        double Number = 0;
        std::int32_t Record = 0;
    };
    std::vector<Keyed> all;
    for (std::int32_t r = 1; r <= table::TableHeader.RecordCount; ++r) {
        const std::string v = FieldValue(r, name);
        if (!keep(v))
            continue;
        const double number = std::strtod(v.c_str(), nullptr);
        all.push_back({v, kind == KeyKind::NumberDescending ? -number : number, r});
    }
    std::stable_sort(all.begin(), all.end(), [kind](const Keyed& a, const Keyed& b) {
        return kind == KeyKind::Bytes ? a.Bytes < b.Bytes : a.Number < b.Number;
    });
    std::vector<std::int32_t> out;
    for (const Keyed& k : all)
        out.push_back(k.Record);
    return out;
}

inline std::vector<std::int32_t> OrderedBy(std::string_view name, KeyKind kind) {
    return OrderedBy(name, kind, [](const std::string&) { return true; });
}

} // namespace indextest
