// The records of Lotus WK3 workbooks and of the FM3 format files beside
// them, and their encodings: the cell address, the 10-byte real and the
// 16-bit SMALLNUM, the format bytes of FORMAT runs, the attribute bytes and
// colour codes of ATTR_LINE runs, the run layouts, and the context an import
// or export keeps (the stored FORMAT and ATTR_LINE rows and the eight fonts).
// Both files are plain files of records framed like BIFF records.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct CellAttributes;
struct CompoundFile;

enum Wk3Opcode : int {
    WK3_BOF = 0,
    WK3_EOF = 1,
    WK3_PASSWORD = 2,
    WK3_CALCSET = 3,
    WK3_WINDOWSET = 4,
    WK3_SHEETCELLPTR = 5,
    WK3_SHEETLAYOUT = 6,
    WK3_COLUMNWIDTH = 7,
    WK3_HIDDENCOLUMN = 8,
    WK3_USERRANGE = 9,
    WK3_FORMAT = 19,  // FORMAT, GBLFMT and DUPFMT by the subtype byte
    WK3_ERRCELL = 20,
    WK3_NACELL = 21,
    WK3_LABELCELL = 22,
    WK3_NUMBERCELL = 23,
    WK3_SMALLNUMCELL = 24,
    WK3_FORMULACELL = 25,
    WK3_FORMULASTRING = 26,
    WK3_XFORMAT = 27,  // its subtype WK3_SHEET_NAME names a sheet
    WK3_LAST_KNOWN = 34,
};

// The subtype word of an XFORMAT record that names a sheet: the sheet's
// 0-based number follows as a word, then the name and a zero.
constexpr unsigned WK3_SHEET_NAME = 0x36B0;

// Subtypes of WK3_FORMAT records (body byte 1).
enum Wk3FormatSubtype : int { WK3_FORMAT_ROW = 0, WK3_FORMAT_GLOBAL = 1, WK3_FORMAT_DUPLICATE = 2 };

enum Fm3Opcode : int {
    FM3_BOF = 0,
    FM3_EOF = 1,
    FM3_LINE_COLOR = 150,
    FM3_COLOR_NEG = 153,
    FM3_SHADOW_COLOR = 163,
    FM3_FONT_FACE = 174,
    FM3_FONT_XSIZE = 175,
    FM3_FONT_TYPE = 176,
    FM3_FONT_YSIZE = 177,
    FM3_VIEW_TYPE = 184,
    FM3_PRSET_INFO = 185,
    FM3_IMPRESS_HDR = 186,
    FM3_IMPRESS_FTR = 187,
    FM3_STYLE_TBL = 188,
    FM3_SHEET_INFO = 195,
    FM3_CLSTR_PREAL = 196,
    FM3_ATTR_LINE = 197,
};

// The WK3 version word of the BOF record and the word after it.
constexpr unsigned WK3_VERSION = 0x1000;
constexpr unsigned WK3_BOF_KIND = 4;
// Rows and columns the WK3 code holds.
constexpr int WK3_LAST_COLUMN = 255;
constexpr int WK3_WRITTEN_ROWS = 8192;
// The row height byte the writer gives a row without a height of its own.
constexpr int FM3_DEFAULT_HEIGHT_BYTE = 14;

// The trace labels of the records ("UNK" for an opcode without one).
const char* wk3_record_name(int opcode);
const char* fm3_record_name(int opcode);

// ---- numbers ----

// The 80-bit extended real (64-bit mantissa with its integer bit, then the
// sign and the exponent biased by 16383), least significant byte first.
// Rounded to the nearest double; too large a value gives an infinity, too
// small a one a subnormal or 0; 0 when the exponent and the integer bit are
// both clear.
double read_wk3_real(const uint8_t* bytes);
// The exact 80-bit form of the double (ten zero bytes for 0).
void write_wk3_real(uint8_t* bytes, double value);
// A 16-bit SMALLNUM: an even word is the word halved; an odd one gives the
// word shifted right by 4 times the factor of bits 1-3 (5000, 500, 1/20,
// 1/200, 1/2000, 1/20000, 1/16, 1/64: the decimal factors are divisions,
// so that 3 x 0.05 reads as 0.15 exactly as typed).
double smallnum_value(unsigned word);

// ---- format and attribute bytes ----

// Format code, places and protection (1 unprotected, 2 protected) of the
// four format bytes of a FORMAT run.
void decode_wk3_format(const uint8_t* bytes, int* code, int* places, int* protection);
// The four format bytes of a format code, places and protection.
void wk3_format_bytes(int code, int places, int protection, uint8_t* out);

// The FM3 colour codes: the colour index of a text colour code (0..7) and
// of a background code (0 and 7 exchanged); the codes of a colour index.
int fm3_colour_index(int code);
int fm3_background_index(int code);
int wk3_colour_code(int index);
int wk3_background_code(int index);
// The four attribute bytes of attributes with the workbook defaults applied:
// the font number (the size code), bold, italic, underline, the colours (a
// colour past the eight codes as the nearest of them by the palette, text
// kept apart from a background of another colour).
void fm3_attribute_bytes(const CellAttributes* attributes, uint8_t* out);

// ---- runs ----

// A run of equal bytes over columns first..last.
struct Wk3Run {
    int first, last;
    uint8_t bytes[4];
};
// The runs of a FORMAT row (entries from body offset 4: four bytes and a
// count byte when byte 3 has bit 7) or of an ATTR_LINE (four bytes and a
// count byte). Read only within the given bytes; runs past column 255 are
// cut off there.
std::vector<Wk3Run> format_row_runs(const uint8_t* entries, size_t length);
std::vector<Wk3Run> attribute_line_runs(const uint8_t* entries, size_t length);

// ---- the context of an import or export ----

struct Fm3Font {
    char face[20];  // at most 19 characters
    int points;     // 0 when the file gave none
};

struct Fm3Context {
    // The runs of the stored rows by sheet (0-based) and row (0-based).
    std::unordered_map<uint32_t, std::vector<Wk3Run>> attribute_rows;
    std::unordered_map<uint32_t, std::vector<Wk3Run>> format_rows;
    Fm3Font fonts[8];
};

void clear_fm3_context(Fm3Context* context);
void free_fm3_context(Fm3Context* context);
// Stores the runs of a row (replacing those stored for it before).
void store_attribute_row(Fm3Context* context, int sheet, int row, std::vector<Wk3Run> runs);
void store_format_row(Fm3Context* context, int sheet, int row, std::vector<Wk3Run> runs);
// The runs stored for a row, null when none are.
const std::vector<Wk3Run>* stored_format_row(const Fm3Context* context, int sheet, int row);
// The bytes of the run that covers the column in the stored row, null when
// no run does.
const uint8_t* find_attribute_run(const Fm3Context* context, int sheet, int row, int column);
const uint8_t* find_format_run(const Fm3Context* context, int sheet, int row, int column);
// Gives the attributes of the cell (sheet and row 0-based) what its FORMAT
// and ATTR_LINE runs say: format, places and protection; font family and
// size from the font number's face and size; style, underline and colours.
// A position no run covers keeps what it has, and so do the parts a run
// gives as defaults: the plain default format (0xFF), font number 0 and
// colour code 0.
void fm3_cell_attributes(const Fm3Context* context, int sheet, int row, int column, CellAttributes* attributes);

// ---- files ----

// Opens the file as a plain stream when its first record is a WK3 BOF (id
// 0, version word with the high byte 0x10, then the word 4); positioned at
// the start. Null otherwise.
CompoundFile* open_wk3_file(const char* path);
// The FM3 file of a WK3 path: the extension of the last path component
// replaced by "fm3", or ".fm3" added when the component has none.
std::string fm3_path_for(const char* path);
