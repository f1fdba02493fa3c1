// The memo reader against memo files from the table writer: each layout and
// block size read whole through ReadMemo, the file found in any case of its
// extension, its name in the notes, and every bad input with its note and
// no pending I/O result left behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "runtime/runtime.h"
#include "table/dialect.h"
#include "table/memo.h"
#include "table/table.h"
#include "tools/dbfwriter.h"

namespace {

using table::MemoStatus;

constexpr std::uint8_t DbaseIII = 0x83;
constexpr std::uint8_t DbaseIV = 0x8B;
constexpr std::uint8_t Dbase7 = 0x8C;
constexpr std::uint8_t FoxPro2 = 0xF5;
constexpr std::uint8_t VisualFoxPro = 0x30;

// Text of Size bytes without a 0x1A, its lines numbered, so that a chunk
// out of place shows.
std::string LongText(std::size_t size) {
    std::string s;
    for (int line = 0; s.size() < size; ++line)
        s += "line " + std::to_string(line) + " of a long memo\r\n";
    s.resize(size);
    return s;
}

// A memo read from its first byte to its end, chunk after chunk.
struct WholeMemo {
    std::string Bytes;
    int Chunks = 0;
    bool End = false;
    bool Cut = false;
    std::int64_t Held = 0;
    int Error = 0;
    bool ChunkTooBig = false;
    bool Stalled = false;
    table::MemoNote Note;
};

WholeMemo ReadWhole(const table::MemoRecord& memo) {
    WholeMemo whole;
    std::int64_t offset = 0;
    for (;;) {
        table::MemoChunk chunk = table::ReadMemo(memo, offset);
        ++whole.Chunks;
        whole.ChunkTooBig |= chunk.Bytes.size() > table::MemoChunkSize;
        whole.Bytes.append(reinterpret_cast<const char*>(chunk.Bytes.data()), chunk.Bytes.size());
        offset += static_cast<std::int64_t>(chunk.Bytes.size());
        if (chunk.End) {
            whole.End = true;
            whole.Cut = chunk.Cut;
            whole.Held = chunk.Held;
            whole.Error = chunk.Error;
            table::MemoEndNote(memo, chunk, whole.Note);
            return whole;
        }
        if (chunk.Bytes.empty() || whole.Chunks > 100) {
            whole.Stalled = true;
            return whole;
        }
    }
}

class MemoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static char arg0[] = "table_test";
        static char* argv[] = {arg0, nullptr};
        runtime::Initialise(1, argv);
        (void)runtime::IOResult();
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp ? tmp : "/tmp") + "/tabl-memo-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        CloseAll();
        std::filesystem::remove_all(dir_);
    }

    static void CloseAll() {
        table::CloseMemoFile();
        if (table::TableFile.Handle >= 0)
            runtime::CloseFile(table::TableFile);
        (void)runtime::IOResult();
    }

    std::string Path(const std::string& leaf) const { return dir_ + "/" + leaf; }

    // Writes table Leaf of Version's dialect with one memo field and opens
    // it as the program does; the memo file is looked for afresh.
    void OpenTable(std::uint8_t version, const std::string& leaf = "t.dbf") {
        CloseAll();
        dbfwriter::Table t;
        t.Version = version;
        const bool vfp = version == VisualFoxPro;
        t.Fields = {{"NOTES", 'M', static_cast<std::uint16_t>(vfp ? 4 : 10), 0}};
        t.Records = {dbfwriter::MemoPointer(1, vfp ? 4 : 10)};
        ASSERT_TRUE(dbfwriter::WriteFile(Path(leaf), t));
        runtime::OpenFile(table::TableFile, Path(leaf), ".DBF");
        ASSERT_EQ(runtime::IOResult(), 0);
        ASSERT_TRUE(table::DialectOf(version, table::Dialect));
    }

    void WriteMemo(const std::string& bytes, const std::string& leaf = "t.dbt") {
        ASSERT_TRUE(dbfwriter::WriteBytes(Path(leaf), bytes));
    }

    std::string dir_;
};

// --- Each layout, read whole

struct LayoutCase {
    const char* What;
    std::uint8_t Version;
    const char* Leaf;
    std::function<dbfwriter::MemoFile(const std::vector<dbfwriter::Memo>&)> Write;
    // Whether the layout stores a length: a 0x1A is then data.
    bool Lengths;
};

std::vector<std::string> Texts(const std::vector<dbfwriter::Memo>& memos) {
    std::vector<std::string> texts;
    for (const auto& m : memos)
        texts.push_back(m.Bytes);
    return texts;
}

TEST_F(MemoTest, ReadsEveryMemoOfEachLayoutWhole) {
    const LayoutCase layouts[] = {
        {"dBASE III", DbaseIII, "t.dbt", [](const auto& m) { return dbfwriter::DbtIII(Texts(m)); },
         false},
        {"dBASE IV, blocks of 512", DbaseIV, "t.dbt",
         [](const auto& m) { return dbfwriter::DbtIV(Texts(m), 512); }, true},
        {"dBASE IV, blocks of 64", DbaseIV, "t.dbt",
         [](const auto& m) { return dbfwriter::DbtIV(Texts(m), 64); }, true},
        {"dBASE 7, blocks of 1024", Dbase7, "t.dbt",
         [](const auto& m) { return dbfwriter::DbtIV(Texts(m), 1024); }, true},
        {"FoxPro 2, blocks of 64", FoxPro2, "t.fpt",
         [](const auto& m) { return dbfwriter::Fpt(m, 64); }, true},
        {"Visual FoxPro, blocks of 512", VisualFoxPro, "t.fpt",
         [](const auto& m) { return dbfwriter::Fpt(m, 512); }, true},
        {"Visual FoxPro, blocks of 1", VisualFoxPro, "t.fpt",
         [](const auto& m) { return dbfwriter::Fpt(m, 1); }, true},
    };
    std::vector<dbfwriter::Memo> memos = {
        {"Fifth memo", 1},
        {"", 1},
        {"two\r\nlines", 1},
        {LongText(1500), 1},                           // across blocks
        {LongText(table::MemoChunkSize), 1},           // exactly one chunk
        {LongText(3 * table::MemoChunkSize + 123), 1}, // several chunks
    };
    for (const LayoutCase& layout : layouts) {
        std::vector<dbfwriter::Memo> these = memos;
        if (layout.Lengths)
            these.push_back({std::string("a\x1A"
                                         "b\0c",
                                         5),
                             1});
        OpenTable(layout.Version);
        dbfwriter::MemoFile file = layout.Write(these);
        WriteMemo(file.Bytes, layout.Leaf);
        for (std::size_t i = 0; i < these.size(); ++i) {
            const std::string& text = these[i].Bytes;
            std::string context = std::string(layout.What) + ", memo " + std::to_string(i) +
                                  " of " + std::to_string(text.size()) + " bytes";
            table::MemoRecord memo = table::LocateMemo(file.Blocks[i]);
            ASSERT_EQ(memo.Status, MemoStatus::Found) << context;
            EXPECT_EQ(memo.Block, file.Blocks[i]) << context;
            EXPECT_EQ(memo.Length, layout.Lengths ? std::int64_t(text.size()) : -1) << context;
            EXPECT_FALSE(memo.Binary) << context;
            WholeMemo whole = ReadWhole(memo);
            EXPECT_FALSE(whole.Stalled) << context;
            EXPECT_FALSE(whole.ChunkTooBig) << context;
            EXPECT_TRUE(whole.Bytes == text) << context << ": read " << whole.Bytes.size();
            EXPECT_FALSE(whole.Cut) << context;
            EXPECT_EQ(whole.Error, 0) << context;
            EXPECT_TRUE(whole.Note.Empty()) << context << ": " << whole.Note.View();
            EXPECT_EQ(runtime::PendingIOResult(), 0) << context;
        }
        // An offset within a memo gives the rest; at or past its end nothing.
        const std::string& big = these[5].Bytes;
        table::MemoRecord memo = table::LocateMemo(file.Blocks[5]);
        table::MemoChunk middle = table::ReadMemo(memo, 100000);
        EXPECT_EQ(
            std::string(reinterpret_cast<const char*>(middle.Bytes.data()), middle.Bytes.size()),
            big.substr(100000, table::MemoChunkSize))
            << layout.What;
        for (std::int64_t past : {std::int64_t(big.size()), std::int64_t(big.size()) + 7}) {
            table::MemoChunk end = table::ReadMemo(memo, past);
            EXPECT_TRUE(end.Bytes.empty()) << layout.What << " offset " << past;
            EXPECT_TRUE(end.End) << layout.What << " offset " << past;
            EXPECT_FALSE(end.Cut) << layout.What << " offset " << past;
        }
    }
}

TEST_F(MemoTest, ATextWithoutLengthEndsAtItsFirst1AWhereverTheReadStarts) {
    // dBASE III's memo, and a dBASE IV block without its mark, which is read
    // by the same rule; stale text after the 0x1A.
    for (std::uint8_t version : {DbaseIII, DbaseIV}) {
        OpenTable(version);
        std::string bytes(512, '\0');
        bytes += "Hello\x1A"
                 "stale text of an older memo";
        bytes.resize(1024, 'x');
        WriteMemo(bytes);
        table::MemoRecord memo = table::LocateMemo(1);
        ASSERT_EQ(memo.Status, MemoStatus::Found) << int(version);
        EXPECT_EQ(memo.Length, -1) << int(version);
        // Read first past the end (nothing read before), then in order.
        for (std::int64_t offset : {9, 6, 5, 0, 2}) {
            table::MemoChunk chunk = table::ReadMemo(memo, offset);
            std::string got(reinterpret_cast<const char*>(chunk.Bytes.data()), chunk.Bytes.size());
            EXPECT_EQ(got, std::string("Hello").substr(std::min<std::size_t>(offset, 5)))
                << int(version) << " offset " << offset;
            EXPECT_TRUE(chunk.End) << int(version) << " offset " << offset;
            EXPECT_FALSE(chunk.Cut) << int(version) << " offset " << offset;
        }
    }
    // Past a 0x1A that lies beyond the first chunk, with nothing read before.
    OpenTable(DbaseIII);
    std::string text = LongText(table::MemoChunkSize + 100);
    dbfwriter::MemoFile file = dbfwriter::DbtIII({text});
    file.Bytes += LongText(3 * table::MemoChunkSize); // stale text, no 0x1A
    WriteMemo(file.Bytes);
    table::MemoRecord memo = table::LocateMemo(file.Blocks[0]);
    table::MemoChunk chunk = table::ReadMemo(memo, 2 * table::MemoChunkSize);
    EXPECT_TRUE(chunk.Bytes.empty());
    EXPECT_TRUE(chunk.End);
    chunk = table::ReadMemo(memo, table::MemoChunkSize);
    EXPECT_EQ(chunk.Bytes.size(), 100u);
    EXPECT_TRUE(chunk.End);
}

TEST_F(MemoTest, ADbaseIVLengthIsTrustedAndWhatFollowsIsNeverScanned) {
    // The length counts the 8 bytes of the mark and itself; junk after the
    // data holds a 0x1A and more text.
    OpenTable(DbaseIV);
    std::string bytes = dbfwriter::DbtIV({}).Bytes;
    bytes += std::string("\xFF\xFF\x08\x00\x12\x00\x00\x00", 8) + "Fifth memo"
                                                                  "o\n\x1A junk";
    bytes.resize(1024, '\x1F');
    WriteMemo(bytes);
    table::MemoRecord memo = table::LocateMemo(1);
    ASSERT_EQ(memo.Status, MemoStatus::Found);
    EXPECT_EQ(memo.Start, 512 + 8);
    EXPECT_EQ(memo.Length, 10);
    EXPECT_EQ(ReadWhole(memo).Bytes, "Fifth memo");
}

TEST_F(MemoTest, TheDbaseIVBlockSizeComesFromBytes20Or4ElseIs512) {
    struct Case {
        const char* What;
        std::uint16_t Written; // the block size the writer lays out
        std::uint32_t At4;     // put at bytes 4-7
        bool Clear20;          // bytes 20-21 zeroed
    };
    const Case cases[] = {
        {"20-21", 128, 0, false},
        {"20-21 over 4-7", 128, 4096, false},
        {"4-7 when 20-21 are 0", 256, 256, true},
        {"512 when both are 0", 512, 0, true},
    };
    for (const Case& c : cases) {
        OpenTable(DbaseIV);
        dbfwriter::MemoFile file = dbfwriter::DbtIV({"first", "second memo"}, c.Written);
        for (int i = 0; i < 4; ++i)
            file.Bytes[std::size_t(4 + i)] = static_cast<char>(c.At4 >> (8 * i));
        if (c.Clear20)
            file.Bytes[20] = file.Bytes[21] = '\0';
        WriteMemo(file.Bytes);
        table::MemoRecord memo = table::LocateMemo(file.Blocks[1]);
        ASSERT_EQ(memo.Status, MemoStatus::Found) << c.What;
        EXPECT_EQ(memo.Start, std::int64_t(file.Blocks[1]) * c.Written + 8) << c.What;
        EXPECT_EQ(ReadWhole(memo).Bytes, "second memo") << c.What;
    }
}

TEST_F(MemoTest, FptPictureAndObjectMemosAreBinary) {
    const std::string png("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
    OpenTable(VisualFoxPro);
    dbfwriter::MemoFile file = dbfwriter::Fpt({{png, 0}, {"text", 1}, {png + png, 2}});
    WriteMemo(file.Bytes, "t.fpt");
    const bool binary[] = {true, false, true};
    const std::string data[] = {png, "text", png + png};
    for (std::size_t i = 0; i < 3; ++i) {
        table::MemoRecord memo = table::LocateMemo(file.Blocks[i]);
        ASSERT_EQ(memo.Status, MemoStatus::Found) << i;
        EXPECT_EQ(memo.Binary, binary[i]) << i;
        EXPECT_EQ(ReadWhole(memo).Bytes, data[i]) << i;
    }
}

TEST_F(MemoTest, PointerZeroIsNoMemoAndOpensNothing) {
    OpenTable(DbaseIII);
    WriteMemo(dbfwriter::DbtIII({"x"}).Bytes);
    const std::uint64_t opens = runtime::FileStats.Opens;
    table::MemoRecord memo = table::LocateMemo(0);
    EXPECT_EQ(memo.Status, MemoStatus::None);
    EXPECT_EQ(runtime::FileStats.Opens, opens);
    table::MemoNote note{"stale"};
    table::MemoStatusNote(memo, note);
    EXPECT_TRUE(note.Empty());
    EXPECT_TRUE(table::ReadMemo(memo, 0).End);
}

// --- Finding the file, and its name in the notes

TEST_F(MemoTest, FindsTheMemoFileInEachCaseOfItsExtensionOpeningItOnce) {
    const char* const cases[] = {"fpt", "fpT", "fPt", "fPT", "Fpt", "FpT", "FPt", "FPT"};
    for (const char* ext : cases) {
        OpenTable(VisualFoxPro, "x.dbf");
        dbfwriter::MemoFile file = dbfwriter::Fpt({{"found", 1}, {"again", 1}});
        WriteMemo(file.Bytes, std::string("x.") + ext);
        const std::uint64_t opens = runtime::FileStats.Opens;
        table::MemoRecord first = table::LocateMemo(file.Blocks[0]);
        ASSERT_EQ(first.Status, MemoStatus::Found) << ext;
        EXPECT_EQ(ReadWhole(first).Bytes, "found") << ext;
        EXPECT_EQ(ReadWhole(table::LocateMemo(file.Blocks[1])).Bytes, "again") << ext;
        EXPECT_EQ(runtime::FileStats.Opens, opens + 1) << ext;
        // The notes name the file in the table's case, whichever was found.
        EXPECT_EQ(table::MemoFileName().View(), "x.fpt") << ext;
        std::filesystem::remove(Path(std::string("x.") + ext));
    }
}

TEST_F(MemoTest, PrefersTheCaseOfTheTablesOwnExtension) {
    for (const char* table : {"t.dbf", "t.DBF"}) {
        OpenTable(DbaseIII, table);
        WriteMemo(dbfwriter::DbtIII({"lower"}).Bytes, "t.dbt");
        WriteMemo(dbfwriter::DbtIII({"upper"}).Bytes, "t.DBT");
        std::string expected = std::string(table) == "t.dbf" ? "lower" : "upper";
        EXPECT_EQ(ReadWhole(table::LocateMemo(1)).Bytes, expected) << table;
        std::filesystem::remove(Path(table));
    }
}

TEST_F(MemoTest, TheNotesNameTheMemoFileInTheCaseOfTheTablesExtension) {
    struct Case {
        std::uint8_t Version;
        const char* Table;
        const char* Expected;
    };
    const Case cases[] = {
        {DbaseIII, "/data/SALES.DBF", "SALES.DBT"},    {DbaseIII, "/data/sales.dbf", "sales.dbt"},
        {DbaseIV, "Sales.Dbf", "Sales.Dbt"},           {DbaseIV, "sales.dBf", "sales.dBt"},
        {VisualFoxPro, "/a.b/sales.dbf", "sales.fpt"}, {VisualFoxPro, "/a.b/sales", "sales.FPT"},
        {VisualFoxPro, "sales.", "sales.FPT"},         {FoxPro2, "sales.table", "sales.fpt"},
        {FoxPro2, "sales.Table", "sales.FPT"},         {DbaseIII, "my.sales.dbf", "my.sales.dbt"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(table::DialectOf(c.Version, table::Dialect));
        table::TableFile.Name.Assign(c.Table);
        EXPECT_EQ(table::MemoFileName().View(), c.Expected) << c.Table;
    }
    table::TableFile.Name.Assign("");
}

// --- Bad input: its status and its note, and nothing left pending

struct BadCase {
    const char* What;
    std::uint8_t Version;
    // Makes the memo file (or what stands in its place) in Dir.
    std::function<void(const std::string& dir)> Make;
    std::uint32_t Block;
    MemoStatus Status;
    const char* Note;
};

void Write(const std::string& path, const std::string& bytes) {
    ASSERT_TRUE(dbfwriter::WriteBytes(path, bytes)) << path;
}

// An .FPT of 64-byte blocks whose memo at block 8 has this type and length
// and the data bytes given.
std::string FptAt8(std::uint32_t type, std::uint32_t length, const std::string& data) {
    std::string bytes = dbfwriter::Fpt({}, 64).Bytes;
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>(type >> (24 - 8 * i));
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>(length >> (24 - 8 * i));
    return bytes + data;
}

TEST_F(MemoTest, EachBadMemoGivesItsStatusAndNote) {
    const std::string dbt = "/t.dbt";
    const std::string fpt = "/t.fpt";
    const BadCase cases[] = {
        {"no memo file", DbaseIII, [](const std::string&) {}, 7, MemoStatus::NoFile,
         "(memo file t.dbt not found)"},
        {"a directory named like it", DbaseIII,
         [&](const std::string& d) { std::filesystem::create_directory(d + dbt); }, 7,
         MemoStatus::NoFile, "(memo file t.dbt not found)"},
        {"a FIFO named like it", VisualFoxPro,
         [&](const std::string& d) { ASSERT_EQ(::mkfifo((d + fpt).c_str(), 0600), 0); }, 8,
         MemoStatus::NoFile, "(memo file t.fpt not found)"},
        {"a symbolic link to nowhere", DbaseIV,
         [&](const std::string& d) { std::filesystem::create_symlink(d + "/none", d + dbt); }, 1,
         MemoStatus::NoFile, "(memo file t.dbt not found)"},
        {"an empty memo file", VisualFoxPro, [&](const std::string& d) { Write(d + fpt, ""); }, 8,
         MemoStatus::PastEnd, "(memo block 8 is past the end of t.fpt)"},
        {"past the end", DbaseIII,
         [&](const std::string& d) {
             Write(d + dbt, dbfwriter::DbtIII({"a", "b"}).Bytes);
         },
         1234, MemoStatus::PastEnd, "(memo block 1234 is past the end of t.dbt)"},
        {"just at the end", DbaseIV,
         [&](const std::string& d) { Write(d + dbt, dbfwriter::DbtIV({"a"}).Bytes); }, 2,
         MemoStatus::PastEnd, "(memo block 2 is past the end of t.dbt)"},
        {"the highest block of the largest size", DbaseIV,
         [&](const std::string& d) {
             std::string bytes = dbfwriter::DbtIV({"a"}).Bytes;
             bytes[4] = bytes[5] = bytes[6] = bytes[7] = '\xFF';
             bytes[20] = bytes[21] = '\0';
             Write(d + dbt, bytes);
         },
         UINT32_MAX, MemoStatus::PastEnd, "(memo block 4294967295 is past the end of t.dbt)"},
        {"inside the header", VisualFoxPro,
         [&](const std::string& d) { Write(d + fpt, FptAt8(1, 3, "abc")); }, 3, MemoStatus::Damaged,
         "(memo block 3 is damaged)"},
        {"inside the header of blocks of 1", VisualFoxPro,
         [&](const std::string& d) {
             Write(d + fpt, dbfwriter::Fpt({{"abc", 1}}, 1).Bytes);
         },
         511, MemoStatus::Damaged, "(memo block 511 is damaged)"},
        {"FPT type 5", FoxPro2, [&](const std::string& d) { Write(d + fpt, FptAt8(5, 3, "abc")); },
         8, MemoStatus::Damaged, "(memo block 8 is damaged)"},
        {"FPT head cut by the end", FoxPro2,
         [&](const std::string& d) { Write(d + fpt, FptAt8(1, 3, "").substr(0, 512 + 5)); }, 8,
         MemoStatus::Damaged, "(memo block 8 is damaged)"},
        {"dBASE IV length below 8", DbaseIV,
         [&](const std::string& d) {
             std::string bytes = dbfwriter::DbtIV({"abcdef"}).Bytes;
             bytes[512 + 4] = '\x07';
             Write(d + dbt, bytes);
         },
         1, MemoStatus::Damaged, "(memo block 1 is damaged)"},
    };
    for (const BadCase& c : cases) {
        OpenTable(c.Version);
        c.Make(dir_);
        ::alarm(10); // a FIFO would block a plain open until a writer came
        table::MemoRecord memo = table::LocateMemo(c.Block);
        ::alarm(0);
        EXPECT_EQ(memo.Status, c.Status) << c.What;
        EXPECT_EQ(memo.Block, c.Block) << c.What;
        EXPECT_EQ(runtime::PendingIOResult(), 0) << c.What;
        table::MemoNote note;
        table::MemoStatusNote(memo, note);
        EXPECT_EQ(note.View(), c.Note) << c.What;
        // A memo not found reads as nothing.
        table::MemoChunk chunk = table::ReadMemo(memo, 0);
        EXPECT_TRUE(chunk.Bytes.empty() && chunk.End) << c.What;
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directory(dir_);
    }
}

TEST_F(MemoTest, AMemoTheFileCutsShortSaysHowMuchItHolds) {
    struct Case {
        const char* What;
        std::uint8_t Version;
        const char* Leaf;
        std::string Bytes;
        std::uint32_t Block;
        const char* Note;
        std::int64_t Held;
        std::size_t Data; // the bytes read
    };
    std::string text = LongText(5000);
    std::string dbtIV = dbfwriter::DbtIV({text}).Bytes.substr(0, 512 + 8 + 1200);
    std::string fpt = dbfwriter::Fpt({{text, 1}}, 64).Bytes.substr(0, 512 + 8 + 1200);
    std::string big = LongText(3 * table::MemoChunkSize);
    std::string fptBig =
        dbfwriter::Fpt({{big + "more", 1}}, 64).Bytes.substr(0, 512 + 8 + big.size());
    std::string dbtIII = std::string(512, '\0') + text;
    const Case cases[] = {
        {"dBASE IV", DbaseIV, "t.dbt", dbtIV, 1, "(memo cut short: 1200 of 5000 bytes)", 1200,
         1200},
        {"FPT", VisualFoxPro, "t.fpt", fpt, 8, "(memo cut short: 1200 of 5000 bytes)", 1200, 1200},
        {"FPT, in its fourth chunk", VisualFoxPro, "t.fpt", fptBig, 8,
         "(memo cut short: 196608 of 196612 bytes)", 196608, 196608},
        {"dBASE III without its 0x1A", DbaseIII, "t.dbt", dbtIII, 1,
         "(memo cut short at the end of t.dbt)", 5000, 5000},
        {"dBASE IV block without its mark or a 0x1A", DbaseIV, "t.dbt", dbtIII, 1,
         "(memo cut short at the end of t.dbt)", 5000, 5000},
    };
    for (const Case& c : cases) {
        OpenTable(c.Version);
        WriteMemo(c.Bytes, c.Leaf);
        table::MemoRecord memo = table::LocateMemo(c.Block);
        ASSERT_EQ(memo.Status, MemoStatus::Found) << c.What;
        WholeMemo whole = ReadWhole(memo);
        EXPECT_FALSE(whole.Stalled) << c.What;
        EXPECT_EQ(whole.Bytes.size(), c.Data) << c.What;
        EXPECT_TRUE(whole.Cut) << c.What;
        EXPECT_EQ(whole.Held, c.Held) << c.What;
        EXPECT_EQ(whole.Note.View(), c.Note) << c.What;
        EXPECT_EQ(runtime::PendingIOResult(), 0) << c.What;
        // Asked for again past what the file holds, or past the memo's
        // length: still cut, as much held.
        for (std::int64_t offset : {c.Held + 2, c.Held + 10}) {
            table::MemoChunk again = table::ReadMemo(memo, offset);
            EXPECT_TRUE(again.End && again.Cut && again.Bytes.empty())
                << c.What << " offset " << offset;
            EXPECT_EQ(again.Held, c.Held) << c.What << " offset " << offset;
        }
    }
}

// --- Few reads a memo

// The read of a memo's head brings its first bytes with it, as many as
// the memo located before held, and where memos are asked for in the
// file's order it fills the buffer with the memos after it: a walk in that
// order reads the file in chunks, one against it reads each memo like the
// one before in one read with its head; and a chunk is always the memo's
// own bytes, whichever memo was located or read between.
TEST_F(MemoTest, MemosComeWithTheirHeadsAndAWalkInTheFilesOrderInChunks) {
    const LayoutCase layouts[] = {
        {"dBASE IV, blocks of 512", DbaseIV, "t.dbt",
         [](const auto& m) { return dbfwriter::DbtIV(Texts(m), 512); }, true},
        {"Visual FoxPro, blocks of 64", VisualFoxPro, "t.fpt",
         [](const auto& m) { return dbfwriter::Fpt(m, 64); }, true},
    };
    for (const LayoutCase& layout : layouts) {
        SCOPED_TRACE(layout.What);
        // 300 memos of 1000 bytes, every 50th one of 20000.
        std::vector<dbfwriter::Memo> memos;
        for (int i = 0; i < 300; ++i)
            memos.push_back(
                {LongText(i % 50 == 49 ? 20000 : 1000).replace(0, 4, std::to_string(1000 + i)), 1});
        OpenTable(layout.Version);
        dbfwriter::MemoFile file = layout.Write(memos);
        WriteMemo(file.Bytes, layout.Leaf);
        const auto read = [&](std::size_t i) {
            table::MemoRecord memo = table::LocateMemo(file.Blocks[i]);
            EXPECT_EQ(memo.Status, MemoStatus::Found) << "memo " << i;
            return ReadWhole(memo).Bytes == memos[i].Bytes;
        };
        // In the file's order: the memos' bytes over chunks of 64 KiB, and
        // a few more reads where a chunk ends inside a memo.
        std::uint64_t before = runtime::FileStats.Reads;
        for (std::size_t i = 0; i < memos.size(); ++i)
            EXPECT_TRUE(read(i)) << "memo " << i;
        const std::uint64_t forward = runtime::FileStats.Reads - before;
        const std::uint64_t chunks = file.Bytes.size() / table::MemoChunkSize + 1;
        EXPECT_LE(forward, 3 * chunks) << "a walk in the file's order";
        // Against it, from a memo of 1000 bytes far from the last one: each
        // memo in one read with its head, a long one in two.
        EXPECT_TRUE(read(150));
        before = runtime::FileStats.Reads;
        std::uint64_t backward = 0;
        for (std::size_t i = memos.size() - 1; i-- > 0;) {
            EXPECT_TRUE(read(i)) << "memo " << i;
            backward += i % 50 == 49 ? 2 : 1;
        }
        EXPECT_EQ(runtime::FileStats.Reads - before, backward);
        // Two memos located, the first read: its own bytes, from any offset.
        table::MemoRecord first = table::LocateMemo(file.Blocks[1]);
        table::MemoRecord second = table::LocateMemo(file.Blocks[2]);
        for (std::int64_t offset : {0, 1, 999}) {
            const auto at = static_cast<std::size_t>(offset);
            table::MemoChunk chunk = table::ReadMemo(first, offset, 10);
            EXPECT_EQ(
                std::string(reinterpret_cast<const char*>(chunk.Bytes.data()), chunk.Bytes.size()),
                memos[1].Bytes.substr(at, 10))
                << "offset " << offset;
            chunk = table::ReadMemo(second, offset, 10);
            EXPECT_EQ(
                std::string(reinterpret_cast<const char*>(chunk.Bytes.data()), chunk.Bytes.size()),
                memos[2].Bytes.substr(at, 10))
                << "offset " << offset;
        }
        EXPECT_EQ(runtime::PendingIOResult(), 0);
    }
}

// --- Reads the system refuses

TEST_F(MemoTest, AMemoFileThatCannotBeReadIsANoteAndIsNotTriedAgain) {
    // /proc/self/mem is a regular file whose read at offset 0 (nothing is
    // mapped there) fails with EIO, even for root.
    for (std::uint8_t version : {DbaseIII, DbaseIV, VisualFoxPro}) {
        OpenTable(version);
        std::string leaf = version == VisualFoxPro ? "t.fpt" : "t.dbt";
        std::filesystem::remove(Path(leaf));
        std::filesystem::create_symlink("/proc/self/mem", Path(leaf));
        table::MemoRecord memo = table::LocateMemo(1);
        EXPECT_EQ(memo.Status, MemoStatus::ReadError) << int(version);
        EXPECT_EQ(memo.Error, EIO) << int(version);
        EXPECT_EQ(runtime::PendingIOResult(), 0) << int(version);
        table::MemoNote note;
        table::MemoStatusNote(memo, note);
        EXPECT_EQ(note.View(), "(memo not read: Input/output error)") << int(version);
        const std::uint64_t opens = runtime::FileStats.Opens;
        EXPECT_EQ(table::LocateMemo(2).Status, MemoStatus::ReadError) << int(version);
        EXPECT_EQ(runtime::FileStats.Opens, opens) << int(version);
    }
}

TEST_F(MemoTest, AReadThatFailsMidwayEndsTheMemoWithItsNote) {
    OpenTable(VisualFoxPro);
    dbfwriter::MemoFile file = dbfwriter::Fpt({{LongText(3 * table::MemoChunkSize), 1}});
    WriteMemo(file.Bytes, "t.fpt");
    table::MemoRecord memo = table::LocateMemo(file.Blocks[0]);
    ASSERT_EQ(memo.Status, MemoStatus::Found);
    table::MemoChunk first = table::ReadMemo(memo, 0);
    ASSERT_EQ(first.Bytes.size(), table::MemoChunkSize);
    // The memo file's descriptor made a directory's: its reads fail with
    // EISDIR.
    std::string target = std::filesystem::canonical(Path("t.fpt"));
    int memoFd = -1;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(e.path(), ec) == target)
            memoFd = std::stoi(e.path().filename());
    }
    ASSERT_GE(memoFd, 0);
    int dirFd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dirFd, 0);
    ASSERT_EQ(::dup2(dirFd, memoFd), memoFd);
    ::close(dirFd);
    for (std::uint8_t format : {0, 1}) {
        // A memo with a length, and then the same read as a text without.
        table::MemoRecord read = memo;
        if (format == 1)
            read.Length = -1;
        table::MemoChunk chunk = table::ReadMemo(read, table::MemoChunkSize);
        EXPECT_TRUE(chunk.Bytes.empty()) << int(format);
        EXPECT_TRUE(chunk.End) << int(format);
        EXPECT_FALSE(chunk.Cut) << int(format);
        EXPECT_EQ(chunk.Error, EISDIR) << int(format);
        EXPECT_EQ(runtime::PendingIOResult(), 0) << int(format);
        table::MemoNote note;
        table::MemoEndNote(read, chunk, note);
        EXPECT_EQ(note.View(), "(memo not read: Is a directory)") << int(format);
    }
    // A memo located afterwards: its head's read fails.
    table::MemoRecord later = table::LocateMemo(file.Blocks[0]);
    EXPECT_EQ(later.Status, MemoStatus::ReadError);
    EXPECT_EQ(later.Error, EISDIR);
    EXPECT_EQ(runtime::PendingIOResult(), 0);
}

TEST_F(MemoTest, AMemoFileTheSystemWillNotOpenIsNotReadRatherThanNotFound) {
    // A write-only attribute of /sys refuses to be opened for reading even
    // by root; a file of mode 000 does so for anyone else.
    OpenTable(DbaseIII);
    if (::geteuid() != 0) {
        WriteMemo(dbfwriter::DbtIII({"x"}).Bytes);
        ASSERT_EQ(::chmod(Path("t.dbt").c_str(), 0), 0);
    } else {
        const char* const writeOnly[] = {"/sys/bus/pci/rescan", "/sys/bus/platform/uevent"};
        for (const char* path : writeOnly) {
            int fd = ::open(path, O_RDONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            else if (errno == EACCES && !std::filesystem::exists(Path("t.dbt")))
                std::filesystem::create_symlink(path, Path("t.dbt"));
        }
        if (!std::filesystem::exists(Path("t.dbt")))
            GTEST_SKIP() << "root, and no file of /sys refuses to be read";
    }
    table::MemoRecord memo = table::LocateMemo(1);
    EXPECT_EQ(memo.Status, MemoStatus::ReadError);
    EXPECT_EQ(memo.Error, EACCES);
    EXPECT_EQ(runtime::PendingIOResult(), 0);
    table::MemoNote note;
    table::MemoStatusNote(memo, note);
    EXPECT_EQ(note.View(), "(memo not read: Permission denied)");
}

// The line breaks of memo text, wherever they stand in the bytes.
TEST(LineBreakLength, KnowsTheFourLineBreaks) {
    struct Case {
        std::string bytes;
        std::size_t at;
        std::size_t length;
    };
    const Case cases[] = {
        {"\r\n", 0, 2},   {"\r", 0, 1},       {"\rx", 0, 1},    {"\n", 0, 1},       {"\n\r", 0, 1},
        {"\x8D\n", 0, 2}, {"\x8D", 0, 0},     {"\x8Dx", 0, 0},  {"\x8D\r\n", 0, 0}, {"x", 0, 0},
        {"\n\n", 1, 1},   {"ab\r\n", 2, 2},   {"ab\r\n", 3, 1}, {"ab\x8D\n", 2, 2}, {"\r\n", 2, 0},
        {"", 0, 0},       {"\x0A\x8D", 1, 0},
    };
    for (const Case& c : cases) {
        const std::span<const std::uint8_t> bytes(
            reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(table::LineBreakLength(bytes, c.at), c.length)
            << "case " << (&c - cases) << " at " << c.at;
    }
}

} // namespace
