// The table file services: open by the DOS name rules, 64-bit positioning,
// block read, read at a position, the size, close, and the pending I/O
// result with the check after each and the system's error behind it.
#include "runtime/runtime.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace runtime {

FileCounters FileStats{};

namespace {

static_assert(sizeof(off_t) == 8, "table positions need a 64-bit off_t");

struct ErrnoCode {
    int Err;
    std::uint16_t Code;
};

constexpr std::array<ErrnoCode, 11> DosCodes{{
    {ENOENT, DosFileNotFound},
    {ENOTDIR, DosPathNotFound},
    {ELOOP, DosPathNotFound},
    {ENAMETOOLONG, DosPathNotFound},
    {EMFILE, DosTooManyOpenFiles},
    {ENFILE, DosTooManyOpenFiles},
    {EACCES, DosAccessDenied},
    {EPERM, DosAccessDenied},
    {EISDIR, DosAccessDenied},
    {EBADF, DosInvalidHandle},
    {EIO, DosDiskReadError},
}};

std::uint16_t PendingResult = 0;
// The errno behind PendingResult's last failure, 0 for a refusal of the
// services' own.
int LastError = 0;
// Why the last failure happened, in the user's terms: the errno of a
// failed call, for a refusal the errno a system call would have given, or
// NotRegularReason; 0 for none.
int LastReason = 0;

// A FIFO, socket or device refused: no errno says that.
constexpr int NotRegularReason = -1;
constexpr std::string_view NotRegularText = "Not a regular file";

// Leaves a failed system call's errno as the pending result.
void FailWith(int err) {
    PendingResult = DosCodeFor(err);
    LastError = err;
    LastReason = err;
}

// Leaves a refusal of the services' own, no system call having failed.
void Refuse(std::uint16_t code, int reason) {
    PendingResult = code;
    LastError = 0;
    LastReason = reason;
}

// A path with room for its terminating NUL, as open() wants it.
using PathBuffer = BoundedString<MaxPath + 1>;

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// OpenPath's answers for a name that is there but no regular file.
constexpr int RefusedDirectory = -2;
constexpr int RefusedNotRegular = -3;

// Whether Name (shorter than MaxPath) names a directory.
bool NamesDirectory(std::string_view name) {
    PathBuffer path{name};
    path.Chars[path.Size()] = '\0';
    struct stat st {};
    return ::stat(path.Chars.data(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Leaves the refusal of a name that is there but no regular file.
void RefuseNotRegular(bool directory) {
    Refuse(DosAccessDenied, directory ? EISDIR : NotRegularReason);
}

// Opens Path (NUL-terminated in its buffer) without ever blocking; -1 and
// errno on failure. Anything but a regular file is refused before it is
// opened: opening a device can rewind a tape or arm a watchdog, and a
// socket cannot be opened at all. The check after the open stays, for a
// file swapped in between.
int OpenPath(const PathBuffer& path) {
    struct stat st {};
    if (::stat(path.Chars.data(), &st) == 0 && !S_ISREG(st.st_mode))
        return S_ISDIR(st.st_mode) ? RefusedDirectory : RefusedNotRegular;
    return ::open(path.Chars.data(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

// Looks for the one entry of Dir whose name matches Leaf without regard to
// ASCII case; the smallest such name in byte order when there are several,
// so the choice does not depend on the directory's order. Returns 0 and
// fills Found with Dir + "/" + name; otherwise the DOS code of the failure.
std::uint16_t MatchLeaf(std::string_view dir, std::string_view leaf, PathBuffer& found) {
    PathBuffer dirPath{dir.empty() ? std::string_view(".") : dir};
    if (dirPath.Size() == dirPath.Capacity())
        return DosPathNotFound;
    dirPath.Chars[dirPath.Size()] = '\0';
    DIR* d = ::opendir(dirPath.Chars.data());
    // A directory on the way that is missing is a path not found; one that
    // exists but cannot be listed leaves the file simply not found.
    if (d == nullptr)
        return errno == ENOENT || errno == ENOTDIR ? DosPathNotFound : DosFileNotFound;
    std::array<char, 256> best{};
    bool any = false;
    while (const dirent* e = ::readdir(d)) {
        std::string_view name{e->d_name};
        if (name.size() >= best.size() || !EqualsIgnoringAsciiCase(name, leaf))
            continue;
        if (!any || std::strcmp(e->d_name, best.data()) < 0) {
            std::copy_n(e->d_name, name.size() + 1, best.data());
            any = true;
        }
    }
    ::closedir(d);
    if (!any)
        return DosFileNotFound;
    found.Assign(dir);
    if (!dir.empty() && dir.back() != '/')
        found.Append('/');
    found.Append(std::string_view{best.data()});
    if (found.Size() == found.Capacity())
        return DosPathNotFound;
    found.Chars[found.Size()] = '\0';
    return 0;
}

} // namespace

std::uint16_t DosCodeFor(int err) {
    for (const ErrnoCode& entry : DosCodes)
        if (entry.Err == err)
            return entry.Code;
    return DosDiskReadError;
}

namespace {

void Open(File& f, std::string_view name, std::string_view defaultExt, bool matchCase);

} // namespace

void OpenFile(File& f, std::string_view name, std::string_view defaultExt) {
    Open(f, name, defaultExt, true);
}

void OpenNamedFile(File& f, std::string_view name) {
    Open(f, name, {}, false);
}

namespace {

// OpenFile, with the case of the last component matched or not.
void Open(File& f, std::string_view name, std::string_view defaultExt, bool matchCase) {
    if (PendingResult != 0)
        return;
    if (f.Handle >= 0)
        CloseFile(f);
    if (PendingResult != 0)
        return;

    std::size_t slash = name.rfind('/');
    std::string_view dir = slash == std::string_view::npos ? std::string_view{}
                                                           : name.substr(0, slash == 0 ? 1 : slash);
    std::string_view leaf = slash == std::string_view::npos ? name : name.substr(slash + 1);
    // A name that ends in "/" names a directory: nothing is added to it.
    bool addExt = !leaf.empty() && leaf.find('.') == std::string_view::npos;

    // The path is never cut: one that does not fit is too long, as it would
    // be for the file system.
    if (name.size() + (addExt ? defaultExt.size() : 0) >= MaxPath) {
        Refuse(DosPathNotFound, ENAMETOOLONG);
        return;
    }
    if (name.find('\0') != std::string_view::npos) {
        Refuse(DosFileNotFound, ENOENT);
        return;
    }
    PathBuffer path{name};
    BoundedString<MaxPath> leafName{leaf};
    if (addExt) {
        path.Append(defaultExt);
        leafName.Append(defaultExt);
    }
    path.Chars[path.Size()] = '\0';

    int fd = OpenPath(path);
    if (fd == -1 && errno == ENOENT && matchCase) {
        PathBuffer found;
        std::uint16_t code = MatchLeaf(dir, leafName, found);
        // No table of that name in any case, but the name as typed is a
        // directory: that is what the user is told.
        if (code == DosFileNotFound && addExt && NamesDirectory(name)) {
            RefuseNotRegular(true);
            return;
        }
        if (code != 0) {
            // What failed is the open of the name as given.
            PendingResult = code;
            LastError = ENOENT;
            LastReason = ENOENT;
            return;
        }
        path = found;
        fd = OpenPath(path);
    }
    if (fd == RefusedDirectory || fd == RefusedNotRegular) {
        RefuseNotRegular(fd == RefusedDirectory);
        return;
    }
    if (fd < 0) {
        FailWith(errno);
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        FailWith(errno);
        ::close(fd);
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        RefuseNotRegular(S_ISDIR(st.st_mode));
        return;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    f.Handle = fd;
    f.Name.Assign(path.View());
    ++FileStats.Opens;
}

} // namespace

void SeekFile(File& f, std::int64_t position) {
    if (PendingResult != 0)
        return;
    ++FileStats.Seeks;
    if (::lseek(f.Handle, static_cast<off_t>(position), SEEK_SET) < 0)
        FailWith(errno);
}

namespace {

// Reads until Count bytes, the end of the file or an error: with Position
// below 0 from the file's own position (read), else from Position (pread,
// the file's position kept). Counts the bytes and leaves the pending result.
std::size_t ReadWhole(File& f, std::int64_t position, void* buf, std::size_t count) {
    auto* bytes = static_cast<unsigned char*>(buf);
    std::size_t got = 0;
    while (got < count) {
        ssize_t n = position < 0
                        ? ::read(f.Handle, bytes + got, count - got)
                        : ::pread(f.Handle, bytes + got, count - got,
                                  static_cast<off_t>(position + static_cast<std::int64_t>(got)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            FailWith(errno);
            break;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    FileStats.BytesRead += got;
    return got;
}

} // namespace

std::size_t BlockRead(File& f, void* buf, std::size_t count) {
    if (PendingResult != 0)
        return 0;
    ++FileStats.Reads;
    return ReadWhole(f, -1, buf, count);
}

std::size_t ReadAt(File& f, std::int64_t position, void* buf, std::size_t count) {
    if (PendingResult != 0)
        return 0;
    ++FileStats.Seeks;
    ++FileStats.Reads;
    return ReadWhole(f, position < 0 ? 0 : position, buf, count);
}

void CloseFile(File& f) {
    if (PendingResult != 0)
        return;
    // Linux releases the descriptor even when close() reports an error.
    if (::close(f.Handle) != 0 && errno != EINTR)
        FailWith(errno);
    f.Handle = -1;
}

std::uint16_t IOResult() {
    std::uint16_t code = PendingResult;
    PendingResult = 0;
    return code;
}

std::uint16_t PendingIOResult() {
    return PendingResult;
}

int LastSystemError() {
    return LastError;
}

void SystemErrorText(int err, SystemErrorString& text) {
    // The C locale's text: the program's own notes are English whatever
    // the user's locale, and its bytes stay ASCII.
    const auto none = static_cast<locale_t>(nullptr);
    locale_t c = ::newlocale(LC_ALL_MASK, "C", none);
    text.Assign(c != none ? ::strerror_l(err, c) : std::strerror(err));
    if (c != none)
        ::freelocale(c);
}

void FailureReason(SystemErrorString& text) {
    if (LastReason == NotRegularReason)
        text.Assign(NotRegularText);
    else if (LastReason != 0)
        SystemErrorText(LastReason, text);
    else
        text.Assign({});
}

std::int64_t FileSize(File& f) {
    if (PendingResult != 0)
        return -1;
    struct stat st {};
    if (::fstat(f.Handle, &st) != 0) {
        FailWith(errno);
        return -1;
    }
    return static_cast<std::int64_t>(st.st_size);
}

[[gnu::noinline]] void CheckIO() {
    // Taken first, before anything can disturb the frame.
    auto address = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    if (PendingResult == 0)
        return;
    TrapFrame frame{PendingResult, address};
    EnterTermination(frame);
}

} // namespace runtime
