#pragma once
// Numbers as the files hold them: little- and big-endian 16, 32 and 64-bit
// values assembled byte by byte from a span, never by casting file bytes
// onto a type. The one home of these for the table reader, the memo files,
// the field decoders and the export.

#include <cstddef>
#include <cstdint>
#include <span>

namespace table {

// The value whose bytes start at Bytes[At]; the caller keeps the 2, 4 or 8
// bytes within Bytes.
constexpr std::uint16_t Le16(std::span<const std::uint8_t> bytes, std::size_t at = 0) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

constexpr std::uint32_t Le32(std::span<const std::uint8_t> bytes, std::size_t at = 0) {
    return static_cast<std::uint32_t>(bytes[at]) |
           (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

constexpr std::uint64_t Le64(std::span<const std::uint8_t> bytes, std::size_t at = 0) {
    return static_cast<std::uint64_t>(Le32(bytes, at)) |
           (static_cast<std::uint64_t>(Le32(bytes, at + 4)) << 32);
}

constexpr std::uint16_t Be16(std::span<const std::uint8_t> bytes, std::size_t at = 0) {
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

constexpr std::uint32_t Be32(std::span<const std::uint8_t> bytes, std::size_t at = 0) {
    return (static_cast<std::uint32_t>(bytes[at]) << 24) |
           (static_cast<std::uint32_t>(bytes[at + 1]) << 16) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 8) |
           static_cast<std::uint32_t>(bytes[at + 3]);
}

constexpr std::uint64_t Be64(std::span<const std::uint8_t> bytes, std::size_t at = 0) {
    return (static_cast<std::uint64_t>(Be32(bytes, at)) << 32) |
           static_cast<std::uint64_t>(Be32(bytes, at + 4));
}

} // namespace table
