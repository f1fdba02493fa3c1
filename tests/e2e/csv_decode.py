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
import math
import os
import struct
import sys

DBASE3 = {0x03, 0x83}
DBASE7 = {0x04, 0x8C}
FOXPRO = {0xF5, 0xFB, 0x30, 0x31, 0x32}
VFP = {0x30, 0x31, 0x32}
KNOWN = DBASE3 | DBASE7 | FOXPRO | {0x43, 0x63, 0x7B, 0x8B, 0xCB}
MEMO_EXTENSION = {v: "fpt" for v in FOXPRO}

# The codecs whose characters may take more than one byte: a soft return
# (0x8D LF) is looked for only in the others.
MULTI_BYTE = {"utf8", "cp932", "shiftjis", "cp936", "gbk", "cp949", "cp950", "big5"}
MS_PER_DAY = 86400000
FIRST_JDN, LAST_JDN = 1721426, 5373484


class Field:
    pass


def read_header(data):
    version = data[0]
    if version not in KNOWN:
        sys.exit("csv_decode: version byte 0x%02x is not read" % version)
    count, header_length, record_length = struct.unpack_from("<IHH", data, 4)
    fields = []
    if version in DBASE3:
        n = max(0, (header_length - 33) // 32)
        places = [(32 + 32 * i, 32) for i in range(n)]
    else:
        size, first = (48, 68) if version in DBASE7 else (32, 32)
        places = []
        at = first
        while at + size <= len(data) and data[at] != 0x0D:
            places.append((at, size))
            at += size
    offset = 1
    for at, size in places:
        f = Field()
        d = data[at:at + size]
        if size == 48:
            f.name, f.type, f.length, f.decimals, f.flags = d[:32], chr(d[32]), d[33], d[34], 0
        else:
            f.name, f.type, f.length, f.decimals = d[:11], chr(d[11]), d[16], d[17]
            f.flags = d[18] if version in VFP else 0
            if f.type == "C" and version in FOXPRO:
                f.length, f.decimals = d[16] + 256 * d[17], 0
        f.name = f.name.split(b"\0")[0]
        f.offset = offset
        offset += f.length
        fields.append(f)
    # Visual FoxPro's null and length bits, handed out in field order.
    bit = 0
    for f in fields:
        f.varbit = f.nullbit = None
        if version in VFP and f.type in "VQ":
            f.varbit, bit = bit, bit + 1
        if version in VFP and f.flags & 0x02:
            f.nullbit, bit = bit, bit + 1
    nullflags = next((f for f in fields if f.type == "0"), None)
    shown = [f for f in fields if not (f.type == "0" or f.flags & 0x01)]
    return version, count, header_length, record_length, shown, nullflags


def flag_bit(record, nullflags, bit):
    if bit is None or nullflags is None:
        return False
    flags = record[nullflags.offset:nullflags.offset + nullflags.length]
    return bit // 8 < len(flags) and (flags[bit // 8] >> (bit % 8)) & 1 == 1


def cp437_binary(b):
    return "".join(chr(c) if c < 0x80 else bytes([c]).decode("cp437") for c in b)


def text(b, encoding, binary):
    return cp437_binary(b) if binary else b.decode(encoding, errors="replace")


def civil(jdn):
    if jdn < FIRST_JDN or jdn > LAST_JDN:
        return None
    return datetime.date.fromordinal(jdn - FIRST_JDN + 1)


def shortest(v):
    """The shortest text of a double: fixed or scientific, whichever is
    shorter (fixed on a tie), as C's printf would write each."""
    r = repr(v)
    mantissa, _, exponent = r.partition("e")
    negative = mantissa.startswith("-")
    mantissa = mantissa.lstrip("-")
    whole, _, fraction = mantissa.partition(".")
    digits = (whole + fraction).lstrip("0") or "0"
    # The decimal exponent of the first significant digit.
    if whole.strip("0"):
        point = len(whole.lstrip("0")) - 1
    else:
        point = -(len(fraction) - len(fraction.lstrip("0")) + 1)
    point += int(exponent or 0)
    digits = digits.rstrip("0") or "0"
    if digits == "0":
        return "-0" if negative else "0"
    sci = digits[0] + ("." + digits[1:] if len(digits) > 1 else "")
    sci += "e%s%02d" % ("-" if point < 0 else "+", abs(point))
    if point >= 0:
        fixed = digits + "0" * (point + 1 - len(digits)) if len(digits) <= point + 1 else \
            digits[:point + 1] + "." + digits[point + 1:]
    else:
        fixed = "0." + "0" * (-point - 1) + digits
    best = fixed if len(fixed) <= len(sci) else sci
    return ("-" if negative else "") + best


def double_text(v, decimals):
    if math.isnan(v):
        return "NaN"
    if math.isinf(v):
        return "-Inf" if v < 0 else "Inf"
    if decimals > 0:
        t = "%.*f" % (decimals, v)
        if len(t) <= 24:
            return t
    return shortest(v)


def datetime_text(day, ms):
    seconds = (ms + 500) // 1000
    if seconds == 86400:
        seconds, day = 0, day + 1
    date = civil(day)
    if date is None:
        return ""
    return "%04d-%02d-%02dT%02d:%02d:%02d" % (date.year, date.month, date.day, seconds // 3600,
                                             seconds // 60 % 60, seconds % 60)


class MemoFile:
    def __init__(self, table_path, version):
        self.data = None
        folder, leaf = os.path.split(table_path)
        base = os.path.splitext(leaf)[0].lower()
        want = base + "." + MEMO_EXTENSION.get(version, "dbt")
        for name in os.listdir(folder or "."):
            if name.lower() == want and os.path.isfile(os.path.join(folder, name)):
                self.data = open(os.path.join(folder, name), "rb").read()
        self.fpt = version in FOXPRO
        self.dbt4 = version not in DBASE3 and not self.fpt
        if self.data is None:
            return
        if self.fpt:
            self.block = struct.unpack_from(">H", self.data, 6)[0] if len(self.data) >= 8 else 64
            self.header = 512
        elif self.dbt4:
            b20 = struct.unpack_from("<H", self.data, 20)[0] if len(self.data) >= 22 else 0
            b4 = struct.unpack_from("<I", self.data, 4)[0] if len(self.data) >= 8 else 0
            self.block = b20 or b4 or 512
            self.header = self.block
        else:
            self.block = self.header = 512

    def memo(self, block):
        """The memo's bytes and whether it is text; None when it cannot be read."""
        if self.data is None:
            return None
        at = block * self.block
        if at >= len(self.data) or at < self.header:
            return None
        if self.fpt:
            if at + 8 > len(self.data):
                return None
            kind, length = struct.unpack_from(">II", self.data, at)
            if kind > 2:
                return None
            return self.data[at + 8:at + 8 + length], kind == 1
        if self.dbt4 and self.data[at:at + 4] == b"\xff\xff\x08\x00":
            length = struct.unpack_from("<I", self.data, at + 4)[0]
            if length < 8:
                return None
            return self.data[at + 8:at + length], True
        end = self.data.find(b"\x1a", at)
        return self.data[at:end if end >= 0 else len(self.data)], True


def memo_block(stored):
    if len(stored) == 4:
        return struct.unpack("<I", stored)[0]
    t = stored.strip(b" ")
    return int(t) if t.isdigit() else 0


def memo_text(b, encoding, binary):
    if binary or encoding.replace("-", "").replace("_", "").lower() not in MULTI_BYTE:
        for brk in (b"\r\n", b"\x8d\n", b"\r"):
            b = b.replace(brk, b"\n")
        return text(b, encoding, binary)
    t = text(b, encoding, binary)
    return t.replace("\r\n", "\n").replace("\r", "\n")


def value(f, record, version, nullflags, encoding, memos):
    stored = record[f.offset:f.offset + f.length]
    if flag_bit(record, nullflags, f.nullbit):
        return ""
    kinds = "CDLMN" if version in DBASE3 else None
    t = f.type if kinds is None or f.type in kinds else "?"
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
    if t in "MGPW" or (t == "B" and version not in VFP):
        block = memo_block(stored)
        if block == 0 or t != "M":
            return ""
        found = memos.memo(block)
        if found is None or not found[1]:
            return ""
        return memo_text(found[0], encoding, binary)
    if t == "I" and version in VFP:
        return str(struct.unpack("<i", stored)[0])
    if t in "I+" and version in DBASE7:
        return str(struct.unpack(">I", stored)[0] - 0x80000000)
    if t == "Y":
        v = struct.unpack("<q", stored)[0]
        return "%s%d.%04d" % ("-" if v < 0 else "", abs(v) // 10000, abs(v) % 10000)
    if t == "B":
        return double_text(struct.unpack("<d", stored)[0], f.decimals)
    if t == "O":
        if stored == b"\0" * 8:
            return ""
        bits = struct.unpack(">Q", stored)[0]
        bits = bits & ~(1 << 63) if bits >> 63 else ~bits & (2 ** 64 - 1)
        return double_text(struct.unpack("<d", struct.pack("<Q", bits))[0], f.decimals)
    if t == "T":
        if stored in (b"\0" * 8, b" " * 8):
            return ""
        day, ms = struct.unpack("<ii", stored)
        return "" if ms < 0 or ms >= MS_PER_DAY else datetime_text(day, ms)
    if t == "@":
        if stored in (b"\0" * 8, b" " * 8):
            return ""
        v = struct.unpack(">d", stored)[0]
        if not (0 <= v < 4.0e14):
            return ""
        total = int(math.floor(v + 0.5))
        return datetime_text(total // MS_PER_DAY + 1721425, total % MS_PER_DAY)
    if t == "V" or t == "Q":
        if t == "Q":
            return ""
        if stored and flag_bit(record, nullflags, f.varbit):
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
    data = open(table_path, "rb").read()
    version, count, header_length, record_length, fields, nullflags = read_header(data)
    memos = MemoFile(table_path, version)
    expected = [(["_DELETED"] if deleted else []) +
                [text(f.name, encoding, False) for f in fields]]
    for r in range(count):
        at = header_length + r * record_length
        record = data[at:at + record_length]
        if len(record) < record_length:
            break
        is_deleted = record[0] == 0x2A
        if is_deleted and not deleted:
            continue
        row = [value(f, record, version, nullflags, encoding, memos) for f in fields]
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
