// Promise 3: a browsing session leaves the table and its memo file exactly
// as they were (bytes, size, times), asks for no write access, takes no lock
// and creates no file, both headless and as the real program on a terminal.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/reliability/child.h"
#include "tools/dbfwriter.h"
#include "tools/sampletables.h"

namespace reliability {
namespace {

// The page's keys, the structure list's, the help screen's (F1 opens it,
// F1 closes it), and the record view's on a record with a memo (Enter opens
// it, Esc leaves it).
constexpr const char* EveryKey =
    "Down,Up,PgDn,PgUp,CtrlPgDn,CtrlPgUp,Right,Left,CtrlRight,CtrlLeft,End,Home,CtrlEnd,"
    "CtrlHome,s,Down,PgDn,End,Up,PgUp,Home,Esc,F1,PgDn,End,Up,F1,Ins,Del,CtrlPgUp,Enter,Down,"
    "PgDn,End,Up,PgUp,Home,Right,Left,CtrlPgDn,CtrlPgUp,Esc,AltX";

// Lists a directory by names alone, "." and ".." included. The set makes two listings comparable
// whatever order readdir returns, and a directory that cannot be opened gives an empty set.
std::set<std::string> Entries(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

// The stat buffers start zeroed, so a memo file that does not exist (broken.dbf has none) leaves
// zeros and an empty string in both snapshots and compares equal.
struct Snapshot {
    std::string Bytes;
    struct stat Stat {};
    std::string MemoBytes;
    struct stat MemoStat {};
    std::set<std::string> TableDir;
    std::set<std::string> WorkDir;
};

// The memo file beside a table: its name with ".dbt".
std::string MemoOf(const std::string& table) {
    return table.substr(0, table.rfind('.')) + ".dbt";
}

Snapshot Take(const std::string& table, const std::string& workDir) {
    Snapshot s;
    s.Bytes = ReadWhole(table);
    // Reading the file first can move its access time, which is why ExpectUnchanged does not
    // compare it.
    stat(table.c_str(), &s.Stat);
    s.MemoBytes = ReadWhole(MemoOf(table));
    stat(MemoOf(table).c_str(), &s.MemoStat);
    s.TableDir = Entries(table.substr(0, table.rfind('/')));
    s.WorkDir = Entries(workDir);
    return s;
}

// Uses EXPECT throughout, so one run reports each difference and not just the first. The inode
// shows a copy renamed over the table even when its bytes are the same.
void ExpectUnchanged(const Snapshot& a, const Snapshot& b, const std::string& context) {
    EXPECT_EQ(a.Bytes, b.Bytes) << context << ": contents";
    EXPECT_EQ(a.Stat.st_size, b.Stat.st_size) << context;
    EXPECT_EQ(a.Stat.st_ino, b.Stat.st_ino) << context << ": renamed or replaced";
    EXPECT_EQ(a.Stat.st_mode, b.Stat.st_mode) << context;
    EXPECT_EQ(a.Stat.st_mtim.tv_sec, b.Stat.st_mtim.tv_sec) << context << ": mtime";
    EXPECT_EQ(a.Stat.st_mtim.tv_nsec, b.Stat.st_mtim.tv_nsec) << context << ": mtime";
    // A program can set mtime back after a write, but doing so moves ctime, which it cannot set.
    EXPECT_EQ(a.Stat.st_ctim.tv_sec, b.Stat.st_ctim.tv_sec) << context << ": ctime";
    EXPECT_EQ(a.Stat.st_ctim.tv_nsec, b.Stat.st_ctim.tv_nsec) << context << ": ctime";
    EXPECT_EQ(a.MemoBytes, b.MemoBytes) << context << ": the memo file's contents";
    EXPECT_EQ(a.MemoStat.st_ino, b.MemoStat.st_ino) << context << ": the memo file replaced";
    EXPECT_EQ(a.MemoStat.st_mtim.tv_sec, b.MemoStat.st_mtim.tv_sec) << context << ": memo mtime";
    EXPECT_EQ(a.MemoStat.st_ctim.tv_nsec, b.MemoStat.st_ctim.tv_nsec) << context << ": memo ctime";
    EXPECT_EQ(a.TableDir, b.TableDir) << context << ": files in the table's directory";
    EXPECT_EQ(a.WorkDir, b.WorkDir) << context << ": files in the working directory";
}

// Gives each test its own table of 60 records with a memo file, and a separate, empty working
// directory, so that a file made beside the table is told from one made under a relative name.
class NoWrite : public ::testing::Test {
  protected:
    void SetUp() override {
        tableDir_ = MakeTempDir("nowrite-table");
        workDir_ = MakeTempDir("nowrite-cwd");
        ASSERT_FALSE(tableDir_.empty());
        ASSERT_FALSE(workDir_.empty());
        table_ = tableDir_ + "/stock.dbf";
        // The records come laid out for the original fields. Adding NOTE and MEMO makes them too
        // short, so each is rebuilt below.
        auto t = dbfwriter::NumberedTable(60);
        t.Version = 0x83;
        t.Fields.push_back({"NOTE", 'C', 70, 0});
        t.Fields.push_back({"MEMO", 'M', 10, 0});
        // Every record's memo: a few lines of text, the first one long.
        std::vector<std::string> memos;
        // The letter follows the record number: record 0 is filled with a, record 25 with z,
        // record 26 with a again. A line of 3000 characters is far wider than the 80 columns of
        // the screen.
        for (std::size_t r = 0; r < t.Records.size(); ++r)
            memos.push_back(std::string(3000, 'a' + static_cast<char>(r % 26)) +
                            "\r\nline two\r\nline three");
        // The memo file is laid out before the records, because each record stores the block where
        // its memo begins.
        const dbfwriter::MemoFile memo = dbfwriter::DbtIII(memos);
        for (std::size_t r = 0; r < t.Records.size(); ++r)
            t.Records[r] = dbfwriter::RecordOf(
                t, {"ROW " + std::to_string(r + 1), "", dbfwriter::MemoPointer(memo.Blocks[r])});
        ASSERT_TRUE(dbfwriter::WriteFile(table_, t));
        ASSERT_TRUE(dbfwriter::WriteBytes(MemoOf(table_), memo.Bytes));
        // Times in the past, so that any write would move them.
        struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        // Set after both files are written, since a later write would move the times again. With a
        // fresh mtime, a write in the same clock tick could go unnoticed.
        ASSERT_EQ(utimensat(AT_FDCWD, table_.c_str(), times, 0), 0);
        ASSERT_EQ(utimensat(AT_FDCWD, MemoOf(table_).c_str(), times, 0), 0);
    }
    // Runs even when an assertion in SetUp failed; RemoveTree skips a name that is still empty.
    void TearDown() override {
        RemoveTree(tableDir_);
        RemoveTree(workDir_);
    }
    std::string tableDir_, workDir_, table_;
};

TEST_F(NoWrite, HeadlessSessionsLeaveTheTableAsItWas) {
    // A header refused: the report and its reason line.
    auto damaged = dbfwriter::NumberedTable(30);
    damaged.RecordLength = 0;
    // Written before the first snapshot, so it stands in the directory listings both before and
    // after a session.
    const std::string broken = tableDir_ + "/broken.dbf";
    ASSERT_TRUE(dbfwriter::WriteFile(broken, damaged));
    struct Session {
        const char* Name;
        std::string Table;
        std::string Keys;
        int ExitCode;
    };
    const Session sessions[] = {
        {"Esc", table_, std::string(EveryKey) + ",Esc", 0},
        {"q", table_, std::string(EveryKey) + ",q", 0},
        {"x", table_, std::string(EveryKey) + ",x", 0},
        {"name without extension", tableDir_ + "/STOCK", "CtrlEnd,Esc", 0},
        {"reported error", broken, std::string(EveryKey) + ",Esc", 1},
    };
    for (const Session& s : sessions) {
        // "STOCK" has neither the extension nor the letter case of the file on disk, so the
        // snapshots take the path of the table it stands for.
        std::string real = s.Table == broken ? broken : table_;
        Snapshot before = Take(real, workDir_);
        // The grid dump and the captured output go to temporary directories of their own, outside
        // the two that are compared.
        ChildResult r = RunHeadless(s.Keys, {s.Table}, workDir_);
        ASSERT_TRUE(EndedCleanly(r)) << s.Name << "\n" << Describe(r);
        EXPECT_EQ(r.ExitCode, s.ExitCode) << s.Name << "\n" << Describe(r);
        ExpectUnchanged(before, Take(real, workDir_), s.Name);
    }
}

// The system calls of a session: the table opened read-only, nothing opened
// for writing or created, no lock, no rename, no removal.
TEST_F(NoWrite, AsksForNoWriteAccessAndNoLock) {
    if (access("/usr/bin/strace", X_OK) != 0)
        GTEST_SKIP() << "strace is not installed";
    // strace passes on the exit code of the program it traces, so anything but 0 from /bin/true
    // means that tracing itself failed.
    if (RunChild({"/usr/bin/strace", "-o", "/dev/null", "/bin/true"}).ExitCode != 0)
        GTEST_SKIP() << "strace cannot trace here (no ptrace)";
    // The log lies beside the working directory, not in it: for /tmp/tabl-nowrite-cwd-AbCdEf it is
    // /tmp/tabl-nowrite-cwd-AbCdEf.log. TearDown does not reach it there, so it is removed by hand
    // before the first assertion.
    const std::string log = workDir_ + "/../" + workDir_.substr(workDir_.rfind('/') + 1) + ".log";
    // Calls RunChild and not RunHeadless, because the --dump file would itself be a file created
    // for writing and show up in the trace.
    ChildResult r = RunChild({"/usr/bin/strace", "-f", "-qq", "-o", log, "-e",
                              "trace=open,openat,openat2,creat,flock,fcntl,rename,renameat,"
                              "renameat2,unlink,unlinkat,truncate,ftruncate,mkdir,mkdirat,link,"
                              "linkat,symlink,symlinkat",
                              TABL_HEADLESS, std::string(EveryKey) + ",x", "--", table_},
                             workDir_);
    std::string trace = ReadWhole(log);
    std::remove(log.c_str());
    ASSERT_EQ(r.ExitCode, 0) << Describe(r);
    bool tableOpened = false;
    bool memoOpened = false;
    std::size_t start = 0;
    while (start < trace.size()) {
        // A last line without a newline gives npos: substr then takes the rest, and start moves to
        // the end of the trace, which ends the loop.
        std::size_t end = trace.find('\n', start);
        std::string line = trace.substr(start, end - start);
        start = end == std::string::npos ? trace.size() : end + 1;
        // These are substrings of the whole line: "rename" also finds renameat2, and "link(" also
        // finds symlink(. F_OFD_SETLK needs its own entry, as it does not contain "F_SETLK". A
        // call added here must be in strace's filter above too, and a temporary path holding one
        // of these words would match as well.
        for (const char* bad :
             {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "flock(", "F_SETLK", "F_OFD_SETLK",
              "rename", "unlink", "truncate(", "mkdir", "link(", "linkat("}) {
            EXPECT_EQ(line.find(bad), std::string::npos) << "forbidden call: " << line;
        }
        if (line.find(table_) != std::string::npos && line.find("O_RDONLY") != std::string::npos)
            tableOpened = true;
        if (line.find(MemoOf(table_)) != std::string::npos &&
            line.find("O_RDONLY") != std::string::npos)
            memoOpened = true;
    }
    // Without this, an empty trace would pass, having no forbidden call in it.
    EXPECT_TRUE(tableOpened) << trace;
    // The record view opened the memo file, read-only.
    EXPECT_TRUE(memoOpened) << trace;
}

// The real program on a terminal: while it shows the table, its descriptor
// of the table is read-only and no lock is held; after every key and "X",
// the table and both directories are as they were.
TEST_F(NoWrite, RealProgramOnATerminal) {
    if (access("/usr/bin/tmux", X_OK) != 0)
        GTEST_SKIP() << "tmux is not installed";
    // The process number keeps this server apart from the user's own tmux and from other runs of
    // the test.
    const std::string server = "tabl-nowrite-" + std::to_string(getpid());
    const std::string outPath = workDir_ + "/../" + server + ".out";
    // Runs tmux on the private server; its standard output.
    auto tmuxOut = [&](const std::string& args) {
        std::system(("/usr/bin/tmux -L " + server + " -f /dev/null " + args + " >'" + outPath +
                     "' 2>/dev/null")
                        .c_str());
        std::string text = ReadWhole(outPath);
        std::remove(outPath.c_str());
        return text;
    };
    // Returns the status from std::system, 0 when tmux succeeded; the wait for the end of the
    // session relies on it.
    auto tmux = [&](const std::string& args) {
        return std::system(
            ("/usr/bin/tmux -L " + server + " -f /dev/null " + args + " >/dev/null 2>&1").c_str());
    };
    auto capture = [&] { return tmuxOut("capture-pane -p -t tabl"); };
    // The server and its socket go with the test, also when an assertion
    // ends it early.
    const char* socketDir = std::getenv("TMUX_TMPDIR");
    // A local struct cannot use the function's variables, so it holds copies. The copied lambda
    // still refers to server, which is declared earlier and so outlives the guard.
    struct ServerGuard {
        std::function<int(const std::string&)> Tmux;
        std::string Socket;
        ~ServerGuard() {
            Tmux("kill-server");
            std::remove(Socket.c_str());
        }
    } guard{tmux, std::string(socketDir ? socketDir : "/tmp") + "/tmux-" +
                      std::to_string(getuid()) + "/" + server};
    // Polls up to 1000 times with 10 ms between, so it gives up after some 10 seconds plus the
    // time tmux takes. With present false it waits for the text to go away.
    auto waitFor = [&](const std::string& text, bool present) {
        for (int i = 0; i < 1000; ++i) {
            if ((capture().find(text) != std::string::npos) == present)
                return true;
            usleep(10000);
        }
        return false;
    };
    Snapshot before = Take(table_, workDir_);
    // exec puts the program in the place of the pane's shell, so that pane_pid below is the
    // program's own process number.
    ASSERT_EQ(tmux("new-session -d -s tabl -x 80 -y 25 -c '" + workDir_ +
                   "' 'TERM=xterm-256color exec " + TABL_BINARY + " " + table_ + "'"),
              0);
    // Once the page is up, the table has been opened and its descriptor can be looked for.
    ASSERT_TRUE(waitFor("Last Updated:", true)) << capture();

    std::string pid = tmuxOut("display -p -t tabl '#{pane_pid}'");
    while (!pid.empty() && pid.back() == '\n')
        pid.pop_back();
    ASSERT_FALSE(pid.empty());

    int tableFd = -1;
    std::string fdDir = "/proc/" + pid + "/fd";
    for (const std::string& name : Entries(fdDir)) {
        std::array<char, 4096> target{};
        // readlink adds no NUL, so the length comes from n. It fails on "." and "..", which keeps
        // them away from stoi. The link gives the resolved path, so table_ must not pass through a
        // symbolic link.
        ssize_t n = readlink((fdDir + "/" + name).c_str(), target.data(), target.size() - 1);
        if (n > 0 && std::string(target.data(), static_cast<std::size_t>(n)) == table_)
            tableFd = std::stoi(name);
    }
    ASSERT_GE(tableFd, 0) << "the table is not open in process " << pid;
    std::string fdinfo = ReadWhole("/proc/" + pid + "/fdinfo/" + std::to_string(tableFd));
    std::size_t at = fdinfo.find("flags:");
    ASSERT_NE(at, std::string::npos) << fdinfo;
    // The kernel prints the flags in octal after "flags:" and a tab, which stol skips. Read this
    // way, a value ending in 2 has the access mode O_RDWR.
    long flags = std::stol(fdinfo.substr(at + 6), nullptr, 8);
    EXPECT_EQ(flags & O_ACCMODE, O_RDONLY) << fdinfo;
    EXPECT_EQ(flags & (O_CREAT | O_TRUNC | O_APPEND), 0) << fdinfo;

    std::string locks = ReadWhole("/proc/locks");
    // The colon and the space bound the number, so that inode 123 does not match 5123 or 1234.
    std::string inode = ":" + std::to_string(before.Stat.st_ino) + " ";
    EXPECT_EQ(locks.find(inode), std::string::npos) << locks;
    EXPECT_EQ((" " + locks).find(" " + pid + " "), std::string::npos) << locks;

    tmux("send-keys -t tabl Down Up NPage PPage C-NPage C-PPage Right Left C-Right C-Left End "
         "Home C-End C-Home F1 NPage F1 IC DC");
    tmux("send-keys -t tabl s");
    // send-keys does not wait for the program, so the list must be on the screen before its own
    // keys are sent.
    ASSERT_TRUE(waitFor("Decimals", true)) << capture();
    tmux("send-keys -t tabl Down NPage End Up PPage Home");
    tmux("send-keys -t tabl Escape");
    // Terminals send Alt and x as Escape followed by x; waiting for the list to close keeps the
    // two keys apart.
    ASSERT_TRUE(waitFor("Decimals", false)) << capture();
    tmux("send-keys -t tabl x");
    bool ended = false;
    for (int i = 0; i < 1000 && !ended; ++i) {
        // The session closes when its program ends, and has-session then fails. The last snapshot
        // has to wait for this to cover what the program does on its way out.
        ended = tmux("has-session -t tabl") != 0;
        if (!ended)
            usleep(10000);
    }
    EXPECT_TRUE(ended) << "tabl did not end on x";
    ExpectUnchanged(before, Take(table_, workDir_), "tabl in tmux");
}

} // namespace
} // namespace reliability
