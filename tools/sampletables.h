#pragma once
// Sample tables built with the table writer: the base table of five fields
// and the tables made from it, tables of many or wide fields and of
// numbered records, one of each field type and width class, one of each
// later dialect with every type it has and its memo file, a table of one
// memo field, a table of words in a code page, and the values and texts
// they are made of. The reliability suite's damaged tables and the fuzzer's
// seeds are made of them; tests and benchmarks may take them too.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/dbfwriter.h"

namespace dbfwriter {

// A table and the memo file beside it.
struct MemoTable {
    dbfwriter::Table Table;
    std::string Memo;
};

// Visual FoxPro's _NullFlags bits of a table's fields, handed out in order:
// a V or Q field's length bit, then a nullable field's null bit; -1 for none.
struct NullBits {
    std::vector<int> Length;
    std::vector<int> Null;
};

// Five fields of every type, three records: record length 40, header 193.
Table BaseTable();

// Count fields of Width bytes named F1, F2..., one record of Fill.
Table WideTable(int count, int width, char fill);

// Records numbered "ROW nnn" in one character field, for tables whose last
// pages matter.
Table NumberedTable(int records);

// The base table's five fields over 40 records.
Table MixedTable();

// An empty table, the base table's fields and no records, as its file's
// bytes.
std::string EmptyTable();

// A table of one field for each type (C, D, L, M, N) in each width class:
// up to 80, 81-160, 161-240, 241-255, and of no width; then the mixed
// table, wide tables of 30 and 200 fields, and 100 numbered records.
std::vector<Table> ValidTables();

// dBASE III with memo (0x83): the base table's notes in a dBASE III .DBT.
MemoTable Dbase3MemoTable();

// The _NullFlags bits of T's fields.
NullBits NullBitsOf(const Table& t);

// A V or Q value shorter than its field: the bytes, padding, and the length
// in the field's last byte (its length bit set).
std::string VarValue(std::string_view bytes, std::size_t fieldLength);

// Text of about Size bytes in numbered lines, with a tab, a soft return and
// a CR alone among them, and no 0x1A.
std::string MemoText(std::size_t size);

// The milliseconds of dBASE 7's @ for a date and a time of day.
double Dbase7Stamp(int year, int month, int day, int ms);

// Visual FoxPro 9 with every type: text, binary text, numbers, a date, a
// logical, I, Y, B (with and without decimals), T, V, Q, memos (text,
// binary-flagged, G and W), nulls in five kinds of field, _NullFlags; its
// values at their extremes, and an .FPT of text, binary and object memos
// in blocks of BlockSize.
MemoTable VfpTable(std::uint16_t blockSize = 64);

// dBASE 7 with long names (spaces, lower case, 31 characters), its language
// driver's name, I, O, @, + and the other types, and a dBASE IV .DBT of
// text and binary memos.
MemoTable Dbase7Table();

// FoxPro 2 with a C(300) (its length's high byte in byte 17), F, N, D, L
// and M, and an .FPT.
MemoTable FoxPro2Table();

// dBASE IV with F, M and B (a binary memo) and a dBASE IV .DBT in blocks of
// BlockSize.
MemoTable Dbase4Table(std::uint16_t blockSize = 512);

// A table of an ID and one memo field in the dialect of Version, whose
// first record points at Block and second at block 1, beside Memo as its
// memo file.
MemoTable OneMemoTable(std::uint8_t version, std::uint32_t block, std::string memo);

// Thirty records of Words (given in UTF-8) in the code page Page (an iconv
// name; a word it cannot hold is left empty), a number and a date; the
// header's byte 29 is Ldid.
Table PageTable(const char* page, std::span<const std::string_view> words, std::uint8_t ldid = 0);

} // namespace dbfwriter
