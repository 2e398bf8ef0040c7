#!/usr/bin/env python3
"""Writes the rows of the built-in function table as C++.

Reads a table with the columns Name | Result | Arguments | ... (one row per
line, Markdown pipes) from standard input and prints one BuiltinFunction
initialiser per row, in the order read. An argument is a type letter followed
by "~" (lazy), "?" (optional) and "+" (repeating); "-" means no arguments.
Checks that the names are unique and sorted in byte order.
"""
import sys

RESULTS = {
    "number": "RESULT_NUMBER",
    "string": "RESULT_STRING",
    "cell": "RESULT_CELL",
    "reference": "RESULT_REFERENCE",
    "matrix": "RESULT_MATRIX",
    "any": "RESULT_ANY",
    "annotation": "RESULT_ANNOTATION",
}
TYPES = {
    "N": "ARG_NUMBER", "L": "ARG_LIST", "T": "ARG_TEXT", "S": "ARG_STRING",
    "C": "ARG_CELL", "R": "ARG_RANGE", "M": "ARG_MATRIX", "A": "ARG_ANY",
}
FLAGS = {"~": "ARG_LAZY", "?": "ARG_OPTIONAL", "+": "ARG_REPEATING"}


def descriptor(word):
    kind = TYPES[word[0]]
    flags = [FLAGS[c] for c in word[1:]]
    if len(flags) != len(set(flags)):
        raise ValueError("repeated flag in " + word)
    if "ARG_OPTIONAL" in flags and "ARG_REPEATING" in flags:
        raise ValueError("optional and repeating in " + word)
    if flags:
        return "D(%s, %s)" % (kind, " | ".join(flags))
    return "D(%s)" % kind


def main():
    rows = []
    for line in sys.stdin:
        line = line.strip()
        if not line.startswith("|"):
            continue
        cells = [c.strip() for c in line.strip("|").split("|")]
        if len(cells) < 3 or cells[0] in ("Name", "") or set(cells[0]) <= set("-"):
            continue
        name, result, arguments = cells[0], cells[1], cells[2]
        words = [] if arguments == "-" else arguments.split()
        if len(words) > 9:
            raise ValueError("too many arguments for " + name)
        rows.append((name, RESULTS[result], [descriptor(w) for w in words]))
    names = [r[0] for r in rows]
    encoded = [n.encode("latin-1") for n in names]
    if encoded != sorted(encoded) or len(set(names)) != len(names):
        raise ValueError("names are not unique and sorted")
    for name, result, descriptors in rows:
        print('    {"%s", builtin_not_installed, {0, 0}, %s, %d, {%s}},'
              % (name, result, len(descriptors), ", ".join(descriptors)))
    print("// %d rows" % len(rows), file=sys.stderr)


if __name__ == "__main__":
    main()
