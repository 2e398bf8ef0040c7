// The record kinds of the native workbook format: one reader per record type
// (each takes a stream positioned on a split record and answers 1 to go on,
// 0 to stop with the stream's error code set) and the writers that emit
// them. Record syntax, option codecs and error codes are the stream's
// (fileio/record_stream.h).
//
//   X origin           D workbook settings (s c p P i cp r h q)
//   L number locale    S sheet name (n) and switches (d)
//   R range attribute  N named range        G chart (fileio/graph_records.h)
//   W column widths    H row heights        P page breaks
//   C cell             O note               I overlay
//   V view             T view state of one sheet
#pragma once
#include "fileio/record_stream.h"
#include "model/range_attr.h"

struct CellRecord;
struct CellValue;
struct CompiledFormula;
struct RangeAttributes;
struct SavedLocale;

// A V or T record read, applied to the window once the file is read.
struct NativeViewRecord {
    NativeViewRecord* next;
    char type;                 // 'V' or 'T'
    int view;                  // view number (of the preceding V for T)
    int sheet;                 // V: the sheet of the range; T: the record's sheet
    int zoom;                  // V only
    int first_row;             // V: the visible range; T: its first corner
    int first_column;
    int last_row;
    int last_column;
    int title_rows_first;      // -1 when not given
    int title_rows_last;
    int title_columns_first;
    int title_columns_last;
    int cursor_row;
    int cursor_column;
};

// What a read gathers beside the workbook (kept in the stream's context).
struct NativeReadState {
    NativeViewRecord* views;
    NativeViewRecord* views_tail;
    // I records read for a workbook without a window keep their offsets in
    // the file's units until a window converts them.
    int overlays_in_file_units;
    // The printer named by D P, chosen from the window's list later.
    int printer_pending;
    char printer_name[512];
    // The line of the record that stopped the reading of a file that
    // opened (the records before it are in the workbook); 0 when the whole
    // file was read or it did not open.
    int refused_line;
};

// What a write needs beside the stream: the custom-currency records written
// as L records 1, 2 ..., so that R l and C l name them by number.
struct NativeWriteState {
    const RangeAttributes** currencies;
    int currency_count;
    int sheet;                 // the one sheet written, 0 for all
    int no_evaluation;         // the emergency save evaluates nothing
    int size_reported;         // a width or height was cut to the largest and reported
    // The conventions the file's locale bracket put aside, so that a
    // formula saved as its text reads as the user wrote it; null outside
    // a workbook file's bracket.
    SavedLocale* user_locale;
    // The range attribute lists as written: as the reader builds them again
    // from the records, made on first use.
    RangeAttributeList written_lists[RANGE_ATTRIBUTE_LISTS];
    int written_lists_made;
};
// Frees what the write state holds.
void free_native_write_state(NativeWriteState* state);

// The stream's context is a NativeReadState while reading, a
// NativeWriteState while writing.
NativeReadState* native_read_state(RecordStream* stream);
NativeWriteState* native_write_state(RecordStream* stream);
void free_native_read_state(NativeReadState* state);

// ---- readers ----

int read_settings_record(int workbook, RecordStream* stream);         // D
int read_locale_record(int workbook, RecordStream* stream);           // L
int read_sheet_record(int workbook, RecordStream* stream);            // S
int read_range_attribute_record(int workbook, RecordStream* stream);  // R
int read_name_record(int workbook, RecordStream* stream);             // N
int read_graph_record(int workbook, RecordStream* stream);            // G
int read_column_width_record(int workbook, RecordStream* stream);     // W
int read_row_height_record(int workbook, RecordStream* stream);       // H
int read_page_break_record(int workbook, RecordStream* stream);       // P
int read_plain_cell_record(int workbook, RecordStream* stream);       // C
// A C record read with its position moved by the offsets (a cells text
// pasted away from where it was copied): a cell moved off the sheet is
// skipped; a formula is compiled on the sheet it was written on, its names
// made plain and its relative references moved by the offsets.
int read_cell_record(int workbook, RecordStream* stream, int sheet_offset, int row_offset, int column_offset);
int read_note_record(int workbook, RecordStream* stream);             // O
int read_overlay_record(int workbook, RecordStream* stream);          // I
int read_view_record(int workbook, RecordStream* stream);             // V
int read_view_sheet_record(int workbook, RecordStream* stream);       // T

// Applies the V and T records gathered to the workbook's window, converts
// overlay offsets read without a window and selects the D P printer;
// nothing without a window.
void apply_native_read_state(int workbook, NativeReadState* state);

// ---- writers (1, or 0 when a write failed) ----

int write_settings_records(int workbook, RecordStream* stream);
int write_locale_records(int workbook, RecordStream* stream);
int write_locale_record(RecordStream* stream, const NumberLocale* locale);
int write_sheet_name_record(int workbook, RecordStream* stream, int sheet);
int write_sheet_options_record(int workbook, RecordStream* stream, int sheet);
int write_range_attribute_records(int workbook, RecordStream* stream);
int write_sheet_range_attribute_records(int workbook, RecordStream* stream, int sheet);
int write_name_records(int workbook, RecordStream* stream);
int write_sheet_name_range_records(int workbook, RecordStream* stream, int sheet);
int write_graph_records(int workbook, RecordStream* stream);
int write_column_width_records(int workbook, RecordStream* stream, int sheet);
int write_row_height_records(int workbook, RecordStream* stream, int sheet);
int write_column_break_records(int workbook, RecordStream* stream, int sheet);
int write_row_break_records(int workbook, RecordStream* stream, int sheet);
int write_sheet_cell_records(int workbook, RecordStream* stream, int sheet);
int write_cell_record(int workbook, RecordStream* stream, CellRecord* cell);
// The same with the formula written from the compiled formula given (null:
// the cell's own).
int write_cell_record_with_formula(int workbook, RecordStream* stream, CellRecord* cell,
                                   const CompiledFormula* formula);
void add_cell_attribute_options(int workbook, RecordStream* stream, const CellRecord* cell);
int write_note_records(int workbook, RecordStream* stream, int sheet);
int write_overlay_records(int workbook, RecordStream* stream, int sheet);
int write_view_records(int workbook, RecordStream* stream);

// The v option of a formula record (its whole text): 1 with the value filled
// (a text pointing into text_buffer), 0 when it is of no known form.
bool read_value_option(const char* option, CellValue* value, char* text_buffer, size_t text_size);
