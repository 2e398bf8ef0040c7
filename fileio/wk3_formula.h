// WK3 formula code (reverse Polish, one opcode byte and its operands) and
// the program's Lotus-style formula text, both ways. Functions whose
// arguments differ between the WK3 code and the program are rewritten, so
// that a formula keeps its value through a save and a load; functions the
// code has no opcode for travel as SPLFUNC calls by name.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fileio/lotus_meaning.h"

enum Wk3FormulaOpcode : int {
    WK3F_TCONSTANT = 0,
    WK3F_CREF = 1,
    WK3F_RREF = 2,
    WK3F_RETURN = 3,
    WK3F_PRENS = 4,
    WK3F_ICONSTANT = 5,
    WK3F_STRING = 6,
    WK3F_NRREF = 7,
    WK3F_ABSNREF = 8,
    WK3F_ERREF = 9,
    WK3F_ECREF = 10,
    WK3F_ECONSTANT = 11,
    WK3F_DBFIELD = 12,
    WK3F_DBOFFSET = 13,
    WK3F_NEG = 14,
    WK3F_PLU = 15,
    WK3F_MNS = 16,
    WK3F_MUL = 17,
    WK3F_DIV = 18,
    WK3F_POW = 19,
    WK3F_EQ = 20,
    WK3F_NE = 21,
    WK3F_LE = 22,
    WK3F_GE = 23,
    WK3F_LT = 24,
    WK3F_GT = 25,
    WK3F_AND = 26,
    WK3F_OR = 27,
    WK3F_NOT = 28,
    WK3F_UPLU = 29,
    WK3F_CAT = 30,
    WK3F_FIRST_FUNCTION = 31,
    WK3F_SPLFUNC = 122,
    WK3F_LAST_FUNCTION = 160,
    WK3F_DAYS360_COUNTED = 214,
};

// Argument counts of the opcode table besides the fixed counts 0..4.
constexpr int WK3_COUNTED = -1;  // a count byte follows the opcode
constexpr int WK3_REFUSED = -2;  // three operand bytes, never translated
constexpr int WK3_NO_FUNCTION = -3;

struct Wk3OpcodeRow {
    const char* name;  // "?" at the end: a name the program does not read
    int count;         // fixed argument count, or one of the marks above
};
constexpr int WK3_OPCODE_COUNT = 161;
extern const Wk3OpcodeRow WK3OpcodeTable[WK3_OPCODE_COUNT];

// A Lotus add-in function name and the program's name for it (empty when
// both are the same).
struct LotusNamePair {
    const char* lotus;
    const char* program;
};
constexpr int LOTUS_NAME_PAIR_COUNT = 86;
extern const LotusNamePair LotusNamePairs[LOTUS_NAME_PAIR_COUNT];

// The first function opcode (31..160) of the name, or -1.
int find_wk3_opcode(const char* name);
// The pair of a Lotus name, or -1.
int find_lotus_function_name(const char* lotus_name);
// The pair whose program name is the name (or whose Lotus name is, when the
// pair gives no program name of its own), or -1.
int find_program_function_name(const char* program_name);

// The formula text of the code (read up to RETURN, never past length): 1
// with the text when the code leaves exactly one expression; 0 when it does
// not (a skipped operand, an unknown opcode, an operand cut by the end, a
// text grown past the cell's limit), the text then empty. Names keep the
// spelling of the workbook's name of that text; others are upper-cased.
// Parentheses are added where the program would otherwise read the
// operators in another order than the code applies them. DATE's year
// counts from 1900 in the code and from year 0 in the program: the
// compiler subtracts 1900 and the decoder adds it back.
int wk3_formula_text(int workbook, const uint8_t* code, size_t length, std::string* out);

// Compiles the formula text (its first character, the "=", is skipped) of
// a cell of the workbook's sheet into WK3 code ending in RETURN, read by
// the grammar the Excel compiler shares (fileio/formula_grammar.h). 0 with the
// code; 1 after a report through report_formula_error: a syntax error, a
// function the code cannot call, a wrong argument count, a reference to
// another sheet or past column IV, a string over 79 characters, a name over
// 16, code longer than room, an operator the checks refuse. With the checks
// of the cell's formula (fileio/lotus_meaning.h), its "&" and comparison
// operators take their checked forms. A two-digit DATE year is one of the
// current century; HEXTONUM's value is written as its signed 32-bit form
// and NUMTOHEX as the lower-case digits of the 32 bits of its number's
// whole part, which the decoder reads back as the plain calls.
int wk3_prsexp(int workbook, int sheet, const char* text, std::vector<uint8_t>* code, size_t room,
               const std::vector<LotusOperatorCheck>* checks = nullptr);
