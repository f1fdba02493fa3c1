// Bounded strings, the table file services with their name rules and DOS
// codes, the pending I/O result, the command tail, output and the heap.
#include <array>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <string>
#include <algorithm>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "tests/unit/runtime/runtime_fixture.h"

namespace {

using runtimetest::RuntimeTest;

// Replaces any earlier content and checks that all bytes were written. A failed ASSERT here
// records the failure but leaves just this helper, not the calling test.
void MakeFile(const std::string& path, const std::string& bytes = "x") {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

TEST(BoundedString, KeepsTheFirstCharactersUpToItsMaximum) {
    struct Case {
        std::string_view Assigned;
        std::string_view Appended;
        std::string_view Expected;
    };
    // The maximum is 12 characters. "SALES" takes 5, so 7 of ".DBF.BACKUP" still fit and the
    // result is "SALES.DBF.BA"; a full string ignores whatever is appended.
    constexpr std::array<Case, 6> Cases{{
        {"", "", ""},
        {"SALES.DBF", "", "SALES.DBF"},
        {"TWELVE_CHARS", "", "TWELVE_CHARS"},
        {"THIRTEEN_CHRS", "", "THIRTEEN_CHR"},
        {"SALES", ".DBF.BACKUP", "SALES.DBF.BA"},
        {"TWELVE_CHARS", "X", "TWELVE_CHARS"},
    }};
    for (const Case& c : Cases) {
        runtime::BoundedString<12> s{c.Assigned};
        s.Append(c.Appended);
        EXPECT_EQ(s.View(), c.Expected) << "assigned=" << c.Assigned << " appended=" << c.Appended;
        // Appending a single character follows the same limit: the size grows by one until it
        // reaches 12 and then stays.
        s.Append('!');
        EXPECT_EQ(s.Size(), std::min<std::size_t>(c.Expected.size() + 1, 12))
            << "assigned=" << c.Assigned;
    }
    runtime::BoundedString<9> count{"12"};
    // Lengthening pads with blanks, so "12" becomes "12" and three spaces. A length of 20 is held
    // to the maximum 9, and shortening keeps the first characters.
    count.SetLength(5);
    EXPECT_EQ(count.View(), "12   ");
    count.SetLength(20);
    EXPECT_EQ(count.Size(), 9u);
    count.SetLength(1);
    EXPECT_EQ(count.View(), "1");
}

TEST(DosCodeFor, MapsEachErrnoOfTheTable) {
    struct Case {
        int Err;
        std::uint16_t Code;
    };
    // Several errno values share one code, so the mapping cannot be reversed. The rows for EINVAL,
    // ENOSPC and 0 show that 100 also serves for values that have no closer code.
    constexpr std::array<Case, 14> Cases{{
        {ENOENT, 2},
        {ENOTDIR, 3},
        {ELOOP, 3},
        {ENAMETOOLONG, 3},
        {EMFILE, 4},
        {ENFILE, 4},
        {EACCES, 5},
        {EPERM, 5},
        {EISDIR, 5},
        {EBADF, 6},
        {EIO, 100},
        {EINVAL, 100},
        {ENOSPC, 100},
        {0, 100},
    }};
    for (const Case& c : Cases)
        EXPECT_EQ(runtime::DosCodeFor(c.Err), c.Code) << "errno=" << c.Err;
}

TEST_F(RuntimeTest, OpenFileFollowsTheNameRules) {
    // A dot in a directory's name must not count as an extension of the file in it, which the
    // "data.v1/table" rows rely on.
    ASSERT_EQ(::mkdir(Path("data.v1").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(Path("folder").c_str(), 0755), 0);
    // A directory of the name as typed does not hide the table.
    ASSERT_EQ(::mkdir(Path("upper").c_str(), 0755), 0);
    MakeFile(Path("sales.dbf"));
    MakeFile(Path("Upper.DBF"));
    MakeFile(Path("notes.txt"));
    MakeFile(Path("readme"));
    MakeFile(Path("data.v1/table.DBF"));
    MakeFile(Path("plainfile"));
    // Opened is what the search should find on disk, spelled as it is there; it stays empty where
    // Code is not 0.
    struct Case {
        std::string Typed;
        std::uint16_t Code;
        std::string Opened; // relative to the scratch directory
    };
    const std::vector<Case> cases{
        {"sales.dbf", 0, "sales.dbf"},
        {"sales", 0, "sales.dbf"}, // ".DBF" added, then matched in any case
        {"SALES", 0, "sales.dbf"},
        {"Sales.Dbf", 0, "sales.dbf"},
        {"upper", 0, "Upper.DBF"},
        {"notes.txt", 0, "notes.txt"}, // a name with "." is used as typed
        {"NOTES.TXT", 0, "notes.txt"},
        {"readme", 2, ""},                         // "readme.DBF" is looked for, not "readme"
        {"data.v1/table", 0, "data.v1/table.DBF"}, // only the last component counts
        {"data.v1/TABLE", 0, "data.v1/table.DBF"},
        {"missing", 2, ""},
        {"nodir/sales", 3, ""},
        {"plainfile/sales", 3, ""},
        {"data.v1", 5, ""}, // a directory
        // A directory is refused as typed: with a "/" nothing is added; a
        // name without "." is one when no table is found by the rules.
        {"data.v1/", 5, ""},
        {"folder", 5, ""},
        {"folder/", 5, ""},
        {"FOLDER", 2, ""},
        {"nodir/", 3, ""},
        {"plainfile/", 3, ""},
    };
    for (const Case& c : cases) {
        runtime::File f;
        runtime::OpenFile(f, Path(c.Typed), ".DBF");
        // Fetching the result also clears it. Without this the first failing row would leave its
        // code pending and the opens after it would not be carried out.
        EXPECT_EQ(runtime::IOResult(), c.Code) << "typed=" << c.Typed;
        if (c.Code == 0) {
            EXPECT_GE(f.Handle, 0) << "typed=" << c.Typed;
            // The file keeps the name that was found, not the one typed: "SALES" ends up as
            // "sales.dbf".
            EXPECT_EQ(f.Name.View(), Path(c.Opened)) << "typed=" << c.Typed;
            runtime::CloseFile(f);
            EXPECT_EQ(runtime::IOResult(), 0) << "typed=" << c.Typed;
        } else {
            // A failed open leaves -1 as the handle, so the variable cannot be taken for an open
            // file.
            EXPECT_EQ(f.Handle, -1) << "typed=" << c.Typed;
        }
    }
}

TEST_F(RuntimeTest, OpenFileInTheCurrentDirectoryAndWithoutCuttingLongPaths) {
    MakeFile(Path("Local.Dbf"));
    std::string deep = Dir;
    // Six directories of 200 characters with their slashes make 1206, and the leaf adds 245, so
    // the path is above 1400 whatever the scratch directory is called. Each name stays under the
    // file system's usual limit of 255.
    for (int i = 0; i < 6; ++i) {
        deep += "/" + std::string(200, static_cast<char>('a' + i));
        ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
    }
    std::string leaf(240, 'z');
    MakeFile(deep + "/" + leaf + ".dbf", "deep");

    runtime::File f;
    runtime::OpenFile(f, deep + "/" + leaf, ".DBF");
    ASSERT_EQ(runtime::IOResult(), 0);
    EXPECT_EQ(f.Name.View(), deep + "/" + leaf + ".dbf");
    EXPECT_GT(f.Name.Size(), 1400u);
    runtime::CloseFile(f);

    // Longer than MaxPath by the directory's own length. It is refused with code 3, not cut to a
    // shorter path that might name another file.
    std::string tooLong = Dir + "/" + std::string(runtime::MaxPath, 'q');
    runtime::OpenFile(f, tooLong, ".DBF");
    EXPECT_EQ(runtime::IOResult(), 3);

    // The working directory belongs to the whole process, so it is remembered here and restored
    // before the results are checked.
    std::array<char, 4096> cwd{};
    ASSERT_NE(::getcwd(cwd.data(), cwd.size()), nullptr);
    ASSERT_EQ(::chdir(Dir.c_str()), 0);
    runtime::OpenFile(f, "local", ".DBF");
    // Results are kept in locals until the directory is restored, because a failing check in
    // between could leave the test early in the wrong directory.
    std::uint16_t code = runtime::IOResult();
    std::string opened{f.Name.View()};
    runtime::CloseFile(f);
    ASSERT_EQ(::chdir(cwd.data()), 0);
    EXPECT_EQ(code, 0);
    // No directory is put in front: a name typed without one is recorded without one, in its
    // spelling on disk.
    EXPECT_EQ(opened, "Local.Dbf");
}

TEST_F(RuntimeTest, OpenFileRefusesAFifoWithoutBlocking) {
    ASSERT_EQ(::mkfifo(Path("pipe.dbf").c_str(), 0644), 0);
    std::string fifo = Path("pipe");
    // In a child: an open that blocks on the FIFO is ended by the alarm.
    runtimetest::ChildResult r = runtimetest::RunChild([&] {
        runtime::File f;
        // The child hands its result to the parent as its exit code, so 5 below means the FIFO was
        // refused and the open returned.
        runtime::OpenFile(f, fifo, ".DBF");
        ::_exit(runtime::IOResult());
    });
    EXPECT_TRUE(r.Exited) << "signal " << r.Signal;
    EXPECT_EQ(r.ExitCode, 5);
}

// A socket cannot be opened at all, and a device must not be: both are
// refused as no table, like a directory, not reported as a read error.
TEST_F(RuntimeTest, OpenFileRefusesSocketsAndDevicesWithCodeFive) {
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string sockPath = Path("sock.dbf");
    // The path has to be strictly shorter than the field, so that the zero-filled structure still
    // leaves a terminating zero after the copy.
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    std::copy(sockPath.begin(), sockPath.end(), addr.sun_path);
    // Binding creates the socket's entry in the directory, which is all the test needs; nobody
    // listens or connects.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::symlink("/dev/null", Path("null.dbf").c_str()), 0);
    ASSERT_EQ(::mkdir(Path("sub.dbf").c_str(), 0755), 0);
    // The names are typed without an extension, so each refusal comes after the name search has
    // found the ".dbf" entry. The device is reached through a symbolic link, which means the
    // target's type counts, not the link's.
    for (std::string name : {Path("sock"), Path("null"), Path("sub")}) {
        runtime::File f;
        runtime::OpenFile(f, name, ".DBF");
        EXPECT_EQ(runtime::IOResult(), 5) << name;
        EXPECT_EQ(f.Handle, -1) << name;
    }
    ::close(sock);
}

// The errno behind a failure is kept beside its DOS code, so that a note
// can give the system's own words; a refusal of the services' own has none.
// Both have a reason in the system's words for the user.
TEST_F(RuntimeTest, AFailureKeepsTheSystemsErrorBesideItsCode) {
    MakeFile(Path("t.dbf"), std::string(1234, 'x'));
    ASSERT_EQ(::mkdir(Path("sub.dbf").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(Path("plain").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(Path("pipe.dbf").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("/dev/null", Path("null.dbf").c_str()), 0);
    // A link to itself, so resolving it can never finish and the system gives ELOOP.
    ASSERT_EQ(::symlink("loop.dbf", Path("loop.dbf").c_str()), 0);
    ASSERT_EQ(::symlink("/proc/self/mem", Path("mem.dbf").c_str()), 0);
    // Nothing is mapped at address 0: a read there fails, even for root.
    runtime::File mem;
    // Opened once here and kept open for the failing read in the table. The result is fetched at
    // once so that the first row starts with nothing pending.
    runtime::OpenNamedFile(mem, Path("mem.dbf"));
    ASSERT_EQ(runtime::IOResult(), 0);
    // Err is 0 where the services refuse by their own rule and no system call failed; Reason must
    // still have words for it.
    struct Case {
        const char* What;
        std::function<void()> Fail;
        std::uint16_t Code;
        int Err;
        const char* Reason;
    };
    // Makes a row's action from a name. The name is captured by value because the action runs
    // later, when the argument given here no longer exists.
    auto open = [&](const std::string& name) {
        return [this, name] {
            runtime::File f;
            runtime::OpenFile(f, Path(name), ".DBF");
        };
    };
    // One errno can go with two codes: ENOENT is 2 when the last name is missing and 3 when a
    // directory before it is. The last row leaves EBADF behind, which the checks after the loop
    // depend on, so its place matters.
    const Case cases[] = {
        {"no such name",
         [&] {
             runtime::File f;
             runtime::OpenNamedFile(f, Path("no.dbf"));
         },
         2, ENOENT, "No such file or directory"},
        {"no name in any case", open("no"), 2, ENOENT, "No such file or directory"},
        {"a directory on the way missing", open("nodir/t"), 3, ENOENT, "No such file or directory"},
        {"a file as a directory on the way", open("t.dbf/t"), 3, ENOTDIR, "Not a directory"},
        {"a name that loops",
         [&] {
             runtime::File f;
             runtime::OpenNamedFile(f, Path("loop.dbf"));
         },
         3, ELOOP, "Too many levels of symbolic links"},
        {"a directory",
         [&] {
             runtime::File f;
             runtime::OpenNamedFile(f, Path("sub.dbf"));
         },
         5, 0, "Is a directory"},
        {"a directory typed with a slash", open("sub.dbf/"), 5, 0, "Is a directory"},
        {"a directory typed without an extension", open("plain"), 5, 0, "Is a directory"},
        {"a FIFO", open("pipe"), 5, 0, "Not a regular file"},
        {"a device", open("null"), 5, 0, "Not a regular file"},
        {"a path too long",
         [&] {
             runtime::File f;
             // A name of MaxPath characters is already too long on its own. The services refuse it
             // themselves, hence errno 0 beside code 3.
             runtime::OpenNamedFile(f, std::string(runtime::MaxPath, 'a'));
         },
         3, 0, "File name too long"},
        {"a read that fails",
         [&] {
             char byte = 0;
             runtime::ReadAt(mem, 0, &byte, 1);
         },
         runtime::DosDiskReadError, EIO, "Input/output error"},
        {"the size of a closed file",
         [&] {
             runtime::File f;
             EXPECT_EQ(runtime::FileSize(f), -1);
         },
         6, EBADF, "Bad file descriptor"},
    };
    for (const Case& c : cases) {
        c.Fail();
        // Errno and reason are read before IOResult and again after it, to show that fetching
        // clears the code but not the explanation.
        EXPECT_EQ(runtime::LastSystemError(), c.Err) << c.What;
        runtime::SystemErrorString reason{"stale"};
        runtime::FailureReason(reason);
        EXPECT_EQ(reason.View(), c.Reason) << c.What;
        EXPECT_EQ(runtime::IOResult(), c.Code) << c.What;
        EXPECT_EQ(runtime::LastSystemError(), c.Err) << c.What << ": cleared by IOResult";
        runtime::FailureReason(reason);
        EXPECT_EQ(reason.View(), c.Reason) << c.What << ": cleared by IOResult";
    }
    // A close that succeeds must leave the EBADF of the last row in place: the saved error is that
    // of the latest failure, not of the latest operation.
    runtime::CloseFile(mem);
    EXPECT_EQ(runtime::IOResult(), 0);
    EXPECT_EQ(runtime::LastSystemError(), EBADF) << "cleared by an operation that went well";
    runtime::SystemErrorString reason;
    runtime::FailureReason(reason);
    EXPECT_EQ(reason.View(), "Bad file descriptor") << "cleared by an operation that went well";

    runtime::File f;
    runtime::OpenNamedFile(f, Path("t.dbf"));
    EXPECT_EQ(runtime::FileSize(f), 1234);
    EXPECT_EQ(runtime::IOResult(), 0);
    runtime::CloseFile(f);

    struct Text {
        int Err;
        const char* Expected;
    };
    // The last row is a number the system has no text for; it must still give readable words with
    // the number in them.
    constexpr Text texts[] = {
        {ENOENT, "No such file or directory"},
        {EIO, "Input/output error"},
        {EACCES, "Permission denied"},
        {123456, "Unknown error 123456"},
    };
    for (const Text& t : texts) {
        runtime::SystemErrorString text{"stale"};
        runtime::SystemErrorText(t.Err, text);
        EXPECT_EQ(text.View(), t.Expected) << t.Err;
    }
}

TEST_F(RuntimeTest, BlockReadReportsWhatArrivedAndSeeksPast4GiB) {
    std::string bytes(100, '\0');
    // Each byte holds its own position, so the first byte of a block shows where the read began.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i);
    MakeFile(Path("t.dbf"), bytes);
    // The counters run on for the whole process, so the test compares differences, not absolute
    // values.
    runtime::FileCounters before = runtime::FileStats;

    runtime::File f;
    runtime::OpenFile(f, Path("t.dbf"), ".DBF");
    ASSERT_EQ(runtime::IOResult(), 0);
    std::array<unsigned char, 64> buf{};
    EXPECT_EQ(runtime::BlockRead(f, buf.data(), 64), 64u);
    EXPECT_EQ(buf[63], 63);
    // 36 is what remains of 100 after the first 64. A short block is no error: the count tells the
    // caller, and the result stays 0 even for the empty read that follows.
    EXPECT_EQ(runtime::BlockRead(f, buf.data(), 64), 36u);
    EXPECT_EQ(buf[0], 64);
    EXPECT_EQ(runtime::BlockRead(f, buf.data(), 64), 0u);
    runtime::SeekFile(f, 90);
    EXPECT_EQ(runtime::BlockRead(f, buf.data(), 64), 10u);
    EXPECT_EQ(buf[0], 90);
    EXPECT_EQ(runtime::IOResult(), 0);
    EXPECT_EQ(runtime::FileStats.Opens - before.Opens, 1u);
    EXPECT_EQ(runtime::FileStats.Seeks - before.Seeks, 1u);
    // Four reads, the empty one at the end of the file included, and 64 + 36 + 0 + 10 = 110 bytes.
    EXPECT_EQ(runtime::FileStats.Reads - before.Reads, 4u);
    EXPECT_EQ(runtime::FileStats.BytesRead - before.BytesRead, 110u);
    runtime::CloseFile(f);

    // A sparse file: a position that a 32-bit offset would wrap.
    constexpr std::int64_t Far = (std::int64_t{5} << 30) + 7;
    int fd = ::open(Path("big.dbf").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "FAR", 3, Far), 3);
    ::close(fd);
    runtime::OpenFile(f, Path("big.dbf"), ".DBF");
    runtime::SeekFile(f, Far);
    EXPECT_EQ(runtime::BlockRead(f, buf.data(), 8), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()), 3), "FAR");
    EXPECT_EQ(runtime::IOResult(), 0);
    runtime::CloseFile(f);
}

TEST_F(RuntimeTest, APendingResultStopsEveryOperationUntilFetched) {
    MakeFile(Path("good.dbf"), "0123456789");
    runtime::File good;
    runtime::OpenFile(good, Path("good.dbf"), ".DBF");
    ASSERT_EQ(runtime::PendingIOResult(), 0);

    runtime::File missing;
    // From here on result 2 is pending, and it is looked at with PendingIOResult, which does not
    // clear it as IOResult would.
    runtime::OpenFile(missing, Path("absent"), ".DBF");
    ASSERT_EQ(runtime::PendingIOResult(), 2);

    runtime::File other;
    runtime::OpenFile(other, Path("good.dbf"), ".DBF");
    // The file exists and could be opened; the handle stays -1 because the open was not attempted.
    EXPECT_EQ(other.Handle, -1);
    std::array<char, 4> buf{};
    runtime::SeekFile(good, 5);
    EXPECT_EQ(runtime::BlockRead(good, buf.data(), 4), 0u);
    EXPECT_EQ(runtime::PendingIOResult(), 2) << "the first result stays";

    // The first fetch returns the code and clears it, the second finds 0. After that the
    // operations work again.
    EXPECT_EQ(runtime::IOResult(), 2);
    EXPECT_EQ(runtime::IOResult(), 0);
    EXPECT_EQ(runtime::BlockRead(good, buf.data(), 4), 4u);
    // Had the seek to 5 been carried out while the result was pending, this block would begin with
    // "5".
    EXPECT_EQ(std::string(buf.data(), 4), "0123") << "the seek was not done";

    runtime::CloseFile(good);
    EXPECT_EQ(runtime::IOResult(), 0);
    runtime::SeekFile(good, 0);
    EXPECT_EQ(runtime::IOResult(), 6) << "a closed file";
}

// Set after the check in OpenMissingAndCheck, so a value other than 0 also proves that control
// came back from CheckIO.
std::uintptr_t FailedCheckReturn = 0;
runtime::TrapFrame SeenFrame{};

// Copies the frame for the test to look at, and asks to continue after the check instead of ending
// the test process.
runtime::Verdict RecordAndResume(runtime::TrapFrame& frame) {
    SeenFrame = frame;
    return runtime::Verdict::Resume;
}

// Kept out of line so that CheckIO's return address lies in this function's own code and can be
// compared with its start. The assignment after the call also keeps it from becoming a jump, which
// would leave a return address in the caller.
[[gnu::noinline]] void OpenMissingAndCheck(const std::string& path) {
    runtime::File f;
    runtime::OpenFile(f, path, ".DBF");
    runtime::CheckIO();
    // The address that CheckIO must report lies in this function.
    FailedCheckReturn = reinterpret_cast<std::uintptr_t>(&OpenMissingAndCheck);
}

TEST_F(RuntimeTest, CheckIORaisesThePendingResultAtItsReturnAddress) {
    runtime::SetEntryHook(RecordAndResume);
    SeenFrame = {};
    runtime::CheckIO();
    EXPECT_EQ(SeenFrame.Code, 0) << "nothing pending: the hook is not called";

    OpenMissingAndCheck(Path("nodir/absent"));
    EXPECT_EQ(SeenFrame.Code, 3);
    ASSERT_NE(FailedCheckReturn, 0u) << "the hook resumed after the check";
    // A return address lies after the function's start. The 4096 bytes are a generous upper bound
    // for so small a function, not its exact size.
    EXPECT_GT(SeenFrame.Address, FailedCheckReturn);
    EXPECT_LT(SeenFrame.Address, FailedCheckReturn + 4096);
    EXPECT_EQ(runtime::PendingIOResult(), 3) << "the check leaves the result pending";
    runtime::SetEntryHook(nullptr);
}

TEST(ParamStr, SplitsTheTailAtEveryByteUpTo0x20) {
    struct Case {
        std::vector<std::string> Args;
        std::vector<std::string> Params;
    };
    // Splitting ignores the borders between arguments as well as blanks: "a b\tc" gives three
    // parameters and an empty argument gives none. Bytes above 0x20 are kept, including 0x7F and
    // 0xE9, which would be negative as a signed char.
    const std::vector<Case> cases{
        {{}, {}},
        {{"sales"}, {"sales"}},
        {{"sales", "/B"}, {"sales", "/B"}},
        {{"a b\tc"}, {"a", "b", "c"}},
        {{"  lead", "", "trail \n"}, {"lead", "trail"}},
        {{"x\x01y\x1Fz"}, {"x", "y", "z"}},
        {{"\xE9t\xE9!", "\x7F"}, {"\xE9t\xE9!", "\x7F"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> storage{"tabl"};
        storage.insert(storage.end(), c.Args.begin(), c.Args.end());
        std::vector<char*> argv;
        // Pointers are taken only when storage is complete, since a vector that grows moves its
        // strings and would leave them dangling.
        for (std::string& s : storage)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        runtime::SetCommandLine(static_cast<int>(storage.size()), argv.data());
        ASSERT_EQ(runtime::ParamCount(), static_cast<int>(c.Params.size()))
            << "first=" << (c.Args.empty() ? "" : c.Args[0]);
        for (std::size_t i = 0; i < c.Params.size(); ++i) {
            std::string_view p = runtime::ParamStr(static_cast<int>(i + 1));
            EXPECT_EQ(p, c.Params[i]) << "param " << i + 1;
            // Compares addresses, not text: the parameter must point into one of the argument
            // strings, so they have to live as long as the parameters are used.
            bool inArgv = false;
            for (std::string& s : storage)
                inArgv = inArgv || (p.data() >= s.data() && p.data() < s.data() + s.size());
            EXPECT_TRUE(inArgv) << "param " << i + 1 << " is a view into argv";
        }
        // Index 0 does not give the program's name; like an index past the last parameter it gives
        // an empty view.
        EXPECT_TRUE(runtime::ParamStr(0).empty());
        EXPECT_TRUE(runtime::ParamStr(static_cast<int>(c.Params.size()) + 1).empty());
    }
    // The last command line points into storage of this loop, which is gone by now, so the default
    // arguments are put back for later tests.
    runtime::SetCommandLine(1, runtimetest::DefaultArgv);
}

std::string Captured;
// An output driver is a plain function without a context of its own, so what it collects goes into
// a global string.
void Capture(std::string_view bytes) {
    Captured.append(bytes);
}

TEST_F(RuntimeTest, OutputIsSilentWhileAResultIsPending) {
    Captured.clear();
    runtime::SetOutputDriver(Capture);
    runtime::WriteLn("Tabulon");
    runtime::Write("a");
    EXPECT_EQ(Captured, "Tabulon\r\na");

    runtime::File f;
    runtime::OpenFile(f, Path("absent"), ".DBF");
    // These calls add nothing to the captured text, not even a line end, and the text is not kept
    // for later: after the fetch below, output goes on with the new line alone.
    runtime::Write("lost");
    runtime::WriteLn("lost too");
    runtime::WriteLn();
    EXPECT_EQ(Captured, "Tabulon\r\na");

    EXPECT_EQ(runtime::IOResult(), 2);
    runtime::WriteLn("File not found");
    EXPECT_EQ(Captured, "Tabulon\r\naFile not found\r\n");
    // Takes the capturing driver out again so that later tests do not write into Captured.
    runtime::SetOutputDriver(nullptr);
}

TEST_F(RuntimeTest, ThePlainDriverTurnsCrLfIntoTheTerminalsLineEnd) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // Text still buffered by the C library would otherwise be flushed into the pipe and mix with
    // the output under test.
    std::fflush(stdout);
    int saved = ::dup(STDOUT_FILENO);
    ::dup2(pipeFds[1], STDOUT_FILENO);
    runtime::WriteLn("one");
    runtime::Write("two\rthree\r");
    // The line feed follows a carriage return written by the previous call. The two are not joined
    // across calls, so both come out as they are; within one call the pair becomes a single line
    // feed.
    runtime::Write("\n");
    // A long line must arrive whole, with its line end still converted.
    runtime::WriteLn(std::string(700, 'x'));
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(pipeFds[1]);
    // Standard output is restored and the other write end closed by now, so the read meets the end
    // of the pipe. The text is short enough to wait in the pipe until it is read.
    std::string got = runtimetest::ReadAll(pipeFds[0]);
    ::close(pipeFds[0]);
    EXPECT_EQ(got, "one\ntwo\rthree\r\n" + std::string(700, 'x') + "\n");
}

TEST_F(RuntimeTest, GetMemKeepsToTheHeapLimit) {
    runtime::SetHeapLimit(100);
    void* a = runtime::GetMem(60);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(runtime::MaxAvail(), 40u);
    // Just one byte more than the 40 left. The request is refused with a null pointer, while
    // exactly 40 is granted below.
    EXPECT_EQ(runtime::GetMem(41), nullptr);
    EXPECT_EQ(runtime::MaxAvail(), 40u) << "a refused request takes nothing";
    void* b = runtime::GetMem(40);
    EXPECT_NE(b, nullptr);
    // The caller gives the size back with the pointer. The second block still holds 40, so 60 of
    // the 100 are free again.
    runtime::FreeMem(a, 60);
    EXPECT_EQ(runtime::MaxAvail(), 60u);
    runtime::FreeMem(b, 40);
    // Lifts the limit for the tests that follow; what is available then exceeds 1 TiB, so it is
    // not bound to the earlier 100.
    runtime::SetHeapLimit(SIZE_MAX);
    EXPECT_GT(runtime::MaxAvail(), std::size_t{1} << 40);
}

} // namespace
