#pragma once
// The dialects of .dbf that Tabulon reads, told apart by the version byte:
// dBASE III (the design's own layout), dBASE IV, dBASE 7, FoxPro 2, Visual
// FoxPro and dBASE II, each with its header layout, its memo file and its
// name.

#include <cstdint>
#include <string_view>

#include "runtime/runtime.h"

namespace table {

enum class DialectKind : std::uint8_t { Dbase3, Dbase4, Dbase7, FoxPro2, VisualFoxPro, Dbase2 };

// The memo file's layout (.DBT of dBASE III, .DBT of dBASE IV
// and 7, .FPT of FoxPro and Visual FoxPro).
enum class MemoFormat : std::uint8_t { DbtIII, DbtIV, Fpt };

struct DialectRecord {
    DialectKind Kind = DialectKind::Dbase3;
    // As the structure list names it; empty for dBASE III.
    std::string_view Name;
    // The short name, for a heading too narrow for Name.
    std::string_view ShortName;
    // The descriptors' size and where the first one starts: 32 at 32,
    // dBASE 7's 48 at 68 (after the language driver's name), or dBASE II's
    // 16 at 8.
    std::uint8_t DescriptorSize = 32;
    std::uint8_t DescriptorsAt = 32;
    MemoFormat Memo = MemoFormat::DbtIII;
    // The memo file's extension, upper case: "DBT" or "FPT".
    std::string_view MemoExtension = "DBT";
};

// The dialect of the table open; dBASE III until ReadTableHeader.
extern DialectRecord Dialect;

// The dialect of a version byte (0x03 and 0x83 dBASE III; 0x43, 0x63, 0x7B,
// 0x8B, 0xCB dBASE IV; 0x04, 0x8C dBASE 7; 0xF5, 0xFB FoxPro 2; 0x30, 0x31,
// 0x32 Visual FoxPro; 0x02 dBASE II). False for any other byte, which
// Tabulon does not read.
bool DialectOf(std::uint8_t version, DialectRecord& dialect);

// dBASE 7's language driver name (header bytes 32 to 63, up to the first
// NUL), as read by ReadTableHeader; empty for the other dialects.
extern runtime::BoundedString<32> LanguageDriverName;

} // namespace table
