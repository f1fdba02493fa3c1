// The code pages that iconv lacks, decoded by tables of Tabulon's own: the
// Polish Mazovia page (620) and the Czech and Slovak Kamenicky page (895),
// each the upper half of its published chart; bytes 0x00 to 0x7F are ASCII.
#include <array>
#include <string_view>

#include "table/codepage_internal.h"

namespace table {

namespace {

// Turns the name of one of two single-byte code pages into a full map from byte to Unicode
// character. Each row pairs a name with the characters of the upper 128 bytes only, since the
// lower half is the same for both pages and is worked out when a map is asked for. OwnPageChars
// looks the name up among the constant rows and writes the caller's array. Nothing is kept between
// calls, so calls may come in any order.
struct OwnPageRow {
    // Matched byte for byte, so case counts: "cp620" does not find "CP620".
    std::string_view Name;
    // Indexed by the byte less 0x80: byte 0x86 is High[6], byte 0xFF is High[127]. A row with too
    // few characters still compiles, its tail filled with U+0000, so an edit must keep all 128 in
    // place.
    std::array<char32_t, 128> High;
};

// Bytes 0x80 to 0xFF, sixteen a line. Both keep code page 437's box
// drawing, Greek letters and signs from 0xB0 on; their letters replace
// some of its Western ones.
constexpr std::array<OwnPageRow, 2> OwnPages{{
    {"CP620", // Mazovia
     {U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u0105', U'\u00E7',
      U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u0107', U'\u00C4', U'\u0104',
      U'\u0118', U'\u0119', U'\u0142', U'\u00F4', U'\u00F6', U'\u0106', U'\u00FB', U'\u00F9',
      U'\u015A', U'\u00D6', U'\u00DC', U'\u00A2', U'\u0141', U'\u00A5', U'\u015B', U'\u0192',
      U'\u0179', U'\u017B', U'\u00F3', U'\u00D3', U'\u0144', U'\u0143', U'\u017A', U'\u017C',
      U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
      U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
      U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
      U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
      U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
      U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
      U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
      U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
      U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
      U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
      U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0'}},
    {"CP895", // Kamenicky
     {U'\u010C', U'\u00FC', U'\u00E9', U'\u010F', U'\u00E4', U'\u010E', U'\u0164', U'\u010D',
      U'\u011B', U'\u011A', U'\u0139', U'\u00CD', U'\u013E', U'\u013A', U'\u00C4', U'\u00C1',
      U'\u00C9', U'\u017E', U'\u017D', U'\u00F4', U'\u00F6', U'\u00D3', U'\u016F', U'\u00DA',
      U'\u00FD', U'\u00D6', U'\u00DC', U'\u0160', U'\u013D', U'\u00DD', U'\u0158', U'\u0165',
      U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u0148', U'\u0147', U'\u016E', U'\u00D4',
      U'\u0161', U'\u0159', U'\u0155', U'\u0154', U'\u00BC', U'\u00A7', U'\u00AB', U'\u00BB',
      U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
      U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
      U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
      U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
      U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
      U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
      U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
      U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
      U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
      U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0'}},
}};

} // namespace

// True when the name has a row, and then all 256 entries of Chars are written, whatever they held
// before. False leaves Chars as it was, so a caller must look at the result before using the
// array.
bool OwnPageChars(std::string_view name, std::array<char32_t, 256>& chars) {
    for (const OwnPageRow& page : OwnPages) {
        if (page.Name != name)
            continue;
        // The lower half maps each byte to the code point of the same number: 0x41 gives U+0041.
        for (std::size_t b = 0; b < 0x80; ++b)
            chars[b] = static_cast<char32_t>(b);
        // The upper half goes in behind it: b runs from 0 to 127, so the entries written are 128
        // to 255, the last of the array.
        for (std::size_t b = 0; b < page.High.size(); ++b)
            chars[0x80 + b] = page.High[b];
        return true;
    }
    // Reached only once every row's name has differed, before anything was written.
    return false;
}

} // namespace table
