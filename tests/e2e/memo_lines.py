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

import sys
import unicodedata

import dbf_files

CODE_PAGES = {0x00: "cp437", 0x01: "cp437", 0x02: "cp850", 0x03: "cp1252"}
# The glyphs of the control bytes, as the screen shows them in every page.
GLYPHS = (" \u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640"
          "\u266a\u266b\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191"
          "\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc")
BINARY_TYPES = "GPWB"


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
    path, columns = sys.argv[1], int(sys.argv[2])
    table = dbf_files.Table(path)
    page = CODE_PAGES[table.ldid]
    names = min(32, max([5] + [len(f.name) for f in table.shown]))
    value_columns = columns - names - 1
    memos = dbf_files.MemoFile(table)
    print("names %d" % names)
    for r in range(table.count):
        record = table.record(r)
        print("record %d" % (r + 1))
        for f in table.shown:
            if f.letter not in "M" + BINARY_TYPES:
                continue
            block = dbf_files.memo_block(record[f.offset:f.offset + f.length])
            rows = [""]
            if block:
                data, text = memos.memo(block)
                if not text or f.letter in BINARY_TYPES:
                    rows = ["[binary, %d bytes]" % len(data)]
                else:
                    # The binary flag: the bytes as code page 437 glyphs.
                    glyphs = "cp437" if f.flags & 0x04 else page
                    rows = [row for line in lines_of(data)
                            for row in lay_out(decode(line, glyphs), value_columns)]
            print("field %s %d" % (f.name.decode("latin-1"), len(rows)))
            for row in rows:
                print("|" + row)


if __name__ == "__main__":
    main()
