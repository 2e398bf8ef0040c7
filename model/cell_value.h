// Cell values, notes and pictures: the setters that give a position its
// content (formula, number, text, chart, picture, repeat-fill text), reading
// and writing a cell's value as a CellValue, the picture records (their
// images are loaded and kept by the window layer), the text of a cell
// reference operand, and cell notes.
#pragma once
#include <cstddef>
#include <cstdint>

struct CellRecord;
struct CellAttributes;
struct FormulaCellOperand;

// Size of the work buffer of the text setters: texts are kept to at most
// CELL_TEXT_MAX bytes (4095) after escape decoding.
constexpr size_t CELL_TEXT_BUFFER_SIZE = 4096;
constexpr size_t CELL_TEXT_MAX = CELL_TEXT_BUFFER_SIZE - 1;
// Longest text kept inline in a record's value word (forms 5 and 7); a text
// of exactly this length has no terminator there.
constexpr size_t CELL_INLINE_TEXT_MAX = 8;

// A value read from or written to a cell. The form is a ValueForm
// (model/cell.h); the payload is chosen by it.
struct CellValue {
    int32_t form;
    union {
        double number;          // form 3
        char* text;             // form 4: from get_cell_value a copy the caller
                                // frees; to store_cell_value a text that is copied
        int32_t graph;          // form 6: graph number 1..100
        struct CellPicture* picture;  // form 8: owned by the cell
        struct {
            int32_t message;       // message number of the error
            const char* context;   // where it was raised (a built-in's name or a
                                   // fixed text), null when unknown
        } error;                // form 2
    };
};

// Picture kinds.
enum CellPictureKind : int16_t { PICTURE_BITMAP = 0, PICTURE_XPM = 1 };

// A picture held by a cell (value form 8), owned by the cell.
struct CellPicture {
    int16_t kind;      // CellPictureKind
    int16_t zero;      // always 0
    uint16_t width;    // pixels
    uint16_t height;   // pixels
    char* file;        // the path it was loaded from, owned
    // The image, kept by the window layer behind this handle (an X pixmap:
    // depth 1 for a bitmap, the screen's depth for XPM); 0 for none.
    unsigned long pixmap;
    void* display;     // the window layer's display of the image; null: the
                       // top-level shell's display
};

// One note of the workbook's notes list, newest first. Notes are keyed by
// position only: editing the sheet's structure does not move them.
struct CellNote {
    CellNote* next;
    char* text;       // owned
    int32_t flag;     // stored as given; nothing reads it
    int32_t row;
    int16_t column;
    int16_t sheet;
};

// ---- setters ----
// Each returns 1 when the content was stored and 0 when the position lies
// outside sheets 1..3, rows 1..16383, columns 0..1023 (nothing changes then).
// Without attributes an existing cell keeps its own and a new cell takes
// those the ranges set over the position.

// Compiles and stores a formula (text beginning with "="); parse_sheet is the
// sheet that references without a sheet part refer to. A formula with
// references or built-in calls becomes a dependent formula (kind 4) whose
// known result, when given, counts as current until the next recalculation;
// one without is evaluated once now (kind 5); a lone number becomes a number
// constant. 0 also when the text does not compile: the position is then empty
// and the parser's last error tells why.
int set_cell_formula(int workbook, int sheet, int row, int column, int parse_sheet, const char* text,
                     const CellAttributes* attributes, const CellValue* known_value);
// A number that is not finite is refused (0, nothing changes).
int set_cell_number(int workbook, int sheet, int row, int column, double number, const CellAttributes* attributes);
// Backslash escapes are decoded unless the workbook's raw_text is set.
int set_cell_text(int workbook, int sheet, int row, int column, const char* text, const CellAttributes* attributes);
// The graph number is not checked.
int set_chart_cell(int workbook, int sheet, int row, int column, int graph, const CellAttributes* attributes);
// The cell takes ownership of the picture.
int set_picture_cell(int workbook, int sheet, int row, int column, CellPicture* picture,
                     const CellAttributes* attributes);
// The text without the "//r" prefix; escapes always decoded, at most 8 bytes kept.
int set_repeat_text_cell(int workbook, int sheet, int row, int column, const char* text,
                         const CellAttributes* attributes);


// ---- values ----

// The record at the position (null when there is none), a dependent formula
// not brought up to date in this recalculation pass (one the As Needed method
// has not computed yet) computed first.
CellRecord* computed_cell(int workbook, int sheet, int row, int column);
// The record at the position (null, form 0, when there is none) and its value;
// a dependent formula not brought up to date in this recalculation pass is
// computed first. An inline text is reported as form 4 with a copy the
// caller frees; a repeat-fill text as form 7 without text; an error with its
// message number and context.
CellRecord* get_cell_value(int workbook, int sheet, int row, int column, CellValue* value);
// Stores the value into the record (its kind is not touched): form 3 the
// number; form 4 a copy of the text, inline (form 5) when 8 bytes or less,
// cut to 4095 bytes; form 6 the graph; form 8 the picture (the cell takes it
// over); form 2 the message number and the context's code; any other form
// only the form.
void store_cell_value(CellRecord* record, const CellValue* value);

// Copies the text of a text-valued record (forms 4, 5 and 7) into out,
// bounded by out_size and terminated; out is empty for any other form.
// Returns out.
char* copy_cell_text(const CellRecord* record, char* out, size_t out_size);

// ---- pictures ----

// Frees the image (through the view services), the file name and the
// record; null is allowed.
void free_cell_picture(CellPicture* picture);
// A new picture with a copy of the file name and of the image (through the
// view services; none without them); null for null.
CellPicture* duplicate_cell_picture(const CellPicture* picture);

// ---- cell reference text ----

// The text of a cell reference operand seen from the current sheet: the sheet
// part ("$" first when sheet-absolute) when the sheet is another or absolute,
// then "$" marks, the column letters and the row. 1 with the text in out
// (out_size bytes with the terminator); 0 with out empty for a reference
// outside rows 1..16383, columns 0..1023, sheets 1..3, a sheet part that
// cannot be written, or a text that does not fit.
int cell_reference_text(int workbook, int current_sheet, const FormulaCellOperand* cell, char* out,
                        size_t out_size);

// ---- notes ----

CellNote* find_note(int workbook, int sheet, int row, int column);
// Replaces the text of the note at the position or adds a new one; returns
// the stored copy of the text.
const char* set_note(int workbook, int sheet, int row, int column, const char* text, int flag);
void delete_note(int workbook, int sheet, int row, int column);
void free_notes(int workbook);
