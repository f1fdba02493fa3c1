// The headless presenter: no terminal, keys from a scripted queue, the
// take-over and the ending recorded for the tests.
#include "screen/headless.h"

#include <array>

#include "screen/present.h"

namespace screen {

namespace {

constexpr std::uint16_t EscKey = 0x011B;
constexpr int QueueCapacity = 4096;

std::array<std::uint16_t, QueueCapacity> Queue{};
int QueueHead = 0;
int QueueCount = 0;
std::uint16_t Adapter = 3;
bool HasTerminal = true;
bool Taken = false;

} // namespace

namespace headless {

void PushKeys(std::initializer_list<std::uint16_t> keys) {
    for (std::uint16_t k : keys) {
        if (QueueCount == QueueCapacity)
            return;
        Queue[(QueueHead + QueueCount) % QueueCapacity] = k;
        ++QueueCount;
    }
}

void ClearKeys() {
    QueueHead = 0;
    QueueCount = 0;
}

int PendingKeys() {
    return QueueCount;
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

std::uint16_t ReadKey() {
    if (QueueCount == 0)
        return EscKey;
    std::uint16_t k = Queue[QueueHead];
    QueueHead = (QueueHead + 1) % QueueCapacity;
    --QueueCount;
    return k;
}

void GiveBack(Ending) {
    Taken = false;
}

void EmergencyGiveBack() {
    Taken = false;
}

} // namespace present
} // namespace screen
