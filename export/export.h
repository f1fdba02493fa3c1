#pragma once
// The table out as CSV (tabl --csv): the table open written to a sink as
// UTF-8 CSV, a header row of the field names and a row per record, and the
// mode of the program that sends it to standard output. Never touches the
// screen kit.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/runtime.h"
#include "table/condition.h"
#include "table/table.h"

namespace exporter {

// The most columns a run writes (a field may be written more than once).
inline constexpr std::size_t MaxColumns = table::MaxFields;

struct CsvSettings {
    // Between the fields: one ASCII byte other than a double quote, CR or LF
    // (the options parser checks it).
    char Delimiter = ',';
    // Keeps the deleted records, with a first column "_DELETED" ("T" or "F").
    bool Deleted = false;
    // Only the records that satisfy it (table::RecordSatisfies), of those
    // the rule above keeps; none: all of them.
    const table::Condition* Where = nullptr;
    // The fields written, by number (1 to table::FieldCount), in this order,
    // any of them more than once, at most MaxColumns; empty: every field in
    // its stored order.
    std::span<const std::int16_t> Columns = {};
};

// Receives the CSV's bytes in order, up to 1 MiB at a time. Returns 0 to go
// on, or a non-zero code (the program gives an errno) that ends the export
// at once; nothing more is handed to it.
using CsvSink = int (*)(std::string_view bytes);

// The kinds of value the CSV cannot carry, each counted as it is left out.
enum class Loss : std::uint8_t {
    BinaryMemo,  // G, P, W, dBASE's B, an FPT memo of type 0 or 2: empty
    VarBinary,   // Q: empty
    NoMemoFile,  // a memo field whose memo file is missing: empty
    MemoPastEnd, // its block lies past the end of the memo file: empty
    MemoDamaged, // its block is damaged: empty
    MemoCut,     // the memo file ends inside it: written as far as it goes
    MemoNotRead, // the system refused to read it: empty, or cut there
    BadTime,     // a T or @ value that cannot be decoded: empty
};
inline constexpr std::size_t LossKinds = 8;

enum class CsvEnd : std::uint8_t {
    Done,
    FileEnds,   // the file holds fewer whole records than its header says
    SinkFailed, // the sink returned a code
};

struct CsvResult {
    CsvEnd End = CsvEnd::Done;
    // FileEnds: the number of whole records the file holds (all written).
    std::int32_t Held = 0;
    // SinkFailed: the sink's code.
    int SinkError = 0;
    // How many values of each kind (Loss) were left out or cut.
    std::array<std::uint64_t, LossKinds> Losses{};
    // The errno of the first memo not read, for its line.
    int MemoError = 0;
    // The rows of records written, and the whole records read (the deleted
    // ones among them): the table's count unless the file ends early or the
    // sink fails.
    std::int32_t Written = 0;
    std::int32_t Read = 0;
};

// Writes the table open to Sink as CSV: the header row (with Settings'
// "_DELETED" first) and the records in file order (the deleted ones only
// with Settings.Deleted), each row ended by LF, values by the rules of the
// field types. Needs table::TableFile open, ReadTableHeader,
// ComputeFieldOffsets and the code page chosen (ChooseCodePage). The
// records are read with runtime::ReadAt in 1 MiB blocks of whole records
// into one static buffer and written through one 1 MiB static buffer; memos
// in the memo reader's 64 KiB chunks. A read error of the table is reported
// through errors::ReportError (the whole records before it handed to Sink
// first), which ends the program. This is the entry point the fuzzer calls
// with a sink of its own.
CsvResult WriteCsv(const CsvSettings& settings, CsvSink sink);

// Receives one line of text, without a line end.
using LineReceiver = void (*)(std::string_view line);

// The line of a run's problem with --where or --fields.
using ChoiceLine = runtime::BoundedString<240>;

// Makes the --where and --fields of a run ready for the table open (its
// code page chosen): Where, the text of a condition (empty: every record),
// parsed with table::ParseCondition into a condition of the export's own;
// Fields, names separated by commas (empty: every field), each found
// without regard to ASCII case (blanks around it dropped; of two fields of
// one name the first), into their numbers. Points Settings' Where and
// Columns at them (Where none for the empty text) and returns true. False,
// Settings unchanged, with Line the one line for the problem:
//   tabl: Condition: no field REGON (column 1)     (the parser's message)
//   tabl: no field XYZ; the fields are NAME, PRICE, SOLD
//   tabl: option --fields names more than 2046 fields
// where the list of names stops, at a name, before the line would pass
// 200 bytes, with " and N more" after it.
bool ChooseRecordsAndFields(std::string_view where, std::string_view fields, CsvSettings& settings,
                            ChoiceLine& line);

// Puts the order Order names in force for a run (empty: the stored order
// stays): a tag of the table's index files (table::FindIndexes first) of
// that name in any case, else a field's name, found as --fields finds it,
// sorted by (table::StartSort), descending when a "-" comes first; where a
// tag and a field have the same name, the tag. Returns true, or false with
// Line the one line for the problem:
//   tabl: no tag or field XYZ; the tags are NAME, DATE
//   tabl: field NOTES cannot be sorted by
//   tabl: SALES.CDX: page 0x1400 is past the end of the file
//   tabl: sort: no room for it in TMPDIR: No space left on device
bool ChooseOrder(std::string_view order, ChoiceLine& line);

// "tabl: 12 of 250 records written": Result's Written of its Read ("1
// record" when Read is 1).
void CountLine(const CsvResult& result, LineReceiver receiver);
// The lines on what Result could not carry, one for each kind counted:
// "tabl: 12 binary memos left empty", "tabl: memo file SALES.DBT not found:
// 250 memo fields left empty", ... Nothing when nothing was lost.
void LossLines(const CsvResult& result, LineReceiver receiver);

// What a run is asked to keep and in what order, as typed: --where,
// --fields, --order, and --index (one more index file for --order).
struct CsvChoices {
    std::string_view Where;
    std::string_view Fields;
    std::string_view Order;
    std::string_view Index;
};

// The --csv mode, after the options: opens table Name with the design's name
// rules (".DBF" added), reads its header, chooses its code page (Encoding:
// an iconv name, or empty for the automatic order), takes Where and Fields
// (ChooseRecordsAndFields), with an Order finds the table's index files
// (their notes written as lines) and puts it in force (ChooseOrder), and
// writes the records in that order to standard output with WriteCsv.
// Touches no terminal. Every line it writes goes to standard error: the
// design's errors and the line of ChooseRecordsAndFields as one line
// "tabl: " + text (exit code 1, nothing on standard output); the lines of
// LossLines (which do not change the exit code); with a --where the line of
// CountLine; "tabl: the file ends at record N of M" after the N
// whole records of a short file (exit code 1); "tabl: write error: " + the
// system's text (exit code 1); an index found damaged while its order is
// written, "tabl: " + what was wrong after the rows before it (exit code
// 1). When the reader of the pipe has gone the
// program ends at once, without a line, with exit code 141, as a shell
// reports a program that SIGPIPE ended. Otherwise exit code 0. Does not
// return.
[[noreturn]] void CsvMain(std::string_view name, std::string_view encoding,
                          const CsvSettings& settings, const CsvChoices& choices);

// The --counts mode: opens table Name as CsvMain does, finds field Field
// (as --fields finds a name), counts its values (table::CountValues) over
// the records that satisfy Where (empty: all; the deleted ones only with
// Settings.Deleted) and writes to standard output a header row "value,count"
// and a row for each distinct value, most frequent first, the value as the
// export writes it (the empty value and null as nothing), separated by
// Settings.Delimiter. Touches no terminal; every line goes to standard
// error: a problem with the options as CsvMain's (exit code 1), "tabl:
// field NOTES is a memo: --counts takes the other fields" (exit code 1),
// "tabl: counts: no room for it in TMPDIR: " + the system's text (exit code
// 1), "tabl: write error: " + the system's text (exit code 1), with a
// --where "tabl: 12 of 250 records counted". Exit codes otherwise as
// CsvMain's. Does not return.
[[noreturn]] void CountsMain(std::string_view name, std::string_view encoding,
                             const CsvSettings& settings, std::string_view where,
                             std::string_view field);

} // namespace exporter
