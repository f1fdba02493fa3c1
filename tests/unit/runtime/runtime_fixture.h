#pragma once
// Shared by the run-time tests: a clean run time per test, a scratch
// directory, and a child process whose exit and output are collected.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "runtime/runtime.h"

namespace runtimetest {

inline char ProgramName[] = "tabl";
inline char* DefaultArgv[] = {ProgramName, nullptr};

class RuntimeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        runtime::Initialise(1, DefaultArgv);
        runtime::IOResult();
        runtime::SetEntryHook(nullptr);
        runtime::SetOutputDriver(nullptr);
        char pattern[] = "/tmp/tabl-runtime-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        Dir = pattern;
    }
    void TearDown() override {
        runtime::IOResult();
        std::string cmd = "rm -rf '" + Dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string Path(const std::string& name) const { return Dir + "/" + name; }
    std::string Dir;
};

// What a child left: how it ended, what it wrote to the side pipe (Fd
// inside the child) and to its standard error.
struct ChildResult {
    bool Exited = false;
    int ExitCode = -1;
    int Signal = 0;
    std::string Side;
    std::string Stderr;
};

inline int SideFd = -1;

inline void SideWrite(const char* s) {
    ssize_t ignored = ::write(SideFd, s, std::char_traits<char>::length(s));
    (void)ignored;
}

inline std::string ReadAll(int fd) {
    std::string out;
    char buf[512];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

// Runs Body in a forked child (which must end by itself; a return counts
// as exit code 99, a hang is killed by an alarm after 20 s).
inline ChildResult RunChild(const std::function<void()>& body) {
    int side[2];
    int err[2];
    if (::pipe(side) != 0 || ::pipe(err) != 0)
        return {};
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(side[0]);
        ::close(err[0]);
        ::dup2(err[1], STDERR_FILENO);
        SideFd = side[1];
        ::alarm(20);
        body();
        ::_exit(99);
    }
    ::close(side[1]);
    ::close(err[1]);
    ChildResult r;
    r.Side = ReadAll(side[0]);
    r.Stderr = ReadAll(err[0]);
    ::close(side[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.Exited = WIFEXITED(status);
    r.ExitCode = r.Exited ? WEXITSTATUS(status) : -1;
    r.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return r;
}

} // namespace runtimetest
