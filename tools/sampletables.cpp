// The sample tables: the base table and those made from it, the wide,
// numbered and width-class tables, the later dialects' tables with every
// type and their memo files, the table of one memo field, the code page
// table, and the values and memo text they are made of.
#include "tools/sampletables.h"

#include <iconv.h>

#include <limits>
#include <string>
#include <vector>

namespace dbfwriter {

namespace {

// UTF-8 text in a code page through iconv; empty when it has no such text.
std::string InPage(std::string_view utf8, const char* page) {
    iconv_t cd = iconv_open(page, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    // Leaves room for four bytes out per byte in, so that one call can do the conversion. iconv
    // lowers toLeft as it writes, and what remains of it is cut off at the end.
    std::string out(utf8.size() * 4, '\0');
    char* from = const_cast<char*>(utf8.data());
    std::size_t fromLeft = utf8.size();
    char* to = out.data();
    std::size_t toLeft = out.size();
    const bool done = iconv(cd, &from, &fromLeft, &to, &toLeft) != static_cast<std::size_t>(-1);
    // Closed before the result is tested, so that the failing path releases the descriptor too.
    iconv_close(cd);
    if (!done)
        return {};
    out.resize(out.size() - toLeft);
    return out;
}

// One record of the Visual FoxPro table: its binary values and the fields
// (0-based) whose null bit is set.
struct VfpRow {
    // Day and Ms are the two halves of a date and time, a Julian day and milliseconds; Cash counts
    // ten-thousandths, so 180000 is 18.0000. NullFields holds field numbers, not bit numbers:
    // VfpTable turns them into bits.
    const char* Name;
    std::int32_t Count;
    std::int64_t Cash;
    double Dbl;
    double Raw;
    std::int32_t Day;
    std::int32_t Ms;
    std::vector<int> NullFields;
};

// The Visual FoxPro table's records: each binary type at its extremes, NaN
// and the infinities, a day before the calendar's first, a time past
// midnight, nulls in none, some or all of the nullable fields.
std::vector<VfpRow> VfpRows() {
    constexpr double Nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double Inf = std::numeric_limits<double>::infinity();
    const std::int32_t epoch = JulianDay(1970, 1, 1);
    // VfpTable picks some values by row number, so the order of the rows counts. In the first row
    // 45296999 ms is 12:34:56.999. The null lists may name only fields that VfpTable flags with
    // 0x02, since the others have no null bit; Forge names all six of them.
    return {
        {"Anvil", 1, 180000, 2500.55, 0.1, JulianDay(2015, 4, 28), 45296999, {}},
        {"Bellows", -1, -123400, -0.005, -2500.55, epoch, 0, {2, 4}},
        {"Crucible",
         std::numeric_limits<std::int32_t>::max(),
         std::numeric_limits<std::int64_t>::max(),
         Nan,
         Inf,
         JulianDay(9999, 12, 31),
         86399999,
         {6, 10, 11, 14}},
        {"Dolly",
         std::numeric_limits<std::int32_t>::min(),
         std::numeric_limits<std::int64_t>::min(),
         -Inf,
         1e308,
         0,
         0,
         {}},
        {"Ember", 0, 0, 0.0, -0.0, -5, 1000, {}},
        {"Forge", 1234, 12340000, 1234.0, 5e-324, epoch, 86400000 + 5, {2, 4, 6, 10, 11, 14}},
        {"Grate", 42, 1, 1.0 / 3.0, 123456789.125, 1, 0, {}},
        {"Hearth", -99, -1, 1e-300, 2.0, epoch + 20000, 43200000, {}},
    };
}

} // namespace

// Dbase3MemoTable writes its pointers into these records at offset 29, which is 12 + 8 + 8 + 1,
// the lengths before NOTES. The fields have to be set before the records, since RecordOf is given
// the table to lay the values out.
Table BaseTable() {
    Table t;
    t.Fields = {{"NAME", 'C', 12, 0},
                {"PRICE", 'N', 8, 2},
                {"SOLD", 'D', 8, 0},
                {"PAID", 'L', 1, 0},
                {"NOTES", 'M', 10, 0}};
    t.Records = {RecordOf(t, {"Anvil", "12.50", "19920504", "T", "1"}),
                 RecordOf(t, {"Bellows", "7.25", "19911231", "F", ""}),
                 RecordOf(t, {"Crucible", "-3.00", "        ", "?", "2"})};
    return t;
}

// Fills its one record directly instead of through RecordOf. The width is narrowed to a byte for
// the field but not for the record, so it must be at most 255 for the two to agree.
Table WideTable(int count, int width, char fill) {
    Table t;
    for (int i = 1; i <= count; ++i)
        t.Fields.push_back({"F" + std::to_string(i), 'C', static_cast<std::uint8_t>(width), 0});
    t.Records = {std::string(static_cast<std::size_t>(count * width), fill)};
    return t;
}

Table NumberedTable(int records) {
    Table t;
    t.Fields = {{"ROW", 'C', 20, 0}};
    for (int i = 1; i <= records; ++i)
        t.Records.push_back(RecordOf(t, {"ROW " + std::to_string(i)}));
    return t;
}

Table MixedTable() {
    Table t = BaseTable();
    for (int r = 0; r < 40; ++r)
        t.Records.push_back(
            RecordOf(t, {"Item " + std::to_string(r), std::to_string(r * 3.5),
                         "2024010" + std::to_string(r % 10), std::string(1, "TF?"[r % 3]), ""}));
    return t;
}

std::string EmptyTable() {
    Table t = BaseTable();
    t.Records.clear();
    return Bytes(t);
}

// Crosses five types with eleven widths for 55 tables of one field, then adds four of other
// shapes. The value is a plain number whatever the type, up to 30864175, and so wider than the
// narrowest fields.
std::vector<Table> ValidTables() {
    std::vector<Table> tables;
    for (char type : {'C', 'D', 'L', 'M', 'N'}) {
        for (int width : {0, 1, 8, 10, 80, 81, 160, 161, 240, 241, 255}) {
            Table t;
            t.Fields = {{std::string(1, type) + std::to_string(width), type,
                         static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width / 4)}};
            for (int r = 1; r <= 25; ++r)
                t.Records.push_back(RecordOf(t, {std::to_string(r * 1234567)}));
            tables.push_back(t);
        }
    }
    tables.push_back(MixedTable());
    tables.push_back(WideTable(30, 10, 'w'));
    tables.push_back(WideTable(200, 3, 'n'));
    tables.push_back(NumberedTable(100));
    return tables;
}

MemoTable Dbase3MemoTable() {
    Table t = BaseTable();
    t.Version = 0x83;
    const MemoFile memo = DbtIII({"Anvil's note\r\nsecond line", MemoText(1100)});
    // Of the three records the first and third point at the two memos (r / 2 gives 0 and 1) and
    // the second gets pointer 0. The pointer has to be ten characters long for the record to keep
    // its length.
    for (std::size_t r = 0; r < t.Records.size(); ++r)
        t.Records[r].replace(29, 10, MemoPointer(r == 1 ? 0 : memo.Blocks[r / 2]));
    return {t, memo.Bytes};
}

// Numbers the null bits in field order: a V or Q field takes one for its length, then a nullable
// field (flag 0x02) one for null, so a nullable V takes two in that order. For VfpTable's fields
// PRICE gets 0, BORN 1, COUNT 2, WHEN 3, NOTE 4 and 5, BYTES 6, SHORT 7 and MEMO 8. Both lists
// have an entry per field, -1 where there is no bit.
NullBits NullBitsOf(const Table& t) {
    NullBits bits;
    int next = 0;
    for (const Field& f : t.Fields) {
        bits.Length.push_back(f.Type == 'V' || f.Type == 'Q' ? next++ : -1);
        bits.Null.push_back((f.Flags & 0x02) != 0 ? next++ : -1);
    }
    return bits;
}

// Pads a short value with spaces and puts its length in the field's last byte: "Variable text" in
// 20 is 13 characters, 6 spaces and 0x0D. The value may have at most fieldLength - 1 bytes, as a
// full one leaves no room for the length, and fieldLength must not be 0.
std::string VarValue(std::string_view bytes, std::size_t fieldLength) {
    std::string v(bytes);
    v.resize(fieldLength - 1, ' ');
    v.push_back(static_cast<char>(bytes.size()));
    return v;
}

std::string MemoText(std::size_t size) {
    std::string s;
    for (int line = 1; s.size() < size; ++line) {
        s += "Memo line " + std::to_string(line) + ": the quick brown fox\tjumps";
        s += line % 7 == 0 ? "\x8D\n" : line % 5 == 0 ? "\r" : "\r\n";
    }
    s.resize(size);
    return s;
}

// Counts milliseconds with 1 January of the year 1 as day 1, hence the 1721425 taken off the
// Julian day. 1 January 1970, Julian day 2440588, becomes day 719163 and 62135683200000 ms, which
// a double still holds exactly.
double Dbase7Stamp(int year, int month, int day, int ms) {
    const double dayNumber = JulianDay(year, month, day) - 1721425;
    return dayNumber * 86400000.0 + ms;
}

MemoTable VfpTable(std::uint16_t blockSize) {
    Table t;
    t.Version = 0x32;
    t.Year = 24;
    t.TableFlags = 0x02;
    t.LanguageDriver = 0x03;
    t.Fields = {
        {"NAME", 'C', 12, 0, 0},        {"RAWC", 'C', 6, 0, 0x04}, {"PRICE", 'N', 9, 2, 0x02},
        {"RATIO", 'F', 10, 3, 0},       {"BORN", 'D', 8, 0, 0x02}, {"OK", 'L', 1, 0, 0},
        {"COUNT", 'I', 4, 0, 0x06},     {"CASH", 'Y', 8, 4, 0x04}, {"DBL", 'B', 8, 2, 0x04},
        {"RAW", 'B', 8, 0, 0x04},       {"WHEN", 'T', 8, 0, 0x06}, {"NOTE", 'V', 20, 0, 0x02},
        {"BYTES", 'Q', 10, 0, 0x04},    {"SHORT", 'V', 10, 0, 0},  {"MEMO", 'M', 4, 0, 0x02},
        {"BLOB", 'M', 4, 0, 0x04},      {"PIC", 'G', 4, 0, 0x04},  {"PNG", 'W', 4, 0, 0x04},
        {"_NullFlags", '0', 2, 0, 0x05}};
    // These fields take nine bits, so _NullFlags needs its two bytes. Moving a field, or changing
    // its 0x02, renumbers the bits and may upset the field numbers used below and in VfpRows.
    const NullBits bits = NullBitsOf(t);
    const std::string png("\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR", 16);
    const MemoFile memo = Fpt({{"First memo: a line\r\nand a second\tafter a tab", 1},
                               {MemoText(3000), 1},
                               {png, 0},
                               {"an OLE object's bytes", 2},
                               {"Caf\xE9 cr\xE8me, na\xEFve", 1},
                               {std::string("\x00\x01\x02 binary-flagged memo \xFF", 26), 1}},
                              blockSize);
    const auto block = [&](int i) { return MemoPointer(memo.Blocks[i], 4); };
    const std::vector<VfpRow> rows = VfpRows();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const VfpRow& row = rows[r];
        std::vector<int> set;
        for (int f : row.NullFields)
            set.push_back(bits.Null[static_cast<std::size_t>(f)]);
        // Even rows hold V and Q values shorter than their fields and set the length bits; odd
        // rows fill the fields and leave those bits clear. SHORT's odd value, "Test", five spaces
        // and 0x04, has the very bytes VarValue("Test", 10) would make, so only the clear bit
        // tells that its last byte is data.
        const bool shortValues = r % 2 == 0;
        if (shortValues) {
            set.push_back(bits.Length[11]);
            set.push_back(bits.Length[12]);
            set.push_back(bits.Length[13]);
        }
        std::string dateText =
            r == 4 ? "        " : "2024" + std::string("0") + std::to_string(r % 9 + 1) + "15";
        t.Records.push_back(
            RecordOf(t, {row.Name, std::string("\x01\x02\xB0\xDB\x0D\x0A", 6),
                         std::to_string(static_cast<int>(r) * 7) + ".25",
                         r == 3 ? "" : "-" + std::to_string(r) + ".125", dateText,
                         std::string(1, "TFY?n "[r % 6]), Int32Le(row.Count), CurrencyLe(row.Cash),
                         DoubleLe(row.Dbl), DoubleLe(row.Raw), DateTimeLe(row.Day, row.Ms),
                         shortValues ? VarValue("Variable text", 20) : std::string(20, 'v'),
                         shortValues ? VarValue(std::string("\xAA\xBB\xCC", 3), 10)
                                     : std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09", 10),
                         shortValues ? VarValue("", 10) : std::string("Test     \x04", 10),
                         block(static_cast<int>(r % 2 == 0 ? 0 : (r == 3 ? 4 : 1))), block(5),
                         block(3), r == 7 ? MemoPointer(0, 4) : block(2), NullFlags(2, set)}));
    }
    t.Deleted = {false, false, true};
    return {t, memo.Bytes};
}

MemoTable Dbase7Table() {
    Table t;
    t.Version = 0x8C;
    t.Year = 124;
    t.DriverName = "DB437US0";
    // One name has exactly 31 characters, the longest dBASE 7 allows.
    t.Fields = {{"Customer name", 'C', 20, 0}, {"Integer value", 'I', 4, 0},
                {"Double value", 'O', 8, 0},   {"Time stamp", '@', 8, 0},
                {"Auto increment", '+', 4, 0}, {"A field name of thirty-one char", 'M', 10, 0},
                {"Binary data", 'B', 10, 0},   {"Paid", 'L', 1, 0},
                {"Sold on", 'D', 8, 0},        {"Amount", 'N', 10, 2},
                {"Float", 'F', 10, 3}};
    // The third memo starts with a zero byte, so its size is given, and ends in 0x1A 0x1A, the
    // pair that closes a dBASE III memo but is plain data here.
    const MemoFile memo = DbtIV(
        {"dBASE 7 memo\r\nwith two lines", MemoText(1500), std::string("\x00\xFF\x1A\x1A", 4)});
    struct Row {
        const char* Name;
        std::int32_t Int;
        double Dbl;
        double Stamp;
        std::int32_t Auto;
    };
    const std::vector<Row> rows = {
        {"Ada", 1, 43.65, Dbase7Stamp(2020, 2, 20, 73220000), 1},
        {"Babbage", -1, -199.99, Dbase7Stamp(1970, 1, 1, 0), 2},
        {"Curie", std::numeric_limits<std::int32_t>::max(), 0.0, 0.0, 3},
        {"Darwin", -5000000, std::numeric_limits<double>::infinity(), -1.0, 4},
        {"Euler", std::numeric_limits<std::int32_t>::min(), 1e-310,
         Dbase7Stamp(9999, 12, 31, 86399999), std::numeric_limits<std::int32_t>::max()},
    };
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        // Row 2 gives its memo pointer as ten zero digits, and row 4 has pointer 0 in its binary
        // field. "TFtf?" has one letter for each of the five rows, so a sixth would need another.
        t.Records.push_back(
            RecordOf(t, {row.Name, FlippedInt32(row.Int), FlippedDouble(row.Dbl),
                         TimestampBe(row.Stamp), FlippedInt32(row.Auto),
                         r == 2 ? std::string("0000000000") : MemoPointer(memo.Blocks[r % 2]),
                         MemoPointer(r == 4 ? 0 : memo.Blocks[2]), std::string(1, "TFtf?"[r]),
                         "2023110" + std::to_string(r + 1), std::to_string(r * 1000) + ".50",
                         std::to_string(r) + ".125"}));
    }
    return {t, memo.Bytes};
}

MemoTable FoxPro2Table() {
    Table t;
    t.Version = 0xF5;
    t.Year = 3;
    t.Fields = {{"LONGTEXT", 'C', 300, 0}, {"RATE", 'F', 12, 4}, {"NOTES", 'M', 10, 0},
                {"QTY", 'N', 6, 0},        {"DAY", 'D', 8, 0},   {"FLAG", 'L', 1, 0}};
    const MemoFile memo = Fpt({{"FoxPro memo\r\nline two", 1}, {MemoText(2000), 1}}, 64);
    for (int r = 0; r < 6; ++r) {
        std::string text;
        // One round is 20 characters while the record number has one digit, so fifteen rounds fill
        // the 300 of LONGTEXT, more than a single length byte can count, to the last character.
        while (text.size() < 300)
            text += "record " + std::to_string(r + 1) + " long text; ";
        t.Records.push_back(
            RecordOf(t, {text, std::to_string(r) + ".1250", MemoPointer(memo.Blocks[r % 2]),
                         std::to_string(r * 11), "2003060" + std::to_string(r + 1),
                         std::string(1, "TF"[r % 2])}));
    }
    return {t, memo.Bytes};
}

MemoTable Dbase4Table(std::uint16_t blockSize) {
    Table t;
    t.Version = 0x8B;
    t.Year = 98;
    t.Fields = {{"NAME", 'C', 20, 0},    {"WEIGHT", 'F', 10, 2}, {"NOTES", 'M', 10, 0},
                {"PICTURE", 'B', 10, 0}, {"COUNT", 'N', 5, 0},   {"DAY", 'D', 8, 0}};
    const MemoFile memo = DbtIV(
        {"Fifth memo", MemoText(1200), std::string("GIF89a\x00\x01\x1A binary", 17)}, blockSize);
    for (int r = 0; r < 5; ++r)
        t.Records.push_back(
            RecordOf(t, {"Item " + std::to_string(r + 1), std::to_string(r) + ".75",
                         MemoPointer(memo.Blocks[r % 2]), MemoPointer(r == 3 ? 0 : memo.Blocks[2]),
                         std::to_string(r * 3), "1998010" + std::to_string(r + 1)}));
    return {t, memo.Bytes};
}

// Takes the memo bytes as given: what lies at either block is up to the caller. The first record
// points at block, the second at block 1, with pointers as long as the version's memo field, 4 for
// 0x30 and else 10.
MemoTable OneMemoTable(std::uint8_t version, std::uint32_t block, std::string memo) {
    Table t;
    t.Version = version;
    const std::size_t length = version == 0x30 ? 4 : 10;
    t.Fields = {{"ID", 'N', 3, 0}, {"NOTE", 'M', static_cast<std::uint16_t>(length), 0}};
    t.Records = {RecordOf(t, {"1", MemoPointer(block, length)}),
                 RecordOf(t, {"2", MemoPointer(1, length)})};
    return {t, std::move(memo)};
}

// The caller keeps page and ldid in step: the words are converted to page, while ldid is only
// noted in the table. words must not be empty, since the row number is taken modulo its size. A
// word the page cannot express comes back empty from InPage, leaving NAME just a space and the row
// number.
Table PageTable(const char* page, std::span<const std::string_view> words, std::uint8_t ldid) {
    Table t;
    t.LanguageDriver = ldid;
    t.Fields = {{"NAME", 'C', 24, 0}, {"CITY", 'C', 16, 0}, {"N", 'N', 6, 0}, {"SEEN", 'D', 8, 0}};
    for (int r = 0; r < 30; ++r) {
        const std::string word = InPage(words[static_cast<std::size_t>(r) % words.size()], page);
        const std::string other =
            InPage(words[static_cast<std::size_t>(r + 1) % words.size()], page);
        t.Records.push_back(
            RecordOf(t, {word + " " + std::to_string(r), other, std::to_string(r * 7),
                         "199" + std::to_string(r % 10) + "0" + std::to_string(r % 9 + 1) + "15"}));
    }
    return t;
}

} // namespace dbfwriter
