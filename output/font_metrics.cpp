/*
 * Maps a font family, weight and slant to a font id, keeps an editable metrics record per id, and
 * reads AFM text into metrics. The store fills itself with copies of the built-in records on first
 * use, and a setter creates a user font's record when it first needs one. AFM lines are cut into
 * tokens in place and their values gathered in an AfmMetrics; read_afm_file then passes the values
 * it found to the driver's setters.
 */
#include "output/font_metrics.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "model/qlstring.h"
#include "output/graphics_output.h"

namespace {

// ISOLatin1Encoding of the PostScript language, with four typographic
// punctuation glyphs in otherwise empty control codes.
const char* const kIsoLatin1[256] = {
    ".notdef", ".notdef", "emdash", "endash", ".notdef", ".notdef", ".notdef", ".notdef",  // 0
    ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef",  // 8
    ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", "quotedblleft", "quotedblright",  // 16
    ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef",  // 24
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quoteright",  // 32
    "parenleft", "parenright", "asterisk", "plus", "comma", "minus", "period", "slash",  // 40
    "zero", "one", "two", "three", "four", "five", "six", "seven",  // 48
    "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question",  // 56
    "at", "A", "B", "C", "D", "E", "F", "G",  // 64
    "H", "I", "J", "K", "L", "M", "N", "O",  // 72
    "P", "Q", "R", "S", "T", "U", "V", "W",  // 80
    "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore",  // 88
    "quoteleft", "a", "b", "c", "d", "e", "f", "g",  // 96
    "h", "i", "j", "k", "l", "m", "n", "o",  // 104
    "p", "q", "r", "s", "t", "u", "v", "w",  // 112
    "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde", ".notdef",  // 120
    ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef",  // 128
    ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef", ".notdef",  // 136
    "dotlessi", "grave", "acute", "circumflex", "tilde", "macron", "breve", "dotaccent",  // 144
    "dieresis", ".notdef", "ring", "cedilla", ".notdef", "hungarumlaut", "ogonek", "caron",  // 152
    "space", "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section",  // 160
    "dieresis", "copyright", "ordfeminine", "guillemotleft", "logicalnot", "hyphen", "registered", "macron",  // 168
    "degree", "plusminus", "twosuperior", "threesuperior", "acute", "mu", "paragraph", "periodcentered",  // 176
    "cedilla", "onesuperior", "ordmasculine", "guillemotright", "onequarter", "onehalf", "threequarters", "questiondown",  // 184
    "Agrave", "Aacute", "Acircumflex", "Atilde", "Adieresis", "Aring", "AE", "Ccedilla",  // 192
    "Egrave", "Eacute", "Ecircumflex", "Edieresis", "Igrave", "Iacute", "Icircumflex", "Idieresis",  // 200
    "Eth", "Ntilde", "Ograve", "Oacute", "Ocircumflex", "Otilde", "Odieresis", "multiply",  // 208
    "Oslash", "Ugrave", "Uacute", "Ucircumflex", "Udieresis", "Yacute", "Thorn", "germandbls",  // 216
    "agrave", "aacute", "acircumflex", "atilde", "adieresis", "aring", "ae", "ccedilla",  // 224
    "egrave", "eacute", "ecircumflex", "edieresis", "igrave", "iacute", "icircumflex", "idieresis",  // 232
    "eth", "ntilde", "ograve", "oacute", "ocircumflex", "otilde", "odieresis", "divide",  // 240
    "oslash", "ugrave", "uacute", "ucircumflex", "udieresis", "yacute", "thorn", "ydieresis",  // 248
};

const char* const kWeightNames[11] = {"Non", "Thn", "XLt", "Lgt", "Reg", "Med", "DBd", "Bld", "XBd", "Blk", "XBl"};
const char* const kSlantNames[2] = {"Rmn", "Itl"};

// Font table: family, weight, slant and font id, matched exactly. Each family
// has the rows regular, bold, italic and bold italic; the four Symbol rows
// share one font.
struct FontRow {
    const char* family;
    int weight;
    int slant;
    int id;
};
constexpr int FONT_ROW_COUNT = 60;
// The position of a family decides its ids, and kShortNames follows the same order, so a change
// here needs the same change there. Ids 1 to 28 must also agree with the order of
// builtin_font_metrics.
const char* const kTableFamilies[15] = {"Courier", "Times", "Helvetica", "Souvenir", "LubalinGraph",
                                        "NewCenturySchoolbook", "AvantGarde", "Symbol", "User1", "User2",
                                        "User3", "User4", "User5", "User6", "User7"};
const int kRowWeights[4] = {4, 7, 4, 7};
const int kRowSlants[4] = {0, 0, 1, 1};

const FontRow& font_row(int row) {
    static FontRow rows[FONT_ROW_COUNT];
    static bool made = false;
    if (!made) {
        for (int r = 0; r < FONT_ROW_COUNT; ++r) {
            int family = r / 4, style = r % 4;
            // Four ids for each family before Symbol, one for all Symbol rows, then four for each
            // user family. Row 5 is Times bold with id 6; row 33 is User1 bold with id 30 + 1 =
            // 31.
            int id = family < 7 ? 1 + r : family == 7 ? SYMBOL_FONT_ID : FIRST_USER_FONT_ID + (r - 32);
            rows[r] = {kTableFamilies[family], kRowWeights[style], kRowSlants[style], id};
        }
        made = true;
    }
    return rows[row];
}

const char* const kShortNames[15] = {"Cour", "Tms",  "Helv", "Souv", "LubGr", "NwCSch", "AvGrd", "Symb",
                                     "Usr1", "Usr2", "Usr3", "Usr4", "Usr5",  "Usr6",   "Usr7"};

// The store: ids 1..29 point at copies of the built-in records, which a
// reset restores; ids 30..57 at records allocated when first set.
FontMetrics g_builtin_copies[BUILTIN_FONT_COUNT];
// Indexed directly by id, with entry 0 always null. Entries 1 to 29 point into a static array and
// must not be freed; entries 30 to 57 own heap memory.
FontMetrics* g_records[FONT_ID_COUNT];
bool g_store_ready = false;

void ensure_store() {
    if (!g_store_ready) reset_font_metrics_store();
}

// The record of a settable id, allocated zeroed when missing; null for ids
// outside 1..57.
FontMetrics* record_to_set(int id) {
    // Must come before the null test: until the store is filled the built-in ids are null too, and
    // would get blank heap records instead of their copies.
    ensure_store();
    if (id < 1 || id >= FONT_ID_COUNT) return nullptr;
    if (!g_records[id]) {
        g_records[id] = static_cast<FontMetrics*>(calloc(1, sizeof(FontMetrics)));
        if (!g_records[id]) {
            fputs("Out of memory.\n", stdout);
            exit(1);
        }
    }
    return g_records[id];
}

// Saturates instead of wrapping: 40000 becomes 32767, not a negative number.
int16_t clamp16(long value) {
    return static_cast<int16_t>(value < -32768 ? -32768 : value > 32767 ? 32767 : value);
}

// ---- AFM text ----

constexpr size_t AFM_LINE_SIZE = 4096;

// Reads one line into the buffer, cutting a longer one (its rest is
// skipped); false at the end of the file.
bool read_line(FILE* file, char* buffer) {
    if (!fgets(buffer, AFM_LINE_SIZE, file)) return false;
    size_t length = strlen(buffer);
    // A full buffer without a newline means the line goes on. Its rest is read away, or the next
    // call would take the tail for a new line with a key of its own. A short last line without a
    // newline fails the length test and needs no skipping.
    if (length > 0 && buffer[length - 1] != '\n' && length == AFM_LINE_SIZE - 1) {
        int c;
        while ((c = getc(file)) != EOF && c != '\n') {
        }
    }
    return true;
}

// The next token of the line after *cursor, ended by a separator; null at
// the end of the line. The token is terminated in place.
char* next_token(char** cursor, const char* separators) {
    char* p = *cursor;
    p += strspn(p, separators);
    if (!*p) {
        *cursor = p;
        return nullptr;
    }
    char* end = p + strcspn(p, separators);
    // Steps past the new terminator, or the next call would see an empty string and end the line
    // early. At the line's own end the cursor stays put, so further calls keep returning null.
    if (*end) *end++ = '\0';
    *cursor = end;
    return p;
}

// A whole token read as a number, rounded to an integer; the metric files
// write "." as the decimal point whatever the user's locale.
bool token_number(const char* token, long* value) {
    if (!token) return false;
    char* end;
    double number = strtod_c(token, &end);
    if (end == token || *end || !std::isfinite(number)) return false;
    // The limits keep the number within a 32-bit long, as lround has no defined result outside the
    // type's range. Halves round away from zero, so -12.5 gives -13.
    if (number > 1e9) number = 1e9;
    if (number < -1e9) number = -1e9;
    *value = lround(number);
    return true;
}

// A PostScript name the document can carry: printable, without delimiters.
bool valid_font_name(const char* name) {
    if (!*name) return false;
    for (const char* p = name; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c <= 32 || c >= 127 || strchr("()<>[]{}/%", c)) return false;
    }
    return true;
}

const char* const kWhite = " \t\r\n";
// The semicolon counts as white space because it separates the fields of a character line and
// carries no value of its own.
const char* const kFieldSeparators = " \t\r\n;";

// One character metrics line after its "C": code, then fields WX, N and B.
void read_character(char* cursor, AfmCodes codes, AfmMetrics* out, long* lowest, long* highest) {
    long code;
    if (!token_number(next_token(&cursor, kFieldSeparators), &code)) return;
    bool has_width = false, has_box = false;
    long width = 0, box[4] = {0, 0, 0, 0};
    const char* name = nullptr;
    // Takes the fields in any order and steps over unknown tokens. For C 65 ; WX 722 ; N A ; B 15
    // 0 706 674 ; the code is 65, the width 722, the name A, and the box runs from bottom 0 to top
    // 674. The name points into the line buffer and stays intact, since later calls overwrite
    // separators only.
    while (char* token = next_token(&cursor, kFieldSeparators)) {
        if (strcmp(token, "WX") == 0) {
            has_width = token_number(next_token(&cursor, kFieldSeparators), &width);
        } else if (strcmp(token, "N") == 0) {
            name = next_token(&cursor, kFieldSeparators);
        } else if (strcmp(token, "B") == 0) {
            has_box = true;
            for (long& corner : box) has_box = has_box && token_number(next_token(&cursor, kFieldSeparators), &corner);
        }
    }
    auto set_width = [&](int c) {
        out->has_width[c] = true;
        out->widths[c] = clamp16(width);
    };
    // One glyph can fill several codes: space sets 32 and 160, acute sets 146 and 180. The file's
    // own code plays no part here, so a glyph listed with code -1 still gets its width. A line
    // without a name falls back to its code even in this mode.
    if (has_width && codes == AfmCodes::by_glyph_name && name) {
        // Codes holding .notdef have no glyph: they keep width 0.
        if (strcmp(name, ".notdef") != 0)
            for (int c = 0; c < 256; ++c)
                if (strcmp(kIsoLatin1[c], name) == 0) set_width(c);
    } else if (has_width && code >= 0 && code < 256) {
        set_width(static_cast<int>(code));
    }
    // The boxes of the characters the file encodes give the ascent and
    // descent of a file without them.
    if (code >= 0 && has_box) {
        out->has_boxes = true;
        // Corner 1 is the bottom edge and corner 3 the top. The limits start at 1000 and -1000 in
        // parse_afm, so that an ordinary first box replaces both.
        if (box[1] < *lowest) *lowest = box[1];
        if (box[3] > *highest) *highest = box[3];
    }
}

}  // namespace

const char* iso_latin1_glyph(int code) { return code >= 0 && code < 256 ? kIsoLatin1[code] : ".notdef"; }

const FontTypography* font_typography(int id) {
    static FontTypography rows[FONT_ID_COUNT];
    static bool made = false;
    if (!made) {
        for (int i = 0; i < FONT_ID_COUNT; ++i) {
            // Reverses the id layout of font_row: id 6 gives (6 - 1) / 4 = 1, Tms, and id 34 gives
            // 8 + (34 - 30) / 4 = 9, Usr2.
            const char* short_name = i == 0 ? "NoFnt"
                                     : i < SYMBOL_FONT_ID ? kShortNames[(i - 1) / 4]
                                     : i == SYMBOL_FONT_ID ? "Symb"
                                                           : kShortNames[8 + (i - FIRST_USER_FONT_ID) / 4];
            bool symbol = i == SYMBOL_FONT_ID;
            rows[i] = {short_name, symbol, symbol, -100, 50, -100, 300, 50};
        }
        made = true;
    }
    return &rows[id >= 0 && id < FONT_ID_COUNT ? id : 0];
}

const char* font_weight_name(int weight) { return weight >= 0 && weight <= 10 ? kWeightNames[weight] : ""; }
const char* font_slant_name(int slant) { return slant == 0 || slant == 1 ? kSlantNames[slant] : ""; }

// ---- the store ----

void reset_font_metrics_store() {
    // On the first call these entries are null, which free accepts. Pointers to user records that
    // font_metrics gave out earlier are invalid after a reset.
    for (int id = FIRST_USER_FONT_ID; id < FONT_ID_COUNT; ++id) {
        free(g_records[id]);
        g_records[id] = nullptr;
    }
    g_records[0] = nullptr;
    for (int i = 0; i < BUILTIN_FONT_COUNT; ++i) {
        // Copies the whole record, so setters change the copy and the built-in table stays intact
        // for the next reset. Index i belongs to id i + 1.
        g_builtin_copies[i] = builtin_font_metrics[i];
        g_records[i + 1] = &g_builtin_copies[i];
    }
    g_store_ready = true;
}

// There is no nearest match: Times with weight 5 finds nothing. The result is then 0, which is
// written to *id as well.
int lookup_font_id(int* id, const char* family, int weight, int slant) {
    int found = 0;
    if (family)
        for (int r = 0; r < FONT_ROW_COUNT && !found; ++r) {
            const FontRow& row = font_row(r);
            if (row.weight == weight && row.slant == slant && strcmp(row.family, family) == 0) found = row.id;
        }
    if (id) *id = found;
    return found;
}

void set_font_name(int id, const char* name) {
    if (!name) return;
    if (FontMetrics* record = record_to_set(id)) {
        // strncpy adds no terminator when the name fills its whole count, so the last byte is set
        // separately. A name of 70 characters keeps its first 63.
        strncpy(record->name, name, FONT_NAME_SIZE - 1);
        record->name[FONT_NAME_SIZE - 1] = '\0';
    }
}

void set_font_ascent(int id, int value) {
    if (FontMetrics* record = record_to_set(id)) record->ascent = clamp16(value);
}

void set_font_descent(int id, int value) {
    if (FontMetrics* record = record_to_set(id)) record->descent = clamp16(value);
}

void set_char_width(int id, int character, int width) {
    // Checked first, so that a bad code does not allocate a record for a user font.
    if (character < 0 || character > 255) return;
    if (FontMetrics* record = record_to_set(id)) record->widths[character] = clamp16(width);
}

// Never allocates a record: a user font that no setter has touched gives null. The pointer leads
// to the stored record itself, so writing through it changes the store.
FontMetrics* font_metrics(int id, FontMetrics** record) {
    ensure_store();
    FontMetrics* found = id >= 1 && id < FONT_ID_COUNT ? g_records[id] : nullptr;
    if (record) *record = found;
    return found;
}

int font_metrics_ascent(int id, int* value) {
    FontMetrics* record = font_metrics(id, nullptr);
    int ascent = record ? record->ascent : 0;
    if (value) *value = ascent;
    return ascent;
}

int font_metrics_descent(int id, int* value) {
    FontMetrics* record = font_metrics(id, nullptr);
    int descent = record ? record->descent : 0;
    if (value) *value = descent;
    return descent;
}

// ---- AFM files ----

void parse_afm(FILE* file, AfmCodes codes, AfmMetrics* out) {
    memset(out, 0, sizeof *out);
    long lowest = 1000, highest = -1000;
    char line[AFM_LINE_SIZE];
    while (read_line(file, line)) {
        char* cursor = line;
        const char* key = next_token(&cursor, kWhite);
        if (!key) continue;
        long value;
        if (strcmp(key, "FontName") == 0) {
            const char* name = next_token(&cursor, kWhite);
            if (!name) continue;
            char cut[FONT_NAME_SIZE];
            // Cut before the check, so a bad character past the 63rd does not spoil the name. A
            // refused name also clears one from an earlier FontName line.
            snprintf(cut, sizeof cut, "%s", name);
            out->has_name = valid_font_name(cut);
            snprintf(out->name, sizeof out->name, "%s", out->has_name ? cut : "");
        } else if (strcmp(key, "Ascender") == 0) {
            if (token_number(next_token(&cursor, kWhite), &value)) {
                out->has_ascent = true;
                out->ascent = clamp16(value);
            }
        } else if (strcmp(key, "Descender") == 0) {
            if (token_number(next_token(&cursor, kWhite), &value)) {
                out->has_descent = true;
                out->descent = clamp16(value);
            }
        } else if (strcmp(key, "C") == 0) {
            read_character(cursor, codes, out, &lowest, &highest);
        }
    }
    if (out->has_boxes) {
        // Tests the value and not has_ascent, so a line giving Ascender 0 is replaced too. With
        // character tops of 674 and 716 and no Ascender, the ascent becomes 716.
        if (out->ascent == 0) out->ascent = clamp16(highest);
        if (out->descent == 0) out->descent = clamp16(lowest);
    }
}

const char* font_family_name(int family) {
    static const char* const names[15] = {"Courier", "Times", "Helvetica", "Souvenir", "LubalinGraph",
                                          "Schoolbook", "AvantGarde", "Symbol", "User1", "User2",
                                          "User3", "User4", "User5", "User6", "User7"};
    return family >= 1 && family <= 15 ? names[family - 1] : nullptr;
}

// Styles 1 to 4 follow the row order of the font table: regular, bold, italic, bold italic. Other
// styles give weight 0, which no table row has.
int font_style_weight(int style) {
    static const int weights[5] = {0, 4, 7, 4, 7};
    return style >= 0 && style <= 4 ? weights[style] : 0;
}

int font_style_slant(int style) {
    static const int slants[5] = {0, 0, 0, 1, 1};
    return style >= 0 && style <= 4 ? slants[style] : 0;
}

FontMetrics* read_afm_file(const OutputDriver* driver, int family, int style, const char* path) {
    if (!driver || family < 9 || family > 15 || style < 1 || style > 4 || !path) return nullptr;
    FILE* file = fopen(path, "r");
    if (!file) return nullptr;
    // Family 9 with style 2 asks for User1, weight 7, slant 0, which is id 31 in the font table
    // above.
    int id = driver_font_id(driver, font_family_name(family), font_style_weight(style), font_style_slant(style));
    AfmMetrics metrics;
    parse_afm(file, AfmCodes::by_glyph_name, &metrics);
    fclose(file);
    if (metrics.has_name) driver_set_font_name(driver, id, metrics.name);
    // Boxes alone are enough, since parse_afm has then derived the value from them. With neither
    // source the setter is not called, so a missing value is not stored as 0.
    if (metrics.has_ascent || metrics.has_boxes) driver_set_font_ascent(driver, id, metrics.ascent);
    if (metrics.has_descent || metrics.has_boxes) driver_set_font_descent(driver, id, metrics.descent);
    // Codes the file gives no width are skipped, so this loop sends no zeros for them.
    for (int c = 0; c < 256; ++c)
        if (metrics.has_width[c]) driver_set_char_width(driver, id, c, metrics.widths[c]);
    return driver_font_name(driver, id);
}
