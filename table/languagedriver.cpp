// The language drivers: the LDID of header byte 29 and dBASE 7's language
// driver names, each with the code page it stands for, and the iconv names
// of the pages whose name is no "CP<N>".
#include "table/codepage.h"

#include <array>
#include <cstdio>

#include "table/codepage_internal.h"

namespace table {

namespace {

// The language drivers that dBASE, FoxPro and GIS programs write: the LDID
// and the code page it stands for.
struct LanguageDriverRow {
    std::uint8_t Ldid;
    std::uint16_t CodePage;
};

constexpr std::array<LanguageDriverRow, 67> LanguageDrivers{{
    {0x01, 437},   {0x02, 850},   {0x03, 1252}, {0x04, 10000}, {0x08, 865},  {0x09, 437},
    {0x0A, 850},   {0x0B, 437},   {0x0D, 437},  {0x0E, 850},   {0x0F, 437},  {0x10, 850},
    {0x11, 437},   {0x12, 850},   {0x13, 932},  {0x14, 850},   {0x15, 437},  {0x16, 850},
    {0x17, 865},   {0x18, 437},   {0x19, 437},  {0x1A, 850},   {0x1B, 437},  {0x1C, 863},
    {0x1D, 850},   {0x1F, 852},   {0x22, 852},  {0x23, 852},   {0x24, 860},  {0x25, 850},
    {0x26, 866},   {0x37, 850},   {0x40, 852},  {0x4D, 936},   {0x4E, 949},  {0x4F, 950},
    {0x50, 874},   {0x57, 1252},  {0x58, 1252}, {0x59, 1252},  {0x64, 852},  {0x65, 866},
    {0x66, 865},   {0x67, 861},   {0x68, 895},  {0x69, 620},   {0x6A, 737},  {0x6B, 857},
    {0x6C, 863},   {0x78, 950},   {0x79, 949},  {0x7A, 936},   {0x7B, 932},  {0x7C, 874},
    {0x7D, 1255},  {0x7E, 1256},  {0x86, 737},  {0x87, 852},   {0x88, 857},  {0x96, 10007},
    {0x97, 10029}, {0x98, 10006}, {0xC8, 1250}, {0xC9, 1251},  {0xCA, 1254}, {0xCB, 1253},
    {0xCC, 1257},
}};

// dBASE 7's language driver names (Borland's): "DB", the code page, a
// country and a digit, and the few whose name says no code page.
struct DriverNameRow {
    std::string_view Name;
    std::uint16_t CodePage;
};

constexpr std::array<DriverNameRow, 36> DriverNames{{
    {"DB437US0", 437},  {"DB437UK0", 437}, {"DB437DE0", 437},  {"DB437FR0", 437},
    {"DB437IT0", 437},  {"DB437NL0", 437}, {"DB437SV0", 437},  {"DB437FI0", 437},
    {"DB437ES1", 437},  {"DB437TH0", 437}, {"DB850US0", 850},  {"DB850UK0", 850},
    {"DB850DE0", 850},  {"DB850FR0", 850}, {"DB850CF0", 850},  {"DB850IT1", 850},
    {"DB850NL0", 850},  {"DB850SV1", 850}, {"DB850ES0", 850},  {"DB850PT0", 850},
    {"DB852CZ0", 852},  {"DB852PO0", 852}, {"DB852SL0", 852},  {"DB852HDC", 852},
    {"DB857TR0", 857},  {"DB860PT0", 860}, {"DB863CF1", 863},  {"DB865DA0", 865},
    {"DB865NO0", 865},  {"DB866RU0", 866}, {"DBWINUS0", 1252}, {"DBWINWE0", 1252},
    {"DBWINES0", 1252}, {"DB437GR0", 737}, {"DBHEBREW", 862},  {"DB867CZ0", 895}, // Kamenicky
}};

// The code pages whose iconv name is no "CP<N>", in the order tried; a page
// listed here is declared only under one of its names.
struct PageNameRow {
    std::uint16_t CodePage;
    std::string_view Name;
};

constexpr std::array<PageNameRow, 5> PageNames{{
    {10000, "MACINTOSH"},
    {10006, "MAC-GREEK"}, // not in glibc 2.36: LDID 0x98 then declares nothing
    {10006, "MACGREEK"},
    {10007, "MAC-CYRILLIC"},
    {10029, "MAC-CENTRALEUROPE"},
}};

} // namespace

std::uint16_t LanguageDriverPage(std::uint8_t ldid) {
    for (const LanguageDriverRow& driver : LanguageDrivers)
        if (driver.Ldid == ldid)
            return driver.CodePage;
    return 0;
}

std::uint16_t DriverNamePage(std::string_view driver) {
    for (const DriverNameRow& row : DriverNames)
        if (EqualsIgnoringCase(row.Name, driver))
            return row.CodePage;
    return 0;
}

bool PageNumberName(std::uint16_t page, CodePageName& name) {
    if (page == 0)
        return false;
    bool named = false;
    for (const PageNameRow& row : PageNames) {
        if (row.CodePage != page)
            continue;
        named = true;
        if (EncodingName(row.Name, name))
            return true;
    }
    if (named)
        return false;
    std::array<char, 8> digits{};
    int n = std::snprintf(digits.data(), digits.size(), "%u", unsigned{page});
    return EncodingName({digits.data(), static_cast<std::size_t>(n)}, name);
}

bool LanguageDriverCodePage(std::uint8_t ldid, CodePageName& name) {
    return PageNumberName(LanguageDriverPage(ldid), name);
}

bool DriverNameCodePage(std::string_view driver, CodePageName& name) {
    return PageNumberName(DriverNamePage(driver), name);
}

} // namespace table
