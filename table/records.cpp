// The records in the table file: their places, the read of one record as
// the design reads it (a positioning, then the record), and blocks of
// whole records read with runtime::ReadAt.
#include "table/records.h"

#include <algorithm>
#include <array>

#include "errors/errors.h"
#include "runtime/runtime.h"
#include "table/table.h"

namespace table {

// Turns record numbers into byte offsets using the lengths in TableHeader, so the header must be
// filled and TableFile open before any call. The single read moves the file position and fills the
// shared RecordBuffer; the block read and the binary search hand their offsets to runtime::ReadAt
// instead.
std::int64_t RecordPlace(std::int32_t n) {
    // With a header of 97 bytes and records of 20, record 3 starts at 97 + 2 * 20 = 137.
    return TableHeader.HeaderLength +
           (static_cast<std::int64_t>(n) - 1) * static_cast<std::int64_t>(TableHeader.RecordLength);
}

void ReadRecord(std::int32_t n) {
    runtime::SeekFile(TableFile, RecordPlace(n));
    runtime::CheckIO();
    errors::ReportError(runtime::ErrorCode);
    auto length = static_cast<std::size_t>(TableHeader.RecordLength);
    std::size_t got = runtime::BlockRead(TableFile, RecordBuffer.data() + 1, length);
    runtime::CheckIO();
    errors::ReportError(runtime::ErrorCode);
    if (got != length)
        errors::ReportError(errors::ErrRecordRead);
}

std::int32_t ReadRecords(std::int32_t first, std::int32_t count, std::span<std::uint8_t> buffer,
                         ReadFailure failure) {
    const auto length = static_cast<std::size_t>(TableHeader.RecordLength);
    // A zero length would divide by zero below, and a negative count would turn huge as a size_t.
    if (length == 0 || count <= 0)
        return 0;
    const std::size_t records = std::min(static_cast<std::size_t>(count), buffer.size() / length);
    const std::size_t got =
        runtime::ReadAt(TableFile, RecordPlace(first), buffer.data(), records * length);
    if (failure == ReadFailure::Report) {
        runtime::CheckIO();
        errors::ReportError(runtime::ErrorCode);
    }
    // The division drops a partial record: 650 bytes of 300-byte records count as 2.
    return static_cast<std::int32_t>(got / length);
}

std::int32_t WholeRecordsUpTo(std::int32_t limit) {
    const auto length = static_cast<std::int64_t>(TableHeader.RecordLength);
    std::array<std::uint8_t, 1> lastByte{};
    std::int32_t low = 0;
    std::int32_t high = limit;
    while (low < high) {
        // Rounding up keeps k above low, so low = k makes progress: 4 and 5 give 5, where rounding
        // down would repeat 4 forever.
        const std::int32_t k = low + (high - low + 1) / 2;
        const std::size_t got =
            runtime::ReadAt(TableFile, RecordPlace(k) + length - 1, lastByte.data(), 1);
        runtime::CheckIO();
        errors::ReportError(runtime::ErrorCode);
        if (got == 1)
            low = k;
        else
            high = k - 1;
    }
    return low;
}

} // namespace table
