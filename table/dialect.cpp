// The dialects by their version byte: one table of the bytes Tabulon reads
// and what each dialect's header and memo file look like.
#include "table/dialect.h"

#include <array>

namespace table {

DialectRecord Dialect;
runtime::BoundedString<32> LanguageDriverName;

namespace {

constexpr DialectRecord Dbase3{DialectKind::Dbase3, "", 32, 32, MemoFormat::DbtIII, "DBT"};
constexpr DialectRecord Dbase4{DialectKind::Dbase4, "dBASE IV", 32, 32, MemoFormat::DbtIV, "DBT"};
constexpr DialectRecord Dbase7{DialectKind::Dbase7, "dBASE 7", 48, 68, MemoFormat::DbtIV, "DBT"};
constexpr DialectRecord FoxPro2{DialectKind::FoxPro2, "FoxPro 2", 32, 32, MemoFormat::Fpt, "FPT"};
constexpr DialectRecord VisualFoxPro{
    DialectKind::VisualFoxPro, "Visual FoxPro", 32, 32, MemoFormat::Fpt, "FPT"};

struct VersionRow {
    std::uint8_t Version;
    const DialectRecord* Dialect;
};

// dBASE II's 0x02 has a layout of its own and is not here; neither is any
// byte no dialect is known to write.
constexpr std::array<VersionRow, 14> Versions{{
    {0x03, &Dbase3},
    {0x83, &Dbase3},
    {0x43, &Dbase4}, // SQL table
    {0x63, &Dbase4}, // SQL system file
    {0x7B, &Dbase4},
    {0x8B, &Dbase4},
    {0xCB, &Dbase4}, // SQL table with memo
    {0x04, &Dbase7},
    {0x8C, &Dbase7},
    {0xF5, &FoxPro2},
    {0xFB, &FoxPro2},
    {0x30, &VisualFoxPro},
    {0x31, &VisualFoxPro}, // with an autoincrement field
    {0x32, &VisualFoxPro}, // with V, Q or W fields
}};

} // namespace

bool DialectOf(std::uint8_t version, DialectRecord& dialect) {
    for (const VersionRow& row : Versions)
        if (row.Version == version) {
            dialect = *row.Dialect;
            return true;
        }
    return false;
}

} // namespace table
