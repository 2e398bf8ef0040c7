// The operators whose meaning differs between the program and the Lotus
// files (WK1, WK3). "&" joins two texts in both, but takes the bitwise and
// of two numbers here where Lotus joins them as texts. A comparison of two
// texts counts case here (and, unless the workbook compares trailing blanks,
// leaves them out) where Lotus does not; a text compares below every number
// here and above it there. Each "&" and comparison of a formula is checked
// with the values its operands have at the formula's cell when the file is
// written: written as it stands when both sides compute the same, a text
// equality as Lotus's @EXACT, otherwise refused (the writer saves the
// formula as its text).
//
// The readers go the other way: each "&" and comparison of a formula read
// from a Lotus file gets the program's form of what the file's operator
// computes, judged by the values its operands have at the cell once the
// file's cells are in (settle_lotus_formulas). There "&" joins the texts of
// any values (a number as its digits, an empty cell as nothing), as
// Gnumeric and Excel compute it (Lotus itself gives ERR for a number); "="
// and "<>" compare two texts without their case, trailing blanks counted;
// the orderings take two texts by their lower-case forms byte by byte, and
// a text above every number; an empty cell is 0 beside a number and the
// empty text beside a text.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fileio/formula_operands.h"
#include "fileio/lotus_grammar.h"

struct CellRecord;

enum class LotusOperatorForm {
    AS_WRITTEN,  // the operator computes the same in the file
    EXACT,       // "=" of two texts: @EXACT(left,right)
    NOT_EXACT,   // "<>" of two texts: #NOT#@EXACT(left,right)
    REFUSED,     // no form of the file computes it: the reason says why
};

struct LotusOperatorCheck {
    LotusOperatorForm form = LotusOperatorForm::AS_WRITTEN;
    std::string refusal;  // "illegal operand of ...: <the operation>"
};

// The checks of the "&" operators and comparisons of the cell's formula
// (not of its constraint), in the order a reader of the formula's text by
// the program's precedence finishes them: each operator after both its
// operands, the left operand's operators first, a call's arguments in turn.
std::vector<LotusOperatorCheck> lotus_operator_checks(int workbook, const CellRecord* cell);

// The first refusal among the checks, "" when there is none.
std::string first_lotus_refusal(const std::vector<LotusOperatorCheck>& checks);

// ---- reading ----

// The program's form of a Lotus "&" or comparison whose operands compute to
// the values given.
enum class LotusReadForm {
    AS_WRITTEN,  // the program's operator computes the same
    STRCAT,      // "&" with a number (in digits) or an empty side: @STRCAT(left,right)
    EXACT,       // "=" of a text and a text or an empty cell: @EXACT(@UPPER(left),@UPPER(right))
    NOT_EXACT,   // "<>" of the same: #NOT#@EXACT(@UPPER(left),@UPPER(right))
    LOWERED,     // an ordering of the same: @LOWER(left) op @LOWER(right)
    NONE,        // no form of the program's computes it
};
LotusReadForm lotus_read_form(int workbook, LotusOperator op, const FormulaOperand& left,
                              const FormulaOperand& right);
// Why an operation has no form: "illegal operand of "<": <the operation>".
std::string lotus_read_refusal(LotusOperator op, const std::string& operation);

// The formula text (the program's syntax) calls a function whose value
// spills over the cells beside it (a matrix): it is not computed apart
// from its cell.
bool calls_matrix_function(const std::string& text);

// Whether a formula text (its "=" first) holds a join or a comparison
// outside its strings: the operators whose meaning settle_lotus_formulas
// judges.
bool has_operator_of_meaning(const std::string& text);

// The formulas a reader stored whose operators or calls may compute
// otherwise than in the file, noted as it stores them, their texts in one
// buffer. The Lotus readers hand over every formula they store: one without
// a join or a comparison cannot change and is passed over. The Excel reader
// notes only the formulas its decoder marks, with what it alone knows of
// them (the check of their calls, a text the file holds for their value)
// kept beside the note.
class LotusReadNotes {
public:
    // The formula stored at the cell (row 1-based) whose text as read is
    // text (the old syntax, "=" first); stored is the text it was stored
    // with (respelled), label the text a label of it shows; value the
    // number the file holds for it, null when it holds none.
    void note(int sheet, int row, int column, const std::string& text, const std::string& stored,
              const std::string& label, const double* value);

    // Of the Excel reader: the check of the calls a formula reads as that
    // hold only for some values of their arguments (fileio/xls_meaning.h).
    // It takes the formula's text (the program's syntax, its operators in
    // their forms) and gives the reason it fails with the cells as they
    // are, "" when it holds, perhaps with a call replaced by its equivalent
    // in the text; a formula that fails it keeps the file's value, as one
    // whose operator has no form.
    using ValuesCheck = std::function<std::string(std::string* text)>;
    // Of the Excel reader: the formula stored at the cell with text, in the
    // program's own syntax (Lotus mode, the calendar's years; "=" first),
    // stored as it is. The value the file holds (value, null when it holds
    // no number) is the formula's own, a number also where the program's
    // reading computes a text (an Excel file holds the kind of every value;
    // a Lotus file only numbers). Its operators are judged by their
    // operands with judge_operators, else values_check alone decides; a
    // formula with a values check is judged whatever its operators. Gives
    // the note's number for the calls below.
    size_t note_own_syntax(int sheet, int row, int column, const std::string& text, const double* value,
                           bool judge_operators, ValuesCheck values_check);
    // The file holds a text for the value of the noted formula, which it
    // keeps as a text cell when it has no form; or (error set) an error, as
    // its text: no value a cell without a formula can keep, so that a
    // formula that fails its check stays as read, the user seeing what it
    // computes here beside the error there.
    void hold_value_text(size_t index, const std::string& text, bool error = false);
    // A later record of the file replaced the noted formula: not judged.
    void drop(size_t index);

    // What the Excel reader notes beside a formula of the program's own
    // syntax.
    struct OwnSyntax {
        bool judge_operators = true;
        bool text_known = false;  // the file holds value_text for the value
        bool value_error = false;  // value_text is the text of an error the file holds
        std::string value_text;
        ValuesCheck values_check;  // may be empty
    };
    enum : uint8_t {
        LABEL_STORED = 1,    // the label shows the text stored
        STORED_AS_READ = 2,  // the text stored is the text as read
        VALUE_KNOWN = 4,     // the file holds a number for the value
        DROPPED = 8,         // replaced by a later record
    };
    static constexpr uint32_t NO_OWN_SYNTAX = UINT32_MAX;
    struct Note {
        int row;
        uint16_t sheet, column;
        uint32_t at;  // of its texts in the buffer
        uint32_t text_size, stored_size, label_size;
        uint32_t own_syntax;  // NO_OWN_SYNTAX, or the place of the Excel reader's part
        uint8_t flags;
        double value;
    };
    const std::vector<Note>& notes() const { return notes_; }
    std::string text(const Note& n) const { return texts_.substr(n.at, n.text_size); }
    std::string stored(const Note& n) const {
        return n.flags & STORED_AS_READ ? text(n) : texts_.substr(n.at + n.text_size, n.stored_size);
    }
    std::string label(const Note& n) const {
        return n.flags & LABEL_STORED ? stored(n)
                                      : texts_.substr(n.at + n.text_size + n.stored_size, n.label_size);
    }
    const OwnSyntax* own_syntax(const Note& n) const {
        return n.own_syntax == NO_OWN_SYNTAX ? nullptr : &own_syntax_[n.own_syntax];
    }

private:
    std::vector<Note> notes_;
    std::string texts_;
    std::vector<OwnSyntax> own_syntax_;
};

// Gives every "&" and comparison of the formulas read the program's form of
// its Lotus meaning (the cells' formulas stored anew where it changes),
// then recalculates (recalculate set) and judges again with the values
// computed, until the forms hold (a text a formula computes is not in the
// file: the first judgement may take it for the number the file holds). A
// formula with an operation no form computes (or whose values check
// fails) keeps the number the file holds for it (as a number cell) when it
// computes a number or the file holds the formula's own value, else the
// text the file holds for it, else it is stored as a label of its text;
// each such cell is counted (fileio/changed_cells.h). A formula the Excel
// reader noted stays as read where, as read, it computes the value the
// file holds (the program's own file, or values for which the file's
// meaning and the program's agree), and where the file holds an error.
// Formulas whose operators stand as written whatever their operands
// compute (a comparison of numbers, a join of texts) and that have no
// values check are passed over before any value is computed, a formula
// that computes from constants alone is judged once, and the workbook is
// recalculated here only for formulas that read cells formulas compute.
// Runs in the reader's Lotus mode and locale.
void settle_lotus_formulas(int workbook, const LotusReadNotes& notes, bool recalculate, bool sheet_prefix);
