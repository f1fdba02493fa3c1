// The prompt on the last row: a label and a line of text typed or pasted
// into it, with Backspace, Ctrl+U, Esc and Enter; and the one-line messages
// that stand on that row until the next key.
#include "browser/browse.h"

#include <cstdint>
#include <string_view>

#include "screen/screen.h"

namespace browser {

namespace {

std::uint8_t PromptRow() {
    return static_cast<std::uint8_t>(screen::ScreenRows);
}

// Appends C to Text as UTF-8 when it fits whole.
void AppendUtf8(PromptText& text, char32_t c) {
    char bytes[4];
    const auto n = static_cast<std::size_t>(screen::Utf8Of(c, bytes));
    if (text.Size() + n <= text.Capacity())
        text.Append(std::string_view(bytes, n));
}

std::size_t CharacterCount(std::string_view utf8) {
    std::size_t n = 0;
    for (char c : utf8)
        if ((static_cast<std::uint8_t>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

// Takes the last character off (the prompt's text is always well formed).
void DropLastCharacter(PromptText& text) {
    std::size_t length = text.Size();
    while (length > 0 && (static_cast<std::uint8_t>(text[length - 1]) & 0xC0) == 0x80)
        --length;
    if (length > 0)
        --length;
    text.Assign(text.View().substr(0, length));
}

// The end of Text that takes at most Room columns: a text wider than the
// row (a narrow screen, --fit) shows its last characters, where it is typed.
std::string_view EndThatFits(std::string_view text, std::size_t room) {
    TextLine scratch;
    scratch.SetLength(TextLine::Capacity());
    while (!text.empty() && PlaceFileName(scratch, 1, text, TextLine::Capacity()) > room) {
        std::size_t next = 1;
        while (next < text.size() && (static_cast<std::uint8_t>(text[next]) & 0xC0) == 0x80)
            ++next;
        text.remove_prefix(next);
    }
    return text;
}

void DrawPrompt(std::string_view label, const PromptText& text) {
    TextLine line;
    line.SetLength(screen::ScreenCols);
    PlaceBytes(line, 1, label);
    const std::size_t room = screen::ScreenCols - label.size() - 1;
    std::size_t used = PlaceFileName(line, label.size() + 1, EndThatFits(text.View(), room), room);
    screen::PutGlyphs(line.View().first(screen::ScreenCols), PromptRow(), 1, ScreenAttrs[4]);
    screen::PutAttrs(static_cast<std::uint8_t>(used + 1), PromptRow(),
                     static_cast<std::uint8_t>(label.size() + 1), ScreenAttrs[5]);
    // The cursor stands after the text, in screen coordinates.
    screen::SetViewport(1, 1, static_cast<std::uint8_t>(screen::ScreenCols), PromptRow());
    screen::MoveCursor(static_cast<std::uint8_t>(label.size() + used + 1), PromptRow());
}

// The prompt open: what it asks, what it takes, and the view beneath's
// layout for a resize.
struct PromptRecord {
    std::string_view Label;
    std::size_t MaxCharacters = 0;
    bool DigitsOnly = false;
    PromptText* Text = nullptr;
    void (*Relayout)(BrowseState&) = nullptr;
    bool Accepted = false;
    // Tab's completion (nullptr: Tab is not taken) and the run of Tabs it
    // is in, which any other key ends.
    PromptCompletion Complete = nullptr;
    bool InRun = false;
    TabRun Run;
};
PromptRecord Prompt;

void PromptDraw(BrowseState& state) {
    Prompt.Relayout(state);
}

void PromptBeforeKey(BrowseState&) {
    DrawPrompt(Prompt.Label, *Prompt.Text);
}

// A character typed or pasted: a byte of code page 437, or one that page
// lacks.
void TypeCharacter(std::uint16_t key) {
    const auto c = static_cast<std::uint8_t>(screen::CharOf(key));
    char32_t typed = 0;
    if (key == screen::OtherCharacterKey) {
        typed = screen::KeyCharacter();
    } else if (c >= 0x20) {
        typed = screen::KeyCharacter();
        if (typed == 0)
            typed = screen::Cp437Char(c);
    }
    if (typed < 0x20 || CharacterCount(*Prompt.Text) >= Prompt.MaxCharacters)
        return;
    if (Prompt.DigitsOnly && (typed < U'0' || typed > U'9'))
        return;
    AppendUtf8(*Prompt.Text, typed);
}

// Tab: the run's next choice; its first Tab keeps the text as typed.
void CompleteText() {
    if (!Prompt.InRun)
        Prompt.Run = {*Prompt.Text, 0};
    Prompt.InRun = true;
    Prompt.Complete(*Prompt.Text, Prompt.Run, Prompt.MaxCharacters);
}

bool PromptKey(BrowseState& state, std::uint16_t key) {
    if (key == screen::ResizeKey) {
        PromptDraw(state);
        return true;
    }
    if (screen::CharOf(key) == screen::CharTab && Prompt.Complete != nullptr) {
        CompleteText();
        return true;
    }
    Prompt.InRun = false;
    switch (screen::CharOf(key)) {
    case screen::CharEsc:
        return false;
    case screen::CharEnter:
        Prompt.Accepted = true;
        return false;
    case screen::CharBackspace:
    case screen::CharDelete:
        DropLastCharacter(*Prompt.Text);
        return true;
    case screen::CharCtrlU:
        Prompt.Text->Assign({});
        return true;
    default:
        TypeCharacter(key);
        return true;
    }
}

const ViewState PromptView{ViewKind::Prompt, PromptDraw, PromptBeforeKey, PromptKey};

} // namespace

bool PromptLine(BrowseState& state, std::string_view label, std::size_t maxCharacters,
                bool digitsOnly, PromptText& text, void (*relayout)(BrowseState&),
                std::string_view initial, PromptCompletion complete) {
    text.Assign(CutToCharacters(initial, maxCharacters));
    Prompt = {label, maxCharacters, digitsOnly, &text, relayout, false, complete, false, {}};
    screen::SetPasteTyped(true);
    screen::ShowNormalCursor();
    // The prompt's keys are its own: the key that opened it stays the key
    // being acted on.
    const std::uint16_t key = state.Key;
    RunView(state, PromptView);
    state.Key = key;
    screen::SetPasteTyped(false);
    screen::HideCursor();
    RestoreRecordViewport();
    ShowKeyHelp();
    return Prompt.Accepted;
}

void ShowMessage(std::string_view text) {
    TextLine line;
    line.SetLength(screen::ScreenCols);
    PlaceFileName(line, 2, text, screen::ScreenCols - 2);
    screen::PutGlyphs(line.View().first(screen::ScreenCols), PromptRow(), 1, ScreenAttrs[5]);
}

} // namespace browser
