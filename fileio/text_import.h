// Plain text split into cells: the column breaks are found where the lines
// have blanks in common (a histogram of non-blank characters per character
// position compared with the workbook's whitespace threshold), or, in
// one-word mode, every blank-separated word gets its own cell. Pieces that
// read as numbers become number cells with a format guessed from their
// form; the rest become text cells. The X selection's text paste uses it.
//
// One analysis at a time: prepare_text_columns makes the work buffers of a
// text, free_text_columns frees them.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "model/qlg_error.h"
#include "model/range_util.h"

// Largest cell text next_text_cell gives, with its terminator.
constexpr int TEXT_CELL_BUFFER_SIZE = 4096;

void prepare_text_columns(const char* text, size_t length);
void free_text_columns();
// Analyses the text: 1 with the destination range grown from its first
// cell to as many rows as lines and as many columns as found (cut at row
// 16383 and column 1023, on the first cell's sheet); 0 for a text without
// lines.
int find_text_columns(int workbook, const char* text, size_t length, RangeRef* destination);
// The text of the next cell, called once per destination cell row by row
// (first_call for the first cell of the text, row_start for the first cell
// of each row). Returns the new text position. A piece longer than a cell
// holds is cut (text_cell_was_cut then says so); control characters are
// left out (text_cell_dropped counts them).
const char* next_text_cell(char* out, const char* position, const char* end, int first_call, int row_start);
// 1 when the last next_text_cell cut its piece.
int text_cell_was_cut();
// The control characters left out of the line where the last
// next_text_cell took its piece: those between the piece's first position
// and the next piece's (the last piece of a line takes those after it).
int text_cell_dropped();
// 1 when the text reads as a number, with its value and the format (1
// scientific, 2 fixed, 4 dollars, 5 comma) and places its form suggests:
// blanks around it, a leading "(" for a negative number, "$", groups of
// three digits separated by commas, one ".", one exponent. A text of that
// form whose value is past the largest number (1e999) is no number.
int recognize_number(const char* text, double* number, int* format, int* places);
// 1 when the text has the form of a number but no finite value.
int number_out_of_range(const char* text);

// What an import could not place as it stands in the text: positions past
// the sheet's last row or column (left out), numbers past the largest
// (kept as texts), texts longer than a cell holds (cut) and control
// characters in the texts (left out). The report names them.
struct ImportLosses {
    // The first and last of the values added; first < 0 while empty.
    struct Span {
        int first = -1, last = -1;
        void add(int value);
    };
    Span rows_below, rows_below_columns;      // positions past the last row
    Span columns_right, columns_right_rows;   // positions past the last column
    std::vector<std::string> out_of_range;    // cells of numbers kept as texts (the first few)
    size_t out_of_range_count = 0;
    std::string first_cut;                    // the cell of the first text cut
    size_t cut_count = 0;
    std::string first_control;                // the cell of the first control character left out
    size_t control_count = 0;

    // A position of the text that lies outside the sheet.
    void left_out(int row, int column);
    // A cell inside the sheet whose number is past the largest.
    void kept_as_text(int row, int column);
    // A cell whose text was cut to the longest a cell holds.
    void text_cut(int row, int column);
    // Control characters (NUL and the like), which no cell holds, left out
    // of the cell's text.
    void control_dropped(int row, int column, size_t count);
};
// Reports what was lost, kept as text or cut under the title (a catalogue
// message: "Import" or "Paste"), all in one report so that none hides
// another; nothing when nothing was.
void report_import_losses(int workbook, const ImportLosses& losses, int title);
// Places the text into cells from the destination's first cell on, split
// like a text import (the undo step being recorded gets the range written,
// and goes again when nothing is placed). What could not be placed as it
// stands is reported under the title (a catalogue message: "Paste", or
// "Import" for a file). The workbook number, or 0 when nothing was placed.
int place_text_in_range(int workbook, const char* text, size_t length, RangeRef destination, int title = PASTE_MSG);
