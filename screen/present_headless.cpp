// The headless presenter: no terminal, keys from a scripted queue, the
// take-over and the ending recorded for the tests.
#include "screen/headless.h"

#include <array>

#include "screen/keys.h"
#include "screen/present.h"

namespace screen {

namespace {

constexpr std::uint16_t EscKey = 0x011B;
constexpr int QueueCapacity = 4096;

// A queued key: its word and its character.
struct QueuedKey {
    std::uint16_t Word = 0;
    char32_t Char = 0;
};

std::array<QueuedKey, QueueCapacity> Queue{};
int QueueHead = 0;
int QueueCount = 0;
char32_t LastChar = 0;
bool PasteTypedMode = false;
std::uint16_t Adapter = 3;
bool HasTerminal = true;
bool Taken = false;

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

void ClearKeys() {
    QueueHead = 0;
    QueueCount = 0;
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
    return Taken;
}

bool TakenOver() {
    return Taken;
}

void WriteText(std::string_view) {}

void Bell() {}

void NoteScroll(int, int, int, bool) {}

void Frame() {}

std::uint16_t ReadKey(int waitMs) {
    if (QueueCount == 0) {
        // Only the wait without limit ends a test that forgot its end key;
        // a poll gives no key, and the last key's character stays.
        if (waitMs >= 0)
            return 0;
        LastChar = keys::WordChar(EscKey);
        return EscKey;
    }
    QueuedKey k = Queue[QueueHead];
    QueueHead = (QueueHead + 1) % QueueCapacity;
    --QueueCount;
    LastChar = k.Char;
    return k.Word;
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
