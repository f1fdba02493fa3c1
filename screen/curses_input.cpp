// The curses presenter's input: curses keys and bytes through the key
// decoder, the waits of a poll and of a lone Esc, and the bytes of standard
// input before the take-over.
#include "screen/present.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <poll.h>
#include <unistd.h>

#include "screen/curses_internal.h"
#include "screen/keys.h"

namespace screen::present {

namespace {

using keys::TermKey;

// Our own curses key codes for the sequences of keys::Sequences(): far
// above the codes curses gives to the terminfo keys.
constexpr int KeyCodeBase = 0x2000;
// How long a lone Esc is waited for, for the rest of a key's sequence.
constexpr int EscDelayMs = 25;

keys::Decoder Decoder{};
using Clock = std::chrono::steady_clock;
// When the decoder last had input: the waits of its states count from then.
Clock::time_point LastInput{};
bool PasteTypedMode = false;
char32_t LastChar = 0;
// The escape delay curses has now: EscDelayMs for a wait without limit, 0
// for a poll, whose Esc the decoder waits for instead (across polls).
int CursesEscDelay = EscDelayMs;

struct CursesKey {
    int Code;
    TermKey Key;
};
constexpr std::array<CursesKey, 18> CursesKeys = {{
    {KEY_UP, TermKey::Up},
    {KEY_DOWN, TermKey::Down},
    {KEY_LEFT, TermKey::Left},
    {KEY_RIGHT, TermKey::Right},
    {KEY_HOME, TermKey::Home},
    {KEY_END, TermKey::End},
    {KEY_PPAGE, TermKey::PgUp},
    {KEY_NPAGE, TermKey::PgDn},
    {KEY_IC, TermKey::Ins},
    {KEY_DC, TermKey::Del},
    {KEY_BTAB, TermKey::BackTab},
    {KEY_ENTER, TermKey::Enter},
    {KEY_BACKSPACE, TermKey::Backspace},
    {KEY_A1, TermKey::Home},
    {KEY_A3, TermKey::PgUp},
    {KEY_C1, TermKey::End},
    {KEY_C3, TermKey::PgDn},
    {KEY_SHOME, TermKey::Home},
}};

// The modified keys that terminfo names (curses gives them codes of its own).
struct NamedKey {
    std::string_view Name;
    TermKey Key;
};
constexpr std::array<NamedKey, 20> NamedKeys = {{
    {"kUP5", TermKey::CtrlUp},     {"kDN5", TermKey::CtrlDown},  {"kLFT5", TermKey::CtrlLeft},
    {"kRIT5", TermKey::CtrlRight}, {"kHOM5", TermKey::CtrlHome}, {"kEND5", TermKey::CtrlEnd},
    {"kPRV5", TermKey::CtrlPgUp},  {"kNXT5", TermKey::CtrlPgDn}, {"kIC5", TermKey::CtrlIns},
    {"kDC5", TermKey::CtrlDel},    {"kUP3", TermKey::AltUp},     {"kDN3", TermKey::AltDown},
    {"kLFT3", TermKey::AltLeft},   {"kRIT3", TermKey::AltRight}, {"kHOM3", TermKey::AltHome},
    {"kEND3", TermKey::AltEnd},    {"kPRV3", TermKey::AltPgUp},  {"kNXT3", TermKey::AltPgDn},
    {"kIC3", TermKey::AltIns},     {"kDC3", TermKey::AltDel},
}};

void DefineKeys() {
    for (const keys::Sequence& s : keys::Sequences()) {
        std::array<char, 16> seq{};
        std::copy(s.Bytes.begin(), s.Bytes.end(), seq.begin());
        define_key(seq.data(), 0); // drop a terminfo binding of the same bytes
        define_key(seq.data(), KeyCodeBase + static_cast<int>(s.Key));
    }
    // Mouse reports come to the decoder whole, which drops them: curses'
    // own mouse key (kmous: ESC [ M or ESC [ <) would take a report's first
    // bytes as KEY_MOUSE and leave the rest to be read as typed keys.
    const char* mouse = Capability("kmous");
    if (mouse != nullptr)
        define_key(mouse, 0);
}

// Milliseconds from Now until T, rounded up; 0 when it has come.
int MsUntil(Clock::time_point t, Clock::time_point now) {
    if (t <= now)
        return 0;
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(t - now).count();
    return static_cast<int>(std::min<long long>((us + 999) / 1000, INT_MAX));
}

std::uint16_t Deliver(std::uint16_t word, char32_t c) {
    LastChar = c;
    return word;
}

// Before the take-over: a byte of standard input as it comes.
std::uint16_t ReadByteKey(int waitMs) {
    if (waitMs >= 0) {
        pollfd p{};
        p.fd = STDIN_FILENO;
        p.events = POLLIN;
        int r;
        do
            r = ::poll(&p, 1, waitMs);
        while (r < 0 && errno == EINTR);
        if (r == 0)
            return 0;
    }
    unsigned char b = 0;
    ssize_t n;
    do
        n = ::read(STDIN_FILENO, &b, 1);
    while (n < 0 && errno == EINTR);
    std::uint16_t word = n == 1 ? keys::CharWord(b) : EscWord;
    return Deliver(word, keys::WordChar(word));
}

TermKey FromCurses(int code) {
    if (code >= KeyCodeBase && code < KeyCodeBase + static_cast<int>(TermKey::Count))
        return static_cast<TermKey>(code - KeyCodeBase);
    for (const CursesKey& k : CursesKeys)
        if (k.Code == code)
            return k.Key;
    if (code >= KEY_F0 + 1 && code <= KEY_F0 + 12)
        return static_cast<TermKey>(static_cast<int>(TermKey::F1) + code - KEY_F0 - 1);
    const char* name = keyname(code);
    if (name != nullptr)
        for (const NamedKey& k : NamedKeys)
            if (k.Name == name)
                return k.Key;
    return TermKey::None;
}

} // namespace

void StartInput() {
    set_escdelay(EscDelayMs);
    CursesEscDelay = EscDelayMs;
    DefineKeys();
    Decoder = {};
    Decoder.MetaBit = !Utf8;
    Decoder.PasteTyped = PasteTypedMode;
    LastInput = Clock::now();
}

// Bytes and curses keys go to the decoder until it gives a word. The waits
// of the decoder's states (the rest of a sequence, the end of a paste)
// count from its last input, so that they run on across polls: a lone Esc
// that a poll has read comes as a key on a later poll at the latest.
std::uint16_t ReadKey(int waitMs) {
    if (!Taken)
        return ReadByteKey(waitMs);
    const bool limited = waitMs >= 0;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(limited ? waitMs : 0);
    int failures = 0;
    for (;;) {
        RehookStop();
        Clock::time_point now = Clock::now();
        const int stateWait = keys::WaitMs(Decoder);
        const Clock::time_point stateEnd = LastInput + std::chrono::milliseconds(stateWait);
        int wait = stateWait < 0 ? -1 : MsUntil(stateEnd, now);
        if (limited && (wait < 0 || MsUntil(deadline, now) < wait))
            wait = MsUntil(deadline, now);
        // A poll takes only what is there, also after an Esc; whole
        // sequences come at once and curses still makes keys of them.
        const int escDelay = limited ? 0 : EscDelayMs;
        if (escDelay != CursesEscDelay) {
            set_escdelay(escDelay);
            CursesEscDelay = escDelay;
        }
        // Bytes, not wide characters: curses' UTF-8 decoding stalls on the
        // odd bytes of X10 mouse reports.
        wtimeout(stdscr, wait);
        int ch = wgetch(stdscr);
        now = Clock::now();
        keys::Input in;
        if (ch == ERR) {
            if (stateWait >= 0 && now >= stateEnd) {
                in.Kind = keys::InputKind::Timeout;
            } else if (limited && now >= deadline) {
                return 0;
            } else {
                // Woke before its time, again and again: the terminal is gone.
                if (++failures > 16)
                    return Deliver(EscWord, keys::WordChar(EscWord));
                continue;
            }
        } else if (ch == KEY_RESIZE) {
            if (TerminalResized())
                return Deliver(ResizeKey, 0);
            continue;
        } else if (ch == KEY_MOUSE) {
            // Should curses still take a mouse report's start, the decoder
            // gets the bytes it took, and drops the report.
            const char* mouse = Capability("kmous");
            for (const char* b = mouse != nullptr ? mouse : "\x1b[M"; *b != 0; ++b)
                keys::Feed(Decoder, {keys::InputKind::Byte, static_cast<unsigned char>(*b)});
            LastInput = now;
            failures = 0;
            continue;
        } else if (ch >= KEY_MIN) {
            in.Kind = keys::InputKind::Key;
            in.Key = FromCurses(ch);
        } else {
            in.Kind = keys::InputKind::Byte;
            in.Char = static_cast<unsigned char>(ch);
            if (ch == CharEsc)
                Decoder.EscapeWait = static_cast<std::uint8_t>(escDelay == 0 ? EscDelayMs : 0);
        }
        failures = 0;
        LastInput = now;
        std::uint16_t word = keys::Feed(Decoder, in);
        if (word != 0)
            return Deliver(word, Decoder.Char);
    }
}

char32_t KeyCharacter() {
    return LastChar;
}

void SetPasteTyped(bool typed) {
    PasteTypedMode = typed;
    Decoder.PasteTyped = typed;
}

} // namespace screen::present
