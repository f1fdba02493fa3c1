#pragma once
// The fuzzer's seed corpus: well-formed tables of every field type and
// width class, each damaged kind of the reliability suite, tables in their
// own code pages, key scripts through every prompt and the record view,
// sessions at other screen sizes, each later dialect with its memo file,
// damaged headers and memo files, tables exported as CSV, and index files
// of each format well-formed and damaged, each with how
// its session must end. make_corpus writes
// them; the reliability tests replay them.

#include <optional>
#include <string>
#include <vector>

#include "fuzz/session.h"

namespace fuzzcorpus {

struct Seed {
    std::string Name;
    std::string Bytes; // the whole input
    fuzzsession::SessionEnd End = fuzzsession::SessionEnd::Browsed;
    // The code page label the session ends with, when the seed is about it.
    std::optional<std::string> Label;
    // The grid's size the session ends with, when the seed is about it.
    int Cols = 0;
    int Rows = 0;
    // Text the record view's last screens must hold, when the seed is about
    // it.
    std::optional<std::string> ViewText;
    // How the CSV export must end, and text its output (its first 4 KiB
    // and its lines on what it could not carry) must hold, for a seed that
    // asks for one.
    std::optional<fuzzsession::SessionEnd> CsvEnd;
    std::optional<std::string> CsvText;
    // Texts the page's last row must each have held (a note, the status
    // row) as it asked for a key, for a seed about them.
    std::vector<std::string> PageTexts;
};

// Every seed, in a fixed order.
std::vector<Seed> Seeds();

// A file name for the seed at Index: letters and digits of Name kept, the
// rest '-'.
std::string FileName(int index, const std::string& name);

} // namespace fuzzcorpus
