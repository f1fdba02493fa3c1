#pragma once
// Runs the headless program (or any command) in a child process for the
// reliability tests: its exit, its standard output and error, and the final
// grid it dumped. The sanitizers report with exit codes of their own, so a
// report never passes for the exit code 1 of a reported error.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace reliability {

inline constexpr int AsanExitCode = 86;
inline constexpr int UbsanExitCode = 87;

struct ChildResult {
    int ExitCode = -1; // -1 when ended by a signal
    int Signal = 0;
    bool TimedOut = false;
    std::string Out;
    std::string Err;
    std::string Grid; // rows 1 to 25, each 80 characters and '\n'
};

inline std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh directory under TMPDIR, removed with RemoveTree.
inline std::string MakeTempDir(const std::string& stem) {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base ? base : "/tmp") + "/tabl-" + stem + "-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr)
        return {};
    return buf.data();
}

inline void RemoveTree(const std::string& dir) {
    if (!dir.empty())
        std::system(("rm -rf '" + dir + "'").c_str());
}

// Runs Argv[0] with the arguments in Cwd (unless empty), standard input
// from /dev/null; kills it after TimeoutSeconds.
inline ChildResult RunChild(const std::vector<std::string>& argv, const std::string& cwd = {},
                            int timeoutSeconds = 20) {
    ChildResult r;
    std::string dir = MakeTempDir("child");
    std::string outPath = dir + "/out", errPath = dir + "/err";
    pid_t pid = fork();
    if (pid == 0) {
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(120);
        int in = open("/dev/null", O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0)
            _exit(121);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        setenv("ASAN_OPTIONS", "exitcode=86:detect_leaks=0:abort_on_error=0", 1);
        setenv("UBSAN_OPTIONS", "halt_on_error=1:exitcode=87:print_stacktrace=1", 1);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(122);
    }
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            r.TimedOut = true;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status))
        r.ExitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        r.Signal = WTERMSIG(status);
    r.Out = ReadWhole(outPath);
    r.Err = ReadWhole(errPath);
    RemoveTree(dir);
    return r;
}

// Runs the headless program with a key script and the program's parameters.
inline ChildResult RunHeadless(const std::string& keys, const std::vector<std::string>& params,
                               const std::string& cwd = {}) {
    std::string dir = MakeTempDir("grid");
    std::string gridPath = dir + "/grid";
    std::vector<std::string> argv = {TABL_HEADLESS, "--dump=" + gridPath, keys, "--"};
    argv.insert(argv.end(), params.begin(), params.end());
    ChildResult r = RunChild(argv, cwd);
    r.Grid = ReadWhole(gridPath);
    RemoveTree(dir);
    return r;
}

// What a failure shows: how the child ended and what it said.
inline std::string Describe(const ChildResult& r) {
    std::ostringstream s;
    s << "exit " << r.ExitCode << " signal " << r.Signal << (r.TimedOut ? " TIMED OUT" : "")
      << "\n--- stdout\n"
      << r.Out << "\n--- stderr\n"
      << r.Err << "\n--- grid\n"
      << r.Grid;
    return s.str();
}

// True when the child ended by itself, with no sanitizer report.
inline bool EndedCleanly(const ChildResult& r) {
    return !r.TimedOut && r.Signal == 0 && r.ExitCode != AsanExitCode &&
           r.ExitCode != UbsanExitCode && r.Err.find("runtime error:") == std::string::npos &&
           r.Err.find("Sanitizer") == std::string::npos;
}

// Row N (1-based) of a grid dump, without its trailing blanks.
inline std::string GridRow(const std::string& grid, int n) {
    std::istringstream in(grid);
    std::string row;
    for (int i = 1; i <= n; ++i)
        if (!std::getline(in, row))
            return {};
    while (!row.empty() && row.back() == ' ')
        row.pop_back();
    return row;
}

inline std::string WithoutCarriageReturns(std::string s) {
    std::erase(s, '\r');
    return s;
}

} // namespace reliability
