// Lotus formula byte code and its infix text. A FORMULA record holds the
// formula in reverse Polish order with explicit parentheses, cell and range
// operands as address words relative to the formula's own cell or absolute;
// the decoder writes the text (for example @SUM(A1..A5)*2) and the encoder
// compiles such a text back into byte code. Both report their errors
// through the worksheet library (fileio/worksheet.h).
#pragma once
#include <cstddef>

struct WorksheetStream;

// Byte-code opcodes below the functions.
enum LotusOpcode : int {
    LOTUS_NUMBER = 0,
    LOTUS_CELL = 1,
    LOTUS_RANGE = 2,
    LOTUS_END = 3,
    LOTUS_PARENTHESES = 4,
    LOTUS_INTEGER = 5,
    LOTUS_STRING = 6,
    LOTUS_NEGATE = 8,
    LOTUS_FIRST_BINARY = 9,   // + - * / ^ = <> <= >= < > #AND# #OR#
    LOTUS_LAST_BINARY = 21,
    LOTUS_NOT = 22,
    LOTUS_UNARY_PLUS = 23,
    LOTUS_CONCATENATE = 24,
    LOTUS_FIRST_FUNCTION = 31,
    LOTUS_LAST_FUNCTION = 121,
};

// A function's argument count in the table for one that takes a count byte.
constexpr int LOTUS_VARIABLE_ARGUMENTS = -1;

struct LotusFunction {
    int opcode;
    const char* name;  // with its "@"
    int arguments;     // or LOTUS_VARIABLE_ARGUMENTS
};

// The 91 functions, by opcode (31..121).
extern const LotusFunction LotusFunctionTable[];
constexpr int LOTUS_FUNCTION_COUNT = LOTUS_LAST_FUNCTION - LOTUS_FIRST_FUNCTION + 1;
// The row of an opcode, or null.
const LotusFunction* lotus_function_by_opcode(int opcode);
// The row of a name (with its "@", upper case), found by halving search
// over the names in order, or null.
const LotusFunction* lotus_function_by_name(const char* name);

// The text of the code (length word first) of a formula at the cell
// (column, 0-based row) into out (size bytes with the terminator); the
// code is read only within code_size bytes. 0, or the error code (reported).
int decode_lotus_formula(WorksheetStream* stream, int column, int row, const unsigned char* code, size_t code_size,
                         char* out, size_t size);
// The code of the text (Lotus syntax, no "=") at the cell: the 16-bit code
// length then the code, at most size bytes in all. 0, or the error code
// (reported); nothing usable is left in out after an error.
int encode_lotus_formula(WorksheetStream* stream, int column, int row, const char* text, unsigned char* out,
                         size_t size);
// The address word of a relative reference to target from base.
unsigned relative_address_word(int target, int base);
