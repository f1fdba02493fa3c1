// The refusals of a header: one row a check, its error code and the text
// of the reason line that follows the design's one-line error.
#include "table/refusal.h"

#include <array>
#include <charconv>

#include "errors/errors.h"

namespace table {

namespace {

// In a text: where the first number, the second, the field's name and the
// first number as a byte in hexadecimal go.
inline constexpr char FirstMark = '\x01';
inline constexpr char SecondMark = '\x02';
inline constexpr char NameMark = '\x03';
inline constexpr char ByteMark = '\x04';

struct RefusalRow {
    Refusal Check;
    std::uint16_t Code;
    std::string_view Text;
};

constexpr std::array<RefusalRow, 10> Refusals{{
    {Refusal::Empty, errors::ErrHeader, "the file is empty"},
    {Refusal::HeaderCut, errors::ErrHeader, "the header ends at byte \x01 of \x02"},
    {Refusal::Version, errors::ErrNotDbase3, "not a .dbf table (its first byte is \x04)"},
    {Refusal::HeaderLength, errors::ErrHeader, "its header length, \x01, is negative"},
    {Refusal::RecordLength, errors::ErrHeader, "its record length is \x01"},
    {Refusal::RecordCount, errors::ErrHeader, "its record count, \x01, is negative"},
    {Refusal::TooManyFields, errors::ErrHeader, "more fields than the \x01 a header can describe"},
    {Refusal::NoDescriptorEnd, errors::ErrHeader,
     "its fields have no end mark (0x0D) within the header's \x01 bytes"},
    {Refusal::DescriptorPastEnd, errors::ErrHeader, "field \x01 runs past the header's \x02 bytes"},
    {Refusal::FieldPastRecord, errors::ErrHeader,
     "field \x01 (\x03) runs past the record's \x02 bytes"},
}};

constexpr bool RowsInOrder() {
    for (std::size_t i = 0; i < Refusals.size(); ++i)
        if (static_cast<std::size_t>(Refusals[i].Check) != i)
            return false;
    return true;
}
static_assert(RowsInOrder(), "Refusals has one row a check, in its order");

void AppendNumber(runtime::BoundedString<160>& text, std::int64_t n) {
    std::array<char, 24> digits{};
    auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), n);
    (void)ec;
    text.Append(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
}

} // namespace

void Refuse(Refusal check, std::int64_t a, std::int64_t b, std::string_view name) {
    const RefusalRow& row = Refusals[static_cast<std::size_t>(check)];
    constexpr std::string_view Hex = "0123456789ABCDEF";
    runtime::BoundedString<160> text;
    // A field without a name is told by its number alone: its " (NAME)"
    // goes.
    std::string_view rest = row.Text;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        if (c == NameMark && name.empty() && text.View().ends_with(" (") && i + 1 < rest.size() &&
            rest[i + 1] == ')') {
            text.SetLength(text.Size() - 2);
            ++i;
        } else if (c == FirstMark) {
            AppendNumber(text, a);
        } else if (c == SecondMark) {
            AppendNumber(text, b);
        } else if (c == NameMark) {
            text.Append(name);
        } else if (c == ByteMark) {
            text.Append("0x");
            text.Append(Hex[(a >> 4) & 0x0F]);
            text.Append(Hex[a & 0x0F]);
        } else {
            text.Append(c);
        }
    }
    errors::ContentReason = text;
    errors::ReportError(row.Code);
    // ReportError ends the program for every code but 0.
    runtime::Halt(1);
}

} // namespace table
