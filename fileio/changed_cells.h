// What a save's file holds otherwise than the workbook, or not at all.
//
// Cells written otherwise: a formula the format cannot hold saved as its
// text, a cell left out, a text cut, a formula written without the
// constraint, reference list or comment the format has no room for. Parts
// of the workbook the file does not hold: sheets not saved, notes, sheet
// names and named ranges, graphs, chart and picture cells, overlays, the
// hiding of rows and columns, locked titles and views left out, characters
// the file's set cannot hold. The writers count them while
// they write; the save's closing message then says what the file lacks
// (how many cells, the first with its reason, then each part left out), so
// that the message the user is left with is the true one, and only a save
// that counted nothing holds the whole workbook and clears its modified
// mark.
//
// The readers of Lotus and Excel files count the same way the cells they
// read otherwise than the file holds them: a formula kept as its text, a
// formula that calls a function the program does not have, a value left
// out.
#pragma once
#include <cstddef>
#include <string>

struct CellRecord;
struct CompiledFormula;
struct NamedRange;

// Forgets the counts of the last save or open; called before the writer's
// locale bracket, so that the texts name sheets as the workbook does.
void begin_changed_cells(int workbook);
// Counts a cell (sheet, 1-based row, column); the first one by sheet, row
// and column (whatever order the cells come in) is kept
// with its address and reason. With sheet_prefix the address names the
// sheet (a save of several sheets).
void note_changed_cell(int workbook, int sheet, int row, int column, const std::string& reason, bool sheet_prefix);
int changed_cell_count();
// "Cell B2, reason" of the first cell counted by place, "" when none was.
const std::string& first_changed_cell();

// Every sheet of the workbook but the one written: "sheet 2 of 3 not saved".
void note_sheets_not_saved(int workbook, int written_sheet);
// A note the file leaves out (1-based row); the first one is named.
void note_note_left_out(int workbook, int sheet, int row, int column, bool sheet_prefix);
// Every note of the sheet (0: of every sheet), for a file that holds none.
void note_notes_left_out(int workbook, int sheet, bool sheet_prefix);
// The sheet's name for a file that holds none: counted when the user gave
// it, not when it is the sheet's default name or the one the sheet of
// such a file gets when it is read.
void note_sheet_name_left_out(int workbook, int sheet);
// A named range the file leaves out. In a file of one sheet (sheet not 0)
// a name lying wholly on another sheet goes with that sheet, which is
// counted already, and is not counted again.
void note_name_left_out(const NamedRange* name, int sheet);
// Characters the file's character set could not hold (written as "?").
void note_characters_replaced(size_t count);

// The parts of a workbook a file format has no place for; each writer names
// those of its file.
enum FileLacks : unsigned {
    LACKS_NOTES = 0x1,
    LACKS_SHEET_NAME = 0x2,           // of the one sheet a file holds
    LACKS_GRAPHS = 0x4,
    LACKS_CHART_CELLS = 0x8,
    LACKS_PICTURES = 0x10,            // picture cells
    LACKS_OVERLAYS = 0x20,
    LACKS_HIDDEN = 0x40,              // hidden rows and columns (the file shows them)
    LACKS_VIEWS = 0x80,               // every view but the first
    LACKS_UNSHOWN_TITLES = 0x100,     // locked titles of a sheet its view does not show now
    LACKS_TITLES_PAST_FIRST = 0x200,  // locked titles of any sheet but the first
};
// Counts what the workbook has of the parts the file lacks: on the sheet
// written (what lies on the other sheets goes with them, counted as not
// saved), or on every sheet for a sheet of 0. With sheet_prefix the cells
// named name their sheets. The views and titles are the window's, none
// without one.
void note_parts_left_out(int workbook, int sheet, unsigned lacks, bool sheet_prefix);

// The text of a formula for the files of the peers, which hold none of a
// formula's constraint, reference list and comment: the edit text in the
// writer's mode without them.
std::string peer_formula_text(int workbook, const CellRecord* cell);
// The reason a formula written to such a file is counted with, naming
// each of those parts it has ("constraint left out: A1>100, comment left
// out: note"); "" when it has none.
std::string formula_parts_left_out(int workbook, const CellRecord* cell);
// True when nothing was counted since begin_changed_cells: the file holds
// the whole workbook as it stands.
bool save_was_whole();

// The closing message of a save to the path: "sheet saved to %s", or with
// cells counted the count and the first of them, followed by each part of
// the workbook the file lacks.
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
