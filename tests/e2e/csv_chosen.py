#!/usr/bin/env python3
"""Checks a CSV that `tabl --csv --where COND --fields NAMES` wrote against
the table it came from.

The table is decoded on its own (dbf_files.py, and csv_decode.py's values),
sharing no code with the program; which records belong in the CSV is said
here again, in Python, not in the program's condition language; the CSV is
read back by Python's csv module.

    csv_chosen.py TABLE CSV ENCODING NAMES KEEP [ORDER]

NAMES: field names separated by commas, in either case. KEEP: a Python
expression over v, the record's values as the CSV writes them, by field
name in capitals, true for the records the CSV holds (never a deleted one).
Prints "rows N" (N the records kept) and exits 0 when the CSV is the header
of NAMES and the kept records' values in file order (with ORDER, a Python
expression over v, in the order of its values, equal ones in file order;
a "-" before it: in the reverse order of its values, equal ones still in
file order); otherwise prints the first differences and exits 1.
"""

import csv
import sys

import csv_decode
import dbf_files


def main():
    table_path, csv_path, encoding, names, keep = sys.argv[1:6]
    order = sys.argv[6] if len(sys.argv) > 6 else ""
    descending = order.startswith("-")
    order = order[1:] if descending else order
    kept = []
    table = dbf_files.Table(table_path)
    memos = dbf_files.MemoFile(table)
    named = {}
    for f in table.shown:
        named.setdefault(csv_decode.text(f.name, encoding, False).upper(), f)
    fields = [named[n.strip().upper()] for n in names.split(",")]
    expected = [[csv_decode.text(f.name, encoding, False) for f in fields]]
    for r in range(table.count):
        record = table.record(r)
        if record[0] == 0x2A:
            continue
        values = {name: csv_decode.value(table, f, record, encoding, memos)
                  for name, f in named.items()}
        if eval(keep, {}, {"v": values}):
            row = [values[csv_decode.text(f.name, encoding, False).upper()] for f in fields]
            key = eval(order, {}, {"v": values}) if order else 0
            kept.append((key, row))
    # Python's sort is stable, also in reverse.
    kept.sort(key=lambda k: k[0], reverse=descending)
    expected += [row for _, row in kept]
    with open(csv_path, newline="", encoding="utf-8") as f:
        got = list(csv.reader(f, strict=True))
    problems = []
    if len(got) != len(expected):
        problems.append("%d rows, expected %d" % (len(got), len(expected)))
    for i, (g, e) in enumerate(zip(got, expected)):
        if g != e:
            problems.append("row %d: %r, expected %r" % (i, g, e))
    if problems:
        print("\n".join(problems[:10]))
        sys.exit(1)
    print("rows %d" % (len(expected) - 1))


if __name__ == "__main__":
    main()
