// The one key loop: the views open, innermost last, each a state with its
// draw and its key function; every key goes to the innermost view, which
// says when it closes.
#include "browser/browse.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "screen/screen.h"

namespace browser {

namespace {

// The page, a list or the record view over it, and a prompt over that.
inline constexpr std::size_t MaxOpenViews = 4;
std::array<const ViewState*, MaxOpenViews> OpenViews{};
std::size_t OpenCount = 0;

} // namespace

void RunView(BrowseState& state, const ViewState& view) {
    const std::size_t level = OpenCount;
    if (level < OpenViews.size()) {
        OpenViews[level] = &view;
        OpenCount = level + 1;
    }
    for (;;) {
        if (view.BeforeKey != nullptr)
            view.BeforeKey(state);
        // Work that goes on between keys (a filter's count) runs in short
        // slices while no key is waiting, after the frame the last key made
        // has been sent.
        std::uint16_t key = 0;
        if (LookPending()) {
            key = screen::PollKeyCode(0);
            while (key == 0 && LookBetweenKeys(state))
                key = screen::PollKeyCode(0);
        }
        state.Key = key != 0 ? key : screen::ReadKeyCode();
        BeginFilteredKey();
        const bool open = view.Key(state, state.Key);
        EndFilteredKey(state, view.Draw);
        if (!open)
            break;
    }
    OpenCount = level;
}

ViewKind CurrentViewKind() {
    return OpenCount == 0 ? ViewKind::Page : OpenViews[OpenCount - 1]->Kind;
}

bool ViewOpen(ViewKind kind) {
    for (std::size_t i = 0; i < OpenCount; ++i)
        if (OpenViews[i]->Kind == kind)
            return true;
    return false;
}

void CloseAllViews() {
    OpenCount = 0;
}

} // namespace browser
