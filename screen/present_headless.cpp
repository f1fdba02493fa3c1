// The headless presenter: no terminal, keys from a scripted queue, the
// take-over and the ending recorded for the tests.
#include "screen/headless.h"

#include <array>

#include "screen/keys.h"
#include "screen/present.h"

namespace screen {

namespace {

constexpr int QueueCapacity = 4096;

// A queued key: its word and its character; for a resize of the terminal
// (ResizeKey), the terminal's new size.
struct QueuedKey {
    std::uint16_t Word = 0;
    char32_t Char = 0;
    std::uint16_t Cols = 0;
    std::uint16_t Rows = 0;
};

std::array<QueuedKey, QueueCapacity> Queue{};
int QueueHead = 0;
int QueueCount = 0;
char32_t LastChar = 0;
bool PasteTypedMode = false;
void (*Refill)() = nullptr;
std::uint16_t Adapter = 3;
bool HasTerminal = true;
bool Taken = false;
int TerminalCols = DesignCols;
int TerminalRows = DesignRows;

void Push(QueuedKey k) {
    if (QueueCount == QueueCapacity)
        return;
    Queue[(QueueHead + QueueCount) % QueueCapacity] = k;
    ++QueueCount;
}

} // namespace

namespace headless {

void PushKeys(std::initializer_list<std::uint16_t> keys) {
    for (std::uint16_t k : keys)
        Push({k, keys::WordChar(k)});
}

void PushText(std::u32string_view text) {
    for (char32_t c : text) {
        if (c >= 0x80 && c < 0xA0)
            continue; // C1 controls are no keys, as on a terminal
        std::uint16_t word = keys::TypedWord(c);
        Push({word, word == OtherCharacterKey ? c : keys::WordChar(word)});
    }
}

void PushResize(int cols, int rows) {
    Push({ResizeKey, 0, static_cast<std::uint16_t>(cols), static_cast<std::uint16_t>(rows)});
}

void SetTerminalSize(int cols, int rows) {
    TerminalCols = cols;
    TerminalRows = rows;
}

void ClearKeys() {
    QueueHead = 0;
    QueueCount = 0;
}

void SetRefill(void (*refill)()) {
    Refill = refill;
}

int PendingKeys() {
    return QueueCount;
}

bool PasteTyped() {
    return PasteTypedMode;
}

void SetAdapterMode(std::uint16_t mode) {
    Adapter = mode;
}

void SetHasTerminal(bool present) {
    HasTerminal = present;
}

bool TakenOver() {
    return Taken;
}

Ending ChosenEnding() {
    return screen::ChosenEnding;
}

} // namespace headless

namespace present {

void Start() {
    Taken = false;
    PasteTypedMode = false;
}

std::uint16_t AdapterMode() {
    return Adapter;
}

void SetAdapterMode(std::uint16_t mode) {
    Adapter = mode;
}

bool TakeOver() {
    Taken = HasTerminal;
    if (Taken && FitsTerminal)
        ResizeGrid(TerminalCols, TerminalRows);
    return Taken;
}

bool TakenOver() {
    return Taken;
}

void WriteText(std::string_view) {}

void Bell() {}

void NoteScroll(int, int, int, bool) {}

void Frame() {}

QueuedKey Pop() {
    QueuedKey k = Queue[QueueHead];
    QueueHead = (QueueHead + 1) % QueueCapacity;
    --QueueCount;
    return k;
}

// A run of resizes, as the terminal sends them: the grid takes the last
// size; one key for the run when the grid's size changed (with --fit).
bool Resized(const QueuedKey& first) {
    QueuedKey last = first;
    while (QueueCount > 0 && Queue[QueueHead].Word == ResizeKey)
        last = Pop();
    TerminalCols = last.Cols;
    TerminalRows = last.Rows;
    if (!FitsTerminal || !Taken)
        return false;
    const int cols = ScreenCols;
    const int rows = ScreenRows;
    ResizeGrid(TerminalCols, TerminalRows);
    return cols != ScreenCols || rows != ScreenRows;
}

std::uint16_t ReadKey(int waitMs) {
    for (;;) {
        if (QueueCount == 0) {
            // Only the wait without limit ends a test that forgot its end
            // key; a poll gives no key, and the last key's character stays.
            if (waitMs >= 0)
                return 0;
            if (Refill != nullptr)
                Refill();
            if (QueueCount > 0)
                continue;
            LastChar = keys::WordChar(EscWord);
            return EscWord;
        }
        QueuedKey k = Pop();
        if (k.Word == ResizeKey) {
            if (!Resized(k))
                continue;
            LastChar = 0;
            return ResizeKey;
        }
        LastChar = k.Char;
        return k.Word;
    }
}

char32_t KeyCharacter() {
    return LastChar;
}

void SetPasteTyped(bool typed) {
    PasteTypedMode = typed;
}

void GiveBack(Ending) {
    Taken = false;
}

void EmergencyGiveBack() {
    Taken = false;
}

} // namespace present
} // namespace screen
