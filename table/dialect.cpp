// The dialects by their version byte: one table of the bytes Tabulon reads
// and what each dialect's header and memo file look like.
#include "table/dialect.h"

#include <array>

namespace table {

DialectRecord Dialect;
runtime::BoundedString<32> LanguageDriverName;

namespace {

// One row a dialect, in the order of DialectKind: its kind, name and short
// name, its descriptors' size and start, its memo file's layout and
// extension (dBASE II has no memo fields).
constexpr std::array<DialectRecord, 6> Dialects{{
    {DialectKind::Dbase3, "", "III", 32, 32, MemoFormat::DbtIII, "DBT"},
    {DialectKind::Dbase4, "dBASE IV", "IV", 32, 32, MemoFormat::DbtIV, "DBT"},
    {DialectKind::Dbase7, "dBASE 7", "7", 48, 68, MemoFormat::DbtIV, "DBT"},
    {DialectKind::FoxPro2, "FoxPro 2", "FoxPro", 32, 32, MemoFormat::Fpt, "FPT"},
    {DialectKind::VisualFoxPro, "Visual FoxPro", "VFP", 32, 32, MemoFormat::Fpt, "FPT"},
    {DialectKind::Dbase2, "dBASE II", "II", 16, 8, MemoFormat::DbtIII, "DBT"},
}};
static_assert([] {
    for (std::size_t k = 0; k < Dialects.size(); ++k)
        if (static_cast<std::size_t>(Dialects[k].Kind) != k)
            return false;
    return true;
}());

struct VersionRow {
    std::uint8_t Version;
    DialectKind Kind;
};

using enum DialectKind;

// No byte that no dialect is known to write is here.
constexpr std::array<VersionRow, 15> Versions{{
    {0x03, Dbase3},
    {0x83, Dbase3},
    {0x43, Dbase4}, // SQL table
    {0x63, Dbase4}, // SQL system file
    {0x7B, Dbase4},
    {0x8B, Dbase4},
    {0xCB, Dbase4}, // SQL table with memo
    {0x04, Dbase7},
    {0x8C, Dbase7},
    {0xF5, FoxPro2},
    {0xFB, FoxPro2},
    {0x30, VisualFoxPro},
    {0x31, VisualFoxPro}, // with an autoincrement field
    {0x32, VisualFoxPro}, // with V, Q or W fields
    {0x02, Dbase2},
}};

} // namespace

bool DialectOf(std::uint8_t version, DialectRecord& dialect) {
    for (const VersionRow& row : Versions)
        if (row.Version == version) {
            dialect = Dialects[static_cast<std::size_t>(row.Kind)];
            return true;
        }
    return false;
}

} // namespace table
