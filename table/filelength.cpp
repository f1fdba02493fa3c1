// The file against its header's count: the whole records a file cut short
// holds (the count the table is then read as holding), the bytes of a
// record it ends inside, the records past the count of a file that holds
// more, and the start-up note that says so.
#include <algorithm>
#include <array>
#include <charconv>

#include "errors/errors.h"
#include "runtime/runtime.h"
#include "table/records.h"
#include "table/table.h"

namespace table {

FileLengthRecord FileLength;

namespace {

// The byte many files end with after their last record.
inline constexpr std::uint8_t EndMark = 0x1A;

using Note = runtime::BoundedString<96>;

void AppendNumber(Note& note, std::int64_t n) {
    std::array<char, 24> digits{};
    auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), n);
    (void)ec;
    note.Append(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
}

// "N record(s)", Word between the number and "record".
void AppendRecords(Note& note, std::int64_t n, std::string_view word) {
    AppendNumber(note, n);
    note.Append(word);
    note.Append(n == 1 ? " record" : " records");
}

// Whether the byte after the counted records is the end mark, read only
// for the note (the open reads no more than the design's reads); a byte
// that cannot be read is taken for one.
bool EndMarkAfterCount() {
    std::array<std::uint8_t, 1> after{};
    const std::size_t got =
        runtime::ReadAt(TableFile, RecordPlace(TableHeader.RecordCount + 1), after.data(), 1);
    if (runtime::IOResult() != 0 || got != 1)
        return true;
    return after[0] == EndMark;
}

} // namespace

void MeasureRecords() {
    FileLength = {};
    TableHeader.RecordCount = TableHeader.CountedRecords;
    const std::int64_t size = runtime::FileSize(TableFile);
    runtime::CheckIO();
    errors::ReportError(runtime::ErrorCode);
    const std::int64_t length = TableHeader.RecordLength;
    const std::int64_t counted = TableHeader.CountedRecords;
    const std::int64_t bytes = std::max<std::int64_t>(size - TableHeader.HeaderLength, 0);
    const std::int64_t whole = bytes / length;
    if (whole < counted) {
        TableHeader.RecordCount = static_cast<std::int32_t>(whole);
        FileLength.CutBytes = static_cast<std::int32_t>(bytes % length);
        return;
    }
    FileLength.MoreRecords = whole - counted;
}

Note FileLengthNote(std::size_t room) {
    Note note;
    const std::int64_t counted = TableHeader.CountedRecords;
    if (TableHeader.RecordCount < counted) {
        // The bytes of the record it ends in, as many words of them as fit.
        for (int form = 0; form < 3; ++form) {
            note.Assign("The file holds ");
            AppendRecords(note, TableHeader.RecordCount, " whole");
            if (FileLength.CutBytes > 0 && form < 2) {
                note.Append(" and ");
                AppendNumber(note, FileLength.CutBytes);
                note.Append(FileLength.CutBytes == 1 ? " byte" : " bytes");
                if (form == 0) {
                    note.Append(" of record ");
                    AppendNumber(note, std::int64_t{TableHeader.RecordCount} + 1);
                }
            }
            note.Append("; its header counts ");
            AppendNumber(note, counted);
            if (note.Size() <= room)
                break;
        }
    } else if (FileLength.MoreRecords > 0 && !EndMarkAfterCount()) {
        note.Assign("The file holds ");
        AppendRecords(note, FileLength.MoreRecords, " more");
        note.Append(" after the ");
        AppendNumber(note, counted);
        note.Append(" its header counts");
    }
    return note;
}

} // namespace table
