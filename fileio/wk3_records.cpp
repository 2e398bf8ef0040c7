/*
 * Turns the bytes of WK3 and FM3 records into numbers, number formats and cell attributes, and
 * such values back into bytes. On reading, a row's entries are expanded into column runs and
 * stored in an Fm3Context under sheet and row; fm3_cell_attributes then looks up the runs that
 * cover one cell and lays them over its attributes. The rows and the context's fonts must
 * therefore be filled before cells are asked for. The byte layouts are shared by a decoder and an
 * encoder, so a change to one side needs the same change on the other. The file also recognises a
 * WK3 file by its first record and derives the path of the FM3 file beside it.
 */
#include "fileio/wk3_records.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fileio/biff_tables.h"
#include "fileio/compound_file.h"
#include "model/cell_prop.h"
#include "model/cell_text.h"
#include "model/settings.h"

namespace {

// The position in the table is the opcode, so entries must stay in opcode order. Raising
// WK3_LAST_KNOWN without adding a name leaves a null entry, which wk3_record_name would return
// instead of "UNK".
const char* const kWk3Names[WK3_LAST_KNOWN + 1] = {
    "BOF",         "EOF",        "PASSWORD",    "CALCSET",      "WINDOWSET",    "SHEETCELLPTR", "SHEETLAYOUT",
    "COLUMNWIDTH", "HIDDENCOLUMN", "USERRANGE", "SYSTEMRANGE",  "ZEROFORCE",    "SORTKEYDIR",   "FILESEAL",
    "DATAFILLNUMS", "PRINTMAIN", "PRINTSTRING", "GRAPHMAIN",    "GRAPHSTRING",  "FORMAT",       "ERRCELL",
    "NACELL",      "LABELCELL",  "NUMBERCELL",  "SMALLNUMCELL", "FORMULACELL",  "FORMULASTRING", "XFORMAT",
    "DTLABELMISC", "DTLABELCELL", "GRAPHWINDOW", "CPA",         "LPLAUTO",      "QUERY",        "HIDDENSHEET",
};

// Text colour code -> colour index.
const int kColourIndex[8] = {2, 5, 4, 6, 3, 7, 8, 1};

// Packs the sheet into the high 16 bits and the row into the low 16: sheet 1, row 2 gives
// 0x00010002. The masks keep a row from spilling into the sheet half, so keys are distinct only
// for values from 0 to 65535.
uint32_t row_key(int sheet, int row) {
    return (static_cast<uint32_t>(sheet) & 0xFFFF) << 16 | (static_cast<uint32_t>(row) & 0xFFFF);
}

// Returns a pointer into the stored run itself, so it holds only until that row is stored again or
// the context is cleared or freed. Null means that no run covers the column.
const uint8_t* run_at(const std::unordered_map<uint32_t, std::vector<Wk3Run>>& rows, int sheet, int row,
                      int column) {
    const auto found = rows.find(row_key(sheet, row));
    if (found == rows.end()) return nullptr;
    for (const Wk3Run& run : found->second) {
        // Stopping here relies on the runs being in ascending column order, as both run decoders
        // produce them.
        if (column < run.first) return nullptr;
        if (column <= run.last) return run.bytes;
    }
    return nullptr;
}

}  // namespace

const char* wk3_record_name(int opcode) {
    return opcode >= 0 && opcode <= WK3_LAST_KNOWN ? kWk3Names[opcode] : "UNK";
}

const char* fm3_record_name(int opcode) {
    switch (opcode) {
        case FM3_BOF: return "BOF";
        case FM3_EOF: return "EOF";
        case FM3_LINE_COLOR: return "LINE_COLOR";
        case FM3_COLOR_NEG: return "COLOR_NEG";
        case FM3_SHADOW_COLOR: return "SHADOW_COLOR";
        case FM3_FONT_FACE: return "FONT_FACE";
        case FM3_FONT_XSIZE: return "FONT_XSIZE";
        case FM3_FONT_TYPE: return "FONT_TYPE";
        case FM3_FONT_YSIZE: return "FONT_YSIZE";
        case FM3_VIEW_TYPE: return "VIEW_TYPE";
        case FM3_PRSET_INFO: return "PRSET_INFO";
        case FM3_IMPRESS_HDR: return "IMPRESS_HDR";
        case FM3_IMPRESS_FTR: return "IMPRESS_FTR";
        case FM3_STYLE_TBL: return "STYLE_TBL";
        case FM3_SHEET_INFO: return "SHEET_INFO";
        case FM3_CLSTR_PREAL: return "CLSTR_PREAL";
        case FM3_ATTR_LINE: return "ATTR_LINE";
        default: return "UNK";
    }
}

// ---- numbers ----

double read_wk3_real(const uint8_t* bytes) {
    uint64_t mantissa = 0;
    for (int i = 7; i >= 0; --i) mantissa = (mantissa << 8) | bytes[i];
    const unsigned head = read_u16_le(bytes + 8);
    const int exponent = static_cast<int>(head & 0x7FFF);
    // Without the top mantissa bit, an exponent of 0 means zero or a number far too small for a
    // double, so both read as 0.
    if (exponent == 0 && !(mantissa >> 63)) return 0.0;
    // The conversion of the 64-bit mantissa rounds to the nearest double;
    // the scaling is exact within the double's range and saturates outside.
    const double value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
    return (head & 0x8000) ? -value : value;
}

void write_wk3_real(uint8_t* bytes, double value) {
    std::memset(bytes, 0, 10);
    // Minus zero also ends here and is written as ten zero bytes, without its sign.
    if (value == 0) return;
    const unsigned sign = std::signbit(value) ? 0x8000 : 0;
    uint64_t mantissa;
    unsigned exponent;
    if (std::isnan(value)) {
        mantissa = 0xC000000000000000ull;
        exponent = 0x7FFF;
    } else if (std::isinf(value)) {
        mantissa = 0x8000000000000000ull;
        exponent = 0x7FFF;
    } else {
        int e = 0;
        const double fraction = std::frexp(std::fabs(value), &e);  // [0.5, 1)
        // The fraction is below 1, so the scaled value stays under 2^64 and fits; a double's 53
        // bits pass through unrounded.
        mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
        exponent = static_cast<unsigned>(e - 1 + 16383);
    }
    for (int i = 0; i < 8; ++i, mantissa >>= 8) bytes[i] = static_cast<uint8_t>(mantissa & 0xFF);
    write_u16_le(bytes + 8, exponent | sign);
}

// Unpacks a 16-bit number whose lowest bit chooses the form. Clear, the other 15 bits are a signed
// integer: 0xFFFE is -2 and gives -1. Set, bits 1 to 3 choose a scale and the upper 12 bits are a
// signed mantissa: 0x0019 has mantissa 1 and scale 4, giving 1 / 2000 = 0.0005.
double smallnum_value(unsigned word) {
    const int value = static_cast<int16_t>(word & 0xFFFF);
    if (!(value & 1)) return value >> 1;
    // The mantissa is held as a double so that the divisions below keep their fractions. Dividing
    // by 20 rounds once, whereas multiplying by 0.05 would start from an already rounded factor.
    const double mantissa = value >> 4;
    switch ((value >> 1) & 7) {
        case 0: return mantissa * 5000;
        case 1: return mantissa * 500;
        case 2: return mantissa / 20;
        case 3: return mantissa / 200;
        case 4: return mantissa / 2000;
        case 5: return mantissa / 20000;
        case 6: return mantissa / 16;
        default: return mantissa / 64;
    }
}

// ---- format and attribute bytes ----

void decode_wk3_format(const uint8_t* bytes, int* code, int* places, int* protection) {
    // The top bit is the protection mark, the next three the type and the low four the decimal
    // places: 0x22 is dollars with 2 places, protected. For type 7 the low four bits choose a
    // date, time or other special format instead, and the places are set to 8.
    const int type = (bytes[0] >> 4) & 7, low = bytes[0] & 0x0F;
    *protection = (bytes[0] & 0x80) ? PROTECTION_OFF : PROTECTION_ON;
    *places = type == 7 ? 8 : low;
    static const int kTypes[7] = {NUMBER_FORMAT_FIXED, NUMBER_FORMAT_SCIENTIFIC, NUMBER_FORMAT_DOLLARS,
                                  NUMBER_FORMAT_PERCENT, NUMBER_FORMAT_COMMA, NUMBER_FORMAT_DEFAULT,
                                  NUMBER_FORMAT_DEFAULT};
    // Type 7 must not reach the table, which has entries for types 0 to 6 only.
    if (type != 7) {
        *code = kTypes[type];
        return;
    }
    switch (low) {
        case 2: *code = NUMBER_FORMAT_DD_MMM_YY; break;
        case 3: *code = NUMBER_FORMAT_DD_MMM; break;
        case 4: *code = NUMBER_FORMAT_MMM_YY; break;
        case 5: *code = NUMBER_FORMAT_TEXT; break;
        case 6: *code = NUMBER_FORMAT_HIDDEN; break;
        case 7:
        case 11: *code = NUMBER_FORMAT_HH_MM_SS; break;
        case 8:
        case 12: *code = NUMBER_FORMAT_HH_MM; break;
        case 9:
        case 10: *code = NUMBER_FORMAT_MM_DD_YY; break;
        case 15: *code = NUMBER_FORMAT_DEFAULT; break;
        default: *code = NUMBER_FORMAT_GENERAL; break;
    }
}

// Writes the byte that decode_wk3_format reads, with the places limited to the four bits they
// have. The code has fewer date formats than the program: the four numeric dates share 0x79 and
// all read back as NUMBER_FORMAT_MM_DD_YY. A format without a case goes as 0x71, which reads back
// as general.
void wk3_format_bytes(int code, int places, int protection, uint8_t* out) {
    const int p = std::clamp(places, 0, 15);
    int byte;
    switch (code) {
        case NUMBER_FORMAT_DEFAULT: byte = 0x7F; break;
        case NUMBER_FORMAT_SCIENTIFIC: byte = 0x10 + p; break;
        case NUMBER_FORMAT_FIXED: byte = 0x00 + p; break;
        case NUMBER_FORMAT_DOLLARS: byte = 0x20 + p; break;
        case NUMBER_FORMAT_COMMA: byte = 0x40 + p; break;
        case NUMBER_FORMAT_PERCENT: byte = 0x30 + p; break;
        case NUMBER_FORMAT_DD_MMM_YY: byte = 0x72; break;
        case NUMBER_FORMAT_DD_MMM: byte = 0x73; break;
        case NUMBER_FORMAT_MMM_YY: byte = 0x74; break;
        case NUMBER_FORMAT_MM_DD_YY:
        case NUMBER_FORMAT_YY_MM_DD:
        case NUMBER_FORMAT_DD_MM_YY:
        case NUMBER_FORMAT_YYYY_MM_DD: byte = 0x79; break;
        case NUMBER_FORMAT_HIDDEN: byte = 0x76; break;
        case NUMBER_FORMAT_HH_MM_SS: byte = 0x7B; break;
        case NUMBER_FORMAT_TEXT: byte = 0x75; break;
        case NUMBER_FORMAT_HH_MM: byte = 0x7C; break;
        default: byte = 0x71; break;
    }
    // The default format without protection becomes 0x7F | 0x80 = 0xFF, the value
    // fm3_cell_attributes takes as no format.
    if (protection != PROTECTION_ON) byte |= 0x80;
    out[0] = static_cast<uint8_t>(byte);
    // The last byte must keep its top bit clear, because format_row_runs reads that bit as a sign
    // that a repeat count follows.
    out[1] = out[2] = out[3] = 0;
}

int fm3_colour_index(int code) { return kColourIndex[code & 7]; }

// Backgrounds use the text table with its two ends exchanged: code 0 is index 1 and code 7 is
// index 2, the opposite of text. Codes 1 to 6 mean the same in both.
int fm3_background_index(int code) {
    code &= 7;
    if (code == 0) return 1;
    if (code == 7) return 2;
    return kColourIndex[code];
}

namespace {

// The colour index among the eight an FM3 file names (1..8) nearest to the
// index by the palette's colours, other than the one given (0: none); the
// first of equal distances.
int nearest_fm3_colour(int index, int other) {
    unsigned short rgb[PALETTE_COLORS][3];
    palette_rgb(rgb);
    const int from = index >= 1 && index < PALETTE_COLORS ? index : 1;
    // Zero stands for no candidate yet. At most one of the eight is excluded, so the result is
    // always an index from 1 to 8.
    int best = 0;
    double best_distance = 0;
    for (int candidate = 1; candidate <= 8; ++candidate) {
        if (candidate == other) continue;
        double distance = 0;
        // Only the high byte of each 16-bit palette component is compared.
        for (int k = 0; k < 3; ++k) {
            const double d = (rgb[from][k] >> 8) - (rgb[candidate][k] >> 8);
            distance += d * d;
        }
        if (!best || distance < best_distance) {
            best = candidate;
            best_distance = distance;
        }
    }
    return best;
}

}  // namespace

// The inverse of kColourIndex for indexes 1 to 8; the two must be changed together. Other indexes
// give code 0.
int wk3_colour_code(int index) {
    switch (index) {
        case 1: return 7;
        case 2: return 0;
        case 3: return 4;
        case 4: return 2;
        case 5: return 1;
        case 6: return 3;
        case 7: return 5;
        case 8: return 6;
        default: return 0;
    }
}

// The inverse of fm3_background_index for indexes 1 to 8. Index 1 becomes 0 and 2 becomes 7, and
// an index past 8 falls back to 0.
int wk3_background_code(int index) {
    if (index == 2) return 7;
    if (index == 1 || index > 8) return 0;
    return wk3_colour_code(index);
}

void fm3_attribute_bytes(const CellAttributes* a, uint8_t* out) {
    // The size code takes the three bits that fm3_cell_attributes reads as a font number, hence
    // the limit of 7. The style and underline bits are added above it: size code 2, bold, single
    // underline gives 0x02 + 0x08 + 0x20 = 0x2A.
    int byte = std::clamp(a->font_size, 0, 7);
    if (a->font_style == FONT_STYLE_BOLD || a->font_style == FONT_STYLE_BOLD_ITALIC) byte |= 0x08;
    if (a->font_style == FONT_STYLE_ITALIC || a->font_style == FONT_STYLE_BOLD_ITALIC) byte |= 0x10;
    if (a->underline == UNDERLINE_SINGLE) byte |= 0x20;
    if (a->underline == UNDERLINE_DOUBLE) byte |= 0x40;
    out[0] = static_cast<uint8_t>(byte);
    // A colour past the eight the file names goes as the nearest of them;
    // text of another colour than its background stays another (navy
    // under white text must not turn white): the colour that was moved
    // moves on to its next nearest.
    auto nearest = [](int index) { return index > 8 && index < PALETTE_COLORS ? nearest_fm3_colour(index, 0) : index; };
    int foreground = nearest(a->foreground), background = nearest(a->background);
    // Text that already had its background's colour is left alone and stays equal to it. If both
    // colours were moved onto the same index, the text is the one that moves on; the background
    // moves only when the text kept its own colour.
    if (foreground == background && a->foreground != a->background) {
        if (foreground != a->foreground)
            foreground = nearest_fm3_colour(a->foreground, background);
        else
            background = nearest_fm3_colour(a->background, foreground);
    }
    out[1] = static_cast<uint8_t>(wk3_colour_code(foreground));
    out[2] = static_cast<uint8_t>(wk3_background_code(background));
    out[3] = 0;
}

// ---- runs ----

std::vector<Wk3Run> format_row_runs(const uint8_t* entries, size_t length) {
    std::vector<Wk3Run> runs;
    size_t at = 0;
    int column = 0;
    while (at + 4 <= length && column <= WK3_LAST_COLUMN) {
        Wk3Run run{};
        std::memcpy(run.bytes, entries + at, 4);
        at += 4;
        int count = 0;
        if (run.bytes[3] & 0x80) {
            if (at >= length) break;
            count = entries[at++];
            // The flag belongs to the packing, not to the format, so it is removed before the
            // bytes are kept.
            run.bytes[3] &= 0x7F;
        }
        run.first = column;
        // A count that reaches past the last column is cut there; the loop then ends because the
        // next column is out of range.
        run.last = std::min(column + count, WK3_LAST_COLUMN);
        runs.push_back(run);
        column += count + 1;
    }
    return runs;
}

// Like format_row_runs, except that the count byte is always present, so each entry takes five
// bytes and no flag is tested.
std::vector<Wk3Run> attribute_line_runs(const uint8_t* entries, size_t length) {
    std::vector<Wk3Run> runs;
    size_t at = 0;
    int column = 0;
    while (at + 5 <= length && column <= WK3_LAST_COLUMN) {
        Wk3Run run{};
        std::memcpy(run.bytes, entries + at, 4);
        const int count = entries[at + 4];
        at += 5;
        run.first = column;
        run.last = std::min(column + count, WK3_LAST_COLUMN);
        runs.push_back(run);
        column += count + 1;
    }
    return runs;
}

// ---- context ----

void clear_fm3_context(Fm3Context* context) {
    context->attribute_rows.clear();
    context->format_rows.clear();
    std::memset(context->fonts, 0, sizeof context->fonts);
}

// Swapping with empty temporaries gives back the maps' memory, bucket arrays included, which
// clear() may keep. The fonts are left as they are.
void free_fm3_context(Fm3Context* context) {
    std::unordered_map<uint32_t, std::vector<Wk3Run>>().swap(context->attribute_rows);
    std::unordered_map<uint32_t, std::vector<Wk3Run>>().swap(context->format_rows);
}

// Storing a row again replaces all its earlier runs; the two sets are not merged.
void store_attribute_row(Fm3Context* context, int sheet, int row, std::vector<Wk3Run> runs) {
    context->attribute_rows[row_key(sheet, row)] = std::move(runs);
}

void store_format_row(Fm3Context* context, int sheet, int row, std::vector<Wk3Run> runs) {
    context->format_rows[row_key(sheet, row)] = std::move(runs);
}

// Null means the row was never stored, which differs from a row stored with no runs. The vector
// belongs to the context and changes when the row is stored again.
const std::vector<Wk3Run>* stored_format_row(const Fm3Context* context, int sheet, int row) {
    const auto found = context->format_rows.find(row_key(sheet, row));
    return found == context->format_rows.end() ? nullptr : &found->second;
}

const uint8_t* find_attribute_run(const Fm3Context* context, int sheet, int row, int column) {
    return run_at(context->attribute_rows, sheet, row, column);
}

const uint8_t* find_format_run(const Fm3Context* context, int sheet, int row, int column) {
    return run_at(context->format_rows, sheet, row, column);
}

// Overwrites only the fields that the stored runs set, so the caller must fill the attributes with
// the cell's own values or defaults first. The format and the attributes are looked up separately,
// and either may be missing.
void fm3_cell_attributes(const Fm3Context* context, int sheet, int row, int column, CellAttributes* a) {
    // The plain default (default format, no protection of its own) is what
    // the writer gives a cell without a format: the cell keeps its own.
    const uint8_t* format = find_format_run(context, sheet, row, column);
    if (format && format[0] != 0xFF) decode_wk3_format(format, &a->format, &a->places, &a->protection);
    const uint8_t* b = find_attribute_run(context, sheet, row, column);
    if (!b) return;
    // Font number 0 is the default font, and colour code 0 black text or a
    // white background, the sheet's own look: the cell keeps its defaults.
    const int number = b[0] & 7;
    if (number) {
        const Fm3Font& font = context->fonts[number];
        if (font.face[0]) a->font_family = font_family_for_name(font.face);
        if (font.points > 0) a->font_size = font_size_code_for_points(font.points);
    }
    const bool bold = b[0] & 0x08, italic = b[0] & 0x10;
    if (bold || italic) a->font_style = bold && italic ? FONT_STYLE_BOLD_ITALIC : bold ? FONT_STYLE_BOLD : FONT_STYLE_ITALIC;
    // Bits 5 and 6 hold the underline; 0 and 3 leave the cell's own underline unchanged.
    const int underline = (b[0] >> 5) & 3;
    if (underline == 1) a->underline = UNDERLINE_SINGLE;
    if (underline == 2) a->underline = UNDERLINE_DOUBLE;
    if (b[1] & 7) a->foreground = fm3_colour_index(b[1]);
    if (b[2] & 7) a->background = fm3_background_index(b[2]);
}

// ---- files ----

CompoundFile* open_wk3_file(const char* path) {
    if (!path) return nullptr;
    CompoundFile* file = open_compound_stream(path, "");
    if (!file) return nullptr;
    uint8_t record[BIFF_RECORD_BUFFER];
    // The order of the tests matters: the record must have been read before its fields are looked
    // at, and a length of at least 4 ensures that the version and kind words are present. Only the
    // high byte of the version is compared, so files that differ in the low byte are accepted.
    const bool wk3 = !compound_is_document(file) && read_biff_record(file, record) && read_u16_le(record) == WK3_BOF &&
                     read_u16_le(record + 2) >= 4 && record[5] == (WK3_VERSION >> 8) &&
                     read_u16_le(record + 6) == WK3_BOF_KIND;
    // The check consumed the first record, so the file goes back to its start and the caller reads
    // the BOF itself.
    if (!wk3 || seek_compound(file, 0, 0) != 0) {
        close_compound_file(file);
        return nullptr;
    }
    return file;
}

std::string fm3_path_for(const char* path) {
    std::string name = path ? path : "";
    const size_t slash = name.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = name.rfind('.');
    // Only a dot inside the file name, and not at its beginning, starts an extension: "a/book.wk3"
    // gives "a/book.fm3", while "dir.v2/book" gives "dir.v2/book.fm3" and "a/.book" gives
    // "a/.book.fm3".
    if (dot != std::string::npos && dot > start) name.erase(dot);
    return name + ".fm3";
}
