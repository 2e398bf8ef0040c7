#!/usr/bin/python3
"""Python's side of the exchange tests.

rows FILE ENCODING DELIMITER  print each row of a CSV or TSV file read by the
                              csv module, fields joined by '|', numbers as %.15g
write FILE                    write the test's CSV (CR LF, doubled quotes, a
                              line end inside quotes) in ISO-8859-1
html FILE                     print the text of each table cell, one a line
raw FILE                      print each row of a comma-separated file (UTF-8
                              or ASCII), fields joined by '|' as they stand
"""
import csv
import html.parser
import sys


def normal(field):
    try:
        return "%.15g" % float(field)
    except ValueError:
        return field


def rows(path, encoding, delimiter):
    with open(path, newline="", encoding=encoding) as f:
        for row in csv.reader(f, delimiter="\t" if delimiter == "tab" else delimiter):
            print("|".join(normal(field) for field in row))


SOURCE = [
    ["Name", "Value", "Note"],
    ["a, b", 42, 'He said "hi"'],
    ["Caf\u00e9", -1.5, "two\nlines"],
    ["x", 1e-07, ""],
    ["N/A", 12345678.9, "Error!"],
]


def write(path):
    with open(path, "w", newline="", encoding="iso-8859-1") as f:
        csv.writer(f).writerows(SOURCE)


class Cells(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.text = None

    def handle_starttag(self, tag, attrs):
        if tag == "td":
            self.text = ""

    def handle_endtag(self, tag):
        if tag == "td" and self.text is not None:
            # The export writes "<TD...>[tags] text [tags] </TD>": one blank
            # before the text and two after it.
            print(self.text[1:-2] if self.text else "")
            self.text = None

    def handle_data(self, data):
        if self.text is not None:
            self.text += data


def raw(path):
    with open(path, newline="", encoding="utf-8", errors="replace") as f:
        for row in csv.reader(f):
            print("|".join(row))


def cells(path):
    with open(path, encoding="iso-8859-1") as f:
        Cells().feed(f.read())


if __name__ == "__main__":
    sys.stdout.reconfigure(encoding="iso-8859-1", newline="\n")
    if sys.argv[1] == "rows":
        rows(sys.argv[2], sys.argv[3], sys.argv[4])
    elif sys.argv[1] == "write":
        write(sys.argv[2])
    elif sys.argv[1] == "raw":
        raw(sys.argv[2])
    else:
        cells(sys.argv[2])
