// The memo file seeds: memo files of each layout damaged (a pointer past
// the end, a text cut short, a wrong type or length, a header damaged or
// missing, no file at all), each a note in the record view, never an end;
// and memos longer than one read, through the view's long passes.
#include "fuzz/corpus_internal.h"

namespace fuzzcorpus {

using dbfwriter::MemoText;
using dbfwriter::OneMemoTable;
using fuzzsession::Choices;

namespace {

// Well-formed memo files of each layout, to be damaged.
struct MemoFiles {
    std::string Dbt3 = dbfwriter::DbtIII({"a memo", "another"}).Bytes;
    std::string Dbt4 = dbfwriter::DbtIV({MemoText(5000), "second"}).Bytes;
    std::string Fpt = dbfwriter::Fpt({{"a memo", 1}, {MemoText(700), 1}}, 64).Bytes;
};

// A seed of a damaged memo file: the session's choices, the table and its
// memo file, and the note the view must show (none when null).
struct MemoCase {
    const char* Name;
    fuzzsession::Choices Choices;
    dbfwriter::MemoTable Table;
    const char* ViewText;
};

std::vector<MemoCase> DamagedMemos(const MemoFiles& m) {
    using namespace fuzzsession;
    const char* end = "is past the end of";
    // A note after a memo's text stands at its end.
    const Choices atEnd = WithScript(View(ViewGroup().Move(StepEnd)));
    return {
        {"memo-dbt3-past-end", {}, OneMemoTable(0x83, 999, m.Dbt3), end},
        {"memo-dbt4-past-end", {}, OneMemoTable(0x8B, 4000000000u, m.Dbt4), end},
        {"memo-fpt-past-end", {}, OneMemoTable(0x30, 77, m.Fpt), end},
        // The text without its end mark, the file ending inside it.
        {"memo-dbt3-no-end", atEnd, OneMemoTable(0x83, 1, m.Dbt3.substr(0, 512 + 6)),
         "(memo cut short at the end of"},
        {"memo-dbt4-cut", atEnd, OneMemoTable(0x8B, 1, m.Dbt4.substr(0, 2000)),
         "(memo cut short: 1480 of 5000 bytes)"},
        {"memo-fpt-cut", atEnd, OneMemoTable(0x30, 9, m.Fpt.substr(0, 600)),
         "(memo cut short: 16 of 700 bytes)"},
        {"memo-fpt-length-huge", atEnd,
         OneMemoTable(0x30, 8, Patched(m.Fpt, 512 + 4, "\xFF\xFF\xFF\xF0")), "(memo cut short: "},
        // Damage: an FPT type past 2, a pointer into the header, a dBASE IV
        // length below its own 8 bytes, a dBASE IV block without its mark
        // (read by the dBASE III rule).
        {"memo-fpt-type-7",
         {},
         OneMemoTable(0x30, 8, Patched(m.Fpt, 512, std::string("\0\0\0\x07", 4))),
         "is damaged"},
        {"memo-fpt-in-header", {}, OneMemoTable(0x30, 2, m.Fpt), "(memo block 2 is damaged)"},
        {"memo-dbt4-length-short",
         {},
         OneMemoTable(0x8B, 1, Patched(m.Dbt4, 512 + 4, std::string("\x03\0\0\0", 4))),
         "is damaged"},
        {"memo-dbt4-no-mark", {}, OneMemoTable(0x8B, 1, Patched(m.Dbt4, 512, "text")), "text"},
        // Headers: an FPT block size of 0 and of 1, a dBASE IV block size at
        // bytes 4-7, a memo file shorter than its header, an empty one.
        {"memo-fpt-block-size-0",
         {},
         OneMemoTable(0x30, 8, Patched(m.Fpt, 6, std::string("\0\0", 2))),
         nullptr},
        {"memo-fpt-block-size-1",
         {},
         OneMemoTable(0x30, 512, Patched(m.Fpt, 6, std::string("\0\x01", 2))),
         "a memo"},
        {"memo-dbt4-size-at-4",
         {},
         OneMemoTable(
             0x8B, 2,
             Patched(Patched(m.Dbt4, 20, std::string("\0\0", 2)), 4, std::string("\0\x01\0\0", 4))),
         "Memo line 1:"},
        {"memo-fpt-short-header", {}, OneMemoTable(0x30, 8, m.Fpt.substr(0, 7)), nullptr},
        {"memo-dbt4-short-header", {}, OneMemoTable(0x8B, 1, m.Dbt4.substr(0, 3)), nullptr},
        {"memo-empty-file", {}, OneMemoTable(0xF5, 8, ""), nullptr},
    };
}

// Memos past one read of 64 KiB, by the repeat of the file's tail: a
// dBASE III text of no end mark, an FPT memo whose length reaches past the
// file, through the view's long passes.
void LongMemoSeeds(std::vector<Seed>& seeds, const MemoFiles& m) {
    using namespace fuzzsession;
    ViewGroup passes;
    passes.Move(StepEnd).Move(StepUp).Move(StepPgUp).Move(StepPgUp).Move(StepHome);
    passes.Move(StepPgDn).Move(StepPgDn).Move(StepUp).Move(StepCtrlEnd).Move(StepPgUp);
    passes.Prompt(ViewFind, Group().Typed("zzz").Enter()).Move(StepEnd);
    Choices longMemo = WithScript(View(passes));
    longMemo.MemoRepeat = 200;
    seeds.push_back(
        MemoSeed("memo-dbt3-long", longMemo,
                 OneMemoTable(0x83, 1, Patched(m.Dbt3, 512, MemoText(512)).substr(0, 1024)),
                 "(memo cut short at the end of"));
    // Past the view's 1 MiB steps of a long pass: 2 MiB of text.
    Choices longerMemo = longMemo;
    longerMemo.MemoRepeat = 255;
    seeds.push_back(
        MemoSeed("memo-dbt3-2mib", longerMemo,
                 OneMemoTable(0x83, 1, Patched(m.Dbt3, 512, MemoText(8192)).substr(0, 512 + 8192)),
                 "(memo cut short at the end of"));
    seeds.push_back(
        MemoSeed("memo-fpt-long", longMemo,
                 OneMemoTable(0x30, 8,
                              Patched(m.Fpt.substr(0, 512) + std::string(8, '\0') + MemoText(1000),
                                      512, std::string("\0\0\0\x01\0\x05\0\0", 8))),
                 "(memo cut short: "));
    longMemo.MemoRepeat = 255;
    seeds.push_back(MemoSeed(
        "memo-dbt4-long", longMemo,
        OneMemoTable(0x8B, 1, Patched(m.Dbt4.substr(0, 1024), 516, std::string("\0\0\x10\0", 4))),
        "(memo cut short: "));
}

} // namespace

void MemoSeeds(std::vector<Seed>& seeds) {
    const MemoFiles m;
    for (const MemoCase& c : DamagedMemos(m))
        seeds.push_back(
            MemoSeed(c.Name, c.Choices, c.Table,
                     c.ViewText ? std::optional<std::string>(c.ViewText) : std::nullopt));
    seeds.push_back(SeedOf("memo-no-file", {}, dbfwriter::Bytes(OneMemoTable(0x83, 1, "").Table)));
    seeds.back().ViewText = "not found)";
    LongMemoSeeds(seeds, m);
}

} // namespace fuzzcorpus
