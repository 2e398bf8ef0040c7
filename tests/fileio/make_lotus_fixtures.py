#!/usr/bin/python3
"""Writes the worksheet fixtures of the Lotus exchange tests record by record,
independently of the program's writer: data/formulas.wk1 and data/formulas.wks
hold labels of every prefix, integers, numbers in several formats, a range
name, a column width and formulas (with their cached values) over them;
data/formulas.wk3 holds the like on three sheets in WK3 records (10-byte
reals, SMALLNUMs, WK3 formula code, 0.1 and 1/3 written exactly).

    tests/fileio/make_lotus_fixtures.py tests/fileio/data
"""
import struct
import sys


def record(opcode, body):
    return struct.pack("<HH", opcode, len(body)) + body


def rel(target, base):
    d = target - base
    return (d & 0xFFFF) & ~0x4000 if d < 0 else d | 0x8000


class Formula:
    """Byte code at a cell (column, row 0-based)."""

    def __init__(self, column, row):
        self.column, self.row, self.code = column, row, b""

    def cell(self, column, row, absolute=False):
        c, r = (column, row) if absolute else (rel(column, self.column), rel(row, self.row))
        self.code += struct.pack("<BHH", 1, c, r)
        return self

    def range(self, c1, r1, c2, r2):
        self.code += struct.pack("<BHHHH", 2, rel(c1, self.column), rel(r1, self.row),
                                 rel(c2, self.column), rel(r2, self.row))
        return self

    def integer(self, value):
        self.code += struct.pack("<Bh", 5, value)
        return self

    def number(self, value):
        self.code += struct.pack("<Bd", 0, value)
        return self

    def op(self, *codes):
        self.code += bytes(codes)
        return self

    def body(self, cached, fmt=0x7F):
        code = self.code + b"\x03"
        return struct.pack("<BHHdH", fmt, self.column, self.row, cached, len(code)) + code


def cell_head(fmt, column, row):
    return struct.pack("<BHH", fmt, column, row)


def label(column, row, text):
    return record(15, cell_head(0x7F, column, row) + text.encode("ascii") + b"\0")


def worksheet(version):
    out = record(0, struct.pack("<H", version))
    out += record(8, struct.pack("<HB", 0, 12))
    out += record(11, b"QTY".ljust(16, b"\0") + struct.pack("<HHHH", 1, 1, 1, 2))
    out += label(0, 0, "'Item") + label(1, 0, '"Qty') + label(2, 0, "^Price")
    out += label(0, 1, "'apple") + record(13, cell_head(0x7F, 1, 1) + struct.pack("<h", 3))
    out += record(14, cell_head(0x22, 2, 1) + struct.pack("<d", 1.25))
    out += label(0, 2, "'pear") + record(13, cell_head(0x7F, 1, 2) + struct.pack("<h", 5))
    out += record(14, cell_head(0x22, 2, 2) + struct.pack("<d", 0.75))
    out += label(0, 3, "'total")
    # @SUM(B2..B3), B2*C2+B3*C3
    out += record(16, Formula(1, 3).range(1, 1, 1, 2).op(80, 1).body(8))
    out += record(16, Formula(2, 3).cell(1, 1).cell(2, 1).op(11).cell(1, 2).cell(2, 2).op(11, 9).body(7.5, 0x22))
    # @IF(B2>B3,1,2), (B2+B3)/2^2, -$C$2
    out += record(16, Formula(0, 4).cell(1, 1).cell(1, 2).op(19).integer(1).integer(2).op(59).body(2))
    out += record(16, Formula(1, 4).cell(1, 1).cell(1, 2).op(9, 4).integer(2).integer(2).op(13, 12).body(2))
    out += record(16, Formula(2, 4).cell(2, 1, absolute=True).op(8).body(-1.25, 0x02))
    # @AVG(B2..B3), @SQRT(16)+@MOD(7,3)-@INT(2.5), @SUM(QTY)*0.5
    out += record(16, Formula(0, 5).range(1, 1, 1, 2).op(81, 1).body(4))
    out += record(16, Formula(1, 5).integer(16).op(35).integer(7).integer(3).op(47, 9).number(2.5).op(34, 10)
                  .body(3))
    out += record(16, Formula(2, 5).range(1, 1, 1, 2).op(80, 1).number(0.5).op(11).body(4))
    out += record(1, b"")
    return out


def real10(value):
    """The 80-bit extended form of a double, exactly."""
    if value == 0:
        return bytes(10)
    import math
    m, e = math.frexp(abs(value))
    mantissa = int(m * 2 ** 64)
    return struct.pack("<QH", mantissa, (e - 1 + 16383) | (0x8000 if value < 0 else 0))


def wk3_cell(opcode, sheet, row, column, rest):
    return record(opcode, struct.pack("<HBB", row, sheet, column) + rest)


def wk3_ref(sheet, row, column):
    return struct.pack("<BHBB", 3, row, sheet, column)


def wk3_workbook():
    bof = bytearray(26)
    bof[0:4] = struct.pack("<HH", 0x1000, 4)
    bof[10] = 2
    out = record(0, bytes(bof))
    out += record(7, bytes(4) + bytes([1, 14]))
    out += wk3_cell(22, 0, 0, 0, b"'Item\0") + wk3_cell(22, 0, 0, 1, b'"Qty\0') + wk3_cell(22, 0, 0, 2, b"^Price\0")
    out += wk3_cell(22, 0, 1, 0, b"'apple\0") + wk3_cell(24, 0, 1, 1, struct.pack("<H", 3 << 1))
    out += wk3_cell(23, 0, 1, 2, real10(1.25))
    out += wk3_cell(22, 0, 2, 0, b"'pear\0") + wk3_cell(24, 0, 2, 1, struct.pack("<H", 0x0035))
    out += wk3_cell(23, 0, 2, 2, real10(0.1))
    out += wk3_cell(23, 0, 3, 1, real10(1 / 3))
    # @SUM(B2..B4), B2*C2+B3*C3, @IF(B2>B3,1,2), (B2+B3)/2^2
    rref = struct.pack("<BBHBBHBB", 2, 0x1B, 1, 0, 1, 3, 0, 1)
    formulas = [
        (0, 4, rref + bytes([80, 1]), 3 + 0.15 + 1 / 3),
        (1, 4, wk3_ref(0, 1, 1) + wk3_ref(0, 1, 2) + bytes([17]) + wk3_ref(0, 2, 1) + wk3_ref(0, 2, 2)
         + bytes([17, 15]), 3 * 1.25 + 0.15 * 0.1),
        (2, 4, wk3_ref(0, 1, 1) + wk3_ref(0, 2, 1) + bytes([25]) + b"\x00" + real10(1) + b"\x00" + real10(2)
         + bytes([59]), 1),
        (3, 4, wk3_ref(0, 1, 1) + wk3_ref(0, 2, 1) + bytes([15, 4]) + b"\x05" + struct.pack("<H", 4) + b"\x05"
         + struct.pack("<H", 4) + bytes([19, 18]), (3 + 0.15) / 4),
        # 0.1 + 1/3 as constants in the code
        (4, 4, b"\x00" + real10(0.1) + b"\x00" + real10(1 / 3) + bytes([15]), 0.1 + 1 / 3),
    ]
    for column, row, code, cached in formulas:
        out += wk3_cell(25, 0, row, column, real10(cached) + code + b"\x03")
    out += wk3_cell(22, 1, 0, 0, b"'second\0") + wk3_cell(23, 1, 1, 0, real10(2.5))
    out += wk3_cell(25, 1, 2, 0, real10(7.5) + wk3_ref(0, 1, 0) + b"\x00" + real10(3) + bytes([17, 3]))
    out += wk3_cell(22, 2, 0, 1, b"^third\0") + wk3_cell(23, 2, 4, 3, real10(1e300))
    out += record(1, b"")
    return out


if __name__ == "__main__":
    folder = sys.argv[1]
    for name, version in (("formulas.wk1", 0x0406), ("formulas.wks", 0x0404)):
        with open(f"{folder}/{name}", "wb") as f:
            f.write(worksheet(version))
    with open(f"{folder}/formulas.wk3", "wb") as f:
        f.write(wk3_workbook())
