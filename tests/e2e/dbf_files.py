"""The .dbf file formats read on their own, for the end-to-end tests'
decoders (dbf_decode.py, csv_decode.py, memo_lines.py): the header and the
field descriptors of every dialect, Visual FoxPro's null and length bits,
the memo files (.DBT of dBASE III and IV, .FPT), memo pointers, and the
texts of doubles and dates. Written from the formats' descriptions, sharing
no code with the program, so that what the tests compare the program with
is a decoding of its own.
"""

import datetime
import decimal
import math
import os
import struct

# Version byte -> dialect: None for dBASE III, else its name; every other
# byte is refused.
DIALECTS = {
    0x03: None, 0x83: None,
    0x43: "dBASE IV", 0x63: "dBASE IV", 0x7B: "dBASE IV", 0x8B: "dBASE IV", 0xCB: "dBASE IV",
    0x04: "dBASE 7", 0x8C: "dBASE 7",
    0xF5: "FoxPro 2", 0xFB: "FoxPro 2",
    0x30: "Visual FoxPro", 0x31: "Visual FoxPro", 0x32: "Visual FoxPro",
}
FOXPRO = ("FoxPro 2", "Visual FoxPro")

MS_PER_DAY = 86400000
# The Julian day number of 0001-01-01 is 1721426: the day before it is
# ordinal 0 of Python's dates, and dBASE 7's day 0.
JDN_OF_ORDINAL_0 = 1721425


class Field:
    def __init__(self, name, letter, length, decimals, flags):
        self.name = name          # bytes, up to the first NUL
        self.letter = letter      # the type letter
        self.length = length
        self.decimals = decimals
        self.flags = flags        # Visual FoxPro's byte 18, else 0
        self.offset = 0           # in the record, the deletion flag at 0
        self.null_bit = None
        self.var_bit = None


class Table:
    """A table's header, descriptors and records."""

    def __init__(self, path):
        self.path = path
        data = open(path, "rb").read()
        self.data = data
        self.version = data[0]
        if self.version not in DIALECTS:
            raise SystemExit("refused version byte 0x%02x" % self.version)
        self.dialect = DIALECTS[self.version]
        self.year, self.month, self.day = data[1], data[2], data[3]
        self.count = struct.unpack_from("<I", data, 4)[0]
        self.header_length, self.record_length = struct.unpack_from("<HH", data, 8)
        self.ldid = data[29]
        self.driver = ""
        self.fields = self._descriptors()
        # Back to back after the deletion flag, in stored order.
        offset = 1
        for f in self.fields:
            f.offset = offset
            offset += f.length
        if self.dialect == "Visual FoxPro":
            bit = 0
            for f in self.fields:
                if f.letter in "VQ":
                    f.var_bit, bit = bit, bit + 1
                if f.flags & 0x02:
                    f.null_bit, bit = bit, bit + 1
        self.null_flags = next((f for f in self.fields if self.dialect == "Visual FoxPro" and
                                f.letter == "0"), None)
        self.shown = [f for f in self.fields if not self.hidden(f)]
        self.hidden_fields = [f for f in self.fields if self.hidden(f)]

    def _descriptors(self):
        data = self.data
        fields = []
        if self.dialect is None:
            # The design's count: (header length - 33) div 32, no terminator read.
            for k in range(max(0, (self.header_length - 33) // 32)):
                d = data[32 + 32 * k:64 + 32 * k]
                fields.append(Field(d[:11].split(b"\0")[0], chr(d[11]), d[16], d[17], 0))
        elif self.dialect == "dBASE 7":
            self.driver = data[32:64].split(b"\0")[0].decode("ascii")
            at = 68
            while at < len(data) and data[at] != 0x0D:
                d = data[at:at + 48]
                fields.append(Field(d[:32].split(b"\0")[0], chr(d[32]), d[33], d[34], 0))
                at += 48
        else:
            at = 32
            while at < len(data) and data[at] != 0x0D:
                d = data[at:at + 32]
                letter = chr(d[11])
                length, decimals = d[16], d[17]
                # FoxPro keeps a C field's high length byte in its decimals.
                if self.dialect in FOXPRO and letter == "C":
                    length, decimals = d[16] + 256 * d[17], 0
                flags = d[18] if self.dialect == "Visual FoxPro" else 0
                fields.append(Field(d[:11].split(b"\0")[0], letter, length, decimals, flags))
                at += 32
        return fields

    def hidden(self, f):
        return self.dialect == "Visual FoxPro" and (f.letter == "0" or f.flags & 0x01)

    def record(self, n):
        """Record N (0-based), its deletion flag first."""
        at = self.header_length + n * self.record_length
        return self.data[at:at + self.record_length]

    def flag_bit(self, record, bit):
        """Bit BIT of the record's _NullFlags; a bit past its end is 0."""
        if bit is None or self.null_flags is None:
            return False
        f = self.null_flags
        flags = record[f.offset:f.offset + f.length]
        return bit // 8 < len(flags) and (flags[bit // 8] >> (bit % 8)) & 1 == 1


def memo_block(stored):
    """The block a memo pointer names: Visual FoxPro's 4 bytes, or digits."""
    if len(stored) == 4:
        return struct.unpack("<I", stored)[0]
    t = stored.strip(b" ")
    return int(t) if t.isdigit() else 0


class MemoFile:
    """The memo file beside a table: its name with .dbt or .fpt, any case."""

    def __init__(self, table):
        self.data = None
        self.fpt = table.dialect in FOXPRO
        self.dbt4 = table.dialect is not None and not self.fpt
        folder, leaf = os.path.split(table.path)
        want = os.path.splitext(leaf)[0].lower() + (".fpt" if self.fpt else ".dbt")
        for name in sorted(os.listdir(folder or ".")):
            path = os.path.join(folder, name)
            if name.lower() == want and os.path.isfile(path):
                self.data = open(path, "rb").read()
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
        """Memo BLOCK's bytes and whether they are text; None when it cannot
        be read (no file, past its end, inside its header, damaged)."""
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


def shortest(v):
    """The shortest text that reads back as V, in fixed or scientific
    notation, whichever is shorter (fixed on a tie)."""
    if v == 0:
        return "-0" if math.copysign(1, v) < 0 else "0"
    sign, digits, exp = decimal.Decimal(repr(v)).as_tuple()
    digits = "".join(map(str, digits)).lstrip("0")
    while digits.endswith("0"):
        digits = digits[:-1]
        exp += 1
    # The value is 0.DIGITS x 10^point.
    point = len(digits) + exp
    if exp >= 0:
        fixed = digits + "0" * exp
    elif point > 0:
        fixed = digits[:point] + "." + digits[point:]
    else:
        fixed = "0." + "0" * -point + digits
    e = point - 1
    sci = digits[0] + ("." + digits[1:] if len(digits) > 1 else "") + "e%s%02d" % (
        "-" if e < 0 else "+", abs(e))
    return ("-" if sign else "") + (fixed if len(fixed) <= len(sci) else sci)


def double_text(v, decimals):
    """A double with its decimals when it has some (and they fit in 24
    characters), else the shortest text; NaN, Inf, -Inf."""
    if math.isnan(v):
        return "NaN"
    if math.isinf(v):
        return "-Inf" if v < 0 else "Inf"
    if decimals > 0:
        text = "%.*f" % (decimals, v)
        if len(text) <= 24:
            return text
    return shortest(v)


def flipped_double(b):
    """dBASE 7's O: big-endian, the sign bit set on positive numbers, every
    bit inverted on negative ones."""
    bits = struct.unpack(">Q", b)[0]
    bits = bits & ~(1 << 63) if bits >> 63 else ~bits & (2 ** 64 - 1)
    return struct.unpack("<d", struct.pack("<Q", bits))[0]


def currency_text(v):
    return ("-" if v < 0 else "") + "%d.%04d" % (abs(v) // 10000, abs(v) % 10000)


def date_time(day_ordinal, ms):
    """The date and the seconds since midnight, to the nearest second; None
    outside the years 1 to 9999."""
    seconds = (ms + 500) // 1000
    if seconds == 86400:
        seconds = 0
        day_ordinal += 1
    if day_ordinal < 1 or day_ordinal > datetime.date.max.toordinal():
        return None
    return datetime.date.fromordinal(day_ordinal), seconds


def decode_date_time(letter, b):
    """A T (Visual FoxPro) or @ (dBASE 7) value: "empty", None when it
    cannot be decoded, else (date, seconds)."""
    if b == bytes(8) or b == b" " * 8:
        return "empty"
    if letter == "T":
        day, ms = struct.unpack("<ii", b)
        if not 0 <= ms < MS_PER_DAY:
            return None
        return date_time(day - JDN_OF_ORDINAL_0, ms)
    v = struct.unpack(">d", b)[0]
    if not 0 <= v < 4.0e14:
        return None
    total = int(math.floor(v + 0.5))
    return date_time(total // MS_PER_DAY, total % MS_PER_DAY)
