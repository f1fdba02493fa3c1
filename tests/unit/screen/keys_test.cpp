// The PC key words and the decoding of terminal input into them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/headless.h"
#include "screen/keys.h"
#include "screen/screen.h"

namespace {

using screen::keys::Decoder;
using screen::keys::Feed;
using screen::keys::Input;
using screen::keys::InputKind;
using screen::keys::TermKey;

Input Char(char32_t c) {
    return {InputKind::Char, c, TermKey::None};
}
// The cast through unsigned char keeps a high byte in 0x80..0xFF: where plain char is signed,
// '\xff' would otherwise widen to 0xFFFFFFFF.
Input Byte(char c) {
    return {InputKind::Byte, static_cast<unsigned char>(c), TermKey::None};
}
Input Key(TermKey k) {
    return {InputKind::Key, 0, k};
}
// A value-initialised Input stands for "nothing came in time", so this relies on the default kind
// being the timeout.
Input Timeout() {
    return {};
}

// The bytes of S as the terminal's input.
std::vector<Input> Bytes(const std::string& s) {
    std::vector<Input> in;
    for (char c : s)
        in.push_back(Byte(c));
    return in;
}

// Takes the left side by value and returns by value, so sums can be chained and a range-for can
// run over the result while the operands' temporaries are already gone.
std::vector<Input> operator+(std::vector<Input> a, const std::vector<Input>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Feeds the inputs, then a timeout, and collects the words; with Chars,
// "word:character" for each.
std::string DecodeInputs(const std::vector<Input>& inputs, Decoder d = {}, bool chars = false) {
    std::string s;
    // Reads d.Char from the same decoder that Feed has just updated. The word is passed as an
    // argument, so Feed has finished before the character is looked at; a second Feed in between
    // would pair the word with the wrong character.
    auto take = [&](std::uint16_t w) {
        // Zero means that the input completed no key: it was swallowed, or it is part of a
        // sequence still being gathered.
        if (w == 0)
            return;
        char buf[24];
        if (chars)
            std::snprintf(buf, sizeof buf, "%04X:%04X ", w, static_cast<unsigned>(d.Char));
        else
            std::snprintf(buf, sizeof buf, "%04X ", w);
        s += buf;
    };
    for (const Input& in : inputs)
        take(Feed(d, in));
    // The closing timeout settles what is still pending. A lone Esc becomes 011B here, since until
    // then it could have begun a sequence.
    take(Feed(d, Timeout()));
    return s;
}

// Feeds the bytes of S, then a timeout, and collects the words.
std::vector<std::uint16_t> Decode(const std::string& s, Decoder d = {}) {
    std::vector<std::uint16_t> words;
    for (const Input& in : Bytes(s) + std::vector<Input>{Timeout()})
        if (auto w = Feed(d, in))
            words.push_back(w);
    return words;
}

std::string Hex(const std::vector<std::uint16_t>& words) {
    std::string s;
    for (auto w : words) {
        // Four hex digits, a space and the terminator take 6 bytes, and a 16-bit word can't print
        // wider.
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04X ", w);
        s += buf;
    }
    return s;
}

TEST(KeyWord, CursorEditingAndFunctionKeys) {
    struct Case {
        TermKey key;
        std::uint16_t word;
    };
    // The high byte is the scan code and the low byte the character: Enter is 1C with 0D, while Up
    // is 48 with 00. Keys that are no keystroke, such as the start of a paste, give 0.
    const Case cases[] = {
        {TermKey::Up, 0x4800},        {TermKey::Down, 0x5000},     {TermKey::Left, 0x4B00},
        {TermKey::Right, 0x4D00},     {TermKey::Home, 0x4700},     {TermKey::End, 0x4F00},
        {TermKey::PgUp, 0x4900},      {TermKey::PgDn, 0x5100},     {TermKey::Ins, 0x5200},
        {TermKey::Del, 0x5300},       {TermKey::F1, 0x3B00},       {TermKey::F10, 0x4400},
        {TermKey::F11, 0x8500},       {TermKey::F12, 0x8600},      {TermKey::CtrlLeft, 0x7300},
        {TermKey::CtrlRight, 0x7400}, {TermKey::CtrlEnd, 0x7500},  {TermKey::CtrlPgDn, 0x7600},
        {TermKey::CtrlHome, 0x7700},  {TermKey::CtrlPgUp, 0x8400}, {TermKey::CtrlUp, 0x8D00},
        {TermKey::CtrlDown, 0x9100},  {TermKey::Enter, 0x1C0D},    {TermKey::Backspace, 0x0E08},
        {TermKey::None, 0},           {TermKey::PasteStart, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screen::keys::KeyWord(c.key), c.word) << "key=" << static_cast<int>(c.key);
}

TEST(CharWord, UsKeyboardScanCodes) {
    struct Case {
        std::uint8_t c;
        std::uint16_t word;
    };
    // Shift and Ctrl change the low byte but not the scan code: 'q', 'Q' and Ctrl+Q (0x11) share
    // scan code 10 and give 1071, 1051 and 1011. A character without a US key, such as 0x82, gets
    // scan code 0.
    const Case cases[] = {
        {0x1B, 0x011B}, {'q', 0x1071},  {'Q', 0x1051},  {'x', 0x2D78},  {'X', 0x2D58},
        {'s', 0x1F73},  {'S', 0x1F53},  {'\r', 0x1C0D}, {' ', 0x3920},  {'1', 0x0231},
        {'0', 0x0B30},  {'a', 0x1E61},  {'z', 0x2C7A},  {'m', 0x326D},  {'/', 0x352F},
        {'?', 0x353F},  {'\t', 0x0F09}, {0x08, 0x0E08}, {0x11, 0x1011}, {0x01, 0x1E01},
        {0x82, 0x0082}, {'~', 0x297E},  {'|', 0x2B7C},  {'p', 0x1970},  {'l', 0x266C},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screen::keys::CharWord(c.c), c.word) << "char=" << int{c.c};
}

TEST(AltWord, ScanCodeWithCharacterZero) {
    struct Case {
        std::uint8_t c;
        std::uint16_t word;
    };
    // Letters keep their scan code and lose the character, so case makes no difference. The digit
    // row moves up by 0x76 instead: '1' goes from 02 to 78, '0' from 0B to 81. Control and high
    // characters have no Alt word and give 0.
    const Case cases[] = {{'q', 0x1000}, {'Q', 0x1000}, {'x', 0x2D00}, {'s', 0x1F00}, {'1', 0x7800},
                          {'9', 0x8000}, {'0', 0x8100}, {'=', 0x8300}, {0x05, 0},     {0x90, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(screen::keys::AltWord(c.c), c.word) << "char=" << int{c.c};
}

TEST(Feed, EscapeSequencesOfTheTerminals) {
    struct Case {
        std::string in;
        std::string words;
    };
    // In the xterm forms the number after the semicolon is the modifier: 5 is Ctrl, 3 is Alt, and
    // 2 is Shift, which here decodes as the plain key. The forms ending in ^ and the lower-case Od
    // and Oc are other terminals' spellings of Ctrl. When adding a case, remember that a \x escape
    // takes in as many hex digits as follow it, so a digit or a letter a to f right after \x1b
    // needs a split literal.
    const Case cases[] = {
        {"\x1b[A", "4800 "},    {"\x1bOB", "5000 "},    {"\x1b[1;5A", "8D00 "},
        {"\x1b[1;5B", "9100 "}, {"\x1b[1;5C", "7400 "}, {"\x1b[1;5D", "7300 "},
        {"\x1b[1;5H", "7700 "}, {"\x1b[1;5F", "7500 "}, {"\x1b[5;5~", "8400 "},
        {"\x1b[6;5~", "7600 "}, {"\x1bOd", "7300 "},    {"\x1bOc", "7400 "},
        {"\x1b[5^", "8400 "},   {"\x1b[6^", "7600 "},   {"\x1b[7^", "7700 "},
        {"\x1b[8^", "7500 "},   {"\x1bO5D", "7300 "},   {"\x1b[1~", "4700 "},
        {"\x1b[4~", "4F00 "},   {"\x1b[7~", "4700 "},   {"\x1b[8~", "4F00 "},
        {"\x1bOP", "3B00 "},    {"\x1b[11~", "3B00 "},  {"\x1b[24~", "8600 "},
        {"\x1b[1;3A", "9800 "}, {"\x1b[1;2A", "4800 "}, {"\x1b[5~\x1b[6~", "4900 5100 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(Decode(c.in)), c.words) << "in=" << c.in.substr(1);
}

TEST(Feed, EscAltAndThingsThatMustNotActAsKeys) {
    struct Case {
        std::string name, in, words;
    };
    // The q after a report checks its length from both sides: eating too little would add words,
    // eating too much would lose the 1071. An X10 report is Esc [ M and three more bytes, whatever
    // their values, so " \xc3\xa9" is a full payload even though two of its bytes form one
    // character. In the broken sequence the CR ends the unfinished CSI and still counts as Enter.
    const Case cases[] = {
        {"lone Esc", "\x1b", "011B "},
        {"Esc twice", "\x1b\x1b", "011B 011B "},
        {"Alt+q", "\x1bq", "1000 "},
        {"Alt+X", "\x1bX", "2D00 "},
        {"Ctrl+q", "\x11", "1011 "},
        {"Backspace as DEL", "\x7f", "0E08 "},
        {"bracketed paste dropped", "\x1b[200~qQxXsS\x1b\r\x1b[201~q", "1071 "},
        {"X10 mouse report", "\x1b[M !!q", "1071 "},
        {"X10, bytes >= 0x80", "\x1b[M \xff\xa0q", "1071 "},
        {"X10, bytes that are UTF-8", "\x1b[M \xc3\xa9q", "1071 "},
        {"X10, UTF-8 cut off", "\x1b[M\xe0\xa0\xe0q", "1071 "},
        {"SGR mouse press", "\x1b[<0;10;5Mq", "1071 "},
        {"SGR mouse release", "\x1b[<0;10;5mq", "1071 "},
        {"SGR mouse, long", "\x1b[<64;1234;5678Mq", "1071 "},
        {"urxvt mouse report", "\x1b[32;10;5Mq", "1071 "},
        {"urxvt, two numbers", "\x1b[1;5Mq", "1071 "},
        {"reports in a row", "\x1b[M !!\x1b[<0;1;1M\x1b[35;9;9Mq", "1071 "},
        {"unknown CSI", "\x1b[99zq", "1071 "},
        {"device attributes", "\x1b[?1;2cQ", "1051 "},
        {"Alt+[ is no Esc", "\x1b[", ""},
        {"unknown SS3", "\x1bOz", ""},
        {"broken sequence", "\x1b[1;\rx", "1C0D 2D78 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(Decode(c.in)), c.words) << c.name;
}

TEST(Feed, MouseReportsSplitAcrossInputs) {
    struct Case {
        std::string name;
        std::vector<Input> in;
        std::string words;
    };
    // The three payload bytes of an X10 report are counted as bytes, not as inputs: a space plus
    // é, which is two bytes in UTF-8, makes three, so the next q is a key. A Backspace key inside
    // the payload counts as one byte too, but Up can't be payload: it ends the report and is
    // delivered. A timeout also ends a report, while pieces without a timeout between them join
    // up.
    const Case cases[] = {
        {"X10 with a character of two bytes", Bytes("\x1b[M ") + std::vector{Char(U'é'), Char('q')},
         "1071 "},
        {"X10 cut by a timeout", Bytes("\x1b[M ") + std::vector{Timeout()} + Bytes("q"), "1071 "},
        {"X10 with a DEL that curses took for Backspace",
         Bytes("\x1b[M#") + std::vector{Key(TermKey::Backspace)} + Bytes("0q"), "1071 "},
        {"X10 cut by a key", Bytes("\x1b[M") + std::vector{Key(TermKey::Up)} + Bytes("q"),
         "4800 1071 "},
        {"SGR in pieces", Bytes("\x1b[<0;1") + Bytes("0;5M") + Bytes("q"), "1071 "},
        {"SGR cut by a timeout", Bytes("\x1b[<0;1") + std::vector{Timeout()} + Bytes("q"), "1071 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeInputs(c.in), c.words) << c.name;
    // With MetaBit a high byte normally means Alt plus a key; inside a mouse report it must stay
    // payload.
    Decoder meta;
    meta.MetaBit = true;
    EXPECT_EQ(DecodeInputs(Bytes("\x1b[M\xa0\xff\xa1q"), meta), "1071 ");
}

TEST(Feed, PastedTextTypedOrDropped) {
    struct Case {
        std::string name;
        std::vector<Input> in;
        std::string typed, dropped;
    };
    // Typed pastes keep printable characters and leave out controls, so a pasted CR can't act as
    // Enter. An Esc inside is dropped too, and the q after it arrives as plain 1071 rather than
    // Alt+q, 1000. An Esc directly before the end marker must not hide that marker. Once a timeout
    // has ended a paste, the following CR and c are ordinary keys in both modes.
    const Case cases[] = {
        {"controls dropped", Bytes("\x1b[200~a\tb\rc\nd\x01\x7f\x1b[201~q"),
         "1E61 3062 2E63 2064 1071 ", "1071 "},
        {"UTF-8", Bytes("\x1b[200~\xc3\xbc\xe2\x82\xac\xc2\x85\x1b[201~"), "0081 FF00 ", ""},
        {"sequences and Esc inside", Bytes("\x1b[200~a\x1b[Ab\x1bq\x1b\x1b[201~"),
         "1E61 3062 1071 ", ""},
        {"no end: the wait ends it", Bytes("\x1b[200~ab") + std::vector{Timeout()} + Bytes("\rc"),
         "1E61 3062 1C0D 2E63 ", "1C0D 2E63 "},
        {"keys from curses",
         std::vector{Key(TermKey::PasteStart), Char('a'), Key(TermKey::Up), Key(TermKey::Enter),
                     Key(TermKey::PasteEnd), Key(TermKey::Up)},
         "1E61 4800 ", "4800 "},
    };
    // The same input runs through both modes, each with a fresh decoder, so no paste state carries
    // over.
    for (const Case& c : cases) {
        Decoder typed;
        typed.PasteTyped = true;
        EXPECT_EQ(DecodeInputs(c.in, typed), c.typed) << c.name;
        EXPECT_EQ(DecodeInputs(c.in), c.dropped) << c.name;
    }
    Decoder meta; // outside UTF-8 a paste's high bytes are left out
    meta.MetaBit = true;
    meta.PasteTyped = true;
    EXPECT_EQ(DecodeInputs(Bytes("\x1b[200~a\xfcz\x1b[201~"), meta), "1E61 2C7A ");
}

TEST(Feed, TypedCharactersAndTheirKeyCharacter) {
    struct Case {
        std::string name, in, words;
    };
    // Each result pairs the word with the Unicode character. U+2190 and U+266A are the code page
    // 437 glyphs at 1B and 0D; turned into those bytes they would act as Esc and Enter, so they
    // come as FF00 with the character beside it. In the last case the stray bytes, the overlong C0
    // AF and the surrogate ED A0 80 yield nothing, and a q that cuts off a started C3 is still
    // read.
    const Case cases[] = {
        {"ASCII", "q", "1071:0071 "},
        {"in code page 437", "\xc3\xbc\xe2\x95\x91", "0081:00FC 00BA:2551 "},
        {"not in code page 437", "\xe2\x82\xac", "FF00:20AC "},
        {"four bytes", "\xf0\x9f\x98\x80", "FF00:1F600 "},
        {"glyph of Esc is no Esc", "\xe2\x86\x90", "FF00:2190 "},
        {"glyph of CR is no Enter", "\xe2\x99\xaa", "FF00:266A "},
        {"no-break space", "\xc2\xa0", "00FF:00A0 "},
        {"Enter, Backspace, Esc", "\r\x7f\x1b", "1C0D:000D 0E08:0008 011B:001B "},
        {"keys without a character", "\x1b[A\x1bq", "4800:0000 1000:0000 "},
        {"C1 control", "\xc2\x85q", "1071:0071 "},
        {"no UTF-8", "\xff\xbf\xc3q\xc0\xafq\xed\xa0\x80q", "1071:0071 1071:0071 1071:0071 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeInputs(Bytes(c.in), {}, true), c.words) << c.name;
    // 0xF1 is 0x80 | 'q', so in this mode it is Alt+q, which carries no character.
    Decoder meta;
    meta.MetaBit = true;
    EXPECT_EQ(DecodeInputs(Bytes("\xf1q"), meta, true), "1000:0000 1071:0071 ");
}

TEST(WordChar, TheCharacterOfAKeyWord) {
    struct Case {
        std::uint16_t word;
        char32_t c;
    };
    // The low byte is read as code page 437, except that controls stay controls: 0D gives CR, not
    // its glyph. FF00 gives 0, as the word alone can't say which character was typed; that has to
    // come from the decoder.
    const Case cases[] = {{0x1071, U'q'},      {0x0081, U'ü'}, {0x00BA, U'║'},
                          {0x4800, 0},         {0x1000, 0},    {0x1C0D, 0x0D},
                          {0x00FF, U'\u00A0'}, {0xFF00, 0},    {0x011B, 0x1B}};
    for (const Case& c : cases)
        EXPECT_EQ(screen::keys::WordChar(c.word), c.c) << std::hex << c.word;
}

TEST(HeadlessKeys, PollsTextAndTheEscWhenEmpty) {
    // The key queue is shared by the whole process, so keys left by another test would be polled
    // first here.
    screen::headless::ClearKeys();
    EXPECT_EQ(screen::PollKeyCode(0), 0);
    screen::headless::PushText(U"qü€\r\u0085");
    screen::headless::PushKeys({0x4800});
    struct Want {
        std::uint16_t word;
        char32_t c;
    };
    // U+0085 was pushed between the CR and 4800 but has no entry, since C1 controls yield no key.
    for (Want w : {Want{0x1071, U'q'}, Want{0x0081, U'ü'}, Want{screen::OtherCharacterKey, U'€'},
                   Want{0x1C0D, 0x0D}, Want{0x4800, 0}}) {
        // The poll has to come first: KeyCharacter tells the character of the key last taken.
        EXPECT_EQ(screen::PollKeyCode(0), w.word);
        EXPECT_EQ(screen::KeyCharacter(), w.c) << std::hex << w.word;
    }
    EXPECT_EQ(screen::PollKeyCode(50), 0);
    // On an empty queue a poll returns 0, but a blocking read returns Esc, so code waiting for a
    // key doesn't hang in a test.
    EXPECT_EQ(screen::ReadKeyCode(), 0x011B);
    EXPECT_EQ(screen::KeyCharacter(), 0x1B);
    screen::SetPasteTyped(true);
    EXPECT_TRUE(screen::headless::PasteTyped());
    screen::SetPasteTyped(false);
    EXPECT_FALSE(screen::headless::PasteTyped());
}

TEST(Feed, WholeKeysFromCurses) {
    Decoder d;
    EXPECT_EQ(Feed(d, Key(TermKey::Up)), 0x4800);
    EXPECT_EQ(Feed(d, Key(TermKey::CtrlPgUp)), 0x8400);
    // Esc returns 0 because it is held back until the next input shows whether it stands alone.
    EXPECT_EQ(Feed(d, Char(0x1b)), 0);
    EXPECT_EQ(Feed(d, Key(TermKey::Up)), 0x9800); // Esc then Up: Alt+Up
    // PasteTyped is off by default, so characters and whole keys are swallowed until PasteEnd.
    EXPECT_EQ(Feed(d, Key(TermKey::PasteStart)), 0);
    EXPECT_EQ(Feed(d, Char('q')), 0);
    EXPECT_EQ(Feed(d, Key(TermKey::Down)), 0);
    EXPECT_EQ(Feed(d, Key(TermKey::PasteEnd)), 0);
    EXPECT_EQ(Feed(d, Char('q')), 0x1071);
}

TEST(Feed, CharactersByLocale) {
    Decoder utf8;
    EXPECT_EQ(Feed(utf8, Char(U'é')), 0x0082);
    EXPECT_EQ(Feed(utf8, Char(U'║')), 0x00BA);
    EXPECT_EQ(Feed(utf8, Char(U'€')), screen::OtherCharacterKey); // not in code page 437
    EXPECT_EQ(utf8.Char, U'€');
    Decoder meta;
    meta.MetaBit = true;
    // The value is 0xF1, which a UTF-8 decoder would take as the character ñ; MetaBit makes it
    // Alt+q.
    EXPECT_EQ(Feed(meta, Char(0x80 | 'q')), 0x1000);
    EXPECT_EQ(Feed(meta, Char('q')), 0x1071);
}

TEST(Feed, EverySequenceOfTheTableDecodesToItsKey) {
    for (const auto& s : screen::keys::Sequences()) {
        Decoder d;
        auto words = Decode(std::string(s.Bytes), d);
        std::uint16_t want = screen::keys::KeyWord(s.Key);
        std::vector<std::uint16_t> expected;
        // Entries whose key has no word, such as paste markers, must decode to nothing at all, not
        // to a 0 in the list.
        if (want != 0)
            expected.push_back(want);
        EXPECT_EQ(Hex(words), Hex(expected)) << s.Bytes.substr(1);
    }
}

TEST(WaitMs, BlocksWhenIdleAndNotAfterALoneEscape) {
    Decoder d;
    // -1 means wait without limit, which is right only while nothing is pending: a held Esc needs
    // a timeout to be delivered.
    EXPECT_EQ(screen::keys::WaitMs(d), -1);
    Feed(d, Char(0x1b));
    EXPECT_EQ(screen::keys::WaitMs(d), 0); // curses has waited its escape delay
    d.EscapeWait = 25;                     // not in a poll
    EXPECT_EQ(screen::keys::WaitMs(d), 25);
    Feed(d, Char('['));
    EXPECT_GT(screen::keys::WaitMs(d), 0);
    Feed(d, Char('M')); // the rest of an X10 mouse report is waited for
    EXPECT_GT(screen::keys::WaitMs(d), 0);
}

} // namespace
