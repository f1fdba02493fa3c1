// Fixed-width upper-case hexadecimal text of a byte, a word and a far
// address, written straight into the caller's string.
#include "errors/errors.h"

#include <cstddef>
#include <cstdint>

namespace errors {

namespace {

constexpr char NibbleChar(std::uint8_t n) {
    return static_cast<char>(n < 10 ? 0x30 + n : 0x37 + n);
}

// The one shared step: two digits of B at positions At and At + 1.
template <std::size_t N>
void PutByteDigits(std::uint8_t b, runtime::BoundedString<N>& result, std::size_t at) {
    result[at] = NibbleChar(static_cast<std::uint8_t>(b >> 4));
    result[at + 1] = NibbleChar(static_cast<std::uint8_t>(b & 0x0F));
}

constexpr std::uint8_t High(std::uint16_t w) {
    return static_cast<std::uint8_t>(w >> 8);
}
constexpr std::uint8_t Low(std::uint16_t w) {
    return static_cast<std::uint8_t>(w & 0xFF);
}

} // namespace

void HexByte(std::uint8_t value, runtime::BoundedString<2>& result) {
    result.Length = 2;
    PutByteDigits(value, result, 0);
}

void HexWord(std::uint16_t value, runtime::BoundedString<4>& result) {
    result.Length = 4;
    PutByteDigits(High(value), result, 0);
    PutByteDigits(Low(value), result, 2);
}

void HexPointer(runtime::FarPointer value, runtime::BoundedString<9>& result) {
    result.Length = 9;
    PutByteDigits(High(value.Segment), result, 0);
    PutByteDigits(Low(value.Segment), result, 2);
    result[4] = 0x3A;
    PutByteDigits(High(value.Offset), result, 5);
    PutByteDigits(Low(value.Offset), result, 7);
}

} // namespace errors
