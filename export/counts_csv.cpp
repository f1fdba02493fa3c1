// The --counts mode: a field's distinct values and their counts, most
// frequent first, written to standard output as CSV ("value,count"), the
// values as the export writes them.
#include "export/export.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <span>
#include <string_view>

#include "errors/errors.h"
#include "export/csv_internal.h"
#include "runtime/runtime.h"
#include "table/codepage.h"
#include "table/condition.h"
#include "table/counts.h"
#include "table/table.h"

namespace exporter {

namespace {

// Counts one field's values over the records that --where and the deleted setting let through,
// then writes one CSV row for each counted value. CountsMain opens the table, resolves the
// choices, lets CountValues do all the counting, and only then formats rows into the buffer at
// internal::At, which Flush passes on to the sink. The condition reaches the count through the
// file-level Where, so it must be set before CountValues runs. Every path ends in Halt; CountsMain
// does not return.
inline constexpr std::string_view LineStart = "tabl: ";

using Line = runtime::BoundedString<600>;

void AppendNumber(Line& line, std::int64_t n) {
    // The longest 64-bit value, -9223372036854775808, takes 20 characters, so 24 always suffice
    // and the error result can be dropped.
    std::array<char, 24> digits{};
    auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), n);
    (void)ec;
    line.Append(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
}

// Advances At without checking for space: the caller must have made sure that the text fits.
void PutAscii(std::string_view text) {
    std::memcpy(internal::At, text.data(), text.size());
    internal::At += text.size();
}

// The condition of --where, for the count's test.
const table::Condition* Where = nullptr;
// Dereferences Where unchecked, so it is installed as the test only when a condition exists.
bool Satisfies(std::span<const std::uint8_t> record) {
    return table::RecordSatisfies(*Where, record);
}

// A zero error leaves out the system's text, as for the memo refusal, where no system call failed.
[[noreturn]] void Fail(std::string_view before, std::string_view what, std::string_view after,
                       int error) {
    Line line{LineStart};
    line.Append(before);
    line.Append(what);
    line.Append(after);
    if (error != 0) {
        runtime::SystemErrorString system;
        runtime::SystemErrorText(error, system);
        line.Append(system);
    }
    internal::WriteErrorLine(line);
    runtime::Halt(1);
}

} // namespace

void CountsMain(std::string_view name, std::string_view encoding, const CsvSettings& settings,
                std::string_view where, std::string_view field) {
    internal::OpenForDataOut(name, encoding);
    CsvSettings chosen = settings;
    ChoiceLine problem;
    if (!ChooseRecordsAndFields(where, field, chosen, problem)) {
        internal::WriteErrorLine(problem);
        runtime::Halt(1);
    }
    const std::int16_t n = chosen.Columns[0];
    const table::FieldDescriptor& descriptor = table::Descriptors[static_cast<std::size_t>(n)];
    if (descriptor.Kind == table::FieldKind::Memo) {
        std::array<char, 4 * table::MaxNameSize> utf8{};
        const std::size_t length = table::TextToUtf8(table::FieldName(descriptor), false, utf8);
        Fail("field ", std::string_view(utf8.data(), length),
             " is a memo: --counts takes the other fields", 0);
    }

    table::CountChoice choice;
    choice.Field = n;
    choice.HideDeleted = !settings.Deleted;
    Where = chosen.Where;
    choice.Test = Where != nullptr ? Satisfies : nullptr;
    // Counting comes before the header is placed, so a count that fails here leaves no header or
    // rows behind.
    if (!table::CountValues(choice, nullptr))
        Fail("counts: no room for it in TMPDIR: ", {}, {}, table::CountsError());

    internal::PlanField(n, settings.Delimiter, runtime::WriteStandardOutput);
    PutAscii("value");
    *internal::At++ = settings.Delimiter;
    PutAscii("count\n");
    // Room for a whole row, since the stores below do not check: a field of 10 bytes reserves 4 *
    // 10 + 64 = 104.
    const std::size_t most = 4 * std::size_t{descriptor.FieldLength} + 64;
    const table::CountsSummary& summary = table::CountsResult();
    // A sink error ends the loop early; it is reported after the count has been stopped.
    for (std::int64_t row = 0; row < summary.Rows && internal::Run.SinkError == 0; ++row) {
        table::CountedRowRecord counted;
        if (!table::CountedRow(row, counted))
            Fail("counts: the list cannot be read back: ", {}, {}, EIO);
        if (internal::Room() < most)
            internal::Flush();
        // Any other state leaves the value empty: with a comma as delimiter, a count of 5 gives
        // ",5".
        if (counted.State == table::CountedState::Value)
            internal::PutFieldValue(counted.Record);
        *internal::At++ = settings.Delimiter;
        std::array<char, 24> digits{};
        auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), counted.Count);
        (void)ec;
        PutAscii(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
        *internal::At++ = '\n';
    }
    internal::Flush();
    // Both results are copied before StopCounts, as summary is only a reference.
    const int sinkError = internal::Run.SinkError;
    const std::int64_t counted = summary.Records;
    table::StopCounts();
    if (sinkError != 0) {
        // A reader that has gone away gets its own exit code and no message.
        if (runtime::ReaderGone(sinkError))
            runtime::Halt(internal::ReaderGoneExit);
        Fail("write error: ", {}, {}, sinkError);
    }
    if (chosen.Where != nullptr) {
        Line line{LineStart};
        AppendNumber(line, counted);
        line.Append(" of ");
        AppendNumber(line, table::TableHeader.RecordCount);
        // The wording follows the table's total, not the number counted: "1 of 340 records
        // counted", but "0 of 1 record counted".
        line.Append(table::TableHeader.RecordCount == 1 ? " record counted" : " records counted");
        internal::WriteErrorLine(line);
    }
    runtime::Halt(0);
}

} // namespace exporter
