// Formula texts in the program's Lotus-compatible spelling (as cells print
// them for editing in Lotus mode) compiled into Excel formula tokens in
// reverse Polish order, for the Excel writer. The argument rewrites that
// the token decoder makes (order, origin and sign of the functions that
// differ from Excel's) are undone, so that a formula read from an Excel
// file goes back with Excel's own arguments and reads in again as the same
// text. Operators keep the program's precedence: the tokens compute what
// the cell computes. The text is read by the grammar the WK3 compiler
// shares (fileio/formula_grammar.h); this compiler gives its tokens.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fileio/biff_meaning.h"

// What a compile needs to know of the file being written.
struct BiffCompileContext {
    int workbook = 0;
    int version = 1280;     // 1024: a BIFF4 worksheet; 1280: a BIFF5 workbook
    int sheet = 1;          // the sheet of the formula: references without a sheet part
    // BIFF5: the EXTERNSHEET record (counted from 1) of each sheet, index 1..;
    // a reference to a sheet without one is refused. BIFF4 refers to no
    // other sheet than its own.
    std::vector<int> sheet_externsheets;
    int addin_externsheet = 0;  // BIFF5: the EXTERNSHEET record of the add-in names
    // The NAME record (counted from 1) of each named range, in the order of
    // the workbook's list; 0 for a name the file does not hold.
    std::vector<int> name_records;
};

// The context of the compiles that follow (kept until the next call).
void set_biff_compile_context(const BiffCompileContext& context);
// 1 when a compile since the context was set gave a 3-D reference or an
// add-in call (which name the link table's records).
int biff_compiles_used_links();

// Compiles the text (its first character, the "=", and the blanks after it
// are skipped) into at most room bytes of tokens. 0 with the length set;
// 1 after a report through report_formula_error ("Cell %s, %s" with the
// current cell), the length then 0: a syntax error, a function Excel lacks,
// a wrong argument count, a reference Excel cannot hold, a string constant
// over 255 characters, tokens that do not fit the room, or a comparison
// whose checks refuse it. The checks of the cell's comparisons
// (biff_comparison_checks) give each its form; without them "=" and "<>"
// with a text side are EXACT and the others go as they are.
int prsexp(const char* text, uint8_t* tokens, size_t room, size_t* length,
           const std::vector<BiffComparisonCheck>* checks = nullptr);

// "@NAME" of the program's call that the last compile refused (a function
// Excel lacks, a form whose arguments it cannot take), "" when it refused
// none or something else.
const std::string& biff_refused_call();

// The Excel function number of an upper-case name of the program: the row
// of the function table, else 255 with the position (from 1) of the add-in
// name in *add_in (HEXTONUM and NUMTOHEX are HEX2DEC and DEC2HEX there);
// -1 for a name Excel does not know.
int lookup_biff_function(const char* name, int* add_in);
