// How tightly a decoded operand binds by the program's precedence in Lotus
// mode (the mode the file formats' formulas are read in): concatenation
// below the comparisons, "=" and "<>" below "<" and the others, one prefix
// operator whose operand is a power, the postfix percent only after an
// operand of its own. The token decoders of the foreign formats keep each
// decoded piece with its binding and put parentheses around an operand that
// binds less tightly than its operator needs, so that the text keeps the
// order the tokens give.
#pragma once
#include <string>

enum FormulaBinding : int {
    BIND_OR = 2,
    BIND_AND = 3,
    BIND_CAT = 6,
    BIND_EQUAL = 7,
    BIND_ORDER = 8,
    BIND_ADD = 10,
    BIND_MULTIPLY = 11,
    BIND_PREFIX = 12,
    BIND_POWER = 13,
    BIND_PERCENT = 14,
    BIND_ATOM = 15,
};

// One decoded piece of a formula.
struct DecodedSlot {
    std::string text;
    int binding;
};

// The piece's text, in parentheses when it binds less tightly than least.
inline std::string wrapped_slot(const DecodedSlot& slot, int least) {
    return slot.binding < least ? "(" + slot.text + ")" : slot.text;
}
