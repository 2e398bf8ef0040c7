// Named ranges of a workbook: the list of names, defining, finding and
// deleting names (deleting turns the formulas that use a name back into plain
// references), moving names along with block moves, and writing a name for
// formula text with quotes when it needs them.
#pragma once
#include "model/range_util.h"

struct CellRecord;
struct CompiledFormula;
struct FormulaNode;

// One entry of a workbook's list. The list owns the entries and their names
// and is kept in ascending order of compare_ignoring_case; names that differ
// only in case are distinct entries, a later one going after those that
// compare equal to it.
struct NamedRange {
    NamedRange* next;
    char* name;      // as given
    RangeRef range;  // the single-cell mark says whether formulas see a cell or a range
};

// Gives the range to the name: replaces the range of the entry of exactly
// that name, or inserts a new entry at its place in the order. Marks the
// workbook modified. 1 on success; 0 for no such workbook or a name that
// is_valid_range_name refuses.
int define_range_name(int workbook, const char* name, RangeRef range);
// 1 for every name that can be defined: any text that is not empty. (An empty
// name would make an empty range text read as that name.)
int is_valid_range_name(const char* name);
// 1 for a letter or digit of the current character set, "$", "." or "_".
int is_range_name_char(int c);
// The entry with exactly this name (byte comparison), its range copied to
// out when out is not null; null when there is none.
NamedRange* find_range_name(int workbook, const char* name, RangeRef* out);
// Deletes the name of exactly that spelling after turning every formula
// operand that points at it into a plain reference. 1 deleted, 0 no such name.
int delete_range_name(int workbook, const char* name);
// Rewrites every operand of every dependent formula of the workbook that
// points at this name into a plain operand holding the name's range.
void unname_references_to(int workbook, NamedRange* entry);
// Turns a named operand into a plain one holding the name's current range,
// for a formula on the given sheet: a name of one cell a CELL operand with
// its first corner and that corner's marks; a name of a range a
// COMPACT_RANGE when the range lies on the formula's own sheet alone with
// neither sheet absolute and its rows fit 16 bits, else a RANGE operand with
// a record of its own. Flags and links of the node stay as they are.
void make_operand_plain(FormulaNode* node, int formula_sheet);
// Rewrites every named operand of one formula (of the cell given) into a plain
// operand; returns the formula's node count.
int unname_formula_references(CellRecord* cell, CompiledFormula* formula);
// Moves each corner of each name that lies inside the block (sheet, row and
// column all inside, absolute marks ignored) by the offsets; the moved range
// is normalized (a corner pushed past the limits leaves the range invalid).
// Marks the workbook modified.
void shift_range_names(int workbook, RangeRef block, int sheet_offset, int row_offset, int column_offset);
// Frees the whole list (when the workbook is freed).
void free_range_names(int workbook);
// The name as formula text: the name itself when it is empty or made only of
// letters and digits of the current character set, "$", "_" and (with
// allow_dot) "." and does not start with "."; otherwise a copy between single
// quotes with a backslash before every backslash and single quote. A name
// that the formula scanner would read as something else (a number, a cell
// reference such as A1 or $B$2, or, with periods allowed, a sheet-qualified
// cell such as Sales.B5) is quoted too. The copy lives in a buffer that the
// next call overwrites.
const char* quote_range_name(const char* name, int allow_dot);
