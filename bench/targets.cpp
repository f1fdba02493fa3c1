// The report's targets: each checked against the figures of this run (the
// first page, the keys, the peers, find and go to, --fit, fitted widths,
// the inner loops, the Visual FoxPro tables, the record view's memo, the
// filter, the orders) and printed as the report's last table.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver.h"
#include "report_internal.h"

namespace driver {
namespace {

struct Target {
    std::string What, Figure;
    bool Met;
};
std::vector<Target> Targets;

void AddTarget(const std::string& what, const std::string& figure, bool met) {
    Targets.push_back({what, figure, met});
}

// "A ms against B ms", each with its decimals.
std::string Against(double a, int aDecimals, double b, int bDecimals, const char* unit = "ms") {
    return Fixed(a, aDecimals) + " " + unit + " against " + Fixed(b, bDecimals) + " " + unit;
}

// " (R times)".
std::string Times(double r, int decimals) {
    return " (" + Fixed(r, decimals) + " times)";
}

// "B ms against A ms (P %)": how much dearer B is than A.
std::string Dearer(double b, double a, int decimals, const char* unit = "ms") {
    return Against(b, decimals, a, decimals, unit) + " (" + Fixed((b / a - 1) * 100, 1) + " %)";
}

// The bytes a frame may send: the changed rows' bytes, and for each row
// touched its positioning and colour changes, and a scroll and cursor
// movement for the frame.
std::int64_t AllowedBytes(const RowsTouched& touched) {
    constexpr std::int64_t FrameAllowance = 64;
    constexpr std::int64_t RowAllowance = 32;
    return touched.Bytes + RowAllowance * touched.Rows + FrameAllowance;
}

// The place of N in V, or -1.
int SizeIndex(const std::vector<std::int32_t>& v, std::int32_t n) {
    auto it = std::find(v.begin(), v.end(), n);
    return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

// The targets of "/", Esc and "G".
void CheckFindTargets(const Results& results) {
    for (std::size_t i = 0; i < results.Finds.size() && i < results.Scans.size(); ++i) {
        const KeyFigures& k = results.Finds[i];
        const ScanFigures& s = results.Scans[i];
        if (k.Records != 10000000 || !k.Ms.Count)
            continue;
        if (s.Cat.Count)
            AddTarget("10^7: \"/\" for the last record within 4 times `cat TABLE >/dev/null`",
                      Against(k.Ms.Median, 0, s.Cat.Median, 0) +
                          Times(k.Ms.Median / s.Cat.Median, 2),
                      k.Ms.Median <= 4 * s.Cat.Median);
        if (s.Grep.Count)
            AddTarget("10^7: \"/\" for the last record at least 10 times sooner than `grep -c "
                      "-F -i`",
                      Against(k.Ms.Median, 0, s.Grep.Median, 0) +
                          Times(s.Grep.Median / k.Ms.Median, 1),
                      s.Grep.Median >= 10 * k.Ms.Median);
    }
    if (!results.Finds.empty()) {
        bool met = true, any = false;
        std::string figure;
        for (const KeyFigures& k : results.Finds)
            if (k.Rss.Count) {
                any = true;
                met = met && k.Rss.Max < 8 * 1024;
                figure += Size(k.Records) + ": " + MiB(k.Rss.Max) + " MiB; ";
            }
        AddTarget("Peak RSS during \"/\" under 8 MiB", figure, any && met);
    }
    const KeyFigures& stop = results.Stop;
    if (stop.Records)
        AddTarget(Size(stop.Records) + ": Esc stops the search within 100 ms, in every run",
                  stop.Ms.Count ? "median " + Fixed(stop.Ms.Median, 1) + " ms, slowest " +
                                      Fixed(stop.Ms.Max, 1) + " ms, " +
                                      std::to_string(stop.Ms.Count) + " runs"
                                : "no run",
                  stop.Ms.Count > 0 && stop.Failed == 0 && stop.Ms.Max <= 100);
    if (results.GoTos.size() >= 2) {
        const KeyFigures& a = results.GoTos.front();
        const KeyFigures& b = results.GoTos.back();
        if (a.Calls.Ok && b.Calls.Ok)
            AddTarget("\"G\" to the middle: one window of reads, the same on " + Size(b.Records) +
                          " records as on " + Size(a.Records),
                      Size(a.Records) + ": " + std::to_string(a.Calls.Reads) + " reads; " +
                          Size(b.Records) + ": " + std::to_string(b.Calls.Reads) + " reads; " +
                          std::to_string(PageRecords) + " records shown",
                      a.Calls.Reads == b.Calls.Reads && b.Calls.Reads == PageRecords);
        if (a.Ms.Count && b.Ms.Count)
            AddTarget("\"G\" to the middle of " + Size(b.Records) + " records as fast as on " +
                          Size(a.Records) + " (within 10 %)",
                      Against(b.Ms.Median, 2, a.Ms.Median, 2), b.Ms.Median <= a.Ms.Median * 1.10);
    }
}

// The targets of --fit: the large page costs one read per record more, and Down stays small.
void CheckFitTargets(const Results& results) {
    const KeyFigures* design = nullptr;
    const KeyFigures* wide = nullptr;
    for (const KeyFigures& k : results.Fits)
        (k.Term.Rows == DesignTerm.Rows ? design : wide) = &k;
    if (!design || !wide || !design->StartCalls.Ok || !wide->StartCalls.Ok)
        return;
    const std::int64_t shown = wide->Term.Rows - 4, designShown = PageRecords;
    const std::int64_t extra = wide->StartCalls.Reads - design->StartCalls.Reads;
    AddTarget("--fit, " + TermText(wide->Term) +
                  ": the first page reads one window (one read "
                  "per record shown, the rest as on 80 x 25)",
              std::to_string(wide->StartCalls.Reads) + " reads against " +
                  std::to_string(design->StartCalls.Reads) +
                  " on 80 x 25: " + std::to_string(extra) + " more for " +
                  std::to_string(shown - designShown) + " more records shown",
              extra == shown - designShown);
    if (wide->Calls.Ok)
        AddTarget("--fit, " + TermText(wide->Term) + ": Down is one read of the table",
                  std::to_string(wide->Calls.Reads) + " read(s), " +
                      std::to_string(wide->Calls.Seeks) + " positioning(s)",
                  wide->Calls.Reads == 1);
    if (wide->Ms.Count) {
        std::int64_t allowed = AllowedBytes(wide->Touched);
        AddTarget("--fit, " + TermText(wide->Term) +
                      ": Down sends at most the changed rows plus a small constant",
                  std::to_string(wide->Bytes) + " bytes, allowed " + std::to_string(allowed) +
                      " (" + std::to_string(wide->Touched.Rows) + " rows of " +
                      std::to_string(wide->Term.Cols) + " touched); " +
                      std::to_string(design->Bytes) + " bytes on 80 x 25",
                  static_cast<std::int64_t>(wide->Bytes) <= allowed);
    }
}

// The targets of fitted widths: their first page within 10 % of the
// stored widths' plus what the sample costs, and the sample's reads more;
// W reads the sample and the page, and costs the same past 1,000 records.
void CheckWidthTargets(const Results& results) {
    const WidthFigures& w = results.Widths;
    if (!w.Records)
        return;
    const std::string n = Size(w.Records);
    const double stored = w.Stored.Ms.Median, fitted = w.Fitted.Ms.Median;
    // The sample's cost as W shows it on the same table; without W there, none.
    const double measured = SampleCost(w.Switches, w.Records);
    const double cost = std::isnan(measured) ? 0 : std::max(0.0, measured);
    if (w.Stored.Ms.Count && w.Fitted.Ms.Count)
        AddTarget(n + ": first page with --widths=fitted within 10 % of the stored widths' plus "
                      "the sample's cost (W less W back)",
                  Dearer(fitted, stored, 2) + "; allowed " + Fixed(stored * 1.10, 2) + " + " +
                      (std::isnan(measured) ? "n/a (no W on " + n + ")" : Fixed(cost, 2)) + " ms",
                  fitted <= stored * 1.10 + cost);
    // The first page's window lies within the first 1,000 records: the
    // sample is one block read of them, and nothing else is read more.
    const std::int64_t sampleBytes = std::min(w.Records, FitSample) * results.RecordBytes;
    const FileCounts& a = w.Stored.Calls;
    const FileCounts& b = w.Fitted.Calls;
    if (a.Ok && b.Ok)
        AddTarget(n + ": --widths=fitted reads what the stored widths read plus the sample, one "
                      "block read of the first 1,000 records",
                  "stored: " + std::to_string(a.Reads) + " reads, " + std::to_string(a.Bytes) +
                      " bytes; fitted: " + std::to_string(b.Reads) + " reads, " +
                      std::to_string(b.Bytes) + " bytes; the sample " +
                      std::to_string(sampleBytes) + " bytes",
                  b.Reads == a.Reads + 1 && b.Seeks == a.Seeks + 1 &&
                      b.Bytes == a.Bytes + sampleBytes);
    for (const std::string name : {"W", "W back"}) {
        bool met = true, any = false;
        std::string figure;
        for (const KeyFigures& k : w.Switches) {
            if (k.Name != name || !k.Calls.Ok)
                continue;
            const std::int64_t allowed = SampleReads(k) + k.IntoView;
            any = true;
            met = met && k.Calls.Reads == allowed;
            figure += Size(k.Records) + ": " + std::to_string(k.Calls.Reads) + " read(s), " +
                      std::to_string(k.Calls.Bytes) + " bytes for " + std::to_string(allowed) +
                      " allowed; ";
        }
        if (any)
            AddTarget(name == "W" ? "W: one block read for the sample, then one read per record "
                                    "shown"
                                  : "W back to the stored widths: one read per record shown, no "
                                    "sample",
                      figure, met);
    }
    // Past 1,000 records the sample is the same whatever the size: the
    // median on 10^7 within 10 % of 10^6's, or within the spread of 10^6's
    // own runs (a key of half a millisecond varies by more than 10 %).
    const KeyFigures* small = KeyFigure(w.Switches, 1000000, "W");
    const KeyFigures* large = KeyFigure(w.Switches, 10000000, "W");
    if (small && large && small->Ms.Count && large->Ms.Count)
        AddTarget("W on 10^7 records as fast as on 10^6 (within 10 %, or within the range of "
                  "10^6's runs)",
                  Against(large->Ms.Median, 2, small->Ms.Median, 2),
                  large->Ms.Median <= std::max(small->Ms.Median * 1.10, small->Ms.Max));
}

const InnerFigures* InnerFigure(const Results& results, const std::string& name) {
    for (const InnerFigures& f : results.Inner)
        if (f.Name == name)
            return &f;
    return nullptr;
}

// The inner loops' target: a page of UTF-8 text costs little more than code page 437.
void CheckInnerTargets(const Results& results) {
    const InnerFigures* utf8 = InnerFigure(results, "BM_DrawPageUtf8");
    const InnerFigures* cp437 = InnerFigure(results, "BM_DrawPageCp437");
    if (utf8 && cp437)
        AddTarget("A page of UTF-8 text at most 10 % dearer than the same bytes as code page 437",
                  Dearer(utf8->MedianNs, cp437->MedianNs, 0, "ns"),
                  utf8->MedianNs <= 1.10 * cp437->MedianNs);
}

// The targets of the Visual FoxPro table: the first page and Down as on
// any table, a search that decodes no binary field.
void CheckDialectTargets(const Results& results) {
    const DialectFigures& d = results.Dialects;
    if (d.Pages.size() < 2)
        return;
    const KeyFigures& a = d.Pages.front();
    const KeyFigures& b = d.Pages.back();
    const std::string large = Size(b.Records), small = Size(a.Records);
    if (a.FirstMs.Count && b.FirstMs.Count)
        AddTarget("Visual FoxPro: first page for " + large + " records within 10 % of " + small,
                  Dearer(b.FirstMs.Median, a.FirstMs.Median, 2),
                  b.FirstMs.Median <= a.FirstMs.Median * 1.10);
    if (a.StartCalls.Ok && b.StartCalls.Ok)
        AddTarget("Visual FoxPro: the first page reads the same for " + large + " records as for " +
                      small,
                  small + ": " + std::to_string(a.StartCalls.Reads) + " reads, " +
                      std::to_string(a.StartCalls.Bytes) + " bytes; " + large + ": " +
                      std::to_string(b.StartCalls.Reads) + " reads, " +
                      std::to_string(b.StartCalls.Bytes) + " bytes",
                  a.StartCalls.Reads == b.StartCalls.Reads &&
                      a.StartCalls.Bytes == b.StartCalls.Bytes);
    if (a.Calls.Ok && b.Calls.Ok)
        AddTarget("Visual FoxPro: Down is one read of the table",
                  small + ": " + std::to_string(a.Calls.Reads) + " read(s); " + large + ": " +
                      std::to_string(b.Calls.Reads) + " read(s)",
                  a.Calls.Reads == 1 && b.Calls.Reads == 1);
    if (d.Find.Ms.Count && d.TextFind.Ms.Count)
        AddTarget("Visual FoxPro, " + Size(d.Find.Records) + " records: \"/\" for `" + SearchText +
                      "` within 3 times the same search over text fields only",
                  Against(d.Find.Ms.Median, 0, d.TextFind.Ms.Median, 0) +
                      Times(d.Find.Ms.Median / d.TextFind.Ms.Median, 2),
                  d.Find.Ms.Median <= 3 * d.TextFind.Ms.Median);
}

// The targets of the record view: opening costs the same on any memo, End
// reads at the speed of reading the file, memory stays small.
void CheckMemoTargets(const Results& results) {
    const MemoFigures& m = results.Memos;
    if (m.Opens.size() < 2)
        return;
    const KeyFigures& a = m.Opens.front();
    const KeyFigures& b = m.Opens.back();
    const std::string large = MemoSize(b.Records), small = MemoSize(a.Records);
    if (a.Ms.Count && b.Ms.Count)
        AddTarget("Record view: Enter on the " + large + " memo within 10 % of the " + small +
                      " memo",
                  Dearer(b.Ms.Median, a.Ms.Median, 2), b.Ms.Median <= a.Ms.Median * 1.10);
    // The memo file's header and the block's mark, then at most one chunk of text.
    constexpr std::int64_t Chunk = 64 * 1024, Heads = 512;
    if (a.Calls.Ok && b.Calls.Ok)
        AddTarget("Record view: Enter reads no more of the " + large + " memo than of the " +
                      small + " one, at most one chunk of 64 KiB",
                  small + ": " + std::to_string(a.Calls.Reads) + " reads, " +
                      std::to_string(a.Calls.Bytes) + " bytes; " + large + ": " +
                      std::to_string(b.Calls.Reads) + " reads, " + std::to_string(b.Calls.Bytes) +
                      " bytes",
                  b.Calls.Reads <= a.Calls.Reads && b.Calls.Bytes <= Chunk + Heads);
    if (m.End3.Ms.Count && m.Cat.Count)
        AddTarget("Record view: End on the " + large +
                      " dBASE III memo (no length stored) at the speed of reading it, within 4 "
                      "times `cat MEMO.dbt >/dev/null`",
                  Against(m.End3.Ms.Median, 1, m.Cat.Median, 1) +
                      Times(m.End3.Ms.Median / m.Cat.Median, 1),
                  m.End3.Ms.Median <= 4 * m.Cat.Median);
    // With its length stored, the memo's end is known: End reads the last
    // chunk of the text, not all of it.
    if (m.End.Calls.Ok)
        AddTarget("Record view: End on the " + large +
                      " dBASE IV memo (its length stored) reads at most 4 chunks of 64 KiB",
                  std::to_string(m.End.Calls.Reads) + " reads, " +
                      std::to_string(m.End.Calls.Bytes) + " bytes",
                  m.End.Calls.Bytes <= 4 * Chunk);
    double worst = 0;
    std::string figure;
    for (const KeyFigures* k : {&a, &b, &m.End, &m.End3, &m.UpAfterEnd, &m.Stop})
        if (k->Rss.Count) {
            worst = std::max(worst, k->Rss.Max);
            figure += k->Name + (k == &a || k == &b ? " (" + MemoSize(k->Records) + ")" : "") +
                      ": " + MiB(k->Rss.Max) + " MiB; ";
        }
    AddTarget("Record view: peak RSS under 16 MiB on either memo", figure,
              worst > 0 && worst < 16 * 1024);
}

// The targets of the filter: the first filtered page costs what the first
// page costs, counting goes at the speed of reading the file (plain text,
// comparisons and memo text within 4 times cat, a regular expression within
// 15), memory stays 8 MiB and one bit a record, and a step back over
// records already looked at makes the filter read none.
void CheckFilterTargets(const Results& results) {
    const FilterFigures& f = results.Filter;
    if (!f.Records)
        return;
    const std::string n = Size(f.Records);
    const KeyFigures& p = f.FirstPage;
    if (p.Ms.Count && p.FirstMs.Count)
        AddTarget(n + ": the first filtered page where matches are dense (`& " + f.FirstCondition +
                      "`, Enter to the page) within 10 % of the first page (start to the first "
                      "page, the same runs)",
                  Dearer(p.Ms.Median, p.FirstMs.Median, 2), p.Ms.Median <= 1.10 * p.FirstMs.Median);
    for (const FilterCount& c : f.Counts) {
        const KeyFigures& k = c.Figures;
        if (!k.Ms.Count || !f.Cat.Count)
            continue;
        AddTarget(n + ": counting `" + c.Condition + "` (" + c.Kind + ") within " +
                      Fixed(c.Target, 0) + " times `cat TABLE >/dev/null`",
                  Against(k.Ms.Median, 0, f.Cat.Median, 0) + Times(k.Ms.Median / f.Cat.Median, 2),
                  k.Ms.Median <= c.Target * f.Cat.Median);
    }
    if (f.MemoRecords && f.MemoCat.Count) {
        const std::string m = Size(f.MemoRecords);
        for (const KeyFigures* k : {&f.MemoFind, &f.MemoCount.Figures})
            if (k->Ms.Count)
                AddTarget(m + " records with a memo of 1000 bytes each: `" + k->Name +
                              "` (text in memos only) within 4 times `cat` of both files",
                          Against(k->Ms.Median, 0, f.MemoCat.Median, 0) +
                              Times(k->Ms.Median / f.MemoCat.Median, 2),
                          k->Ms.Median <= 4 * f.MemoCat.Median);
    }
    // 8 MiB and one bit a record of the table counted.
    bool met = true, any = false;
    std::string figure;
    auto rss = [&](const KeyFigures& k, std::int32_t records, const std::string& what) {
        if (!k.Rss.Count)
            return;
        const double allowed = 8 * 1024 + static_cast<double>(records) / 8 / 1024;
        any = true;
        met = met && k.Rss.Max < allowed;
        figure += what + ": " + MiB(k.Rss.Max) + " MiB of " + MiB(allowed) + "; ";
    };
    for (const FilterCount& c : f.Counts)
        rss(c.Figures, f.Records, "`" + c.Condition + "`");
    if (f.MemoRecords)
        rss(f.MemoCount.Figures, f.MemoRecords, "`" + f.MemoCount.Condition + "` (memos)");
    if (any)
        AddTarget("Peak RSS of the counting runs under 8 MiB plus one bit a record", figure, met);
    met = true;
    any = false;
    figure.clear();
    for (const KeyFigures& k : f.StepsBack) {
        if (!k.Calls.Ok)
            continue;
        any = true;
        met = met && k.Calls.Reads <= k.IntoView && k.Calls.Bytes <= k.IntoView * f.RecordBytes;
        figure += k.Name + ": " + std::to_string(k.Calls.Reads) + " reads, " +
                  std::to_string(k.Calls.Bytes) + " bytes for " + std::to_string(k.IntoView) +
                  " records shown of " + std::to_string(f.RecordBytes) + " bytes; ";
    }
    if (any)
        AddTarget(n + ": a step back over matching records already looked at reads none of them "
                      "again for the filter (at most one read per record shown, as without a "
                      "filter)",
                  figure, met);
}

// The counts' targets: 50 values within 4 times cat, every value distinct
// within 2 times the sort of the same field, peak RSS under 96 MiB in both.
void CheckCountsTargets(const Results& results) {
    const CountsFigures& c = results.Counts;
    if (c.Records == 0)
        return;
    const std::string n = Size(c.Records);
    if (c.Few.Count && c.Cat.Count)
        AddTarget(n + ": the counts of a field of 50 values within 4 times cat of the file",
                  Against(c.Few.Median, 0, c.Cat.Median, 0) + Times(c.Few.Median / c.Cat.Median, 2),
                  c.Few.Median <= 4 * c.Cat.Median);
    if (c.Many.Count && c.Sort.Count)
        AddTarget(n + ": the counts of a field of all distinct values within 2 times the sort of "
                      "the same field",
                  Against(c.Many.Median, 0, c.Sort.Median, 0) +
                      Times(c.Many.Median / c.Sort.Median, 2),
                  c.Many.Median <= 2 * c.Sort.Median);
    for (const Summary* rss : {&c.FewRss, &c.ManyRss})
        if (rss->Count)
            AddTarget(n +
                          (rss == &c.FewRss ? ": peak RSS of the counts of 50 values"
                                            : ": peak RSS of the counts of all distinct values") +
                          " under 96 MiB",
                      "median " + MiB(rss->Median) + " MiB, largest " + MiB(rss->Max) + " MiB",
                      rss->Max < 96 * 1024);
}

// The targets of the orders on the largest table: the first page in the
// index's order and Ctrl+End there within 2 times the first page in the
// stored order, Down at most one read of the index, the sort sooner than
// sort(1) on the same field and under 96 MiB, and the first page after the
// sort as fast as in the stored order and as on the smaller table.
void CheckOrderTargets(const Results& results) {
    const std::vector<OrderSizeFigures>& sizes = results.Orders.Sizes;
    if (sizes.empty())
        return;
    const OrderSizeFigures& s = sizes.back();
    const std::string n = Size(s.Records);
    for (const KeyFigures* k : {&s.Enter, &s.Home, &s.End})
        if (k->Ms.Count && k->FirstMs.Count)
            AddTarget(n + ": " + k->Name +
                          (k == &s.Enter ? " (O, the tag; the first page in the index's order)"
                                         : " in the index's order") +
                          " within 2 times the first page in the stored order (start to it, the "
                          "same runs)",
                      Against(k->Ms.Median, 2, k->FirstMs.Median, 2) +
                          Times(k->Ms.Median / k->FirstMs.Median, 2),
                      k->Ms.Median <= 2 * k->FirstMs.Median);
    if (s.Down.Calls.Ok)
        AddTarget(n + ": Down in the index's order reads the index file at most once",
                  std::to_string(s.Down.Calls.Reads) + " read(s), " +
                      std::to_string(s.Down.Calls.Bytes) + " bytes",
                  s.Down.Calls.Reads <= 1);
    if (s.Sort.Ms.Count && s.Peer.Count)
        AddTarget(n + ": the sort by NAME C(20) sooner than `LC_ALL=C sort -S 64M` of the field "
                      "exported with its record numbers, the same rounds",
                  Against(s.Sort.Ms.Median, 0, s.Peer.Median, 0) +
                      Times(s.Sort.Ms.Median / s.Peer.Median, 2),
                  s.Sort.Ms.Median < s.Peer.Median);
    if (s.Sort.Rss.Count)
        AddTarget(n + ": peak RSS of the sort's runs under 96 MiB",
                  "median " + MiB(s.Sort.Rss.Median) + " MiB, largest " + MiB(s.Sort.Rss.Max) +
                      " MiB",
                  s.Sort.Rss.Max < 96 * 1024);
    // A page takes a millisecond or two: within 10 %, or within the range
    // of the other's runs.
    const auto asFast = [](const KeyFigures& a, const KeyFigures& b) {
        return a.Ms.Median <= std::max(b.Ms.Median * 1.10, b.Ms.Max);
    };
    const KeyFigures& home = s.SortedHome;
    if (home.Ms.Count && s.StoredHome.Ms.Count)
        AddTarget(n + ": the first page after the sort (Ctrl+Home) as fast as Ctrl+Home in the "
                      "stored order (within 10 %, or within the range of its runs)",
                  Against(home.Ms.Median, 2, s.StoredHome.Ms.Median, 2),
                  asFast(home, s.StoredHome));
    if (sizes.size() >= 2 && home.Ms.Count && sizes.front().SortedHome.Ms.Count) {
        const KeyFigures& small = sizes.front().SortedHome;
        AddTarget(n + ": the first page after the sort as fast as on " +
                      Size(sizes.front().Records) +
                      " records (within 10 %, or within the range of its runs)",
                  Against(home.Ms.Median, 2, small.Ms.Median, 2), asFast(home, small));
    }
}

// One size's share of a target over the key sizes: whether the key was
// measured on it, whether it meets the target there, and its figure.
struct SizeShare {
    bool Measured;
    bool Met;
    std::string Figure;
};

// The target What of the key Key on every size of Opt.KeySizes: met when
// it is met on each size that measured the key, and on at least one.
template <typename Share>
void KeyTarget(const Results& results, const std::string& key, const std::string& what,
               Share share) {
    bool met = true, any = false;
    std::string figure;
    for (std::int32_t n : Opt.KeySizes) {
        const KeyFigures* k = KeyFigure(results.Keys, n, key);
        if (!k)
            continue;
        const SizeShare s = share(n, *k);
        if (!s.Measured)
            continue;
        any = true;
        met = met && s.Met;
        figure += s.Figure;
    }
    AddTarget(what, figure, any && met);
}

// The first page: as soon for 10^7 records as for 10, small memory, and
// the look at the data bounded.
void CheckStartTargets(const Results& results) {
    const std::vector<StartFigures>& starts = results.Starts;
    if (starts.empty())
        return;
    int small = SizeIndex(Opt.Sizes, 10);
    int large = SizeIndex(Opt.Sizes, 10000000);
    if (small >= 0 && large >= 0) {
        double a = starts[static_cast<std::size_t>(small)].Ms.Median;
        double b = starts[static_cast<std::size_t>(large)].Ms.Median;
        AddTarget("First page for 10^7 records within 10 % of 10 records", Dearer(b, a, 2),
                  b <= a * 1.10);
    }
    double worst = 0;
    for (const StartFigures& s : starts)
        worst = std::max(worst, s.Rss.Max);
    AddTarget("Peak RSS under 8 MiB for every size", "largest " + MiB(worst) + " MiB",
              worst > 0 && worst < 8 * 1024);
}

// The look at the data reads every record up to 192 KiB of them, else
// three stretches of 64 KiB: past that the start reads the same whatever
// the size. What is read beyond the header and the records shown is the
// look.
void CheckLookTarget(const Results& results) {
    if (results.Starts.empty())
        return;
    constexpr std::int64_t Sample = 192 * 1024;
    bool met = true, any = false;
    const FileCounts* first = nullptr;
    std::string figure;
    for (std::size_t i = 0; i < Opt.Sizes.size(); ++i) {
        const FileCounts& c = results.Starts[i].Calls;
        std::int32_t n = Opt.Sizes[i];
        if (!c.Ok || static_cast<std::int64_t>(n) * results.RecordBytes <= Sample)
            continue;
        // The header is read as its fixed part and the field descriptors,
        // without the byte that ends them.
        std::int64_t look = c.Bytes - (results.HeaderBytes - 1) -
                            std::min<std::int64_t>(n, PageRecords) * results.RecordBytes;
        met = met && look <= Sample &&
              (!first || (first->Reads == c.Reads && first->Bytes == c.Bytes));
        if (!first)
            first = &c;
        any = true;
        figure += Size(n) + ": " + std::to_string(c.Reads) + " reads, " + std::to_string(c.Bytes) +
                  " bytes (" + std::to_string(look) + " of them past the header and the page); ";
    }
    AddTarget("First page: the look at the data reads at most 192 KiB, the same reads and "
              "bytes for every size above that",
              figure, any && met);
}

// The reads of the table each key may cost: one for Down and Up, one per
// record shown for the page and end keys.
struct ReadsTarget {
    const char* Key;
    const char* Label;
    bool PerRecordShown;
};
constexpr std::array<ReadsTarget, 6> ReadsTargets = {{
    {"Down", "one read of the table", false},
    {"Up", "one read of the table", false},
    {"PgDn", "one read per record shown", true},
    {"PgUp", "one read per record shown", true},
    {"Ctrl+End", "one read per record shown", true},
    {"Ctrl+Home", "one read per record shown", true},
}};

// The keys: their reads, the bytes of Down and Up, nothing for a key that
// changes nothing, Ctrl+End as fast on any size.
void CheckKeyTargets(const Results& results) {
    if (results.Keys.empty())
        return;
    for (const ReadsTarget& target : ReadsTargets)
        KeyTarget(results, target.Key, std::string(target.Key) + ": " + target.Label,
                  [&](std::int32_t n, const KeyFigures& k) {
                      std::int64_t allowed =
                          target.PerRecordShown ? std::min<std::int64_t>(n, PageRecords) : 1;
                      return SizeShare{k.Calls.Ok, k.Calls.Reads == allowed,
                                       Size(n) + ": " + std::to_string(k.Calls.Reads) +
                                           " read(s), " + std::to_string(k.Calls.Seeks) +
                                           " positioning(s) for " + std::to_string(allowed) +
                                           " allowed; "};
                  });
    // The changed rows: every row whose cells differ once the record rows
    // are scrolled, each counted whole.
    for (const std::string name : {"Down", "Up"})
        KeyTarget(results, name,
                  name + ": at most the changed rows plus a small constant, never the whole "
                         "screen",
                  [](std::int32_t n, const KeyFigures& k) {
                      std::int64_t allowed = AllowedBytes(k.Touched);
                      const auto bytes = static_cast<std::int64_t>(k.Bytes);
                      return SizeShare{
                          k.Ms.Count != 0, bytes <= allowed && bytes < k.Whole,
                          Size(n) + ": " + std::to_string(k.Bytes) + " bytes, allowed " +
                              std::to_string(allowed) + " (" + std::to_string(k.Touched.Rows) +
                              " rows touched), whole screen " + std::to_string(k.Whole) + "; "};
                  });
    KeyTarget(results, "Up at the top",
              "A key that changes nothing (Up on record 1) sends nothing and reads nothing",
              [](std::int32_t n, const KeyFigures& k) {
                  return SizeShare{k.Ms.Count != 0, k.Bytes == 0 && k.Calls.Reads == 0,
                                   Size(n) + ": " + std::to_string(k.Bytes) + " bytes, " +
                                       std::to_string(k.Calls.Reads) + " reads; "};
              });
    const KeyFigures* a = KeyFigure(results.Keys, 100, "Ctrl+End");
    const KeyFigures* b = KeyFigure(results.Keys, 10000000, "Ctrl+End");
    if (a && b && a->Ms.Count && b->Ms.Count)
        AddTarget("Ctrl+End on 10^7 records as fast as on 100 (within 10 %)",
                  Against(b->Ms.Median, 2, a->Ms.Median, 2), b->Ms.Median <= a->Ms.Median * 1.10);
}

// Tabulon against its peers on 10^6 records, each target where the peer
// was measured.
void CheckPeerTargets(const Results& results) {
    int mid = SizeIndex(Opt.Sizes, 1000000);
    if (mid < 0 || results.Starts.empty() || results.Peers.empty())
        return;
    const StartFigures& s = results.Starts[static_cast<std::size_t>(mid)];
    const PeerFigures& p = results.Peers[static_cast<std::size_t>(mid)];
    const KeyFigures* end = KeyFigure(results.Keys, 1000000, "Ctrl+End");
    const double first = s.Ms.Median;
    const double last = end ? end->FromStart.Median : NAN;
    struct PeerTarget {
        const char* What;
        const Summary& Peer; // no target when it was not measured
        std::string Figure;
        bool Met;
    };
    const PeerTarget targets[] = {
        {"10^6: first page within 3 times dbview -b's 21 records", p.Dbview,
         Against(first, 2, p.Dbview.Median, 2) + Times(first / p.Dbview.Median, 2),
         first <= 3 * p.Dbview.Median},
        {"10^6: first page at least 100 times sooner than VisiData's first screen", p.VdFirst,
         Against(first, 2, p.VdFirst.Median, 0) + Times(p.VdFirst.Median / first, 0),
         p.VdFirst.Median >= 100 * first},
        {"10^6: last record at least 500 times sooner than VisiData's G", p.VdFirst,
         Against(last, 2, p.VdLast.Median, 0) + Times(p.VdLast.Median / last, 0),
         p.VdLast.Median >= 500 * last},
        {"10^6: peak memory at least 50 times smaller than VisiData's", p.VdFirst,
         MiB(s.Rss.Median) + " MiB against " + MiB(p.VdRss.Median) + " MiB" +
             Times(p.VdRss.Median / s.Rss.Median, 0),
         p.VdRss.Median >= 50 * s.Rss.Median},
        {"10^6: last record sooner than ogrinfo -fid", p.Ogrinfo,
         Against(last, 2, p.Ogrinfo.Median, 2), last < p.Ogrinfo.Median},
    };
    for (const PeerTarget& t : targets)
        if (t.Peer.Count)
            AddTarget(t.What, t.Figure, t.Met);
}

} // namespace

// Adds the targets, each met or not by the figures of this run.
void CheckTargets(const Results& results) {
    CheckStartTargets(results);
    CheckLookTarget(results);
    CheckKeyTargets(results);
    CheckPeerTargets(results);
    CheckFindTargets(results);
    CheckFitTargets(results);
    CheckWidthTargets(results);
    CheckInnerTargets(results);
    CheckDialectTargets(results);
    CheckMemoTargets(results);
    CheckFilterTargets(results);
    CheckOrderTargets(results);
    CheckCountsTargets(results);
}

// The targets as CheckTargets found them.
void PrintTargets() {
    std::printf("### Targets\n\n| Target | Figure | Met |\n|---|---|---|\n");
    for (const Target& t : Targets)
        std::printf("| %s | %s | %s |\n", t.What.c_str(), t.Figure.c_str(),
                    t.Met ? "yes" : "**no**");
    std::printf("\n");
}

} // namespace driver
