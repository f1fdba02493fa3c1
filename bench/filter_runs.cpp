// The runs under a filter: a table of names, cities, amounts and dates
// whose records' values derive from their numbers (so that the driver
// knows which records each condition holds), and a table whose every
// record has a memo of 1000 bytes. On them: "&" with a condition that many
// records satisfy, Enter to the first filtered page; Enter to the status
// row's final count for plain text, comparisons of N, D and C fields and a
// regular expression; PgUp and Ctrl+Home once the count is done; "/" and
// "&" for text that only memos hold; cat (and grep) of the same files in
// the same rounds.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "driver.h"
#include "tools/dbfwriter.h"

namespace driver {
namespace {

inline constexpr Key KeyAmpersand{"&", VTERM_KEY_NONE, VTERM_MOD_NONE, '&'};

// ---------------------------------------------------------------- the filter's table

inline constexpr std::array<const char*, 16> FirstNames{
    "Anna",   "Bernd", "Clara", "David", "Elena", "Frank", "Greta", "Hans",
    "Ingrid", "Jonas", "Karin", "Lukas", "Maria", "Nils",  "Olga",  "Peter"};
inline constexpr std::array<const char*, 16> LastNames{
    "Adler",  "Becker", "Hoffmann", "Koch", "Lang",  "Meyer",  "Neumann", "Richter",
    "Schulz", "Wagner", "Weber",    "Wolf", "Braun", "Keller", "Vogel",   "Zimmer"};
// No name holds "berlin", nor an "h" followed by letters and "rg", nor "quux".
inline constexpr std::array<const char*, 12> Cities{
    "Berlin",  "Hamburg", "Munich",  "Cologne",   "Frankfurt", "Stuttgart",
    "Leipzig", "Dresden", "Hanover", "Nuremberg", "Bremen",    "Duisburg"};
inline constexpr int BerlinCity = 0;
inline constexpr int HamburgCity = 1;
// DAY runs over ten years from 2015-01-01 (day 16436 since 1970-01-01).
inline constexpr std::int32_t FirstDay = 16436;
inline constexpr std::int32_t Days = 3653;
// The last record's CODE, which no other record's fields hold.
inline constexpr const char* LastCode = "QUUX";

// Record R's values.
struct FilterValues {
    int First = 0, Last = 0, City = 0;
    std::int64_t Cents = 0;     // AMOUNT in hundredths, 0 to 99999.99
    std::int32_t Date = 0;      // DAY as YYYYMMDD
    std::array<char, 5> Code{}; // a letter and three digits
};

std::uint64_t Mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// The date Day days after 1970-01-01 as YYYYMMDD (the civil calendar).
std::int32_t DateOf(std::int32_t day) {
    const std::int32_t z = day + 719468;
    const std::int32_t era = z / 146097;
    const std::int32_t doe = z - era * 146097;
    const std::int32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int32_t mp = (5 * doy + 2) / 153;
    const std::int32_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int32_t m = mp < 10 ? mp + 3 : mp - 9;
    const std::int32_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return y * 10000 + m * 100 + d;
}

FilterValues ValuesOf(std::int32_t r, std::int32_t records) {
    const std::uint64_t h = Mix(static_cast<std::uint64_t>(r));
    FilterValues v;
    v.First = static_cast<int>(h & 15);
    v.Last = static_cast<int>((h >> 4) & 15);
    v.City = static_cast<int>((h >> 8) % Cities.size());
    v.Cents = static_cast<std::int64_t>((h >> 16) % 10000000);
    v.Date = DateOf(FirstDay + static_cast<std::int32_t>((h >> 40) % Days));
    if (r == records)
        std::memcpy(v.Code.data(), LastCode, 5);
    else
        std::snprintf(v.Code.data(), v.Code.size(), "%c%03d",
                      'a' + static_cast<int>((h >> 52) % 26), static_cast<int>((h >> 20) % 1000));
    return v;
}

dbfwriter::Table FilterShape(std::int32_t records) {
    dbfwriter::Table t;
    t.Year = 124;
    t.Month = 6;
    t.Day = 30;
    t.Fields = {{"ID", 'N', 8, 0},      {"NAME", 'C', 16, 0}, {"CITY", 'C', 12, 0},
                {"AMOUNT", 'N', 10, 2}, {"DAY", 'D', 8, 0},   {"CODE", 'C', 4, 0}};
    t.RecordCount = records;
    t.EndOfFileMarker = false;
    return t;
}

// Record R's bytes, its deletion flag first.
void PutRecord(std::int32_t r, const FilterValues& v, char* out) {
    char name[32];
    std::snprintf(name, sizeof name, "%s %s", FirstNames[static_cast<std::size_t>(v.First)],
                  LastNames[static_cast<std::size_t>(v.Last)]);
    char text[160];
    std::snprintf(text, sizeof text, " %8d%-16s%-12s%7lld.%02lld%08d%-4s", r, name,
                  Cities[static_cast<std::size_t>(v.City)], static_cast<long long>(v.Cents / 100),
                  static_cast<long long>(v.Cents % 100), v.Date, v.Code.data());
    std::memcpy(out, text, 59);
}
inline constexpr std::size_t FilterRecordBytes = 59;

// A condition counted, what it is, its target against cat and whether a record holds it.
struct CountCase {
    const char* Condition;
    const char* Kind;
    double Target;
    bool (*Holds)(const FilterValues&);
};
bool InBerlin(const FilterValues& v) {
    return v.City == BerlinCity;
}
bool InHamburg(const FilterValues& v) {
    return v.City == HamburgCity;
}
inline constexpr std::array<CountCase, 6> CountCases{{
    {"berlin", "plain text", 4, InBerlin},
    {"AMOUNT > 90000", "N, >", 4, [](const FilterValues& v) { return v.Cents > 9000000; }},
    {"DAY >= 2020-01-01 and DAY < 2021-01-01", "D, a range", 4,
     [](const FilterValues& v) { return v.Date >= 20200101 && v.Date < 20210101; }},
    {"CITY = Hamburg", "C, =", 4, InHamburg},
    // Only Hamburg holds an "h", letters and then "rg".
    {"~ h[a-z]+rg", "regular expression", 15, InHamburg},
    {"quux", "plain text, the last record alone", 4,
     [](const FilterValues& v) { return std::strcmp(v.Code.data(), LastCode) == 0; }},
}};
// The condition of the first filtered page and of the steps back: the first above.
inline constexpr std::size_t DenseCase = 0;

// What the driver knows of the table it wrote.
struct TableFacts {
    std::int32_t Records = 0;
    std::array<std::int32_t, CountCases.size()> Matches{};
    std::vector<std::int32_t> Dense; // the records the dense condition holds, in order
};
TableFacts Facts;

void WriteFilterTable(std::int32_t records) {
    const std::string path = FilterTablePath(records);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        Fail("cannot write " + path);
    const std::string header = dbfwriter::Bytes(FilterShape(records));
    std::fwrite(header.data(), 1, header.size(), f);
    Facts = TableFacts{};
    Facts.Records = records;
    // A record a write through the stream's buffer, as the driver writes
    // its other tables: how a file was written changes how fast cat reads
    // it from the page cache (written in pieces of 1 MiB, it comes in
    // larger pages, which cat copies out much faster).
    std::array<char, FilterRecordBytes> record{};
    for (std::int32_t r = 1; r <= records; ++r) {
        const FilterValues v = ValuesOf(r, records);
        for (std::size_t c = 0; c < CountCases.size(); ++c)
            if (CountCases[c].Holds(v))
                ++Facts.Matches[c];
        if (CountCases[DenseCase].Holds(v))
            Facts.Dense.push_back(r);
        PutRecord(r, v, record.data());
        std::fwrite(record.data(), 1, record.size(), f);
    }
    std::fputc(0x1A, f);
    if (std::fclose(f) != 0)
        Fail("cannot write " + path);
}

// ---------------------------------------------------------------- the memo table

inline constexpr std::size_t MemoTextBytes = 1000;
inline constexpr std::uint32_t MemoBlock = 512;
inline constexpr std::uint32_t BlocksPerMemo = 2; // the mark, the length and 1000 bytes
// The text that one record in MemoEvery has in its memo, and the one only
// the last record's memo holds (and "/" is given in another case).
inline constexpr const char* MemoText = "tax-exempt";
inline constexpr std::int32_t MemoEvery = 100;
inline constexpr const char* MemoLastText = "QUUX";
inline constexpr const char* MemoSearchText = "quux";

inline constexpr std::array<const char*, 24> MemoWords{
    "the",      "order", "arrived", "late",  "and",      "was",     "checked",   "against",
    "delivery", "note",  "by",      "staff", "of",       "central", "warehouse", "before",
    "invoice",  "went",  "out",     "to",    "customer", "with",    "prices",    "agreed"};

// Record R's memo: words in lines of about 60 characters, MemoText or
// MemoLastText among them where the record has it, MemoTextBytes bytes
// ending in a line feed.
void MemoOf(std::int32_t r, std::int32_t records, std::string& text) {
    text.clear();
    std::uint64_t h = Mix(static_cast<std::uint64_t>(r) ^ 0x3E3Eu);
    std::size_t line = 0;
    for (int word = 0; text.size() < MemoTextBytes; ++word) {
        const char* w = MemoWords[h % MemoWords.size()];
        h = Mix(h);
        if (word == 20 && r % MemoEvery == 0)
            w = MemoText;
        if (word == 30 && r == records)
            w = MemoLastText;
        const std::size_t length = std::strlen(w);
        if (line > 0 && line + 1 + length > 60) {
            text += '\n';
            line = 0;
        } else if (line > 0) {
            text += ' ';
            ++line;
        }
        text += w;
        line += length;
    }
    text.resize(MemoTextBytes);
    text.back() = '\n';
}

void PutLe(std::string& bytes, std::size_t at, std::uint32_t v, int size) {
    for (int i = 0; i < size; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void WriteMemoTable(std::int32_t records) {
    // The memo file: the header block, then each record's memo in two blocks.
    const std::string dbtPath = FilterMemoFilePath(records);
    FILE* m = std::fopen(dbtPath.c_str(), "wb");
    if (!m)
        Fail("cannot write " + dbtPath);
    std::string block(MemoBlock, '\0');
    PutLe(block, 0, 1 + BlocksPerMemo * static_cast<std::uint32_t>(records), 4);
    PutLe(block, 20, MemoBlock, 2);
    std::fwrite(block.data(), 1, block.size(), m);
    std::string memo(BlocksPerMemo * MemoBlock, '\0');
    memo.replace(0, 4, "\xFF\xFF\x08\x00", 4);
    PutLe(memo, 4, MemoTextBytes + 8, 4);
    std::string text;
    for (std::int32_t r = 1; r <= records; ++r) {
        MemoOf(r, records, text);
        memo.replace(8, MemoTextBytes, text);
        std::fwrite(memo.data(), 1, memo.size(), m);
    }
    if (std::fclose(m) != 0)
        Fail("cannot write " + dbtPath);

    const std::string path = FilterMemoTablePath(records);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        Fail("cannot write " + path);
    dbfwriter::Table t;
    t.Version = 0x8B;
    t.Year = 124;
    t.Month = 6;
    t.Day = 30;
    t.Fields = {{"ID", 'N', 8, 0}, {"CODE", 'C', 10, 0}, {"NOTES", 'M', 10, 0}};
    t.RecordCount = records;
    t.EndOfFileMarker = false;
    const std::string header = dbfwriter::Bytes(t);
    std::fwrite(header.data(), 1, header.size(), f);
    for (std::int32_t r = 1; r <= records; ++r) {
        char code[16];
        std::snprintf(code, sizeof code, "K%06d", r % 1000000);
        const std::string record =
            " " +
            dbfwriter::RecordOf(
                t, {std::to_string(r), code,
                    dbfwriter::MemoPointer(1 + BlocksPerMemo * static_cast<std::uint32_t>(r - 1))});
        std::fwrite(record.data(), 1, record.size(), f);
    }
    std::fputc(0x1A, f);
    if (std::fclose(f) != 0)
        Fail("cannot write " + path);
}

// ---------------------------------------------------------------- checks

// A number with a comma every three digits, as the status row gives it.
std::string Grouped(std::int64_t n) {
    std::string s = std::to_string(n);
    for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3)
        s.insert(static_cast<std::size_t>(i), ",");
    return s;
}

// The status row once the whole table has been looked at: Matches of Records.
Check CountDone(const std::string& condition, std::int32_t matches, std::int32_t records) {
    const std::string count = Grouped(matches) + " of " + Grouped(records) + " records";
    const std::string head = "& " + condition;
    return [count, head](const Grid& g) {
        return RowContains(g, g.Rows, head) && RowContains(g, g.Rows, count) &&
               !RowContains(g, g.Rows, "so far");
    };
}

// The page under the dense filter from its Top-th record (0-based) on:
// the title naming that record, the records on rows 3 on, the status row.
Check DenseWindow(std::size_t top) {
    const std::vector<std::int32_t>& dense = Facts.Dense;
    const std::string head = std::string("& ") + CountCases[DenseCase].Condition;
    return [&dense, top, head](const Grid& g) {
        if (top >= dense.size())
            return false;
        const std::size_t last = std::min(dense.size(), top + PageRecordsOf(g)) - 1;
        for (std::size_t i = top; i <= last; ++i)
            if (!RowStartsWith(g, 3 + static_cast<int>(i - top), IdCell(dense[i])))
                return false;
        return RowContains(g, 1, "Record: " + std::to_string(dense[top]) + " of ") &&
               RowContains(g, g.Rows, head);
    };
}

// The window at the last record of a table of Records records, with its position.
Check LastWindow(std::int32_t records) {
    const std::int32_t top = std::max(1, records - PageRecords + 1);
    return [top, records](const Grid& g) {
        for (std::int32_t r = top; r <= records; ++r)
            if (!RowStartsWith(g, 3 + (r - top), IdCell(r)))
                return false;
        return RowContains(g, 1, "Record: " + std::to_string(top) + " of ");
    };
}

// ---------------------------------------------------------------- cases

std::int64_t Shown(std::int32_t) {
    return PageRecords;
}

// "&", the condition and Enter on the filter's table.
Case FilterCase(const std::string& condition) {
    return {.Measured = KeyEnter,
            .Before = {KeyAmpersand},
            .RecordsIntoView = Shown,
            .Typed = [condition](std::int32_t) { return condition; },
            .Name = "& " + condition,
            .TimeoutMs = 180000,
            .Table = FilterTablePath};
}

// Enter to the first page of the dense filter, as soon as it is whole.
Case FirstFilteredPage() {
    Case c = FilterCase(CountCases[DenseCase].Condition);
    c.Expect = [](std::int32_t, const Grid&) { return DenseWindow(0); };
    c.FirstOnly = true;
    c.TimeoutMs = 30000;
    return c;
}

// Enter to the final count of condition C.
Case CountCaseOf(std::size_t c) {
    Case k = FilterCase(CountCases[c].Condition);
    const std::int32_t matches = Facts.Matches[c];
    k.Expect = [c, matches](std::int32_t n, const Grid&) {
        return CountDone(CountCases[c].Condition, matches, n);
    };
    return k;
}

// Key once the dense filter's count is done and Ctrl+End has shown its
// last records, to the window from its Top-th record.
Case StepBack(const Key& key, const std::string& name, std::size_t top) {
    Case c = FilterCase(CountCases[DenseCase].Condition);
    c.Measured = key;
    c.Name = name;
    c.AfterTyped = {KeyEnter};
    const std::int32_t matches = Facts.Matches[DenseCase];
    c.Ready = [matches](std::int32_t n) {
        return CountDone(CountCases[DenseCase].Condition, matches, n);
    };
    c.AfterReady = {KeyCtrlEnd};
    c.Expect = [top](std::int32_t, const Grid&) { return DenseWindow(top); };
    c.TimeoutMs = 30000;
    return c;
}

// On the memo table: "/" and the text only the last record's memo holds,
// to the window at the last record.
Case MemoFindCase() {
    return {.Measured = KeyEnter,
            .Before = {KeyFind},
            .Expect = [](std::int32_t n, const Grid&) { return LastWindow(n); },
            .RecordsIntoView = Shown,
            .Typed = [](std::int32_t) { return std::string(MemoSearchText); },
            .Name = "/ " + std::string(MemoSearchText),
            .TimeoutMs = 180000,
            .Table = FilterMemoTablePath};
}

// On the memo table: "&" and the text one memo in MemoEvery holds, to the final count.
Case MemoCountCase() {
    return {
        .Measured = KeyEnter,
        .Before = {KeyAmpersand},
        .Expect = [](std::int32_t n, const Grid&) { return CountDone(MemoText, n / MemoEvery, n); },
        .RecordsIntoView = Shown,
        .Typed = [](std::int32_t) { return std::string(MemoText); },
        .Name = "& " + std::string(MemoText),
        .TimeoutMs = 180000,
        .Table = FilterMemoTablePath};
}

std::int64_t FileBytes(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}

// A run of a floor program into Figures (or a failure counted).
void Take(const PeerRun& r, std::vector<double>& ms, std::vector<double>* rss, int& failed) {
    if (!r.Ok) {
        ++failed;
        return;
    }
    ms.push_back(r.Ms);
    if (rss)
        rss->push_back(static_cast<double>(r.RssKiB));
}

} // namespace

std::string FilterTablePath(std::int32_t records) {
    return Opt.WorkDir + "/filter" + std::to_string(records) + ".dbf";
}

std::string FilterMemoTablePath(std::int32_t records) {
    return Opt.WorkDir + "/filtermemo" + std::to_string(records) + ".dbf";
}

std::string FilterMemoFilePath(std::int32_t records) {
    return Opt.WorkDir + "/filtermemo" + std::to_string(records) + ".dbt";
}

FilterFigures MeasureFilter(bool strace) {
    FilterFigures f;
    const std::int32_t n = Opt.FilterSize;
    if (n <= 0)
        return f;
    Nanos t0 = Now();
    WriteFilterTable(n);
    std::fprintf(stderr, "driver: the filter's table of %s records written in %.1f s\n",
                 Size(n).c_str(), Millis(Now() - t0) / 1000);
    const std::string table = FilterTablePath(n);
    f.Records = n;
    f.RecordBytes = static_cast<std::int64_t>(FilterRecordBytes);
    f.TableBytes = FileBytes(table);
    f.FirstCondition = CountCases[DenseCase].Condition;
    f.GrepText = CountCases[DenseCase].Condition;

    // The first page and the counts take turns, and cat and grep run after
    // each round of them, so that the machine's load falls on all alike.
    std::vector<Case> cases{FirstFilteredPage()};
    for (std::size_t c = 0; c < CountCases.size(); ++c)
        cases.push_back(CountCaseOf(c));
    std::vector<double> cat, grep, grepRss;
    const std::string grepText = f.GrepText;
    auto floor = [&]() {
        Take(RunQuiet({"cat", table}), cat, nullptr, f.CatFailed);
        // On a pipe, not /dev/null, where grep would stop at the first match.
        Take(RunPiped(
                 {"env", "LC_ALL=C", "grep", "-c", "-F", "-i", grepText, table},
                 [](const std::string& out) { return out == "1\n"; }, false),
             grep, &grepRss, f.GrepFailed);
    };
    RunQuiet({"cat", table}); // into the page cache, as the runs find it
    std::vector<KeyFigures> figures = MeasureCases(cases, {n}, Opt.SearchRuns, strace, true, floor);
    f.FirstPage = figures.front();
    for (std::size_t c = 0; c < CountCases.size(); ++c)
        f.Counts.push_back({CountCases[c].Condition, CountCases[c].Kind, Facts.Matches[c],
                            CountCases[c].Target, figures[1 + c]});
    f.Cat = Summarise(cat);
    f.Grep = Summarise(grep);
    f.GrepRss = Summarise(grepRss);
    std::fprintf(stderr, "driver: the filter's table: cat %s ms, grep %s ms\n",
                 Spread(f.Cat).c_str(), Spread(f.Grep).c_str());

    // PgUp from the last window moves back a window less one record;
    // Ctrl+Home goes back to the first.
    const std::size_t dense = Facts.Dense.size();
    const std::size_t lastTop = dense > PageRecords ? dense - PageRecords : 0;
    const std::size_t upTop = lastTop > PageRecords - 1 ? lastTop - (PageRecords - 1) : 0;
    f.StepsBack = MeasureCases({StepBack(KeyPgUp, "PgUp after Ctrl+End", upTop),
                                StepBack(KeyCtrlHome, "Ctrl+Home after Ctrl+End", 0)},
                               {n}, Opt.SearchRuns, strace, true);
    std::remove(table.c_str());
    Facts.Dense.clear();
    Facts.Dense.shrink_to_fit();

    const std::int32_t m = Opt.FilterMemoRecords;
    if (m <= 0)
        return f;
    t0 = Now();
    WriteMemoTable(m);
    std::fprintf(stderr, "driver: the filter's memo table of %s records written in %.1f s\n",
                 Size(m).c_str(), Millis(Now() - t0) / 1000);
    const std::string memoTable = FilterMemoTablePath(m);
    const std::string memoFile = FilterMemoFilePath(m);
    f.MemoRecords = m;
    f.MemoTableBytes = FileBytes(memoTable);
    f.MemoFileBytes = FileBytes(memoFile);
    std::vector<double> memoCat;
    auto memoFloor = [&]() {
        Take(RunQuiet({"cat", memoTable, memoFile}), memoCat, nullptr, f.MemoCatFailed);
    };
    RunQuiet({"cat", memoTable, memoFile});
    // Under strace each memo read would be logged: two million lines.
    std::vector<KeyFigures> memo = MeasureCases({MemoFindCase(), MemoCountCase()}, {m},
                                                Opt.SearchRuns, false, true, memoFloor);
    f.MemoFind = memo[0];
    f.MemoCount = {MemoText, "plain text in memos only", m / MemoEvery, 4, memo[1]};
    f.MemoCat = Summarise(memoCat);
    std::fprintf(stderr, "driver: cat of the memo table and its memo file: %s ms\n",
                 Spread(f.MemoCat).c_str());
    std::remove(memoTable.c_str());
    std::remove(memoFile.c_str());
    return f;
}

} // namespace driver
