#!/usr/bin/env python3
"""The records of a table that the end-to-end filter tests' conditions
hold, found on their own from the file formats (dbf_files.py), for the
tests to compare the page's count and rows with.

    filter_expect.py TABLE west-unpaid | regex PATTERN [deleted]

prints the 1-based numbers of the records, one a line: "west-unpaid" the
records whose REGION is West and whose PAID is not true; "regex PATTERN"
those with a character field's value or a memo's text matching PATTERN
without regard to case; "deleted" leaves the deleted records out.
"""

import re
import sys

import dbf_files


def text(b):
    return b.decode("cp437")


def main():
    path, kind = sys.argv[1], sys.argv[2]
    table = dbf_files.Table(path)
    memos = dbf_files.MemoFile(table)
    fields = {f.name.decode("ascii").upper(): f for f in table.fields}
    pattern = re.compile(sys.argv[3], re.I) if kind == "regex" else None
    hide_deleted = sys.argv[-1] == "deleted"
    for n in range(table.count):
        record = table.record(n)
        if hide_deleted and record[0:1] == b"*":
            continue

        def value(name):
            f = fields[name]
            return record[f.offset:f.offset + f.length]

        if kind == "west-unpaid":
            holds = (text(value("REGION")).rstrip().lower() == "west" and
                     value("PAID") not in (b"T", b"t", b"Y", b"y"))
        else:
            holds = False
            for f in table.fields:
                b = record[f.offset:f.offset + f.length]
                if f.letter == "M":
                    memo = memos.memo(dbf_files.memo_block(b))
                    shown = text(memo[0]) if memo and memo[1] else ""
                else:
                    shown = text(b).strip()
                if pattern.search(shown):
                    holds = True
        if holds:
            print(n + 1)


main()
