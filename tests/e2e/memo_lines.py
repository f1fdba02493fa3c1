#!/usr/bin/env python3
"""Reads the memo text of a table's records from its memo file on its own,
from the file formats, and lays it out as the record view's value column
must show it, so that the end-to-end tests check the screen against a
decoding that shares no code with the program.

    memo_lines.py TABLE COLUMNS

COLUMNS is the screen's width. Prints "names N" (the name column's width),
then for each record "record R" and, for each memo field, "field NAME K"
and K lines "|TEXT", the rows of its value, without blanks at their end.

    memo_lines.py --text FILE FROM COUNT COLUMNS

The rows of the ASCII text in bytes FROM (a line's start) to FROM + COUNT
of FILE, to its last line break, in a value column COLUMNS wide: one
"|TEXT" line a row.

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
    """The line's characters, each as (text, blank): the byte 0x20 and the
    tab are the blanks a row may end after."""
    return [(GLYPHS[b] if b < 0x20 and b != 0x09 else
             "\u2302" if b == 0x7F else bytes([b]).decode(page, "replace"),
             b in (0x20, 0x09)) for b in data]


def units_of(chars):
    """Each character with the first combining mark after it (the screen
    shows one mark on a character, a tab takes none; a mark with no
    character before it on the line is not shown)."""
    units, last = [], None
    for c, blank in chars:
        if width(c) == 0 and not blank:
            if last is not None and not units[last][2]:
                units[last][0] += c
                units[last][2] = True
            continue
        units.append([c, blank, False])
        if c != "\t":
            last = len(units) - 1
    return [(text, blank) for text, blank, _ in units]


def lay_out(chars, columns):
    """One line's rows of COLUMNS columns, word by word: a word that does
    not fit after a blank starts the next row, one longer than a row breaks
    at the character that does not fit. A tab moves to the next multiple of
    8; blanks past a full row are not shown and start no row."""
    units = units_of(chars)
    rows, row, col, i = [], "", 0, 0
    while i < len(units):
        j = i
        blank = units[i][1]
        while j < len(units) and units[j][1] == blank:
            j += 1
        run = units[i:j]
        i = j
        if blank:
            for text, _ in run:
                if col == columns:
                    break
                if text == "\t":
                    nxt = min((col // 8 + 1) * 8, columns)
                    row += " " * (nxt - col)
                    col = nxt
                else:
                    row += text
                    col += 1
            continue
        if col > 0 and col + sum(width(t[0]) for t, _ in run) > columns:
            rows.append(row)
            row, col = "", 0
        for text, _ in run:
            w = width(text[0])
            if col + w > columns:
                rows.append(row)
                row, col = "", 0
            row += text
            col += w
    rows.append(row)
    return [r.rstrip(" ") for r in rows]


def text_rows(path, start, count, columns):
    with open(path, "rb") as f:
        f.seek(start)
        data = f.read(count)
    data = data[:data.rindex(b"\n") + 1]
    for line in lines_of(data):
        for row in lay_out(decode(line, "ascii"), columns):
            print("|" + row)


def main():
    if sys.argv[1] == "--text":
        text_rows(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]))
        return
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
