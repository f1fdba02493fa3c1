#!/usr/bin/env python3
"""Checks a CSV that `tabl --csv` wrote against the table it came from.

The table is decoded here on its own, from the file formats (header, field
descriptors, null flags, memo files), sharing no code with the program; the
CSV is read back by Python's csv module; the two are compared field by
field.

    csv_decode.py TABLE CSV ENCODING [--deleted] [--delimiter C]

ENCODING is the Python codec of the table's text (the end-to-end test says
which code page the table declares). Prints "rows N fields M" and exits 0
when every value agrees; otherwise prints the first differences and exits 1.
"""

import csv
import datetime
import struct
import sys

import dbf_files

# The codecs whose characters may take more than one byte: a soft return
# (0x8D LF) is looked for only in the others.
MULTI_BYTE = {"utf8", "cp932", "shiftjis", "cp936", "gbk", "cp949", "cp950", "big5"}


def cp437_binary(b):
    return "".join(chr(c) if c < 0x80 else bytes([c]).decode("cp437") for c in b)


def text(b, encoding, binary):
    return cp437_binary(b) if binary else b.decode(encoding, errors="replace")


def iso_date_time(decoded):
    """YYYY-MM-DDTHH:MM:SS, empty when empty or when it cannot be decoded."""
    if decoded is None or decoded == "empty":
        return ""
    date, seconds = decoded
    return "%04d-%02d-%02dT%02d:%02d:%02d" % (date.year, date.month, date.day, seconds // 3600,
                                             seconds // 60 % 60, seconds % 60)


def memo_text(b, encoding, binary):
    if binary or encoding.replace("-", "").replace("_", "").lower() not in MULTI_BYTE:
        for brk in (b"\r\n", b"\x8d\n", b"\r"):
            b = b.replace(brk, b"\n")
        return text(b, encoding, binary)
    t = text(b, encoding, binary)
    return t.replace("\r\n", "\n").replace("\r", "\n")


def value(table, f, record, encoding, memos):
    stored = record[f.offset:f.offset + f.length]
    if table.flag_bit(record, f.null_bit):
        return ""
    dialect = table.dialect
    t = f.letter if dialect is not None or f.letter in "CDLMN" else "?"
    binary = bool(f.flags & 0x04) and t in "CMV"
    if t == "N" or t == "F":
        return text(stored.strip(b" \0"), encoding, False)
    if t == "D":
        trimmed = stored.rstrip(b" \0")
        if not trimmed or set(trimmed) == {ord("0")}:
            return ""
        if len(trimmed) == 8 and trimmed.isdigit():
            y, m, d = int(trimmed[:4]), int(trimmed[4:6]), int(trimmed[6:])
            try:
                if y >= 1:
                    return datetime.date(y, m, d).isoformat()
            except ValueError:
                pass
        return text(stored, encoding, False)
    if t == "L":
        if not stored:
            return ""
        c = chr(stored[0])
        if c in "TtYy":
            return "T"
        if c in "FfNn":
            return "F"
        if c in "? \0":
            return ""
        return text(stored[:1], encoding, False)
    if t in "MGPW" or (t == "B" and dialect != "Visual FoxPro"):
        block = dbf_files.memo_block(stored)
        if block == 0 or t != "M":
            return ""
        found = memos.memo(block)
        if found is None or not found[1]:
            return ""
        return memo_text(found[0], encoding, binary)
    if t == "I" and dialect == "Visual FoxPro":
        return str(struct.unpack("<i", stored)[0])
    if t in "I+" and dialect == "dBASE 7":
        return str(struct.unpack(">I", stored)[0] - 0x80000000)
    if t == "Y":
        return dbf_files.currency_text(struct.unpack("<q", stored)[0])
    if t == "B":
        return dbf_files.double_text(struct.unpack("<d", stored)[0], f.decimals)
    if t == "O":
        if stored == bytes(8):
            return ""
        return dbf_files.double_text(dbf_files.flipped_double(stored), f.decimals)
    if t in "T@":
        return iso_date_time(dbf_files.decode_date_time(t, stored))
    if t == "V" or t == "Q":
        if t == "Q":
            return ""
        if stored and table.flag_bit(record, f.var_bit):
            stored = stored[:min(stored[-1], len(stored) - 1)]
        return text(stored.rstrip(b" \0"), encoding, binary)
    # C, and every other letter: the text without its trailing blanks.
    return text(stored.rstrip(b" \0"), encoding, binary)


def main():
    args = sys.argv[1:]
    deleted = "--deleted" in args
    delimiter = ","
    if "--delimiter" in args:
        i = args.index("--delimiter")
        delimiter = args[i + 1]
        del args[i:i + 2]
    args = [a for a in args if a != "--deleted"]
    table_path, csv_path, encoding = args
    table = dbf_files.Table(table_path)
    fields = table.shown
    memos = dbf_files.MemoFile(table)
    expected = [(["_DELETED"] if deleted else []) +
                [text(f.name, encoding, False) for f in fields]]
    for r in range(table.count):
        record = table.record(r)
        if len(record) < table.record_length:
            break
        is_deleted = record[0] == 0x2A
        if is_deleted and not deleted:
            continue
        row = [value(table, f, record, encoding, memos) for f in fields]
        expected.append((["T" if is_deleted else "F"] if deleted else []) + row)
    with open(csv_path, newline="", encoding="utf-8") as f:
        got = list(csv.reader(f, delimiter=delimiter, strict=True))
    problems = []
    if len(got) != len(expected):
        problems.append("%d rows, expected %d" % (len(got), len(expected)))
    for i, (g, e) in enumerate(zip(got, expected)):
        if g != e:
            for k in range(max(len(g), len(e))):
                gv = g[k] if k < len(g) else None
                ev = e[k] if k < len(e) else None
                if gv != ev:
                    problems.append("row %d field %d: %r, expected %r" % (i, k + 1, gv, ev))
    if problems:
        print("\n".join(problems[:10]))
        sys.exit(1)
    print("rows %d fields %d" % (len(got), len(fields)))


if __name__ == "__main__":
    main()
