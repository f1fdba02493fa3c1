#!/usr/bin/env python3
"""Reads the memo text of a table's records from its memo file on its own,
from the file formats, and lays it out as the record view's value column
must show it, so that the end-to-end tests check the screen against a
decoding that shares no code with the program.

    memo_lines.py TABLE COLUMNS

COLUMNS is the screen's width. Prints "names N" (the name column's width),
then for each record "record R" and, for each memo field, "field NAME K"
and K lines "|TEXT", the rows of its value, without blanks at their end.

The tables are the dialect samples: the 32-byte descriptors of dBASE III,
dBASE IV, FoxPro and Visual FoxPro; the code page of header byte 29 (0x01
437, 0x02 850, 0x03 1252; 0 holds 437, as the samples' records hold no
UTF-8).
"""

import struct
import sys
import unicodedata

CODE_PAGES = {0x00: "cp437", 0x01: "cp437", 0x02: "cp850", 0x03: "cp1252"}
# The glyphs of the control bytes, as the screen shows them in every page.
GLYPHS = (" \u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640"
          "\u266a\u266b\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191"
          "\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc")
BINARY_TYPES = "GPWB"


def read_table(path):
    data = open(path, "rb").read()
    version = data[0]
    count, header, length = struct.unpack("<IHH", data[4:12])
    fields = []
    at, offset = 32, 1
    while data[at] != 0x0D:
        d = data[at:at + 32]
        name = d[:11].split(b"\0")[0].decode("latin-1")
        kind, size, flags = chr(d[11]), d[16], d[18]
        hidden = kind == "0" or (version in (0x30, 0x31, 0x32) and flags & 0x01)
        fields.append({"name": name, "type": kind, "size": size, "offset": offset,
                       "flags": flags, "hidden": hidden})
        offset += size
        at += 32
    records = [data[header + r * length:header + (r + 1) * length] for r in range(count)]
    return version, data[29], [f for f in fields if not f["hidden"]], records


def memo_path(table, fpt):
    base = table[:table.rfind(".")]
    for ext in ((".fpt", ".FPT") if fpt else (".dbt", ".DBT")):
        try:
            open(base + ext, "rb").close()
            return base + ext
        except OSError:
            pass
    return None


def memo_bytes(memo, version, block):
    """The memo's data bytes and whether they are binary."""
    if version in (0x30, 0x31, 0x32, 0xF5):
        size = struct.unpack(">H", memo[6:8])[0]
        kind, length = struct.unpack(">II", memo[block * size:block * size + 8])
        return memo[block * size + 8:block * size + 8 + length], kind != 1
    if version == 0x8B:
        size = struct.unpack("<H", memo[20:22])[0] or 512
        at = block * size
        if memo[at:at + 4] == b"\xff\xff\x08\x00":
            length = struct.unpack("<I", memo[at + 4:at + 8])[0]
            return memo[at + 8:at + length], False
    at = block * 512
    end = memo.find(b"\x1a", at)
    return memo[at:end if end >= 0 else len(memo)], False


def width(c):
    if unicodedata.combining(c):
        return 0
    return 2 if unicodedata.east_asian_width(c) in ("W", "F") else 1


def lines_of(data):
    """The memo's lines: CR LF, LF, CR and the soft return 0x8D 0x0A each
    end one; a break at the very end starts no line."""
    lines, line, i = [], b"", 0
    while i < len(data):
        pair = data[i:i + 2]
        if pair in (b"\r\n", b"\x8d\n") or data[i] in (0x0A, 0x0D):
            lines.append(line)
            line = b""
            i += 2 if pair in (b"\r\n", b"\x8d\n") else 1
            continue
        line += data[i:i + 1]
        i += 1
    if line or not lines:
        lines.append(line)
    return lines


def decode(data, page):
    return "".join(GLYPHS[b] if b < 0x20 and b != 0x09 else
                   "\u2302" if b == 0x7F else bytes([b]).decode(page, "replace") for b in data)


def lay_out(text, columns):
    """One line's rows of COLUMNS columns: a tab moves to the next multiple
    of 8, a character that does not fit starts the next row."""
    rows, row, col = [], "", 0
    for c in text:
        if c == "\t":
            if col == columns:
                rows.append(row)
                row, col = "", 0
            nxt = min((col // 8 + 1) * 8, columns)
            row += " " * (nxt - col)
            col = nxt
            continue
        w = width(c)
        if col + w > columns:
            rows.append(row)
            row, col = "", 0
        row += c
        col += w
    rows.append(row)
    return [r.rstrip(" ") for r in rows]


def main():
    table, columns = sys.argv[1], int(sys.argv[2])
    version, ldid, fields, records = read_table(table)
    page = CODE_PAGES[ldid]
    names = min(32, max([5] + [len(f["name"]) for f in fields]))
    value_columns = columns - names - 1
    fpt = version in (0x30, 0x31, 0x32, 0xF5)
    path = memo_path(table, fpt)
    memo = open(path, "rb").read() if path else b""
    print("names %d" % names)
    for r, record in enumerate(records, 1):
        print("record %d" % r)
        for f in fields:
            if f["type"] not in "M" + BINARY_TYPES:
                continue
            stored = record[f["offset"]:f["offset"] + f["size"]]
            if f["size"] == 4:
                block = struct.unpack("<I", stored)[0]
            else:
                digits = stored.strip(b" ")
                block = int(digits) if digits else 0
            rows = [""]
            if block:
                data, binary = memo_bytes(memo, version, block)
                if binary or f["type"] in BINARY_TYPES:
                    rows = ["[binary, %d bytes]" % len(data)]
                else:
                    # The binary flag: the bytes as code page 437 glyphs.
                    glyphs = "cp437" if f["flags"] & 0x04 else page
                    rows = [row for line in lines_of(data)
                            for row in lay_out(decode(line, glyphs), value_columns)]
            print("field %s %d" % (f["name"], len(rows)))
            for row in rows:
                print("|" + row)


if __name__ == "__main__":
    main()
