#pragma once
// Inside the kit: terminal input turned into PC key words. Pure functions
// and tables, so that the decoding is tested without a terminal.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace screen::keys {

// The keys a terminal reports as a whole (through curses or an escape
// sequence), before they become PC key words.
enum class TermKey : std::uint8_t {
    None,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PgUp,
    PgDn,
    Ins,
    Del,
    CtrlUp,
    CtrlDown,
    CtrlLeft,
    CtrlRight,
    CtrlHome,
    CtrlEnd,
    CtrlPgUp,
    CtrlPgDn,
    CtrlIns,
    CtrlDel,
    AltUp,
    AltDown,
    AltLeft,
    AltRight,
    AltHome,
    AltEnd,
    AltPgUp,
    AltPgDn,
    AltIns,
    AltDel,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    BackTab,
    Enter,
    Backspace,
    PasteStart,
    PasteEnd,
    Count
};

// The PC key word of a terminal key (scan code high, character 0 low, or
// the character for Enter and Backspace); 0 for None and the paste marks.
std::uint16_t KeyWord(TermKey k);
// The PC key word of a typed byte (code page 437): the US-keyboard scan
// code of that key with the byte, scan code 0 above 0x7F.
std::uint16_t CharWord(std::uint8_t c);
// Alt with a typed byte: the key's scan code with character 0 (Alt+digit
// as on a PC, 120 to 131); 0 when the PC has no such word.
std::uint16_t AltWord(std::uint8_t c);
// The key word of a typed Unicode character: the word of its code page 437
// byte (DEL is Backspace); OtherCharacterKey for a character the page
// lacks and for the glyphs of control bytes (a typed "←" is no Esc).
std::uint16_t TypedWord(char32_t c);
// The character of a key word: its byte's (ASCII below 0x80, the code page
// 437 glyph above); 0 for character 0 (cursor keys, Alt) and for
// OtherCharacterKey, whose character only the input knows.
char32_t WordChar(std::uint16_t word);
// The Ctrl and Alt forms of a cursor or editing key; the key itself when
// there is none.
TermKey WithCtrl(TermKey k);
TermKey WithAlt(TermKey k);

// The escape sequences that terminals send for cursor and editing keys,
// with and without Ctrl, that terminfo may lack (xterm, rxvt, screen and
// tmux forms), and the bracketed-paste marks.
struct Sequence {
    std::string_view Bytes;
    TermKey Key;
};
std::span<const Sequence> Sequences();

// One piece of terminal input: a character (a Unicode code point, or a
// byte in a locale that is not UTF-8), a byte as the terminal sent it
// (UTF-8, or with MetaBit a byte of the locale), a whole key, or the end of
// a wait. Bytes are what curses gives: its own UTF-8 decoding stalls on
// the odd bytes of X10 mouse reports, and a report's length is in bytes.
enum class InputKind : std::uint8_t { Char, Byte, Key, Timeout };
struct Input {
    InputKind Kind = InputKind::Timeout;
    char32_t Char = 0;
    TermKey Key = TermKey::None;
};

enum class DecodeState : std::uint8_t { Idle, Escape, Csi, Ss3, Mouse };

// The decoder between two inputs. MetaBit: a byte with the high bit set is
// Alt with the low seven bits (only in a locale that is not UTF-8).
// PasteTyped: the printable characters of a bracketed paste are typed
// (control characters dropped) instead of dropped, for an open prompt.
struct Decoder {
    DecodeState State = DecodeState::Idle;
    bool InPaste = false;
    bool MetaBit = false;
    bool PasteTyped = false;
    std::array<char, 16> Params{};
    std::uint8_t ParamCount = 0;
    std::uint8_t Skip = 0; // bytes of an X10 mouse report still to come
    // How long a lone Esc is waited for after it came: 0 when curses has
    // waited its escape delay already (a poll does not wait inside curses).
    std::uint8_t EscapeWait = 0;
    // A UTF-8 character begun: its bits so far, the bytes it still needs
    // and its length.
    char32_t Partial = 0;
    std::uint8_t Need = 0;
    std::uint8_t Length = 0;
    // The character of the last key word given (see WordChar; the typed
    // character for OtherCharacterKey).
    char32_t Char = 0;
};

// Feeds one input; returns the key word it completes, or 0 while there is
// none yet or the input is dropped (unknown sequences, mouse reports in
// the X10, SGR and urxvt forms, pasted text unless PasteTyped, bytes that
// are no UTF-8).
std::uint16_t Feed(Decoder& d, const Input& in);
// How long the next read may wait, in milliseconds (-1: without limit).
int WaitMs(const Decoder& d);

} // namespace screen::keys
