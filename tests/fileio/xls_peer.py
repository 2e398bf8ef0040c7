#!/usr/bin/python3
"""Excel files of the peers, and what the peers read in Excel files.

make FOLDER        write the peer fixtures into FOLDER: Gnumeric's Excel 95
                   of a one-sheet workbook (small enough for the mini
                   stream), of a three-sheet workbook, of a workbook in
                   the 1904 date system, of Excel's calls of functions
                   that differ from the program's and of calls the program
                   lacks or reads as text, and the biff5 of npm's xlsx
                   package (skipped without node and npm)
dump FILE          every cell xlrd reads: sheet|row|column|kind|value, where
                   kind is n (number, %.15g), s (text, escaped), b, e or x
                   (empty cells with a format are not listed)
operators FILE     write Gnumeric's Excel 95 of Excel's "&" and comparisons
                   over operands of every kind (also written by make)
calls FILE         write Gnumeric's Excel 95 of Excel's calls of every
                   function the reader maps over arguments of every kind
                   (also written by make)
letters FILE       write Gnumeric's Excel 95 of a sheet of letters beyond ASCII
                   (code page 1252, with a euro sign)
texts FILE         in UTF-8, what xlrd reads of the texts of a file:
                   codepage|number, sheet|s|name, cell|s|r|c|text,
                   name|text, note|s|r|c|text
stream FILE NAME   the size and MD5 of a stream, as xlrd's compdoc reads it
md5 FILE           the size and MD5 of a file
dates FILE         the date system (datemode|0 or 1), then every date cell
                   as xlrd reads it in the file's system:
                   sheet|row|column|year|month|day|hour|minute|second
biff8 FILE         write a BIFF8 workbook (xlwt)
describe FILE      what xlrd reads of the look of a file: sheet|n|name,
                   name|text|first sheet|last sheet|row1|row2|col1|col2,
                   cell|s|r|c|kind|value|font|height|bold|italic|underline|
                   colour|format (colour as RRGGBB), col|s|c|width|hidden,
                   row|s|r|height|hidden
borders FILE       the line style of each side of each cell xlrd reads:
                   border|s|r|c|top|left|right|bottom (0 no line)
peers FILE         the cells Gnumeric (ssconvert: formulas from its XML,
                   values recalculated) and LibreOffice (soffice to fods)
                   read: peer|s|r|c|value|formula, formulas in one
                   spelling (upper case outside quotes, "!" sheet parts,
                   "," between arguments, numbers as %.15g)
recalc FILE        the values Gnumeric computes for every cell of a file
                   whose sheets start at A1 (ssconvert --recalc):
                   sheet|row|column|value
warnings FILE      what Gnumeric says while it reads the file (ssconvert's
                   messages), nothing for a file it reads without a word
values FILE [IMPORTER]
                   the values Gnumeric computes for every cell of a file
                   (ssconvert --recalc through the importer given, into its
                   Excel 95 file), with their kinds, as dump lists them
excel95 SPEC OUT   write Gnumeric's Excel 95 of the workbook the SPEC file
                   describes, its formulas in Excel's spelling computed by
                   Gnumeric (ssconvert --recalc); one line each:
                   sheet|NAME, then cell|ROW|COLUMN|KIND|VALUE of that sheet
                   (0-based; KIND n number, s text, f formula without its
                   "="), and name|NAME|DEFINITION (as "Data!$A$1:$A$5")
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

SMALL = """<?xml version="1.0" encoding="UTF-8"?>
<gnm:Workbook xmlns:gnm="http://www.gnumeric.org/v10.dtd">
  <gnm:SheetNameIndex><gnm:SheetName>Small</gnm:SheetName></gnm:SheetNameIndex>
  <gnm:Sheets>
    <gnm:Sheet>
      <gnm:Name>Small</gnm:Name>
      <gnm:MaxCol>3</gnm:MaxCol><gnm:MaxRow>5</gnm:MaxRow>
      <gnm:Cells>
        <gnm:Cell Row="0" Col="0" ValueType="60">Item</gnm:Cell>
        <gnm:Cell Row="0" Col="1" ValueType="60">Cost</gnm:Cell>
        <gnm:Cell Row="1" Col="0" ValueType="60">Pens</gnm:Cell>
        <gnm:Cell Row="1" Col="1" ValueType="40">2.5</gnm:Cell>
        <gnm:Cell Row="2" Col="0" ValueType="60">Ink</gnm:Cell>
        <gnm:Cell Row="2" Col="1" ValueType="40">-17</gnm:Cell>
        <gnm:Cell Row="3" Col="0" ValueType="60">Total</gnm:Cell>
        <gnm:Cell Row="3" Col="1">=SUM(B2:B3)</gnm:Cell>
        <gnm:Cell Row="4" Col="1">=B4*1.5+ROUND(B2,0)</gnm:Cell>
      </gnm:Cells>
    </gnm:Sheet>
  </gnm:Sheets>
</gnm:Workbook>
"""

STYLE = """<gnm:StyleRegion startCol="{c1}" startRow="{r1}" endCol="{c2}" endRow="{r2}">
  <gnm:Style HAlign="{halign}" VAlign="2" WrapText="0" ShrinkToFit="0" Rotation="0" Shade="{shade}" Indent="0"
   Locked="1" Hidden="0" Fore="{fore}" Back="{back}" PatternColor="0:0:0" Format="{format}">
    <gnm:Font Unit="{size}" Bold="{bold}" Italic="{italic}" Underline="{underline}" StrikeThrough="0" Script="0">{font}</gnm:Font>
    <gnm:StyleBorder>{border}</gnm:StyleBorder>
  </gnm:Style>
</gnm:StyleRegion>
"""


def style(r1, c1, r2, c2, halign=1, shade=0, fore="0:0:0", back="FFFF:FFFF:FFFF", format="General", size=10,
          bold=0, italic=0, underline=0, font="Arial", border=""):
    return STYLE.format(**locals())


def cell(row, col, value):
    if isinstance(value, str) and value.startswith("="):
        return '<gnm:Cell Row="%d" Col="%d">%s</gnm:Cell>' % (row, col, value.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;"))
    if isinstance(value, str):
        return '<gnm:Cell Row="%d" Col="%d" ValueType="60">%s</gnm:Cell>' % (row, col, value.replace("&", "&amp;").replace("<", "&lt;"))
    return '<gnm:Cell Row="%d" Col="%d" ValueType="40">%r</gnm:Cell>' % (row, col, value)


def sheet(name, cells, styles="", cols="", rows=""):
    return ("<gnm:Sheet><gnm:Name>%s</gnm:Name><gnm:MaxCol>10</gnm:MaxCol><gnm:MaxRow>40</gnm:MaxRow>"
            '<gnm:Cols DefaultSizePts="48">%s</gnm:Cols><gnm:Rows DefaultSizePts="12.75">%s</gnm:Rows>'
            "<gnm:Styles>%s</gnm:Styles><gnm:Cells>%s</gnm:Cells></gnm:Sheet>"
            % (name, cols, rows, styles, "".join(cell(*c) for c in cells)))


# Data: numbers, texts and their looks. Calc: the functions whose Excel
# arguments the reader rewrites and references to the other sheets. Notes:
# a name used by formulas.
DATA = [
    (0, 0, "Month"), (0, 1, "Sales"), (0, 2, "Rate"), (0, 3, "Date"),
    (1, 0, "Jan"), (1, 1, 1250.5), (1, 2, 0.05), (1, 3, 36526),
    (2, 0, "Feb"), (2, 1, 980.25), (2, 2, 0.075), (2, 3, 36557),
    (3, 0, "Mar"), (3, 1, 1502), (3, 2, 0.1), (3, 3, 36586),
    (4, 0, "Apr"), (4, 1, -300), (4, 2, 0.125), (4, 3, 36617),
    (5, 0, "Total"), (5, 1, "=SUM(B2:B5)"), (5, 2, "=AVERAGE(C2:C5)"),
    (6, 0, "say \"hi\"\\ok"), (6, 1, "123"), (6, 2, "12a"),
    (7, 0, "-cashflow"), (7, 1, -1000), (7, 2, 300), (7, 3, 400), (7, 4, 500),
]
DATA_STYLES = (
    style(0, 0, 0, 3, halign=4, bold=1, size=12, font="Courier New", fore="FFFF:0:0",
          border='<gnm:Bottom Style="1" Color="0:0:0"/>') +
    style(1, 1, 5, 1, format="#,##0.00", italic=1, bold=1, shade=1, back="FFFF:FFFF:0") +
    style(1, 2, 5, 2, format="0.00%", font="Times New Roman", size=14) +
    style(1, 3, 4, 3, format="d-mmm-yy") +
    style(6, 0, 6, 0, halign=8, underline=1, border='<gnm:Top Style="2" Color="0:0:FFFF"/><gnm:Left Style="5" Color="0:0:0"/>')
)
DATA_COLS = '<gnm:ColInfo No="0" Unit="80"/><gnm:ColInfo No="1" Unit="120"/><gnm:ColInfo No="5" Unit="48" Hidden="1"/>'
DATA_ROWS = '<gnm:RowInfo No="9" Unit="12.75" Hidden="1"/><gnm:RowInfo No="10" Unit="30"/>'

CALC = [
    (0, 0, "=PV(0.05,10,-100)"), (0, 1, "=FV(0.05,10,-100)"), (0, 2, "=PMT(0.05,10,1000)"),
    (1, 0, "=IRR(Data!B8:E8)"), (1, 1, '=MID("spreadsheet",2,3)'), (1, 2, '=FIND("e","spreadsheet")'),
    (2, 0, "=COLUMN(C1)"), (2, 1, "=VLOOKUP(\"Feb\",Data!A2:B5,2)"), (2, 2, "=CHOOSE(2,10,20,30)"),
    (3, 0, "=Data!B2*2"), (3, 1, "=SUM(Data!B2:B5)"), (3, 2, "=SUM(Sales)"),
    (4, 0, "=IF(A4>2000,1,0)"), (4, 1, "=ROUND(Data!C3*100,1)"), (4, 2, "=MAX(Data!B2:B5)-MIN(Data!B2:B5)"),
    (5, 0, "=A1+B1*2-C1/4"), (5, 1, "=2^10"), (5, 2, '="ab"&"cd"'),
    (6, 0, "=HLOOKUP(\"Sales\",Data!A1:B5,3)"), (6, 1, "=LEN(\"four\")"), (6, 2, "=ABS(-7)+INT(2.7)+MOD(17,5)"),
    (7, 0, "=DAY(Data!D2)"), (7, 1, "=MONTH(Data!D3)"), (7, 2, "=YEAR(Data!D4)"),
]
NOTES = [(0, 0, "Names"), (1, 0, "=Total+1"), (2, 0, "=Total*2")]

THREE = """<?xml version="1.0" encoding="UTF-8"?>
<gnm:Workbook xmlns:gnm="http://www.gnumeric.org/v10.dtd">
  <gnm:SheetNameIndex><gnm:SheetName>Data</gnm:SheetName><gnm:SheetName>Calc</gnm:SheetName><gnm:SheetName>Notes</gnm:SheetName></gnm:SheetNameIndex>
  <gnm:Names>
    <gnm:Name><gnm:name>Sales</gnm:name><gnm:value>Data!$B$2:$B$5</gnm:value><gnm:position>A1</gnm:position></gnm:Name>
    <gnm:Name><gnm:name>Total</gnm:name><gnm:value>Data!$B$6</gnm:value><gnm:position>A1</gnm:position></gnm:Name>
  </gnm:Names>
  <gnm:Sheets>%s</gnm:Sheets>
</gnm:Workbook>
""" % (sheet("Data", DATA, DATA_STYLES, DATA_COLS, DATA_ROWS) + sheet("Calc", CALC) + sheet("Notes", NOTES))

LETTERS = """<?xml version="1.0" encoding="UTF-8"?>
<gnm:Workbook xmlns:gnm="http://www.gnumeric.org/v10.dtd">
  <gnm:SheetNameIndex><gnm:SheetName>St\u00e4dte</gnm:SheetName></gnm:SheetNameIndex>
  <gnm:Sheets>%s</gnm:Sheets>
</gnm:Workbook>
""" % sheet("St\u00e4dte", [(0, 0, "Z\u00fcrich"), (1, 0, "\u00c6r\u00f8 caf\u00e9"), (2, 0, '=A1&" Gr\u00f6\u00dfe"'),
                           (3, 0, "5 \u20ac")])

# Excel's own calls of the functions whose meaning differs from the
# program's function of the same name, over the numbers 1, 3, 7, 9, 12 (A),
# the numbers 2, 4, 5, 4, 5 (C) and the texts apple, Banana (D). The
# YEARFRAC of basis 0 and 1, TREND without new x and DEC2HEX with places
# have no equivalent: their cells keep the values Gnumeric stored.
FUNCTIONS = ([(r, 0, v) for r, v in enumerate([1, 3, 7, 9, 12])] +
             [(r, 2, v) for r, v in enumerate([2, 4, 5, 4, 5])] +
             [(r, 3, v) for r, v in enumerate(["apple", "Banana"])] + [(r, 1, f) for r, f in enumerate([
    "=INT(-2.5)", "=INT(2.5)", "=TRUNC(-2.5)", "=TRUNC(2.7)", "=MOD(-7,3)", "=MOD(7,-3)", "=MOD(7.5,2)",
    "=RATE(10,0,-100,200)", "=RATE(2,0,100,-50)", "=MATCH(8,A1:A5)", "=MATCH(7,A1:A5)",
    "=FIXED(1234.567,2,TRUE)", "=AND(1,3)", "=OR(0,-2)", "=NOT(2)", "=AND(A1,A2)",
    "=INT(A3/2)", "=MOD(-A3,A2)+1",
    "=TREND(C1:C5,A1:A5,7)", "=TREND(A1:A5,C1:C5,-2.5)",
    "=WORKDAY(DATE(2024,3,1),2)", "=WORKDAY(DATE(2024,3,4),-1)", "=WORKDAY(DATE(2024,3,2),0)",
    "=WORKDAY(DATE(2024,3,2)+0.5,0.7)", "=WORKDAY(DATE(2024,3,1),A1)", "=WORKDAY(DATE(2024,3,1),-A2)",
    "=WORKDAY(DATE(2024,3,3),A1-1)",
    "=YEARFRAC(DATE(2024,1,1),DATE(2024,7,1),3)", "=YEARFRAC(DATE(2024,7,1),DATE(2024,1,31),2)",
    "=HEX2DEC(\"FFFFFFFF\")", "=HEX2DEC(\"ff\")", "=DEC2HEX(255)", "=DEC2HEX(-1)", "=DEC2HEX(-A2)",
    "=DEC2HEX(A5*300000000)",
    "=6&3", "=A1&A2&\"x\"", "=D1&D2", "=\"B\"=\"b\"", "=D1=\"APPLE\"", "=D2<>\"banana\"", "=D1=A1",
    "=YEARFRAC(DATE(2024,1,31),DATE(2024,2,29))", "=YEARFRAC(DATE(2023,6,1),DATE(2024,6,1),1)",
    "=TREND(C1:C5)", "=DEC2HEX(255,4)",
])])
FUNCTIONS_BOOK = """<?xml version="1.0" encoding="UTF-8"?>
<gnm:Workbook xmlns:gnm="http://www.gnumeric.org/v10.dtd">
  <gnm:SheetNameIndex><gnm:SheetName>Calls</gnm:SheetName></gnm:SheetNameIndex>
  <gnm:Sheets>%s</gnm:Sheets>
</gnm:Workbook>
""" % sheet("Calls", FUNCTIONS)

# Functions the program lacks or reads otherwise beside two it computes:
# data in B1:D4, the calls in column F.
LACKING = [(r, c, float(4 * r + c)) for r in range(4) for c in range(1, 4)] + [(r, 5, f) for r, f in enumerate([
    "=COUNT(B1:D4)", "=TRUNC(3.14159,2)", '=TEXT(1234.5,"0.00")', '=COUNTIF(B1:D4,">6")', "=SUM(B1:D4)",
    "=ROUND(3.14159,2)",
])]
LACKING_BOOK = """<?xml version="1.0" encoding="UTF-8"?>
<gnm:Workbook xmlns:gnm="http://www.gnumeric.org/v10.dtd">
  <gnm:SheetNameIndex><gnm:SheetName>Lacking</gnm:SheetName></gnm:SheetNameIndex>
  <gnm:Sheets>%s</gnm:Sheets>
</gnm:Workbook>
""" % sheet("Lacking", LACKING)

# Excel's "&" and comparisons over operands of every kind: texts in varied
# case and with a trailing blank, numbers, an empty cell, formulas that
# compute a text and a number, literal texts and numbers. Column F: the
# cases named in the tests; column G: every operator between every two
# operands, then joins of two to four operands, some inside an IF, drawn
# with a fixed seed.
OPERANDS = [(0, 0, 1), (1, 0, -2.5), (2, 0, 0), (0, 2, "abc"), (1, 2, "ABC"), (2, 2, "Hello wORLD-wide"),
            (3, 2, "abc "), (0, 3, '=C3&"!"'), (1, 3, "=A1*2")]
OPERAND_TEXTS = ["C1", "C2", "C3", "C4", "A1", "A2", "A3", "E1", "D1", "D2", '"b"', "1"]
COMPARISONS = ["=", "<>", "<", ">", "<=", ">="]
NAMED_OPERATIONS = ["=C1=C2", "=C1<>C2", "=C1<C3", "=C1<A1", "=A1>C1", '=C1&"-"&A2', "=C3&D2",
                    '=IF(C1<A1,"yes","no")']


def operators_book():
    import random
    draw = random.Random(66)
    grid = ["=%s%s%s" % (a, op, b) for a in OPERAND_TEXTS for b in OPERAND_TEXTS for op in ["&"] + COMPARISONS]
    for _ in range(100):
        joined = "&".join(draw.choice(OPERAND_TEXTS) for _ in range(draw.randint(2, 4)))
        if draw.random() < 0.3:
            joined = "IF(%s%s%s,%s,%s)" % (draw.choice(OPERAND_TEXTS), draw.choice(COMPARISONS),
                                           draw.choice(OPERAND_TEXTS), joined, draw.choice(OPERAND_TEXTS))
        grid.append("=" + joined)
    cells = (OPERANDS + [(r, 5, f) for r, f in enumerate(NAMED_OPERATIONS)] +
             [(r, 6, f) for r, f in enumerate(grid)])
    return """<?xml version="1.0" encoding="UTF-8"?>
<gnm:Workbook xmlns:gnm="http://www.gnumeric.org/v10.dtd">
  <gnm:SheetNameIndex><gnm:SheetName>Operators</gnm:SheetName></gnm:SheetNameIndex>
  <gnm:Sheets>%s</gnm:Sheets>
</gnm:Workbook>
""" % sheet("Operators", cells).replace("<gnm:MaxRow>40</gnm:MaxRow>", "<gnm:MaxRow>%d</gnm:MaxRow>" % len(grid))


# Excel's calls of every function the reader maps, each argument drawn with
# a fixed seed from kinds: numbers (0, 1, 2, -1, 0.7, halves, tiny and
# huge, in cells), texts in varied case (in cells and written, "" and
# texts that spell numbers), an empty cell, counts and places, dates on
# weekdays, weekends and month ends, truth values, ranges of numbers and
# of mixed cells. Column L: the cases named in the tests; column M: the
# grid. Data: A1:A5 1 3 7 9 12, B1:B5 cash flows, C1:C5 texts, D1:D5
# numbers with repeats, E1:E5 empty, F1:G2 a matrix, H1:H2 holidays, A7:E8
# a row table, I1:J5 a sorted column table.
CALL_DATA = ([(r, 0, v) for r, v in enumerate([1, 3, 7, 9, 12])] +
             [(r, 1, v) for r, v in enumerate([-100, 30, 40, 50, 60])] +
             [(r, 2, v) for r, v in enumerate(["abc", "ABC", "Hello wORLD-wide 2nd", "apple", "Zeta"])] +
             [(r, 3, v) for r, v in enumerate([2, 4, 5, 4, 5])] +
             [(0, 5, 4), (0, 6, 7), (1, 5, 2), (1, 6, 6), (0, 7, 45355), (1, 7, 45358)] +
             [(6, c, 10.0 * (c + 1)) for c in range(5)] +
             [(7, c, v) for c, v in enumerate(["apple", "banana", "cherry", "date", "fig"])] +
             [(r, 8, v) for r, v in enumerate(["apple", "banana", "cherry", "date", "fig"])] +
             [(r, 9, float(r + 1)) for r in range(5)])
CALL_KINDS = {
    "N": ["0", "1", "2", "-1", "0.7", "2.5", "-2.5", "12", "1E-10", "1E10", "A2", "B1"],
    "T": ["C1", "C2", "C3", '"abc"', '""', '"12"', '"1,234"'],
    "E": ["E1"],
    "P": ["0", "1", "2", "3", "2.7", "A1"],
    "S": ['"spreadsheet"', "C3", "12345", "E1"],
    "D": ["45355", "45351", "45352", "45353", "45382", "45351.75", "H2"],
    "R": ["A1:A5", "B1:B5", "D1:D5"],
    "X": ["A1:C5", "C1:C5", "E1:E5", "A1:E1"],
    "L": ["1", "0", "2", "0.7", "-1", "TRUE", "FALSE", "E1", "C1", "A1"],
}
CALL_KINDS["M"] = CALL_KINDS["N"] + CALL_KINDS["T"] + CALL_KINDS["E"]
# Each call: argument pools, a kind's letter or the choices themselves.
CALL_SHAPES = [(f, ["M"]) for f in [
    "SIN", "COS", "TAN", "ATAN", "SQRT", "EXP", "LN", "LOG10", "ABS", "INT", "TRUNC", "SINH", "COSH", "TANH",
    "ASINH", "ATANH", "ACOSH", "ASIN", "ACOS", "RADIANS", "DEGREES", "GAMMALN", "LEN", "LOWER", "UPPER", "PROPER",
    "TRIM", "CLEAN", "CODE", "VALUE", "T", "ISNUMBER", "ISTEXT", "ISERROR", "NOT", "ERF", "ERFC", "SQRTPI",
    "LOG"]] + [
    ("FACT", [["0", "1", "5", "A1", "12"]]), ("N", [["N", "E", "C1", "C3", '"abc"', '""']]),
    ("LOG", ["N", ["2", "10", "0.5", "A2"]]), ("ATAN2", ["N", "N"]), ("MOD", ["N", "N"]), ("POWER", ["N", "N"]),
    ("QUOTIENT", ["N", "N"]), ("ROUND", ["N", ["0", "1", "2", "-1", "-2", "2.7"]]),
    ("LEFT", ["S"]), ("RIGHT", ["S"]), ("LEFT", ["S", "P"]), ("RIGHT", ["S", "P"]), ("MID", ["S", "P", "P"]),
    ("REPT", ["S", "P"]), ("EXACT", ["M", "M"]), ("REPLACE", ["S", "P", "P", "T"]), ("FIND", ["T", "S"]),
    ("FIND", ["T", "S", "P"]), ("CHAR", ["P"]), ("FIXED", ["N"]), ("FIXED", ["N", "P"]),
    ("FIXED", ["N", "P", "L"]), ("CONCATENATE", ["M", "M"]),
    ("AND", ["L", "L"]), ("OR", ["L", "L"]), ("AND", ["R"]), ("AND", ["X"]), ("OR", ["X"]),
    ("IF", ["L", "T", "N"]), ("ISNUMBER", ["R"]),
] + [(f, [k]) for f in ["SUM", "AVERAGE", "MIN", "MAX", "STDEV", "STDEVP", "VAR", "VARP", "PRODUCT", "MEDIAN",
                        "COUNTA", "DEVSQ", "GEOMEAN", "HARMEAN", "MODE"] for k in ("R", "X")] + [
    ("SUM", ["R", ["3", "E1", "C1", "A2"]]), ("PRODUCT", [["C1", "E1", "A2", "C1:C5"], ["E1", "C2"]]),
    ("PV", [["0.05", "0", "-0.5"], ["10", "2.5", "0"], ["-100", "100", "E1"]]),
    ("FV", [["0.05", "0", "-0.5"], ["10", "2.5", "0"], ["-100", "100", "E1"]]),
    ("PMT", [["0.05", "0", "-0.5"], ["10", "2.5", "0"], ["-1000", "1000", "E1"]]),
    ("PV", [["0.05", "0"], ["10"], ["-100"], ["1000", "0"], ["0", "1"]]),
    ("RATE", [["12", "10", "1"], ["-100", "0", "100"], ["1000", "-1000", "100"]]),
    ("RATE", [["10", "1"], ["0"], ["-100", "100"], ["200", "-200"]]),
    ("RATE", [["10"], ["0", "-10"], ["-100"], ["200"], ["0", "1"]]),
    ("NPV", [["0.1", "0", "-0.5"], ["R", "X"]]), ("NPV", [["0.1"], ["100"], ["200"]]), ("IRR", [["R", "X"]]),
    ("IRR", [["B1:B5"], ["0.1", "-0.5"]]),
    ("SLN", [["1000", "100"], ["100", "1000"], ["9", "2.5"]]), ("SYD", [["1000"], ["100"], ["9"], ["1", "9", "2.5"]]),
    ("DDB", [["1000"], ["100"], ["5", "2.5"], ["1", "5", "1.5"]]), ("DDB", [["1000"], ["100"], ["5"], ["1"], ["2", "1.5"]]),
    ("DATE", [["2024", "24", "99", "1999", "A3"], ["1", "12", "13", "2.5"], ["1", "31", "0"]]),
] + [(f, ["D"]) for f in ["DAY", "MONTH", "YEAR", "WEEKDAY", "HOUR", "MINUTE", "SECOND"]] + [
    ("TIME", [["0", "12", "23", "25"], ["0", "30", "61"], ["0", "15"]]),
    ("EDATE", ["D", ["1", "-1", "0", "13", "1.7"]]), ("EOMONTH", ["D", ["1", "-1", "0", "13", "1.7"]]),
    ("NETWORKDAYS", [["45351", "45352"], ["45355", "45382", "45400"]]),
    ("NETWORKDAYS", [["45351"], ["45400"], ["H1:H2", "H1"]]),
    ("WORKDAY", ["D", ["1", "-1", "0", "10", "2.7", "-0.5"]]), ("WORKDAY", ["D", ["3", "-2"], ["H1:H2"]]),
    ("YEARFRAC", ["D", "D"]), ("YEARFRAC", ["D", "D", ["0", "1", "2", "3", "4"]]),
    ("DATEVALUE", [['"2024-03-04"', '"2000-02-29"', "C1"]]), ("TIMEVALUE", [['"12:30"', '"23:59:59"', "C1"]]),
    ("VLOOKUP", [["5", "7", "0", "13"], ["A1:D5"], ["1", "2", "2.5", "5"]]),
    ("VLOOKUP", [['"banana"', '"cat"', '"Apple"'], ["I1:J5"], ["2"]]),
    ("VLOOKUP", [["7", "8"], ["A1:D5"], ["2"], ["TRUE", "FALSE", "0"]]),
    ("HLOOKUP", [["25", "30", "5"], ["A7:E8"], ["1", "2"]]),
    ("MATCH", [["7", "8", "0", "13"], ["A1:A5"]]), ("MATCH", [["7", "8", "13"], ["A1:A5"], ["1", "0", "2"]]),
    ("MATCH", [['"cherry"', '"ch*"'], ["I1:I5"], ["0"]]),
    ("CHOOSE", [["1", "2", "3", "0", "4", "2.7"], ['"a"'], ["2"], ["C1"]]), ("INDIRECT", [['"A2"', '"C1"']]),
    ("ROW", [["A1", "C3:D5"]]), ("COLUMN", [["A1", "C3:D5"]]), ("ROWS", [["A1:D5"]]), ("COLUMNS", [["A1:D5"]]),
    ("LARGE", ["R", ["1", "2", "5", "6", "2.5", "A2"]]), ("SMALL", ["R", ["1", "2", "5", "6", "2.5", "A2"]]),
    ("PERCENTILE", ["R", ["0", "0.25", "0.3", "1"]]), ("QUARTILE", ["R", ["0", "1", "2", "3", "4"]]),
    ("PERCENTRANK", ["R", ["7", "4", "2.5", "8"]]), ("PERCENTRANK", [["A1:A5"], ["2.5", "8"], ["1", "3", "15"]]),
    ("RANK", [["7", "3", "12"], ["A1:A5"]]), ("RANK", [["7", "5"], ["D1:D5"], ["0", "1"]]),
    ("PERMUT", [["5", "3"], ["2", "0", "3"]]), ("FORECAST", [["5", "0"], ["B1:B5", "D1:D5"], ["A1:A5"]]),
    ("CORREL", [["A1:A5"], ["B1:B5", "D1:D5"]]), ("PEARSON", [["A1:A5"], ["B1:B5", "D1:D5"]]),
    ("FTEST", [["A1:A5"], ["B1:B5", "D1:D5"]]), ("TTEST", [["A1:A5"], ["B1:B5"], ["1", "2"], ["1", "2"]]),
    ("SUMPRODUCT", [["A1:A5", "B1:B5"]]), ("SUMPRODUCT", [["A1:A5"], ["D1:D5", "B1:B5"]]), ("MDETERM", [["F1:G2"]]),
    ("HEX2DEC", [['"ff"', '"FFFFFFFF"', '"7fffffff"', '"FFFFFFFFFF"', '"0"']]),
    ("DEC2HEX", [["255", "-1", "0", "2.7", "4294967296", "2147483648", "A2"]]),
    ("PI", []), ("TRUE", []), ("FALSE", []),
]
# The cases the tests name: the two calls, Excel forms the reader
# turns into formulas of the program's, and one of each kind of argument
# where Gnumeric computes otherwise than Excel does (the program reads
# Excel's meaning there).
NAMED_CALLS = ["=RATE(12,-100,1000)", "=FIXED(1234.567,1)", "=FIXED(1234.567,2,TRUE)", "=FIXED(0.5,0,TRUE)",
               "=LOG(8,2)", "=LEFT(\"abc\")", "=SUMPRODUCT(A1:A5)", "=PERCENTRANK(A1:A5,4)", "=DATE(A3,1,1)",
               "=LARGE(A1:A5,A2+0.5)", "=AND(A1:A5)", "=OR(A1:A5)", "=ISNUMBER(E1)", "=PROPER(C3)",
               # Gnumeric's own: booleans typed into SUM are counted by
               # Excel; an empty cell is 0 (not a left-out argument);
               # NETWORKDAYS backward counts negative; FACT truncates; N
               # of a text is 0.
               "=SUM(TRUE,3)", "=FIXED(1234.567,E1)", "=NETWORKDAYS(45355,45351)", "=FACT(2.5)", '=N("12")']


def calls_book():
    import itertools
    import random
    draw = random.Random(66)
    calls = []
    for name, pools in CALL_SHAPES:
        choices = [CALL_KINDS[p] if isinstance(p, str) else [c for q in p for c in CALL_KINDS.get(q, [q])]
                   for p in pools]
        combos = list(itertools.product(*choices))
        if len(combos) > 12:
            combos = draw.sample(combos, 12)
        calls += ["=%s(%s)" % (name, ",".join(c)) for c in combos]
    cells = (CALL_DATA + [(r, 11, f) for r, f in enumerate(NAMED_CALLS)] + [(r, 12, f) for r, f in enumerate(calls)])
    return """<?xml version="1.0" encoding="UTF-8"?>
<gnm:Workbook xmlns:gnm="http://www.gnumeric.org/v10.dtd">
  <gnm:SheetNameIndex><gnm:SheetName>Calls</gnm:SheetName></gnm:SheetNameIndex>
  <gnm:Sheets>%s</gnm:Sheets>
</gnm:Workbook>
""" % sheet("Calls", cells).replace("<gnm:MaxRow>40</gnm:MaxRow>", "<gnm:MaxRow>%d</gnm:MaxRow>" % len(calls)).replace(
        "<gnm:MaxCol>10</gnm:MaxCol>", "<gnm:MaxCol>13</gnm:MaxCol>")


# Days counted from 1904: dates in several formats, times, a date with a
# time, a plain number, and formulas over a date.
DATES_1904 = [
    (0, 0, 35000), (0, 1, 0.75), (0, 2, 1234.5), (0, 3, 36000.5),
    (1, 0, 0), (1, 1, 0.5), (1, 2, "=A1+1"), (1, 3, 36000),
    (2, 0, 1), (2, 1, 40000.25), (2, 2, "=DATE(2000,1,1)"), (2, 3, 2000),
]
DATES_1904_STYLES = (
    style(0, 0, 2, 0, format="yyyy-mm-dd") + style(0, 1, 1, 1, format="h:mm:ss") +
    style(2, 1, 2, 1, format="m/d/yy h:mm") + style(0, 3, 0, 3, format="d-mmm-yy h:mm") +
    style(1, 2, 2, 2, format="d-mmm-yy") + style(1, 3, 1, 3, format="mmm-yy")
)
DATES = """<?xml version="1.0" encoding="UTF-8"?>
<gnm:Workbook xmlns:gnm="http://www.gnumeric.org/v10.dtd">
  <gnm:Calculation ManualRecalc="0" EnableIteration="0" MaxIterations="100" IterationTolerance="0.001" DateConvention="Apple:1904"/>
  <gnm:SheetNameIndex><gnm:SheetName>Dates</gnm:SheetName></gnm:SheetNameIndex>
  <gnm:Sheets>%s</gnm:Sheets>
</gnm:Workbook>
""" % sheet("Dates", DATES_1904, DATES_1904_STYLES)

# npm's xlsx package writes BIFF5 itself: two sheets, a shared-looking
# column of formulas, a name.
SHEETJS = r"""
const XLSX = require('xlsx');
const wb = XLSX.utils.book_new();
const one = XLSX.utils.aoa_to_sheet([["Qty", "Price", "Amount"], [3, 1.25], [4, 2.5], [10, 0.1], ["note \"x\""]]);
one["C2"] = {t: "n", f: "A2*B2", v: 3.75};
one["C3"] = {t: "n", f: "A3*B3", v: 10};
one["C4"] = {t: "n", f: "A4*B4", v: 1};
one["C5"] = {t: "n", f: "SUM(C2:C4)", v: 14.75};
one["!ref"] = "A1:C5";
const two = XLSX.utils.aoa_to_sheet([[7, 8], [true, "x"]]);
two["C1"] = {t: "n", f: "A1+B1", v: 15};
two["!ref"] = "A1:C2";
XLSX.utils.book_append_sheet(wb, one, "First");
XLSX.utils.book_append_sheet(wb, two, "Second");
XLSX.writeFile(wb, process.argv[2], {bookType: "biff5"});
"""


def ssconvert(xml, out):
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "source.gnumeric")
        with open(source, "w", encoding="utf-8") as f:
            f.write(xml)
        subprocess.run(["ssconvert", "-T", "Gnumeric_Excel:excel_biff7", source, out], check=True,
                       stderr=subprocess.DEVNULL)


def make(folder):
    os.makedirs(folder, exist_ok=True)
    ssconvert(SMALL, os.path.join(folder, "gnumeric_small.xls"))
    ssconvert(THREE, os.path.join(folder, "gnumeric_three.xls"))
    ssconvert(LETTERS, os.path.join(folder, "gnumeric_letters.xls"))
    ssconvert(DATES, os.path.join(folder, "gnumeric_1904.xls"))
    ssconvert(FUNCTIONS_BOOK, os.path.join(folder, "gnumeric_functions.xls"))
    ssconvert(LACKING_BOOK, os.path.join(folder, "gnumeric_lacking.xls"))
    ssconvert(operators_book(), os.path.join(folder, "gnumeric_operators.xls"))
    ssconvert(calls_book(), os.path.join(folder, "gnumeric_calls.xls"))
    if shutil.which("node") and shutil.which("npm"):
        with tempfile.TemporaryDirectory() as tmp:
            subprocess.run(["npm", "install", "--silent", "--prefix", tmp, "xlsx@0.18.5"], check=True,
                           stdout=subprocess.DEVNULL)
            script = os.path.join(tmp, "write.js")
            with open(script, "w") as f:
                f.write(SHEETJS)
            subprocess.run(["node", script, os.path.join(os.path.abspath(folder), "sheetjs_biff5.xls")],
                           check=True, cwd=tmp)


def escaped(text):
    return text.replace("\\", "\\\\").replace("\n", "\\n").replace("|", "\\p")


def dump(path):
    import xlrd
    book = xlrd.open_workbook(path)
    for s in range(book.nsheets):
        sh = book.sheet_by_index(s)
        for r in range(sh.nrows):
            for c in range(sh.ncols):
                x = sh.cell(r, c)
                if x.ctype == xlrd.XL_CELL_EMPTY or x.ctype == xlrd.XL_CELL_BLANK:
                    continue
                if x.ctype in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
                    value = "n|%.15g" % x.value
                elif x.ctype == xlrd.XL_CELL_TEXT:
                    value = "s|" + escaped(x.value)
                elif x.ctype == xlrd.XL_CELL_BOOLEAN:
                    value = "b|%d" % x.value
                elif x.ctype == xlrd.XL_CELL_ERROR:
                    value = "e|%d" % x.value
                else:
                    value = "x|"
                print("%d|%d|%d|%s" % (s + 1, r + 1, c, value))


def texts(path):
    import xlrd
    sys.stdout.reconfigure(encoding="utf-8")
    book = xlrd.open_workbook(path)
    print("codepage|%s" % book.codepage)
    for s in range(book.nsheets):
        sh = book.sheet_by_index(s)
        print("sheet|%d|%s" % (s + 1, escaped(sh.name)))
        for r in range(sh.nrows):
            for c in range(sh.ncols):
                x = sh.cell(r, c)
                if x.ctype == xlrd.XL_CELL_TEXT:
                    print("cell|%d|%d|%d|%s" % (s + 1, r + 1, c, escaped(x.value)))
        for (r, c), note in sh.cell_note_map.items():
            print("note|%d|%d|%d|%s" % (s + 1, r + 1, c, escaped(note.text)))
    for name in book.name_obj_list:
        print("name|%s" % escaped(name.name))


def stream(path, name):
    from xlrd import compdoc
    with open(path, "rb") as f:
        data = f.read()
    doc = compdoc.CompDoc(data, logfile=open(os.devnull, "w"))
    found = doc.get_named_stream(name)
    if found is None:
        sys.exit("no stream " + name)
    print(len(found), hashlib.md5(found).hexdigest())


def md5(path):
    with open(path, "rb") as f:
        data = f.read()
    print(len(data), hashlib.md5(data).hexdigest())


def dates(path):
    import xlrd
    book = xlrd.open_workbook(path, logfile=open(os.devnull, "w"))
    print("datemode|%d" % book.datemode)
    for s in range(book.nsheets):
        sh = book.sheet_by_index(s)
        for r in range(sh.nrows):
            for c in range(sh.ncols):
                x = sh.cell(r, c)
                if x.ctype == xlrd.XL_CELL_DATE:
                    when = xlrd.xldate_as_tuple(x.value, book.datemode)
                    print("%d|%d|%d|%d|%d|%d|%d|%d|%d" % ((s + 1, r + 1, c) + when))


def biff8(path):
    import xlwt
    book = xlwt.Workbook()
    sh = book.add_sheet("Eight")
    sh.write(0, 0, 8)
    sh.write(0, 1, "later")
    book.save(path)


def describe(path):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True, ragged_rows=True, logfile=open(os.devnull, "w"))
    for s in range(book.nsheets):
        print("sheet|%d|%s" % (s + 1, escaped(book.sheet_by_index(s).name)))
    for name in book.name_obj_list:
        result = name.result
        if result is None or not result.value:
            print("name|%s|||||||" % escaped(name.name))
            continue
        ref = result.value[0]
        s1, s2, r1, r2, c1, c2 = ref.coords
        print("name|%s|%d|%d|%d|%d|%d|%d" % (escaped(name.name), s1 + 1, s2, r1 + 1, r2, c1, c2 - 1))
    for s in range(book.nsheets):
        sh = book.sheet_by_index(s)
        for r in range(sh.nrows):
            for c in range(sh.row_len(r)):
                x = sh.cell(r, c)
                if x.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    continue
                kind = "n" if x.ctype in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE) else "s" if x.ctype == xlrd.XL_CELL_TEXT else "x"
                value = "%.15g" % x.value if kind == "n" else escaped(str(x.value))
                xf = book.xf_list[sh.cell_xf_index(r, c)]
                font = book.font_list[xf.font_index]
                rgb = book.colour_map.get(font.colour_index)
                colour = "%02X%02X%02X" % rgb if rgb else ""
                fmt = book.format_map[xf.format_key].format_str if xf.format_key in book.format_map else ""
                print("cell|%d|%d|%d|%s|%s|%s|%d|%d|%d|%d|%s|%s" % (s + 1, r + 1, c, kind, value, font.name, font.height,
                      font.bold, font.italic, font.underline_type, colour, escaped(fmt)))
        for c, info in sorted(sh.colinfo_map.items()):
            print("col|%d|%d|%d|%d" % (s + 1, c, info.width, info.hidden))
        for r, info in sorted(sh.rowinfo_map.items()):
            print("row|%d|%d|%d|%d" % (s + 1, r + 1, info.height, info.hidden))


def borders(path):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True, ragged_rows=True, logfile=open(os.devnull, "w"))
    for s in range(book.nsheets):
        sh = book.sheet_by_index(s)
        for r in range(sh.nrows):
            for c in range(sh.row_len(r)):
                if sh.cell(r, c).ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    continue
                b = book.xf_list[sh.cell_xf_index(r, c)].border
                print("border|%d|%d|%d|%d|%d|%d|%d" % (s + 1, r + 1, c, b.top_line_style, b.left_line_style,
                      b.right_line_style, b.bottom_line_style))


def spelled(formula):
    """A formula text of a peer in one spelling."""
    import re
    if formula.startswith("of:"):
        formula = formula[3:]

        def reference(m):
            inner = m.group(1)
            parts = []
            for corner in inner.split(":"):
                sheet, _, cell = corner.rpartition(".")
                sheet = sheet.lstrip("$")
                parts.append((sheet + "!" if sheet else "") + cell)
            return ":".join(parts)
        formula = re.sub(r"\[([^\]]*)\]", reference, formula)
        formula = formula.replace(";", ",")
    out, quote = "", None
    for ch in formula:
        if quote:
            out += ch
            if ch == quote:
                quote = None
        elif ch in "\"'":
            quote = ch
            out += ch
        else:
            out += ch.upper()

    def number(m):
        return "%.15g" % float(m.group(0))
    pieces = re.split(r"(\"[^\"]*\"|'[^']*')", out)
    return "".join(p if p[:1] in "\"'" else re.sub(r"(?<![A-Z0-9$.])\d+\.\d+(?:E[+-]?\d+)?", number, p) for p in pieces)


def peers(path):
    import csv
    import gzip
    import xml.etree.ElementTree as ET
    with tempfile.TemporaryDirectory() as tmp:
        xml = os.path.join(tmp, "book.gnumeric")
        subprocess.run(["ssconvert", "-T", "Gnumeric_XmlIO:sax", path, xml], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        gnm = "{http://www.gnumeric.org/v10.dtd}"
        root = ET.parse(gzip.open(xml)).getroot()
        # A shared expression's text is given at its first cell only.
        formulas, corners = {}, {}
        sheets = list(root.iter(gnm + "Sheet"))
        for s, sheet in enumerate(sheets):
            for cell in sheet.iter(gnm + "Cell"):
                key = (s + 1, int(cell.get("Row")) + 1, int(cell.get("Col")))
                first = corners.get(s + 1, key[1:])
                corners[s + 1] = (min(first[0], key[1]), min(first[1], key[2]))
                text = cell.text or ""
                if cell.get("ExprID") and not text:
                    formulas[key] = "<shared>"
                elif text.startswith("=") and cell.get("ValueType") is None:
                    formulas[key] = text
        subprocess.run(["ssconvert", "--recalc", "-S", "-O", "format=raw separator=|", path,
                        os.path.join(tmp, "values.%n.txt")], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        # The text export starts at the sheet's first used row and column.
        for s in range(len(sheets)):
            top, left = corners.get(s + 1, (1, 0))
            with open(os.path.join(tmp, "values.%d.txt" % s), newline="") as f:
                for r, row in enumerate(csv.reader(f, delimiter="|")):
                    for c, value in enumerate(row):
                        key = (s + 1, r + top, c + left)
                        if value == "" and key not in formulas:
                            continue
                        print("gnumeric|%d|%d|%d|%s|%s" % (key + (escaped(value), escaped(spelled(formulas.get(key, ""))))))
        # A profile of its own: another office running does not take the
        # conversion over or lock it out.
        profile = "-env:UserInstallation=file://" + os.path.join(tmp, "profile")
        subprocess.run(["soffice", profile, "--headless", "--convert-to", "fods", "--outdir", tmp, path],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        fods = os.path.join(tmp, os.path.splitext(os.path.basename(path))[0] + ".fods")
        ns = {"table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
              "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
              "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0"}
        t = "{%s}" % ns["table"]
        o = "{%s}" % ns["office"]
        doc = ET.parse(fods).getroot()
        for s, table in enumerate(doc.iter(t + "table")):
            r = 0
            for row in table.iter(t + "table-row"):
                rows = int(row.get(t + "number-rows-repeated", "1"))
                c = 0
                for cell in row.findall(t + "table-cell"):
                    columns = int(cell.get(t + "number-columns-repeated", "1"))
                    kind = cell.get(o + "value-type")
                    formula = cell.get(t + "formula", "")
                    if kind or formula:
                        if kind in ("float", "percentage", "currency", "date", "time"):
                            value = cell.get(o + "value") or cell.get(o + "date-value") or cell.get(o + "time-value")
                        else:
                            value = "\n".join("".join(p.itertext()) for p in cell.findall("{%s}p" % ns["text"]))
                        print("calc|%d|%d|%d|%s|%s" % (s + 1, r + 1, c, escaped(value or ""),
                                                       escaped(spelled(formula) if formula else "")))
                    c += columns
                r += rows


def recalc(path):
    import csv
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(["ssconvert", "--recalc", "-S", "-O", "format=raw separator=|", path,
                        os.path.join(tmp, "values.%n.txt")], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        s = 0
        while os.path.exists(os.path.join(tmp, "values.%d.txt" % s)):
            with open(os.path.join(tmp, "values.%d.txt" % s), newline="", encoding="utf-8", errors="replace") as f:
                for r, row in enumerate(csv.reader(f, delimiter="|")):
                    for c, value in enumerate(row):
                        if value != "":
                            print("%d|%d|%d|%s" % (s + 1, r + 1, c, escaped(value)))
            s += 1


def warnings(path):
    with tempfile.TemporaryDirectory() as tmp:
        done = subprocess.run(["ssconvert", path, os.path.join(tmp, "out.csv")], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, check=False)
        sys.stdout.write(done.stdout.decode("utf-8", "replace"))


def values(path, importer=None):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "values.xls")
        command = ["ssconvert", "--recalc"] + (["-I", importer] if importer else []) + [
            "-T", "Gnumeric_Excel:excel_biff7", path, out]
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        dump(out)


def excel95(spec, out):
    from xml.sax.saxutils import escape
    sheets, names = [], []
    with open(spec, encoding="latin-1") as f:
        for line in f:
            fields = line.rstrip("\n").split("|", 4)
            if fields[0] == "sheet":
                sheets.append((fields[1], []))
            elif fields[0] == "name":
                names.append((fields[1], fields[2]))
            elif fields[0] == "cell":
                row, col, kind, value = int(fields[1]), int(fields[2]), fields[3], fields[4]
                if kind == "f":
                    text = '<gnm:Cell Row="%d" Col="%d">=%s</gnm:Cell>' % (row, col, escape(value))
                else:
                    text = '<gnm:Cell Row="%d" Col="%d" ValueType="%d">%s</gnm:Cell>' % (
                        row, col, 40 if kind == "n" else 60, escape(value))
                sheets[-1][1].append((row, col, text))
    body = ""
    for name, cells in sheets:
        rows = max([r for r, _, _ in cells] + [0]) + 1
        cols = max([c for _, c, _ in cells] + [0]) + 1
        body += ("<gnm:Sheet><gnm:Name>%s</gnm:Name><gnm:MaxCol>%d</gnm:MaxCol><gnm:MaxRow>%d</gnm:MaxRow>"
                 "<gnm:Cells>%s</gnm:Cells></gnm:Sheet>" % (escape(name), cols, rows, "".join(c[2] for c in cells)))
    xml = ('<?xml version="1.0" encoding="UTF-8"?>\n<gnm:Workbook xmlns:gnm="http://www.gnumeric.org/v10.dtd">'
           "<gnm:SheetNameIndex>%s</gnm:SheetNameIndex><gnm:Names>%s</gnm:Names><gnm:Sheets>%s</gnm:Sheets>"
           "</gnm:Workbook>\n" % (
               "".join("<gnm:SheetName>%s</gnm:SheetName>" % escape(n) for n, _ in sheets),
               "".join("<gnm:Name><gnm:name>%s</gnm:name><gnm:value>%s</gnm:value><gnm:position>A1</gnm:position>"
                       "</gnm:Name>" % (escape(n), escape(v)) for n, v in names), body))
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "source.gnumeric")
        with open(source, "w", encoding="utf-8") as f:
            f.write(xml)
        subprocess.run(["ssconvert", "--recalc", "-T", "Gnumeric_Excel:excel_biff7", source, out], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    # The program's texts are Latin-1.
    sys.stdout.reconfigure(encoding="latin-1", errors="replace")
    command = sys.argv[1]
    if command == "make":
        make(sys.argv[2])
    elif command == "dump":
        dump(sys.argv[2])
    elif command == "operators":
        ssconvert(operators_book(), sys.argv[2])
    elif command == "calls":
        ssconvert(calls_book(), sys.argv[2])
    elif command == "letters":
        ssconvert(LETTERS, sys.argv[2])
    elif command == "texts":
        texts(sys.argv[2])
    elif command == "stream":
        stream(sys.argv[2], sys.argv[3])
    elif command == "md5":
        md5(sys.argv[2])
    elif command == "dates":
        dates(sys.argv[2])
    elif command == "biff8":
        biff8(sys.argv[2])
    elif command == "describe":
        describe(sys.argv[2])
    elif command == "borders":
        borders(sys.argv[2])
    elif command == "peers":
        peers(sys.argv[2])
    elif command == "recalc":
        recalc(sys.argv[2])
    elif command == "warnings":
        warnings(sys.argv[2])
    elif command == "values":
        values(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None)
    elif command == "excel95":
        excel95(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
