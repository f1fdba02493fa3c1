// The CSV seeds: tables out as CSV, each dialect with its memos, each
// delimiter and --deleted, code pages into UTF-8, memo files missing and
// damaged, a file shorter than its header, headers refused, and a sink
// that refuses.
#include "fuzz/corpus_internal.h"

#include "tests/reliability/malformed_cases.h"

namespace fuzzcorpus {

using dbfwriter::Dbase3MemoTable;
using dbfwriter::Dbase4Table;
using dbfwriter::Dbase7Table;
using dbfwriter::EmptyTable;
using dbfwriter::FoxPro2Table;
using dbfwriter::MemoText;
using dbfwriter::MixedTable;
using dbfwriter::OneMemoTable;
using dbfwriter::VfpTable;
using fuzzsession::Choices;
using fuzzsession::Encoding;
using fuzzsession::SessionEnd;

namespace {

// A session that exports the table as CSV: after the browsing, or alone.
Choices Csv(std::uint8_t settings = 0, bool alone = false, Choices c = {}) {
    c.Flags = static_cast<std::uint8_t>(c.Flags | fuzzsession::FlagCsv |
                                        (alone ? fuzzsession::FlagCsvOnly : 0));
    c.Csv = settings;
    return c;
}

std::uint8_t Delimiter(char d) {
    return static_cast<std::uint8_t>(fuzzsession::CsvDelimiters.find(d)
                                     << fuzzsession::CsvDelimiterShift);
}

Seed CsvSeed(Seed seed, SessionEnd csvEnd, std::optional<std::string> csvText = {}) {
    seed.CsvEnd = csvEnd;
    seed.CsvText = std::move(csvText);
    return seed;
}

} // namespace

void CsvSeeds(std::vector<Seed>& seeds) {
    using fuzzsession::CsvDeleted;
    using fuzzsession::CsvSinkFails;
    const SessionEnd done = SessionEnd::Browsed;
    const SessionEnd refused = SessionEnd::Reported;
    seeds.push_back(CsvSeed(MemoSeed("csv-vfp", Csv(), VfpTable()), done,
                            "NAME,RAWC,PRICE,RATIO,BORN,OK,COUNT,CASH"));
    seeds.push_back(
        CsvSeed(MemoSeed("csv-vfp-deleted-tab", Csv(CsvDeleted | Delimiter('\t')), VfpTable(1)),
                done, "_DELETED\tNAME\tRAWC"));
    seeds.push_back(CsvSeed(MemoSeed("csv-dbase7-alone", Csv(Delimiter(';'), true), Dbase7Table()),
                            done, "Customer name;Integer value;Double value"));
    seeds.push_back(CsvSeed(MemoSeed("csv-foxpro2-blank", Csv(Delimiter(' ')), FoxPro2Table()),
                            done, "record 1 long text"));
    seeds.push_back(CsvSeed(
        MemoSeed("csv-dbase4-letter", Csv(CsvDeleted | Delimiter('A'), true), Dbase4Table()), done,
        "binary memo"));
    seeds.push_back(CsvSeed(MemoSeed("csv-dbase3-dot", Csv(Delimiter('.')), Dbase3MemoTable()),
                            done, "Anvil's note"));
    seeds.push_back(CsvSeed(
        MemoSeed("csv-quote-bar", Csv(Delimiter('\'') | CsvDeleted, true), VfpTable(512)), done));
    seeds.push_back(CsvSeed(MemoSeed("csv-bar", Csv(Delimiter('|')), Dbase7Table()), done));
    // The memo file missing, a memo past its end, damaged, cut.
    seeds.push_back(CsvSeed(SeedOf("csv-no-memo-file", Csv(), dbfwriter::Bytes(VfpTable().Table)),
                            done, "memo fields left empty"));
    const std::string fpt = dbfwriter::Fpt({{"a memo", 1}, {MemoText(700), 1}}, 64).Bytes;
    seeds.push_back(CsvSeed(MemoSeed("csv-memo-past-end", Csv(), OneMemoTable(0x30, 77, fpt)), done,
                            "left empty"));
    seeds.push_back(
        CsvSeed(MemoSeed("csv-memo-damaged", Csv(),
                         OneMemoTable(0x30, 8, Patched(fpt, 512, std::string("\0\0\0\x07", 4)))),
                done, "2 damaged memos left empty"));
    seeds.push_back(CsvSeed(
        MemoSeed("csv-memo-cut", Csv(), OneMemoTable(0x30, 9, fpt.substr(0, 600))), done, "cut"));
    Choices longMemo = Csv(0, true);
    longMemo.MemoRepeat = 200;
    seeds.push_back(CsvSeed(
        MemoSeed("csv-memo-long", longMemo,
                 OneMemoTable(
                     0x83, 1,
                     Patched(dbfwriter::DbtIII({"x"}).Bytes, 512, MemoText(512)).substr(0, 1024))),
        done, "Memo line 1:"));
    // Code pages: a .cpg and an --encoding, out as UTF-8.
    seeds.push_back(CsvSeed(
        SeedOf("csv-cp1251", Csv(0, false, WithCpg("1251")), PageBytes("CP1251", CyrillicWords)),
        done, "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"));
    seeds.push_back(CsvSeed(SeedOf("csv-cp932", Csv(0, true, WithEncoding(Encoding::Cp932)),
                                   PageBytes("CP932", JapaneseWords)),
                            done, "\xE6\x9D\xB1\xE4\xBA\xAC"));
    // Every byte in every type of field.
    for (const auto& c : reliability::MalformedCases())
        if (c.Name == "all 256 byte values in the data")
            seeds.push_back(CsvSeed(SeedOf("csv-all-bytes", Csv(CsvDeleted, true), c.Bytes), done));
    // Ends: a file shorter than its header says (after its whole records;
    // browsed, it shows them), a header refused, an unknown --encoding, a
    // sink that refuses.
    {
        dbfwriter::Table t = VfpTable().Table;
        t.RecordCount = 40;
        seeds.push_back(
            CsvSeed(SeedOf("csv-file-ends", Csv(0, true), dbfwriter::Bytes(t), refused), refused));
        t.RecordCount.reset();
        t.CutTo = dbfwriter::Bytes(t).size() - 30;
        seeds.push_back(
            CsvSeed(SeedOf("csv-cut-in-record", Csv(), dbfwriter::Bytes(t), done), refused));
        t.CutTo = 100;
        seeds.push_back(
            CsvSeed(SeedOf("csv-header-cut", Csv(), dbfwriter::Bytes(t), refused), refused));
    }
    seeds.push_back(CsvSeed(SeedOf("csv-unknown-encoding",
                                   Csv(0, true, WithEncoding(Encoding::Raw, "no such page")),
                                   dbfwriter::Bytes(MixedTable()), refused),
                            refused));
    seeds.push_back(CsvSeed(
        SeedOf("csv-sink-refuses", Csv(CsvSinkFails), dbfwriter::Bytes(MixedTable())), refused));
    seeds.push_back(
        CsvSeed(SeedOf("csv-empty-table", Csv(CsvDeleted), EmptyTable()), done, "NAME,PRICE"));

    // --where and --fields: conditions that stand and ones that do not,
    // fields chosen, repeated and unknown.
    const auto chosen = [](std::string where, std::string fields, std::uint8_t flags) {
        Choices c;
        c.RawName = std::move(where);
        c.Cpg = std::move(fields);
        return Csv(flags, true, c);
    };
    using fuzzsession::CsvFields;
    using fuzzsession::CsvWhere;
    const std::string mixed = dbfwriter::Bytes(MixedTable());
    seeds.push_back(CsvSeed(
        SeedOf("csv-where", chosen("PRICE > 100 and not PAID", "", CsvWhere), mixed), done));
    seeds.push_back(
        CsvSeed(SeedOf("csv-where-regex-fields",
                       chosen("~ \"item [12]\"", "price,NAME,price", CsvWhere | CsvFields), mixed),
                done, "PRICE,NAME,PRICE"));
    seeds.push_back(CsvSeed(
        SeedOf("csv-where-bad", chosen("PRICE > abc", "", CsvWhere), mixed, refused), refused));
    seeds.push_back(CsvSeed(
        SeedOf("csv-fields-unknown", chosen("", "NAME,NOPE", CsvFields), mixed, refused), refused));
}

} // namespace fuzzcorpus
