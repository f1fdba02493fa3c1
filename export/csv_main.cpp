// The --csv mode of the program: the table opened and read as the page
// does it, written to standard output, and every line of the run (errors,
// the records written of a --where, what could not be carried, a short
// file) on standard error.
#include "export/export.h"

#include <array>
#include <charconv>
#include <string_view>

#include "errors/errors.h"
#include "export/csv_internal.h"
#include "runtime/runtime.h"
#include "table/codepage.h"
#include "table/memo.h"
#include "table/index.h"
#include "table/table.h"

namespace exporter {

namespace {

// The exit code a shell reports for a program that SIGPIPE ended.
inline constexpr std::string_view LineStart = "tabl: ";
// In a line's texts: where the memo file's name and the system's text go.
inline constexpr char FileMark = '\x01';
inline constexpr char ErrorMark = '\x02';

// One line a kind of loss: Before, the count, One or Many, After.
struct LossText {
    Loss Kind;
    std::string_view Before;
    std::string_view One;
    std::string_view Many;
    std::string_view After;
};

constexpr std::array<LossText, LossKinds> LossTexts{{
    {Loss::BinaryMemo, "", " binary memo", " binary memos", " left empty"},
    {Loss::VarBinary, "", " varbinary value", " varbinary values", " left empty"},
    {Loss::NoMemoFile, "memo file \x01 not found: ", " memo field", " memo fields", " left empty"},
    {Loss::MemoPastEnd, "", " memo", " memos", " past the end of \x01 left empty"},
    {Loss::MemoDamaged, "", " damaged memo", " damaged memos", " left empty"},
    {Loss::MemoCut, "", " memo", " memos", " cut short by the end of \x01"},
    {Loss::MemoNotRead, "", " memo", " memos", " not read (\x02)"},
    {Loss::BadTime, "", " date and time value", " date and time values",
     " that cannot be decoded left empty"},
}};

constexpr bool TextsInLossOrder() {
    for (std::size_t i = 0; i < LossTexts.size(); ++i)
        if (static_cast<std::size_t>(LossTexts[i].Kind) != i)
            return false;
    return true;
}
static_assert(TextsInLossOrder(), "LossTexts has one row a Loss, in its order");

using Line = runtime::BoundedString<600>;

void AppendNumber(Line& line, std::uint64_t n) {
    std::array<char, 24> digits{};
    auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), n);
    (void)ec;
    line.Append(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
}

void AppendText(Line& line, std::string_view text, int error) {
    for (char c : text) {
        if (c == FileMark) {
            line.Append(table::MemoFileName());
        } else if (c == ErrorMark) {
            runtime::SystemErrorString system;
            runtime::SystemErrorText(error, system);
            line.Append(system);
        } else {
            line.Append(c);
        }
    }
}

} // namespace

void internal::OpenForDataOut(std::string_view name, std::string_view encoding) {
    // Standard output carries the data: every line goes to standard error.
    errors::ReportStyle = errors::ReportForm::ErrorLine;
    runtime::SetOutputDriver(runtime::StandardErrorDriver);
    runtime::IgnoreBrokenPipe();
    // A pipe that holds one buffer's worth of CSV: the reader takes it in
    // as one piece, not sixteen.
    runtime::WidenOutputPipe(internal::OutputSize);

    // The name rules (".DBF" added, case matched) are the file service's;
    // a failure names the file as it was typed.
    errors::FileNameAsTyped.Assign(name);
    runtime::OpenFile(table::TableFile, name, ".DBF");
    runtime::CheckIO();
    errors::ReportError(runtime::ErrorCode);
    table::ReadTableHeader();
    table::ComputeFieldOffsets();
    table::ChooseCodePage(encoding);
}

void internal::WriteErrorLine(std::string_view text) {
    Line line{text};
    line.Append('\n');
    runtime::WriteStandardError(line);
}

void LossLines(const CsvResult& result, LineReceiver receiver) {
    for (const LossText& text : LossTexts) {
        const std::uint64_t count = result.Losses[static_cast<std::size_t>(text.Kind)];
        if (count == 0)
            continue;
        Line line{LineStart};
        AppendText(line, text.Before, result.MemoError);
        AppendNumber(line, count);
        line.Append(count == 1 ? text.One : text.Many);
        AppendText(line, text.After, result.MemoError);
        receiver(line);
    }
}

void CountLine(const CsvResult& result, LineReceiver receiver) {
    Line line{LineStart};
    AppendNumber(line, static_cast<std::uint64_t>(result.Written));
    line.Append(" of ");
    AppendNumber(line, static_cast<std::uint64_t>(result.Read));
    line.Append(result.Read == 1 ? " record written" : " records written");
    receiver(line);
}

void CsvMain(std::string_view name, std::string_view encoding, const CsvSettings& settings,
             const CsvChoices& choices) {
    internal::OpenForDataOut(name, encoding);
    CsvSettings chosen = settings;
    ChoiceLine problem;
    if (!ChooseRecordsAndFields(choices.Where, choices.Fields, chosen, problem)) {
        internal::WriteErrorLine(problem);
        runtime::Halt(1);
    }
    if (!choices.Order.empty()) {
        table::FindIndexes(choices.Index);
        for (std::size_t i = 0; i < table::IndexNoteCount(); ++i) {
            Line line{LineStart};
            line.Append(table::IndexNote(i));
            internal::WriteErrorLine(line);
        }
        if (!ChooseOrder(choices.Order, problem)) {
            internal::WriteErrorLine(problem);
            runtime::Halt(1);
        }
    }

    const CsvResult result = WriteCsv(chosen, runtime::WriteStandardOutput);
    if (result.End == CsvEnd::SinkFailed) {
        if (runtime::ReaderGone(result.SinkError))
            runtime::Halt(internal::ReaderGoneExit);
        runtime::SystemErrorString system;
        runtime::SystemErrorText(result.SinkError, system);
        Line line{LineStart};
        line.Append("write error: ");
        line.Append(system);
        internal::WriteErrorLine(line);
        runtime::Halt(1);
    }
    LossLines(result, internal::WriteErrorLine);
    table::IndexMessage damage;
    if (table::IndexDamaged(damage)) {
        Line line{LineStart};
        line.Append(damage.View());
        internal::WriteErrorLine(line);
        runtime::Halt(1);
    }
    // Only with a condition, so that a plain --csv says nothing.
    if (chosen.Where != nullptr)
        CountLine(result, internal::WriteErrorLine);
    // A file shorter than its header's count: its whole records are all
    // written (the table is read as holding them), and that is said.
    const std::int32_t held =
        result.End == CsvEnd::FileEnds ? result.Held : table::TableHeader.RecordCount;
    if (held < table::TableHeader.CountedRecords) {
        Line line{LineStart};
        line.Append("the file ends at record ");
        AppendNumber(line, static_cast<std::uint64_t>(held));
        line.Append(" of ");
        AppendNumber(line, static_cast<std::uint64_t>(table::TableHeader.CountedRecords));
        internal::WriteErrorLine(line);
        runtime::Halt(1);
    }
    runtime::Halt(0);
}

} // namespace exporter
