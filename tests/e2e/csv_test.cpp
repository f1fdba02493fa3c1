// tabl --csv end to end, without a terminal: the real tables and a table of
// each dialect with memos out as CSV, read back by Python's csv module and
// compared field by field with a decoding of the table of its own
// (csv_decode.py); standard output a file, a pipe, /dev/null and a full
// disk; a reader that goes away; a file cut short; the records of --where
// and the fields of --fields, checked by csv_chosen.py; and the errors,
// each one line on standard error with nothing on standard output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tmux_harness.h"
#include "tools/dbfwriter.h"

namespace {

// Where standard output goes.
enum class Out { Pipe, File, DevNull, DevFull };

// What one run leaves behind. RunTabl hands back a default one when a pipe cannot be made, and its
// Exit of -1 matches no expected code. Stdout stays empty for Out::DevNull and Out::DevFull, where
// there is nothing to read back.
struct Ran {
    int Exit = -1; // the exit code, or 128 + the signal
    std::string Stdout;
    std::string Stderr;
};

// Reads a descriptor to its end.
std::string ReadAll(int fd) {
    std::string s;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A signal that interrupts the read is not the end of the data, so the read is tried
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is the end, which comes only once every write end of the pipe is closed. An error
        // ends the loop too and returns what was read so far.
        if (n <= 0)
            return s;
        s.append(buf, static_cast<std::size_t>(n));
    }
}

// Folds a death by signal into the exit code the way a shell does: exit code 1 stays 1, and
// SIGPIPE, signal 13, becomes 128 + 13 = 141.
int ExitOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs tabl with Args, standard input /dev/null, standard error to a pipe,
// standard output as Where says (File: into Path, read back); Env holds
// NAME=VALUE words added to the environment (TERM is removed).
Ran RunTabl(const std::vector<std::string>& args, Out where = Out::Pipe,
            const std::string& path = {}, const std::vector<std::string>& env = {}) {
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    if (::pipe(errPipe) != 0 || (where == Out::Pipe && ::pipe(outPipe) != 0))
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGPIPE, SIG_DFL);
        // With /dev/null as standard input the run has no terminal to read keys from, even when
        // the tests are started from one.
        int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        int out = -1;
        switch (where) {
        case Out::Pipe:
            out = outPipe[1];
            break;
        case Out::File:
            // O_TRUNC matters because tests run tabl twice into the same path: a shorter second
            // output would otherwise keep the tail of the first.
            out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            break;
        case Out::DevNull:
            out = ::open("/dev/null", O_WRONLY);
            break;
        case Out::DevFull:
            // Opening /dev/full succeeds and each write to it fails with ENOSPC, so the error
            // turns up while tabl writes.
            out = ::open("/dev/full", O_WRONLY);
            break;
        }
        ::dup2(out, 1);
        ::dup2(errPipe[1], 2);
        ::unsetenv("TERM");
        ::unsetenv("TABL_OPTIONS");
        // These come after the two unsetenv calls, so a TABL_OPTIONS given by a test survives
        // while one from the developer's own shell does not. putenv keeps the pointer instead of
        // copying, which is fine here because env lives until execv.
        for (const std::string& e : env)
            ::putenv(const_cast<char*>(e.c_str()));
        // execv wants writable char pointers, so argv points into tabl and copies. Both must stay
        // alive and unchanged until the call; growing copies after its pointers are taken would
        // leave them dangling.
        std::vector<char*> argv;
        std::string tabl = e2e::TablPath();
        argv.push_back(tabl.data());
        std::vector<std::string> copies = args;
        for (std::string& a : copies)
            argv.push_back(a.data());
        // execv finds the end of the arguments by this null. It returns only on failure, and then
        // the child leaves with 127, so an Exit of 127 points to a tabl that could not be started.
        argv.push_back(nullptr);
        ::execv(tabl.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(errPipe[1]);
    Ran ran;
    if (where == Out::Pipe) {
        ::close(outPipe[1]);
        // Both pipes at once, so that neither fills while the other waits.
        pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
        // Counts the pipes that have not reached their end. The parent has closed its own write
        // ends by now; with those open the end would never be seen and the loop would wait for
        // ever.
        int open = 2;
        char buf[65536];
        // There is no time limit: a tabl that hangs makes the test hang here.
        while (open > 0 && ::poll(fds, 2, -1) > 0) {
            for (int i = 0; i < 2; ++i) {
                // Any event counts, not just POLLIN: a pipe closed without data reports POLLHUP
                // alone, and the read below then returns 0 and retires it.
                if (fds[i].fd < 0 || fds[i].revents == 0)
                    continue;
                const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
                if (n > 0) {
                    (i == 0 ? ran.Stdout : ran.Stderr).append(buf, static_cast<std::size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    ::close(fds[i].fd);
                    // poll skips negative descriptors, so the slot can stay in the array while the
                    // other pipe is still read.
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
    } else {
        // Only standard error comes back through a pipe here. It is drained before waitpid, since
        // a child blocked on a full pipe would never exit.
        ran.Stderr = ReadAll(errPipe[0]);
        ::close(errPipe[0]);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ran.Exit = ExitOf(status);
    // The file is read only after waitpid, when tabl has finished writing it.
    if (where == Out::File)
        ran.Stdout = e2e::FileBytes(path);
    return ran;
}

// The script lies beside this source: tests/e2e/csv_test.cpp gives tests/e2e/csv_decode.py.
// Without a slash, rfind gives npos, npos + 1 wraps to 0 and the bare script name remains. If the
// compiler was given a relative path, the test must run from the same directory.
std::string DecoderPath() {
    const std::string source = __FILE__;
    return source.substr(0, source.rfind('/') + 1) + "csv_decode.py";
}

// Runs csv_decode.py over Table and the CSV at CsvPath; its output and
// whether it found every value as the table holds it.
::testing::AssertionResult Decodes(const std::string& table, const std::string& csvPath,
                                   const std::string& encoding, const std::string& extra = {}) {
    // The paths are quoted for the shell, but extra is not, so that it can carry several words; a
    // caller quotes what needs it, as in --delimiter ';'. Joining standard error to the output
    // puts a Python traceback into the failure message.
    const std::string cmd = "python3 '" + DecoderPath() + "' '" + table + "' '" + csvPath + "' " +
                            encoding + " " + extra + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr)
        return ::testing::AssertionFailure() << "cannot run " << cmd;
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    const int status = ::pclose(p);
    // Both are required: exit status 0 and output that starts with "rows ", so a script that ends
    // early without reporting its count does not pass.
    if (status != 0 || out.rfind("rows ", 0) != 0)
        return ::testing::AssertionFailure() << table << ":\n" << out;
    return ::testing::AssertionSuccess() << out;
}

// A real table: in tests/fixtures/real, or one too large to keep there
// (WSPMST.DBF) in the samples of the dialects beside the repository when
// the machine has them; empty when neither has it.
std::string RealTable(const std::string& leaf) {
    for (const std::string& dir :
         {e2e::RealFixturesDir(), e2e::RealFixturesDir() + "/../../../../shared/samples/dialects"})
        if (std::filesystem::exists(dir + "/" + leaf))
            return dir + "/" + leaf;
    return {};
}

// One real table and what a run over it must give. Encoding goes to the decoder only; tabl gets no
// --encoding and has to settle on the same page by itself.
struct RealCase {
    const char* Leaf;
    const char* Encoding; // the Python codec of the page the table declares
    const char* Stderr;   // what the run says about the values it left out
};

TEST(CsvEndToEnd, RealTablesReadBackFieldByField) {
    const std::vector<RealCase> cases = {
        {"cpg_utf8_ascii.dbf", "utf-8", ""},
        {"undeclared_utf8.dbf", "utf-8", ""},
        {"cpg_latin1.dbf", "latin-1", ""},
        {"ldid57_latin1.dbf", "cp1252", ""},
        {"cpg852_cp1250.dbf", "cp852", ""},
        {"undeclared_cp437.dbf", "cp437", ""},
        {"undeclared_cp1252.dbf", "cp437", ""},
        {"ldid13_ascii.dbf", "cp932", ""},
        {"PYACFL.DBF", "cp437", ""},
        // The two that declare nothing, their pages guessed.
        {"WSPMST.DBF", "cp874", ""},
        {"dbase_03.dbf", "cp437", ""},
        {"dbase_31.dbf", "cp1252", ""},
        {"dbase_83.dbf", "cp437", ""},
        {"dbase_8b.dbf", "cp437", ""},
        {"dbase_8b_missing_memo.dbf", "cp437",
         "tabl: memo file dbase_8b_missing_memo.dbt not found: 9 memo fields left empty\n"},
        {"dbase_currency.dbf", "cp874", ""},
        {"dbase_not_latin1.dbf", "cp950", ""},
        {"vfp9_30.dbf", "cp1252", ""},
        {"vfp9_30_memo.dbf", "cp1252", ""},
        {"vfp9_memo_bs1.dbf", "cp1252", ""},
    };
    e2e::TempDir dir("tabl-csv-real");
    int found = 0;
    for (const RealCase& c : cases) {
        const std::string table = RealTable(c.Leaf);
        if (table.empty())
            continue;
        ++found;
        SCOPED_TRACE(c.Leaf);
        const std::string csv = dir.Path + "/" + c.Leaf + ".csv";
        const Ran ran = RunTabl({"--csv", table}, Out::File, csv);
        EXPECT_EQ(ran.Exit, 0);
        EXPECT_EQ(ran.Stderr, c.Stderr);
        EXPECT_TRUE(Decodes(table, csv, c.Encoding));
        // With the deleted records and another delimiter.
        const Ran kept = RunTabl({"--csv", "--deleted", "--delimiter=;", table}, Out::File, csv);
        EXPECT_EQ(kept.Exit, 0);
        EXPECT_TRUE(Decodes(table, csv, c.Encoding, "--deleted --delimiter ';'"));
    }
    EXPECT_GE(found, 8);
}

// A table of each dialect with a memo field, written by the table writer:
// memos with line breaks, quotes and delimiters, and the dialect's own
// binary values beside them.
TEST(CsvEndToEnd, EachDialectWithMemos) {
    // Each memo tries one thing: plain text, CR LF with a comma and quotes, a lone CR and a lone
    // LF, a leading blank that must survive, an empty memo, and a text of more than 65535
    // characters with a line break after it.
    const std::vector<std::string> memos = {"one line",
                                            "two\r\nlines, \"quoted\"",
                                            "cr\ronly and lf\nonly",
                                            " leading blank",
                                            "",
                                            std::string(70000, 'm') + "\r\nafter a chunk"};
    struct DialectCase {
        const char* What;
        std::uint8_t Version;
    };
    const std::vector<DialectCase> dialects = {{"dBASE III", 0x83},
                                               {"dBASE IV", 0x8B},
                                               {"dBASE 7", 0x8C},
                                               {"FoxPro 2", 0xF5},
                                               {"Visual FoxPro", 0x30}};
    e2e::TempDir dir("tabl-csv-dialects");
    for (const DialectCase& d : dialects) {
        SCOPED_TRACE(d.What);
        const bool vfp = d.Version == 0x30;
        const bool seven = d.Version == 0x8C;
        const bool fox = vfp || d.Version == 0xF5;
        dbfwriter::MemoFile file;
        if (d.Version == 0x83)
            file = dbfwriter::DbtIII(memos);
        else if (fox) {
            std::vector<dbfwriter::Memo> fpt;
            for (const std::string& m : memos)
                fpt.push_back({m, 1});
            file = dbfwriter::Fpt(fpt);
        } else
            file = dbfwriter::DbtIV(memos);
        dbfwriter::Table t;
        t.Version = d.Version;
        // The width of the memo pointer: 4 bytes in Visual FoxPro, 10 in the others. The field and
        // MemoPointer below must use the same one, or every later field of the record shifts.
        const std::uint16_t pointer = vfp ? 4 : 10;
        // These four fields are common to all dialects and the dialect's own follow. The records
        // below are joined by hand in exactly this order and these widths.
        t.Fields = {{"NAME", 'C', 12}, {"NOTES", 'M', pointer}, {"DAY", 'D', 8}, {"OK", 'L', 1}};
        if (vfp)
            t.Fields.insert(
                t.Fields.end(),
                {{"QTY", 'I', 4}, {"PRICE", 'Y', 8, 4}, {"RATE", 'B', 8, 2}, {"STAMP", 'T', 8}});
        else if (seven)
            t.Fields.insert(t.Fields.end(), {{"QTY", 'I', 4}, {"RATE", 'O', 8}, {"STAMP", '@', 8}});
        else
            t.Fields.push_back({"AMOUNT", 'N', 10, 2});
        for (std::size_t i = 0; i < memos.size(); ++i) {
            const int n = static_cast<int>(i);
            // Only the first 12 characters, the NAME field, are kept from this record; the rest is
            // put together as raw bytes.
            std::string r = dbfwriter::RecordOf(t, {"name " + std::to_string(n)});
            // The day runs from 20240210 for n = 0 to 20240215 for n = 5, and OK is T for odd n.
            std::string rec = r.substr(0, 12) + dbfwriter::MemoPointer(file.Blocks[i], pointer) +
                              "2024021" + std::to_string(n % 10) + (n % 2 ? "T" : "F");
            // n - 3 runs from -3 to 2, so negative, zero and positive integers all occur. Currency
            // has four decimals: n = 1 stores 12345 and means 1.2345. The dBASE 7 timestamp counts
            // milliseconds from a day number less 1721425, which makes 1 February 2024 day 738917.
            // The plain AMOUNT is 6 blanks, one digit and ".50", exactly 10 characters, so n must
            // stay below 10.
            if (vfp)
                rec += dbfwriter::Int32Le(n - 3) + dbfwriter::CurrencyLe(n * 12345) +
                       dbfwriter::DoubleLe(n / 7.0) +
                       dbfwriter::DateTimeLe(dbfwriter::JulianDay(2024, 2, 1 + n), n * 3600999);
            else if (seven)
                rec += dbfwriter::FlippedInt32(n - 3) + dbfwriter::FlippedDouble(n * 1.25 - 2) +
                       dbfwriter::TimestampBe((dbfwriter::JulianDay(2024, 2, 1 + n) - 1721425) *
                                                  86400000.0 +
                                              n * 61000.0);
            else
                rec += std::string(6, ' ') + std::to_string(n) + ".50";
            t.Records.push_back(rec);
        }
        // One flag for each of the six records, so a memo added above needs one here. Record "name
        // 2" is the deleted one, which makes the runs with and without --deleted differ.
        t.Deleted = {false, false, true, false, false, false};
        // The version is written in decimal, so 0x83 gives d131.dbf. The memo file takes the same
        // leaf, with .fpt for the FoxPro dialects and .dbt for the others.
        const std::string leaf = std::string("d") + std::to_string(d.Version);
        const std::string table = dir.Put(leaf + ".dbf", t);
        dir.Put(leaf + (fox ? ".fpt" : ".dbt"), file.Bytes);
        const std::string csv = dir.Path + "/" + leaf + ".csv";
        for (const std::string extra : {"", "--deleted"}) {
            std::vector<std::string> args = {"--csv", table, "--encoding=1252"};
            // An empty string would reach tabl as an argument of its own, so it is left out.
            if (!extra.empty())
                args.push_back(extra);
            const Ran ran = RunTabl(args, Out::File, csv);
            EXPECT_EQ(ran.Exit, 0);
            EXPECT_EQ(ran.Stderr, "");
            EXPECT_TRUE(Decodes(table, csv, "cp1252", extra));
        }
    }
}

// The output through the pipe is the reference: the file must hold the same bytes, and the decoder
// then checks that file against the table. For /dev/null only the exit code and the silence can be
// checked.
TEST(CsvEndToEnd, SameBytesToAFileAPipeAndDevNull) {
    e2e::TempDir dir("tabl-csv-out");
    const std::string table = dir.Path + "/grid.dbf";
    const std::string cmd =
        "'" + e2e::DbfWritePath() + "' csv '" + table + "' 100000 >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const Ran piped = RunTabl({"--csv", table});
    EXPECT_EQ(piped.Exit, 0);
    EXPECT_EQ(piped.Stderr, "");
    // The header and 100000 records, each ended by a line feed, the last one too. The count works
    // only because no value in this table holds a line break.
    EXPECT_EQ(std::count(piped.Stdout.begin(), piped.Stdout.end(), '\n'), 100001);
    EXPECT_EQ(piped.Stdout.substr(0, piped.Stdout.find('\n')), "NAME,CITY,AMOUNT,DAY,PAID,CODE");
    const Ran filed = RunTabl({"--csv", table}, Out::File, dir.Path + "/out.csv");
    EXPECT_EQ(filed.Exit, 0);
    // Compared inside EXPECT_TRUE so that a mismatch does not print both outputs in full.
    EXPECT_TRUE(filed.Stdout == piped.Stdout);
    EXPECT_TRUE(Decodes(table, dir.Path + "/out.csv", "cp437"));
    const Ran nulled = RunTabl({"--csv", table}, Out::DevNull);
    EXPECT_EQ(nulled.Exit, 0);
    EXPECT_EQ(nulled.Stderr, "");
    // The name rules: ".DBF" added, the case matched; the options from
    // TABL_OPTIONS.
    const Ran named = RunTabl({"--csv", dir.Path + "/GRID"}, Out::Pipe, {},
                              {"TABL_OPTIONS=--delimiter=; --mono --fit"});
    EXPECT_EQ(named.Exit, 0);
    // The command line names no delimiter, so the semicolons can only come from TABL_OPTIONS;
    // --mono and --fit in the same variable must not disturb the export.
    EXPECT_EQ(named.Stdout.substr(0, named.Stdout.find('\n')), "NAME;CITY;AMOUNT;DAY;PAID;CODE");
}

TEST(CsvEndToEnd, AFullDiskSaysSo) {
    e2e::TempDir dir("tabl-csv-full");
    // Ten short records may fit in an output buffer, so a failure that appears only when the
    // buffer is flushed at the end has to be reported as well.
    const std::string table = dir.Put("t.dbf", dbfwriter::GridTable(10, 2));
    const Ran ran = RunTabl({"--csv", table}, Out::DevFull);
    EXPECT_EQ(ran.Exit, 1);
    EXPECT_EQ(ran.Stderr, "tabl: write error: No space left on device\n");
}

// The reader of the pipe reads one line and goes: tabl ends then, without a
// word, long before it could write 10^6 rows.
TEST(CsvEndToEnd, EndsQuietlyWhenTheReaderGoes) {
    e2e::TempDir dir("tabl-csv-head");
    const std::string table = dir.Path + "/big.dbf";
    const std::string cmd =
        "'" + e2e::DbfWritePath() + "' csv '" + table + "' 1000000 >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string out = dir.Path + "/head.txt";
    const std::string err = dir.Path + "/err.txt";
    // pipefail makes the pipeline report tabl's status instead of head's 0, and it is the reason
    // for calling bash. The dollar sign is escaped because popen's own shell sees the
    // double-quoted line first and would put in its own status.
    const std::string line = "set -o pipefail; '" + e2e::TablPath() + "' --csv '" + table +
                             "' 2>'" + err + "' | head -1 >'" + out + "'; echo \\$?";
    FILE* p = ::popen(("bash -c \"" + line + "\"").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char status[16] = {};
    ASSERT_NE(std::fgets(status, sizeof status, p), nullptr);
    ::pclose(p);
    // 128 + 13: tabl was ended by SIGPIPE, which bash reports this way.
    EXPECT_STREQ(status, "141\n");
    EXPECT_EQ(e2e::FileBytes(out), "NAME,CITY,AMOUNT,DAY,PAID,CODE\n");
    EXPECT_EQ(e2e::FileBytes(err), "");
}

TEST(CsvEndToEnd, AShortFileGivesItsWholeRecordsAndSaysWhereItEnds) {
    e2e::TempDir dir("tabl-csv-short");
    // Two fields of 8 and the deletion mark make records of 17 bytes, after a header of 32 + 2 *
    // 32 + 1 = 97. Record 990 thus ends at 97 + 990 * 17 = 16927, and the cut at 16936 leaves 9 of
    // the 17 bytes of record 991.
    dbfwriter::Table t = dbfwriter::GridTable(1000, 2, 8);
    // Record 991 cut in its middle.
    t.CutTo = 32 + 2 * 32 + 1 + 990 * 17 + 9;
    const std::string table = dir.Put("short.dbf", t);
    const Ran ran = RunTabl({"--csv", table});
    EXPECT_EQ(ran.Exit, 1);
    EXPECT_EQ(ran.Stderr, "tabl: the file ends at record 990 of 1000\n");
    // The header and 990 whole records; the started record 991 gives no line.
    EXPECT_EQ(std::count(ran.Stdout.begin(), ran.Stdout.end(), '\n'), 991);
    // The line feed in front pins the start of the last row, so nothing can precede r990f1 on it.
    EXPECT_TRUE(ran.Stdout.ends_with("\nr990f1,r990f2\n"))
        << ran.Stdout.substr(ran.Stdout.size() - 40);
}

std::string ChosenCheckerPath() {
    const std::string source = __FILE__;
    return source.substr(0, source.rfind('/') + 1) + "csv_chosen.py";
}

// The number of records that csv_chosen.py found the CSV at CsvPath to
// hold as it should (Names the fields, Keep its Python test of a record's
// values, Order its Python key of their order, "-" first for descending);
// -1, with its lines as a failure, when it found it otherwise.
int ChosenRows(const std::string& table, const std::string& csvPath, const std::string& names,
               const std::string& keep, const std::string& order = "") {
    const std::string cmd = "python3 '" + ChosenCheckerPath() + "' '" + table + "' '" + csvPath +
                            "' cp437 '" + names + "' \"" + keep + "\" \"" + order + "\" 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) {
        ADD_FAILURE() << "cannot run " << cmd;
        return -1;
    }
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    if (::pclose(p) != 0 || out.rfind("rows ", 0) != 0) {
        ADD_FAILURE() << table << ":\n" << out;
        return -1;
    }
    return std::stoi(out.substr(5));
}

// --where and --fields on the sample of invoices: the records and the
// fields as an independent reading of the table gives them, the count of
// them on standard error; from TABL_OPTIONS too.
TEST(CsvEndToEnd, WritesTheRecordsAndFieldsChosen) {
    e2e::TempDir dir("tabl-csv-where");
    const std::string sales = e2e::SamplesDir() + "/sales";
    struct ChosenCase {
        const char* What;
        std::vector<std::string> Args;
        std::vector<std::string> Env;
        std::string Names;
        std::string Keep; // in Python, over the values v
    };
    const std::vector<ChosenCase> cases = {
        {"a comparison, a logical field alone, not",
         {"--csv", "--where", "REGION=West and not PAID", "--fields=INVOICE,customer,AMOUNT",
          sales},
         {},
         "INVOICE,customer,AMOUNT",
         "v['REGION'].lower() == 'west' and v['PAID'] != 'T'"},
        {"plain text, in the memos too; the fields from TABL_OPTIONS",
         {"--csv", sales, "--where=damaged"},
         {"TABL_OPTIONS=--fields=notes,Invoice,NOTES"},
         "notes,Invoice,NOTES",
         "any('damaged' in t.lower() for t in v.values())"},
        {"a number, a regular expression",
         {"--csv", "--where", "AMOUNT >= 5000 and CUSTOMER ~ ^[a-m]", "--fields",
          "AMOUNT, CUSTOMER", sales},
         {},
         "AMOUNT,CUSTOMER",
         "float(v['AMOUNT']) >= 5000 and 'a' <= v['CUSTOMER'][:1].lower() <= 'm'"},
    };
    for (const ChosenCase& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string csv = dir.Path + "/chosen.csv";
        const Ran ran = RunTabl(c.Args, Out::File, csv, c.Env);
        EXPECT_EQ(ran.Exit, 0) << ran.Stderr;
        const int rows = ChosenRows(sales + ".dbf", csv, c.Names, c.Keep);
        EXPECT_GT(rows, 0);
        EXPECT_EQ(ran.Stderr, "tabl: " + std::to_string(rows) + " of 250 records written\n");
    }
}

// --order: a sort by a field, either way, and a tag of the table's index
// files, with --where and --fields; the rows as an independent reading of
// the table puts them in order.
TEST(CsvEndToEnd, WritesTheRecordsInTheOrderChosen) {
    e2e::TempDir dir("tabl-csv-order");
    const std::string sales = e2e::SamplesDir() + "/sales";
    const std::string customers = e2e::RealFixturesDir() + "/../indexes/xsharp/customer";
    struct OrderCase {
        const char* What;
        std::vector<std::string> Args;
        std::string Table;
        std::string Names;
        std::string Keep;  // in Python, over the values v
        std::string Order; // the key in Python, "-" first: descending
        bool Counted;      // a --where's line of the records written
    };
    const std::vector<OrderCase> cases = {
        {"a sort by text, any case, with a condition",
         {"--csv", "--order=customer", "--where", "REGION = West", "--fields=INVOICE,CUSTOMER",
          sales},
         sales,
         "INVOICE,CUSTOMER",
         "v['REGION'].lower() == 'west'",
         "v['CUSTOMER'].casefold()",
         true},
        {"a sort by a number, descending",
         {"--csv", "--order=-AMOUNT", "--fields", "AMOUNT,INVOICE,DATE", sales},
         sales,
         "AMOUNT,INVOICE,DATE",
         "True",
         "-float(v['AMOUNT'])",
         false},
        {"a tag of an .NTX beside the table, numbers",
         {"--csv", "--order", "custnum", "--where=CUSTNUM > 5", customers},
         customers,
         "CUSTNUM,FIRSTNAME,LASTNAME,ADDRESS,CITY,STATE,ZIP,PHONE,FAX",
         "int(v['CUSTNUM']) > 5",
         "int(v['CUSTNUM'])",
         true},
        {"a tag over two fields of text",
         {"--csv", "--order=CUSTNAME", "--fields=LASTNAME,FIRSTNAME", customers},
         customers,
         "LASTNAME,FIRSTNAME",
         "True",
         "(v['LASTNAME'].ljust(24) + v['FIRSTNAME']).upper()",
         false},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string csv = dir.Path + "/ordered.csv";
        const Ran ran = RunTabl(c.Args, Out::File, csv, {});
        EXPECT_EQ(ran.Exit, 0) << ran.Stderr;
        const int rows = ChosenRows(c.Table + ".dbf", csv, c.Names, c.Keep, c.Order);
        EXPECT_GT(rows, 1);
        if (c.Counted)
            EXPECT_EQ(ran.Stderr.rfind("tabl: " + std::to_string(rows) + " of ", 0), 0u)
                << ran.Stderr;
        else
            EXPECT_EQ(ran.Stderr, "");
    }
}

TEST(CsvEndToEnd, SaysWhatItCannotChoose) {
    const std::string sales = e2e::SamplesDir() + "/sales";
    const std::string usage =
        "Usage: tabl [options] filename[.ext] [/B]   (tabl --help: the options and keys)\n";
    struct ChoiceCase {
        const char* What;
        std::vector<std::string> Args;
        int Exit;
        std::string Stdout;
        std::string Stderr;
    };
    const std::vector<ChoiceCase> cases = {
        {"a condition that does not parse",
         {"--csv", "--where", "REGON=West", sales},
         1,
         "",
         "tabl: Condition: no field REGON (column 1)\n"},
        {"a name that is no field's",
         {"--csv", "--fields=INVOICE,XYZ", sales},
         1,
         "",
         "tabl: no field XYZ; the fields are INVOICE, CUSTOMER, REGION, DATE, AMOUNT, PAID, "
         "NOTES\n"},
        {"no condition",
         {"--csv", sales, "--where"},
         1,
         "",
         "tabl: option --where needs a condition\n" + usage},
        {"no record satisfies it",
         {"--csv", "--where=AMOUNT < 0", "--fields", "invoice", sales},
         0,
         "INVOICE\n",
         "tabl: 0 of 250 records written\n"},
        {"an order that is no tag's and no field's",
         {"--csv", "--order=-REGON", sales},
         1,
         "",
         "tabl: no tag or field -REGON; the table has no index tags\n"},
        {"a field that cannot be sorted by",
         {"--csv", "--order=notes", sales},
         1,
         "",
         "tabl: field notes cannot be sorted by\n"},
        {"no order named",
         {"--csv", sales, "--order"},
         1,
         "",
         "tabl: option --order needs a tag or a field's name\n" + usage},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.What);
        const Ran ran = RunTabl(c.Args);
        EXPECT_EQ(ran.Exit, c.Exit);
        EXPECT_EQ(ran.Stdout, c.Stdout);
        EXPECT_EQ(ran.Stderr, c.Stderr);
    }
}

TEST(CsvEndToEnd, ErrorsAreOneLineOnStandardError) {
    e2e::TempDir dir("tabl-csv-errors");
    const std::string notDbase = dir.Put("x.dbf", std::string(64, 'x'));
    const std::string shortHeader = dir.Put("h.dbf", std::string("\x03\x01\x02", 3));
    const std::regex notFound(R"(tabl: File not found at address [0-9A-F]{4}:[0-9A-F]{4}\n)"
                              "tabl: " +
                              dir.Path + "/none: No such file or directory\n");
    const std::string usage =
        "Usage: tabl [options] filename[.ext] [/B]   (tabl --help: the options and keys)\n";
    struct ErrorCase {
        const char* What;
        std::vector<std::string> Args;
        std::string Stderr; // empty: NotFound's form
        int Exit;
    };
    const std::vector<ErrorCase> cases = {
        {"no such table", {"--csv", dir.Path + "/none"}, "", 1},
        // The header's refusals, each with the line that says why.
        {"not a table",
         {"--csv", notDbase},
         "tabl: Not a dBASE III database.\ntabl: " + notDbase +
             ": not a .dbf table (its first byte is 0x78)\n",
         1},
        {"a short header",
         {"--csv", shortHeader},
         "tabl: Error in database header.\ntabl: " + shortHeader +
             ": the header ends at byte 3 of 32\n",
         1},
        {"no name", {"--csv"}, usage, 1},
        {"a wrong delimiter",
         {"--csv", "--delimiter=ab", notDbase},
         "tabl: option --delimiter needs one ASCII character other than a double quote, CR or "
         "LF\n" +
             usage,
         1},
        {"--csv after the wrong option",
         {"--xyz", "--csv", notDbase},
         "tabl: unknown option --xyz\n" + usage,
         1},
        {"an unknown encoding",
         {"--csv", "--encoding=nonesuch", notDbase},
         "tabl: unknown encoding nonesuch\n" + usage,
         1},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.What);
        const Ran ran = RunTabl(c.Args);
        EXPECT_EQ(ran.Exit, c.Exit);
        EXPECT_EQ(ran.Stdout, "");
        if (c.Stderr.empty())
            EXPECT_TRUE(std::regex_match(ran.Stderr, notFound)) << ran.Stderr;
        else
            EXPECT_EQ(ran.Stderr, c.Stderr);
    }
    // The help is what was asked for: on standard output.
    const Ran help = RunTabl({"--csv", "--help"});
    EXPECT_EQ(help.Exit, 0);
    EXPECT_NE(help.Stdout.find("--csv"), std::string::npos);
    EXPECT_EQ(help.Stderr, "");
}

} // namespace
