// The index file seeds: an index of each format (CDX, IDX, MDX, NDX, NTX)
// written beside a table, well-formed (a multi-level tag in another order,
// a stale one, a FOR tag) and damaged (a page address past the end, a page
// that loops back to the root, a record out of the table, a file cut
// short), each with a script that opens O, chooses each tag and moves and
// finds under it; each must show the status row or the message it is for.
#include "fuzz/corpus_internal.h"

#include <cstdio>
#include <numeric>

#include "tools/indexwriter.h"

namespace fuzzcorpus {

namespace {

using fuzzsession::IndexName;

inline constexpr int Records = 30;
inline constexpr std::uint16_t KeyLength = 8;

std::uint32_t ReadLe(const std::string& s, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

void PutLe32(std::string& s, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
}

void PutBe32(std::string& s, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>(v >> (24 - 8 * i) & 0xFF);
}

std::string Hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", v);
    return text;
}

// Records First down to 1, keys of their numbers.
std::vector<indexwriter::Entry> Backward(int first) {
    std::vector<std::int32_t> records(static_cast<std::size_t>(first));
    std::iota(records.rbegin(), records.rend(), 1);
    return indexwriter::NumberedEntries(records, KeyLength);
}

// Every third record.
std::vector<indexwriter::Entry> EveryThird() {
    std::vector<std::int32_t> records;
    for (int r = 3; r <= Records; r += 3)
        records.push_back(r);
    return indexwriter::NumberedEntries(records, KeyLength);
}

indexwriter::Tag TagOf(std::string name, std::vector<indexwriter::Entry> entries,
                       std::uint16_t perNode = 0) {
    indexwriter::Tag t;
    t.Name = std::move(name);
    t.Expression = "F1";
    t.KeyLength = KeyLength;
    t.MaxPerNode = perNode;
    t.Entries = std::move(entries);
    return t;
}

// The three tags of a compound index: BACK all records backward in a tree
// of 4 keys a node, HALF (unique) the first 20 of them, SOME (FOR, where
// the format has one) every third.
std::vector<indexwriter::Tag> ThreeTags(std::vector<indexwriter::Entry> back) {
    indexwriter::Tag half = TagOf("HALF", Backward(20));
    half.Unique = true;
    indexwriter::Tag some = TagOf("SOME", EveryThird());
    some.Condition = "F2 = 'r'";
    return {TagOf("BACK", std::move(back), 4), half, some};
}

// A format's index of its tags; Tags of one for the single-order formats.
struct Format {
    const char* Name;
    IndexName Place;
    const char* File; // as the notes and the status row name it
    std::string (*Write)(const std::vector<indexwriter::Tag>& tags);
    // The first tag's root as its header gives it, and where the root's
    // first child pointer lies, for the damage; the pointers' byte order
    // and what they count (1: bytes, 512: pages or blocks).
    std::uint32_t (*Root)(const std::string& bytes);
    bool BigEndian;
    std::uint32_t Unit;
};

// Where the first child pointer of the root lies.
std::size_t ChildAt(const Format& f, const std::string& bytes) {
    const std::uint32_t root = f.Root(bytes) * f.Unit;
    switch (f.Place) {
    case IndexName::Cdx:
    case IndexName::Idx:
        return root + 12 + KeyLength + 4; // after the first key and its record
    case IndexName::Mdx:
        return root + 8;
    case IndexName::Ndx:
        return root + 4;
    default:
        return root + ReadLe(bytes, root + 2, 2); // the first item's place
    }
}

const std::array<Format, 5>& Formats() {
    static const std::array<Format, 5> formats = {{
        // The first tag's header at 1024, after the directory's.
        {"cdx", IndexName::Cdx, "fuzz.cdx",
         [](const std::vector<indexwriter::Tag>& t) { return indexwriter::Cdx(t); },
         [](const std::string& b) { return ReadLe(b, 1024, 4); }, true, 1},
        {"idx", IndexName::Idx, "orders.idx",
         [](const std::vector<indexwriter::Tag>& t) { return indexwriter::Idx(t[0]); },
         [](const std::string& b) { return ReadLe(b, 0, 4); }, true, 1},
        // The first tag's header in block 2.
        {"mdx", IndexName::Mdx, "fuzz.mdx",
         [](const std::vector<indexwriter::Tag>& t) { return indexwriter::Mdx("FUZZ", t); },
         [](const std::string& b) { return ReadLe(b, 1024, 4); }, false, 512},
        {"ndx", IndexName::Ndx, "orders.ndx",
         [](const std::vector<indexwriter::Tag>& t) { return indexwriter::Ndx(t[0]); },
         [](const std::string& b) { return ReadLe(b, 0, 4); }, false, 512},
        {"ntx", IndexName::Ntx, "orders.ntx",
         [](const std::vector<indexwriter::Tag>& t) { return indexwriter::Ntx(t[0]); },
         [](const std::string& b) { return ReadLe(b, 4, 4); }, false, 1},
    }};
    return formats;
}

bool Compound(const Format& f) {
    return f.Place == IndexName::Cdx || f.Place == IndexName::Mdx;
}

// The script: O and each tag in turn (Home, Down to it, Enter), with
// Ctrl+End, PgUp, find, find again and go to under it; then the sort by F2
// descending (Tab completing the name), the list left by Esc after moves,
// and the stored order chosen again.
fuzzsession::Choices IndexChoices(const Format& f, std::string bytes, std::size_t tags) {
    using namespace fuzzsession;
    Script s;
    for (std::size_t i = 1; i <= tags; ++i) {
        Group pick;
        pick.Move(StepHome);
        for (std::size_t d = 0; d < i; ++d)
            pick.Move(StepDown);
        s += Prompt(StepOrders, pick.Enter(), i % 2 == 0);
        s.Step(StepCtrlEnd).Step(StepPgUp).Step(StepUp);
        s += Prompt(StepFind, Group().Typed("r2").Enter());
        s.Step(StepFindAgain);
        s += Prompt(StepGoTo, Group().Typed("7").Enter());
        s.Step(StepCtrlHome).Step(StepPgDn);
    }
    s += Prompt(StepOrders, Group().Move(StepEnd).Enter().Typed("-f2").Tab().Enter());
    s.Step(StepCtrlEnd);
    s += Prompt(StepOrders, Group().Move(StepPgDn).Move(StepUp).Move(StepPgUp).Move(StepEnd).Esc());
    s += Prompt(StepOrders, Group().Move(StepEnd).Move(StepHome).Enter());
    Choices c = WithScript(s);
    c.Csv = FlagIndex;
    c.Index = f.Place;
    c.IndexBytes = std::move(bytes);
    return c;
}

Seed IndexSeed(const std::string& name, const fuzzsession::Choices& c,
               std::vector<std::string> texts) {
    dbfwriter::Table t = dbfwriter::GridTable(Records, 2);
    Seed seed = SeedOf(name, c, dbfwriter::Bytes(t));
    seed.PageTexts = std::move(texts);
    return seed;
}

std::string Cut(std::string bytes) {
    bytes.resize(bytes.size() - 512);
    return bytes;
}

void FormatSeeds(std::vector<Seed>& seeds, const Format& f) {
    const std::string name = std::string("index-") + f.Name;
    const std::string file = f.File;
    const bool compound = Compound(f);
    const std::size_t tags = compound ? 3 : 1;
    const auto write = [&](std::vector<indexwriter::Entry> back) {
        std::vector<indexwriter::Tag> all = ThreeTags(std::move(back));
        if (!compound)
            all.resize(1);
        return f.Write(all);
    };
    const std::string stem = compound ? "BACK" : "orders";

    // Well-formed: each tag walked, then the sort.
    std::vector<std::string> shown = {"Order: " + stem + " (" + file + ")",
                                      "Order: by F2, descending"};
    if (compound) {
        shown.push_back("Order: HALF (" + file + ")  \u2551  index lists 20 of 30 records");
        shown.push_back(f.Place == IndexName::Cdx
                            ? "Order: SOME (" + file + ")"
                            : "Order: SOME (" + file + ")  \u2551  index lists 10 of 30 records");
    }
    const std::string good = write(Backward(Records));
    seeds.push_back(IndexSeed(name, IndexChoices(f, good, tags), shown));

    // A child page past the end of the file, and one back at the root.
    const std::size_t child = ChildAt(f, good);
    const std::uint32_t root = f.Root(good);
    const auto pointTo = [&](std::uint32_t to) {
        std::string bytes = good;
        if (f.BigEndian)
            PutBe32(bytes, child, to);
        else
            PutLe32(bytes, child, to);
        return bytes;
    };
    const std::uint32_t far = 0x7FFC00;
    seeds.push_back(IndexSeed(name + "-page-past-end", IndexChoices(f, pointTo(far / f.Unit), tags),
                              {file + ": page " + Hex(far) + " is past the end of the file"}));
    seeds.push_back(IndexSeed(name + "-loop", IndexChoices(f, pointTo(root), tags),
                              {file + ": page " + Hex(root * f.Unit) + " is reached twice"}));

    // A record past the table's 30, first in the first leaf.
    std::vector<indexwriter::Entry> wrong = Backward(Records);
    wrong.front().Record = Records + 1;
    seeds.push_back(
        IndexSeed(name + "-record-31", IndexChoices(f, write(wrong), tags),
                  {file + ": page ", "lists record 31, not one of the table's 1 to 30"}));

    // Its last node cut off: the production index and --index say why; a
    // single order is given by --index under a name of no extension.
    fuzzsession::Choices cut = IndexChoices(f, Cut(good), tags);
    std::vector<std::string> told = {file + ": page ", " is past the end of the file"};
    if (!compound) {
        cut.Index = IndexName::Named;
        told = {"orders.bak: not an index file of a kind this program reads"};
    }
    seeds.push_back(IndexSeed(name + "-cut", cut, told));
}

} // namespace

void IndexSeeds(std::vector<Seed>& seeds) {
    for (const Format& f : Formats())
        FormatSeeds(seeds, f);
}

} // namespace fuzzcorpus
