// The two grammars a Lotus formula text is read by: the program's (the
// formula parser in Lotus mode) and the WK1 encoder's, which is Lotus's own.
// They bind the operators differently. The program reads every level left
// to right, #OR# below #AND#, "&" below the comparisons, "=" and "<>" below
// the orderings, and one sign or #NOT# over a power (no sign after "^" or
// after another sign). Lotus puts #AND# and #OR# on one level, the
// comparisons on one level that does not chain, "&" with "+" and "-", reads
// "^" right to left, a sign over a power and #NOT# over a whole comparison.
//
// A text printed for one grammar is put in parentheses where another would
// read it otherwise: every piece of a formula text carries its shape in both
// grammars, and a piece goes into parentheses where the operator taking it
// needs that in one of the grammars asked for.
#pragma once
#include <algorithm>

// The binary operators of both grammars.
enum class LotusOperator {
    Or, And, Concatenate, Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, Add, Subtract, Multiply, Divide,
    Power
};

// Which grammars a text must be read right by.
enum LotusGrammars : unsigned {
    READ_BY_PROGRAM = 1,
    READ_BY_LOTUS = 2,
    READ_BY_BOTH = 3,
};

// The level of an operand, a call, a group in parentheses or a prefix form:
// above every operator.
constexpr int SHAPE_ATOM = 100;

// How a piece of formula text reads, in the program's grammar (index 0) and
// in Lotus's (index 1).
struct TextShape {
    // The level of its top binary operator; SHAPE_ATOM when it has none.
    int top[2] = {SHAPE_ATOM, SHAPE_ATOM};
    // The lowest level of a binary operator written right after the piece
    // that the grammar takes into the piece (into its last operand, or under
    // its prefix) instead of applying it to the whole; SHAPE_ATOM for none.
    int absorbs[2] = {SHAPE_ATOM, SHAPE_ATOM};
    // A sign or #NOT# in front of the rest.
    bool prefix = false;
};

namespace lotus_grammar {

inline int level(int grammar, LotusOperator op) {
    // Program: #OR# 2, #AND# 3, "&" 6, "=" "<>" 7, orderings 8, "+" "-" 10,
    // "*" "/" 11, "^" 13. Lotus: #AND# #OR# 1, comparisons 3, "+" "-" "&" 4,
    // "*" "/" 5, "^" 7.
    static const int levels[2][14] = {
        {2, 3, 6, 7, 7, 8, 8, 8, 8, 10, 10, 11, 11, 13},
        {1, 1, 4, 3, 3, 3, 3, 3, 3, 4, 4, 5, 5, 7},
    };
    return levels[grammar][static_cast<int>(op)];
}

inline bool is_comparison(LotusOperator op) { return op >= LotusOperator::Equal && op <= LotusOperator::GreaterEqual; }

// An operator of the same level after it is applied to the whole (read left
// to right).
inline bool left_to_right(int grammar, LotusOperator op) {
    if (grammar == 0) return true;
    return op != LotusOperator::Power && !is_comparison(op);
}

// The level the operand of a prefix operator is read at.
inline int prefix_operand_level(int grammar, bool logical_not) {
    if (grammar == 0) return 13;
    return logical_not ? 3 : 7;
}

inline bool asked(unsigned grammars, int grammar) { return grammars & (1u << grammar); }

}  // namespace lotus_grammar

// The shape of an operand, a call or a group in parentheses.
inline TextShape atom_shape() { return TextShape{}; }

// Whether the left operand of the operator needs parentheses: an operator
// written after it that the piece would take in.
inline bool wrap_left_operand(const TextShape& operand, LotusOperator op, unsigned grammars) {
    for (int g = 0; g < 2; ++g)
        if (lotus_grammar::asked(grammars, g) && operand.absorbs[g] <= lotus_grammar::level(g, op)) return true;
    return false;
}

// Whether the right operand of the operator needs parentheses: a top
// operator that binds less than the right side is read at, or a prefix
// form where the program reads none (after "^").
inline bool wrap_right_operand(const TextShape& operand, LotusOperator op, unsigned grammars) {
    for (int g = 0; g < 2; ++g) {
        if (!lotus_grammar::asked(grammars, g)) continue;
        const int l = lotus_grammar::level(g, op);
        const int least = op == LotusOperator::Power && g == 1 ? l : l + 1;
        if (operand.top[g] < least) return true;
        if (g == 0 && operand.prefix && op == LotusOperator::Power) return true;
    }
    return false;
}

// Whether the operand of a sign or #NOT# needs parentheses.
inline bool wrap_prefix_operand(const TextShape& operand, bool logical_not, unsigned grammars) {
    for (int g = 0; g < 2; ++g) {
        if (!lotus_grammar::asked(grammars, g)) continue;
        if (operand.top[g] < lotus_grammar::prefix_operand_level(g, logical_not)) return true;
        // The program takes one prefix operator before an operand.
        if (g == 0 && operand.prefix) return true;
    }
    return false;
}

// The shape of "left op right", right as written (in parentheses or not).
inline TextShape binary_shape(LotusOperator op, const TextShape& right) {
    TextShape shape;
    for (int g = 0; g < 2; ++g) {
        const int l = lotus_grammar::level(g, op);
        shape.top[g] = l;
        shape.absorbs[g] = std::min(lotus_grammar::left_to_right(g, op) ? l + 1 : l, right.absorbs[g]);
    }
    return shape;
}

// The shape of a sign or #NOT# before the operand as written.
inline TextShape prefix_shape(bool logical_not, const TextShape& operand) {
    TextShape shape;
    shape.prefix = true;
    for (int g = 0; g < 2; ++g)
        shape.absorbs[g] = std::min(lotus_grammar::prefix_operand_level(g, logical_not), operand.absorbs[g]);
    return shape;
}
