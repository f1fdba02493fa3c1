// Temporary files written in sequence: a sort's runs and its result, read
// back at any offset or mapped once written. Like the scratch mappings
// they never have a name in their directory.
#include "runtime/runtime.h"

#include <cerrno>
#include <sys/mman.h>
#include <unistd.h>

#include "runtime/internal.h"

namespace runtime {

// On failure the errno comes back and the caller's record stays as it was.
int CreateTempFile(TempFile& file) {
    const int fd = internal::OpenNamelessFile();
    if (fd < 0)
        return errno;
    file.Handle = fd;
    file.Size = 0;
    return 0;
}

// Size doubles as the next write offset, so after an error it still counts the bytes that went
// out: if 6 of 10 are taken, Size grows by 6 and the loop offers the other 4.
int AppendTempFile(TempFile& file, const void* bytes, std::size_t count) {
    const auto* from = static_cast<const std::uint8_t*>(bytes);
    while (count > 0) {
        const ssize_t n = pwrite(file.Handle, from, count, static_cast<off_t>(file.Size));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes sets no errno, and retrying it could loop forever, so it ends as
        // ENOSPC.
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        from += n;
        count -= static_cast<std::size_t>(n);
        file.Size += n;
    }
    return 0;
}

// Reaching the end of the file is no error: the result is 0 with got below count, so callers must
// check both.
int ReadTempFile(const TempFile& file, std::int64_t position, void* buf, std::size_t count,
                 std::size_t& got) {
    auto* into = static_cast<std::uint8_t*>(buf);
    got = 0;
    while (got < count) {
        const ssize_t n = pread(file.Handle, into + got, count - got,
                                static_cast<off_t>(position + static_cast<std::int64_t>(got)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

// On success the descriptor passes to the mapping, for UnmapScratch to close; on failure the file
// keeps it.
int MapTempFile(TempFile& file, ScratchMapping& mapping) {
    const auto bytes = static_cast<std::size_t>(file.Size);
    void* at = nullptr;
    // mmap rejects a length of zero, so an empty file gives null Bytes, which UnmapScratch skips.
    if (bytes > 0) {
        at = mmap(nullptr, bytes, PROT_READ, MAP_SHARED, file.Handle, 0);
        if (at == MAP_FAILED)
            return errno;
    }
    mapping.Handle = file.Handle;
    mapping.Bytes = static_cast<std::uint8_t*>(at);
    mapping.Size = bytes;
    file = TempFile{};
    return 0;
}

void CloseTempFile(TempFile& file) {
    if (file.Handle >= 0)
        close(file.Handle);
    file = TempFile{};
}

} // namespace runtime
