// The cells a save writes otherwise than the workbook holds them: a formula
// the format cannot hold saved as its text, a cell left out, a text cut.
// The writers count them while they write; the save's closing message
// then says how many there were and names the first with its reason, so
// that the message the user is left with is the true one. The readers of
// Lotus and Excel files count the same way the cells they read otherwise
// than the file holds them: a formula kept as its text, a formula that
// calls a function the program does not have, a value left out.
#pragma once
#include <string>

struct CompiledFormula;

// Forgets the cells of the last save or open; called before the writer's
// locale bracket, so that the texts name sheets as the workbook does.
void begin_changed_cells(int workbook);
// Counts a cell (sheet, 1-based row, column); the first one counted is kept
// with its address and reason. With sheet_prefix the address names the
// sheet (a save of several sheets).
void note_changed_cell(int workbook, int sheet, int row, int column, const std::string& reason, bool sheet_prefix);
int changed_cell_count();
// "Cell B2, reason" of the first cell counted, "" when none was.
const std::string& first_changed_cell();
// The closing message of a save to the path: "sheet saved to %s", or with
// cells counted the count and the first of them.
std::string saved_message(const char* path);
// The closing message of an open of the path when cells were counted:
// "sheet read from %s" with their count and the first of them; "" when
// none was.
std::string read_message(const char* path);

// A reader stored the formula text of the file at the cell as a text, as it
// does not compile: counted as "formula kept as text" with the reason, a
// call the program has no function for (its name marked "?", as @COUNT?)
// or else the compile error.
void note_formula_kept_as_text(int workbook, int sheet, int row, int column, const std::string& text,
                               bool sheet_prefix);
// A reader stored a formula at the cell: counted when it calls a function
// the program does not have, whose value is then an error where the file
// held one ("function not installed: @NAME").
void note_uninstalled_function(int workbook, int sheet, int row, int column, bool sheet_prefix);

// A reason made of a message text and, when given, what it names:
// "text: what".
std::string changed_reason(int message, const std::string& what);
// The text of the first operand of the formula on another sheet than the
// one given (a named range by its name and range), "" when there is none.
std::string other_sheet_operand(int workbook, const CompiledFormula* formula, int sheet);
// "@NAME" of the first built-in call of the formula for which the check
// says the format has no function, "" when there is none.
std::string missing_function(const CompiledFormula* formula, bool (*format_has)(const char* name));
