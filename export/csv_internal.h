#pragma once
// What the export's files share: the output buffer and its cursor, the
// quoting of a value written into it, the settings of the run and the
// counts of what could not be carried. Not for other folders.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "export/export.h"

namespace exporter::internal {

inline constexpr std::size_t OutputSize = std::size_t{1} << 20;
// Past the end of the buffers: room for the 16-byte loads and stores of a
// value's bytes, which may pass its end.
inline constexpr std::size_t Slack = 64;

// The values of one run.
struct RunRecord {
    CsvSettings Settings;
    CsvSink Sink = nullptr;
    // The sink's code once it has failed; nothing more is handed to it.
    int SinkError = 0;
    std::array<std::uint64_t, LossKinds> Losses{};
    int MemoError = 0;
    // The rows of records written, and the whole records read.
    std::int32_t Written = 0;
    std::int32_t Read = 0;
};
extern RunRecord Run;

// The output: bytes before At are written and not yet handed to the sink.
extern std::array<char, OutputSize + Slack> OutputBuffer;
extern char* At;

inline std::size_t Room() {
    return static_cast<std::size_t>(OutputBuffer.data() + OutputSize - At);
}

// Hands the bytes before Upto to the sink (unless it has failed) and moves
// the ones from Upto to At to the buffer's start.
void FlushBefore(char* upto);
inline void Flush() {
    FlushBefore(At);
}

inline void Count(Loss loss) {
    ++Run.Losses[static_cast<std::size_t>(loss)];
}

// Whether a value beginning at Start and ending before End must be quoted:
// it holds the delimiter, a double quote, CR or LF, or begins or ends with
// a blank.
bool NeedsQuotes(const char* start, const char* end);
// Quotes the value from Start to End in place when it must be, its double
// quotes doubled; returns its new end. Needs room for End - Start + 2 more
// bytes after End.
char* QuoteInPlace(char* start, char* end);

// Writes Bytes of the table's text (Binary: binary text, shown as code page
// 437) as UTF-8 at At, quoted as needed. Needs room for 4 bytes a byte, and
// 2 more.
void PutText(std::span<const std::uint8_t> bytes, bool binary);

// The memo field N of Record: its text, line breaks as LF, quoted as
// needed; empty and counted when it cannot be carried. Handles its own room
// in the buffer, and leaves at least Reserve bytes of room after it.
void PutMemo(std::span<const std::uint8_t> record, std::int16_t n, std::size_t reserve);

// The start of a mode whose standard output carries data (--csv,
// --counts): every line to standard error, the pipe widened, SIGPIPE
// ignored; table Name opened by the design's name rules (a failure named
// as typed, which ends the program), its header read and its code page
// chosen (Encoding: an iconv name, or empty for the automatic order).
void OpenForDataOut(std::string_view name, std::string_view encoding);
// Text and a line end on standard error.
void WriteErrorLine(std::string_view text);
// A shell's exit code for a program that SIGPIPE ended: the reader of
// standard output has gone.
inline constexpr std::uint16_t ReaderGoneExit = 128 + 13;

// For rows of other values (--counts): a run of no rows made ready to write
// field N's values alone, the delimiter Delimiter, the output to Sink
// through the buffer and Flush.
void PlanField(std::int16_t n, char delimiter, CsvSink sink);
// Field N's value of Record (the field of PlanField) at At as the export
// writes it, quoted as needed, nothing for a null. Needs room for 4 bytes a
// byte of the field, and Slack.
void PutFieldValue(std::span<const std::uint8_t> record);

} // namespace exporter::internal
