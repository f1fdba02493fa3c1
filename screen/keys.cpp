// The PC key words as tables, and the decoding of terminal input (UTF-8,
// escape sequences, Alt prefixes, mouse reports, bracketed paste) into them.
#include "screen/keys.h"

#include "screen/cp437.h"
#include "screen/screen.h"

namespace screen::keys {

namespace {

using K = TermKey;

// The key word of each terminal key. The keys that screen.h names take its
// scan codes and words; the scan codes of the others are written only here.
constexpr std::array<std::uint16_t, static_cast<int>(K::Count)> MakeKeyWords() {
    std::array<std::uint16_t, static_cast<int>(K::Count)> t{};
    auto set = [&t](K k, std::uint16_t scan) { t[static_cast<int>(k)] = scan << 8; };
    set(K::Up, ScanUp);
    set(K::Down, ScanDown);
    set(K::Left, ScanLeft);
    set(K::Right, ScanRight);
    set(K::Home, ScanHome);
    set(K::End, ScanEnd);
    set(K::PgUp, ScanPgUp);
    set(K::PgDn, ScanPgDn);
    set(K::Ins, 82);
    set(K::Del, 83);
    set(K::CtrlUp, 141);
    set(K::CtrlDown, 145);
    set(K::CtrlLeft, ScanCtrlLeft);
    set(K::CtrlRight, ScanCtrlRight);
    set(K::CtrlHome, ScanCtrlHome);
    set(K::CtrlEnd, ScanCtrlEnd);
    set(K::CtrlPgUp, ScanCtrlPgUp);
    set(K::CtrlPgDn, ScanCtrlPgDn);
    set(K::CtrlIns, 146);
    set(K::CtrlDel, 147);
    set(K::AltUp, 152);
    set(K::AltDown, 160);
    set(K::AltLeft, 155);
    set(K::AltRight, 157);
    set(K::AltHome, 151);
    set(K::AltEnd, 159);
    set(K::AltPgUp, 153);
    set(K::AltPgDn, 161);
    set(K::AltIns, 162);
    set(K::AltDel, 163);
    for (int i = 0; i < 10; ++i)
        set(static_cast<K>(static_cast<int>(K::F1) + i), static_cast<std::uint16_t>(ScanF1 + i));
    set(K::F11, 133);
    set(K::F12, 134);
    set(K::BackTab, 15);
    t[static_cast<int>(K::Enter)] = EnterWord;
    t[static_cast<int>(K::Backspace)] = BackspaceWord;
    return t;
}

constexpr auto KeyWords = MakeKeyWords();

// Scan codes of the US PC keyboard for each 7-bit character (shifted
// characters share their key's code; control characters are Ctrl+key). The
// control keys that screen.h names take its words' scan codes; the others
// are written only here.
constexpr std::array<std::uint8_t, 128> MakeScanCodes() {
    std::array<std::uint8_t, 128> t{};
    auto row = [&t](std::string_view keys, std::uint8_t first) {
        for (char c : keys)
            t[static_cast<std::uint8_t>(c)] = first++;
    };
    row("1234567890-=", 0x02);
    row("!@#$%^&*()_+", 0x02);
    row("qwertyuiop[]", 0x10);
    row("QWERTYUIOP{}", 0x10);
    row("asdfghjkl;'`", 0x1E);
    row("ASDFGHJKL:\"~", 0x1E);
    row("\\zxcvbnm,./", 0x2B);
    row("|ZXCVBNM<>?", 0x2B);
    t[' '] = 0x39;
    for (int c = 1; c <= 26; ++c)
        t[c] = t['a' + c - 1];
    t[0x00] = 0x03;
    t[CharBackspace] = ScanOf(BackspaceWord);
    t[CharTab] = 0x0F;
    t[0x0A] = ScanOf(EnterWord);
    t[CharEnter] = ScanOf(EnterWord);
    t[CharEsc] = ScanOf(EscWord);
    t[0x1C] = 0x2B;
    t[0x1D] = 0x1B;
    t[0x1E] = 0x07;
    t[0x1F] = 0x0C;
    t[CharDelete] = ScanOf(DeleteWord);
    return t;
}

constexpr auto ScanCodes = MakeScanCodes();

struct Modified {
    K Plain, Ctrl, Alt;
};
constexpr std::array<Modified, 10> ModifiedKeys = {{
    {K::Up, K::CtrlUp, K::AltUp},
    {K::Down, K::CtrlDown, K::AltDown},
    {K::Left, K::CtrlLeft, K::AltLeft},
    {K::Right, K::CtrlRight, K::AltRight},
    {K::Home, K::CtrlHome, K::AltHome},
    {K::End, K::CtrlEnd, K::AltEnd},
    {K::PgUp, K::CtrlPgUp, K::AltPgUp},
    {K::PgDn, K::CtrlPgDn, K::AltPgDn},
    {K::Ins, K::CtrlIns, K::AltIns},
    {K::Del, K::CtrlDel, K::AltDel},
}};

constexpr Sequence SequenceTable[] = {
    // Plain keys in the forms terminfo entries differ on.
    {"\x1b[A", K::Up},
    {"\x1b[B", K::Down},
    {"\x1b[C", K::Right},
    {"\x1b[D", K::Left},
    {"\x1bOA", K::Up},
    {"\x1bOB", K::Down},
    {"\x1bOC", K::Right},
    {"\x1bOD", K::Left},
    {"\x1b[H", K::Home},
    {"\x1b[F", K::End},
    {"\x1bOH", K::Home},
    {"\x1bOF", K::End},
    {"\x1b[1~", K::Home},
    {"\x1b[4~", K::End},
    {"\x1b[7~", K::Home},
    {"\x1b[8~", K::End},
    {"\x1b[5~", K::PgUp},
    {"\x1b[6~", K::PgDn},
    {"\x1b[2~", K::Ins},
    {"\x1b[3~", K::Del},
    // xterm and tmux: CSI 1 ; 5 and CSI n ; 5 ~.
    {"\x1b[1;5A", K::CtrlUp},
    {"\x1b[1;5B", K::CtrlDown},
    {"\x1b[1;5C", K::CtrlRight},
    {"\x1b[1;5D", K::CtrlLeft},
    {"\x1b[1;5H", K::CtrlHome},
    {"\x1b[1;5F", K::CtrlEnd},
    {"\x1b[5;5~", K::CtrlPgUp},
    {"\x1b[6;5~", K::CtrlPgDn},
    {"\x1b[2;5~", K::CtrlIns},
    {"\x1b[3;5~", K::CtrlDel},
    // screen and older xterm: CSI 1 ; 5 ~ / 4 ; 5 ~ and SS3 5 x.
    {"\x1b[1;5~", K::CtrlHome},
    {"\x1b[4;5~", K::CtrlEnd},
    {"\x1b[7;5~", K::CtrlHome},
    {"\x1b[8;5~", K::CtrlEnd},
    {"\x1bO5A", K::CtrlUp},
    {"\x1bO5B", K::CtrlDown},
    {"\x1bO5C", K::CtrlRight},
    {"\x1bO5D", K::CtrlLeft},
    {"\x1bO5H", K::CtrlHome},
    {"\x1bO5F", K::CtrlEnd},
    // rxvt.
    {"\x1bOa", K::CtrlUp},
    {"\x1bOb", K::CtrlDown},
    {"\x1bOc", K::CtrlRight},
    {"\x1bOd", K::CtrlLeft},
    {"\x1b[5^", K::CtrlPgUp},
    {"\x1b[6^", K::CtrlPgDn},
    {"\x1b[7^", K::CtrlHome},
    {"\x1b[8^", K::CtrlEnd},
    {"\x1b[2^", K::CtrlIns},
    {"\x1b[3^", K::CtrlDel},
    // Bracketed paste.
    {"\x1b[200~", K::PasteStart},
    {"\x1b[201~", K::PasteEnd},
};

// The key of CSI N ~ (and rxvt's CSI N ^).
K TildeKey(int n) {
    switch (n) {
    case 1:
    case 7:
        return K::Home;
    case 4:
    case 8:
        return K::End;
    case 2:
        return K::Ins;
    case 3:
        return K::Del;
    case 5:
        return K::PgUp;
    case 6:
        return K::PgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return static_cast<K>(static_cast<int>(K::F1) + n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        return static_cast<K>(static_cast<int>(K::F6) + n - 17);
    case 23:
        return K::F11;
    case 24:
        return K::F12;
    case 200:
        return K::PasteStart;
    case 201:
        return K::PasteEnd;
    default:
        return K::None;
    }
}

// The key of a final byte after CSI or SS3 (cursor keys, Home, End, F1-F4,
// keypad Enter, rxvt's Ctrl forms in lower case).
K FinalKey(char f) {
    switch (f) {
    case 'A':
        return K::Up;
    case 'B':
        return K::Down;
    case 'C':
        return K::Right;
    case 'D':
        return K::Left;
    case 'H':
        return K::Home;
    case 'F':
        return K::End;
    case 'P':
        return K::F1;
    case 'Q':
        return K::F2;
    case 'R':
        return K::F3;
    case 'S':
        return K::F4;
    case 'M':
        return K::Enter;
    case 'Z':
        return K::BackTab;
    case 'a':
        return K::CtrlUp;
    case 'b':
        return K::CtrlDown;
    case 'c':
        return K::CtrlRight;
    case 'd':
        return K::CtrlLeft;
    default:
        return K::None;
    }
}

// Parameters of a sequence such as "1;5" into at most two numbers.
void SplitParams(const Decoder& d, int& first, int& second) {
    first = -1;
    second = -1;
    int* cur = &first;
    for (int i = 0; i < d.ParamCount; ++i) {
        char c = d.Params[i];
        if (c >= '0' && c <= '9') {
            *cur = (*cur < 0 ? 0 : *cur) * 10 + (c - '0');
            if (*cur > 9999)
                *cur = 9999;
        } else if (c == ';' && cur == &first) {
            cur = &second;
        } else {
            first = second = -2; // private or unknown parameters
            return;
        }
    }
}

// Applies an xterm modifier parameter (1 + shift 1, alt 2, ctrl 4).
K Modify(K k, int modifier) {
    if (modifier <= 1)
        return k;
    int bits = modifier - 1;
    if (bits & 4)
        return WithCtrl(k);
    if (bits & 2)
        return WithAlt(k);
    return k;
}

std::uint16_t Emit(Decoder& d, K k) {
    d.State = DecodeState::Idle;
    d.ParamCount = 0;
    if (k == K::PasteStart) {
        d.InPaste = true;
        return 0;
    }
    if (k == K::PasteEnd) {
        d.InPaste = false;
        return 0;
    }
    return d.InPaste ? 0 : KeyWord(k);
}

std::uint16_t EmitWord(Decoder& d, std::uint16_t word) {
    d.State = DecodeState::Idle;
    d.ParamCount = 0;
    return d.InPaste ? 0 : word;
}

std::uint16_t FinishCsi(Decoder& d, char final) {
    int first, second;
    SplitParams(d, first, second);
    // CSI ... M is a urxvt mouse report (or a terminal's reply), never a key.
    if (first == -2 || final == 'M')
        return Emit(d, K::None);
    if (final == '~' || final == '^') {
        K k = TildeKey(first);
        if (final == '^')
            k = WithCtrl(k);
        return Emit(d, Modify(k, second));
    }
    if (final >= 'a' && final <= 'z')
        return Emit(d, K::None);
    // CSI A, CSI 1 ; 5 A, and the old form CSI 5 A.
    int modifier = second >= 0 ? second : (first > 1 ? first : 1);
    return Emit(d, Modify(FinalKey(final), modifier));
}

// C0 and C1 control characters and DEL.
bool IsControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// The bytes of C in UTF-8.
int Utf8Length(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

std::uint16_t Typed(Decoder& d, char32_t c) {
    std::uint16_t word = TypedWord(c);
    if (word == OtherCharacterKey)
        d.Char = c;
    return word;
}

std::uint16_t FeedIdle(Decoder& d, const Input& in) {
    switch (in.Kind) {
    case InputKind::Timeout:
        d.InPaste = false; // a paste whose end never came
        return 0;
    case InputKind::Key:
        return Emit(d, in.Key);
    default:
        break;
    }
    char32_t c = in.Char;
    if (c == CharEsc) {
        d.State = DecodeState::Escape;
        return 0;
    }
    if (d.InPaste) {
        // Pasted text is typed into a prompt, its control characters (line
        // ends, tabs, ...) and, outside UTF-8, its high bytes left out.
        if (!d.PasteTyped || IsControl(c) || (d.MetaBit && c >= 0x80))
            return 0;
        return Typed(d, c);
    }
    if (d.MetaBit) {
        if (c >= 0x80 && c <= 0xFF)
            return AltWord(static_cast<std::uint8_t>(c & 0x7F));
        return c < 0x80 ? TypedWord(c) : 0;
    }
    if (c >= 0x80 && c < 0xA0) // C1 controls are no keys
        return 0;
    return Typed(d, c);
}

// Bytes of an X10 mouse report passed by.
std::uint16_t SkipMouse(Decoder& d, int bytes) {
    d.Skip = bytes >= d.Skip ? 0 : static_cast<std::uint8_t>(d.Skip - bytes);
    if (d.Skip == 0)
        d.State = DecodeState::Idle;
    return 0;
}

std::uint16_t Step(Decoder& d, const Input& in);

// A byte of UTF-8 (or, with MetaBit, of the locale's own code).
std::uint16_t FeedByte(Decoder& d, std::uint8_t b) {
    // The three bytes of an X10 report are bytes, whatever UTF-8 makes of them.
    if (d.State == DecodeState::Mouse)
        return SkipMouse(d, 1);
    if (d.MetaBit || (b < 0x80 && d.Need == 0))
        return Step(d, {InputKind::Char, b, K::None});
    if (d.Need > 0) {
        if ((b & 0xC0) == 0x80) {
            d.Partial = d.Partial << 6 | (b & 0x3F);
            if (--d.Need > 0)
                return 0;
            constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
            char32_t c = d.Partial;
            bool valid = c >= Least[d.Length] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
            return valid ? Step(d, {InputKind::Char, c, K::None}) : 0;
        }
        d.Need = 0; // a character broken off: dropped, the byte taken afresh
        if (b < 0x80)
            return Step(d, {InputKind::Char, b, K::None});
    }
    if (b >= 0xC2 && b <= 0xDF) {
        d.Partial = b & 0x1F;
        d.Need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        d.Partial = b & 0x0F;
        d.Need = 2;
    } else if (b >= 0xF0 && b <= 0xF4) {
        d.Partial = b & 0x07;
        d.Need = 3;
    } else {
        return 0; // no UTF-8: dropped
    }
    d.Length = static_cast<std::uint8_t>(d.Need + 1);
    return 0;
}

} // namespace

std::uint16_t KeyWord(TermKey k) {
    auto i = static_cast<std::size_t>(k);
    return i < KeyWords.size() ? KeyWords[i] : 0;
}

std::uint16_t CharWord(std::uint8_t c) {
    std::uint16_t scan = c < 0x80 ? ScanCodes[c] : 0;
    return static_cast<std::uint16_t>(scan << 8 | c);
}

std::uint16_t TypedWord(char32_t c) {
    if (c == CharDelete) // what terminals send for the Backspace key
        return KeyWord(K::Backspace);
    if (c < 0x80)
        return CharWord(static_cast<std::uint8_t>(c));
    int b = cp437::FromUnicode(c);
    return b >= 0x80 ? CharWord(static_cast<std::uint8_t>(b)) : OtherCharacterKey;
}

char32_t WordChar(std::uint16_t word) {
    auto b = static_cast<std::uint8_t>(word & 0xFF);
    if (word == OtherCharacterKey || b == 0)
        return 0;
    return b < 0x80 ? char32_t{b} : cp437::ToUnicode(b);
}

std::uint16_t AltWord(std::uint8_t c) {
    if (c >= '1' && c <= '9')
        return static_cast<std::uint16_t>((0x78 + c - '1') << 8);
    if (c == '0')
        return 0x8100;
    if (c == '-')
        return 0x8200;
    if (c == '=')
        return 0x8300;
    if (c < 0x20 || c >= 0x7F)
        return 0;
    return static_cast<std::uint16_t>(ScanCodes[c] << 8);
}

TermKey WithCtrl(TermKey k) {
    for (const Modified& m : ModifiedKeys)
        if (m.Plain == k)
            return m.Ctrl;
    return k;
}

TermKey WithAlt(TermKey k) {
    for (const Modified& m : ModifiedKeys)
        if (m.Plain == k)
            return m.Alt;
    return k;
}

std::span<const Sequence> Sequences() {
    return SequenceTable;
}

namespace {

// The decoder's states, for characters, whole keys and timeouts.
std::uint16_t Step(Decoder& d, const Input& in) {
    switch (d.State) {
    case DecodeState::Idle:
        return FeedIdle(d, in);
    case DecodeState::Escape:
        if (in.Kind == InputKind::Timeout)
            return EmitWord(d, EscWord);
        if (in.Kind == InputKind::Key)
            return Emit(d, WithAlt(in.Key));
        if (in.Char == '[') {
            d.State = DecodeState::Csi;
            d.ParamCount = 0;
            return 0;
        }
        if (in.Char == 'O') {
            d.State = DecodeState::Ss3;
            d.ParamCount = 0;
            return 0;
        }
        if (in.Char == CharEsc) // Esc twice: the first one is a key of its own
            return d.InPaste ? 0 : EscWord;
        if (d.InPaste) { // an Esc in pasted text: dropped, the character kept
            d.State = DecodeState::Idle;
            return FeedIdle(d, in);
        }
        return EmitWord(d, in.Char < 0x80 ? AltWord(static_cast<std::uint8_t>(in.Char)) : 0);
    case DecodeState::Csi:
    case DecodeState::Ss3:
        if (in.Kind != InputKind::Char) {
            // The sequence broke off: drop it and take the input afresh.
            d.State = DecodeState::Idle;
            d.ParamCount = 0;
            return in.Kind == InputKind::Key ? Emit(d, in.Key) : 0;
        }
        if (d.State == DecodeState::Csi && d.ParamCount == 0 && in.Char == 'M') {
            d.State = DecodeState::Mouse; // X10 mouse report: three raw bytes follow
            d.Skip = 3;
            return 0;
        }
        if (in.Char >= 0x20 && in.Char <= 0x3F) {
            if (d.ParamCount < d.Params.size())
                d.Params[d.ParamCount++] = static_cast<char>(in.Char);
            return 0;
        }
        if (in.Char >= 0x40 && in.Char <= 0x7E) {
            char f = static_cast<char>(in.Char);
            if (d.State == DecodeState::Csi)
                return FinishCsi(d, f);
            int first, second;
            SplitParams(d, first, second);
            return Emit(d, first == -2 ? K::None : Modify(FinalKey(f), first));
        }
        d.State = DecodeState::Idle; // a control byte inside: not a sequence
        d.ParamCount = 0;
        return FeedIdle(d, in);
    case DecodeState::Mouse:
        // Curses reads a report's DEL byte (column or row 95) as its
        // Backspace key (terminfo's kbs).
        if (in.Kind == InputKind::Key && in.Key == K::Backspace)
            return SkipMouse(d, 1);
        if (in.Kind != InputKind::Char) {
            // The report broke off: a key is taken afresh.
            d.State = DecodeState::Idle;
            d.Skip = 0;
            return in.Kind == InputKind::Key ? Emit(d, in.Key) : 0;
        }
        return SkipMouse(d, Utf8Length(in.Char)); // a character stands for its bytes
    }
    return 0;
}

} // namespace

std::uint16_t Feed(Decoder& d, const Input& in) {
    std::uint16_t word = 0;
    if (in.Kind == InputKind::Byte) {
        word = FeedByte(d, static_cast<std::uint8_t>(in.Char));
    } else {
        d.Need = 0; // a UTF-8 character broken off by a key or a wait
        word = Step(d, in);
    }
    if (word != 0 && word != OtherCharacterKey)
        d.Char = WordChar(word);
    return word;
}

int WaitMs(const Decoder& d) {
    switch (d.State) {
    case DecodeState::Idle:
        return d.InPaste ? 1000 : -1;
    case DecodeState::Escape:
        return d.EscapeWait;
    default:
        return 50;
    }
}

} // namespace screen::keys
