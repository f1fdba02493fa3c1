#pragma once
// The files beside the table (the memo file, the .cpg, index files): the
// table's own name with an extension of their own, found in any case of its
// letters without ever listing a directory.

#include <cstdint>
#include <string_view>

#include "runtime/runtime.h"

namespace table {

// The case in which a file beside the table is asked for first; the other
// cases of the extension's first three letters follow.
enum class FirstCase : std::uint8_t {
    Lower, // all lower case: "sales.cpg" first, then "sales.Cpg", "sales.cPg", ...
    Table, // the case of the table's own extension: "SALES.DBF" gives "SALES.DBT"
};

// Opens the regular file named as TableFile.Name with its extension (from
// its leaf's last ".", or none) replaced by Extension (upper case: "DBT",
// "FPT", "CPG") in each case of its first three letters in turn, First's
// first, each asked for by its name, read-only and never blocking
// (runtime::OpenNamedFile), into File, which is closed on entry. File is
// open (Handle >= 0) when one of them was; no I/O result is left pending.
// Returns 0, or the errno of the first open that failed for another reason
// than that no regular file has the name (EACCES, say), when that name was
// tried: the later ones still are.
int OpenBesideTable(std::string_view extension, FirstCase first, runtime::File& file);

// The name of the file beside the table as notes give it: the table's file
// name without its directory, with Extension in First's case ("sales.dbf",
// Table: "sales.dbt").
runtime::BoundedString<255> BesideTableName(std::string_view extension, FirstCase first);

} // namespace table
