// The conversion state of an Excel (or WK3) import or export: the font,
// format and XF tables of the file, an XF turned into cell attributes and
// attributes into an XF, number format texts classified into format codes,
// the colour maps between the program's palette and Excel's 56 colours, RK
// numbers, label escapes, the XLS_DEBUG trace and the error reports.
//
// One conversion runs at a time: set the direction, begin_biff_session,
// init_biff_tables, the work, end_biff_session (its result tells whether an
// error was reported), free_biff_tables.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct CellAttributes;
struct CellRecord;

enum BiffDirection : int { BIFF_READING = 0, BIFF_WRITING = 1 };
enum BiffFileKind : int { BIFF_FILE_EXCEL = 0, BIFF_FILE_WK3 = 1 };

// A FONT record as BIFF5 has it.
struct BiffFontEntry {
    int height;     // twips
    int flags;      // bit 1 italic, bit 3 strike-out
    int colour;     // 0x7FFF automatic
    int weight;     // 400 normal, 700 bold
    int escapement;
    int underline;  // 0 none, 1 single, 2 double (33 and 34 read as 1 and 2)
    int family;
    int charset;
    char name[20];  // at most 19 characters
};

struct BiffFormatEntry {
    int number;
    std::string text;
};

struct BiffXfEntry {
    int font;
    int format;
    int type_word;       // bit 0 locked, 1 hidden, 2 style XF, 3 label prefix, 4-15 parent
    int align_word;      // bits 0-2 horizontal, 3 wrap, 4-5 vertical, 6-7 orientation, 10-15 used flags
    int format_code;     // derived by classify_xf
    int places;
    int pattern_colour;
    int background_colour;
    int fill;
    int top_colour, left_colour, right_colour, bottom_colour;
    int top_style, left_style, right_style, bottom_style;
    int horizontal, vertical, orientation;
    int family;          // derived FontFamilyCode
    int size_code;       // derived FontSizeCode
};

// ---- session ----

void set_biff_direction(int direction, int file_kind);
// Records the workbook, reads XLS_DEBUG, clears the error flag and the
// current cell, empties the font table and sets the export value of fill
// pattern 0 from the workbook default's pattern.
void begin_biff_session(int workbook);
// Reports of the session go to this workbook's window (0: the session's
// own workbook); an import into a workbook that has no window yet names
// the window it will go to.
void set_biff_report_workbook(int workbook);
// The code page of the file's texts, a Windows code page number (28591 and
// up for ISO 8859 parts); 0, the start of every session, takes the texts
// as the character set's own bytes.
void set_biff_codepage(int codepage);
int biff_codepage();
constexpr int LATIN1_CODEPAGE = 28591;
// A text of the file as text of the character set, and a text of the set
// as the file holds it; a character the other side cannot hold becomes "?"
// and is counted.
std::string biff_text(const char* bytes, size_t length);
std::string biff_file_text(const std::string& text);
// The characters counted since the session began.
size_t biff_replaced_characters();
// Empty tables for reading; for writing the 32 default formats, the 39
// default XFs and the five default fonts.
void init_biff_tables();
// 1 when an error was reported during the session; frees the font table.
int end_biff_session();
void free_biff_tables();
int biff_session_workbook();
int biff_trace_level();
// The cell converted now, for "Cell %s, %s" (row 1-based).
void set_biff_current_cell(int row, int column);

// ---- tables ----

std::vector<BiffFontEntry>& biff_fonts();
std::vector<BiffFormatEntry>& biff_formats();
std::vector<BiffXfEntry>& biff_xfs();
// The reader's defined names and external names, one per NAME and
// EXTERNNAME record in file order (formula tokens name them by position).
std::vector<std::string>& biff_defined_names();
std::vector<std::string>& biff_external_names();
// The program's sheet of each sheet of the file (BOUNDSHEET order, every
// kind): 1.. the sheet it was read into, -1 a worksheet left out of a
// one-sheet import, 0 a sheet that is not read (a chart or macro sheet).
std::vector<int>& biff_sheet_map();
// The font table entry an XF font number names (Excel has no font 4: a
// number above 4 is the entry one lower); font 0 for a number beyond the
// table, after the default fonts were added to an empty table.
const BiffFontEntry& biff_font_for_number(int number);
void add_default_fonts();
// The 22 formats that BIFF5 has without FORMAT records.
void load_builtin_formats();
// Stores a format: by number in BIFF5 (replacing one of the same number),
// else appended in file order.
void store_biff_format(int number, const char* text, size_t length, int by_number);
// The text of the format an XF names (by number in BIFF5, by position
// before), null when there is none.
const std::string* biff_format_text(int number, int by_number);
// Sets the derived fields of XF n: font family and size, format code and
// places (XF 15 sets the workbook's default format and becomes 0).
void classify_xf(int n, int by_number);
// The attributes of XF n (all zero for an XF beyond the table).
void xf_to_attributes(int n, CellAttributes* out);
// Finds or appends the font, format and XF of the attributes (defaults
// applied); the cell tells text from numbers. The result is in
// current_biff_xf and current_biff_format.
void attributes_to_xf(const CellAttributes* attributes, const CellRecord* cell);
int current_biff_xf();
int current_biff_format();

// ---- classification ----

// FormatCode and places of an Excel format text.
void classify_format_text(const char* text, int* code, int* places);
int font_family_for_name(const char* name);
const char* biff_font_face_name(int family);
int font_size_code_for_points(int points);
// Height in twips of a FontSizeCode (the first user size for 7 and 8).
int biff_font_height(int size_code);
// The trace name of a FormatCode.
const char* format_code_name(int code);
// The trace name of built-in style n (0 "Normal" .. 7 "Currency[0]").
const char* builtin_style_name(int n);

// ---- colours, borders, fills ----

// Excel colour 8..63 to the nearest palette colour 1..63; clears the used marks.
void build_import_colour_map();
// Palette colour 1..63 to the nearest Excel colour 8..63.
void build_export_colour_map();
// The palette colour of an Excel colour 8..63, marked used; 0 for others.
int import_colour(int excel_colour);
// Allocates the pixel of every palette colour met by the import.
void allocate_used_colours();
// Excel colour of a palette colour (indexes outside 1..63 take index 1's).
int biff_colour_for_index(int index);
// The Excel colour itself when it is at most highest, else the nearest
// colour from 8 to highest (a BIFF4 XF has 5 bits for its colours).
int biff_colour_within(int excel_colour, int highest);
int biff_border_style(int style);
int biff_fill_pattern(int pattern);

// ---- numbers and texts ----

double decode_rk_number(const uint8_t* bytes);
// 1 with the value when the label is a decimal number and nothing else:
// optional sign, digits with an optional point, optional exponent.
bool label_reads_as_number(const char* text, double* value);
// Room for any text a cell holds (values are cut to 4095 bytes).
constexpr size_t CELL_TEXT_BUFFER = 4096;
// A newline becomes "\n"; a double quote and a backslash get a backslash.
std::string escape_label_text(const char* text, size_t length);
// "\n" becomes a newline; a backslash before any other character gives
// that character; a lone backslash at the end ends the text.
std::string unescape_label_text(const char* text);

// ---- reports ----

// The version found by the last open_xls_stream that refused a file: 2 for
// BIFF2, 97 for anything newer or unknown, 0 when nothing could be read.
extern int detected_biff_version;
// "xls file error" (or "wk3 file error") with the text, bell and message
// line; sets the error flag.
void report_biff_error(const char* text);
// report_biff_error of a catalogue message; the number is kept for
// last_biff_message.
void report_biff_message(int message);
// The same with a text after the message's (a path and the system's reason).
void report_biff_message_about(int message, const std::string& about);
// The message number of the last report_biff_message of the session (0 none).
int last_biff_message();
// "Cell %s, %s" with the current cell and the detail: shown for the first
// error of the conversion, recorded for later ones.
void report_formula_error(const char* detail);
// The detail of the last report_formula_error of the session ("" none).
const std::string& last_biff_formula_error();
// "Cell %s, %s" with the current cell and the message, as a warning: a
// value the cell could not take was left as the report says, and the file
// goes on reading (the error flag stays as it is). Shown for the first
// report of the conversion, recorded for later ones.
void report_cell_warning(int message);
// The open dispatcher's report of an Excel file it could not read: "file
// is not valid XLS format:" with the version found, or the path.
void report_not_xls(int workbook, const char* path);

// ---- trace (standard output, XLS_DEBUG above 0, above 10 for the details) ----

void trace_text(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void trace_record_name(long offset, const char* name);
void trace_record_bytes(long offset, const uint8_t* bytes, int length);
void trace_xf_use(int xf);
void trace_format_code(const char* text, int code, int places);
