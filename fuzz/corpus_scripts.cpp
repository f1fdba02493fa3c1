// The key script seeds: go to with every kind of number and edit, find
// forwards and back with find again, the structure list, and Esc.
#include "fuzz/corpus_internal.h"

namespace fuzzcorpus {

namespace {

// Builds the steps as one string of bytes, so their order is the order of the keys. Each typed or
// pasted text is written after one byte holding its length less one ("25" gives 1), so a text here
// must have 1 to 256 bytes; an empty one would be written as 255.
Script GoToScript() {
    using namespace fuzzsession;
    Script s;
    s += Prompt(StepGoTo, Group().Typed("25").Enter());
    s += Prompt(StepGoTo, Group().Typed("0").Enter());
    s += Prompt(StepGoTo, Group().Typed("1").Esc().Typed("2").Enter());
    s += Prompt(StepGoTo, Group().Enter());
    // Eleven digits, more than 32 bits hold (4294967295 at most); the true asks for the lower-case
    // letter.
    s += Prompt(StepGoTo, Group().Typed("99999999999").Enter(), true);
    // What is left for Enter depends on the x: 73 if the prompt takes it and Backspace removes it,
    // 3 if the prompt refuses it and Backspace removes the 7.
    s += Prompt(StepGoTo, Group().Typed("7x").Key(KeyBackspace).Typed("3").Enter());
    s += Prompt(StepGoTo, Group().Typed("12").Key(KeyCtrlU).Typed("40").Key(KeyDelete).Enter());
    // The one group here with neither Enter nor Esc, so the page steps after it come while the
    // prompt has had no ending key.
    s += Prompt(StepGoTo, Group().Typed("3"));
    s.Step(StepCtrlRight).Step(StepDown);
    s += Prompt(StepGoTo, Group().Paste("3\n9").Enter());
    return s;
}

// The searches build on each other: find again repeats the text and direction of the search before
// it, so moving a line changes what the later ones look for.
Script FindScript() {
    using namespace fuzzsession;
    Script s;
    // Comes before any search, when there is no text to repeat.
    s.Step(StepFindAgain);
    s += Prompt(StepFind, Group().Enter());
    s += Prompt(StepFind, Group().Typed("item 3").Enter());
    s.Step(StepFindAgain).Step(StepFindAgain, true);
    s += Prompt(StepFindBack, Group().Typed("ITEM 1").Enter());
    s.Step(StepFindAgain).Step(StepPgDn);
    // An empty prompt again, but now with an earlier search behind it, unlike the first one.
    s += Prompt(StepFind, Group().Enter());
    s += Prompt(StepFind, Group().Typed("zzz").Enter(), true);
    s += Prompt(StepFind, Group().Typed("Item").Esc().Typed("x").Enter());
    s += Prompt(StepFind, Group().Typed("01/05/24").Enter());
    s += Prompt(StepFindBack, Group().Paste("Bellows").Key(KeyBackspace).Enter(), true);
    // A euro sign, which code page 437 does not have, then the byte FF, which no UTF-8 text can
    // contain.
    s += Prompt(StepFind, Group().Paste("\xE2\x82\xAC\xFF").Enter());
    s += Prompt(StepStructure, Group().Move(StepDown).Move(StepPgDn).Word(0x3B00).Esc());
    s += Prompt(StepStructure, Group().Move(StepEnd).Typed("q"), true);
    s.Word(0x0041).Word(0x3B00).Step(StepCtrlEnd);
    s += Prompt(StepFindBack, Group().Typed("Anvil").Enter());
    s.Word(screen::QWord);
    return s;
}

} // namespace

Script ColumnsScript() {
    using namespace fuzzsession;
    Script s;
    s.Step(StepWidths).Step(StepDown);
    // One letter that can begin several names (PRICE and PAID, say), so that repeated Tabs have
    // something to go through.
    s += Prompt(StepField, Group().Typed("p").Tab().Tab().Tab().Enter());
    s += Prompt(StepField, Group().Typed("pr").Enter(), true);
    s += Prompt(StepField, Group().Typed("zz").Enter());
    s.Word(screen::EscWord);
    // Backspace leaves "p", entered without a Tab to settle which name is meant.
    s += Prompt(StepField, Group().Typed("pa").Key(KeyBackspace).Enter());
    s += Prompt(StepField, Group().Typed("n").Tab().Esc());
    s.Step(StepHome).Step(StepHide).Step(StepHide).Step(StepRight).Step(StepHide);
    s.Step(StepHide).Step(StepHide).Step(StepHide).Word(screen::EscWord);
    // The second show-all comes when the first has left nothing hidden.
    s.Step(StepEnd).Step(StepShowAll).Step(StepShowAll).Step(StepCtrlEnd);
    s += Prompt(StepHelp, Group().Move(StepDown).Move(StepPgDn).Move(StepEnd).Esc());
    s += Prompt(StepHelp, Group().Move(StepCtrlPgDn).Resize(100, 30).Typed("h"), true);
    s.Step(StepWidths, true).Step(StepUp).Step(StepWidths);
    return s;
}

// After the first condition, each filter group starts with Ctrl+U, so that its text replaces
// whatever the prompt already holds instead of being added to it.
Script FilterScript() {
    using namespace fuzzsession;
    Script s;
    s += Prompt(StepFilter, Group().Typed("PRICE > 10").Enter());
    s.Step(StepDown).Step(StepCtrlEnd).Step(StepPgUp);
    s += Prompt(StepFilter, Group().Key(KeyCtrlU).Typed("not PAID and SOLD < 2024-01-05").Enter());
    s += Prompt(StepGoTo, Group().Typed("3").Enter());
    s += Prompt(StepFind, Group().Typed("item").Enter());
    // Tab completes the name in the middle of a condition, after a parenthesis; the dot in the
    // expression stands for any character, so it.m also fits "item".
    s += Prompt(StepFilter,
                Group().Key(KeyCtrlU).Typed("(n").Tab().Typed(" $ 1) or ~it.m 2").Enter());
    s.Step(StepDeleted).Step(StepCtrlHome).Step(StepDeleted, true);
    s += Prompt(StepFilter, Group().Key(KeyCtrlU).Typed("PRICE = abc").Enter());
    s.Word(screen::EscWord);
    s += Prompt(StepFilter, Group().Key(KeyCtrlU).Typed("NAME = \"nothing at all\"").Enter());
    // A repeat inside a repeat, which can take a backtracking matcher exponential time, and then
    // parentheses that are never closed.
    s += Prompt(StepFilter, Group().Key(KeyCtrlU).Typed("~(a+)+$ or (((").Enter());
    // Pasted because Typed takes code page 437 and Paste UTF-8; C3 A9 is é.
    s += Prompt(StepFilter, Group().Key(KeyCtrlU).Paste("NAME ~ \xC3\xA9|x").Enter());
    s += Prompt(StepFilter, Group().Key(KeyCtrlU).Typed("\"Anvil\"").Enter());
    s += View(ViewGroup().Move(StepRight).Move(StepLeft).Leave(0));
    // An empty condition puts the filter off, so the D steps below run without one.
    s += Prompt(StepFilter, Group().Key(KeyCtrlU).Enter());
    s.Step(StepDeleted).Step(StepEnd).Step(StepDeleted);
    return s;
}

Script OrdersScript() {
    using namespace fuzzsession;
    // A sort by a field, descending, with a filter and D over it, a field
    // that cannot be sorted by, Esc in the list, the stored order, a sort.
    Script s;
    s.Step(StepDeleted);
    // End and Enter choose the list's last row, and the same group goes on into the field prompt
    // it opens: "-" for descending, then "pr" for Tab to complete.
    s += Prompt(StepOrders, Group().Move(StepEnd).Enter().Typed("-pr").Tab().Enter());
    s += Prompt(StepFilter, Group().Key(KeyCtrlU).Typed("PRICE > 10").Enter());
    s.Step(StepCtrlEnd).Step(StepUp);
    s += Prompt(StepOrders, Group().Move(StepDown).Enter().Typed("notes").Enter());
    s += Prompt(StepOrders, Group().Move(StepPgDn).Esc());
    s += Prompt(StepOrders, Group().Move(StepHome).Enter());
    s += Prompt(StepOrders, Group().Move(StepEnd).Enter().Typed("sold").Enter());
    s.Step(StepCtrlHome).Step(StepPgDn);
    return s;
}

Script CountsScript() {
    using namespace fuzzsession;
    // F on the first field, on another under a filter and D, Enter on a
    // value (its filter in force), the empty value's row, Esc at once (a
    // long count stops), End and PgUp, F again under the value's filter.
    Script s;
    s += Prompt(StepCounts, Group().Move(StepDown).Enter());
    s.Step(StepCtrlEnd);
    // Ctrl+U is needed even for this first typed filter, as Enter on a value above has already set
    // one.
    s += Prompt(StepFilter, Group().Key(KeyCtrlU).Typed("PRICE > 10").Enter());
    s.Step(StepDeleted);
    // The counts are of the current field, so the field is chosen before F.
    s += Prompt(StepField, Group().Typed("pr").Tab().Enter());
    s += Prompt(StepCounts, Group().Move(StepEnd).Move(StepPgUp).Move(StepUp).Enter(), true);
    s += Prompt(StepCounts, Group().Esc());
    s += Prompt(StepField, Group().Typed("notes").Enter());
    s += Prompt(StepCounts, Group().Move(StepPgDn).Move(StepHome).Enter());
    s.Step(StepRight);
    s += Prompt(StepCounts, Group().Move(StepEnd).Esc());
    s += Prompt(StepFilter, Group().Key(KeyCtrlU).Enter());
    return s;
}

void ScriptSeeds(std::vector<Seed>& seeds) {
    using namespace fuzzsession;
    const std::string mixed = dbfwriter::Bytes(dbfwriter::MixedTable());
    const std::string numbered = dbfwriter::Bytes(dbfwriter::NumberedTable(100));
    seeds.push_back(SeedOf("script-goto", WithScript(GoToScript()), numbered));
    seeds.push_back(SeedOf("script-find", WithScript(FindScript()), mixed));
    seeds.push_back(SeedOf("script-find-wide", WithScript(FindScript()),
                           dbfwriter::Bytes(dbfwriter::WideTable(200, 3, 'n'))));
    seeds.push_back(SeedOf("script-columns", WithScript(ColumnsScript()), mixed));
    seeds.push_back(SeedOf("script-filter", WithScript(FilterScript()), mixed));
    seeds.push_back(SeedOf("script-filter-numbered", WithScript(FilterScript()), numbered));
    seeds.push_back(SeedOf("script-orders", WithScript(OrdersScript()), mixed));
    seeds.push_back(SeedOf("script-counts", WithScript(CountsScript()), mixed));
    // Every third record deleted, the first and the last among them.
    dbfwriter::Table deleted = dbfwriter::MixedTable();
    deleted.Deleted.assign(deleted.Records.size(), false);
    for (std::size_t r = 0; r < deleted.Records.size(); r += 3)
        deleted.Deleted[r] = true;
    // The loop reaches the last record only when the count is one more than a multiple of three:
    // of 8 records it marks 0, 3 and 6, and this marks 7. The table must not be empty.
    deleted.Deleted.back() = true;
    seeds.push_back(
        SeedOf("script-filter-deleted", WithScript(FilterScript()), dbfwriter::Bytes(deleted)));
    seeds.push_back(
        SeedOf("script-orders-deleted", WithScript(OrdersScript()), dbfwriter::Bytes(deleted)));
    seeds.push_back(
        SeedOf("script-counts-deleted", WithScript(CountsScript()), dbfwriter::Bytes(deleted)));
    seeds.push_back(SeedOf("script-columns-wide", WithScript(ColumnsScript()),
                           dbfwriter::Bytes(dbfwriter::WideTable(30, 10, 'w'))));
    Script ends;
    // A step follows Esc, so the script does not end with that key.
    ends.Step(StepDown).Word(screen::EscWord).Step(StepUp);
    seeds.push_back(SeedOf("script-esc", WithScript(ends), mixed));
}

} // namespace fuzzcorpus
