#pragma once
// Shared by the table reader's own files only: the refusals of a header,
// one a check, each with the design's one-line error and the reason line
// that says why (errors::ContentReason).

#include <cstdint>
#include <string_view>

namespace table {

// The checks of a header, in the order ReadTableHeader makes them.
enum class Refusal : std::uint8_t {
    Empty,             // the file has no byte
    HeaderCut,         // the file ends inside the header: A its size, B the header's
    Version,           // no dialect writes byte 0: A the byte
    HeaderLength,      // a negative header length: A
    RecordLength,      // a record length below 1: A
    RecordCount,       // a negative record count: A
    TooManyFields,     // no end mark after the most fields there can be: A that many
    NoDescriptorEnd,   // no end mark within the header: A the header's length
    DescriptorPastEnd, // field A's descriptor runs past the header's B bytes
    FieldPastRecord,   // field A (Name) runs past the record's B bytes
};

// Ends the program through errors::ReportError with the check's error
// (ErrNotDbase3 for Version, ErrHeader for the others), the reason set from
// the check's text with A, B and Name put in. Never returns.
[[noreturn]] void Refuse(Refusal check, std::int64_t a = 0, std::int64_t b = 0,
                         std::string_view name = {});

} // namespace table
