// The files beside the table: the name made of the table's with another
// extension, the order in which the cases of that extension are asked for,
// what is refused (no regular file) and what is told (an open the system
// refuses), and the name the notes give.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "runtime/runtime.h"
#include "table/beside.h"
#include "table/table.h"

namespace {

class Beside : public ::testing::Test {
  protected:
    void SetUp() override {
        static char arg0[] = "table_test";
        static char* argv[] = {arg0, nullptr};
        runtime::Initialise(1, argv);
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp ? tmp : "/tmp") + "/tabl-beside-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        table::TableFile.Name.Assign({});
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    std::string Path(const std::string& leaf) const { return dir_ + "/" + leaf; }

    // A file holding its own leaf, so that what was opened tells its name.
    void Put(const std::string& leaf) {
        std::ofstream out(Path(leaf), std::ios::binary);
        out << leaf;
        ASSERT_TRUE(out.good()) << leaf;
    }

    // The leaf of the file opened beside table Leaf, "" when none was; the
    // result's errno in Error.
    std::string Opened(const std::string& leaf, std::string_view extension, table::FirstCase first,
                       int& error) {
        table::TableFile.Name.Assign(Path(leaf));
        runtime::File file;
        error = table::OpenBesideTable(extension, first, file);
        EXPECT_EQ(runtime::PendingIOResult(), 0) << "a result left pending";
        if (file.Handle < 0)
            return "";
        char bytes[64] = {};
        const std::size_t got = runtime::BlockRead(file, bytes, sizeof bytes);
        runtime::CloseFile(file);
        EXPECT_EQ(runtime::IOResult(), 0);
        return std::string(bytes, got);
    }

    std::string dir_;
};

using table::FirstCase;

TEST_F(Beside, AsksForEachCaseOfTheExtensionInItsOrder) {
    struct Case {
        const char* table;
        const char* extension;
        FirstCase first;
        std::vector<const char*> there;
        const char* opened;
    };
    const Case cases[] = {
        // Lower case first, then the others.
        {"Sales.Dbf",
         "CPG",
         FirstCase::Lower,
         {"Sales.CPG", "Sales.cpg", "Sales.Cpg"},
         "Sales.cpg"},
        {"Sales.Dbf", "CPG", FirstCase::Lower, {"Sales.CPG"}, "Sales.CPG"},
        // The case of the table's extension first, letter by letter.
        {"Sales.Dbf",
         "CPG",
         FirstCase::Table,
         {"Sales.CPG", "Sales.cpg", "Sales.Cpg"},
         "Sales.Cpg"},
        {"SALES.DBF", "DBT", FirstCase::Table, {"SALES.dbt", "SALES.DBT"}, "SALES.DBT"},
        {"sales.dbf", "DBT", FirstCase::Table, {"sales.DBT", "sales.dbt"}, "sales.dbt"},
        // No extension, or one that is not three letters: lower case first
        // only for lower-case letters.
        {"sales", "FPT", FirstCase::Table, {"sales.fpt", "sales.FPT"}, "sales.FPT"},
        {"sales.db", "FPT", FirstCase::Table, {"sales.FPT", "sales.fpt"}, "sales.fpt"},
        {"sales.data", "FPT", FirstCase::Table, {"sales.FPT", "sales.fpt"}, "sales.fpt"},
        // The extension replaces the leaf's last one only.
        {"a.b.dbf", "CPG", FirstCase::Lower, {"a.b.cpg", "a.cpg"}, "a.b.cpg"},
        {"none", "CPG", FirstCase::Lower, {"other.cpg"}, ""},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directory(dir_);
        for (const char* leaf : c.there)
            Put(leaf);
        int error = -1;
        EXPECT_EQ(Opened(c.table, c.extension, c.first, error), c.opened) << c.table;
        EXPECT_EQ(error, 0) << c.table;
    }
}

TEST_F(Beside, OpensOnlyARegularFileAndTellsARefusal) {
    // A directory of the first name is passed over as no file.
    std::filesystem::create_directory(Path("t.cpg"));
    Put("t.CPG");
    int error = -1;
    EXPECT_EQ(Opened("t.dbf", "CPG", FirstCase::Lower, error), "t.CPG");
    EXPECT_EQ(error, 0);
    std::filesystem::remove(Path("t.CPG"));
    EXPECT_EQ(Opened("t.dbf", "CPG", FirstCase::Lower, error), "");
    EXPECT_EQ(error, 0);

    // A name the system will not open is told, and the other names are
    // still tried: a file of mode 000, or for root a write-only attribute
    // of /sys.
    if (::geteuid() != 0) {
        Put("u.cpg");
        ASSERT_EQ(::chmod(Path("u.cpg").c_str(), 0), 0);
    } else {
        for (const char* path : {"/sys/bus/pci/rescan", "/sys/bus/platform/uevent"}) {
            const int fd = ::open(path, O_RDONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            else if (errno == EACCES && !std::filesystem::exists(Path("u.cpg")))
                std::filesystem::create_symlink(path, Path("u.cpg"));
        }
        if (!std::filesystem::exists(Path("u.cpg")))
            GTEST_SKIP() << "root, and no file of /sys refuses to be read";
    }
    EXPECT_EQ(Opened("u.dbf", "CPG", FirstCase::Lower, error), "");
    EXPECT_EQ(error, EACCES);
    Put("u.Cpg");
    EXPECT_EQ(Opened("u.dbf", "CPG", FirstCase::Lower, error), "u.Cpg");
    EXPECT_EQ(error, EACCES);
}

TEST_F(Beside, NamesTheFileWithoutItsDirectory) {
    struct Case {
        const char* table;
        FirstCase first;
        const char* name;
    };
    const Case cases[] = {
        {"sales.dbf", FirstCase::Table, "sales.dbt"}, {"SALES.DBF", FirstCase::Table, "SALES.DBT"},
        {"Sales.dBf", FirstCase::Table, "Sales.dBt"}, {"SALES.DBF", FirstCase::Lower, "SALES.dbt"},
        {"sales", FirstCase::Table, "sales.DBT"},
    };
    for (const Case& c : cases) {
        table::TableFile.Name.Assign(Path(c.table));
        EXPECT_EQ(table::BesideTableName("DBT", c.first).View(), c.name) << c.table;
    }
}

} // namespace
