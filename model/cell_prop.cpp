/*
 * Stores the attributes of a cell in two places: the common ones as bit fields in six bytes of the
 * cell record, the rarer ones in an extension taken from the workbook's pool. Unpacking spreads
 * both into one flat set where 0 means unset, and packing writes masked fields back and creates or
 * frees the extension to match. A lookup takes a cell's own attributes or else those of the
 * ranges, and a separate step replaces remaining zeros by workbook defaults. The pool is a list of
 * 32-slot blocks whose order lets allocation look at the first block alone.
 */
#include "model/cell_prop.h"

#include <cstddef>
#include <cstring>

#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/qlalloc.h"

namespace {

// The mask of a block whose 32 slots are all in use. It ties the block size to the width of the
// mask, so EXTENSIONS_PER_BLOCK cannot change without it.
constexpr uint32_t FULL_MASK = 0xffffffffu;

// ---- record bits ----
// The six attribute bytes of a record read as one little-endian 48-bit word;
// a field is (bit offset, width) in that word.

struct BitField {
    int offset;
    int width;
};

// Bits 23, 39 and 42 to 47 of the word belong to no field in this table. set_field carries them
// through unchanged, so a new field must not claim them without checking who else uses those
// bytes.
constexpr BitField kFontFamily{0, 4};
constexpr BitField kFontSize{4, 4};
constexpr BitField kFontStyle{8, 3};
constexpr BitField kForeground{11, 6};
constexpr BitField kBackground{17, 6};
constexpr BitField kFormat{24, 6};
// Places occupy bits 30 to 33 and so straddle attr[3] and attr[4], which is why fields are cut
// from the whole word and not from single bytes.
constexpr BitField kPlaces{30, 4};
constexpr BitField kJustification{34, 3};
constexpr BitField kProtection{37, 2};
constexpr BitField kWrap{40, 2};

// Runs from attr[5] down so that attr[0] ends up in the lowest byte whatever the byte order of the
// machine. With attr[0] = 0x21 the low nibble gives font family 1 and the high nibble font size 2.
uint64_t attribute_word(const CellRecord* record) {
    uint64_t word = 0;
    for (int i = 5; i >= 0; --i) word = word << 8 | record->attr[i];
    return word;
}

// The inverse of attribute_word: byte i takes bits 8*i to 8*i+7, and bits 48 and up are dropped.
void store_attribute_word(CellRecord* record, uint64_t word) {
    for (int i = 0; i < 6; ++i) record->attr[i] = static_cast<uint8_t>(word >> (8 * i));
}

int get_field(const CellRecord* record, BitField field) {
    return static_cast<int>((attribute_word(record) >> field.offset) & ((1u << field.width) - 1));
}

// Replaces one field and leaves the other bits of the word alone. A value too wide for its field
// is cut, not rejected: 17 in the 4-bit font family is stored as 1. The cast through uint32_t and
// the mask keep a negative value from spilling into higher fields.
void set_field(CellRecord* record, BitField field, int value) {
    uint64_t mask = static_cast<uint64_t>((1u << field.width) - 1) << field.offset;
    uint64_t word = attribute_word(record);
    word = (word & ~mask) | ((static_cast<uint64_t>(static_cast<uint32_t>(value)) << field.offset) & mask);
    store_attribute_word(record, word);
}

// ---- extension bits ----

int bits(unsigned word, int shift, int width) { return static_cast<int>((word >> shift) & ((1u << width) - 1)); }

// A template because the packed words are 8 or 16 bits wide; the arithmetic is done in unsigned
// and narrowed at the end. Writing 2 at shift 6, width 2 uses mask 0xC0 and sets 0x80, leaving the
// six colour bits below as they were.
template <typename T>
void put_bits(T* word, int shift, int width, int value) {
    unsigned mask = ((1u << width) - 1) << shift;
    *word = static_cast<T>((*word & ~mask) | ((static_cast<unsigned>(value) << shift) & mask));
}

// The extended attributes of an extension, unpacked into the matching fields.
void unpack_extension(const AttributeExtension* e, CellAttributes* a) {
    a->pattern = e->fill_pattern;
    a->pattern_color = bits(e->pattern_color_strike, 0, 6);
    a->strikethrough = bits(e->pattern_color_strike, 6, 2);
    a->top_border_color = bits(e->border_word1, 0, 6);
    a->left_border_color = bits(e->border_word1, 6, 6);
    a->right_border_style = bits(e->border_word1, 12, 4);
    a->right_border_color = bits(e->border_word2, 0, 6);
    a->bottom_border_color = bits(e->border_word2, 6, 6);
    a->bottom_border_style = bits(e->border_word2, 12, 4);
    a->top_border_style = bits(e->border_styles, 0, 4);
    a->left_border_style = bits(e->border_styles, 4, 4);
    a->underline = bits(e->text_effects, 0, 3);
    a->vertical_justification = bits(e->text_effects, 3, 3);
    a->shadow = bits(e->text_effects, 6, 2);
    a->orientation = bits(e->orientation_span, 0, 3);
    a->span = bits(e->orientation_span, 3, 12);
    a->reserved[0] = e->reserved[0];
    a->reserved[1] = e->reserved[1];
    // The currency is copied whatever the cell's format is, so the caller's own currency is
    // overwritten as soon as the cell has an extension.
    memcpy(&a->custom_currency, &e->custom_currency, sizeof(NumberLocale));
}

// Writes the attributes selected by the mask into the extension's fields.
void pack_extension(AttributeExtension* e, const CellAttributes* a, int mask) {
    // The currency has no mask bit of its own and travels with the format, just as the span below
    // travels with the justification. A caller that selects either must have filled in the
    // companion field too.
    if (mask & ATTR_FORMAT) memcpy(&e->custom_currency, &a->custom_currency, sizeof(NumberLocale));
    if (mask & ATTR_JUSTIFICATION) put_bits(&e->orientation_span, 3, 12, a->span);
    if (mask & ATTR_UNDERLINE) put_bits(&e->text_effects, 0, 3, a->underline);
    if (mask & ATTR_VERTICAL_JUSTIFICATION) put_bits(&e->text_effects, 3, 3, a->vertical_justification);
    if (mask & ATTR_SHADOW) put_bits(&e->text_effects, 6, 2, a->shadow);
    if (mask & ATTR_ORIENTATION) put_bits(&e->orientation_span, 0, 3, a->orientation);
    if (mask & ATTR_PATTERN) e->fill_pattern = static_cast<uint8_t>(a->pattern);
    if (mask & ATTR_PATTERN_COLOR) put_bits(&e->pattern_color_strike, 0, 6, a->pattern_color);
    if (mask & ATTR_STRIKETHROUGH) put_bits(&e->pattern_color_strike, 6, 2, a->strikethrough);
    if (mask & ATTR_TOP_BORDER_COLOR) put_bits(&e->border_word1, 0, 6, a->top_border_color);
    if (mask & ATTR_LEFT_BORDER_COLOR) put_bits(&e->border_word1, 6, 6, a->left_border_color);
    if (mask & ATTR_RIGHT_BORDER_STYLE) put_bits(&e->border_word1, 12, 4, a->right_border_style);
    if (mask & ATTR_RIGHT_BORDER_COLOR) put_bits(&e->border_word2, 0, 6, a->right_border_color);
    if (mask & ATTR_BOTTOM_BORDER_COLOR) put_bits(&e->border_word2, 6, 6, a->bottom_border_color);
    if (mask & ATTR_BOTTOM_BORDER_STYLE) put_bits(&e->border_word2, 12, 4, a->bottom_border_style);
    if (mask & ATTR_TOP_BORDER_STYLE) put_bits(&e->border_styles, 0, 4, a->top_border_style);
    if (mask & ATTR_LEFT_BORDER_STYLE) put_bits(&e->border_styles, 4, 4, a->left_border_style);
    if (mask & ATTR_RESERVED) {
        e->reserved[0] = a->reserved[0];
        e->reserved[1] = a->reserved[1];
    }
}

// Whether an extension holds an attribute that needs it (the currency and
// the span alone do not).
bool extension_needed(const AttributeExtension* e) {
    // Masking with 0x7 looks at the orientation bits only. A span of 3 is stored as 3 << 3 = 24,
    // and 24 & 7 is 0, so a leftover span does not keep an extension alive. Whether the currency
    // or span is in use depends on the record's format and justification, which
    // pack_cell_attributes tests itself.
    return e->fill_pattern || e->pattern_color_strike || e->border_word1 || e->border_word2 || e->border_styles ||
           e->text_effects || (e->orientation_span & 0x7) || e->reserved[0] || e->reserved[1];
}

// Inverts the mask and counts trailing zeros: for binary 1011 the lowest clear bit is 2. The mask
// must not be full, because __builtin_ctz is undefined for 0; alloc_attribute_extension makes sure
// of that before calling.
int lowest_free_slot(uint32_t mask) { return __builtin_ctz(~mask); }

}  // namespace

// ---------------------------------------------------------------------------
// Record bits

int cell_font_family(const CellRecord* record) { return get_field(record, kFontFamily); }
int cell_font_size(const CellRecord* record) { return get_field(record, kFontSize); }
int cell_font_style(const CellRecord* record) { return get_field(record, kFontStyle); }
int cell_foreground(const CellRecord* record) { return get_field(record, kForeground); }
int cell_background(const CellRecord* record) { return get_field(record, kBackground); }
int cell_format(const CellRecord* record) { return get_field(record, kFormat); }
int cell_places(const CellRecord* record) { return get_field(record, kPlaces); }
int cell_justification(const CellRecord* record) { return get_field(record, kJustification); }
int cell_protection(const CellRecord* record) { return get_field(record, kProtection); }
// These setters change the record bits alone. Setting format 21 or justification 5 this way
// creates no extension, and moving away from them frees none; that is done by
// pack_cell_attributes.
void set_cell_font_family(CellRecord* record, int value) { set_field(record, kFontFamily, value); }
void set_cell_font_size(CellRecord* record, int value) { set_field(record, kFontSize, value); }
void set_cell_font_style(CellRecord* record, int value) { set_field(record, kFontStyle, value); }
void set_cell_foreground(CellRecord* record, int value) { set_field(record, kForeground, value); }
void set_cell_background(CellRecord* record, int value) { set_field(record, kBackground, value); }
void set_cell_format(CellRecord* record, int value) { set_field(record, kFormat, value); }
void set_cell_places(CellRecord* record, int value) { set_field(record, kPlaces, value); }
void set_cell_justification(CellRecord* record, int value) { set_field(record, kJustification, value); }
void set_cell_protection(CellRecord* record, int value) { set_field(record, kProtection, value); }
void set_cell_wrap(CellRecord* record, int value) { set_field(record, kWrap, value); }

// ---------------------------------------------------------------------------
// Unpacking, packing, defaults

void unpack_cell_attributes(const CellRecord* record, CellAttributes* a) {
    a->font_family = get_field(record, kFontFamily);
    a->font_size = get_field(record, kFontSize);
    a->font_style = get_field(record, kFontStyle);
    a->foreground = get_field(record, kForeground);
    a->background = get_field(record, kBackground);
    a->justification = get_field(record, kJustification);
    a->protection = get_field(record, kProtection);
    a->format = get_field(record, kFormat);
    a->places = get_field(record, kPlaces);
    a->wrap = get_field(record, kWrap);
    // The extension supplies all the remaining fields, span and currency included, so the zeroing
    // below is only for a record without one.
    if (cell_has_extension(record)) {
        unpack_extension(record->extension, a);
        return;
    }
    // The custom currency is left as the caller had it.
    a->underline = a->strikethrough = a->orientation = 0;
    a->pattern_color = a->pattern = 0;
    a->top_border_color = a->top_border_style = a->left_border_color = a->left_border_style = 0;
    a->right_border_color = a->right_border_style = a->bottom_border_color = a->bottom_border_style = 0;
    a->vertical_justification = a->shadow = a->span = 0;
    a->reserved[0] = a->reserved[1] = 0;
}

void pack_cell_attributes(int workbook, CellRecord* record, const CellAttributes* a, int mask) {
    // Taken before the record bits change. If a format-21 cell is given format 2 with only
    // ATTR_FORMAT in the mask, nothing in the new state asks for an extension; this flag is what
    // lets the code go on and free the old one.
    bool needed_before = cell_format(record) == FORMAT_CUSTOM_CURRENCY || cell_justification(record) == JUSTIFY_CENTER_ACROSS;

    if (mask & ATTR_FONT_FAMILY) set_field(record, kFontFamily, a->font_family);
    if (mask & ATTR_FONT_SIZE) set_field(record, kFontSize, a->font_size);
    if (mask & ATTR_FONT_STYLE) set_field(record, kFontStyle, a->font_style);
    if (mask & ATTR_FOREGROUND) set_field(record, kForeground, a->foreground);
    if (mask & ATTR_BACKGROUND) set_field(record, kBackground, a->background);
    if (mask & ATTR_JUSTIFICATION) set_field(record, kJustification, a->justification);
    if (mask & ATTR_PROTECTION) set_field(record, kProtection, a->protection);
    if (mask & ATTR_WRAP) set_field(record, kWrap, a->wrap);
    if (mask & ATTR_FORMAT) set_field(record, kFormat, a->format);
    if (mask & ATTR_PLACES) set_field(record, kPlaces, a->places);

    bool custom = cell_format(record) == FORMAT_CUSTOM_CURRENCY;
    bool across = cell_justification(record) == JUSTIFY_CENTER_ACROSS;
    // The short way out for plain attributes: no extended bit is selected and neither the old nor
    // the new format and justification involve an extension. An extension held for other reasons,
    // such as a border, stays untouched.
    if (!(mask & ATTR_EXTENDED_MASK) && !custom && !across && !needed_before) return;

    // The new contents are built in a local copy, so the choice between keeping, creating and
    // dropping the extension is made before the pool is touched. Zeros stand for a cell that had
    // none.
    AttributeExtension result;
    if (cell_has_extension(record)) memcpy(&result, record->extension, sizeof(result));
    else memset(&result, 0, sizeof(result));
    pack_extension(&result, a, mask);

    // Nothing is left that needs an extension. If there is one, the formula pointer goes back to
    // the record before the slot is released; a cell without one is already finished.
    if (!custom && !across && !extension_needed(&result)) {
        if (cell_has_extension(record)) {
            // Held in a local so that the steps below do not depend on record->extension once the
            // record's formula has been written.
            AttributeExtension* extension = record->extension;
            record->formula = extension->formula;
            // Freeing a slot does not touch its formula, so the pointer is cleared here to leave
            // the record as its one holder.
            extension->formula = nullptr;
            set_cell_has_extension(record, 0);
            free_attribute_extension(extension);
        }
        return;
    }

    if (!cell_has_extension(record)) {
        // The workbook number is used only on this path, to find the pool, and has to name an
        // existing workbook.
        Workbook* book = workbook_by_number(workbook);
        AttributeExtension* extension = alloc_attribute_extension(workbook, &book->extension_pool);
        // The formula is read out of the record before the extension pointer is stored there, and
        // the flag is set only when both are in place.
        extension->formula = record->formula;
        record->extension = extension;
        set_cell_has_extension(record, 1);
    }
    AttributeExtension* extension = record->extension;
    // The formula pointer, the slot and the workbook bytes stay the extension's own.
    result.formula = extension->formula;
    // The local copy began as zeros when the extension is new. Without restoring the slot, an
    // extension in slot 5 would claim slot 0, and extension_block_of would compute a wrong block
    // address when it is freed.
    result.slot = extension->slot;
    result.workbook = extension->workbook;
    memcpy(extension, &result, sizeof(result));
}

// Fields outside the mask keep what out already held. Format and places have separate bits, so
// copying the format alone leaves the old number of places beside the new code.
void copy_attributes_by_mask(CellAttributes* out, const CellAttributes* s, int mask) {
    if (mask & ATTR_FONT_FAMILY) out->font_family = s->font_family;
    if (mask & ATTR_FONT_SIZE) out->font_size = s->font_size;
    if (mask & ATTR_FONT_STYLE) out->font_style = s->font_style;
    if (mask & ATTR_FOREGROUND) out->foreground = s->foreground;
    if (mask & ATTR_BACKGROUND) out->background = s->background;
    if (mask & ATTR_JUSTIFICATION) out->justification = s->justification;
    if (mask & ATTR_PROTECTION) out->protection = s->protection;
    if (mask & ATTR_WRAP) out->wrap = s->wrap;
    if (mask & ATTR_UNDERLINE) out->underline = s->underline;
    if (mask & ATTR_FORMAT) {
        out->format = s->format;
        memcpy(&out->custom_currency, &s->custom_currency, sizeof(NumberLocale));
    }
    if (mask & ATTR_PLACES) out->places = s->places;
    if (mask & ATTR_ORIENTATION) out->orientation = s->orientation;
    if (mask & ATTR_PATTERN_COLOR) out->pattern_color = s->pattern_color;
    if (mask & ATTR_PATTERN) out->pattern = s->pattern;
    if (mask & ATTR_STRIKETHROUGH) out->strikethrough = s->strikethrough;
    if (mask & ATTR_TOP_BORDER_COLOR) out->top_border_color = s->top_border_color;
    if (mask & ATTR_LEFT_BORDER_COLOR) out->left_border_color = s->left_border_color;
    if (mask & ATTR_RIGHT_BORDER_COLOR) out->right_border_color = s->right_border_color;
    if (mask & ATTR_BOTTOM_BORDER_COLOR) out->bottom_border_color = s->bottom_border_color;
    if (mask & ATTR_TOP_BORDER_STYLE) out->top_border_style = s->top_border_style;
    if (mask & ATTR_LEFT_BORDER_STYLE) out->left_border_style = s->left_border_style;
    if (mask & ATTR_RIGHT_BORDER_STYLE) out->right_border_style = s->right_border_style;
    if (mask & ATTR_BOTTOM_BORDER_STYLE) out->bottom_border_style = s->bottom_border_style;
    if (mask & ATTR_VERTICAL_JUSTIFICATION) out->vertical_justification = s->vertical_justification;
    if (mask & ATTR_SHADOW) out->shadow = s->shadow;
}

CellRecord* cell_attributes(int workbook, int sheet, int row, int column, CellAttributes* a) {
    CellRecord* record = find_cell(workbook, sheet, row, column);
    // A position covered by spilled text keeps the attributes of its own
    // format-only cell, held under the alias.
    const CellRecord* own = record && cell_kind(record) == CELL_ALIAS ? covered_format_cell(workbook, record) : record;
    // A cell with attributes of its own gets no range values mixed in: its unset fields stay 0.
    // The returned record is the one found at the position, so for an alias it is not the record
    // the attributes were read from.
    if (own) {
        unpack_cell_attributes(own, a);
        return record;
    }
    // Reached when the position is empty, or when it holds an alias with no format-only cell
    // beneath it.
    range_attributes_at(workbook, sheet, row, column, a);
    return record;
}

void range_attributes_at(int workbook, int sheet, int row, int column, CellAttributes* a) {
    int wb = workbook, s = sheet, r = row, c = column;
    range_font_family_at(wb, s, r, c, &a->font_family);
    range_font_size_at(wb, s, r, c, &a->font_size);
    range_font_style_at(wb, s, r, c, &a->font_style);
    range_colors_at(wb, s, r, c, &a->foreground, &a->background);
    range_justification_at(wb, s, r, c, &a->justification);
    range_protection_at(wb, s, r, c, &a->protection);
    range_wrap_at(wb, s, r, c, &a->wrap);
    range_underline_at(wb, s, r, c, &a->underline);
    range_pattern_at(wb, s, r, c, &a->pattern, &a->pattern_color);
    range_vertical_justification_at(wb, s, r, c, &a->vertical_justification);
    range_strikethrough_at(wb, s, r, c, &a->strikethrough);
    range_orientation_at(wb, s, r, c, &a->orientation);
    range_shadow_at(wb, s, r, c, &a->shadow);
    range_top_border_at(wb, s, r, c, &a->top_border_style, &a->top_border_color);
    range_left_border_at(wb, s, r, c, &a->left_border_style, &a->left_border_color);
    range_right_border_at(wb, s, r, c, &a->right_border_style, &a->right_border_color);
    range_bottom_border_at(wb, s, r, c, &a->bottom_border_style, &a->bottom_border_color);
    // Without a currency record the currency is cleared, so that a caller
    // packing the result never carries stale bytes into a cell.
    if (!range_format_at(wb, s, r, c, &a->format, &a->places, &a->custom_currency))
        memset(&a->custom_currency, 0, sizeof(NumberLocale));
    // No range lookup supplies these words. Left as they were, a later pack with ATTR_RESERVED
    // would store them, and a nonzero one would force an extension on the cell.
    a->reserved[0] = a->reserved[1] = 0;
}

// Works in place and changes nothing if the workbook is not found. The span, the custom currency
// and the reserved words have no default here and stay as they are.
void apply_default_attributes(int workbook, CellAttributes* a) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    const int32_t* d = book->default_attributes;
    // Protection is settled first because the choice of colours depends on it. With protection 0,
    // a default of 1 and a nonzero protection level, the cell counts as unprotected and takes the
    // unprotected colours for whichever colour is unset.
    if (a->protection == 0) a->protection = d[DEFAULT_PROTECTION];
    bool unprotected_colors = book->protection_level != 0 && a->protection == PROTECTION_OFF;
    // Only 0 is replaced, so an explicit "off" code such as underline 1 holds against a default
    // that turns the attribute on.
    auto fill = [](int32_t* field, int32_t value) {
        if (*field == 0) *field = value;
    };
    fill(&a->font_family, d[DEFAULT_FONT_FAMILY]);
    fill(&a->font_size, d[DEFAULT_FONT_SIZE]);
    fill(&a->font_style, d[DEFAULT_FONT_STYLE]);
    fill(&a->foreground, d[unprotected_colors ? DEFAULT_UNPROTECTED_FOREGROUND : DEFAULT_FOREGROUND]);
    fill(&a->background, d[unprotected_colors ? DEFAULT_UNPROTECTED_BACKGROUND : DEFAULT_BACKGROUND]);
    fill(&a->justification, d[DEFAULT_JUSTIFICATION]);
    // Places belong to the format: a cell with its own format keeps its own
    // places (0 is a real number of places), an unset format brings both.
    if (a->format == 0) {
        // An unset format with places 3 loses the 3, while format 2 with places 0 keeps its 0.
        a->format = d[DEFAULT_FORMAT];
        a->places = d[DEFAULT_PLACES];
    }
    fill(&a->wrap, d[DEFAULT_WRAP]);
    fill(&a->underline, d[DEFAULT_UNDERLINE]);
    fill(&a->strikethrough, d[DEFAULT_STRIKETHROUGH]);
    fill(&a->orientation, d[DEFAULT_ORIENTATION]);
    fill(&a->pattern_color, d[DEFAULT_PATTERN_COLOR]);
    fill(&a->pattern, d[DEFAULT_PATTERN]);
    fill(&a->top_border_color, d[DEFAULT_TOP_BORDER_COLOR]);
    fill(&a->left_border_color, d[DEFAULT_LEFT_BORDER_COLOR]);
    fill(&a->right_border_color, d[DEFAULT_RIGHT_BORDER_COLOR]);
    fill(&a->bottom_border_color, d[DEFAULT_BOTTOM_BORDER_COLOR]);
    fill(&a->top_border_style, d[DEFAULT_TOP_BORDER_STYLE]);
    fill(&a->left_border_style, d[DEFAULT_LEFT_BORDER_STYLE]);
    fill(&a->right_border_style, d[DEFAULT_RIGHT_BORDER_STYLE]);
    fill(&a->bottom_border_style, d[DEFAULT_BOTTOM_BORDER_STYLE]);
    fill(&a->vertical_justification, d[DEFAULT_VERTICAL_JUSTIFICATION]);
    fill(&a->shadow, d[DEFAULT_SHADOW]);
}

// ---------------------------------------------------------------------------
// The extension pool: a twin of the cell pools without the hold mechanism.

void clear_extension_slot(AttributeExtensionBlock* block, int slot, int workbook) {
    AttributeExtension* extension = &block->slots[slot];
    memset(static_cast<void*>(extension), 0, sizeof(AttributeExtension));
    extension->slot = static_cast<uint8_t>(slot);
    extension->workbook = static_cast<uint8_t>(workbook);
}

// Steps back by the slot index to slots[0], then by the offset of the array to the start of the
// block. It works only for an extension that lies inside a block, not for a copy held elsewhere
// such as the local one in pack_cell_attributes.
AttributeExtensionBlock* extension_block_of(const AttributeExtension* extension) {
    const AttributeExtension* first_slot = extension - extension->slot;
    return reinterpret_cast<AttributeExtensionBlock*>(const_cast<char*>(
        reinterpret_cast<const char*>(first_slot) - offsetof(AttributeExtensionBlock, slots)));
}

// Sets both links itself, so the block may come straight from the allocator, but it must not be in
// a list at the time. In an empty pool it becomes first and last at once.
void push_extension_block_front(AttributeExtensionPool* pool, AttributeExtensionBlock* block) {
    block->prev = nullptr;
    block->next = pool->first;
    if (pool->first) pool->first->prev = block;
    pool->first = block;
    if (!pool->last) pool->last = block;
}

void push_extension_block_back(AttributeExtensionPool* pool, AttributeExtensionBlock* block) {
    block->next = nullptr;
    block->prev = pool->last;
    if (pool->last) pool->last->next = block;
    pool->last = block;
    if (!pool->first) pool->first = block;
}

void unlink_extension_block(AttributeExtensionPool* pool, AttributeExtensionBlock* block) {
    // A missing neighbour means the block is at that end of the list, so the pool's own pointer
    // moves instead. Removing a sole block leaves both pool pointers null.
    if (block->prev) block->prev->next = block->next;
    else pool->first = block->next;
    if (block->next) block->next->prev = block->prev;
    else pool->last = block->prev;
    block->next = block->prev = nullptr;
}

// Fills in only the header; the slots hold raw memory until alloc_attribute_extension clears the
// one it hands out. The block goes to the front, where the allocation looks for room.
AttributeExtensionBlock* new_extension_block(AttributeExtensionPool* pool) {
    AttributeExtensionBlock* block = static_cast<AttributeExtensionBlock*>(QLmalloc(sizeof(AttributeExtensionBlock)));
    block->mask = 0;
    block->pool = pool;
    push_extension_block_front(pool, block);
    return block;
}

// Leaves pool->count alone and releases no formulas: the callers adjust the count, and the
// formulas must already have been dealt with.
void free_extension_block(AttributeExtensionPool* pool, AttributeExtensionBlock* block) {
    unlink_extension_block(pool, block);
    QLfree(block);
}

AttributeExtension* alloc_attribute_extension(int workbook, AttributeExtensionPool* pool) {
    AttributeExtensionBlock* block = pool->first;
    // Checking the first block is enough: a block that fills up moves to the back and one that
    // regains a slot moves to the front, so a full first block means that all are full.
    if (!block || block->mask == FULL_MASK) block = new_extension_block(pool);
    int slot = lowest_free_slot(block->mask);
    block->mask |= 1u << slot;
    // With mask 0x7fffffff the call takes slot 31 and fills the block, which then goes behind
    // those that still have room. In a pool of one block it is already last and stays put.
    // Relinking moves no memory, so pointers to extensions remain valid.
    if (block->mask == FULL_MASK && block != pool->last) {
        unlink_extension_block(pool, block);
        push_extension_block_back(pool, block);
    }
    clear_extension_slot(block, slot, workbook);
    ++pool->count;
    return &block->slots[slot];
}

// Accepts null. The formula is not released here, so the caller must have moved or freed it. An
// extension may be freed only once: its bit could meanwhile belong to a new holder of the slot.
void free_attribute_extension(AttributeExtension* extension) {
    if (!extension) return;
    AttributeExtensionBlock* block = extension_block_of(extension);
    // Read before the block can be released below.
    AttributeExtensionPool* pool = block->pool;
    block->mask &= ~(1u << extension->slot);
    --pool->count;
    // A block with no slot in use is returned at once, so the memory behind the extension may be
    // gone after this call. Otherwise the block now has a free slot and moves to the front to keep
    // the list order.
    if (block->mask == 0) {
        free_extension_block(pool, block);
    } else if (block != pool->first) {
        unlink_extension_block(pool, block);
        push_extension_block_front(pool, block);
    }
}

// Drops every block without looking at its slots, so all extension pointers into the pool become
// invalid and formulas still held there are not released. Each pass advances pool->first by
// unlinking, and the pool ends empty and ready for use.
void free_extension_pool(AttributeExtensionPool* pool) {
    while (AttributeExtensionBlock* block = pool->first) free_extension_block(pool, block);
    pool->count = 0;
}

AttributeExtension* duplicate_attribute_extension(const AttributeExtension* extension) {
    Workbook* book = workbook_by_number(extension->workbook);
    AttributeExtension* copy = alloc_attribute_extension(extension->workbook, &book->extension_pool);
    // The copy below overwrites the slot index with that of the source, so the copy's own is saved
    // and put back; otherwise freeing the duplicate would compute the wrong block. The workbook
    // byte needs no such care, as both come from the same workbook.
    uint8_t slot = copy->slot;
    memcpy(copy, extension, sizeof(AttributeExtension));
    copy->slot = slot;
    return copy;
}
