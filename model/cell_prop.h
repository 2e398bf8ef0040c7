// Cell attributes: the attributes packed into a cell record, the attribute
// extensions of cells that carry rarer attributes, and the unpacked attribute
// set the rest of the system works with. Range attributes and the workbook
// default attributes are in model/range_attr.h.
#pragma once
#include <cstdint>

#include "model/cell_text.h"
#include "model/range_attr.h"
#include "model/range_util.h"

struct CompiledFormula;
struct CellRecord;

// ---- attribute codes (0 means "not set" in every family) ----

enum FontFamilyCode {
    FONT_FAMILY_DEFAULT = 0,
    FONT_COURIER = 1,
    FONT_TIMES_ROMAN = 2,
    FONT_HELVETICA = 3,
    FONT_SOUVENIR = 4,
    FONT_LUBALIN_GRAPH = 5,
    FONT_NEW_CENTURY_SCHOOLBOOK = 6,
    FONT_AVANT_GARDE = 7,
    FONT_SYMBOL = 8,
    FONT_USER1 = 9,  // 9..15: USER1..USER7
    FONT_USER7 = 15,
};

// 1..6 the size steps, 7 and 8 the two user sizes.
enum FontSizeCode { FONT_SIZE_DEFAULT = 0, FONT_SIZE_USER1 = 7, FONT_SIZE_USER2 = 8 };

enum FontStyleCode {
    FONT_STYLE_DEFAULT = 0,
    FONT_STYLE_NORMAL = 1,
    FONT_STYLE_BOLD = 2,
    FONT_STYLE_ITALIC = 3,
    FONT_STYLE_BOLD_ITALIC = 4,
};

enum JustificationCode {
    JUSTIFY_DEFAULT = 0,
    JUSTIFY_LEFT = 1,
    JUSTIFY_RIGHT = 2,
    JUSTIFY_CENTER = 3,
    JUSTIFY_AUTOMATIC = 4,      // text left, numbers right
    JUSTIFY_CENTER_ACROSS = 5,  // centred across the following columns (the span)
};

// 3 is stored as given and passes every at-least-protected test.
enum DataProtection { PROTECTION_DEFAULT = 0, PROTECTION_OFF = 1, PROTECTION_ON = 2 };

enum UnderlineCode { UNDERLINE_DEFAULT = 0, UNDERLINE_OFF = 1, UNDERLINE_SINGLE = 2, UNDERLINE_DOUBLE = 3 };

enum OrientationCode {
    ORIENTATION_DEFAULT = 0,
    ORIENTATION_HORIZONTAL = 1,
    ORIENTATION_VERTICAL = 2,
    ORIENTATION_UP = 3,
    ORIENTATION_DOWN = 4,
};

enum VerticalJustificationCode { VJUSTIFY_DEFAULT = 0, VJUSTIFY_TOP = 1, VJUSTIFY_BOTTOM = 2, VJUSTIFY_CENTER = 3 };

// 1 no line, 2..13 line styles.
enum BorderStyle { BORDER_DEFAULT = 0, BORDER_NONE = 1, BORDER_LAST_STYLE = 13 };

// The format of a cell whose currency is its own (the extension's custom currency).
constexpr int FORMAT_CUSTOM_CURRENCY = 21;

// Highest values of the attribute fields.
constexpr int MAX_FONT_FAMILY = 15;
constexpr int MAX_FONT_SIZE = 8;
constexpr int MAX_FONT_STYLE = 4;
constexpr int MAX_COLOR = 63;
constexpr int MAX_JUSTIFICATION = 5;
constexpr int MAX_PROTECTION = 3;
constexpr int MAX_FORMAT = 22;
constexpr int MAX_PLACES = 15;
constexpr int MAX_WRAP = 2;
constexpr int MAX_UNDERLINE = 3;
constexpr int MAX_STRIKETHROUGH = 2;
constexpr int MAX_ORIENTATION = 4;
constexpr int MAX_PATTERN = 67;
constexpr int MAX_BORDER_STYLE = 13;
constexpr int MAX_VERTICAL_JUSTIFICATION = 3;
constexpr int MAX_SHADOW = 2;
constexpr int MAX_SPAN = 4095;

// The unpacked attribute set of a cell. In every field 0 means "not set":
// the range attribute, then the workbook default applies.
struct CellAttributes {
    int32_t font_family;             // FontFamilyCode 0..15
    int32_t font_size;               // FontSizeCode 0..8
    int32_t font_style;              // FontStyleCode 0..4
    int32_t foreground;              // colour index 0..63
    int32_t background;              // colour index 0..63
    int32_t justification;           // JustificationCode 0..5
    int32_t protection;              // DataProtection 0..3
    int32_t format;                  // format code 0..22
    int32_t places;                  // decimal places 0..15
    int32_t wrap;                    // 0 default, 1 off, 2 on
    int32_t underline;               // UnderlineCode 0..3
    int32_t strikethrough;           // 0 default, 1 off, 2 on
    int32_t orientation;             // OrientationCode 0..4
    int32_t pattern_color;           // colour index 0..63
    int32_t pattern;                 // fill pattern 0..67
    int32_t top_border_color;
    int32_t top_border_style;        // BorderStyle 0..13
    int32_t left_border_color;
    int32_t left_border_style;
    int32_t right_border_color;
    int32_t right_border_style;
    int32_t bottom_border_color;
    int32_t bottom_border_style;
    int32_t vertical_justification;  // VerticalJustificationCode 0..3
    int32_t shadow;                  // 0 default, 1 off, 2 on
    int32_t span;                    // columns a justification-5 cell is centred across, 0..4095
    int32_t reserved[2];             // carried with the extension, read by nothing
    NumberLocale custom_currency;    // currency of a format-21 cell
};

// AttributeMask bits: which attributes pack, copy and range operations touch.
enum AttributeMask : int {
    ATTR_FONT_FAMILY = 0x1,
    ATTR_FONT_SIZE = 0x2,
    ATTR_FONT_STYLE = 0x4,
    ATTR_FOREGROUND = 0x8,
    ATTR_BACKGROUND = 0x10,
    ATTR_JUSTIFICATION = 0x20,  // with the span
    ATTR_PROTECTION = 0x40,
    ATTR_WRAP = 0x80,
    ATTR_UNDERLINE = 0x100,
    ATTR_FORMAT = 0x200,        // with the custom currency
    ATTR_PLACES = 0x400,
    ATTR_ORIENTATION = 0x800,
    ATTR_PATTERN_COLOR = 0x1000,
    ATTR_PATTERN = 0x2000,
    ATTR_STRIKETHROUGH = 0x4000,
    ATTR_TOP_BORDER_COLOR = 0x8000,
    ATTR_LEFT_BORDER_COLOR = 0x10000,
    ATTR_RIGHT_BORDER_COLOR = 0x20000,
    ATTR_BOTTOM_BORDER_COLOR = 0x40000,
    ATTR_TOP_BORDER_STYLE = 0x80000,
    ATTR_LEFT_BORDER_STYLE = 0x100000,
    ATTR_RIGHT_BORDER_STYLE = 0x200000,
    ATTR_BOTTOM_BORDER_STYLE = 0x400000,
    ATTR_VERTICAL_JUSTIFICATION = 0x800000,
    ATTR_SHADOW = 0x1000000,
    ATTR_RESERVED = 0x2000000,
    ATTR_ALL = -1,
};

// The attributes that live in the extension rather than in the record bits.
constexpr int ATTR_EXTENDED_MASK = ATTR_UNDERLINE | ATTR_ORIENTATION | 0x3fff000;

// The rarer attributes of one cell; the cell's formula pointer moves here
// while the extension exists. Bit fields are packed as the comments say.
struct AttributeExtension {
    NumberLocale custom_currency;
    CompiledFormula* formula;
    int32_t reserved[2];
    uint8_t fill_pattern;          // 0..67
    uint8_t pattern_color_strike;  // bits 0-5 pattern colour, 6-7 strike-through
    uint16_t border_word1;         // bits 0-5 top colour, 6-11 left colour, 12-15 right style
    uint16_t border_word2;         // bits 0-5 right colour, 6-11 bottom colour, 12-15 bottom style
    uint8_t border_styles;         // bits 0-3 top style, 4-7 left style
    uint8_t text_effects;          // bits 0-2 underline, 3-5 vertical justification, 6-7 shadow
    uint16_t orientation_span;     // bits 0-2 orientation, 3-14 centre-across span
    uint8_t slot;                  // index in its block
    uint8_t workbook;              // number of the workbook whose pool holds it
};

constexpr int EXTENSIONS_PER_BLOCK = 32;

struct AttributeExtensionPool;

struct AttributeExtensionBlock {
    uint32_t mask;  // bit i set when slot i is in use
    AttributeExtensionBlock* next;
    AttributeExtensionBlock* prev;
    AttributeExtensionPool* pool;
    AttributeExtension slots[EXTENSIONS_PER_BLOCK];
};

// Blocks with free slots at the front, full ones at the back.
struct AttributeExtensionPool {
    AttributeExtensionBlock* first;
    AttributeExtensionBlock* last;
    int32_t count;
};

// ---- attributes of cells ----

// The attributes in force at a position: a non-alias cell's own, else those
// the range attributes set there (0 where none does). Returns the record at
// the position or null. The span is left as the caller had it for a position
// without a cell of its own.
CellRecord* cell_attributes(int workbook, int sheet, int row, int column, CellAttributes* attributes);
// The attributes the range attributes set at a position (0 where none does),
// whatever cell stands there; the span is left as the caller had it.
void range_attributes_at(int workbook, int sheet, int row, int column, CellAttributes* attributes);
// Every attribute of the record and of its extension. Without an extension
// the extended fields, the span and the reserved words become 0 and the
// custom currency is left as it was.
void unpack_cell_attributes(const CellRecord* record, CellAttributes* attributes);
// Replaces unset fields by the workbook defaults.
void apply_default_attributes(int workbook, CellAttributes* attributes);
// Writes the attributes selected by the mask into the record and its
// extension, creating or freeing the extension as needed.
void pack_cell_attributes(int workbook, CellRecord* record, const CellAttributes* attributes, int mask);
// Copies the selected fields; format brings the custom currency, justification
// does not bring the span, the reserved words are never copied.
void copy_attributes_by_mask(CellAttributes* out, const CellAttributes* source, int mask);

// ---- packed record bits ----

int cell_font_family(const CellRecord* record);
int cell_font_size(const CellRecord* record);
int cell_font_style(const CellRecord* record);
int cell_foreground(const CellRecord* record);
int cell_background(const CellRecord* record);
int cell_format(const CellRecord* record);
int cell_places(const CellRecord* record);
int cell_justification(const CellRecord* record);
int cell_protection(const CellRecord* record);
void set_cell_font_family(CellRecord* record, int value);
void set_cell_font_size(CellRecord* record, int value);
void set_cell_font_style(CellRecord* record, int value);
void set_cell_foreground(CellRecord* record, int value);
void set_cell_background(CellRecord* record, int value);
void set_cell_format(CellRecord* record, int value);
void set_cell_places(CellRecord* record, int value);
void set_cell_justification(CellRecord* record, int value);
void set_cell_protection(CellRecord* record, int value);
void set_cell_wrap(CellRecord* record, int value);

// ---- the extension pool ----

AttributeExtension* alloc_attribute_extension(int workbook, AttributeExtensionPool* pool);
void free_attribute_extension(AttributeExtension* extension);
void free_extension_pool(AttributeExtensionPool* pool);
// A new extension with the same attributes, taken from the pool of the
// workbook the source records; its slot is its own. The formula pointer is
// copied as is: the caller deep-copies it.
AttributeExtension* duplicate_attribute_extension(const AttributeExtension* extension);

void clear_extension_slot(AttributeExtensionBlock* block, int slot, int workbook);
AttributeExtensionBlock* extension_block_of(const AttributeExtension* extension);
void push_extension_block_front(AttributeExtensionPool* pool, AttributeExtensionBlock* block);
void push_extension_block_back(AttributeExtensionPool* pool, AttributeExtensionBlock* block);
void unlink_extension_block(AttributeExtensionPool* pool, AttributeExtensionBlock* block);
AttributeExtensionBlock* new_extension_block(AttributeExtensionPool* pool);
void free_extension_block(AttributeExtensionPool* pool, AttributeExtensionBlock* block);
