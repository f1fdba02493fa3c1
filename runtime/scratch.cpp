// Room outside the program's own memory and a clock: a private temporary
// file mapped into memory, which no ending of the program leaves behind,
// and the monotonic clock that paces work done between keys.
#include "runtime/runtime.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "runtime/internal.h"

namespace runtime {

namespace {

constexpr std::string_view DefaultTempDirectory = "/tmp";
constexpr std::string_view TempNamePattern = "/tabl-XXXXXX";
constexpr mode_t PrivateMode = 0600;

// A path with room for its terminating NUL and mkstemp's pattern.
using TempPath = BoundedString<MaxPath + 1>;

} // namespace

int internal::OpenNamelessFile() {
    std::string_view dir = EnvironmentValue("TMPDIR");
    if (dir.empty())
        dir = DefaultTempDirectory;
    TempPath path;
    if (dir.size() + TempNamePattern.size() >= TempPath::Capacity() ||
        dir.find('\0') != std::string_view::npos) {
        errno = ENAMETOOLONG;
        return -1;
    }
    path.Assign(dir);
    path.Append('\0');
    // A file that never has a name where the system offers it ...
    const int fd = open(path.Chars.data(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, PrivateMode);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    // ... else a name of its own, made exclusively and removed at once.
    path.Assign(dir);
    path.Append(TempNamePattern);
    path.Append('\0');
    const int named = mkostemp(path.Chars.data(), O_CLOEXEC);
    if (named < 0)
        return -1;
    unlink(path.Chars.data());
    return named;
}

int MapScratch(ScratchMapping& mapping, std::size_t size) {
    const std::size_t bytes = size > 0 ? size : 1;
    const int fd = internal::OpenNamelessFile();
    if (fd < 0)
        return errno;
    // The room is taken now: a full disk found later, when a page of the
    // mapping is first written, would be a SIGBUS instead of a message.
    int err = posix_fallocate(fd, 0, static_cast<off_t>(bytes));
    void* at = MAP_FAILED;
    if (err == 0) {
        at = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (at == MAP_FAILED)
            err = errno;
    }
    if (err != 0) {
        close(fd);
        return err;
    }
    mapping.Handle = fd;
    mapping.Bytes = static_cast<std::uint8_t*>(at);
    mapping.Size = bytes;
    return 0;
}

void UnmapScratch(ScratchMapping& mapping) {
    if (mapping.Bytes != nullptr)
        munmap(mapping.Bytes, mapping.Size);
    if (mapping.Handle >= 0)
        close(mapping.Handle);
    mapping = ScratchMapping{};
}

std::int64_t MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace runtime
