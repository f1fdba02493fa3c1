// The screen size seeds: --fit on screens larger and smaller than the
// design's (down to 40 x 12, and below it), resizes on the page, in the prompts and the structure
// list, without --fit, on an empty table, and before each ending; and the
// sizes of files against their header's count, cut short and longer.
#include "fuzz/corpus_internal.h"

namespace fuzzcorpus {

void SizeSeeds(std::vector<Seed>& seeds) {
    using namespace fuzzsession;
    const std::string mixed = dbfwriter::Bytes(dbfwriter::MixedTable());
    const std::string numbered = dbfwriter::Bytes(dbfwriter::NumberedTable(100));
    const std::string wide = dbfwriter::Bytes(dbfwriter::WideTable(30, 10, 'w'));
    const std::string utf8 = PageBytes("UTF-8", Utf8Words);

    seeds.push_back(SeedOf("fit-132x43", Fitted(132, 43), mixed, SessionEnd::Browsed, {}, 132, 43));
    seeds.push_back(SeedOf("fit-small", Fitted(40, 10), mixed, SessionEnd::Browsed, {}, 40, 12));
    seeds.push_back(SeedOf("fit-255", Fitted(255, 255), wide, SessionEnd::Browsed, {}, 255, 255));

    Script s;
    s.Resize(100, 30).Step(StepDown).Step(StepPgDn).Resize(120, 50).Resize(81, 26);
    s.Step(StepCtrlRight);
    seeds.push_back(
        SeedOf("fit-resizes", Fitted(255, 255, s), wide, SessionEnd::Browsed, {}, 81, 26));

    s = {};
    s += Prompt(StepGoTo, Group().Typed("5").Resize(200, 60).Typed("0").Enter());
    s += Prompt(StepFind, Group().Resize(90, 30).Typed("ROW 9").Enter());
    s.Step(StepFindAgain);
    seeds.push_back(
        SeedOf("fit-prompt", Fitted(80, 25, s), numbered, SessionEnd::Browsed, {}, 90, 30));

    s = {};
    s += Prompt(StepStructure, Group().Move(StepDown).Resize(150, 40).Move(StepPgDn).Esc());
    seeds.push_back(
        SeedOf("fit-structure", Fitted(80, 25, s), mixed, SessionEnd::Browsed, {}, 150, 40));

    s = {};
    s.Resize(20, 5).Step(StepEnd);
    seeds.push_back(
        SeedOf("fit-below", Fitted(160, 50, s), mixed, SessionEnd::Browsed, {}, 40, 12));

    s = {};
    s.Resize(200, 100).Step(StepDown);
    seeds.push_back(SeedOf("nofit-resize", WithScript(s), mixed, SessionEnd::Browsed, {}, 80, 25));

    s = {};
    s.Resize(100, 40).Step(StepDown).Resize(90, 30).Word(screen::EscWord);
    seeds.push_back(SeedOf("fit-empty", Fitted(120, 45, s), dbfwriter::EmptyTable(),
                           SessionEnd::Browsed, {}, 90, 30));

    // Each ending after a smaller screen than the one saved at the take-over.
    for (int ending = 0; ending < 3; ++ending) {
        s = {};
        s.Resize(80, 25).Step(StepDown);
        seeds.push_back(SeedOf("fit-ending-" + std::to_string(ending), Fitted(200, 70, s, ending),
                               utf8, SessionEnd::Browsed, "UTF-8 (data)", 80, 25));
    }
    s = {};
    s += Prompt(StepFind, Group().Paste("東京").Enter());
    s.Resize(255, 255).Step(StepFindAgain).Resize(100, 30).Word(0x2D78);
    seeds.push_back(SeedOf("fit-find-x", Fitted(120, 40, s), utf8, SessionEnd::Browsed,
                           "UTF-8 (data)", 100, 30));

    // Files shorter and longer than their header's count: browsed to the
    // end and back, go to past the whole records, find, the record view
    // and the orders, all within the records the file holds.
    {
        dbfwriter::Table mixedTable = dbfwriter::MixedTable();
        Script walk;
        walk.Step(StepCtrlEnd).Step(StepPgUp).Step(StepCtrlHome).Step(StepEnd);
        walk += Prompt(StepGoTo, Group().Typed("43").Enter());
        walk += Prompt(StepFind, Group().Typed("absent").Enter());
        walk.Step(StepCtrlEnd).Step(StepRecordView).Step(StepDown);
        Script sorted = walk;
        sorted += OrdersScript();
        const std::size_t whole = dbfwriter::Bytes(mixedTable).size() - 1;
        const std::size_t length = 1 + 12 + 8 + 8 + 1 + 10;
        struct Length {
            const char* Name;
            std::optional<std::int32_t> Count;
            std::optional<std::size_t> CutTo;
            bool EndMark;
            std::string Extra;
        };
        const Length lengths[] = {
            {"file-cut-at-record", {}, whole - 10 * length, false, ""},
            {"file-cut-in-record", {}, whole - 10 * length - 7, false, ""},
            {"file-cut-to-header", {}, whole - 43 * length, false, ""},
            {"file-count-huge", 2000000000, {}, true, ""},
            {"file-longer", 20, {}, false, ""},
            {"file-longer-end-mark", {}, {}, true, std::string(3 * length, 'o')},
        };
        for (const Length& l : lengths) {
            dbfwriter::Table t = mixedTable;
            t.RecordCount = l.Count;
            t.CutTo = l.CutTo;
            t.EndOfFileMarker = l.EndMark;
            const std::string bytes = dbfwriter::Bytes(t) + l.Extra;
            seeds.push_back(SeedOf(l.Name, WithScript(walk), bytes));
            seeds.push_back(SeedOf(std::string(l.Name) + "-sorted", WithScript(sorted), bytes));
        }
    }

    // The page's columns and the help screen at each size.
    for (const auto& [cols, rows] :
         {std::pair{40, 12}, std::pair{60, 20}, std::pair{80, 25}, std::pair{132, 43}}) {
        const std::string name = std::to_string(cols) + "x" + std::to_string(rows);
        seeds.push_back(SeedOf("fit-columns-" + name, Fitted(cols, rows, ColumnsScript()), wide,
                               SessionEnd::Browsed, {}, 100, 30));
    }
}

} // namespace fuzzcorpus
