// However tabl ends, the terminal is usable afterwards: normal screen,
// cursor visible, echo and line mode. One case per way of ending, each
// checked from the shell that started tabl.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/reliability/malformed_cases.h"
#include "tmux_harness.h"
#include "tools/dbfwriter.h"
#include "tools/sampletables.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class TerminalEnding : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base ? base : "/tmp") + "/tabl-ending-XXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        dir_ = buf.data();
        ASSERT_TRUE(dbfwriter::WriteFile(dir_ + "/stock.dbf", dbfwriter::NumberedTable(60)));
        ASSERT_TRUE(dbfwriter::WriteFile(dir_ + "/broken.dbf", dbfwriter::NumberedTable(40)));
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    // Starts tabl on Table from a shell; its process id is kept in tabl.pid.
    void Launch(e2e::Tmux& t, const std::string& table) {
        t.Start("cd " + dir_ + " && sh -c 'echo $$ > tabl.pid; exec " + e2e::TablPath() + " " +
                table + "'");
        ASSERT_TRUE(t.WaitFor("Last Updated:")) << t.Screen();
        ASSERT_EQ(t.PaneFormat("alternate_on"), "1");
        pid_ = std::atoi(ReadFile(dir_ + "/tabl.pid").c_str());
        ASSERT_GT(pid_, 0);
    }

    // Waits for tabl's end and checks the terminal it gave back.
    void ExpectUsableTerminal(e2e::Tmux& t, int exitCode, const std::string& context) {
        EXPECT_EQ(t.WaitExit(), exitCode) << context << "\n" << t.Screen();
        EXPECT_EQ(t.PaneFormat("alternate_on"), "0") << context << ": alternate screen left on";
        EXPECT_EQ(t.PaneFormat("cursor_flag"), "1") << context << ": cursor left hidden";
        std::remove((dir_ + "/stty.out").c_str());
        t.RunInShell("stty -a > " + dir_ + "/stty.out");
        std::string stty = ReadFile(dir_ + "/stty.out");
        std::istringstream words(stty);
        std::set<std::string> modes;
        for (std::string w; words >> w;)
            modes.insert(w);
        for (const char* mode : {"echo", "icanon", "isig", "icrnl", "opost"})
            EXPECT_TRUE(modes.contains(mode)) << context << ": " << mode << " is off\n" << stty;
    }

    std::string dir_;
    int pid_ = 0;
};

TEST_F(TerminalEnding, ExitKeys) {
    for (const char* key : {"Escape", "q", "Q", "x", "X"}) {
        e2e::Tmux t;
        Launch(t, "stock.dbf");
        t.Keys({"Down", "C-End"});
        ASSERT_TRUE(t.WaitFor("ROW 60")) << key << "\n" << t.Screen();
        t.Keys({key});
        ExpectUsableTerminal(t, 0, key);
    }
}

TEST_F(TerminalEnding, ReportedErrorAfterTheTakeOver) {
    e2e::Tmux t;
    Launch(t, "broken.dbf");
    // The file cut to 30 of its 40 records while it is shown.
    const std::string path = dir_ + "/broken.dbf";
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(32 + 32 + 1 + 30 * 21)), 0);
    t.Keys({"C-End"});
    ExpectUsableTerminal(t, 1, "a record past the end of the file");
    EXPECT_NE(t.NormalScreen().find(reliability::RecordMessage), std::string::npos) << t.Screen();
}

TEST_F(TerminalEnding, Signals) {
    struct SignalCase {
        const char* Name;
        int Signal; // 0: Ctrl+C typed on the terminal
        int ExitCode;
    };
    // A crash signal ends through the run time's report with code 216.
    const SignalCase cases[] = {
        {"Ctrl+C", 0, 128 + SIGINT},         {"SIGINT", SIGINT, 128 + SIGINT},
        {"SIGTERM", SIGTERM, 128 + SIGTERM}, {"SIGHUP", SIGHUP, 128 + SIGHUP},
        {"SIGSEGV", SIGSEGV, 216},           {"SIGABRT", SIGABRT, 216},
        {"SIGQUIT", SIGQUIT, 128 + SIGQUIT},
    };
    for (const SignalCase& c : cases) {
        e2e::Tmux t;
        Launch(t, "stock.dbf");
        if (c.Signal == 0)
            t.Keys({"C-c"});
        else
            ASSERT_EQ(kill(pid_, c.Signal), 0) << c.Name;
        ExpectUsableTerminal(t, c.ExitCode, c.Name);
    }
}

// The terminal closing under tabl: it gets SIGHUP and must end, not linger
// on a terminal that is gone.
TEST_F(TerminalEnding, TerminalClosing) {
    e2e::Tmux t;
    Launch(t, "stock.dbf");
    t.Command({"kill-pane", "-t", "0"});
    bool gone = false;
    for (int i = 0; i < 1000 && !gone; ++i) {
        gone = kill(pid_, 0) != 0;
        if (!gone)
            usleep(10000);
    }
    EXPECT_TRUE(gone) << "tabl still runs after its terminal closed";
}

} // namespace
