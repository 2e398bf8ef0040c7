#!/usr/bin/python3
"""Writes the worksheet fixtures of the Lotus exchange tests record by record,
independently of the program's writer: data/formulas.wk1 and data/formulas.wks
hold labels of every prefix, integers, numbers in several formats, a range
name, a column width and formulas (with their cached values) over them.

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


if __name__ == "__main__":
    folder = sys.argv[1]
    for name, version in (("formulas.wk1", 0x0406), ("formulas.wks", 0x0404)):
        with open(f"{folder}/{name}", "wb") as f:
            f.write(worksheet(version))
