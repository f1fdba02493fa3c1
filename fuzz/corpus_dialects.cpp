// The dialect seeds: a table of each later dialect with its types and its
// memo file, alone and through a script of the record view's keys, the
// memo file's extension in capitals, and a table without its memo file.
#include "fuzz/corpus_internal.h"

#include <utility>

namespace fuzzcorpus {

using dbfwriter::Dbase3MemoTable;
using dbfwriter::Dbase4Table;
using dbfwriter::Dbase7Table;
using dbfwriter::FoxPro2Table;
using dbfwriter::MemoTable;
using dbfwriter::VfpTable;

namespace {

// Through the record view: every scrolling key, records before and after,
// find, find again and go to from the view, and each way out.
Script ViewScript(std::string_view find, bool fit) {
    using namespace fuzzsession;
    Script s;
    ViewGroup g;
    g.Move(StepEnd).Move(StepUp).Move(StepPgUp).Move(StepPgDn).Move(StepDown).Move(StepHome);
    g.Move(StepCtrlEnd).Move(StepCtrlHome).Move(StepRight).Move(StepLeft).Move(StepCtrlPgDn);
    g.Move(StepCtrlPgUp).Move(StepCtrlRight);
    if (fit)
        g.Resize(120, 40).Move(StepEnd).Resize(90, 30);
    g.Prompt(ViewFind, Group().Paste(find).Enter());
    g.Key(ViewFindAgain).Key(ViewFindAgain, true);
    g.Prompt(ViewFindBack, Group().Paste(find).Enter(), true);
    g.Prompt(ViewGoTo, Group().Typed("3").Enter());
    g.Prompt(ViewGoTo, Group().Typed("99999").Enter(), true);
    g.Prompt(ViewFind, Group().Typed("x"));
    g.Move(StepDown).Key(ViewFindAgain);
    g.Leave(3);
    s += View(g);
    s.Step(StepDown);
    s += View(ViewGroup().Move(StepRight).Move(StepEnd).Word(0x3B00).Leave(0));
    s.Step(StepCtrlEnd);
    s += View(ViewGroup().Move(StepRight).Move(StepPgDn).Leave(5));
    s += View(ViewGroup().Move(StepDown).Leave(1));
    s += View(ViewGroup().Leave(2));
    s += View(ViewGroup().Move(StepPgDn).Move(StepUp));
    s += Prompt(StepFind, Group().Paste(find).Enter());
    s += View(ViewGroup().Key(ViewFindAgain).Leave(4));
    return s;
}

} // namespace

void DialectSeeds(std::vector<Seed>& seeds) {
    using namespace fuzzsession;
    const std::vector<std::pair<std::string, MemoTable>> tables = {
        {"vfp-every-type", VfpTable()},
        {"vfp-memo-blocks-of-1", VfpTable(1)},
        {"vfp-memo-blocks-of-512", VfpTable(512)},
        {"dbase7-long-names", Dbase7Table()},
        {"foxpro2-c300", FoxPro2Table()},
        {"dbase4-memo", Dbase4Table()},
        {"dbase4-memo-blocks-of-64", Dbase4Table(64)},
        {"dbase3-memo", Dbase3MemoTable()},
    };
    // Each table alone (the page, the walk through the view, the structure
    // list), then through a script of the view's keys.
    for (const auto& [name, t] : tables)
        seeds.push_back(MemoSeed(name, {}, t));
    seeds.back().ViewText = "Anvil's note";
    seeds[seeds.size() - tables.size()].ViewText = "First memo: a line";
    seeds.push_back(MemoSeed("view-vfp", WithScript(ViewScript("2500.55", false)), VfpTable()));
    seeds.push_back(
        MemoSeed("view-vfp-fit", Fitted(100, 35, ViewScript("Variable", true)), VfpTable()));
    seeds.push_back(
        MemoSeed("view-dbase7", WithScript(ViewScript("1", false)), Dbase7Table(), "Customer"));
    seeds.push_back(MemoSeed("view-foxpro2", Fitted(200, 60, ViewScript("record 4", true)),
                             FoxPro2Table(), "FoxPro memo"));
    seeds.push_back(MemoSeed("view-dbase4", WithScript(ViewScript("Item 3", false)), Dbase4Table(),
                             "Fifth memo"));
    seeds.push_back(MemoSeed("view-dbase3", WithScript(ViewScript("Bellows", false)),
                             Dbase3MemoTable(), "Anvil's note"));
    // The memo extension in capitals, and the VFP table in code page 1252
    // by its mark.
    Choices caps;
    caps.Flags = FlagMemoCaps;
    seeds.push_back(MemoSeed("memo-caps-fpt", caps, VfpTable(), "First memo: a line"));
    seeds.push_back(MemoSeed("memo-caps-dbt", caps, Dbase4Table(), "Fifth memo"));
    seeds.push_back(SeedOf("vfp-no-memo-file", {}, dbfwriter::Bytes(VfpTable().Table),
                           SessionEnd::Browsed, "CP1252 (LDID 0x03)"));
    seeds.back().ViewText = "not found)";
}

} // namespace fuzzcorpus
