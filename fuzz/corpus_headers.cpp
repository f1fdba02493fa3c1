// The damaged header seeds: the header of each later layout damaged as the
// reader's checks know it, each refused with its one line; the later
// layouts under dBASE III's version byte; the damage each layout takes
// of its own; and dBASE II's headers.
#include "fuzz/corpus_internal.h"

#include <array>

namespace fuzzcorpus {

using fuzzsession::SessionEnd;

namespace {

// A later layout's table and where its field descriptors lie.
struct LayoutTable {
    const char* Name;
    dbfwriter::MemoTable Table;
    std::size_t DescriptorsAt;
    std::size_t DescriptorSize;
};

std::vector<LayoutTable> LayoutTables() {
    return {{"vfp", dbfwriter::VfpTable(), 32, 32},
            {"dbase7", dbfwriter::Dbase7Table(), 68, 48},
            {"foxpro2", dbfwriter::FoxPro2Table(), 32, 32},
            {"dbase4", dbfwriter::Dbase4Table(), 32, 32}};
}

// A damage that any layout takes, and how the session ends with it.
struct Damage {
    const char* What;
    void (*Apply)(dbfwriter::Table& t, const LayoutTable& l);
    SessionEnd End;
};

constexpr std::array<Damage, 8> Damages = {{
    {"cut-in-descriptor-2",
     [](dbfwriter::Table& t, const LayoutTable& l) {
         t.CutTo = l.DescriptorsAt + l.DescriptorSize + 20;
     },
     SessionEnd::Reported},
    {"cut-after-descriptors",
     [](dbfwriter::Table& t, const LayoutTable& l) {
         t.CutTo = l.DescriptorsAt + t.Fields.size() * l.DescriptorSize;
     },
     SessionEnd::Reported},
    {"header-ends-in-descriptor-3",
     [](dbfwriter::Table& t, const LayoutTable& l) {
         t.HeaderLength = static_cast<std::int32_t>(l.DescriptorsAt + 2 * l.DescriptorSize + 5);
     },
     SessionEnd::Reported},
    {"no-terminator",
     [](dbfwriter::Table& t, const LayoutTable&) {
         t.Terminator = false;
         t.AfterTerminator = std::string(100, ' ');
     },
     SessionEnd::Reported},
    {"header-before-descriptors",
     [](dbfwriter::Table& t, const LayoutTable& l) {
         t.HeaderLength = static_cast<std::int32_t>(l.DescriptorsAt - 1);
     },
     SessionEnd::Reported},
    {"field-past-record",
     [](dbfwriter::Table& t, const LayoutTable&) {
         std::int32_t length = 1;
         for (const dbfwriter::Field& f : t.Fields)
             length += f.Length;
         t.RecordLength = length - 1;
     },
     SessionEnd::Reported},
    {"record-length-0", [](dbfwriter::Table& t, const LayoutTable&) { t.RecordLength = 0; },
     SessionEnd::Reported},
    // The whole records the file holds are browsed.
    {"records-cut", [](dbfwriter::Table& t, const LayoutTable&) { t.RecordCount = 40; },
     SessionEnd::Browsed},
}};

// A damage of one layout's own: its table, the change, how the session
// ends and the code page label it ends with, when the seed is about it.
struct OwnDamage {
    const char* Name;
    dbfwriter::MemoTable (*Table)();
    void (*Apply)(dbfwriter::Table& t);
    SessionEnd End;
    const char* Label; // none when null
};

// What each layout has of its own: a Visual FoxPro header without its
// backlink, nulls without a _NullFlags field or with too short a one;
// FoxPro's long C past the record; dBASE 7's properties after the
// terminator and a name that fills its 32 bytes.
constexpr std::array<OwnDamage, 7> OwnDamages = {{
    {"vfp-no-backlink", [] { return dbfwriter::VfpTable(); },
     [](dbfwriter::Table& t) { t.HeaderLayout = dbfwriter::Layout::Dbase3; }, SessionEnd::Browsed,
     nullptr},
    {"vfp-nullflags-not-type-0", [] { return dbfwriter::VfpTable(); },
     [](dbfwriter::Table& t) {
         t.Fields.back().Type = 'C';
         t.Fields.back().Flags = 0;
     },
     SessionEnd::Browsed, nullptr},
    {"vfp-nullflags-short", [] { return dbfwriter::VfpTable(); },
     [](dbfwriter::Table& t) {
         t.Fields.back().Length = 1;
         t.Fields.push_back({"PAD", 'C', 1, 0, 0});
     },
     SessionEnd::Browsed, nullptr},
    {"vfp-nullflags-empty", [] { return dbfwriter::VfpTable(); },
     [](dbfwriter::Table& t) { t.Fields.back().Length = 0; }, SessionEnd::Browsed, nullptr},
    // Read by its low byte alone the field would fit the record.
    {"foxpro2-c-past-record", dbfwriter::FoxPro2Table,
     [](dbfwriter::Table& t) { t.RecordLength = 1 + 44 + 12 + 10 + 6 + 8 + 1; },
     SessionEnd::Reported, nullptr},
    {"dbase7-properties-full-name", dbfwriter::Dbase7Table,
     [](dbfwriter::Table& t) {
         t.AfterTerminator = std::string(511, '\0') + "\x1A";
         t.Fields[0].Name = std::string(32, 'N');
     },
     SessionEnd::Browsed, nullptr},
    {"dbase7-driver-866", dbfwriter::Dbase7Table,
     [](dbfwriter::Table& t) { t.DriverName = "DB866RU0"; }, SessionEnd::Browsed,
     "CP866 (DB866RU0)"},
}};

} // namespace

void DamagedHeaderSeeds(std::vector<Seed>& seeds) {
    const std::vector<LayoutTable> layouts = LayoutTables();
    for (const LayoutTable& l : layouts)
        for (const Damage& d : Damages) {
            dbfwriter::Table t = l.Table.Table;
            d.Apply(t, l);
            fuzzsession::Choices c;
            c.Flags = fuzzsession::FlagMemo;
            c.Memo = l.Table.Memo;
            seeds.push_back(
                SeedOf(std::string(l.Name) + "-" + d.What, c, dbfwriter::Bytes(t), d.End));
        }

    // The later layouts under dBASE III's version byte, read as the design
    // reads them: Visual FoxPro's backlink counts as fields of no width;
    // in dBASE 7's header a name's letter stands where a length would, a
    // field past the record.
    for (const LayoutTable& l : layouts) {
        dbfwriter::Table t = l.Table.Table;
        t.HeaderLayout = dbfwriter::LayoutOf(t);
        t.Version = 0x03;
        seeds.push_back(
            SeedOf(std::string(l.Name) + "-as-dbase3", {}, dbfwriter::Bytes(t),
                   l.DescriptorSize == 48 ? SessionEnd::Reported : SessionEnd::Browsed));
    }

    // dBASE II: its 16-byte descriptors in 32 slots, well-formed, cut,
    // without its end mark, damaged.
    dbfwriter::Table dbase2;
    dbase2.Version = 0x02;
    dbase2.Fields = {{"EMP:NMBR", 'N', 4, 0}, {"NAME", 'C', 20, 0}, {"OK", 'L', 1, 0}};
    for (int r = 1; r <= 12; ++r)
        dbase2.Records.push_back(dbfwriter::RecordOf(
            dbase2, {std::to_string(r), "Employee " + std::to_string(r), r % 2 ? "T" : "F"}));
    struct Dbase2Damage {
        const char* Name;
        void (*Apply)(dbfwriter::Table& t);
        SessionEnd End;
    };
    const Dbase2Damage dbase2Damages[] = {
        {"dbase2", [](dbfwriter::Table&) {}, SessionEnd::Browsed},
        {"dbase2-cut-in-descriptor", [](dbfwriter::Table& t) { t.CutTo = 8 + 16 + 5; },
         SessionEnd::Reported},
        {"dbase2-cut-before-records", [](dbfwriter::Table& t) { t.CutTo = 300; },
         SessionEnd::Browsed},
        {"dbase2-cut-in-record", [](dbfwriter::Table& t) { t.CutTo = 521 + 5 * 26 + 9; },
         SessionEnd::Browsed},
        {"dbase2-no-end-mark", [](dbfwriter::Table& t) { t.Terminator = false; },
         SessionEnd::Browsed},
        {"dbase2-32-fields",
         [](dbfwriter::Table& t) {
             t.Fields.resize(32, {"F", 'C', 1, 0});
             t.Records.clear();
             t.Records.push_back(std::string(30, 'x'));
         },
         SessionEnd::Browsed},
        {"dbase2-record-length-0", [](dbfwriter::Table& t) { t.RecordLength = 0; },
         SessionEnd::Reported},
        {"dbase2-field-past-record", [](dbfwriter::Table& t) { t.RecordLength = 20; },
         SessionEnd::Reported},
        {"dbase2-count-past-file", [](dbfwriter::Table& t) { t.RecordCount = 65535; },
         SessionEnd::Browsed},
    };
    for (const Dbase2Damage& d : dbase2Damages) {
        dbfwriter::Table t = dbase2;
        d.Apply(t);
        seeds.push_back(SeedOf(d.Name, WithScript(OrdersScript()), dbfwriter::Bytes(t), d.End));
    }

    for (const OwnDamage& d : OwnDamages) {
        dbfwriter::Table t = d.Table().Table;
        d.Apply(t);
        seeds.push_back(SeedOf(d.Name, {}, dbfwriter::Bytes(t), d.End,
                               d.Label ? std::optional<std::string>(d.Label) : std::nullopt));
    }
}

} // namespace fuzzcorpus
