// The standard streams of a mode that writes data rather than text: the
// data to standard output as it is, with the errno of a failed write, and
// the program's lines to standard error.
#include "runtime/runtime.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace runtime {

namespace {

// All of Bytes to descriptor Fd, carried on after an interruption or a
// short write; 0 or the errno of the failure.
int WriteAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

} // namespace

int WriteStandardOutput(std::string_view bytes) {
    return WriteAll(STDOUT_FILENO, bytes);
}

void WidenOutputPipe(std::size_t bytes) {
#ifdef F_SETPIPE_SZ
    struct stat st {};
    if (::fstat(STDOUT_FILENO, &st) == 0 && S_ISFIFO(st.st_mode))
        (void)::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(bytes));
#else
    (void)bytes;
#endif
}

bool ReaderGone(int err) {
    return err == EPIPE;
}

void IgnoreBrokenPipe() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
}

void WriteStandardError(std::string_view bytes) {
    // A closed or full standard error has nobody to tell.
    (void)WriteAll(STDERR_FILENO, bytes);
}

void StandardErrorDriver(std::string_view bytes) {
    // The lines end in CR LF as the design writes them; a terminal's "\n"
    // here, as the plain driver gives them.
    std::size_t start = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == '\r' && bytes[i + 1] == '\n') {
            WriteStandardError(bytes.substr(start, i - start));
            start = i + 1;
        }
    WriteStandardError(bytes.substr(start));
}

} // namespace runtime
