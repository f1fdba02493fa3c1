// The PC key words and the decoding of terminal input into them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/keys.h"

namespace {

using screen::keys::Decoder;
using screen::keys::Feed;
using screen::keys::Input;
using screen::keys::InputKind;
using screen::keys::TermKey;

Input Char(char32_t c) {
    return {InputKind::Char, c, TermKey::None};
}
Input Key(TermKey k) {
    return {InputKind::Key, 0, k};
}
Input Timeout() {
    return {};
}

// Feeds the bytes of S as characters, then a timeout, and collects the words.
std::vector<std::uint16_t> Decode(const std::string& s, Decoder d = {}) {
    std::vector<std::uint16_t> words;
    for (char c : s)
        if (auto w = Feed(d, Char(static_cast<unsigned char>(c))))
            words.push_back(w);
    if (auto w = Feed(d, Timeout()))
        words.push_back(w);
    return words;
}

std::string Hex(const std::vector<std::uint16_t>& words) {
    std::string s;
    for (auto w : words) {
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
    const Case cases[] = {
        {"lone Esc", "\x1b", "011B "},
        {"Esc twice", "\x1b\x1b", "011B 011B "},
        {"Alt+q", "\x1bq", "1000 "},
        {"Alt+X", "\x1bX", "2D00 "},
        {"Ctrl+q", "\x11", "1011 "},
        {"Backspace as DEL", "\x7f", "0E08 "},
        {"bracketed paste dropped", "\x1b[200~qQxXsS\x1b\r\x1b[201~q", "1071 "},
        {"X10 mouse report", "\x1b[M !!q", "1071 "},
        {"SGR mouse report", "\x1b[<0;10;5Mq", "1071 "},
        {"unknown CSI", "\x1b[99zq", "1071 "},
        {"device attributes", "\x1b[?1;2cQ", "1051 "},
        {"Alt+[ is no Esc", "\x1b[", ""},
        {"unknown SS3", "\x1bOz", ""},
        {"broken sequence", "\x1b[1;\rx", "1C0D 2D78 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(Decode(c.in)), c.words) << c.name;
}

TEST(Feed, WholeKeysFromCurses) {
    Decoder d;
    EXPECT_EQ(Feed(d, Key(TermKey::Up)), 0x4800);
    EXPECT_EQ(Feed(d, Key(TermKey::CtrlPgUp)), 0x8400);
    EXPECT_EQ(Feed(d, Char(0x1b)), 0);
    EXPECT_EQ(Feed(d, Key(TermKey::Up)), 0x9800); // Esc then Up: Alt+Up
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
    EXPECT_EQ(Feed(utf8, Char(U'€')), 0); // not in code page 437: dropped
    Decoder meta;
    meta.MetaBit = true;
    EXPECT_EQ(Feed(meta, Char(0x80 | 'q')), 0x1000);
    EXPECT_EQ(Feed(meta, Char('q')), 0x1071);
}

TEST(Feed, EverySequenceOfTheTableDecodesToItsKey) {
    for (const auto& s : screen::keys::Sequences()) {
        Decoder d;
        auto words = Decode(std::string(s.Bytes), d);
        std::uint16_t want = screen::keys::KeyWord(s.Key);
        std::vector<std::uint16_t> expected;
        if (want != 0)
            expected.push_back(want);
        EXPECT_EQ(Hex(words), Hex(expected)) << s.Bytes.substr(1);
    }
}

TEST(WaitMs, BlocksWhenIdleAndNotAfterALoneEscape) {
    Decoder d;
    EXPECT_EQ(screen::keys::WaitMs(d), -1);
    Feed(d, Char(0x1b));
    EXPECT_EQ(screen::keys::WaitMs(d), 0);
    Feed(d, Char('['));
    EXPECT_GT(screen::keys::WaitMs(d), 0);
}

} // namespace
