#pragma once
// The errors tests' world: a clean run time and interception for each test,
// and child processes for what ends the program (its exit, what it told the
// parent through a channel, its standard error).

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

#include "errors/errors.h"
#include "runtime/runtime.h"

namespace errors_test {

// Resets what the errors layer and the run time keep between tests (nullptr
// puts a vector back to the run time's own handler).
inline void ResetErrorsState() {
    static char arg0[] = "errors_test";
    static char* argv[] = {arg0, nullptr};
    runtime::WithdrawHooksForTest(false);
    runtime::Initialise(1, argv);
    runtime::SetEntryHook(nullptr);
    runtime::SetVector(runtime::Vector::DivideError, nullptr);
    runtime::SetVector(runtime::Vector::Coprocessor, nullptr);
    runtime::ExitProc = nullptr;
    runtime::SetOutputDriver(nullptr);
    (void)runtime::IOResult();
    runtime::ErrorCode = 0;
    runtime::FaultAddress = {};
    errors::TrapInstalled = false;
    errors::TrapRoutine = nullptr;
    errors::CoprocessorSeen = 0;
    errors::ErrorMessage.Assign({});
    errors::ErrorAddress = {};
    errors::FileErrorCode = 0;
    errors::FileNameAsTyped.Assign({});
    errors::ReportStyle = errors::ReportForm::Screen;
    errors::ScreenInitialised = false;
    errors::SavedAttr = 0x07;
    errors::SavedVideoMode = 0;
    errors::BlankLine.Assign(std::string(80, ' '));
}

class ErrorsTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetErrorsState(); }
    void TearDown() override { ResetErrorsState(); }
};

// --- Child processes

// The write end of the channel in a child; -1 in the parent.
inline int ChildChannel = -1;

// Sends text to the parent; async-signal-safe, so exit procedures may use it.
inline void Tell(std::string_view s) {
    if (ChildChannel >= 0 && !s.empty())
        (void)!write(ChildChannel, s.data(), s.size());
}

// The exit code of a child whose body returned instead of ending the program.
inline constexpr int BodyReturned = 99;

struct ChildEnd {
    int ExitCode = -1; // -1 when a signal ended it
    int Signal = 0;
    std::string Told;
    std::string Err;
};

inline std::string ReadAll(int fd) {
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        s.append(buf, static_cast<std::size_t>(n));
    close(fd);
    return s;
}

// Runs Body in a forked child with a fresh run time; a child that hangs is
// ended by SIGALRM after ten seconds.
template <typename Body>
ChildEnd RunInChild(Body body) {
    int channel[2], err[2];
    if (pipe(channel) != 0 || pipe(err) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        close(err[0]);
        dup2(err[1], 2);
        close(err[1]);
        ChildChannel = channel[1];
        alarm(10);
        ResetErrorsState();
        body();
        _exit(BodyReturned);
    }
    close(channel[1]);
    close(err[1]);
    ChildEnd end;
    end.Told = ReadAll(channel[0]);
    end.Err = ReadAll(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        end.ExitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        end.Signal = WTERMSIG(status);
    return end;
}

inline std::string Describe(const ChildEnd& end) {
    return "exit " + std::to_string(end.ExitCode) + " signal " + std::to_string(end.Signal) +
           "\n--- told\n" + end.Told + "\n--- stderr\n" + end.Err;
}

// The whole standard output of a child, through the run time's driver.
inline void TellOutput(std::string_view bytes) {
    Tell(bytes);
}

// The start-ups of the errors layer in their order.
inline void StartErrors() {
    errors::ErrorTrapInit();
    errors::RunErrorMessageInit();
}

} // namespace errors_test
