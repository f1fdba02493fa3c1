// dbfwrite: writes the bundled sample tables (and the memo file of the one
// with memos), or large generated tables for the benchmarks and tests,
// through the table writer. This file holds the usage and the command line;
// samples.cpp and generators.cpp write the tables.
#include "tools/dbfwrite_internal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace dbfwrite {
namespace {

// Turns the command line into one call of a table writer and that call's result into the exit
// status. main matches the first argument against the command names, checks the argument count,
// has ParseNumber read the numbers within each command's range, and passes them to the writer. A
// mistake found on the way ends in Usage, whose 2 main returns at once, before a writer has opened
// a file. The writers can still refuse a request themselves, with the same status.
constexpr std::string_view HelpText =
    "Usage:\n"
    "  dbfwrite sample NAME DIR\n"
    "      Write the bundled sample NAME (sales, wide, fields40, empty, or all;\n"
    "      dbase2, the dBASE II test fixture, only by its name)\n"
    "      as DIR/NAME.dbf; sales also writes its memo file DIR/sales.dbt.\n"
    "  dbfwrite grid PATH RECORDS FIELDS WIDTH [--sparse]\n"
    "      Write a table of RECORDS records (0 to 2147483647) with FIELDS\n"
    "      character fields F1, F2, ... of WIDTH bytes each (1 to 255; the\n"
    "      record, flag included, at most 32767 bytes). Field c of record r\n"
    "      holds \"r.c\" padded with blanks (cut to WIDTH), so that records\n"
    "      can be told apart. Records are streamed, never held in memory.\n"
    "      With --sparse only the first and the last 1000 records are written\n"
    "      and the file is extended over the gap (a hole that reads as NUL\n"
    "      bytes), so a table of many gigabytes costs almost no disk.\n"
    "  dbfwrite vfp PATH RECORDS\n"
    "      Write a Visual FoxPro table (version 0x30) of RECORDS records (0 to\n"
    "      2147483647) with NAME C(20), QTY I(4), PRICE Y(8), RATE B(8,2) and\n"
    "      STAMP T(8). Record r holds NAME \"Item r\", QTY r, PRICE r x 1.25,\n"
    "      RATE r / 7 and STAMP 2000-01-01 00:00:00 plus r minutes and r mod 60\n"
    "      seconds; the last record's NAME is \"QUUX\", which no other record\n"
    "      holds. Records are streamed, never held in memory.\n"
    "  dbfwrite memo PATH BYTES [--dbase3]\n"
    "      Write a dBASE IV table (version 0x8B) PATH.dbf of two records, CODE\n"
    "      C(10) and NOTES M(10), and its memo file PATH.dbt (512-byte blocks):\n"
    "      record 1's memo is a text of BYTES bytes (0 to 4294967287; lines of\n"
    "      words ending in LF, some longer than 200 characters), record 2's a\n"
    "      text of 1024 bytes. The text is streamed, never held in memory.\n"
    "      With --dbase3 the table is dBASE III (0x83) and its memos have no\n"
    "      length, only their end marks 0x1A 0x1A.\n"
    "  dbfwrite csv PATH RECORDS\n"
    "      Write a dBASE III table (version 0x03) of RECORDS records (0 to\n"
    "      2147483647) of 71 bytes: NAME C(20) (a few with a comma or a double\n"
    "      quote), CITY C(16), AMOUNT N(12,2), DAY D(8), PAID L(1), CODE N(13),\n"
    "      each record's values derived from its number. Records are streamed.\n"
    "  dbfwrite --help\n"
    "Exit status: 0 on success, 1 on a write failure, 2 on a usage error.\n";

// Reads Text as a whole decimal number from Low to High into Out; false,
// Out untouched, for anything else.
bool ParseNumber(const char* text, long long low, long long high, long long& out) {
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good number look bad.
    errno = 0;
    long long v = std::strtoll(text, &end, 10);
    // Each test catches a different input: errno a number too large for long long, end == text one
    // without digits such as "", *end a tail as in "12x". Leading blanks and a sign pass, as
    // strtoll takes them.
    if (errno != 0 || end == text || *end != '\0' || v < low || v > high)
        return false;
    out = v;
    return true;
}

} // namespace

int Usage(std::string_view why) {
    // The precision bounds each text by its size, since a string_view need not end in a NUL.
    std::fprintf(stderr, "dbfwrite: %.*s\n\n%.*s", static_cast<int>(why.size()), why.data(),
                 static_cast<int>(HelpText.size()), HelpText.data());
    return 2;
}

} // namespace dbfwrite

int main(int argc, char** argv) {
    using namespace dbfwrite;
    // The program's name is left out, so args[i] is argv[i + 1].
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty())
        return Usage("no command given");
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        // Help that was asked for goes to standard output with status 0; after a mistake the same
        // text goes to standard error.
        std::fwrite(HelpText.data(), 1, HelpText.size(), stdout);
        return 0;
    }
    if (args[0] == "sample") {
        if (args.size() != 3)
            return Usage("sample takes NAME and DIR");
        return WriteSamples(args[1], std::string(args[2]));
    }
    if (args[0] == "grid") {
        // Six arguments with another last word leave sparse false and so fail the count test
        // below.
        bool sparse = args.size() == 6 && args[5] == "--sparse";
        if (args.size() != 5 && !sparse)
            return Usage("grid takes PATH RECORDS FIELDS WIDTH [--sparse]");
        long long records = 0;
        long long fields = 0;
        long long width = 0;
        // ParseNumber needs text ending in a NUL, hence argv, where RECORDS is argv[3] though it
        // is args[2]. 1022 fields is the most a header can hold: 1022 x 32 + 33 = 32737 bytes,
        // while 1023 would give 32769. The limit on FIELDS x WIDTH together is left to WriteGrid.
        if (!ParseNumber(argv[3], 0, 2147483647, records) ||
            !ParseNumber(argv[4], 1, 1022, fields) || !ParseNumber(argv[5], 1, 255, width))
            return Usage("RECORDS, FIELDS or WIDTH out of range");
        return WriteGrid(std::string(args[1]), records, fields, width, sparse);
    }
    if (args[0] == "vfp" || args[0] == "csv") {
        if (args.size() != 3)
            return Usage("vfp and csv take PATH RECORDS");
        long long records = 0;
        // The upper limit is the largest 32-bit signed value, because the writers store the count
        // as an int32.
        if (!ParseNumber(argv[3], 0, 2147483647, records))
            return Usage("RECORDS out of range");
        return args[0] == "vfp" ? WriteVfp(std::string(args[1]), records)
                                : WriteCsvTable(std::string(args[1]), records);
    }
    if (args[0] == "memo") {
        const bool dbase3 = args.size() == 4 && args[3] == "--dbase3";
        if (args.size() != 3 && !dbase3)
            return Usage("memo takes PATH BYTES [--dbase3]");
        long long bytes = 0;
        // dBASE IV's 32-bit memo length also counts the 8 bytes before the text, so the most is
        // 4294967295 - 8 = 4294967287. The same limit holds with --dbase3.
        if (!ParseNumber(argv[3], 0, 4294967287LL, bytes))
            return Usage("BYTES out of range");
        return WriteMemoTable(std::string(args[1]), static_cast<unsigned long long>(bytes), dbase3);
    }
    return Usage("unknown command");
}
