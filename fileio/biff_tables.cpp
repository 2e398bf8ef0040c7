/*
 * Keeps the tables and state of one Excel file being read or written, and converts between its
 * formats, fonts, colours and XFs and the program's cell attributes. All functions share the one
 * Session g, so two files can't be in progress at once. begin_biff_session comes first, then
 * init_biff_tables, which seeds the tables when writing. In reading, classify_xf condenses an XF's
 * font and format into codes, and xf_to_attributes turns that row into cell attributes. In
 * writing, attributes_to_xf finds or appends the matching rows and leaves the XF's number for
 * current_biff_xf. The colour maps must be built before colours are converted.
 */
#include "fileio/biff_tables.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fileio/compound_file.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/text_encoding.h"
#include "model/qlstring.h"
#include "model/range_attr.h"
#include "model/settings.h"

// When this is not 0, report_not_xls names the version in its message; when it is 0, it shows the
// file's path instead.
int detected_biff_version = 0;

namespace {

// ---- fixed tables ----

const int kFontHeights[8] = {200, 160, 200, 240, 280, 360, 480, 720};

const char* const kDefaultFormats[32] = {
    "General",
    "0",
    "0.00",
    "#,##0",
    "#,##0.00",
    "#,##0_);\\(#,##0\\)",
    "#,##0_);[Red]\\(#,##0\\)",
    "#,##0.00_);\\(#,##0.00\\)",
    "#,##0.00_);[Red]\\(#,##0.00\\)",
    "\"$\"#,##0_);\\(\"$\"#,##0\\)",
    "\"$\"#,##0_);[Red]\\(\"$\"#,##0\\)",
    "\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)",
    "\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)",
    "0%",
    "0.00%",
    "0.00E+00",
    "#\\ ?/?",
    "#\\ ?\?/?\?",
    "m/d/yy",
    "d\\-mmm\\-yy",
    "d\\-mmm",
    "mmm\\-yy",
    "h:mm\\ AM/PM",
    "h:mm:ss\\ AM/PM",
    "h:mm",
    "h:mm:ss",
    "m/d/yy\\ h:mm",
    "##0.0E+0",
    "mm:ss",
    "@",
    ";;;",
    "General",
};

// The position is the number under which load_builtin_formats stores the entry. These numbers
// differ from those of kDefaultFormats: "0%" is 9 here and 13 there.
const char* const kBuiltinFormats[22] = {
    "General",
    "0",
    "0.00",
    "#,##0",
    "#,##0.00",
    "\"$\"#,##0_);\\(\"$\"#,##0\\)",
    "\"$\"#,##0_);[Red]\\(\"$\"#,##0\\)",
    "\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)",
    "\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)",
    "0%",
    "0.00%",
    "0.00E+00",
    "#\\ ?/?",
    "#\\ ?\?/?\?",
    "dd/mm/yy",
    "dd/mmm/yy",
    "dd/mmm",
    "mmm/yy",
    "h:mm\\ AM/PM",
    "h:mm:ss\\ AM/PM",
    "h:mm",
    "h:mm:ss",
};

// The trace names of the built-in styles that follow the formats.
const char* const kBuiltinStyles[8] = {"Normal",  "RowLevel_n",  "ColLevel_n", "Comma",
                                       "Currency", "Percent", "Comma[0]", "Currency[0]"};

// One row of kDefaultXfs. The font is a file number, not a position in the font table, so 5 means
// the fifth font; the format is a position in kDefaultFormats.
struct DefaultXf {
    int font, format, type_word, align_word;
};

// XF 0..38 written on export; every one has pattern colour 24, background 25, fill 0.
// The Comma and Currency styles (XF 16 and 18) take formats 4 and 11 of the
// 32 the file holds: a style format past the table is one the peers do not
// know.
const DefaultXf kDefaultXfs[39] = {
    {0, 0, 0xFFF5, 0x0020},  {1, 0, 0xFFF5, 0xF420},  {1, 0, 0xFFF5, 0xF420},  {2, 0, 0xFFF5, 0xF420},
    {2, 0, 0xFFF5, 0xF420},  {0, 0, 0xFFF5, 0xF520},  {0, 0, 0xFFF5, 0xF520},  {0, 0, 0xFFF5, 0xF520},
    {0, 0, 0xFFF5, 0xF520},  {0, 0, 0xFFF5, 0xF520},  {0, 0, 0xFFF5, 0xF520},  {0, 0, 0xFFF5, 0xF520},
    {0, 0, 0xFFF5, 0xF520},  {0, 0, 0xFFF5, 0xF520},  {0, 0, 0xFFF5, 0xF520},  {0, 31, 0x0001, 0x0120},
    {5, 4, 0xFFF5, 0xF920},  {5, 31, 0xFFF5, 0xF920}, {5, 11, 0xFFF5, 0xF920}, {5, 30, 0xFFF5, 0xF920},
    {5, 13, 0xFFF5, 0xF920}, {0, 9, 0x0001, 0x0420},  {0, 13, 0x0001, 0x0420}, {0, 3, 0x0001, 0x0420},
    {0, 18, 0x0001, 0x0420}, {0, 0, 0x0001, 0x1121},  {0, 0, 0x0001, 0x1123},  {0, 0, 0x0001, 0x1122},
    {0, 0, 0x0001, 0x1124},  {0, 1, 0x0001, 0x0420},  {0, 15, 0x0001, 0x0420}, {0, 30, 0x0001, 0x0420},
    {0, 19, 0x0001, 0x0420}, {0, 20, 0x0001, 0x0420}, {0, 18, 0x0001, 0x0420}, {0, 25, 0x0001, 0x0420},
    {0, 21, 0x0001, 0x0420}, {0, 29, 0x0001, 0x0420}, {0, 0, 0x0009, 0x0020},
};

// Excel colours 8..63.
const uint32_t kExcelPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x8787FF, 0x872C56, 0xFFFFC0, 0x87FFFF,
    0x560087, 0xFF8787, 0x0087C0, 0xC0C0FF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00C0FF, 0x56FFFF, 0xC0FFC0, 0xFFFF87, 0xC0C0FF, 0xC087C0, 0xC087FF, 0xE5E5E5,
    0x2C56FF, 0x2CC0C0, 0x2C872C, 0x87872C, 0x87562C, 0x875656, 0x565687, 0x929292, 0x2C2CC0, 0x2C5656,
    0x002C00, 0x2C2C00, 0x562C00, 0x872C56, 0x2C2C87, 0x444444,
};

// Fill patterns: Excel 1..19 to the program's, and back.
const int kImportFill[20] = {0, 0, 3, 2, 4, 7, 8, 9, 10, 11, 12, 13, 14, 6, 5, 18, 17, 15, 16, 0};
// The inverse of kImportFill for patterns 2 to 18: Excel 5 is read as 7, and 7 is written as 5.
// Entry 0 is not used, because biff_fill_pattern answers pattern 0 from the session; pattern 1
// gives 0, which attributes_to_xf turns into a solid fill.
const int kExportFill[19] = {0, 0, 3, 2, 4, 14, 13, 5, 6, 7, 8, 9, 10, 11, 12, 17, 18, 16, 15};

// Border line styles: Excel 0..7 to BorderStyle, and BorderStyle 1..9 back.
const int kImportBorder[8] = {1, 3, 4, 8, 7, 5, 6, 2};
// Undoes kImportBorder for Excel's 0 to 7: Excel 3 is read as 8, and 8 is written as 3. Style 9
// has no Excel style of its own and shares 1 with style 3.
const int kExportBorder[10] = {7, 0, 7, 1, 2, 5, 6, 4, 3, 1};

// Indexed by font family. These names are written as font names, and font_family_for_name finds
// the same family in each of them again; "DEFAULT" matches none of its tests and so gives 0.
const char* const kFamilyNames[9] = {"DEFAULT", "COURIER",    "ROMAN",      "HELVETICA", "SOUVENIR",
                                     "LUBALIN", "SCHOOLBOOK", "AVANTGARDE", "SYMBOL"};

const char* const kFormatCodeNames[18] = {"Default", "Scientific", "Fixed",     "General",  "Dollars", "Comma",
                                          "Hex",     "Logic",      "DD-MMM-YY", "DD-MMM",   "MMM-YY",  "MM/DD/YY",
                                          "Hidden",  "HH:MM:SS",   "Percent",   "Text",     "YY-MM-DD", "DD.MM.YY"};

// ---- the state ----

struct Session {
    int workbook = 0;
    // 0 means that reports go to the workbook of the session.
    int report_workbook = 0;
    int direction = BIFF_READING;
    int file_kind = BIFF_FILE_EXCEL;
    int trace = 0;
    // Set to 1 by an error report but not by a warning. It is the result of end_biff_session, and
    // it keeps later formula errors and warnings off the message line.
    int error = 0;
    int error_message = 0;
    int warned = 0;
    std::string formula_error;  // the detail of the last report_formula_error
    int row = 0, column = 0;
    std::vector<BiffFontEntry> fonts;
    std::vector<BiffFormatEntry> formats;
    std::vector<BiffXfEntry> xfs;
    std::vector<std::string> names;
    std::vector<std::string> external_names;
    std::vector<int> sheet_map;
    int current_xf = 0;
    int current_format = 0;
    // The Excel fill for cells whose pattern is 0, derived from the workbook's default pattern
    // when the session begins.
    int export_fill_zero = 0;
    // Indexed by Excel colour 8 to 63; holds the program's colour 1 to 63. export_map goes the
    // other way and is indexed by the program's colour.
    int import_map[64] = {};
    int export_map[64] = {};
    // The program colours that import_colour has handed out since the import map was built;
    // allocate_used_colours goes through them.
    bool used[64] = {};
    int codepage = 0;     // of the file's texts; 0: the set's own bytes
    size_t replaced = 0;  // characters neither side could hold, now "?"
};

Session g;

bool contains(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

bool contains_any(const char* text, std::initializer_list<const char*> parts) {
    for (const char* part : parts)
        if (contains(text, part)) return true;
    return false;
}

// The height is in twentieths of a point, so 200 is 10 points. Colour 0x7FFF is the automatic
// colour, which attributes_to_xf also writes for the default foreground.
BiffFontEntry default_font(int weight, int italic) {
    BiffFontEntry font = {};
    font.height = 200;
    font.flags = italic ? 0x02 : 0;
    font.colour = 0x7FFF;
    font.weight = weight;
    std::snprintf(font.name, sizeof font.name, "%s", "HELVETICA");
    return font;
}

// Gives 0, the program's default colour, for anything outside the palette, such as the automatic
// colour 0x7FFF. A palette colour is also marked as used by import_colour.
int mapped_colour(int excel) { return excel >= 8 && excel <= 63 ? import_colour(excel) : 0; }

// The squared distance is enough because callers only compare distances. Its largest value, 3 *
// 255 * 255 = 195075, fits an int.
int distance(int r1, int g1, int b1, int r2, int g2, int b2) {
    return (r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2);
}

// The format text written for a FormatCode and places.
std::string export_format_text(int code, int places) {
    std::string suffix;
    // The limit of 15 is the longest run of zeros that classify_format_text looks for. Code 2 with
    // 2 places gives "0.00"; with 0 places it gives "0", without a point.
    if (places > 0) suffix = "." + std::string(std::min(places, 15), '0');
    // The texts must stay recognisable to classify_format_text, which tells them apart by the
    // parts they contain. A code without a case of its own is written as "General", and code 22
    // comes back as 16 because its text contains "y\-m".
    switch (code) {
        case 1: return "0" + suffix + "E+00";
        case 2: return "0" + suffix;
        case 4: return "\"$\"#,##0" + suffix;
        case 5: return "#,##0" + suffix;
        case 8: return "d\\-mmm\\-yy";
        case 9: return "d\\-mmm";
        case 10: return "mmm\\-yy";
        case 11: return "m/d/yy";
        case 12: return ";;;";
        case 13: return "h:mm:ss";
        case 14: return "0" + suffix + "%";
        case 16: return "yy\\-mm\\-dd";
        case 17: return "dd\\.mm\\.yy";
        case 18: return "h:mm";
        case 22: return "yyyy\\-mm\\-dd";
        default: return "General";
    }
}

}  // namespace

// ---- session ----

void set_biff_direction(int direction, int file_kind) {
    // The direction must be set before init_biff_tables, which seeds the tables only for writing.
    // The file kind selects the error that reports are made under. begin_biff_session resets
    // neither.
    g.direction = direction;
    g.file_kind = file_kind;
}

// Empties the fonts but not the other tables, which init_biff_tables clears. The codepage and the
// report workbook go back to 0 here, so they have to be set after this call.
void begin_biff_session(int workbook) {
    g.workbook = workbook;
    g.report_workbook = 0;
    const char* level = std::getenv("XLS_DEBUG");
    // A text that isn't a number gives 0 through atoi, and a negative level is raised to 0, so
    // both mean no trace.
    g.trace = level ? std::max(0, std::atoi(level)) : 0;
    g.error = 0;
    g.error_message = 0;
    g.warned = 0;
    g.formula_error.clear();
    g.row = g.column = 0;
    int pattern_colour = 0, pattern = 0;
    default_pattern(workbook, &pattern_colour, &pattern);
    // biff_fill_pattern answers pattern 0 with this very field. Without the reset, a default
    // pattern of 0 would take over the value of the previous session.
    g.export_fill_zero = 0;
    g.export_fill_zero = biff_fill_pattern(pattern);
    g.fonts.clear();
    g.codepage = 0;
    g.replaced = 0;
}

void set_biff_codepage(int codepage) { g.codepage = codepage; }

int biff_codepage() { return g.codepage; }

// Converts a text of the file to the program's character set. Codepage 0 passes the bytes through
// unchanged; otherwise the characters that had to be replaced add to a count that runs over the
// whole session, in both directions.
std::string biff_text(const char* bytes, size_t length) {
    std::string text(bytes, length);
    if (g.codepage == 0) return text;
    std::string converted;
    g.replaced += codepage_to_charset(g.codepage, text, &converted);
    return converted;
}

std::string biff_file_text(const std::string& text) {
    if (g.codepage == 0) return text;
    std::string converted;
    g.replaced += charset_to_codepage(g.codepage, text, &converted);
    return converted;
}

size_t biff_replaced_characters() { return g.replaced; }

void set_biff_report_workbook(int workbook) { g.report_workbook = workbook; }

// Leaves the fonts alone: begin_biff_session has to have emptied them, or in writing the five
// default fonts would land behind old ones and the font numbers of kDefaultXfs would point to the
// wrong rows.
void init_biff_tables() {
    g.formats.clear();
    g.xfs.clear();
    g.names.clear();
    g.external_names.clear();
    g.sheet_map.clear();
    g.formats.reserve(256);
    g.xfs.reserve(256);
    if (g.direction == BIFF_WRITING) {
        // The cut at 79 characters is the same as in attributes_to_xf, so that its search by text
        // can find these entries.
        for (int i = 0; i < 32; ++i) g.formats.push_back({i, std::string(kDefaultFormats[i]).substr(0, 79)});
        for (const DefaultXf& d : kDefaultXfs) {
            BiffXfEntry xf = {};
            xf.font = d.font;
            xf.format = d.format;
            xf.type_word = d.type_word;
            xf.align_word = d.align_word;
            xf.pattern_colour = 24;
            xf.background_colour = 25;
            g.xfs.push_back(xf);
        }
        add_default_fonts();
    }
}

// Returns 1 if an error was reported during the session, else 0. Only the fonts go here; the other
// tables stay readable until free_biff_tables.
int end_biff_session() {
    g.fonts.clear();
    g.fonts.shrink_to_fit();
    return g.error;
}

void free_biff_tables() {
    g.formats = {};
    g.xfs = {};
    g.names = {};
    g.external_names = {};
    g.sheet_map = {};
}

int biff_session_workbook() { return g.workbook; }
int biff_trace_level() { return g.trace; }

// The error and warning reports name this cell, so it has to be set before the cell's formula or
// value is handled.
void set_biff_current_cell(int row, int column) {
    g.row = row;
    g.column = column;
}

// ---- tables ----

std::vector<BiffFontEntry>& biff_fonts() { return g.fonts; }
// The caller gets the table itself. References to its rows stop being valid when a row is
// appended, which store_biff_format and attributes_to_xf can do; the same goes for the fonts and
// XFs.
std::vector<BiffFormatEntry>& biff_formats() { return g.formats; }
std::vector<BiffXfEntry>& biff_xfs() { return g.xfs; }
std::vector<std::string>& biff_defined_names() { return g.names; }
std::vector<std::string>& biff_external_names() { return g.external_names; }
std::vector<int>& biff_sheet_map() { return g.sheet_map; }

// Appends regular, bold, italic, bold italic and regular again. The fifth sits at position 4 but
// has the file number 5, the one the style XFs of kDefaultXfs use.
void add_default_fonts() {
    g.fonts.push_back(default_font(400, 0));
    g.fonts.push_back(default_font(700, 0));
    g.fonts.push_back(default_font(400, 1));
    g.fonts.push_back(default_font(700, 1));
    g.fonts.push_back(default_font(400, 0));
}

// Excel's font numbers skip 4, so numbers above 4 lie one position lower: 5 is position 4, and 6
// is position 5. A number outside the table gives the first font, and an empty table is first
// filled with the defaults, so there is always a font to return.
const BiffFontEntry& biff_font_for_number(int number) {
    if (g.fonts.empty()) add_default_fonts();
    const int index = number > 4 ? number - 1 : number;
    if (index < 0 || index >= static_cast<int>(g.fonts.size())) return g.fonts[0];
    return g.fonts[index];
}

void load_builtin_formats() {
    for (int i = 0; i < 22; ++i) g.formats.push_back({i, kBuiltinFormats[i]});
}

// With by_number, an entry that already has the number gets the new text, so a file can redefine a
// built-in format. Without it, the number passed in is ignored and the position in the table is
// used: after the 22 built-in formats, the next one becomes 22.
void store_biff_format(int number, const char* text, size_t length, int by_number) {
    std::string value(text, length);
    if (by_number) {
        for (BiffFormatEntry& entry : g.formats) {
            if (entry.number == number) {
                entry.text = value;
                trace_text(11, "\nAdd fmtab[%d]=%s", number, entry.text.c_str());
                return;
            }
        }
    } else {
        number = static_cast<int>(g.formats.size());
    }
    g.formats.push_back({number, value});
    trace_text(11, "\nAdd fmtab[%d]=%s", number, g.formats.back().text.c_str());
}

// by_number must be the same as when the formats were stored, because position and number can
// differ. Returns null for an unknown format; the pointer lasts only until the table changes.
const std::string* biff_format_text(int number, int by_number) {
    if (!by_number) {
        if (number < 0 || number >= static_cast<int>(g.formats.size())) return nullptr;
        return &g.formats[number].text;
    }
    for (const BiffFormatEntry& entry : g.formats)
        if (entry.number == number) return &entry.text;
    return nullptr;
}

// The date forms are also found with plain hyphens, as other programs
// write them, beside the escaped ones.
void classify_format_text(const char* text, int* code, int* places) {
    *places = 0;
    // Tries the longest run first, because ".000" also contains ".00" and ".0". "0.00E+00" gives 2
    // places.
    for (int k = 15; k >= 1; --k) {
        std::string zeros = "." + std::string(k, '0');
        if (contains(text, zeros.c_str())) {
            *places = k;
            break;
        }
    }
    if (contains(text, "General")) {
        *code = 3;
        *places = 8;
    } else if (contains(text, "$")) {
        *code = 4;
    } else if (contains(text, "%")) {
        *code = 14;
    } else if (contains(text, ",")) {
        *code = 5;
    } else if (contains(text, "E+")) {
        *code = 1;
    } else if (contains(text, ";;;")) {
        *code = 12;
    } else if (contains_any(text, {"d\\-m\\-y", "d\\-mm\\-y", "d-m-y", "d-mm-y"})) {
        *code = 8;
    } else if (contains_any(text, {"d/m/y", "d/mm/y", "d\\/m\\/y", "d\\/mm\\/y", "d\\-mmm\\-y", "d-mmm-y", "d/mmm/y", "d\\/mmm\\/y"})) {
        *code = 8;
    } else if (contains_any(text, {"d\\-m", "d-m"})) {
        *code = 9;
    } else if (contains_any(text, {"d\\/m", "d/m"})) {
        *code = 9;
    } else if (contains_any(text, {"m\\-y", "m-y", "m/y", "m\\/y"})) {
        *code = 10;
    } else if (contains_any(text, {"y\\-m", "y-m", "y\\/m", "y\\.m"})) {
        *code = 16;
    } else if (contains_any(text, {"y/m", "yymmdd"})) {
        *code = 16;
    } else if (contains_any(text, {"m/d", "m\\/d", "m\\-d", "m-d"})) {
        *code = 11;
    } else if (contains(text, "d\\.m")) {
        *code = 17;
    } else if (contains_any(text, {"h:m:s", "h:mm:s"})) {
        *code = 13;
    } else if (contains(text, "h:m")) {
        *code = 18;
    } else if (contains_any(text, {"h\\.m\\.s", "h\\.mm\\.s"})) {
        *code = 13;
    } else if (contains(text, "h\\.m")) {
        *code = 18;
    } else if (contains(text, "@")) {
        *code = 15;
    } else {
        *code = 2;
    }
}

// Needs the XF's font and format to be in their tables already. It fills in the family, size code,
// format code and places that xf_to_attributes copies, so it has to run before that for each XF. A
// number outside the table is ignored.
void classify_xf(int n, int by_number) {
    if (n < 0 || n >= static_cast<int>(g.xfs.size())) return;
    BiffXfEntry& xf = g.xfs[n];
    const BiffFontEntry& font = biff_font_for_number(xf.font);
    xf.family = font_family_for_name(font.name);
    // The height is in twentieths of a point: 200 / 20 = 10 points, which is size code 2.
    xf.size_code = font_size_code_for_points(font.height / 20);
    // A format number that names no format leaves the workbook default.
    int code = 0, places = 0;
    if (const std::string* text = biff_format_text(xf.format, by_number)) {
        classify_format_text(text->c_str(), &code, &places);
        trace_format_code(text->c_str(), code, places);
    }
    // XF 15 is the default cell format. Its number format becomes the default of the workbook, and
    // its own code goes back to 0, so that cells with this XF follow the workbook's default. Code
    // 0 here means the format was not found, and the default then stays as it is.
    if (n == 15) {
        if (code) set_default_format(g.workbook, code, places);
        code = 0;
        places = 0;
    }
    xf.format_code = code;
    xf.places = places;
}

// Starts from all zeros, the defaults, so whatever the XF doesn't set stays at its default. An
// unknown XF number gives only defaults.
void xf_to_attributes(int n, CellAttributes* out) {
    std::memset(out, 0, sizeof *out);
    if (n < 0 || n >= static_cast<int>(g.xfs.size())) return;
    const BiffXfEntry& xf = g.xfs[n];
    const BiffFontEntry& font = biff_font_for_number(xf.font);
    out->font_family = xf.family;
    out->font_size = xf.size_code;
    // Normal weight is 400 and bold is 700, so a weight above 511 counts as bold.
    const bool bold = font.weight > 511, italic = (font.flags & 0x02) != 0;
    out->font_style = bold && italic ? 4 : bold ? 2 : italic ? 3 : 0;
    if (font.flags & 0x08) out->strikethrough = 2;
    // 33 and 34 are the accounting forms of single and double underline, and are taken as the
    // plain ones.
    if (font.underline == 1 || font.underline == 33) out->underline = 2;
    if (font.underline == 2 || font.underline == 34) out->underline = 3;
    out->foreground = mapped_colour(font.colour);

    // Excel paints a solid fill in the pattern colour, so that colour becomes the background and
    // the pattern stays 0. attributes_to_xf swaps the colours back in the same way. Fill 0 sets
    // nothing.
    if (xf.fill == 1) {
        out->background = mapped_colour(xf.pattern_colour);
    } else if (xf.fill >= 2 && xf.fill <= 19) {
        out->pattern = kImportFill[xf.fill];
        out->pattern_color = mapped_colour(xf.pattern_colour);
        out->background = mapped_colour(xf.background_colour);
    }
    trace_text(11, " fill=%d fg=%d bg=%d", xf.fill, xf.pattern_colour, xf.background_colour);

    out->protection = (xf.type_word & 1) ? 2 : 1;
    const struct {
        int style, colour;
        int32_t *out_style, *out_colour;
    } borders[4] = {
        {xf.top_style, xf.top_colour, &out->top_border_style, &out->top_border_color},
        {xf.left_style, xf.left_colour, &out->left_border_style, &out->left_border_color},
        {xf.right_style, xf.right_colour, &out->right_border_style, &out->right_border_color},
        {xf.bottom_style, xf.bottom_colour, &out->bottom_border_style, &out->bottom_border_color},
    };
    for (const auto& b : borders) {
        // No border, or a style past the table, leaves the side with the zeros set at the start.
        if (b.style <= 0 || b.style > 7) continue;
        *b.out_style = kImportBorder[b.style];
        *b.out_colour = mapped_colour(b.colour);
    }
    // Several Excel alignments share one value here, since 2, 4 and 5 all become 3.
    // attributes_to_xf writes 3 as 2, so 4 and 5 don't survive a round trip.
    static const int horizontal[7] = {0, 1, 3, 2, 3, 3, 5};
    if (xf.horizontal >= 0 && xf.horizontal <= 6) out->justification = horizontal[xf.horizontal];
    static const int vertical[4] = {0, 3, 2, 3};
    if (xf.vertical >= 0 && xf.vertical <= 3) out->vertical_justification = vertical[xf.vertical];
    static const int orientation[4] = {0, 2, 3, 4};
    if (xf.orientation >= 0 && xf.orientation <= 3) out->orientation = orientation[xf.orientation];
    out->format = xf.format_code;
    out->places = xf.places;
}

// Works in five steps: format, font, fill and borders, alignment, and then the XF made of them.
// Each table is searched before a row is added, so equal attributes share one row. The result is
// left in current_xf and current_format, which the next call overwrites. The cell may be null;
// then only its formatting counts.
void attributes_to_xf(const CellAttributes* a, const CellRecord* cell) {
    // 1. The format.
    int format_number = 0;
    if (a->format == 0) {
        // Format 0 means the workbook's default, so the cell takes the format of XF 15, which
        // holds the default cell format.
        format_number = g.xfs.size() > 15 ? g.xfs[15].format : 0;
    } else {
        // The text is the search key: code 2 with 2 places gives "0.00", which is already entry 2
        // of the default formats, so nothing is added.
        const std::string text = export_format_text(a->format, a->places).substr(0, 79);
        int found = -1;
        for (size_t i = 0; i < g.formats.size(); ++i) {
            if (g.formats[i].text == text) {
                found = static_cast<int>(i);
                break;
            }
        }
        if (found < 0) {
            found = static_cast<int>(g.formats.size());
            g.formats.push_back({found, text});
            trace_text(11, "\nAdd fmtab[%d]=%s", found, text.c_str());
        }
        // The entry's own number goes into the XF, not its position. For formats added here, the
        // two are the same.
        format_number = g.formats[found].number;
    }

    // 2. The font.
    BiffFontEntry font = {};
    if (a->font_style == 3 || a->font_style == 4) font.flags |= 0x02;
    if (a->strikethrough == 2) font.flags |= 0x08;
    font.weight = (a->font_style == 2 || a->font_style == 4) ? 700 : 400;
    font.underline = a->underline == 2 ? 1 : a->underline == 3 ? 2 : 0;
    int default_foreground = 0, default_background = 0;
    default_colors(g.workbook, &default_foreground, &default_background);
    // The default foreground is written as the automatic colour, so it comes back as 0 and not as
    // a fixed colour.
    font.colour = (a->foreground == 0 || a->foreground == default_foreground) ? 0x7FFF
                                                                               : biff_colour_for_index(a->foreground);
    font.height = biff_font_height(a->font_size);
    std::snprintf(font.name, sizeof font.name, "%s", biff_font_face_name(a->font_family));
    int font_index = -1;
    for (size_t i = 0; i < g.fonts.size(); ++i) {
        const BiffFontEntry& f = g.fonts[i];
        if (f.height == font.height && f.flags == font.flags && f.colour == font.colour && f.weight == font.weight &&
            f.underline == font.underline && std::strcmp(f.name, font.name) == 0) {
            font_index = static_cast<int>(i);
            break;
        }
    }
    if (font_index < 0) {
        font_index = static_cast<int>(g.fonts.size());
        g.fonts.push_back(font);
        trace_text(11, "\nAdd fontab[%d]", font_index);
    }
    // Turns the position into a file number by skipping 4, the reverse of biff_font_for_number:
    // position 3 stays 3, and position 4 becomes 5.
    const int font_number = font_index > 3 ? font_index + 1 : font_index;

    // 3. Fill and borders.
    BiffXfEntry xf = {};
    xf.font = font_number;
    xf.format = format_number;
    const int p = biff_fill_pattern(a->pattern);
    // Without a pattern the cell is written as a solid fill. Excel shows a solid fill in the
    // pattern colour, so the cell's background goes there and the two colours change places.
    if (p != 0) {
        xf.fill = p;
        xf.pattern_colour = biff_colour_for_index(a->pattern_color);
        xf.background_colour = biff_colour_for_index(a->background);
    } else {
        xf.fill = 1;
        xf.pattern_colour = biff_colour_for_index(a->background);
        xf.background_colour = biff_colour_for_index(a->pattern_color);
    }
    xf.top_colour = biff_colour_for_index(a->top_border_color);
    xf.left_colour = biff_colour_for_index(a->left_border_color);
    xf.right_colour = biff_colour_for_index(a->right_border_color);
    xf.bottom_colour = biff_colour_for_index(a->bottom_border_color);
    xf.top_style = biff_border_style(a->top_border_style);
    xf.left_style = biff_border_style(a->left_border_style);
    xf.right_style = biff_border_style(a->right_border_style);
    xf.bottom_style = biff_border_style(a->bottom_border_style);

    // 4. Protection and alignment.
    xf.type_word = a->protection == 2 ? 1 : 0;
    int align = 0x0400;
    // Without a cell there is no value to look at. Such cells, like aliases and cells with only a
    // format, get no horizontal alignment and no wrap, so more of them can share an XF.
    const int kind = cell ? cell_kind(cell) : CELL_FORMAT_ONLY;
    const int form = cell ? cell_value_form(cell) : VALUE_NONE;
    const bool has_value = kind != CELL_FORMAT_ONLY && kind != CELL_ALIAS;
    const bool text = form == VALUE_HEAP_STRING || form == VALUE_INLINE_STRING || form == VALUE_REPEAT_TEXT;
    if (has_value) {
        if (a->wrap == 2 && text) align |= 0x0008;
        int horizontal = 0;
        if (form == VALUE_REPEAT_TEXT) {
            // Alignment 4 is Excel's fill, which repeats the text across the cell; it takes
            // precedence over the cell's own justification.
            horizontal = 4;
        } else {
            switch (a->justification) {
                case 1: horizontal = 1; break;
                case 2: horizontal = 3; break;
                case 3: horizontal = 2; break;
                case 5: horizontal = 2; break;
                // The only justification that depends on the value: a number goes to the right,
                // and anything else keeps the general alignment.
                case 4: horizontal = form == VALUE_NUMBER ? 3 : 0; break;
                default: break;
            }
            // The label-prefix bit keeps a label that starts with "'" or
            // reads as a number ('123) a label when it is read back.
            if (text) {
                char label[CELL_TEXT_BUFFER];
                copy_cell_text(cell, label, sizeof label);
                double number;
                if (label[0] == '\'' || label_reads_as_number(label, &number)) {
                    xf.type_word |= 0x0008;
                    // The prefix replaces the alignment. A right-aligned label 123 first gets 3,
                    // then the prefix bit, and ends up with 0.
                    horizontal = 0;
                }
            }
        }
        align |= horizontal;
    }
    // Vertical alignment starts at bit 4 and orientation at bit 6. Vertical 3 becomes 1 and 2
    // stays 2; orientations 2 to 4 become 1 to 3, so orientation 3 adds 2 << 6 = 0x80. These are
    // the inverse of the tables in xf_to_attributes.
    if (a->vertical_justification == 3) align |= 1 << 4;
    if (a->vertical_justification == 2) align |= 2 << 4;
    if (a->orientation >= 2 && a->orientation <= 4) align |= (a->orientation - 1) << 6;
    xf.align_word = align;

    // 5. The XF.
    int found = -1;
    // Every field set above is compared; a field added to the XF must be added here too, or cells
    // that differ only in it would share a row.
    for (size_t i = 0; i < g.xfs.size(); ++i) {
        const BiffXfEntry& x = g.xfs[i];
        if (x.type_word == xf.type_word && x.align_word == xf.align_word && x.fill == xf.fill &&
            x.pattern_colour == xf.pattern_colour && x.background_colour == xf.background_colour &&
            x.top_colour == xf.top_colour && x.left_colour == xf.left_colour && x.right_colour == xf.right_colour &&
            x.bottom_colour == xf.bottom_colour && x.top_style == xf.top_style && x.left_style == xf.left_style &&
            x.right_style == xf.right_style && x.bottom_style == xf.bottom_style && x.format == xf.format &&
            x.font == xf.font) {
            found = static_cast<int>(i);
            break;
        }
    }
    if (found < 0) {
        found = static_cast<int>(g.xfs.size());
        g.xfs.push_back(xf);
        trace_text(11, "\nAdd xftab[%d]=%d=%s %d", found, xf.format, format_code_name(a->format), xf.font);
    }
    g.current_xf = found;
    g.current_format = format_number;
}

int current_biff_xf() { return g.current_xf; }
int current_biff_format() { return g.current_format; }

// ---- classification ----

int font_family_for_name(const char* name) {
    // A null name counts as empty and gives family 0. The name is matched by a part of it, without
    // regard to case, so "Times New Roman" is family 2, and Arial joins HELVETICA in family 3.
    std::string upper = name ? name : "";
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const char* u = upper.c_str();
    if (contains(u, "COURIER")) return 1;
    if (contains(u, "ROMAN")) return 2;
    if (contains(u, "HELVETICA") || contains(u, "ARIAL")) return 3;
    if (contains(u, "SOUVENIR")) return 4;
    if (contains(u, "LUBALIN")) return 5;
    if (contains(u, "SCHOOLBOOK")) return 6;
    if (contains(u, "AVANTGARDE")) return 7;
    if (contains(u, "SYMBOL")) return 8;
    return 0;
}

const char* biff_font_face_name(int family) { return family >= 0 && family <= 8 ? kFamilyNames[family] : "USER"; }

// A size between two codes goes to the larger one: 11 points gives code 3, which biff_font_height
// writes as 240, or 12 points.
int font_size_code_for_points(int points) {
    if (points <= 8) return 1;
    if (points <= 10) return 2;
    if (points <= 12) return 3;
    if (points <= 14) return 4;
    if (points <= 18) return 5;
    return 6;
}

int biff_font_height(int size_code) {
    if (size_code >= 0 && size_code <= 7) return kFontHeights[size_code];
    return kFontHeights[7];
}

const char* format_code_name(int code) { return code >= 0 && code < 18 ? kFormatCodeNames[code] : "General"; }

// ---- colours ----

void build_import_colour_map() {
    // Finds the nearest program colour for each of Excel's 56 palette colours. Colour 0 is left
    // out because it stands for the default, and on a tie the lower index wins. The palette's
    // channels have 16 bits, hence the shift by 8.
    unsigned short rgb[PALETTE_COLORS][3];
    palette_rgb(rgb);
    for (int e = 0; e < 56; ++e) {
        const int r = (kExcelPalette[e] >> 16) & 0xFF, gr = (kExcelPalette[e] >> 8) & 0xFF, b = kExcelPalette[e] & 0xFF;
        int best = 1, best_distance = -1;
        for (int i = 1; i < 64; ++i) {
            const int d = distance(r, gr, b, rgb[i][0] >> 8, rgb[i][1] >> 8, rgb[i][2] >> 8);
            if (best_distance < 0 || d < best_distance) {
                best = i;
                best_distance = d;
            }
        }
        g.import_map[e + 8] = best;
    }
    // The old marks belong to the previous map, so the map has to be built before any colour is
    // imported.
    std::memset(g.used, 0, sizeof g.used);
}

// The reverse search, from each program colour to the nearest Excel colour. Excel's palette holds
// some colours twice, and the first is taken: pure blue is both 12 and 39, and 12 is written.
void build_export_colour_map() {
    unsigned short rgb[PALETTE_COLORS][3];
    palette_rgb(rgb);
    for (int i = 1; i < 64; ++i) {
        int best = 0, best_distance = -1;
        for (int e = 0; e < 56; ++e) {
            const int r = (kExcelPalette[e] >> 16) & 0xFF, gr = (kExcelPalette[e] >> 8) & 0xFF,
                      b = kExcelPalette[e] & 0xFF;
            const int d = distance(r, gr, b, rgb[i][0] >> 8, rgb[i][1] >> 8, rgb[i][2] >> 8);
            if (best_distance < 0 || d < best_distance) {
                best = e;
                best_distance = d;
            }
        }
        g.export_map[i] = best + 8;
    }
}

int import_colour(int excel_colour) {
    if (excel_colour < 8 || excel_colour > 63) return 0;
    const int index = g.import_map[excel_colour];
    if (index > 0) {
        // Marked so that allocate_used_colours asks only for the colours the file really uses.
        g.used[index] = true;
        trace_text(11, " color=%d->%d", excel_colour, index);
    }
    return index;
}

void allocate_used_colours() {
    for (int i = 1; i < 64; ++i)
        if (g.used[i]) color_index_pixel(i);
}

// Index 0 and anything past 63 are written as colour 1, so the result always comes from a filled
// entry once the map is built.
int biff_colour_for_index(int index) { return g.export_map[index >= 1 && index <= 63 ? index : 1]; }

// Fits a colour into a palette that ends at highest. Colour 16 (0x800000) with highest 15 becomes
// 10 (0xFF0000), whose distance of 127 * 127 = 16129 is below the 128 * 128 = 16384 of black. A
// colour outside the palette, such as the automatic one, gives highest itself.
int biff_colour_within(int excel_colour, int highest) {
    if (excel_colour <= highest) return excel_colour;
    if (excel_colour < 8 || excel_colour > 63 || highest < 8) return highest;
    const uint32_t rgb = kExcelPalette[excel_colour - 8];
    int best = 8, best_distance = -1;
    for (int e = 8; e <= highest; ++e) {
        const uint32_t other = kExcelPalette[e - 8];
        const int d = distance((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, (other >> 16) & 0xFF,
                               (other >> 8) & 0xFF, other & 0xFF);
        if (best_distance < 0 || d < best_distance) {
            best = e;
            best_distance = d;
        }
    }
    return best;
}

int biff_border_style(int style) { return style >= 0 && style <= 9 ? kExportBorder[style] : 7; }

// A result of 0 means no pattern, and the caller makes a solid fill of it. Patterns above 18 or
// below 0 are written as 4.
int biff_fill_pattern(int pattern) {
    if (pattern == 0) return g.export_fill_zero;
    return pattern >= 1 && pattern <= 18 ? kExportFill[pattern] : 4;
}

// ---- numbers and texts ----

double decode_rk_number(const uint8_t* bytes) {
    // Bit 1 tells whether the upper 30 bits are a signed integer or the top bits of a double whose
    // other bits are 0. Bit 0 means the value was stored times 100. 0x1EE is the integer 123,
    // 0x1EF is 1.23, and 0x3FF00000 is the double 1.0.
    const uint32_t v = read_u32_le(bytes);
    double value;
    if (v & 2) {
        value = static_cast<double>(static_cast<int32_t>(v) >> 2);
    } else {
        const uint64_t bits = static_cast<uint64_t>(v & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    if (v & 1) value /= 100;
    return value;
}

// The whole text must be a plain decimal number: ".5" and "-1e3" pass, while ".", "1e", "12 " and
// the empty text don't. The check comes before strtod because that would also take leading blanks,
// hexadecimal, "inf" and a number followed by other text. The value is set only when the result is
// true.
bool label_reads_as_number(const char* text, double* value) {
    const char* p = text;
    if (*p == '+' || *p == '-') ++p;
    int digits = 0;
    while (*p >= '0' && *p <= '9') ++p, ++digits;
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') ++p, ++digits;
    }
    if (digits == 0) return false;
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-') ++p;
        if (!(*p >= '0' && *p <= '9')) return false;
        while (*p >= '0' && *p <= '9') ++p;
    }
    if (*p) return false;
    *value = strtod(text, nullptr);
    return true;
}

// A newline becomes "\n", and a quote or backslash gets a backslash in front; unescape_label_text
// undoes this.
std::string escape_label_text(const char* text, size_t length) {
    std::string out;
    out.reserve(length + 8);
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == '\n') {
            out += "\\n";
        } else {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
    }
    return out;
}

std::string unescape_label_text(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p != '\\') {
            out += *p;
            continue;
        }
        // A single backslash at the end has nothing to escape and is dropped.
        if (!p[1]) break;
        ++p;
        out += *p == 'n' ? '\n' : *p;
    }
    return out;
}

// ---- reports ----

namespace {

// "Cell %s, %s" with the current cell and the detail.
std::string cell_report_text(const char* detail) {
    const char* address = cell_address_text(g.row, g.column);
    std::string text = message_text(XLS_PARSE_ERROR);
    const size_t first = text.find("%s");
    if (first != std::string::npos) text.replace(first, 2, address ? address : "");
    // The search goes on from where the address was put in. Replacing by hand, rather than with
    // printf, leaves a "%" in the detail as it is.
    const size_t second = text.find("%s", first == std::string::npos ? 0 : first);
    if (second != std::string::npos) text.replace(second, 2, detail ? detail : "");
    return text;
}

}  // namespace

// Always shows on the message line, even after an earlier error, unlike the reports about cells.
void report_biff_error(const char* text) {
    const int workbook = g.report_workbook ? g.report_workbook : g.workbook;
    report_error(workbook, 50, REPORT_MESSAGE_LINE | REPORT_HOOK, "",
                 g.file_kind == BIFF_FILE_WK3 ? WK3_FILE_ERR : XLS_FILE_ERR, text);
    g.error = 1;
}

void report_biff_message(int message) {
    report_biff_error(message_text(message));
    // Set after the report; report_biff_error alone leaves the number of the previous message in
    // place.
    g.error_message = message;
}

void report_biff_message_about(int message, const std::string& about) {
    report_biff_error((std::string(message_text(message)) + " " + about).c_str());
    g.error_message = message;
}

int last_biff_message() { return g.error_message; }

const std::string& last_biff_formula_error() { return g.formula_error; }

void report_formula_error(const char* detail) {
    g.formula_error = detail ? detail : "";
    const std::string text = cell_report_text(detail);
    const int workbook = g.report_workbook ? g.report_workbook : g.workbook;
    // Only the first error shows on the message line; later ones go to the hook alone, so a file
    // with many bad formulas doesn't flood the line. The detail is kept for
    // last_biff_formula_error either way.
    const int destinations = g.error ? REPORT_HOOK : REPORT_MESSAGE_LINE | REPORT_HOOK;
    report_error(workbook, 50, destinations, "", g.file_kind == BIFF_FILE_WK3 ? WK3_FILE_ERR : XLS_FILE_ERR,
                 text.c_str());
    g.error = 1;
}

void report_cell_warning(int message) {
    const int workbook = g.report_workbook ? g.report_workbook : g.workbook;
    const int destinations = g.error || g.warned ? REPORT_HOOK : REPORT_MESSAGE_LINE | REPORT_HOOK;
    report_error(workbook, SEVERITY_WARNING, destinations, "",
                 g.file_kind == BIFF_FILE_WK3 ? WK3_FILE_ERR : XLS_FILE_ERR, cell_report_text(message_text(message)).c_str());
    // A warning doesn't set g.error, so it leaves the result of the session unchanged, but it does
    // keep the next warnings off the message line.
    g.warned = 1;
}

// Takes the workbook as an argument and uses nothing of the session, so it also works when none
// has begun.
void report_not_xls(int workbook, const char* path) {
    char detail[256];
    if (detected_biff_version) {
        expand_message(detail, sizeof detail, XLS_WRONG_VERSION, nullptr, detected_biff_version);
        report_error(workbook, 1000, REPORT_DIALOG, message_text(OPEN_MSG), FILE_NOT_XLS, detail);
    } else {
        report_error(workbook, 1000, REPORT_DIALOG, message_text(OPEN_MSG), FILE_NOT_XLS, path_text(path).c_str());
    }
}

// ---- trace ----

void trace_text(int level, const char* format, ...) {
    if (g.trace < level) return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

void trace_record_name(long offset, const char* name) { trace_text(1, "\n%5.5lX: %-6s", offset, name); }

void trace_record_bytes(long offset, const uint8_t* bytes, int length) {
    // Writes with printf directly, so it tests the level itself; the limit is the same as for
    // trace_text with level 11.
    if (g.trace <= 10) return;
    for (int i = 0; i < length; ++i) {
        // Begins a new line after every 16 bytes, headed by the file offset of the byte that
        // follows.
        if (i && i % 16 == 0) std::printf("\n%5.5lX:", offset + i);
        std::printf(" %02X", bytes[i]);
    }
}

void trace_xf_use(int xf) {
    if (g.trace <= 10 || xf < 0 || xf >= static_cast<int>(g.xfs.size())) return;
    const BiffXfEntry& entry = g.xfs[xf];
    std::printf(" fmt=%s xfx=%d xfm=%d xfnt=%d", format_code_name(entry.format_code), xf, entry.format, entry.font);
}

void trace_format_code(const char* text, int code, int places) {
    if (g.trace <= 10) return;
    std::printf(" %s format=%s %d %d", format_code_name(code), text, code, places);
}

// The names of the built-in styles, for the trace of STYLE records.
const char* builtin_style_name(int n) { return n >= 0 && n < 8 ? kBuiltinStyles[n] : ""; }
