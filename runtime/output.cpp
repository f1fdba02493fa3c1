// Standard output: silent while an I/O result is pending, routed through a
// driver (the screen kit's, once it runs; before that the plain one).
#include "runtime/runtime.h"

#include <array>
#include <cerrno>
#include <unistd.h>

namespace runtime {

namespace {

// The plain driver: bytes to descriptor 1, each CR LF as the terminal's
// "\n". A write that fails is dropped: a closed or broken standard output
// must not leave a result pending that the next table read would raise.
void PlainDriver(std::string_view bytes) {
    std::array<char, 512> buf{};
    std::size_t used = 0;
    auto flush = [&] {
        std::size_t done = 0;
        while (done < used) {
            ssize_t n = ::write(STDOUT_FILENO, buf.data() + done, used - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        used = 0;
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;
        buf[used++] = bytes[i];
        if (used == buf.size())
            flush();
    }
    flush();
}

OutputDriver Driver = nullptr;

} // namespace

void SetOutputDriver(OutputDriver driver) {
    Driver = driver;
}

void Write(std::string_view s) {
    if (PendingIOResult() != 0 || s.empty())
        return;
    (Driver != nullptr ? Driver : PlainDriver)(s);
}

void WriteLn(std::string_view s) {
    if (PendingIOResult() != 0)
        return;
    Write(s);
    Write("\r\n");
}

} // namespace runtime
