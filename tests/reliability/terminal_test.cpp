// Promise 2: however the real program ends, the terminal is usable
// afterwards: normal screen, cursor visible, echo and line mode. Each case
// runs tabl from a shell in a private tmux server and looks at the shell's
// terminal once tabl is gone.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

#include "tests/reliability/child.h"
#include "tests/reliability/malformed_cases.h"
#include "tools/dbfwriter.h"

namespace reliability {
namespace {

// One private tmux server with one 80 x 25 session running a plain shell.
class TerminalEnding : public ::testing::Test {
  protected:
    void SetUp() override {
        if (access("/usr/bin/tmux", X_OK) != 0)
            GTEST_SKIP() << "tmux is not installed";
        dir_ = MakeTempDir("ending");
        ASSERT_FALSE(dir_.empty());
        server_ = "tabl-ending-" + std::to_string(getpid());
        table_ = dir_ + "/stock.dbf";
        ASSERT_TRUE(dbfwriter::WriteFile(table_, NumberedTable(60)));
        auto broken = NumberedTable(30);
        broken.RecordCount = 40;
        broken_ = dir_ + "/broken.dbf";
        ASSERT_TRUE(dbfwriter::WriteFile(broken_, broken));
        // The shell outlives tabl, so its terminal can be examined afterwards. The fixed prompt is
        // what the wait below looks for, and no keys are sent before it shows.
        ASSERT_EQ(Tmux("new-session -d -s t -x 80 -y 25 -c '" + dir_ +
                       "' 'env PS1=\"$ \" TERM=xterm-256color /bin/sh'"),
                  0);
        ASSERT_TRUE(WaitFor([](const std::string& s) { return s.find("$") != std::string::npos; }))
            << Capture();
    }
    void TearDown() override {
        if (!server_.empty())
            Tmux("kill-server");
        RemoveTree(dir_);
    }

    // The output goes to a file in dir_ that the next call overwrites, so the text handed back is
    // only what this command printed. The result is 0 when tmux succeeded.
    int Tmux(const std::string& args, std::string* out = nullptr) {
        std::string path = dir_ + "/tmux.out";
        int rc = std::system(("/usr/bin/tmux -L " + server_ + " -f /dev/null " + args + " >'" +
                              path + "' 2>/dev/null")
                                 .c_str());
        if (out != nullptr)
            *out = ReadWhole(path);
        return rc;
    }
    std::string Capture() {
        std::string s;
        // -J joins wrapped lines, so a message longer than 80 columns is still found as one text.
        Tmux("capture-pane -p -J -t t", &s);
        return s;
    }
    std::string Format(const std::string& format) {
        std::string s;
        Tmux("display -p -t t '" + format + "'", &s);
        while (!s.empty() && s.back() == '\n')
            s.pop_back();
        return s;
    }
    // Polls the screen until Ready holds for it (at most about 10 s).
    bool WaitFor(const std::function<bool(const std::string&)>& ready) {
        for (int i = 0; i < 1000; ++i) {
            if (ready(Capture()))
                return true;
            usleep(10000);
        }
        return false;
    }
    bool WaitForText(const std::string& text) {
        return WaitFor([&](const std::string& s) { return s.find(text) != std::string::npos; });
    }

    // Starts tabl on Table from the shell; its exit code is printed after it.
    void StartTabl(const std::string& table) {
        // Clears away the END= of the case before, which would otherwise pass for the end of this
        // run.
        Tmux("send-keys -t t clear Enter");
        ASSERT_TRUE(WaitFor([](const std::string& s) {
            return s.find("END=") == std::string::npos &&
                   s.find("Last Updated:") == std::string::npos;
        })) << Capture();
        std::remove((dir_ + "/tabl.pid").c_str());
        // The test's shell turns \$\$ into $$, and the inner sh writes it as its own process
        // number, which tabl keeps through exec. The typed command shows E'ND=' with its quotes,
        // so END= on the screen can only be the output of echo.
        Tmux("send-keys -t t \"sh -c 'echo \\$\\$ > tabl.pid; exec " + std::string(TABL_BINARY) +
             " " + table + "'; echo E'ND='\\$?\" Enter");
        ASSERT_TRUE(WaitForText("Last Updated:")) << Capture();
        // Proves that tabl took the alternate screen; without this the 0 expected afterwards would
        // say nothing.
        ASSERT_EQ(Format("#{alternate_on}"), "1");
        std::string pid = ReadWhole(dir_ + "/tabl.pid");
        pid_ = std::atoi(pid.c_str());
        ASSERT_GT(pid_, 0);
    }

    // Waits for tabl's end and checks the terminal it left behind.
    void ExpectUsableTerminal(int exitCode, const std::string& context) {
        ASSERT_TRUE(WaitForText("END=")) << context << "\n" << Capture();
        std::string screen = Capture();
        std::size_t at = screen.find("END=");
        EXPECT_EQ(std::atoi(screen.c_str() + at + 4), exitCode) << context << "\n" << screen;
        EXPECT_EQ(Format("#{alternate_on}"), "0") << context << ": alternate screen left on";
        EXPECT_EQ(Format("#{cursor_flag}"), "1") << context << ": cursor left hidden";
        std::remove((dir_ + "/stty.out").c_str());
        // The empty quotes work like those in E'ND=': only the output reads STTYDONE. stty writes
        // to a file, so the width of the screen cannot break its words.
        Tmux("send-keys -t t 'stty -a > stty.out; echo STTY\"\"DONE' Enter");
        ASSERT_TRUE(WaitForText("STTYDONE")) << context << "\n" << Capture();
        std::string stty = ReadWhole(dir_ + "/stty.out");
        std::istringstream words(stty);
        std::set<std::string> modes;
        for (std::string w; words >> w;)
            modes.insert(w);
        // stty -a prints a mode that is off with a minus, as "-echo". Whole words are compared, so
        // that neither this nor "echoe" passes for "echo".
        for (const char* mode : {"echo", "icanon", "isig", "icrnl", "opost"})
            EXPECT_TRUE(modes.contains(mode)) << context << ": " << mode << " is off\n" << stty;
    }

    std::string dir_, server_, table_, broken_;
    int pid_ = 0;
};

TEST_F(TerminalEnding, ExitKeys) {
    for (const char* key : {"Escape", "q", "x", "Q", "X"}) {
        StartTabl(table_);
        Tmux("send-keys -t t Down C-End");
        ASSERT_TRUE(WaitForText("ROW 60")) << Capture();
        Tmux(std::string("send-keys -t t ") + key);
        ExpectUsableTerminal(0, key);
    }
}

TEST_F(TerminalEnding, ReportedErrorAfterTheTakeOver) {
    // The first page lies within the 30 records in the file, so tabl starts as usual. C-End then
    // goes for record 40, which only the header promises.
    StartTabl(broken_);
    Tmux("send-keys -t t C-End");
    ExpectUsableTerminal(1, "record past the file");
    // The message has to stand on the normal screen, as the alternate one has been left by now.
    EXPECT_NE(Capture().find(RecordMessage), std::string::npos) << Capture();
}

TEST_F(TerminalEnding, Signals) {
    struct SignalCase {
        const char* Name;
        int Signal; // 0: Ctrl+C typed on the terminal
        int ExitCode;
    };
    // A shell also gives 128 plus the signal for a process killed by one, 143 for SIGTERM, so the
    // code alone does not show that tabl restored anything; the terminal checks do. For SIGSEGV
    // that would be 139: 216 means that tabl caught it and ended by itself.
    const SignalCase cases[] = {
        {"Ctrl+C", 0, 128 + SIGINT},      {"SIGTERM", SIGTERM, 128 + SIGTERM},
        {"SIGHUP", SIGHUP, 128 + SIGHUP}, {"SIGINT", SIGINT, 128 + SIGINT},
        {"SIGSEGV", SIGSEGV, 216},
    };
    for (const SignalCase& c : cases) {
        StartTabl(table_);
        if (c.Signal == 0)
            Tmux("send-keys -t t C-c");
        else
            kill(pid_, c.Signal);
        ExpectUsableTerminal(c.ExitCode, c.Name);
    }
}

// Closing the terminal under it: tabl gets SIGHUP and must end, not spin on
// a dead terminal.
TEST_F(TerminalEnding, TerminalClosing) {
    // A second window, so that the session and its server outlive the closing. exec and env both
    // keep the process number that $$ gave, so the file holds tabl's.
    ASSERT_EQ(Tmux("new-window -d -t t:9 -c '" + dir_ + "' 'echo $$ > tabl.pid; exec env " +
                   "TERM=xterm-256color " + TABL_BINARY + " " + table_ + "'"),
              0);
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        Tmux("capture-pane -p -t t:9", &text);
        if (text.find("Last Updated:") != std::string::npos)
            break;
        usleep(10000);
    }
    ASSERT_NE(text.find("Last Updated:"), std::string::npos) << text;
    int pid = std::atoi(ReadWhole(dir_ + "/tabl.pid").c_str());
    ASSERT_GT(pid, 0);
    ASSERT_EQ(Tmux("kill-window -t t:9"), 0);
    bool gone = false;
    for (int i = 0; i < 1000 && !gone; ++i) {
        // Signal 0 is not delivered; the call only tells whether the process still exists, and
        // fails once it is gone.
        gone = kill(pid, 0) != 0;
        if (!gone)
            usleep(10000);
    }
    EXPECT_TRUE(gone) << "tabl still runs after its terminal closed";
}

} // namespace
} // namespace reliability
