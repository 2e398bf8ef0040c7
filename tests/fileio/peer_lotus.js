// SheetJS's side of the Lotus exchange tests (the xlsx package, found
// through NODE_PATH).
//
//   cells FILE [N]  print every cell of sheet N (0, the first, by default) as
//                "A1|n|<value>" (17 significant digits) or "A1|s|<text>", by
//                row and column
//   formulas FILE  print every formula of the first sheet as "A1|<formula>"
//                (SheetJS's spelling), by row and column
//   sheets FILE  print the names of the sheets, one a line
//   write FILE   write the test's worksheet of labels and numbers as WK1
//   write3 FILE  write a workbook of three such sheets as WK3
"use strict";
const XLSX = require("xlsx");

function cells(file, index) {
    const wb = XLSX.readFile(file);
    const ws = wb.Sheets[wb.SheetNames[index]];
    if (!ws) return;
    // Every cell key: the range record of a file may not cover them all.
    const keys = Object.keys(ws).filter((k) => k[0] !== "!");
    keys.sort((a, b) => {
        const x = XLSX.utils.decode_cell(a), y = XLSX.utils.decode_cell(b);
        return x.r - y.r || x.c - y.c;
    });
    for (const k of keys) {
        const c = ws[k];
        if (c.t === "n") console.log(`${k}|n|${c.v.toPrecision(17)}`);
        else if (c.t === "s") console.log(`${k}|s|${c.v}`);
    }
}

function formulas(file) {
    const wb = XLSX.readFile(file);
    const ws = wb.Sheets[wb.SheetNames[0]];
    const keys = Object.keys(ws).filter((k) => k[0] !== "!" && ws[k].f !== undefined);
    keys.sort((a, b) => {
        const x = XLSX.utils.decode_cell(a), y = XLSX.utils.decode_cell(b);
        return x.r - y.r || x.c - y.c;
    });
    for (const k of keys) console.log(`${k}|${ws[k].f}`);
}

function write(file) {
    const rows = [
        ["Name", "Value", "Share"],
        ["north", 1.25, 0.1],
        ["south", -3.5, 1 / 3],
        ["east", 1234.5678901234567, 1e-7],
        ["west", 32767, -2.5e100],
    ];
    const wb = XLSX.utils.book_new();
    XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet(rows), "S");
    XLSX.writeFile(wb, file, { bookType: "wk1" });
}

function write3(file) {
    const wb = XLSX.utils.book_new();
    const sheets = [
        [["Name", "Value"], ["north", 1.25], ["south", -3.5], ["east", 1234.5678901234567]],
        [["Second", 2], [0.5, "x"], [1e-7, 32767], [0.1, 1 / 3]],
        [["Third"], [-2.5e100], [1 / 4]],
    ];
    sheets.forEach((rows, i) => XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet(rows), "S" + (i + 1)));
    XLSX.writeFile(wb, file, { bookType: "wk3" });
}

if (process.argv[2] === "cells") cells(process.argv[3], Number(process.argv[4] || 0));
else if (process.argv[2] === "formulas") formulas(process.argv[3]);
else if (process.argv[2] === "sheets") XLSX.readFile(process.argv[3]).SheetNames.forEach((n) => console.log(n));
else if (process.argv[2] === "write") write(process.argv[3]);
else if (process.argv[2] === "write3") write3(process.argv[3]);
