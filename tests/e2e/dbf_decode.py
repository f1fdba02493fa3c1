#!/usr/bin/env python3
"""Decodes a .dbf table on its own, from the file formats, and prints what
Tabulon's 80 x 25 screen must show for it: the title's date, the first
page (rows 2 to 23) and the structure list (rows 2 to 23), each row without
its trailing blanks. The end-to-end tests compare the screen with it, so
the values are checked against a decoding that shares no code with the
program.

    dbf_decode.py TABLE

prints lines "date MM/DD/YY" and "count N"; for each field page that
Ctrl+Right reaches from the first, "fields F" (its first field) and 22
lines "page ROW"; then 22 lines "structure ROW".
"""

import struct
import sys

import dbf_files

# The language-driver IDs of the tables the tests use, and the dBASE 7
# driver names.
LDIDS = {0x01: 437, 0x02: 850, 0x03: 1252, 0x57: 1252, 0x64: 852, 0x65: 866, 0x7C: 874,
         0xC8: 1250, 0xC9: 1251}
DRIVER_NAMES = {"DB437US0": 437, "DBWINUS0": 1252, "DB866RU0": 866, "DB850US0": 850}

# Code page 437 with the glyphs of the control bytes, as the screen shows
# bytes below 0x20 and 0x7F in every code page.
CONTROL_GLYPHS = (" \u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640"
                  "\u266a\u266b\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191"
                  "\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc")
DEL_GLYPH = "\u2302"

SCREEN_COLS = 80
RECORD_ROWS = 21
MAX_ROWS_PER_RECORD = 4

TYPE_NAMES = {"C": "Character", "N": "Numeric", "F": "Float", "D": "Date", "L": "Logical",
              "M": "Memo", "G": "General", "P": "Picture", "W": "Blob", "I": "Integer",
              "+": "AutoInc", "O": "Double", "@": "Timestamp", "Y": "Currency",
              "T": "DateTime", "V": "Varchar", "Q": "Varbinary", "0": "NullFlags"}


def control_glyph(b):
    if b < 0x20:
        return CONTROL_GLYPHS[b]
    if b == 0x7F:
        return DEL_GLYPH
    return None


def glyphs(data):
    """Bytes as code page 437 glyphs."""
    out = []
    for b in data:
        g = control_glyph(b)
        out.append(g if g is not None else bytes([b]).decode("cp437"))
    return "".join(out)


def decode_text(data, page):
    """Bytes in the table's code page, one character a byte (the tests'
    pages are single-byte), U+FFFD for a byte the page lacks."""
    if page == 437:
        return glyphs(data)
    if page == "UTF-8":
        return "".join(control_glyph(ord(c)) or c
                       for c in data.decode("utf-8", errors="replace"))
    out = []
    for b in data:
        g = control_glyph(b)
        if g is None:
            try:
                g = bytes([b]).decode("cp%d" % page)
            except UnicodeDecodeError:
                g = "\ufffd"
        out.append(g)
    return "".join(out)


def read_table(path):
    table = dbf_files.Table(path)
    t = {"table": table, "data": table.data, "dialect": table.dialect, "version": table.version,
         "year": table.year, "month": table.month, "day": table.day, "count": table.count,
         "header_length": table.header_length, "record_length": table.record_length,
         "ldid": table.ldid, "driver": table.driver, "fields": table.fields,
         "null_flags": table.null_flags, "shown": table.shown, "hidden": table.hidden_fields}
    t["page"], t["page_source"] = code_page(t)
    return t


def kind(t, f):
    """What the field is: text, number, date, logical, memo, or a binary kind."""
    d = t["dialect"]
    if d is None:
        return {"C": "text", "N": "number", "D": "date", "L": "logical", "M": "memo"}.get(
            f.letter, "other")
    common = {"C": "text", "N": "number", "F": "number", "D": "date", "L": "logical",
              "M": "memo", "G": "memo", "P": "memo", "W": "memo"}
    if f.letter in common:
        return common[f.letter]
    if d in ("dBASE IV", "dBASE 7") and f.letter == "B":
        return "memo"
    if d == "Visual FoxPro":
        return {"B": "double", "I": "int", "Y": "currency", "T": "datetime", "V": "varchar",
                "Q": "varbinary", "0": "nullflags"}.get(f.letter, "other")
    if d == "dBASE 7":
        return {"I": "flippedint", "+": "flippedint", "O": "flippeddouble",
                "@": "timestamp"}.get(f.letter, "other")
    return "other"


def type_name(t, f):
    k = kind(t, f)
    if k == "other":
        return "Unknown"
    if f.letter == "B":
        return "Binary" if k == "memo" else "Double"
    return TYPE_NAMES[f.letter]


def shows_decimals(t, f):
    k = kind(t, f)
    return f.letter == "N" or (t["dialect"] is not None and (
        f.letter == "F" or k in ("double", "currency")))


def shown_width(t, f):
    if t["dialect"] is None:
        return f.length
    width = {"int": 11, "flippedint": 11, "currency": 21, "double": 24, "flippeddouble": 24,
             "datetime": 17, "timestamp": 17, "date": 8}.get(kind(t, f), f.length)
    if kind(t, f) == "varbinary":
        width = min(2 * f.length, 254)
    if f.flags & 0x02:
        width = max(width, 6)
    return width


def code_page(t):
    if t["ldid"] in LDIDS:
        return LDIDS[t["ldid"]], "LDID 0x%02X" % t["ldid"]
    if t["dialect"] == "dBASE 7" and t["ldid"] == 0 and t["driver"].upper() in DRIVER_NAMES:
        return DRIVER_NAMES[t["driver"].upper()], t["driver"]
    # Nothing declared: UTF-8 when the text fields hold it, else 437.
    text = b"".join(field_bytes(t, r, f) for r in range(t["count"]) for f in t["fields"]
                    if kind(t, f) in ("text", "number", "date", "logical", "other", "varchar"))
    if any(b >= 0x80 for b in text):
        try:
            text.decode("utf-8")
            return "UTF-8", "data"
        except UnicodeDecodeError:
            pass
    return 437, ""


def record(t, n):
    """Record N (0-based), its deletion flag first."""
    at = t["header_length"] + n * t["record_length"]
    return t["data"][at:at + t["record_length"]]


def field_bytes(t, n, f):
    r = record(t, n)
    return r[f.offset:f.offset + f.length]


def flag_bit(t, n, bit):
    return t["table"].flag_bit(record(t, n), bit)


def date_time_text(decoded):
    """MM/DD/YY HH:MM:SS, or None when the value cannot be decoded."""
    if decoded is None:
        return None
    d, seconds = decoded
    return "%02d/%02d/%02d %02d:%02d:%02d" % (d.month, d.day, d.year % 100, seconds // 3600,
                                              seconds // 60 % 60, seconds % 60)


def shown(t, n, f):
    """Field F of record N as the page shows it: (form, text), form "text"
    (the table's code page), "glyphs" (code page 437) or "memo"."""
    b = field_bytes(t, n, f)
    if flag_bit(t, n, f.null_bit):
        return "glyphs", ".NULL."
    k = kind(t, f)
    w = shown_width(t, f)
    binary_text = f.flags & 0x04 and k in ("text", "memo", "varchar")
    if k == "memo":
        return "memo", "Memo      "
    if k == "date":
        s = record(t, n)[f.offset:f.offset + 8].ljust(8, b" ")
        return "text", s[4:6] + b"/" + s[6:8] + b"/" + s[2:4]
    if k in ("varchar", "varbinary"):
        if flag_bit(t, n, f.var_bit):
            b = b[:min(b[-1], len(b) - 1)]
        if k == "varbinary":
            return "glyphs", b.hex()
        return ("glyphs" if binary_text else "text"), b
    if k in ("int", "flippedint", "currency", "double", "flippeddouble"):
        if k == "int":
            text = str(struct.unpack("<i", b)[0])
        elif k == "flippedint":
            text = str(struct.unpack(">I", b)[0] - 0x80000000)
        elif k == "currency":
            text = dbf_files.currency_text(struct.unpack("<q", b)[0])
        elif k == "double":
            text = dbf_files.double_text(struct.unpack("<d", b)[0], f.decimals)
        else:
            text = "" if b == bytes(8) else dbf_files.double_text(dbf_files.flipped_double(b),
                                                                  f.decimals)
        return "glyphs", text.rjust(w)
    if k in ("datetime", "timestamp"):
        decoded = dbf_files.decode_date_time(f.letter, b)
        if decoded == "empty":
            return "glyphs", " " * w
        text = date_time_text(decoded)
        return "glyphs", text if text is not None else "?" * w
    return ("glyphs" if binary_text else "text"), b


def place(line, column, chars):
    for i, c in enumerate(chars):
        if column - 1 + i < len(line):
            line[column - 1 + i] = c


def cell_chars(t, n, f, width):
    form, value = shown(t, n, f)
    if form == "memo":
        return value
    if form == "glyphs":
        return (glyphs(value) if isinstance(value, bytes) else value)[:width]
    return decode_text(value, t["page"])[:width]


def column_width(t, f):
    return max(len(f.name), shown_width(t, f))


def last_fitting(t, first):
    """The last field (0-based) on the page from field First: one blank
    between columns, 80 columns in all; a wider first field is alone."""
    fields = t["shown"]
    last = first
    width = column_width(t, fields[first])
    if width > SCREEN_COLS:
        return first
    while last + 1 < len(fields) and width + column_width(t, fields[last + 1]) + 1 <= SCREEN_COLS:
        last += 1
        width += column_width(t, fields[last]) + 1
    return last


def field_page(t, first):
    """Rows 2 to 23 of the first records' page from field First (0-based)."""
    fields = t["shown"]
    rows = []
    page = fields[first:last_fitting(t, first) + 1]
    heading = [" "] * SCREEN_COLS
    column = 1
    for f in page:
        if column > SCREEN_COLS:
            break
        name = decode_text(f.name, t["page"])
        target = min(shown_width(t, f), SCREEN_COLS)
        text = name + "-" * max(0, target - len(name))
        place(heading, column, text)
        column += len(text) + 1
    rows.append("".join(heading))
    if len(page) == 1:
        f = page[0]
        columns = min(shown_width(t, f), MAX_ROWS_PER_RECORD * SCREEN_COLS)
        per_record = max(1, -(-columns // SCREEN_COLS))
        for n in range(min(t["count"], RECORD_ROWS // per_record)):
            line = [" "] * (per_record * SCREEN_COLS)
            place(line, 1, cell_chars(t, n, f, shown_width(t, f))[:columns])
            for r in range(per_record):
                rows.append("".join(line[r * SCREEN_COLS:(r + 1) * SCREEN_COLS]))
    else:
        for n in range(min(t["count"], RECORD_ROWS)):
            line = [" "] * SCREEN_COLS
            column = 1
            for f in page:
                place(line, column, cell_chars(t, n, f, shown_width(t, f)))
                column += column_width(t, f) + 1
            rows.append("".join(line))
    rows += [""] * (22 - len(rows))
    return [r.rstrip(" ") for r in rows]


def field_pages(t):
    """The field pages Ctrl+Right reaches from the first: each (its first
    field, 1-based; its rows). A page moves on to its last field, a page of
    one field to the next."""
    if not t["shown"]:
        return [(1, [""] * 22)]
    pages = []
    first = 0
    while True:
        pages.append((first + 1, field_page(t, first)))
        last = last_fitting(t, first)
        if last >= len(t["shown"]) - 1:
            return pages
        first = first + 1 if last == first else last


def number3(v):
    return ("%3d" % v)[:3]


# The dialects' names where the heading has no room for the whole.
SHORT_NAMES = {"dBASE IV": "IV", "dBASE 7": "7", "FoxPro 2": "FoxPro", "Visual FoxPro": "VFP"}


def structure(t):
    heading = " No.      Name       Type     Length  Decimals"
    page_label = ""
    if t["page"] != 437:
        page_label = "%s (%s)" % ("CP%d" % t["page"] if t["page"] != "UTF-8" else "UTF-8",
                                  t["page_source"])

    def joined(name):
        return ", ".join(part for part in (name, page_label) if part)

    label = joined(t["dialect"] or "")
    if len(label) > SCREEN_COLS - 48 and t["dialect"]:
        label = joined(SHORT_NAMES[t["dialect"]])
    if label:
        heading = heading.ljust(48) + label[:SCREEN_COLS - 48]
    rows = [heading]
    for n, f in enumerate((t["shown"] + t["hidden"])[:RECORD_ROWS], start=1):
        name = decode_text(f.name, t["page"])[:11]
        line = " " + number3(n) + "   " + name.ljust(11) + " " + type_name(t, f).ljust(13) + \
            number3(f.length)
        if shows_decimals(t, f):
            line += "      " + number3(f.decimals)
        rows.append(line)
    rows += [""] * (22 - len(rows))
    return [r.rstrip(" ") for r in rows]


def title_date(t):
    year = "%2d" % t["year"] if t["year"] < 100 else "%02d" % (t["year"] % 100)
    return ("%2d" % t["month"])[:2] + "/" + ("%2d" % t["day"])[:2] + "/" + year


def main():
    t = read_table(sys.argv[1])
    out = ["date " + title_date(t), "count %d" % t["count"]]
    for first, rows in field_pages(t):
        out.append("fields %d" % first)
        out += ["page " + r for r in rows]
    out += ["structure " + r for r in structure(t)]
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
