// Cell attributes: the attributes packed into a cell record, the attribute
// extensions of cells that carry rarer attributes, and range attributes.
#pragma once
#include <cstdint>
#include "model/cell_text.h"
#include "model/range_util.h"

struct CompiledFormula;

// The rarer attributes of one cell; the cell's formula pointer moves here
// while the extension exists.
struct AttributeExtension {
    NumberLocale custom_currency;
    CompiledFormula* formula;
    int32_t reserved[2];
    uint8_t fill_pattern;
    uint8_t pattern_color_strike;
    uint16_t border_word1;
    uint16_t border_word2;
    uint8_t border_styles;
    uint8_t text_effects;
    uint16_t orientation_span;
    uint8_t slot;
    uint8_t workbook;
};

struct AttributeExtensionBlock;

struct AttributeExtensionPool {
    AttributeExtensionBlock* first;
    AttributeExtensionBlock* last;
    int32_t count;
};

struct RangeAttributes;

// Head and tail of one range-attribute list.
struct RangeAttributeList {
    RangeAttributes* head;
    RangeAttributes* tail;
};

constexpr int RANGE_ATTRIBUTE_LISTS = 19;
constexpr int DEFAULT_ATTRIBUTE_COUNT = 27;

void free_attribute_extension(AttributeExtension* extension);
// A new extension with the same attributes (its slot its own); the formula
// pointer is copied as is, the caller deep-copies it.
AttributeExtension* duplicate_attribute_extension(const AttributeExtension* extension);
void clear_range_attributes(int workbook, int mask);
