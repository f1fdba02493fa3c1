#pragma once
// The damaged and unusual tables of the reliability suite, each made by the
// table writer, most from its sample tables, with the outcome Tabulon must
// give for it. The fuzzer's seed corpus is made from the same list.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/dbfwriter.h"
#include "tools/sampletables.h"

namespace reliability {

enum class Outcome : std::uint8_t {
    Page,         // the browse page (or the structure list), exit code 0
    Line,         // one line below the banner before the take-over, exit code 1
    PageThenLine, // the page, then one line on row 24 after the take-over, exit code 1
};

inline constexpr const char* HeaderMessage = "Error in database header.";
inline constexpr const char* VersionMessage = "Not a dBASE III database.";
inline constexpr const char* RecordMessage = "Data record read error. Database possibly corrupt.";

struct MalformedCase {
    std::string Name;
    std::string Bytes;
    Outcome Expected = Outcome::Page;
    std::string Message;  // the one line, for Line and PageThenLine
    std::string GridText; // text the final grid must hold, for Page
};

inline std::vector<MalformedCase> MalformedCases() {
    using dbfwriter::BaseTable;
    using dbfwriter::Bytes;
    using dbfwriter::NumberedTable;
    using dbfwriter::WideTable;
    std::vector<MalformedCase> cases;
    auto page = [&](std::string name, const dbfwriter::Table& t, std::string text) {
        cases.push_back({std::move(name), Bytes(t), Outcome::Page, "", std::move(text)});
    };
    auto line = [&](std::string name, const dbfwriter::Table& t, const char* message) {
        cases.push_back({std::move(name), Bytes(t), Outcome::Line, message, ""});
    };

    page("well-formed", BaseTable(), "Anvil");
    {
        auto t = BaseTable();
        t.Version = 0x83;
        page("version 0x83", t, "Anvil");
    }

    // Every length up to one byte past the header: the header, then the
    // descriptors, come up short.
    for (std::size_t len = 0; len <= 33; ++len) {
        auto t = BaseTable();
        t.CutTo = len;
        line("cut to " + std::to_string(len) + " bytes", t, HeaderMessage);
    }

    // The dialects with dBASE III's 32-byte descriptors read the same
    // header and show the same page.
    for (std::uint8_t v : {0x30, 0x31, 0x32, 0x43, 0x63, 0x7B, 0x8B, 0xCB, 0xF5, 0xFB}) {
        auto t = BaseTable();
        t.Version = v;
        page("version " + std::to_string(v), t, "Anvil");
    }
    // dBASE II's 0x02 reads its own layout (the writer lays it out so).
    {
        auto t = BaseTable();
        t.Version = 0x02;
        page("version 2, dBASE II", t, "Anvil");
    }
    // Every other version byte is refused.
    for (std::uint8_t v : {0x00, 0x05, 0x7F, 0x80, 0x8E, 0xB3, 0xE5, 0xFF}) {
        auto t = BaseTable();
        t.Version = v;
        line("version " + std::to_string(v), t, VersionMessage);
    }
    {
        auto t = BaseTable();
        t.Version = 0x02;
        t.CutTo = 31;
        line("wrong version and short header", t, HeaderMessage);
    }

    // The later layouts: dBASE 7's 68-byte header and 48-byte descriptors,
    // Visual FoxPro's backlink, each header read up to its terminator.
    for (std::uint8_t v : {0x04, 0x8C}) {
        auto t = BaseTable();
        t.Version = v;
        t.DriverName = "DB437US0";
        page("dBASE 7 version " + std::to_string(v), t, "Anvil");
    }
    struct LaterLayout {
        const char* Name;
        std::uint8_t Version;
        std::size_t DescriptorsAt;
        std::size_t DescriptorSize;
    };
    for (const LaterLayout& l :
         {LaterLayout{"dBASE IV", 0x8B, 32, 32}, LaterLayout{"FoxPro 2", 0xF5, 32, 32},
          LaterLayout{"Visual FoxPro", 0x30, 32, 32}, LaterLayout{"dBASE 7", 0x04, 68, 48}}) {
        const std::string name = l.Name;
        for (std::size_t into : {1, 20}) {
            auto t = BaseTable();
            t.Version = l.Version;
            t.CutTo = l.DescriptorsAt + 2 * l.DescriptorSize + into;
            line(name + ": cut inside descriptor 3", t, HeaderMessage);
        }
        {
            auto t = BaseTable();
            t.Version = l.Version;
            t.HeaderLength = static_cast<std::int32_t>(l.DescriptorsAt + 4 * l.DescriptorSize + 7);
            line(name + ": header length ends inside descriptor 5", t, HeaderMessage);
        }
        {
            auto t = BaseTable();
            t.Version = l.Version;
            t.Terminator = false;
            line(name + ": no terminator", t, HeaderMessage);
        }
        {
            auto t = BaseTable();
            t.Version = l.Version;
            t.HeaderLength = static_cast<std::int32_t>(l.DescriptorsAt + 5 * l.DescriptorSize);
            line(name + ": header ends before its terminator", t, HeaderMessage);
        }
        {
            auto t = BaseTable();
            t.Version = l.Version;
            t.RecordLength = 39;
            line(name + ": a field past the record", t, HeaderMessage);
        }
        {
            auto t = BaseTable();
            t.Version = l.Version;
            t.HeaderLength = static_cast<std::int32_t>(l.DescriptorsAt) - 1;
            line(name + ": header length before the descriptors", t, HeaderMessage);
        }
        {
            // An extra 0x00 after the terminator, counted in the header.
            auto t = BaseTable();
            t.Version = l.Version;
            t.AfterTerminator = std::string(1, '\0');
            page(name + ": 32 + 32n + 2", t, "Anvil");
        }
    }
    for (std::size_t cut : {34, 50, 67, 68}) {
        auto t = BaseTable();
        t.Version = 0x04;
        t.CutTo = cut;
        line("dBASE 7 cut at " + std::to_string(cut) + " in its header", t, HeaderMessage);
    }
    {
        // The header of other tools: no room for the backlink.
        auto t = BaseTable();
        t.Version = 0x30;
        t.HeaderLength = 32 + 5 * 32 + 1;
        std::string bytes = Bytes(t);
        bytes.erase(32 + 5 * 32 + 1, 263);
        cases.push_back({"Visual FoxPro without its backlink", bytes, Outcome::Page, "", "Anvil"});
    }
    // Visual FoxPro's _NullFlags shorter or longer than its bits: a bit past
    // its end reads as not null.
    for (std::uint16_t length : {0, 1, 3}) {
        dbfwriter::Table t;
        t.Version = 0x32;
        t.Fields = {{"NAME", 'C', 12, 0, 0x02},
                    {"NOTE", 'V', 10, 0, 0x02},
                    {"COUNT", 'I', 4, 0, 0x06},
                    {"_NullFlags", '0', length, 0, 0x05}};
        t.Records = {"Anvil       " + std::string("abc      \x03", 10) + dbfwriter::Int32Le(7) +
                         dbfwriter::NullFlags(length, {1, 3}),
                     "Bellows     " + std::string(10, 'v') + dbfwriter::Int32Le(-7) +
                         dbfwriter::NullFlags(length, {0, 2, 8, 15})};
        page("Visual FoxPro _NullFlags of " + std::to_string(length) + " bytes", t, "Anvil");
    }
    {
        // Every binary type with values no decoder can read: "?" across.
        dbfwriter::Table t;
        t.Version = 0x30;
        t.Fields = {{"NAME", 'C', 6, 0},
                    {"WHEN", 'T', 8, 0},
                    {"PRICE", 'Y', 8, 4},
                    {"RATE", 'B', 8, 0},
                    {"COUNT", 'I', 4, 0}};
        t.Records = {"Anvil " + std::string(8, '\xFF') + std::string(8, '\xFF') +
                         std::string(8, '\xFF') + std::string(4, '\xFF'),
                     "Forge " + dbfwriter::DateTimeLe(2440588, 86400000) + std::string(20, '\0')};
        page("Visual FoxPro binary values out of range", t, "?????????????????");
    }
    {
        dbfwriter::Table t;
        t.Version = 0xF5;
        t.Fields = {{"LONG", 'C', 300, 0}, {"AFTER", 'C', 5, 0}};
        t.Records = {std::string(299, 'w') + "Wafter"};
        page("FoxPro C(300)", t, "wwwwwwwwww");
    }
    {
        dbfwriter::Table t;
        t.Version = 0x04;
        for (int i = 1; i <= 1024; ++i)
            t.Fields.push_back({"a field of dBASE 7 named " + std::to_string(i), 'C', 1, 0});
        t.Records = {std::string(1024, 'w')};
        page("dBASE 7, 1024 fields with long names", t, "a field of dBASE 7 named 1");
    }

    // Header lengths: below one descriptor the table has no fields; one
    // that reaches past the file runs out of descriptors.
    for (int hl : {0, 1, 2, 32, 33, 64}) {
        auto t = BaseTable();
        t.HeaderLength = static_cast<std::int16_t>(hl);
        page("header length " + std::to_string(hl), t, "Last Updated:");
    }
    for (int hl : {65, 97}) {
        auto t = BaseTable();
        t.HeaderLength = static_cast<std::int16_t>(hl);
        page("header length " + std::to_string(hl), t, "NAME");
    }
    for (int hl : {4161, 32767, -1, -32768}) {
        auto t = BaseTable();
        t.HeaderLength = static_cast<std::int16_t>(hl);
        line("header length " + std::to_string(hl), t, HeaderMessage);
    }
    page("129 fields (header length 4161)", WideTable(129, 1, 'w'), "F16");
    page("1022 fields (header length 32737)", WideTable(1022, 1, 'w'), "F16");

    // Record lengths: too short for the fields, or longer than the file.
    for (int rl : {0, 1, 39, -1, -32768}) {
        auto t = BaseTable();
        t.RecordLength = static_cast<std::int16_t>(rl);
        line("record length " + std::to_string(rl), t, HeaderMessage);
    }
    // Records longer than the file: not one whole record, the structure
    // list alone.
    for (int rl : {4000, 4001, 32767}) {
        auto t = BaseTable();
        t.RecordLength = static_cast<std::int16_t>(rl);
        page("record length " + std::to_string(rl), t, "Decimals");
    }
    page("record length 4001 filled", WideTable(16, 250, 'r'), "rrrrrrrrrr");
    page("record length 32767 filled", WideTable(128, 255, 'r'), "rrrrrrrrrr");
    {
        auto t = BaseTable();
        t.Fields.push_back({"EXTRA", 'C', 200, 0});
        t.RecordLength = 40;
        line("fields beyond the record", t, HeaderMessage);
    }
    for (std::size_t cut : {33, 64, 65, 100, 191}) {
        auto t = BaseTable();
        t.CutTo = cut;
        line("descriptor area cut at " + std::to_string(cut), t, HeaderMessage);
    }
    {
        // The terminator byte is never read: the header is whole, the
        // records are missing, and the table holds none.
        auto t = BaseTable();
        t.CutTo = 192;
        page("cut after the last descriptor", t, "Decimals");
    }

    // Record counts.
    {
        auto t = BaseTable();
        t.RecordCount = 0;
        page("record count 0", t, "Decimals");
    }
    {
        auto t = BaseTable();
        t.RecordCount = 1;
        page("record count 1", t, "Anvil");
    }
    // A count past the file: the whole records the file holds are browsed.
    for (std::int32_t n : {4, 25, 2147483647}) {
        auto t = BaseTable();
        t.RecordCount = n;
        page("record count " + std::to_string(n), t, "Crucible");
    }
    {
        auto t = NumberedTable(30);
        t.RecordCount = 40;
        page("record count past the file, browsed to its end and back", t, "ROW 1 ");
    }
    for (std::int32_t n : {-1, -2147483647 - 1}) {
        auto t = BaseTable();
        t.RecordCount = n;
        line("record count " + std::to_string(n), t, HeaderMessage);
    }
    {
        auto t = BaseTable();
        t.EndOfFileMarker = false;
        t.CutTo = Bytes(t).size() - 1;
        page("cut inside the last record", t, "Bellows");
    }
    {
        auto t = NumberedTable(30);
        t.EndOfFileMarker = false;
        t.CutTo = Bytes(t).size() - 5;
        page("cut inside the last record, browsed to its end and back", t, "ROW 1 ");
    }
    {
        auto t = BaseTable();
        t.EndOfFileMarker = false;
        page("no end-of-file marker", t, "Crucible");
    }

    // Fields of no width, full-length names, unknown types.
    {
        auto t = BaseTable();
        t.Fields.insert(t.Fields.begin() + 1, {"EMPTY", 'C', 0, 0});
        t.Records = {dbfwriter::RecordOf(t, {"Anvil", "", "12.50", "19920504", "T", ""})};
        page("field length 0 among others", t, "Anvil");
    }
    {
        dbfwriter::Table t;
        t.Fields = {{"NOTHING", 'C', 0, 0}};
        t.Records = {"", "", ""};
        page("only field of length 0", t, "NOTHING");
    }
    {
        dbfwriter::Table t;
        t.Fields = {{"", 'C', 0, 0}, {"", 'N', 0, 0}};
        t.Records = {""};
        page("nameless fields of length 0", t, "Last Updated:");
    }
    {
        auto t = BaseTable();
        t.Fields[0].Name = "ABCDEFGHIJK";
        t.Fields[4].Name = "NOTESNOTESN";
        page("names without NUL", t, "ABCDEFGHIJK");
    }
    {
        auto t = BaseTable();
        t.Fields[0].Type = 'X';
        t.Fields[1].Type = 'c';
        t.Fields[2].Type = '\0';
        t.Fields[3].Type = static_cast<char>(0xFF);
        page("types outside CDLMN", t, "Anvil");
    }

    // Every byte value in the data, in every kind of field.
    {
        dbfwriter::Table t;
        t.Fields = {{"LOW", 'C', 128, 0},
                    {"HIGH", 'C', 128, 0},
                    {"DATE", 'D', 8, 0},
                    {"NUM", 'N', 10, 3},
                    {"FLAG", 'L', 1, 0}};
        std::string all;
        for (int b = 0; b < 256; ++b)
            all.push_back(static_cast<char>(b));
        for (int r = 0; r < 32; ++r) {
            std::string rec = all;
            for (int k = 0; k < 19; ++k)
                rec.push_back(static_cast<char>((r * 19 + k) * 7));
            t.Records.push_back(rec);
        }
        t.Deleted.assign(32, false);
        t.Deleted[3] = true;
        page("all 256 byte values in the data", t, "LOW");
    }
    return cases;
}

} // namespace reliability
