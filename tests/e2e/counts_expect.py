#!/usr/bin/env python3
"""The counts of a field's values in a table, made on their own from the
file format (dbf_files.py), for the end-to-end counts tests to compare the
screen and --counts with.

    counts_expect.py TABLE FIELD [deleted]
        prints "VALUE<TAB>COUNT" a line, most frequent first and equal
        counts by value, the value trimmed ("" for the empty value);
        "deleted" leaves the deleted records out
    counts_expect.py TABLE FIELD check CSVFILE
        reads CSVFILE (tabl --counts' output) with the csv module and
        prints "ok", or what differs from the counts without the deleted
        records
"""

import collections
import csv
import sys

import dbf_files


def counts(path, name, hide_deleted):
    table = dbf_files.Table(path)
    field = next(f for f in table.fields if f.name.decode("ascii").upper() == name.upper())
    tally = collections.Counter()
    for n in range(table.count):
        record = table.record(n)
        if hide_deleted and record[0:1] == b"*":
            continue
        tally[record[field.offset:field.offset + field.length].decode("cp437").strip()] += 1
    # Equal counts: the empty value first, then the values with case ignored.
    return sorted(tally.items(), key=lambda kv: (-kv[1], kv[0] != "", kv[0].lower(), kv[0]))


def main():
    path, name = sys.argv[1], sys.argv[2]
    if len(sys.argv) > 4 and sys.argv[3] == "check":
        expected = [[v, str(c)] for v, c in counts(path, name, True)]
        with open(sys.argv[4], newline="", encoding="utf-8") as f:
            got = list(csv.reader(f))
        if got[0] != ["value", "count"]:
            print("header", got[0])
        elif got[1:] != expected:
            print("rows", got[1:], "expected", expected)
        else:
            print("ok")
        return
    for value, count in counts(path, name, sys.argv[-1] == "deleted"):
        print(value + "\t" + str(count))


main()
