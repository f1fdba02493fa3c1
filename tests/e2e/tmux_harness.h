#pragma once
// The end-to-end harness: runs a program in a private tmux server (80 x 25
// or another size, TERM chosen per test), sends it keys, resizes it, waits
// until the screen settles and reads back the text, the colours, the normal
// screen and the exit code.
// The server is always killed, also when a test fails.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "tools/dbfwriter.h"

namespace e2e {

// Paths given by the build.
std::string TablPath();
std::string KitDemoPath();
// The table writer's command (tools/dbfwrite), for tables too big to build
// in memory.
std::string DbfWritePath();
std::string SamplesDir();
// The real tables other programs wrote (tests/fixtures/real).
std::string RealFixturesDir();

// One cell's rendition as the terminal holds it: colours as terminal colour
// numbers (-1 the default, 0-7 normal, 8-15 bright, up to 255).
struct Rendition {
    int Fg = -1;
    int Bg = -1;
    bool Bold = false;
    bool Underline = false;
    bool Reverse = false;
    bool operator==(const Rendition&) const = default;
};
std::string Describe(const Rendition& r);

class Tmux {
  public:
    Tmux();
    ~Tmux();
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    // Starts a shell in a new 80 x 25 window under TERM and types the
    // command line into it, followed by an echo of its exit code.
    void Start(const std::string& cmdline, const std::string& term = "tmux-256color");
    // The same in a window of Cols x Rows.
    void StartSized(const std::string& cmdline, int cols, int rows,
                    const std::string& term = "tmux-256color");
    // Gives the window a new size, as a user resizing the terminal does: the
    // program gets SIGWINCH.
    void Resize(int cols, int rows);
    // Sends tmux key names ("Up", "C-Home", "M-q", "Escape", "F1", "q").
    void Keys(std::initializer_list<std::string> keys);
    // Types text literally.
    void Type(const std::string& text);
    // Polls until the screen has stopped changing; returns it.
    std::string Settle();
    // Polls until Text is on the screen; false after the timeout.
    bool WaitFor(const std::string& text, int timeoutMs = 10000);
    // Polls until Done holds for the visible screen's rows; false after the
    // timeout.
    bool WaitForRows(const std::function<bool(const std::vector<std::string>&)>& done,
                     int timeoutMs = 10000);
    // The visible screen as text, rows joined with '\n' (trailing blanks kept).
    std::string Screen();
    std::vector<std::string> Rows();
    // The alternate screen, while the program is on it.
    std::string AlternateScreen();
    // The rendition of the cell at Row, Col (1-based) of the visible screen.
    Rendition Colours(int row, int col);
    // The renditions of every cell of the visible screen, a row at a time,
    // from one capture.
    std::vector<std::vector<Rendition>> AllColours();
    // Waits for the program's end; its exit code, or -1 after the timeout.
    int WaitExit(int timeoutMs = 15000);
    // The normal screen after the program has ended.
    std::string NormalScreen();
    // A pane variable such as "alternate_on" or "cursor_flag".
    std::string PaneFormat(const std::string& variable);
    // A command line run in the pane's shell after the program; waits for
    // the marker that follows its output and returns the screen.
    std::string RunInShell(const std::string& cmdline);
    // Runs tmux with the server's socket and these arguments; its output.
    std::string Command(const std::vector<std::string>& args, int* status = nullptr);
    void Kill();

  private:
    std::string server_;
    bool started_ = false;
    int marker_ = 0;
};

// Row padded with blanks to Width columns, as the terminal shows it.
std::string Padded(std::string row, std::size_t width = 80);
// The lines of a captured screen, each without its trailing blanks.
std::vector<std::string> Lines(const std::string& screen);
// The same without the blank lines at the end.
std::vector<std::string> ContentLines(const std::string& screen);
// A file's whole contents ("" when it cannot be read).
std::string FileBytes(const std::string& path);
// Normal screen and cursor visible again after the program.
void ExpectTerminalGivenBack(Tmux& t, const std::string& ctx);
// Waits until Text shows, then until the screen settles; the failure
// carries the screen.
::testing::AssertionResult SettledOn(Tmux& t, const std::string& text);

// A fresh directory under $TMPDIR (or /tmp), removed with all it holds.
struct TempDir {
    explicit TempDir(const std::string& prefix);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // Writes Bytes (or the table) as Name, making directories on the way;
    // its path.
    std::string Put(const std::string& name, const std::string& bytes) const;
    std::string Put(const std::string& name, const dbfwriter::Table& table) const;
    std::string Path;
};

} // namespace e2e
