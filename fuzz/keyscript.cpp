// The key script of a fuzzing session, handed to the program's own key
// loop as it asks for keys: the page's steps one at a time, the record
// view's keys one at a time, and the ending key after the last step (the
// rules are described at the top of session.cpp).
#include "fuzz/keyscript.h"

#include <algorithm>
#include <array>
#include <span>

#include "browser/browse.h"
#include "fuzz/session.h"
#include "screen/headless.h"
#include "screen/readback.h"
#include "screen/screen.h"
#include "table/codepage.h"

namespace fuzzsession {

namespace {

// The key words of the sessions, as a keyboard gives them.
using screen::BackspaceWord;
using screen::CharEnter;
using screen::CharEsc;
using screen::CtrlUWord;
using screen::DeleteWord;
using screen::EnterWord;
using screen::EscWord;

// What a typed or pasted key of a group may hold.
inline constexpr std::size_t TypedLimit = 16;
inline constexpr std::size_t PasteLimit = 32;

// The step letters of StepStructure to StepFindAgain, and of StepWidths
// to StepShowAll.
constexpr std::array<char, 5> StepLetters = {'S', 'G', '/', '?', 'N'};
constexpr std::array<char, 4> ColumnLetters = {'W', 'C', '-', '+'};
// The letters of StepFilter and StepDeleted.
constexpr std::array<char, 2> FilterLetters = {'&', 'D'};
inline constexpr std::uint16_t TabWord = 0x0F09;
inline constexpr std::uint16_t F1Word = 0x3B00;

// The letters of ViewFind to ViewFindAgain.
constexpr std::array<char, 4> ViewLetters = {'/', '?', 'G', 'N'};
// The keys of ViewLeave: Enter, Esc, then letters typed.
constexpr std::array<char, 6> LeaveKeys = {CharEnter, CharEsc, 'Q', 'q', 'X', 'x'};

// The record view's keys still to be handed out; the screen as it stood
// when the view last asked for one, until they ran out.
struct ViewScriptRecord {
    bool Open = false;
    ByteReader Keys;
    std::size_t Left = 0;
    bool Out = false;
    std::string Screen;
};
ViewScriptRecord ViewScript;
// The group of the last StepRecordView, for the view it opens.
std::string_view PendingView;
// The last screen of each record view (SessionReport::ViewText).
std::string ViewScreens;
// The page's last row as it asked for each step (SessionReport::PageText).
std::string PageRows;
inline constexpr std::size_t PageRowsKept = 65536;
// The key script still to run, the key that ends the run when the script
// has none, and whether it has been given.
ByteReader Script;
std::uint16_t EndKey = 0;
bool ScriptEnded = false;

void PushWord(std::uint16_t word) {
    // A key word is never the resize, which only the terminal's size gives.
    if (word != screen::ResizeKey)
        screen::headless::PushKeys({word});
}

void PushChar(char32_t c) {
    screen::headless::PushText(std::u32string_view(&c, 1));
}

void PushResize(ByteReader& script) {
    const int cols = script.Next();
    const int rows = script.Next();
    screen::headless::PushResize(cols, rows);
}

std::uint16_t WordOf(ByteReader& script) {
    const auto high = script.Next();
    return static_cast<std::uint16_t>(high << 8 | script.Next());
}

// Queues one key of a group; true when it ends a prompt.
bool PushGroupKey(ByteReader& script, bool queue) {
    const auto kind = static_cast<GroupKey>(script.Next() % KeyCount);
    switch (kind) {
    case KeyTyped: {
        const std::size_t n = script.Next() % TypedLimit + 1;
        for (std::size_t i = 0; i < n; ++i) {
            const char32_t c = screen::Cp437Char(script.Next());
            if (queue)
                PushChar(c);
        }
        return false;
    }
    case KeyPaste: {
        const std::string_view bytes = script.Take(script.Next() % PasteLimit + 1);
        std::array<char32_t, PasteLimit> chars{};
        const std::size_t n = table::DecodeUtf8(bytes, chars);
        for (std::size_t i = 0; i < n && queue; ++i)
            if (chars[i] >= 0x20 && !(chars[i] >= 0x7F && chars[i] < 0xA0))
                PushChar(chars[i]);
        return false;
    }
    case KeyEnter:
        if (queue)
            PushWord(EnterWord);
        return true;
    case KeyEsc:
        if (queue)
            PushWord(EscWord);
        return true;
    case KeyBackspace:
        if (queue)
            PushWord(BackspaceWord);
        return false;
    case KeyCtrlU:
        if (queue)
            PushWord(CtrlUWord);
        return false;
    case KeyDelete:
        if (queue)
            PushWord(DeleteWord);
        return false;
    case KeyMove: {
        const std::uint16_t word = MovementWord(script.Next() % MovementCount);
        if (queue)
            PushWord(word);
        return false;
    }
    case KeyResize:
        if (queue) {
            PushResize(script);
        } else {
            script.Next();
            script.Next();
        }
        return false;
    case KeyTab:
        if (queue)
            PushWord(TabWord);
        return false;
    case KeyWord:
    case KeyCount:
        break;
    }
    const std::uint16_t word = WordOf(script);
    if (queue)
        PushWord(word);
    const char c = static_cast<char>(word & 0xFF);
    return c == CharEnter || c == CharEsc;
}

// Queues the keys of a group (when Queue); a prompt's are cut after the key
// that ends the prompt.
void PushGroup(ByteReader& script, bool prompt, bool queue) {
    const std::size_t keys = script.Next() % (GroupLimit + 1);
    for (std::size_t i = 0; i < keys; ++i)
        if (PushGroupKey(script, queue) && prompt)
            queue = false;
}

void PushLetter(char letter, std::uint8_t byte) {
    if ((byte & LowerCase) != 0 && letter >= 'A' && letter <= 'Z')
        letter = static_cast<char>(letter - 'A' + 'a');
    PushChar(static_cast<char32_t>(letter));
}

// Queues (when Queue) the keys of one key of the record view's group.
void PushViewKey(ByteReader& keys, bool queue) {
    const std::uint8_t byte = keys.Next();
    const auto kind = static_cast<ViewKey>((byte & ~LowerCase) % ViewKeyCount);
    switch (kind) {
    case ViewMove: {
        const std::uint16_t word = MovementWord(keys.Next() % MovementCount);
        if (queue)
            PushWord(word);
        return;
    }
    case ViewFind:
    case ViewFindBack:
    case ViewGoTo:
        if (queue)
            PushLetter(ViewLetters[kind - ViewFind], byte);
        PushGroup(keys, true, queue);
        return;
    case ViewFindAgain:
        if (queue)
            PushLetter(ViewLetters[kind - ViewFind], byte);
        return;
    case ViewResize:
        if (queue) {
            PushResize(keys);
        } else {
            keys.Next();
            keys.Next();
        }
        return;
    case ViewLeave: {
        const char key = LeaveKeys[keys.Next() % LeaveKeys.size()];
        if (queue && key == CharEnter)
            PushWord(EnterWord);
        else if (queue && key == CharEsc)
            PushWord(EscWord);
        else if (queue)
            PushChar(static_cast<char32_t>(key));
        return;
    }
    case ViewWord:
    case ViewKeyCount:
        break;
    }
    const std::uint16_t word = WordOf(keys);
    if (queue)
        PushWord(word);
}

// The record view's keys as it asks for them: the screen as the view asks
// for a key, then its next key that queues anything; none once they are
// out (the headless queue's Esc then leaves the view).
void RefillViewKeys() {
    if (!ViewScript.Open) {
        ViewScript = {};
        ViewScript.Open = true;
        ViewScript.Keys = {PendingView};
        ViewScript.Left = ViewScript.Keys.Next() % (ViewLimit + 1);
    }
    if (ViewScript.Out)
        return;
    ViewScript.Screen = screen::readback::DumpText(1, screen::ScreenRows);
    while (ViewScript.Left > 0) {
        --ViewScript.Left;
        PushViewKey(ViewScript.Keys, true);
        if (screen::headless::PendingKeys() > 0)
            return;
    }
    ViewScript.Out = true;
}

// Queues the keys of one step of the script: its key and its group.
void PushStep(ByteReader& script) {
    const std::uint8_t byte = script.Next();
    const auto step = static_cast<Step>((byte & ~LowerCase) % StepCount);
    if (step < MovementCount) {
        PushWord(MovementWord(step));
        return;
    }
    if (step == StepResize) {
        PushResize(script);
        return;
    }
    if (step == StepKey) {
        PushWord(WordOf(script));
        return;
    }
    if (step == StepRecordView) {
        // Only Enter is queued; the view takes its group as it asks.
        PushWord(EnterWord);
        const std::size_t from = script.At;
        ByteReader group{script.Bytes.substr(std::min(from, script.Bytes.size()))};
        const std::size_t keys = group.Next() % (ViewLimit + 1);
        for (std::size_t i = 0; i < keys; ++i)
            PushViewKey(group, false);
        PendingView = group.Bytes.substr(0, std::min(group.At, group.Bytes.size()));
        script.At += group.At;
        return;
    }
    if (step == StepHelp) {
        // The help screen, as the structure list, reads its group whole.
        if ((byte & LowerCase) != 0)
            PushChar(U'h');
        else
            PushWord(F1Word);
        PushGroup(script, false, true);
        return;
    }
    if (step == StepOrders || step == StepCounts) {
        // The list, as the structure list, reads its group whole; a sort's
        // prompt after it takes the rest of the group, and an Esc queued
        // may stop a long count.
        PushLetter(step == StepOrders ? 'O' : 'F', byte);
        PushGroup(script, false, true);
        return;
    }
    if (step >= StepFilter) {
        PushLetter(FilterLetters[step - StepFilter], byte);
        if (step == StepFilter)
            PushGroup(script, true, true);
        return;
    }
    if (step >= StepWidths) {
        PushLetter(ColumnLetters[step - StepWidths], byte);
        if (step == StepField)
            PushGroup(script, true, true);
        return;
    }
    PushLetter(StepLetters[step - StepStructure], byte);
    if (step == StepFindAgain)
        return;
    // The structure list reads no keys while something runs, so its group
    // is queued whole; a prompt's ends with the key that ends the prompt.
    PushGroup(script, step != StepStructure, true);
}

} // namespace

// The key word of the page's movement key I (0 to 13), in the order of
// its table (and of the Step enum).
std::uint16_t MovementWord(std::size_t i) {
    const std::span<const screen::Scan> scans = browser::MovementScans();
    return screen::ScanWord(scans[i % scans.size()]);
}
// The last record view's screen is kept once the view has closed.
void CloseViewScript() {
    if (!ViewScript.Open)
        return;
    ViewScreens += ViewScript.Screen;
    ViewScript = {};
    PendingView = {};
}

// The headless queue's refill whenever the program's key loop asks for a
// key and none is queued; what it gets depends on the view that asks. The
// page: the script's next step that queues a key, one step at a time so
// that a search always starts with an empty queue; at the script's end the
// ending key. The record view (and a prompt of its): its own keys. A list
// or a prompt of the page gets the headless queue's Esc.
void RefillKeys() {
    if (browser::ViewOpen(browser::ViewKind::RecordView)) {
        RefillViewKeys();
        return;
    }
    if (browser::CurrentViewKind() != browser::ViewKind::Page)
        return;
    CloseViewScript();
    if (PageRows.size() < PageRowsKept)
        PageRows += screen::readback::DumpText(screen::ScreenRows, screen::ScreenRows);
    while (!Script.AtEnd()) {
        PendingView = {};
        PushStep(Script);
        if (screen::headless::PendingKeys() > 0)
            return;
    }
    if (!ScriptEnded) {
        ScriptEnded = true;
        PushWord(EndKey);
    }
}

void ResetKeyScript() {
    ViewScript = {};
    PendingView = {};
    ViewScreens.clear();
    PageRows.clear();
    Script = {};
    EndKey = 0;
    ScriptEnded = false;
}

void StartKeyScript(std::string_view script, std::uint16_t endKey) {
    Script = {script};
    EndKey = endKey;
    ScriptEnded = false;
}

void QueueWholeScript(std::string_view script) {
    for (ByteReader steps{script}; !steps.AtEnd();)
        PushStep(steps);
}

void SetViewGroup(std::string_view group) {
    PendingView = group;
}

std::string TakeViewScreens() {
    std::string screens;
    screens.swap(ViewScreens);
    return screens;
}

std::string TakePageRows() {
    std::string rows;
    rows.swap(PageRows);
    return rows;
}

} // namespace fuzzsession
