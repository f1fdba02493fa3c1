// The screen kit on real terminals: key words, colours, the three endings
// and the terminal given back after signals, through the kit's demo program.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tmux_harness.h"

namespace {

using e2e::Rendition;
using e2e::Tmux;

const char* const Terms[] = {"tmux-256color", "xterm-256color", "screen", "linux"};

// The last key word the demo echoed, once its count reaches N; -1 if not.
int WaitForKey(Tmux& t, int n) {
    std::string want = "KEY #" + std::to_string(n) + " = ";
    if (!t.WaitFor(want, 5000))
        return -1;
    std::string s = t.Screen();
    auto at = s.find(want);
    return std::stoi(s.substr(at + want.size(), 4), nullptr, 16);
}

// The key word and character the demo echoed as its key N, "FF00 U+20AC".
std::string KeyWithChar(Tmux& t, int n) {
    std::string want = "KEY #" + std::to_string(n) + " = ";
    if (!t.WaitFor(want, 5000))
        return "none";
    std::string s = t.Screen();
    std::string rest = s.substr(s.find(want) + want.size());
    return rest.substr(0, rest.find("  "));
}

// A number the demo shows after Label ("EMPTY POLLS: "); -1 when not shown.
long long ShownNumber(Tmux& t, const std::string& label) {
    std::string s = t.Screen();
    auto at = s.find(label);
    return at == std::string::npos ? -1 : std::stoll(s.substr(at + label.size()));
}

// Sends raw bytes, given in hexadecimal ("1b 5b 4d"), as the terminal would.
void SendBytes(Tmux& t, const std::string& hex) {
    std::vector<std::string> args = {"send-keys", "-t", "0", "-H"};
    std::istringstream in(hex);
    for (std::string b; in >> b;)
        args.push_back(b);
    t.Command(args);
}

void Paste(Tmux& t, const std::string& text) {
    t.Command({"set-buffer", text});
    t.Command({"paste-buffer", "-p", "-t", "0"}); // bracketed, as the kit asked for
}

// The prompt row of the demo's prompt mode, without its trailing blanks.
std::string PromptText(Tmux& t) {
    std::vector<std::string> rows = e2e::Lines(t.Screen());
    return rows.size() >= 25 ? rows[24] : "";
}

int DemoPid(Tmux& t) {
    std::smatch m;
    std::string s = t.Screen();
    static const std::regex pid("PID ([0-9]+)");
    return std::regex_search(s, m, pid) ? std::stoi(m[1]) : -1;
}

// Normal screen, cursor visible, echo and line mode back.
void ExpectTerminalUsable(Tmux& t, const std::string& ctx) {
    e2e::ExpectTerminalGivenBack(t, ctx);
    std::string stty = t.RunInShell("stty -a");
    static const std::regex echoOn("(^|\\s)echo(\\s|$)");
    static const std::regex lineMode("(^|\\s)icanon(\\s|$)");
    EXPECT_TRUE(std::regex_search(stty, echoOn)) << ctx << "\n" << stty;
    EXPECT_TRUE(std::regex_search(stty, lineMode)) << ctx << "\n" << stty;
}

class KitKeys : public ::testing::TestWithParam<const char*> {};

TEST_P(KitKeys, EveryKeyOfTheTablesArrivesAsItsPcKeyWord) {
    struct Case {
        const char* name;
        int word;
    };
    const Case cases[] = {
        {"Up", 0x4800},     {"Down", 0x5000},   {"Left", 0x4B00},    {"Right", 0x4D00},
        {"Home", 0x4700},   {"End", 0x4F00},    {"PPage", 0x4900},   {"NPage", 0x5100},
        {"C-Up", 0x8D00},   {"C-Down", 0x9100}, {"C-Left", 0x7300},  {"C-Right", 0x7400},
        {"C-Home", 0x7700}, {"C-End", 0x7500},  {"C-PPage", 0x8400}, {"C-NPage", 0x7600},
        {"Escape", 0x011B}, {"q", 0x1071},      {"Q", 0x1051},       {"x", 0x2D78},
        {"X", 0x2D58},      {"s", 0x1F73},      {"S", 0x1F53},
    };
    Tmux t;
    t.Start(e2e::KitDemoPath() + " --echo", GetParam());
    ASSERT_TRUE(t.WaitFor("Echo mode")) << t.Screen();
    int n = 0;
    std::vector<int> words;
    for (const Case& c : cases) {
        t.Keys({c.name});
        int word = WaitForKey(t, ++n);
        EXPECT_EQ(word, c.word) << "TERM=" << GetParam() << " key=" << c.name;
        words.push_back(c.word);
    }
    // Keys outside the tables arrive as words that are none of those.
    for (const char* other : {"F1", "M-q", "C-q"}) {
        t.Keys({other});
        int word = WaitForKey(t, ++n);
        EXPECT_NE(word, -1) << "TERM=" << GetParam() << " key=" << other;
        EXPECT_EQ(std::count(words.begin(), words.end(), word), 0)
            << "TERM=" << GetParam() << " key=" << other << " word=" << std::hex << word;
    }
    t.Keys({"F10"});
    EXPECT_EQ(t.WaitExit(), 0) << t.Screen();
}

INSTANTIATE_TEST_SUITE_P(Terms, KitKeys, ::testing::ValuesIn(Terms));

// Mouse reports as a terminal sends them when an earlier program left mouse
// tracking on: nothing of them is a key, neither to a blocking read nor to
// the polls of a search with a prompt open; curses' own mouse key (kmous)
// takes none of their bytes.
class KitMouse : public ::testing::TestWithParam<const char*> {};

TEST_P(KitMouse, ReportsInEveryFormAreNoKeys) {
    const char* const reports[] = {
        "1b 5b 4d 20 21 21",             // X10 press at 1,1
        "1b 5b 4d 23 7f 30",             // X10 release
        "1b 5b 4d 20 ff a0",             // X10 beyond column 95: bytes >= 0x80
        "1b 5b 4d 20 c3 a9",             // X10 bytes that read as UTF-8
        "1b 5b 4d 20 e0 a0",             // X10 bytes that begin UTF-8 and break off
        "1b 5b 3c 30 3b 31 30 3b 35 4d", // SGR press
        "1b 5b 3c 30 3b 31 30 3b 35 6d", // SGR release
        "1b 5b 3c 36 34 3b 31 3b 31 4d", // SGR wheel
        "1b 5b 33 32 3b 31 30 3b 35 4d", // urxvt
    };
    for (const char* mode : {"--echo", "--prompt"}) {
        SCOPED_TRACE(std::string("TERM=") + GetParam() + " " + mode);
        Tmux t;
        t.Start(e2e::KitDemoPath() + " " + mode, GetParam());
        ASSERT_TRUE(t.WaitFor(" mode: ")) << t.Screen();
        int n = 0;
        if (std::string(mode) == "--prompt") {
            t.Keys({"F2"}); // typed paste on, as with a prompt open
            ASSERT_EQ(WaitForKey(t, ++n), 0x3C00) << t.Screen();
        }
        for (const char* r : reports)
            SendBytes(t, r);
        t.Keys({"Down"});
        EXPECT_EQ(WaitForKey(t, ++n), 0x5000) << t.Screen();
        EXPECT_EQ(t.Screen().find("KEY #" + std::to_string(n + 1)), std::string::npos)
            << t.Screen();
        if (std::string(mode) == "--prompt") {
            EXPECT_EQ(PromptText(t), "Find:") << t.Screen();
        }
        t.Keys({"F10"});
        EXPECT_EQ(t.WaitExit(), 0) << t.Screen();
    }
}

INSTANTIATE_TEST_SUITE_P(Terms, KitMouse, ::testing::ValuesIn(Terms));

// A long search polls between its steps: a poll finds no key when nothing
// was typed, and a lone Esc comes as a key from a later poll.
TEST(KitPoll, NoKeyWhenNothingIsTypedAndEscFromALaterPoll) {
    Tmux t;
    t.Start(e2e::KitDemoPath() + " --prompt");
    ASSERT_TRUE(t.WaitFor("EMPTY POLLS: ")) << t.Screen();
    long long before = ShownNumber(t, "EMPTY POLLS: ");
    ASSERT_TRUE(t.WaitFor("EMPTY POLLS: " + std::to_string(before + 100))) << t.Screen();
    EXPECT_EQ(t.Screen().find("KEY #"), std::string::npos) << t.Screen();
    // A lone Esc comes from a later poll, the decoder having waited for the
    // rest of a sequence across polls. (How soon is the benchmarks' to say.)
    for (int n = 1; n <= 3; ++n) {
        t.Keys({"Escape"});
        ASSERT_EQ(KeyWithChar(t, n), "011B U+001B") << t.Screen();
    }
    t.Keys({"F10"});
    EXPECT_EQ(t.WaitExit(), 0) << t.Screen();
}

// Pasted text is dropped until a prompt asks for it; then its characters
// are typed into the prompt, its control characters left out.
TEST(KitPaste, DroppedUntilAPromptAsksThenTypedWithoutControls) {
    Tmux t;
    t.Start(e2e::KitDemoPath() + " --prompt");
    ASSERT_TRUE(t.WaitFor("PASTE: DROPPED")) << t.Screen();
    Paste(t, "qQxX\x1b");
    t.Keys({"F2"});
    ASSERT_EQ(WaitForKey(t, 1), 0x3C00) << t.Screen();
    ASSERT_TRUE(t.WaitFor("PASTE: TYPED")) << t.Screen();
    EXPECT_EQ(PromptText(t), "Find:") << t.Screen();
    Paste(t, "ab\tc\rd\x01\x1bé€\n");
    EXPECT_EQ(KeyWithChar(t, 7), "FF00 U+20AC") << t.Screen();
    EXPECT_EQ(PromptText(t), "Find: abcdé€") << t.Screen();
    t.Keys({"F2"});
    ASSERT_TRUE(t.WaitFor("PASTE: DROPPED")) << t.Screen();
    Paste(t, "zz");
    t.Keys({"Down"});
    EXPECT_EQ(WaitForKey(t, 9), 0x5000) << t.Screen();
    EXPECT_EQ(t.Screen().find("KEY #10"), std::string::npos) << t.Screen();
    EXPECT_EQ(PromptText(t), "Find: abcdé€") << t.Screen();
    t.Keys({"F10"});
    EXPECT_EQ(t.WaitExit(), 0) << t.Screen();
}

// Typed characters: those code page 437 has give their byte's word, the
// others OtherCharacterKey; KeyCharacter tells which character each was,
// and a typed glyph of a control byte ("←") is no Esc.
TEST(KitTyping, CharactersCodePage437LacksComeAsOtherCharacterKey) {
    struct Case {
        const char* text;
        const char* key;
    };
    const Case cases[] = {
        {"€", "FF00 U+20AC"},
        {"ü", "0081 U+00FC"},
        {"←", "FF00 U+2190"},
        {"q", "1071 U+0071"},
    };
    Tmux t;
    t.Start(e2e::KitDemoPath() + " --prompt");
    ASSERT_TRUE(t.WaitFor("Prompt mode")) << t.Screen();
    int n = 0;
    for (const Case& c : cases) {
        t.Type(c.text);
        EXPECT_EQ(KeyWithChar(t, ++n), c.key) << c.text;
    }
    EXPECT_EQ(PromptText(t), "Find: €ü←q") << t.Screen();
    t.Keys({"F10"});
    EXPECT_EQ(t.WaitExit(), 0) << t.Screen();
}

TEST(KitInput, PastedTextAndUnknownSequencesAreNoKeys) {
    Tmux t;
    t.Start(e2e::KitDemoPath() + " --echo");
    ASSERT_TRUE(t.WaitFor("Echo mode")) << t.Screen();
    t.Command({"set-buffer", "qQxXsS\x1b"});
    t.Command({"paste-buffer", "-p", "-t", "0"}); // bracketed, as the kit asked for
    t.Type("\x1b[99z\x1b[?1;2c\x1b[<0;10;5M");
    t.Keys({"Down"});
    EXPECT_EQ(WaitForKey(t, 1), 0x5000) << t.Screen();
    EXPECT_EQ(t.Screen().find("KEY #2"), std::string::npos) << t.Screen();
    t.Keys({"F10"});
    EXPECT_EQ(t.WaitExit(), 0);
}

// Ctrl+Z gives the terminal back to the shell; `fg` brings the screen back
// as it was, with pasted text still dropped, twice in a row. (The shell
// echoes the stopped job's status at once; the demo's own end shows as the
// status of the last `fg`.)
TEST(KitSuspend, CtrlZGivesTheTerminalBackAndFgBringsTheScreenBack) {
    Tmux t;
    t.Start(e2e::KitDemoPath() + " --echo");
    ASSERT_TRUE(t.WaitFor("Echo mode")) << t.Screen();
    t.Keys({"Down"});
    ASSERT_EQ(WaitForKey(t, 1), 0x5000) << t.Screen();
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        t.Keys({"C-z"});
        ASSERT_TRUE(t.WaitFor("Stopped")) << t.Screen();
        EXPECT_EQ(t.PaneFormat("alternate_on"), "0");
        t.Type(round == 1 ? "clear; fg" : "clear; fg; echo \"FG:$?\"");
        t.Keys({"Enter"});
        ASSERT_TRUE(t.WaitFor("Echo mode")) << t.Screen();
        EXPECT_NE(t.Screen().find("KEY #1 = 5000"), std::string::npos) << t.Screen();
        t.Command({"set-buffer", "qQxX\x1b"});
        t.Command({"paste-buffer", "-p", "-t", "0"});
    }
    t.Keys({"Up"});
    EXPECT_EQ(WaitForKey(t, 2), 0x4800) << t.Screen();
    EXPECT_EQ(t.Screen().find("KEY #3"), std::string::npos) << t.Screen();
    t.Keys({"F10"});
    EXPECT_TRUE(t.WaitFor("FG:0")) << t.Screen();
}

TEST(KitColours, AttributesShowInTheirTerminalColours) {
    struct Case {
        const char* term;
        int col;
        Rendition want;
    };
    const Case cases[] = {
        {"tmux-256color", 2, {11, 4, false, false, false}},   // 0x1E yellow on blue
        {"tmux-256color", 12, {0, 6, false, false, false}},   // 0x30 black on cyan
        {"tmux-256color", 22, {15, 2, false, false, false}},  // 0x2F bright white on green
        {"tmux-256color", 32, {3, 6, false, false, false}},   // 0x36 brown on cyan
        {"tmux-256color", 42, {11, 6, false, false, false}},  // 0x3E yellow on cyan
        {"tmux-256color", 52, {-1, -1, false, false, false}}, // 0x07 default colours
        {"screen", 2, {3, 4, true, false, false}},            // 8 colours: bright is bold
        {"screen", 22, {7, 2, true, false, false}},
        {"screen", 52, {-1, -1, false, false, false}},
    };
    std::string term;
    std::unique_ptr<Tmux> t;
    for (const Case& c : cases) {
        if (term != c.term) {
            if (t) {
                t->Keys({"x"});
                t->WaitExit();
            }
            t = std::make_unique<Tmux>();
            t->Start(e2e::KitDemoPath(), c.term);
            ASSERT_TRUE(e2e::SettledOn(*t, "Kit demo: full screen"));
            term = c.term;
        }
        EXPECT_EQ(e2e::Describe(t->Colours(2, c.col)), e2e::Describe(c.want))
            << "TERM=" << c.term << " col=" << c.col;
    }
    // The glyphs of code page 437.
    EXPECT_NE(t->Screen().find("►◄↑↓→←║╔═╗░▒▓█éß"), std::string::npos) << t->Screen();
}

struct EndingCase {
    const char* key;
    const char* name;
};

class KitEndings : public ::testing::TestWithParam<EndingCase> {};

TEST_P(KitEndings, NormalScreenAfterwards) {
    const EndingCase& c = GetParam();
    Tmux t;
    t.Start(e2e::KitDemoPath());
    ASSERT_TRUE(t.WaitFor("Kit demo: full screen")) << t.Screen();
    t.Keys({"Down"});
    ASSERT_TRUE(t.WaitFor("KEY #1 = 5000"));
    t.Keys({c.key});
    ASSERT_EQ(t.WaitExit(), 0) << c.name << "\n" << t.Screen();
    std::vector<std::string> rows = t.Rows();
    std::string screen = t.NormalScreen();
    auto rowOf = [&rows](const std::string& text) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].find(text) != std::string::npos)
                return static_cast<int>(i) + 1;
        return 0;
    };
    std::string name = c.name;
    if (name == "keep") {
        // The page from its top row down to the cursor row, in its colours,
        // below the banner and above the shell's next line.
        int title = rowOf("Kit demo: full screen");
        ASSERT_GT(title, 0) << screen;
        EXPECT_GT(title, rowOf("Kit demo banner")) << screen;
        EXPECT_EQ(rowOf(" 1E yl/bl  30 bk/cy"), title + 1) << screen;
        EXPECT_EQ(rowOf("KEY #2 = 011B"), title + 9) << screen;
        EXPECT_EQ(rowOf("EXIT:0"), title + 11) << screen; // the blank cursor row left out
        EXPECT_EQ(e2e::Describe(t.Colours(title + 1, 2)), e2e::Describe({11, 4}));
        EXPECT_EQ(e2e::Describe(t.Colours(title, 1)), e2e::Describe({0, 6}));
        EXPECT_EQ(e2e::Describe(t.Colours(title + 11, 1)), e2e::Describe({})) << "colours reset";
    } else if (name == "clear") {
        EXPECT_EQ(rowOf("EXIT:0"), 1) << screen;
        EXPECT_EQ(rowOf("Kit demo"), 0) << screen;
    } else {
        // As it was at the take-over: command line, banner, then the shell.
        int banner = rowOf("Kit demo banner");
        ASSERT_GT(banner, 0) << screen;
        EXPECT_EQ(rowOf("kitdemo; echo"), banner - 2) << screen;
        EXPECT_EQ(rowOf("EXIT:0"), banner + 2) << screen;
        EXPECT_EQ(rowOf("full screen"), 0) << screen;
        // Text before the take-over is code page 437 shown in the locale.
        EXPECT_EQ(rowOf("Kit demo banner ►║é"), banner) << screen;
    }
    ExpectTerminalUsable(t, name);
}

INSTANTIATE_TEST_SUITE_P(Keys, KitEndings,
                         ::testing::Values(EndingCase{"Escape", "keep"}, EndingCase{"q", "clear"},
                                           EndingCase{"x", "restore"}),
                         [](const auto& p) { return std::string(p.param.name); });

// TERM=linux has no alternate screen: the page is drawn on the normal
// screen, so Esc leaves it there once with the shell below it, and X puts
// back the grid's copy of the start screen (the banner) at the top.
TEST(KitEndingsWithoutAlternateScreen, KeepAndRestoreDrawEachRowOnce) {
    struct Case {
        const char* key;
        const char* name;
    };
    for (Case c : {Case{"Escape", "keep"}, Case{"x", "restore"}}) {
        Tmux t;
        t.Start(e2e::KitDemoPath(), "linux");
        ASSERT_TRUE(t.WaitFor("Kit demo: full screen")) << t.Screen();
        t.Keys({c.key});
        ASSERT_EQ(t.WaitExit(), 0) << c.name << "\n" << t.Screen();
        std::vector<std::string> rows = e2e::Lines(t.Screen());
        auto count = [&rows](const std::string& text) {
            int n = 0;
            for (const std::string& r : rows)
                n += r.find(text) != std::string::npos ? 1 : 0;
            return n;
        };
        if (std::string(c.name) == "keep") {
            EXPECT_EQ(count("Kit demo: full screen"), 1) << t.Screen();
            EXPECT_EQ(rows[0].find("Kit demo: full screen"), 0u) << t.Screen();
        } else {
            EXPECT_EQ(count("full screen"), 0) << t.Screen();
            EXPECT_EQ(count("Kit demo banner"), 1) << t.Screen();
        }
        EXPECT_EQ(count("EXIT:0"), 1) << t.Screen();
        ExpectTerminalUsable(t, c.name);
    }
}

// A terminal that cannot place the cursor shows no page: one line, exit 1.
TEST(KitTakeOver, RefusedOnATerminalThatCannotPlaceTheCursor) {
    Tmux t;
    t.Start(e2e::KitDemoPath(), "dumb");
    EXPECT_EQ(t.WaitExit(), 1) << t.Screen();
    EXPECT_NE(t.NormalScreen().find("Needs a terminal."), std::string::npos) << t.Screen();
}

TEST(KitTakeOver, RefusedWithoutATerminalTouchingNothing) {
    struct Case {
        const char* redirect;
        const char* shown; // what the screen shows of the program
    };
    for (Case c : {Case{" </dev/null", "Needs a terminal."}, Case{" >/dev/null", ""}}) {
        Tmux t;
        t.Start(e2e::KitDemoPath() + c.redirect);
        EXPECT_EQ(t.WaitExit(), 1) << c.redirect << "\n" << t.Screen();
        EXPECT_EQ(t.PaneFormat("alternate_on"), "0") << c.redirect;
        std::string screen = t.NormalScreen();
        EXPECT_EQ(screen.find("full screen"), std::string::npos) << c.redirect << "\n" << screen;
        if (*c.shown != 0) {
            EXPECT_NE(screen.find(c.shown), std::string::npos) << c.redirect << "\n" << screen;
        } else {
            EXPECT_EQ(screen.find("Kit demo banner"), std::string::npos) << c.redirect;
        }
    }
}

TEST(KitSignals, TerminalIsUsableAfterSigtermCtrlCAndSigsegv) {
    struct Case {
        const char* name;
        int exitCode; // -1: any failure code
    };
    for (Case c :
         {Case{"SIGTERM", 128 + SIGTERM}, Case{"Ctrl+C", 128 + SIGINT}, Case{"SIGSEGV", -1}}) {
        Tmux t;
        t.Start(e2e::KitDemoPath());
        ASSERT_TRUE(t.WaitFor("Kit demo: full screen")) << t.Screen();
        if (std::string(c.name) == "SIGTERM") {
            int pid = DemoPid(t);
            ASSERT_GT(pid, 0) << t.Screen();
            ::kill(pid, SIGTERM);
        } else {
            t.Keys({std::string(c.name) == "Ctrl+C" ? "C-c" : "k"});
        }
        int code = t.WaitExit();
        if (c.exitCode >= 0)
            EXPECT_EQ(code, c.exitCode) << c.name;
        else
            EXPECT_GT(code, 0) << c.name;
        // Given back as for "X": the full screen is gone, the banner stays.
        std::string screen = t.NormalScreen();
        EXPECT_EQ(screen.find("full screen"), std::string::npos) << c.name << "\n" << screen;
        EXPECT_NE(screen.find("Kit demo banner"), std::string::npos) << c.name << "\n" << screen;
        ExpectTerminalUsable(t, c.name);
    }
}

} // namespace
