#pragma once
// Shared by the report's two files only: the formatting both use, the
// targets (targets.cpp, checked against the figures and printed as the last
// table) for the report (report.cpp) to call.

#include <cstdint>
#include <string>
#include <vector>

#include "driver.h"

namespace driver {

// --- report.cpp

// V with Decimals decimals; "n/a" for NaN.
std::string Fixed(double v, int decimals);

// KiB as MiB with one decimal.
std::string MiB(double kib);

// The figures of the key Name on N records, or null.
const KeyFigures* KeyFigure(const std::vector<KeyFigures>& keys, std::int32_t n,
                            const std::string& name);

// A terminal's size as "80 x 25".
std::string TermText(TermSize t);

// A memo's size as the tables give it: 1 KiB, 100 MB.
std::string MemoSize(std::int32_t bytes);

// The block reads of the sample that W makes (one), and W back (none).
inline std::int64_t SampleReads(const KeyFigures& k) {
    return k.Name == "W" ? 1 : 0;
}

// What the sample costs W on N records: W's time less W back's, or NaN.
double SampleCost(const std::vector<KeyFigures>& switches, std::int32_t n);

// --- targets.cpp

// Adds the targets, each met or not by the figures of this run.
void CheckTargets(const Results& results);

// The targets as CheckTargets found them, as the report's last table.
void PrintTargets();

} // namespace driver
