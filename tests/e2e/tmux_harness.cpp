// The tmux harness: a private server per test, polling instead of sleeping.
#include "tmux_harness.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace e2e {

namespace {

// Time between two looks at the screen. Settle wants QuietPolls unchanged captures in a row, so a
// screen counts as still after about 4 * 30 = 120 ms plus the time tmux takes.
constexpr int PollMs = 30;
constexpr int QuietPolls = 4;

// Inside single quotes the shell takes everything literally except the quote itself, which is
// closed, escaped and reopened: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string RunShell(const std::string& cmd, int* status) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr)
        return out;
    char buf[4096];
    std::size_t n;
    // Reads to the end before pclose, so a command with much output is not cut off by a closed
    // pipe.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int rc = ::pclose(p);
    // A command ended by a signal has no exit code and gives -1, which no normal exit can give.
    if (status != nullptr)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

void Pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(PollMs));
}

// The SGR codes that set or clear one flag of a rendition.
struct FlagCode {
    int Code;
    // A pointer to member, so that one table serves all flags: code 1 sets Bold, code 22 clears
    // the same field.
    bool Rendition::*Flag;
    bool On;
};
constexpr FlagCode FlagCodes[] = {
    {1, &Rendition::Bold, true},        {4, &Rendition::Underline, true},
    {7, &Rendition::Reverse, true},     {22, &Rendition::Bold, false},
    {24, &Rendition::Underline, false}, {27, &Rendition::Reverse, false},
};

// The SGR codes First to Last choose colour Base and up (-1 the default).
struct ColourCode {
    int First;
    int Last;
    int Rendition::*Colour;
    // The colour is code - First + Base: 94 lies in 90 to 97 and gives 94 - 90 + 8 = 12. For 39
    // and 49 the range is a single code and the result is -1.
    int Base;
};
constexpr ColourCode ColourCodes[] = {
    {30, 37, &Rendition::Fg, 0},   {40, 47, &Rendition::Bg, 0},  {90, 97, &Rendition::Fg, 8},
    {100, 107, &Rendition::Bg, 8}, {39, 39, &Rendition::Fg, -1}, {49, 49, &Rendition::Bg, -1},
};

// Applies one SGR parameter list to a rendition.
void ApplySgr(const std::string& params, Rendition& r) {
    std::vector<int> p;
    std::stringstream ss(params);
    std::string item;
    while (std::getline(ss, item, ';'))
        p.push_back(item.empty() ? 0 : std::stoi(item));
    // An empty list, as in ESC [ m, means the same as a single 0: reset.
    if (p.empty())
        p.push_back(0);
    for (std::size_t i = 0; i < p.size(); ++i) {
        int v = p[i];
        if (v == 0) {
            // Only what came before is dropped. The rest of the list still applies: "0;1;33" ends
            // as bold with foreground 3.
            r = {};
            continue;
        }
        bool known = false;
        for (const FlagCode& f : FlagCodes)
            if (v == f.Code) {
                r.*f.Flag = f.On;
                known = true;
            }
        for (const ColourCode& c : ColourCodes)
            if (v >= c.First && v <= c.Last) {
                r.*c.Colour = v - c.First + c.Base;
                known = true;
            }
        if (known)
            continue;
        // The 256 colour form takes three parameters: "38;5;11" sets the foreground to 11. The two
        // after the 38 must be skipped, or the 5 and the 11 would be read as codes of their own.
        if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
            (v == 38 ? r.Fg : r.Bg) = p[i + 2];
            i += 2;
        } else if ((v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {
            // Skips the 2 and the three colour parts, for the same reason. The colour set before
            // stays in force.
            i += 4; // true colour: not one of ours
        }
    }
}

// The renditions of one captured line (with escapes), a cell per character.
// The capture does not repeat the rendition at the start of a line: Current
// carries it from the lines above.
std::vector<Rendition> ParseLine(const std::string& line, Rendition& current) {
    std::vector<Rendition> cells;
    for (std::size_t i = 0; i < line.size();) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == 0x1B && i + 1 < line.size() && line[i + 1] == '[') {
            // Looks for the letter that ends the sequence. The parameters lie between it and the
            // bracket.
            std::size_t end = line.find_first_of("ABCDEFGHJKSTfmnsu", i + 2);
            // A sequence without an end leaves nothing more to read as text, so the cells found so
            // far are the result.
            if (end == std::string::npos)
                break;
            // Only m changes the rendition. Other sequences are stepped over and make no cell.
            if (line[end] == 'm')
                ApplySgr(line.substr(i + 2, end - i - 2), current);
            i = end + 1;
            continue;
        }
        if (c == 0x1B) { // other escapes (such as ESC ( B): two bytes
            i += 2;
            continue;
        }
        // The first byte of a UTF-8 character tells its length. The title's arrow starts with
        // 0xE2, so its three bytes make one cell and column numbers stay right.
        std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        cells.push_back(current);
        i += len;
    }
    return cells;
}

// The newline at the end makes no extra line, but empty lines between others are kept: "a\n\nb\n"
// gives three lines.
std::vector<std::string> SplitLines(const std::string& s) {
    std::vector<std::string> lines;
    std::stringstream ss(s);
    std::string line;
    while (std::getline(ss, line))
        lines.push_back(line);
    return lines;
}

} // namespace

std::string TablPath() {
    return TABL_BIN;
}
std::string KitDemoPath() {
    return KITDEMO_BIN;
}
std::string DbfWritePath() {
    return DBFWRITE_BIN;
}
std::string SamplesDir() {
    return TABL_SAMPLES;
}
std::string RealFixturesDir() {
    return TABL_REAL_FIXTURES;
}

std::string Describe(const Rendition& r) {
    return "fg=" + std::to_string(r.Fg) + " bg=" + std::to_string(r.Bg) + (r.Bold ? " bold" : "") +
           (r.Underline ? " underline" : "") + (r.Reverse ? " reverse" : "");
}

Tmux::Tmux() {
    // The process id separates test programs running at the same time, the counter the Tmux
    // objects within one program. Two objects with the same server name would type into each
    // other's pane.
    static std::atomic<int> counter{0};
    server_ = "tabl-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

Tmux::~Tmux() {
    Kill();
}

// Does nothing unless a session was started, so the destructor may follow an explicit Kill.
void Tmux::Kill() {
    if (!started_)
        return;
    Command({"kill-server"});
    started_ = false;
}

std::string Tmux::Command(const std::vector<std::string>& args, int* status) {
    // The -L name selects the private server, and /dev/null as configuration keeps the user's own
    // tmux settings out. Each argument is quoted, so spaces, $ and #{...} reach tmux unchanged.
    std::string cmd = "tmux -u -L " + Quote(server_) + " -f /dev/null";
    for (const std::string& a : args)
        cmd += " " + Quote(a);
    // Error messages join the output, which is how they get into the exceptions thrown by
    // StartSized and Resize.
    return RunShell(cmd + " 2>&1", status);
}

void Tmux::Start(const std::string& cmdline, const std::string& term) {
    StartSized(cmdline, 80, 25, term);
}

void Tmux::StartSized(const std::string& cmdline, int cols, int rows, const std::string& term) {
    // A plain shell that leaves the terminal modes as the program left them,
    // so that stty shows what the program gave back.
    std::string shell =
        "env -i PATH=/usr/bin:/bin HOME=/tmp LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=" + term +
        " PS1='$ ' /bin/sh";
    int status = 0;
    std::string out = Command(
        {"new-session", "-d", "-x", std::to_string(cols), "-y", std::to_string(rows), shell},
        &status);
    if (status != 0)
        throw std::runtime_error("tmux new-session failed: " + out);
    // Set only once a server exists, and before the remaining steps, so that Kill ends it whatever
    // happens next.
    started_ = true;
    // Keeps tmux from holding back an Escape to see whether it begins a longer key sequence.
    Command({"set-option", "-g", "escape-time", "0"});
    // If the shell itself ends, its pane stays and can still be captured.
    Command({"set-option", "-g", "remain-on-exit", "on"});
    // The status line would take a row of the window, and the tests count on all of them.
    Command({"set-option", "-g", "status", "off"});
    // Typed too early, the command could be echoed before the prompt is drawn.
    WaitFor("$");
    // The semicolon lets the echo run whether the command fails or not, and $? is then the
    // command's own code. WaitExit looks for the line this prints.
    Type(cmdline + "; echo \"EXIT:$?\"");
    Keys({"Enter"});
}

void Tmux::Resize(int cols, int rows) {
    int status = 0;
    std::string out = Command(
        {"resize-window", "-t", "0", "-x", std::to_string(cols), "-y", std::to_string(rows)},
        &status);
    if (status != 0)
        throw std::runtime_error("tmux resize-window failed: " + out);
}

// Takes tmux key names such as "Escape" or "NPage", sent one by one in the order given. Text to be
// typed goes through Type, where -l turns the names off and "Enter" is five letters.
void Tmux::Keys(std::initializer_list<std::string> keys) {
    for (const std::string& k : keys)
        Command({"send-keys", "-t", "0", k});
}

void Tmux::Type(const std::string& text) {
    Command({"send-keys", "-t", "0", "-l", text});
}

// Captures whichever screen is active: the program's page while it runs, the normal screen
// afterwards. -N keeps trailing spaces, so rows can be compared at full width.
std::string Tmux::Screen() {
    return Command({"capture-pane", "-p", "-N", "-t", "0"});
}

std::vector<std::string> Tmux::Rows() {
    return SplitLines(Screen());
}

std::string Tmux::AlternateScreen() {
    return Command({"capture-pane", "-p", "-N", "-a", "-q", "-t", "0"});
}

std::string Tmux::NormalScreen() {
    // Holds only after the program has left the alternate screen, so call WaitExit first.
    return Screen();
}

std::string Tmux::Settle() {
    // Captured with escapes, so that a change of colour alone also counts as movement.
    std::string last = Command({"capture-pane", "-p", "-e", "-N", "-t", "0"});
    int quiet = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (quiet < QuietPolls && std::chrono::steady_clock::now() < deadline) {
        Pause();
        std::string now = Command({"capture-pane", "-p", "-e", "-N", "-t", "0"});
        // One difference starts the count again. A screen that never rests ends the loop at the
        // deadline, and its last state is returned without an error.
        quiet = now == last ? quiet + 1 : 0;
        last = now;
    }
    return Screen();
}

bool Tmux::WaitFor(const std::string& text, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        // The capture has a newline after each row, so the text must lie within one row to be
        // found.
        if (Screen().find(text) != std::string::npos)
            return true;
        Pause();
    }
    return false;
}

bool Tmux::WaitForRows(const std::function<bool(const std::vector<std::string>&)>& done,
                       int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done(Rows()))
            return true;
        Pause();
    }
    return false;
}

Rendition Tmux::Colours(int row, int col) {
    auto lines = SplitLines(Command({"capture-pane", "-p", "-e", "-N", "-t", "0"}));
    // Rows and columns count from 1. A place outside the capture gives a default Rendition, not an
    // error.
    if (row < 1 || row > static_cast<int>(lines.size()))
        return {};
    Rendition current;
    // The rows above are parsed only for their effect on current, since a colour set there may
    // still hold in this row.
    for (int i = 0; i < row - 1; ++i)
        ParseLine(lines[static_cast<std::size_t>(i)], current);
    auto cells = ParseLine(lines[static_cast<std::size_t>(row - 1)], current);
    if (col < 1 || col > static_cast<int>(cells.size()))
        return {};
    return cells[static_cast<std::size_t>(col - 1)];
}

std::vector<std::vector<Rendition>> Tmux::AllColours() {
    std::vector<std::vector<Rendition>> rows;
    Rendition current;
    for (const std::string& line :
         SplitLines(Command({"capture-pane", "-p", "-e", "-N", "-t", "0"})))
        rows.push_back(ParseLine(line, current));
    return rows;
}

int Tmux::WaitExit(int timeoutMs) {
    // Needs digits right after EXIT: at the start of a line, so the echoed command with its
    // EXIT:$? does not match.
    static const std::regex exitLine("(^|\n)EXIT:([0-9]+)");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        std::smatch m;
        std::string s = Screen();
        // Asks for both, the code and the alternate screen being off, so that what a test captures
        // next is the normal screen.
        if (PaneFormat("alternate_on") == "0" && std::regex_search(s, m, exitLine))
            return std::stoi(m[2]);
        Pause();
    }
    // Time ran out. No exit code is negative, so a comparison with the expected code fails.
    return -1;
}

std::string Tmux::PaneFormat(const std::string& variable) {
    std::string out = Command({"display-message", "-p", "-t", "0", "#{" + variable + "}"});
    // Without the line end the value can be compared directly, as with "0" or "1".
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

std::string Tmux::RunInShell(const std::string& cmdline) {
    std::string marker = "DONE" + std::to_string(++marker_);
    // The marker is typed with an empty pair of quotes inside, DO''NE1, which the shell prints as
    // DONE1. The echoed command therefore cannot be taken for the output, and the rising number
    // tells this run from earlier ones.
    Type(cmdline + "; echo " + marker.substr(0, 2) + "''" + marker.substr(2));
    Keys({"Enter"});
    WaitFor("\n" + marker);
    return Screen();
}

std::string Padded(std::string row, std::size_t width) {
    // Also cuts a row that is longer than the width.
    row.resize(width, ' ');
    return row;
}

std::vector<std::string> Lines(const std::string& screen) {
    std::vector<std::string> lines = SplitLines(screen);
    // For a line of spaces only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole line is erased.
    for (std::string& line : lines)
        line.erase(line.find_last_not_of(' ') + 1);
    return lines;
}

std::vector<std::string> ContentLines(const std::string& screen) {
    std::vector<std::string> lines = Lines(screen);
    // Only the empty lines at the end go. Those at the top or between others stay, so positions
    // still count from the first row.
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

std::string FileBytes(const std::string& path) {
    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void ExpectTerminalGivenBack(Tmux& t, const std::string& ctx) {
    EXPECT_EQ(t.PaneFormat("alternate_on"), "0") << ctx;
    // A cursor_flag of 1 means that the cursor is visible again.
    EXPECT_EQ(t.PaneFormat("cursor_flag"), "1") << ctx;
}

::testing::AssertionResult SettledOn(Tmux& t, const std::string& text) {
    if (!t.WaitFor(text))
        return ::testing::AssertionFailure() << "\"" << text << "\" never showed\n" << t.Screen();
    // The text may appear while the rest of the page is still being drawn, so finding it is not
    // enough to compare whole rows or colours.
    t.Settle();
    return ::testing::AssertionSuccess();
}

TempDir::TempDir(const std::string& prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp writes the final name over the X characters, so it needs a writable buffer that ends
    // in a zero byte.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed for " + templ);
    Path = buf.data();
}

TempDir::~TempDir() {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ignored;
    std::filesystem::remove_all(Path, ignored);
}

std::string TempDir::Put(const std::string& name, const std::string& bytes) const {
    std::filesystem::path p = std::filesystem::path(Path) / name;
    // Makes the directories for a name such as "sub.d/people.dbf".
    std::filesystem::create_directories(p.parent_path());
    // A failed write is recorded as a test failure, but the path is still returned and the test
    // goes on.
    EXPECT_TRUE(dbfwriter::WriteBytes(p.string(), bytes)) << p;
    return p.string();
}

std::string TempDir::Put(const std::string& name, const dbfwriter::Table& table) const {
    return Put(name, dbfwriter::Bytes(table));
}

} // namespace e2e
