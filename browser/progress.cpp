// The progress of a long pass (a search, the way to a memo's end): after
// a while a line on the last row with the share done, renewed at a steady
// pace, and Esc looked for between the pass's blocks.
#include "browser/browse.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <string_view>

#include "screen/screen.h"

namespace browser {

namespace {

using Clock = std::chrono::steady_clock;

// A pass still running after this long shows its progress, renewed at this
// pace; keys are looked at this often.
inline constexpr auto ProgressAfter = std::chrono::milliseconds(200);
inline constexpr auto ProgressEvery = std::chrono::milliseconds(250);
inline constexpr auto KeysEvery = std::chrono::milliseconds(10);

// The progress of the pass that runs.
struct ProgressRecord {
    Clock::time_point Start;
    Clock::time_point LastShown;
    Clock::time_point LastKeys;
    bool Shown = false;
    // The terminal's size changed while the search ran (--fit).
    bool Resized = false;
};
ProgressRecord Progress;

} // namespace

void StartProgress() {
    Progress = {Clock::now(), Clock::now(), Clock::now(), false, false};
}

bool ProgressGoesOn(std::string_view what, int percent) {
    const Clock::time_point now = Clock::now();
    if (now - Progress.Start >= ProgressAfter &&
        (!Progress.Shown || now - Progress.LastShown >= ProgressEvery)) {
        std::array<char, 64> text{};
        std::snprintf(text.data(), text.size(), "%.*s: %d %%   Esc stops",
                      static_cast<int>(what.size()), what.data(), percent);
        ShowMessage(text.data());
        Progress.Shown = true;
        Progress.LastShown = now;
    }
    if (now - Progress.LastKeys < KeysEvery)
        return true;
    Progress.LastKeys = now;
    // Other keys pressed meanwhile are dropped.
    for (std::uint16_t key = screen::PollKeyCode(0); key != 0; key = screen::PollKeyCode(0)) {
        if (key == screen::ResizeKey)
            Progress.Resized = true;
        else if (screen::CharOf(key) == screen::CharEsc)
            return false;
    }
    return true;
}

void EndProgress(BrowseState& state, void (*relayout)(BrowseState&)) {
    if (Progress.Resized)
        relayout(state);
    else if (Progress.Shown)
        ShowKeyHelp();
    Progress = {};
}

} // namespace browser
