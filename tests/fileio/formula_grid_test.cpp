// Every function and operator the Excel and Lotus files carry, over a
// generated grid of argument kinds, keeps its value through each format:
// number cells, texts in varied case, empty cells, the numbers 0, 1, 2, -1,
// 0.7, tiny and huge, texts, dates on weekends and at the ends of months,
// ranges of numbers, of texts and of both, cells and names of another
// sheet. The calls are drawn from the function table (each function's
// arguments by the kinds its row describes) for every function some writer
// has a form for, so that a function added to a writer is drawn without a
// change here; the operators are drawn the same way. The draws of each
// function come from a fixed seed and its name, so that a function added
// changes no other function's draws.
//
// For each format (an Excel 4 worksheet, a BIFF5 workbook, WK1, WKS, WK3,
// and a one-sheet native file of a sheet whose formulas read another sheet)
// the grid is saved once and:
//   (a) read back here: every formula gives the value it had (an error
//       stays an error), or the save wrote it as its text and counted it;
//   (b) recalculated by Gnumeric (ssconvert --recalc): the program's value,
//       the text of a formula the save counted, or a fault of Gnumeric's
//       own listed below.
// And (c): Excel's own calls of every Excel function the reader maps and
// Excel's operators, over the same kinds, in a file Gnumeric writes as
// Excel 95 with its values, read here: Gnumeric's value, or the open counted
// the cell.
//
// A number or a text on one side and another number or text on the other
// fails. Where one side shows an error and the other a value (an argument
// one program refuses, as a text where a number is expected), the user sees
// it: such kinds are listed in the test's output, not failed.
#include "tests/fileio/lotus_peers.h"
#include "tests/fileio/xls_fixture.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fileio/biff_compiler.h"
#include "fileio/biff_formula.h"
#include "fileio/biff_tables.h"
#include "fileio/changed_cells.h"
#include "fileio/lotus_formula.h"
#include "fileio/native_reader.h"
#include "fileio/native_writer.h"
#include "fileio/wk1_file.h"
#include "fileio/wk3_file.h"
#include "fileio/wk3_formula.h"
#include "fileio/xls_reader.h"
#include "fileio/xls_writer.h"
#include "formula/expr_eval.h"
#include "formula/functions.h"
#include "formula/recalc.h"
#include "model/range_name.h"

namespace {

constexpr uint64_t kSeed = 0x51A7E66u;
// Draws of each function (more for more arguments); of each operator over
// each kind of operand, and over each pair of kinds.
constexpr int kCallDraws = 12, kDrawsPerArgument = 6, kMostCallDraws = 36;
constexpr int kOperandDraws = 4, kPairDraws = 2;

// splitmix64: the same draws on every machine.
struct Random {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
};

Random random_for(const std::string& name) {
    uint64_t hash = 1469598103934665603ull ^ kSeed;
    for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
    return Random{hash};
}

// ---- the data the formulas read ----

// Columns of the data (all at and below the data row, right of every
// formula and less than 4096 rows below it: Gnumeric misreads WK1
// references above or left of a formula, and those 4096 rows or more
// below).
constexpr int kNumberColumn = 7;    // H: number and date cells
constexpr int kTextColumn = 8;      // I: text cells
constexpr int kEmptyColumn = 9;     // J: nothing
constexpr int kNumbersColumn = 10;  // K: ascending numbers; the table K..M; the row table K..O
constexpr int kMixedColumn = 11;    // L: numbers with a text and an empty cell between
constexpr int kTextsColumn = 12;    // M: texts
constexpr int kFlowsColumn = 13;    // N: cash flows
constexpr int kDatesColumn = 14;    // O: dates
constexpr int kMatrixColumn = 15;   // P..Q: a 2 x 2 matrix
// The formulas: scalar ones down columns A and B, those whose values spill
// down column D with room for a 5 x 5 result each.
constexpr int kFormulaColumns = 2;
constexpr int kMatrixFormulaColumn = 3;
constexpr int kMatrixRows = 6;

const double kNumberCells[] = {0, 1, 2, -1, 0.7, 1e-9, 1e12, 3, -2.5, 0.05};
// Thursday 29 February 2024, Saturday 2 and Sunday 3 March, Sunday 31 March.
const double kDateCells[] = {45351, 45353, 45354, 45382};
// Texts in varied case: each of the first four beside another in other
// case.
const char* const kTextCells[] = {"abc", "ABC", "Hello wORLD-wide", "hello world-WIDE", "ff", "FF",
                                  "12", "2024-03-02", "12:30:15", " a b "};
const char* const kTextConstants[] = {"abc", "ABC", "Hello wORLD-wide", "HELLO WORLD-WIDE", "ff", "",
                                      "12", "2024-03-02", "12:30:15", "FFFFFFFF"};
const double kNumbers[] = {1, 3, 7, 9, 12};
const double kFlows[] = {-100, 30, 40, 50, 60};
// Sunday 31 December 2023 and the dates of the cells. The ranges are in
// ascending order, where the lookups that take data as sorted find the
// same in every program.
const double kDates[] = {45291, 45351, 45353, 45354, 45382};
const char* const kTexts[] = {"apple", "Banana", "cherry", "DATE", "fig"};
const double kOtherNumbers[] = {2, 4, 4, 5, 5};

// An operand of the grid: the kind the summaries name, and its text in the
// program's Lotus-mode spelling and in Excel's.
struct Operand {
    std::string kind;
    std::string ours;
    std::string excel;
    double magnitude = 0;  // of a number or a number cell
    std::string text;      // of a text or a text cell
};

struct Operands {
    std::vector<Operand> all;
    std::map<std::string, std::vector<int>> of_kind;
    void add(const std::string& kind, const std::string& ours, const std::string& excel, double magnitude = 0,
             const std::string& text = "") {
        of_kind[kind].push_back(static_cast<int>(all.size()));
        all.push_back({kind, ours, excel, std::fabs(magnitude), text});
    }
};

std::string cell_name(int row, int column) { return biff_column_letters(column) + std::to_string(row); }

// The operands at the data row.
Operands operands_at(int data_row) {
    Operands o;
    auto cell = [&](const std::string& kind, int row, int column, double value = 0) {
        const std::string name = cell_name(row, column);
        o.add(kind, name, name, value);
    };
    auto range = [&](const std::string& kind, int row1, int column1, int row2, int column2) {
        const std::string a = cell_name(row1, column1), b = cell_name(row2, column2);
        o.add(kind, a + ".." + b, a + ":" + b);
    };
    for (const char* n : {"0", "1", "2", "-1", "0.7", "1e-9", "1e12", "0.05"}) o.add("number", n, n, std::atof(n));
    for (const char* d : {"45351", "45353", "45354", "45382", "45291"}) o.add("date", d, d, std::atof(d));
    for (const char* t : kTextConstants) o.add("text", std::string("\"") + t + "\"", std::string("\"") + t + "\"", 0, t);
    int row = data_row;
    for (double v : kNumberCells) cell("number cell", row++, kNumberColumn, v);
    for (double v : kDateCells) cell("date cell", row++, kNumberColumn, v);
    for (size_t i = 0; i < sizeof kTextCells / sizeof kTextCells[0]; ++i) {
        const std::string name = cell_name(data_row + static_cast<int>(i), kTextColumn);
        o.add("text cell", name, name, 0, kTextCells[i]);
    }
    for (int i = 0; i < 5; ++i) cell("empty cell", data_row + i, kEmptyColumn);
    const int last = data_row + 4;
    range("numbers", data_row, kNumbersColumn, last, kNumbersColumn);
    range("mixed range", data_row, kMixedColumn, last, kMixedColumn);
    range("texts", data_row, kTextsColumn, last, kTextsColumn);
    range("flows", data_row, kFlowsColumn, last, kFlowsColumn);
    range("dates", data_row, kDatesColumn, last, kDatesColumn);
    range("empty range", data_row, kEmptyColumn, last, kEmptyColumn);
    range("matrix", data_row, kMatrixColumn, data_row + 1, kMatrixColumn + 1);
    range("table", data_row, kNumbersColumn, last, kTextsColumn);
    range("row table", data_row + 6, kNumbersColumn, data_row + 7, kDatesColumn);
    // The cell on the second sheet, and its range.
    const std::string far = cell_name(data_row, kNumberColumn), far2 = cell_name(data_row + 1, kNumberColumn);
    const std::string far_text = cell_name(data_row, kTextColumn);
    o.add("other sheet's cell", "B." + far, "Data!" + far, 60);
    o.add("other sheet's cell", "B." + far2, "Data!" + far2, 2.5);
    o.add("other sheet's text", "B." + far_text, "Data!" + far_text, 0, "Other");
    const std::string a = cell_name(data_row, kNumbersColumn), b = cell_name(last, kNumbersColumn);
    o.add("other sheet's range", "B." + a + "..B." + b, "Data!" + a + ":" + b);
    o.add("name", "NUMS", "NUMS");
    o.add("name of another sheet's cell", "FAR", "FAR");
    o.add("name of another sheet's range", "FARS", "FARS");
    for (int r : {data_row + 1, data_row + 4}) o.add("address", "\"" + cell_name(r, kNumberColumn) + "\"",
                                                    "\"" + cell_name(r, kNumberColumn) + "\"");
    o.add("address", "\"" + cell_name(data_row, kTextColumn) + "\"", "\"" + cell_name(data_row, kTextColumn) + "\"");
    o.add("address", "\"" + cell_name(data_row, kEmptyColumn) + "\"",
          "\"" + cell_name(data_row, kEmptyColumn) + "\"");
    return o;
}

// ---- drawing ----

struct Weighted {
    const char* kind;
    int weight;
};
// Most arguments are of the kinds a call takes, so that most calls compute
// a value; the others are there in every kind of argument.
const std::vector<Weighted> kNumberArgument = {
    {"number", 50}, {"number cell", 22}, {"date", 5}, {"date cell", 3}, {"text", 4}, {"text cell", 7},
    {"empty cell", 5}, {"other sheet's cell", 2}, {"name of another sheet's cell", 2}};
const std::vector<Weighted> kListArgument = {
    {"numbers", 22}, {"mixed range", 12}, {"texts", 4}, {"dates", 4}, {"flows", 6}, {"number", 16},
    {"number cell", 12}, {"text cell", 5}, {"empty cell", 4}, {"name", 5}, {"other sheet's range", 4},
    {"name of another sheet's range", 3}, {"empty range", 3}};
const std::vector<Weighted> kStringArgument = {{"text", 45}, {"text cell", 30}, {"number", 8}, {"number cell", 6},
                                               {"empty cell", 5}, {"other sheet's text", 6}};
const std::vector<Weighted> kRangeArgument = {
    {"numbers", 24}, {"mixed range", 12}, {"texts", 8}, {"flows", 10}, {"dates", 8}, {"matrix", 10},
    {"table", 6}, {"row table", 6}, {"empty range", 4}, {"name", 4}, {"other sheet's range", 5},
    {"name of another sheet's range", 3}};
const std::vector<Weighted> kAnyArgument = {
    {"number", 24}, {"text", 14}, {"number cell", 14}, {"text cell", 14}, {"empty cell", 7}, {"date", 4},
    {"numbers", 8}, {"mixed range", 6}, {"texts", 3}, {"other sheet's cell", 3}, {"other sheet's text", 3}};
const std::vector<Weighted> kAddressArgument = {{"address", 1}};
// The kinds of an operator's operands: a binary operator takes every pair.
const char* const kOperandKinds[] = {"number", "number cell", "date", "text", "text cell", "empty cell",
                                     "other sheet's cell", "other sheet's text"};

int member(Random* random, const Operands& operands, const std::string& kind) {
    const std::vector<int>& members = operands.of_kind.at(kind);
    return members[static_cast<size_t>(random->below(static_cast<int>(members.size())))];
}

// An operand of the kind, half the time (where there is one) the text of
// the other operand in another case.
int member_beside(Random* random, const Operands& operands, const std::string& kind, int other) {
    const auto lower = [](std::string t) {
        for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return t;
    };
    const Operand& first = operands.all[static_cast<size_t>(other)];
    std::vector<int> variants;
    for (int i : operands.of_kind.at(kind)) {
        const Operand& o = operands.all[static_cast<size_t>(i)];
        if (!first.text.empty() && o.text != first.text && lower(o.text) == lower(first.text)) variants.push_back(i);
    }
    if (variants.empty() || random->below(2)) return member(random, operands, kind);
    return variants[static_cast<size_t>(random->below(static_cast<int>(variants.size())))];
}

int draw(Random* random, const Operands& operands, const std::vector<Weighted>& weights) {
    int total = 0;
    for (const Weighted& w : weights) total += w.weight;
    int pick = random->below(total);
    for (const Weighted& w : weights) {
        if (pick < w.weight) return member(random, operands, w.kind);
        pick -= w.weight;
    }
    return 0;
}

// The weights of a kind of argument: N, L, S, R, A or T.
const std::vector<Weighted>& weights_of(char type) {
    switch (type) {
        case 'L': return kListArgument;
        case 'S': return kStringArgument;
        case 'R': return kRangeArgument;
        case 'A': return kAnyArgument;
        case 'T': return kAddressArgument;
        default: return kNumberArgument;
    }
}

char type_letter(uint32_t descriptor) {
    switch (descriptor_type(descriptor)) {
        case ARG_LIST: return 'L';
        case ARG_TEXT: return 'T';
        case ARG_STRING: return 'S';
        case ARG_RANGE:
        case ARG_MATRIX: return 'R';
        case ARG_ANY:
        case ARG_CELL: return 'A';
        default: return 'N';
    }
}

// ---- the cases ----

enum class Shape { CALL, BINARY, PREFIX, POSTFIX };

struct GridCase {
    Shape shape = Shape::CALL;
    std::string ours;   // the program's name ("@SUM") or operator ("#AND#")
    std::string excel;  // Excel's name or operator
    std::vector<int> operands;
    std::string types;      // each operand's kind of argument: N, L, S, R, A, T; O an operator's
    bool spills = false;    // a matrix result, in the column with room
    bool changing = false;  // a new value at each computation: compared as @INT(x/100000)
    int row = 0, column = 0;
};

std::string operand_text(const Operand& o, bool excel) {
    const std::string& text = excel ? o.excel : o.ours;
    // A negative number as an operator's operand keeps its sign to itself.
    return text[0] == '-' ? "(" + text + ")" : text;
}

std::string formula_text(const GridCase& c, const Operands& operands, bool excel) {
    auto operand = [&](size_t i, bool of_operator) {
        const Operand& o = operands.all[static_cast<size_t>(c.operands[i])];
        return of_operator ? operand_text(o, excel) : excel ? o.excel : o.ours;
    };
    std::string text;
    switch (c.shape) {
        case Shape::CALL: {
            text = excel ? c.excel : c.ours;
            if (!c.operands.empty() || excel) {
                text += "(";
                for (size_t i = 0; i < c.operands.size(); ++i) text += (i ? "," : "") + operand(i, false);
                text += ")";
            }
            if (c.changing) text = (excel ? "TRUNC(" : "@INT(") + text + "/100000)";
            break;
        }
        case Shape::BINARY: text = operand(0, true) + (excel ? c.excel : c.ours) + operand(1, true); break;
        case Shape::PREFIX: text = (excel ? c.excel : c.ours) + operand(0, true); break;
        case Shape::POSTFIX: text = operand(0, true) + (excel ? c.excel : c.ours); break;
    }
    return excel ? text : "=" + text;
}

// A function whose value changes from one computation to the next.
bool changing_function(const std::string& name) {
    return name == "RAND" || name == "GRAND" || name == "NOW" || name == "TODAY";
}

// Some writer has a form for the program's function.
bool written_by_a_format(const std::string& name) {
    int add_in = 0;
    return lookup_biff_function(name.c_str(), &add_in) >= 0 || lotus_function_by_name(("@" + name).c_str()) ||
           find_wk3_opcode(name.c_str()) >= 0 || find_program_function_name(name.c_str()) >= 0;
}

// Calls with arguments drawn by a function's kinds of argument, each list
// of kinds one way of calling it.
void draw_calls(const std::string& ours, const std::string& excel, const std::vector<std::vector<char>>& ways,
                bool spills, const Operands& operands, std::vector<GridCase>* cases) {
    Random random = random_for(excel + "|" + ours);
    std::set<std::string> seen;
    size_t most = 0;
    for (const auto& way : ways) most = std::max(most, way.size());
    const int draws = std::min(kMostCallDraws, kCallDraws + kDrawsPerArgument * static_cast<int>(most));
    for (int d = 0; d < draws && !ways.empty(); ++d) {
        GridCase c;
        c.ours = ours;
        c.excel = excel;
        c.spills = spills;
        c.changing = changing_function(excel);
        const std::vector<char>& kinds = ways[static_cast<size_t>(random.below(static_cast<int>(ways.size())))];
        for (char kind : kinds) c.operands.push_back(draw(&random, operands, weights_of(kind)));
        c.types.assign(kinds.begin(), kinds.end());
        if (seen.insert(formula_text(c, operands, false)).second) cases->push_back(c);
    }
}

// The ways of calling the program's function: its required arguments,
// then each optional one in turn, a repeating one once to three times.
std::vector<std::vector<char>> ways_of(const BuiltinFunction& row) {
    std::vector<std::vector<char>> ways;
    std::vector<char> kinds;
    bool complete = true;
    for (int i = 0; i < row.descriptor_count; ++i) {
        const uint32_t d = row.descriptors[i];
        const uint32_t flags = descriptor_flags(d);
        if (flags & ARG_OPTIONAL) {
            if (complete) ways.push_back(kinds);
            complete = false;
        }
        kinds.push_back(type_letter(d));
        if (flags & ARG_REPEATING) {
            ways.push_back(kinds);
            kinds.push_back(type_letter(d));
            ways.push_back(kinds);
            kinds.push_back(type_letter(d));
            ways.push_back(kinds);
            return ways;
        }
    }
    ways.push_back(kinds);
    return ways;
}

struct Operator {
    Shape shape;
    const char* ours;
    const char* excel;
};

// The operator over every kind of operand (every pair for a binary one),
// each a few times.
void draw_operator(const Operator& op, const Operands& operands, bool excel, std::vector<GridCase>* cases) {
    Random random = random_for(std::string(excel ? "Excel operator " : "operator ") + op.ours +
                               (op.shape == Shape::BINARY ? " binary" : ""));
    std::set<std::string> seen;
    for (const char* first : kOperandKinds) {
        for (const char* second : kOperandKinds) {
            const bool binary = op.shape == Shape::BINARY;
            for (int d = 0; d < (binary ? kPairDraws : kOperandDraws); ++d) {
                GridCase c;
                c.shape = op.shape;
                c.ours = op.ours;
                c.excel = op.excel;
                c.operands.push_back(member(&random, operands, first));
                if (binary) c.operands.push_back(member_beside(&random, operands, second, c.operands[0]));
                c.types.assign(c.operands.size(), 'O');
                if (seen.insert(formula_text(c, operands, excel)).second) cases->push_back(c);
            }
            if (!binary) break;
        }
    }
}

// The program's grid: every function some writer has a form for, every
// operator of the Lotus-mode spelling.
std::vector<GridCase> program_grid(const Operands& operands) {
    std::vector<GridCase> cases;
    for (const BuiltinFunction& row : builtin_functions) {
        const std::string name = row.name;
        if (!written_by_a_format(name)) continue;
        draw_calls("@" + name, name, ways_of(row), row.result_class == RESULT_MATRIX, operands, &cases);
    }
    const Operator operators[] = {
        {Shape::BINARY, "+", "+"},   {Shape::BINARY, "-", "-"},   {Shape::BINARY, "*", "*"},
        {Shape::BINARY, "/", "/"},   {Shape::BINARY, "^", "^"},   {Shape::BINARY, "=", "="},
        {Shape::BINARY, "<>", "<>"}, {Shape::BINARY, "<", "<"},   {Shape::BINARY, "<=", "<="},
        {Shape::BINARY, ">", ">"},   {Shape::BINARY, ">=", ">="}, {Shape::BINARY, "&", "&"},
        {Shape::BINARY, "#AND#", "#AND#"}, {Shape::BINARY, "#OR#", "#OR#"}, {Shape::BINARY, "%", "%"},
        {Shape::PREFIX, "-", "-"},   {Shape::PREFIX, "+", "+"},   {Shape::PREFIX, "#NOT#", "#NOT#"},
        {Shape::POSTFIX, "%", "%"},
    };
    for (const Operator& op : operators) draw_operator(op, operands, false, &cases);
    return cases;
}

// Cells for the cases: scalar ones down columns A and B, spilling ones
// down column D; the first row below them all is returned.
int place(std::vector<GridCase>* cases) {
    int scalar = 0;
    for (const GridCase& c : *cases) scalar += c.spills ? 0 : 1;
    const int rows = (scalar + kFormulaColumns - 1) / kFormulaColumns;
    int n = 0, matrix_row = 1;
    for (GridCase& c : *cases) {
        if (c.spills) {
            c.row = matrix_row;
            c.column = kMatrixFormulaColumn;
            matrix_row += kMatrixRows;
        } else {
            c.row = 1 + n % rows;
            c.column = n / rows;
            ++n;
        }
    }
    return std::max(rows + 1, matrix_row);
}

// ---- Excel's own calls ----

// Excel's names of the functions the table names as the program does
// (Gnumeric shows #NAME? for any name it does not know: the test checks).
const std::map<int, const char*> kExcelNames = {
    {5, "AVERAGE"},   {9, "COLUMN"},   {12, "STDEV"},    {14, "FIXED"},   {30, "REPT"},
    {32, "LEN"},       {46, "VAR"},      {77, "COLUMNS"}, {127, "ISTEXT"},  {130, "T"},      {148, "INDIRECT"},
    {163, "MDETERM"},  {164, "MINVERSE"}, {165, "MMULT"}, {169, "COUNTA"},  {193, "STDEVP"}, {194, "VARP"},
    {271, "GAMMALN"},  {307, "CORREL"},  {312, "PEARSON"}, {318, "DEVSQ"},  {319, "GEOMEAN"}, {320, "HARMEAN"},
    {336, "CONCATENATE"},
};

std::string upper_case(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The top-level arguments of the first call of the text: where each starts
// and ends; the call's name in *name.
std::vector<std::pair<size_t, size_t>> first_call_arguments(const std::string& text, std::string* name) {
    std::vector<std::pair<size_t, size_t>> spans;
    const size_t at = text.find('@');
    if (at == std::string::npos) return spans;
    size_t open = at + 1;
    while (open < text.size() && (std::isalnum(static_cast<unsigned char>(text[open])) || text[open] == '_')) ++open;
    *name = text.substr(at + 1, open - at - 1);
    if (open >= text.size() || text[open] != '(') return spans;
    int depth = 0;
    bool quoted = false;
    size_t start = open + 1;
    for (size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '\\') ++i;
            else if (c == '"') quoted = false;
            continue;
        }
        if (c == '"') quoted = true;
        else if (c == '(') ++depth;
        else if (c == ')') {
            if (--depth == 0) {
                spans.push_back({start, i});
                return spans;
            }
        } else if (c == ',' && depth == 1) {
            spans.push_back({start, i});
            start = i + 1;
        }
    }
    return spans;
}

// The reader's text of Excel's call of function number (or of the add-in
// when add_in is its position) with count arguments, the numbers 7001,
// 7002, ...; "" when the tokens do not decode.
std::string decoded_call(int workbook, int number, int add_in, int count) {
    std::vector<uint8_t> tokens;
    if (add_in) {
        uint8_t name[25] = {0x39};
        name[11] = static_cast<uint8_t>(add_in);
        name[12] = static_cast<uint8_t>(add_in >> 8);
        tokens.insert(tokens.end(), name, name + sizeof name);
    }
    for (int i = 0; i < count; ++i) {
        uint8_t constant[9] = {0x1F};
        write_double_le(constant + 1, 7001 + i);
        tokens.insert(tokens.end(), constant, constant + sizeof constant);
    }
    const BiffFunction& row = biff_function(number);
    if (!add_in && row.kind == 'f') {
        tokens.insert(tokens.end(), {0x41, static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8)});
    } else {
        tokens.insert(tokens.end(), {0x42, static_cast<uint8_t>(count + (add_in ? 1 : 0)),
                                     static_cast<uint8_t>(add_in ? 255 : number),
                                     static_cast<uint8_t>(add_in ? 0 : number >> 8)});
    }
    std::vector<std::string>& external = biff_external_names();
    const std::vector<std::string> kept = external;
    external.assign(ExcelAddInNames, ExcelAddInNames + EXCEL_ADD_IN_COUNT);
    std::string text;
    if (!biff_formula_text(workbook, 1280, 1, 0, tokens.data(), tokens.size(), &text)) text.clear();
    external = kept;
    return text;
}

// The text compiles here and calls only installed functions.
bool computes_here(int workbook, const std::string& text) {
    CompiledFormula formula;
    if (!compile_formula(workbook, ("=" + text).c_str(), 1, &formula)) return false;
    const std::string missing = missing_function(&formula, [](const char* name) {
        const BuiltinFunction* row = find_builtin(name);
        return row && row->entry && row->entry != builtin_not_installed;
    });
    clear_compiled_formula(&formula);
    return missing.empty();
}

// The kinds of Excel's arguments as the reader takes them: each argument
// by the kind of the program's argument it becomes (found by its number in
// the text), a number where it becomes none.
std::vector<char> kinds_in(const std::string& text, int count) {
    std::string name;
    const auto spans = first_call_arguments(text, &name);
    const BuiltinFunction* row = find_builtin(name.c_str());
    std::vector<char> kinds;
    for (int i = 0; i < count; ++i) {
        const size_t at = text.find(std::to_string(7001 + i));
        char kind = 'N';
        for (size_t a = 0; row && at != std::string::npos && a < spans.size(); ++a) {
            if (at < spans[a].first || at >= spans[a].second) continue;
            const int d = std::min(static_cast<int>(a), row->descriptor_count - 1);
            if (d >= 0) kind = type_letter(row->descriptors[d]);
        }
        kinds.push_back(kind);
    }
    return kinds;
}

// Excel's calls: every Excel function (and add-in) the reader reads as a
// program formula with some count of arguments, each count with the kinds
// of its arguments; a function of the program's name adds the counts the
// program takes (the reader may read only some arguments of those).
std::vector<GridCase> excel_grid(int workbook, const Operands& operands) {
    std::vector<GridCase> cases;
    // The program's function of the table's name for the row.
    auto add = [&](int number, int add_in, const std::string& excel, const BuiltinFunction* same) {
        std::vector<std::vector<char>> ways;
        bool spills = same && same->result_class == RESULT_MATRIX;
        std::set<int> counts;
        if (!add_in && biff_function(number).kind == 'f') {
            counts.insert(biff_function(number).count);
        } else {
            for (int n = 0; n <= 5; ++n) counts.insert(n);
        }
        std::vector<std::vector<char>> program_ways;
        if (same) program_ways = ways_of(*same);
        for (int count : counts) {
            const std::string text = decoded_call(workbook, number, add_in, count);
            if (!text.empty() && computes_here(workbook, text)) {
                ways.push_back(kinds_in(text, count));
                std::string called;
                first_call_arguments(text, &called);
                const BuiltinFunction* row = find_builtin(called.c_str());
                spills = spills || (row && row->result_class == RESULT_MATRIX);
                continue;
            }
            for (const auto& way : program_ways)
                if (static_cast<int>(way.size()) == count) ways.push_back(way);
        }
        if (ways.empty()) return;
        draw_calls(excel, excel, ways, spills, operands, &cases);
    };
    for (int n = 0; n < BIFF_FUNCTION_COUNT; ++n) {
        const std::string name = upper_case(biff_function(n).name);
        if (name == "UNK" || n == 255) continue;
        const auto known = kExcelNames.find(n);
        add(n, 0, known != kExcelNames.end() ? known->second : name, find_builtin(name.c_str()));
    }
    for (int i = 0; i < EXCEL_ADD_IN_COUNT; ++i)
        add(255, i + 1, ExcelAddInNames[i], find_builtin(ExcelAddInNames[i]));
    // The operators, drawn by their Excel spelling.
    const Operator operators[] = {
        {Shape::BINARY, "+", "+"},   {Shape::BINARY, "-", "-"},   {Shape::BINARY, "*", "*"},
        {Shape::BINARY, "/", "/"},   {Shape::BINARY, "^", "^"},   {Shape::BINARY, "=", "="},
        {Shape::BINARY, "<>", "<>"}, {Shape::BINARY, "<", "<"},   {Shape::BINARY, "<=", "<="},
        {Shape::BINARY, ">", ">"},   {Shape::BINARY, ">=", ">="}, {Shape::BINARY, "&", "&"},
        {Shape::PREFIX, "-", "-"},   {Shape::PREFIX, "+", "+"},   {Shape::POSTFIX, "%", "%"},
    };
    for (const Operator& op : operators) draw_operator(op, operands, true, &cases);
    return cases;
}

// "3000 formulas: 150 calls of 120 functions, ... of 19 operators".
std::string summary(const std::vector<GridCase>& cases) {
    std::set<std::string> functions, operators;
    int calls = 0;
    for (const GridCase& c : cases) {
        if (c.shape == Shape::CALL) {
            ++calls;
            functions.insert(c.ours);
        } else {
            operators.insert(c.ours + (c.shape == Shape::BINARY ? " binary" : c.shape == Shape::PREFIX ? " prefix" : ""));
        }
    }
    return std::to_string(cases.size()) + " formulas: " + std::to_string(calls) + " calls of " +
           std::to_string(functions.size()) + " functions, " + std::to_string(cases.size() - static_cast<size_t>(calls)) +
           " of " + std::to_string(operators.size()) + " operators";
}

// ---- values ----

// What a cell shows: 'n' a number, 's' a text, 'e' an error, 0 nothing.
struct Shown {
    char kind = 0;
    double number = 0;
    std::string text;
};

Shown shown_here(int workbook, int sheet, int row, int column) {
    Shown s;
    if (!find_cell(workbook, sheet, row, column)) return s;
    const PeerCell cell = program_cell(workbook, sheet, row, column);
    if (cell.number) {
        s.kind = 'n';
        s.number = cell.value;
    } else if (cell.text == "#ERR") {
        s.kind = 'e';
    } else {
        s.kind = 's';
        s.text = cell.text;
    }
    return s;
}

// A cell as xlrd lists it: TRUE and FALSE are 1 and 0.
Shown shown_there(const XlsTest::Seen& seen) {
    Shown s;
    if (seen.kind == 'x') return s;
    s.kind = seen.kind == 'b' ? 'n' : seen.kind == 's' ? 's' : seen.kind == 'n' ? 'n' : 'e';
    s.number = seen.number;
    s.text = seen.kind == 'e' ? biff_error_text(static_cast<int>(seen.number)) : seen.text;
    return s;
}

std::string text_of(const Shown& s) {
    switch (s.kind) {
        case 'n': {
            char out[64];
            std::snprintf(out, sizeof out, "%.15g", s.number);
            return out;
        }
        case 's': return "\"" + s.text + "\"";
        case 'e': return s.text.empty() ? "an error" : s.text;
        default: return "nothing";
    }
}

// Numbers within the relative margin, or nearer than the floor.
bool same_value(const Shown& a, const Shown& b, double margin, double floor) {
    if (a.kind != b.kind) return false;
    if (a.kind == 's') return a.text == b.text;
    if (a.kind != 'n') return true;
    const double difference = std::fabs(a.number - b.number);
    return a.number == b.number || difference < floor ||
           difference <= margin * std::max(std::fabs(a.number), std::fabs(b.number));
}

// The margin of the own round trip: every format holds a double whole
// (WK3's 10-byte reals more); the formulas read back may compute through
// another form (Excel's forms of WORKDAY and YEARFRAC).
constexpr double kOwnMargin = 1e-9, kOwnFloor = 1e-12;
// Of a peer's values: Gnumeric's algorithms differ from the program's in
// the last digits (the program's ERF holds about nine digits; IRR stops
// its iteration elsewhere), and a value that is 0 in one may be a few
// units of 1e-11 in the other (LNGAMMA(1)); the tiny numbers of the grid
// are 1e-9. Where a formula cancels its operands (MOD(1e12,0.7) as
// 1e12-0.7*TRUNC(1e12/0.7)), what is left holds only the digits the
// operands' size leaves: Gnumeric computes in long double, the program in
// double.
constexpr double kPeerMargin = 1e-6, kPeerFloor = 1e-10, kCancelled = 1e-14;

double peer_floor(const GridCase& c, const Operands& operands) {
    double largest = 0;
    for (int operand : c.operands) largest = std::max(largest, operands.all[static_cast<size_t>(operand)].magnitude);
    return std::max(kPeerFloor, kCancelled * largest);
}

// ---- Gnumeric's own faults ----

// Gnumeric (built with long double numbers) writes a number into a text
// with the digits of its long double: a text of Gnumeric's with a run of 16
// or more decimals, and without its digits and points the program's text
// (which has digits) without its.
bool long_double_digits(const GridCase&, const Operands&, const Shown& ours, const Shown& theirs) {
    if (ours.kind != 's' || theirs.kind != 's') return false;
    auto without_digits = [](const std::string& text) {
        std::string out;
        for (char c : text)
            if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.') out += c;
        return out;
    };
    size_t run = 0, longest = 0;
    bool decimals = false;
    for (char c : theirs.text) {
        if (c == '.') {
            decimals = true;
            run = 0;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            if (decimals) longest = std::max(longest, ++run);
        } else {
            decimals = false;
            run = 0;
        }
    }
    const bool digits = ours.text.find_first_of("0123456789") != std::string::npos;
    return longest >= 16 && digits && without_digits(ours.text) == without_digits(theirs.text);
}

// A label in the place of a number (an argument that takes a number, an
// operand of arithmetic or of #AND#, #OR#, #NOT#), or an empty cell
// beside #AND# or #OR#.
bool label_as_number(const GridCase& c, const Operands& operands, const Shown&, const Shown&) {
    const bool arithmetic = c.shape != Shape::CALL && c.ours != "&" && c.ours != "=" && c.ours != "<>" &&
                            c.ours != "<" && c.ours != "<=" && c.ours != ">" && c.ours != ">=";
    const bool logical = c.ours == "#AND#" || c.ours == "#OR#";
    for (size_t i = 0; i < c.operands.size(); ++i) {
        const std::string& kind = operands.all[static_cast<size_t>(c.operands[i])].kind;
        const bool label = kind == "text cell" || kind == "other sheet's text";
        if (label && (c.types[i] == 'N' || (c.types[i] == 'O' && arithmetic))) return true;
        if (kind == "empty cell" && logical) return true;
    }
    return false;
}

// The last of two arguments taken from an empty cell.
bool empty_last_argument(const GridCase& c, const Operands& operands, const Shown&, const Shown&) {
    return c.operands.size() == 2 && operands.all[static_cast<size_t>(c.operands[1])].kind == "empty cell";
}

// A remainder one divisor away from the program's (the divisor a number).
bool remainder_a_divisor_away(const GridCase& c, const Operands& operands, const Shown& ours, const Shown& theirs) {
    if (c.operands.size() != 2 || ours.kind != 'n' || theirs.kind != 'n') return false;
    const double divisor = operands.all[static_cast<size_t>(c.operands[1])].magnitude;
    return divisor > 0 && std::fabs(std::fabs(ours.number - theirs.number) - divisor) <= 1e-6 * divisor;
}

// The value an operand gives a serial: a number's, a text's as it reads.
double serial_of(const Operand& o) { return o.text.empty() ? o.magnitude : std::atof(o.text.c_str()); }

// A serial before 1 March 1900 (the first operand).
bool serial_before_march_1900(const GridCase& c, const Operands& operands, const Shown&, const Shown&) {
    if (c.operands.empty()) return false;
    const double serial = serial_of(operands.all[static_cast<size_t>(c.operands[0])]);
    return serial >= 1 && serial < 61;
}

// The first argument (a rate) is a cell that holds no number.
bool rate_without_number(const GridCase& c, const Operands& operands, const Shown&, const Shown&) {
    if (c.operands.size() < 2) return false;
    const std::string& kind = operands.all[static_cast<size_t>(c.operands[0])].kind;
    return kind == "empty cell" || kind == "text cell" || kind == "other sheet's text";
}

// A named range among the operands.
bool named_operand(const GridCase& c, const Operands& operands, const Shown&, const Shown&) {
    for (int operand : c.operands)
        if (operands.all[static_cast<size_t>(operand)].kind.rfind("name", 0) == 0) return true;
    return false;
}

// Where Gnumeric computes otherwise than the format defines, or stops, the
// program keeps the format's meaning: these disagreements (a number or a
// text there and another here) are the peer's, each with its reason. An
// entry none of whose formats shows such a disagreement in the grid fails:
// the peer agrees now, and the entry goes. (An error on one side only is
// listed in the output whoever is at fault.)
enum class PeerDoes {
    COMPUTES_OTHERWISE,  // the disagreements of the call whose case the predicate accepts are the peer's
    STOPS,               // ssconvert stops on the call: its copy of the file goes without it
};
struct PeerFault {
    const char* formats;  // the formats' names, blank-separated
    const char* calls;    // the calls or operators as the grid writes them, blank-separated; null: any
    bool (*applies)(const GridCase& c, const Operands& operands, const Shown& ours, const Shown& theirs);
    PeerDoes does;
    const char* reason;
};
const PeerFault kPeerFaults[] = {
    {"XLS4 BIFF5 WK1 WKS WK3 Excel95", "@MOD @MODULUS MOD", remainder_a_divisor_away, PeerDoes::COMPUTES_OTHERWISE,
     "Gnumeric computes in long double: a quotient that is whole in double (1/0.05) falls below the whole "
     "number, so the remainder comes out a divisor away (MOD(1,0.05) is 0.05); Excel's and 1-2-3's doubles "
     "give 0"},
    {"WK1 WKS WK3", "@CHOOSE @MID", nullptr, PeerDoes::COMPUTES_OTHERWISE,
     "Gnumeric's Lotus importer takes Lotus's offsets from 0 as offsets from 1"},
    {"WK1 WK3", "@REPLACE @HLOOKUP @VLOOKUP", nullptr, PeerDoes::COMPUTES_OTHERWISE,
     "Gnumeric's Lotus importer takes Lotus's offsets from 0 as offsets from 1"},
    {"WK1 WKS WK3", "@YEAR", nullptr, PeerDoes::COMPUTES_OTHERWISE,
     "Gnumeric's Lotus @YEAR gives the calendar year, Lotus's the years since 1900"},
    {"WK1 WK3", "@STRING", nullptr, PeerDoes::COMPUTES_OTHERWISE,
     "Gnumeric's @STRING writes thousands separators and rounds halves up"},
    {"WK1 WK3", nullptr, label_as_number, PeerDoes::COMPUTES_OTHERWISE,
     "1-2-3 takes a label or an empty cell in a formula's numbers as 0; Gnumeric's Lotus importer keeps a "
     "label's text under a unary plus and leaves labels and empty cells out of #AND# and #OR# (a label that "
     "spells a number beside an arithmetic operator or as a function's number, which it reads as the number, "
     "goes out in a form that gives 0)"},
    {"WK3", nullptr, named_operand, PeerDoes::COMPUTES_OTHERWISE,
     "Gnumeric's WK3 importer reads no named range of a formula (\"Named ranges not implemented\")"},
    {"WK3", "@GAMMA", nullptr, PeerDoes::STOPS, "ssconvert stops (a crash) on a WK3 file calling @GAMMA"},
    {"XLS4 BIFF5 WK1 WK3 Excel95", "@TIME TIME", nullptr, PeerDoes::COMPUTES_OTHERWISE,
     "Gnumeric's TIME keeps the fractions of hours, minutes and seconds (TIME(1.5,0,0) is 1:30); Excel and "
     "1-2-3 take their whole parts"},
    {"XLS4 BIFF5 WK1 WK3 Excel95", "@LEFT @RIGHT @STRING @ERF LEFT RIGHT FIXED ERF", empty_last_argument,
     PeerDoes::COMPUTES_OTHERWISE,
     "Gnumeric takes an empty cell for the count of LEFT and RIGHT, the places of FIXED and the upper limit of "
     "ERF as the argument left out (1, 2, ERF of 0 to the lower limit); Excel and 1-2-3 take it as 0"},
    {"Excel95", "FACT", nullptr, PeerDoes::COMPUTES_OTHERWISE,
     "Gnumeric's FACT of a fraction is the gamma function's (FACT(2.5) is 3.32); Excel's truncates (2)"},
    {"Excel95", "NETWORKDAYS", nullptr, PeerDoes::COMPUTES_OTHERWISE,
     "Gnumeric's NETWORKDAYS of an end before the start counts the days as forwards; Excel's count is negative"},
    {"XLS4 BIFF5 Excel95", "@WEEKDAY WEEKDAY", serial_before_march_1900, PeerDoes::COMPUTES_OTHERWISE,
     "Gnumeric's WEEKDAY of a serial before 1 March 1900 is the weekday of its calendar's day (WEEKDAY(2) is 3, "
     "a Tuesday); Excel's 1900 date system counts a 29 February 1900 and takes serial 1, 1 January 1900, for a "
     "Sunday, so that its WEEKDAY of any serial is the serial's place in a week from Sunday (WEEKDAY(2) is 2, as "
     "here)"},
    {"BIFF5 Excel95", "@NPV NPV", rate_without_number, PeerDoes::COMPUTES_OTHERWISE,
     "Gnumeric's NPV takes its arguments as one list of numbers, the cells without a number left out, so that an "
     "empty or a text cell for the rate makes the first cash flow the rate (NPV(empty cell, 1, 3, 7, 9, 12) is "
     "NPV(1, 3, 7, 9, 12), 5.125); Excel's rate is the first argument, an empty cell 0 (the sum of the values, as "
     "here), a text the number it spells (32, and 0.0982 for \"12\")"},
    {"XLS4 BIFF5", nullptr, long_double_digits, PeerDoes::COMPUTES_OTHERWISE,
     "Gnumeric writes a number into a text with the digits of its long double (0.05 as 0.050000000000000002776)"},
};

bool in_list(const char* list, const std::string& word) {
    return (std::string(" ") + list + " ").find(" " + word + " ") != std::string::npos;
}

// The listed fault a disagreement is, or null.
const PeerFault* peer_fault(const std::string& format, const GridCase& c, const Operands& operands,
                            const Shown& ours, const Shown& theirs) {
    for (const PeerFault& f : kPeerFaults) {
        if (f.does != PeerDoes::COMPUTES_OTHERWISE || !in_list(f.formats, format)) continue;
        if (f.calls && !in_list(f.calls, c.ours)) continue;
        if (f.applies && !f.applies(c, operands, ours, theirs)) continue;
        return &f;
    }
    return nullptr;
}

// ---- findings ----

// The disagreements of the checks, by what went otherwise (the format, the
// check and the outcome; for a file of one sheet, whether the formula reads
// another sheet), then by call or operator: how many formulas, the kinds of
// their operands, an example of each of the first kinds. Where every
// formula of an outcome has an operand of the same kind, the outcome is one
// line.
struct Findings {
    bool one_sheet = false;
    struct Group {
        int count = 0;
        std::set<std::string> operands;
        std::set<std::string> kinds;
        std::vector<std::string> examples;
    };
    struct Outcome {
        std::map<std::string, Group> calls;
        Group all;
        std::set<std::string> common;  // the operand kinds of every formula
    };
    std::map<std::string, Outcome> faults;       // fail the test
    std::map<std::string, Outcome> errors;       // an error on one side only: listed
    std::map<std::string, Outcome> otherwise;    // read as their value or text, counted: listed
    // The disagreements of each listed fault: how many, the first.
    std::map<const PeerFault*, std::pair<int, std::string>> peer_faults;
    void listed(const PeerFault* f, const std::string& example) {
        if (peer_faults[f].first++ == 0) peer_faults[f].second = example;
    }
    static void add(Group* g, const std::set<std::string>& operands, const std::string& kind,
                    const std::string& example) {
        ++g->count;
        g->operands.insert(operands.begin(), operands.end());
        if (g->kinds.insert(kind).second && g->examples.size() < 2) g->examples.push_back(example);
    }
    // The family of an operand kind: the cells of another sheet, and the
    // names of another sheet's cells, each as one.
    static std::string family(const std::string& kind) {
        if (kind.rfind("name of another sheet's", 0) == 0) return "a name of another sheet's cells";
        if (kind.rfind("other sheet's", 0) == 0) return "another sheet's cells";
        return kind;
    }
    // What went otherwise, with the family of the cells of another sheet
    // the formula reads, if it reads any.
    std::string with_sheet(const std::string& what, const GridCase& c, const Operands& o) const {
        if (!one_sheet) return what;
        std::string sheet;
        for (int operand : c.operands) {
            const std::string f = family(o.all[static_cast<size_t>(operand)].kind);
            if (f == "a name of another sheet's cells") sheet = f;
            else if (f == "another sheet's cells" && sheet.empty()) sheet = f;
        }
        return sheet.empty() ? what : what + " (reading " + sheet + ")";
    }
    void fault(const std::string& outcome, const GridCase& c, const Operands& o, const std::string& example) {
        note(&faults[with_sheet(outcome, c, o)], c, o, example);
    }
    void error(const std::string& outcome, const GridCase& c, const Operands& o, const std::string& example) {
        note(&errors[with_sheet(outcome, c, o)], c, o, example);
    }
    static void note(Outcome* outcome, const GridCase& c, const Operands& o, const std::string& example) {
        std::set<std::string> operands, families;
        std::string kind = c.ours + "|";
        for (int operand : c.operands) {
            operands.insert(o.all[static_cast<size_t>(operand)].kind);
            families.insert(family(o.all[static_cast<size_t>(operand)].kind));
            kind += o.all[static_cast<size_t>(operand)].kind + "|";
        }
        if (outcome->all.count == 0) {
            outcome->common = families;
        } else {
            std::set<std::string> both;
            for (const std::string& k : families)
                if (outcome->common.count(k)) both.insert(k);
            outcome->common = both;
        }
        add(&outcome->all, operands, kind, example);
        add(&outcome->calls[c.ours], operands, kind, example);
    }
    static std::string listed(const std::set<std::string>& words) {
        std::string out;
        for (const std::string& w : words) out += (out.empty() ? "" : ", ") + w;
        return out;
    }
    static std::string text(const std::string& what, const Group& g, size_t examples) {
        std::string out = what + ": " + std::to_string(g.count) + (g.count == 1 ? " formula" : " formulas");
        if (!g.operands.empty()) out += " (operands: " + listed(g.operands) + ")";
        out += ", e.g. ";
        for (size_t i = 0; i < g.examples.size() && i < examples; ++i) out += (i ? "; " : "") + g.examples[i];
        return out;
    }
    static std::vector<std::string> lines(const std::map<std::string, Outcome>& outcomes, size_t examples) {
        std::vector<std::string> out;
        for (const auto& [what, outcome] : outcomes) {
            if (!outcome.common.empty() && outcome.calls.size() > 3) {
                std::set<std::string> calls;
                for (const auto& [call, g] : outcome.calls) calls.insert(call);
                out.push_back(what + ", each with an operand: " + listed(outcome.common) + ": " +
                              std::to_string(outcome.all.count) + " formulas of " + listed(calls) + ", e.g. " +
                              outcome.all.examples[0]);
                continue;
            }
            for (const auto& [call, g] : outcome.calls) out.push_back(text(what + ": " + call, g, examples));
        }
        return out;
    }
    // A listed fault the format's grid shows nowhere fails: the peer
    // agrees now.
    void report_listed(const std::string& format) const {
        for (const auto& [f, seen] : peer_faults) {
            const int count = seen.first;
            if (count == 0)
                ADD_FAILURE() << format << ": no formula of the grid shows the listed fault of "
                              << (f->calls ? f->calls : "the calls") << " (" << f->reason << "): the entry goes";
            else
                std::cout << "[grid] " << format << ": " << count << " formulas of "
                          << (f->calls ? f->calls : "the calls") << " computed otherwise by the peer (" << f->reason
                          << "), e.g. " << seen.second << "\n";
        }
    }
    // The faults as test failures, the errors on one side as lines of the
    // output.
    void report() const {
        for (const std::string& line : lines(faults, 2)) ADD_FAILURE() << line;
        for (const std::string& line : lines(errors, 1)) std::cout << "[grid] error on one side: " << line << "\n";
        for (const std::string& line : lines(otherwise, 1)) std::cout << "[grid] " << line << "\n";
    }
};

// ---- the fixture ----

struct FormulaGrid : LotusFormulaTest {
    Operands operands;
    std::vector<GridCase> cases;
    int data_row = 0;
    std::vector<Shown> ours;
    std::vector<std::string> edits;  // the formulas as the user edits them

    // The data at the data row of sheet 1, a cell, a text and a range on
    // sheet 2, and the names.
    void fill_data() {
        int row = data_row;
        for (double v : kNumberCells) ASSERT_TRUE(set_cell_number(book, 1, row++, kNumberColumn, v, nullptr));
        for (double v : kDateCells) ASSERT_TRUE(set_cell_number(book, 1, row++, kNumberColumn, v, nullptr));
        row = data_row;
        for (const char* t : kTextCells) ASSERT_TRUE(set_cell_text(book, 1, row++, kTextColumn, t, nullptr));
        for (int i = 0; i < 5; ++i) {
            const int r = data_row + i;
            ASSERT_TRUE(set_cell_number(book, 1, r, kNumbersColumn, kNumbers[i], nullptr));
            ASSERT_TRUE(set_cell_text(book, 1, r, kTextsColumn, kTexts[i], nullptr));
            ASSERT_TRUE(set_cell_number(book, 1, r, kFlowsColumn, kFlows[i], nullptr));
            ASSERT_TRUE(set_cell_number(book, 1, r, kDatesColumn, kDates[i], nullptr));
            ASSERT_TRUE(set_cell_number(book, 1, data_row + 6, kNumbersColumn + i, 10.0 * (i + 1), nullptr));
            ASSERT_TRUE(set_cell_text(book, 1, data_row + 7, kNumbersColumn + i, kTexts[i], nullptr));
            ASSERT_TRUE(set_cell_number(book, 2, r, kNumbersColumn, kOtherNumbers[i], nullptr));
        }
        ASSERT_TRUE(set_cell_number(book, 1, data_row, kMixedColumn, -1, nullptr));
        ASSERT_TRUE(set_cell_text(book, 1, data_row + 1, kMixedColumn, "abc", nullptr));
        ASSERT_TRUE(set_cell_number(book, 1, data_row + 3, kMixedColumn, 0.7, nullptr));
        ASSERT_TRUE(set_cell_number(book, 1, data_row + 4, kMixedColumn, 2, nullptr));
        const double matrix[] = {4, 7, 2, 6};
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(set_cell_number(book, 1, data_row + i / 2, kMatrixColumn + i % 2, matrix[i], nullptr));
        ASSERT_TRUE(set_cell_number(book, 2, data_row, kNumberColumn, 60, nullptr));
        ASSERT_TRUE(set_cell_number(book, 2, data_row + 1, kNumberColumn, -2.5, nullptr));
        ASSERT_TRUE(set_cell_text(book, 2, data_row, kTextColumn, "Other", nullptr));
        RangeRef numbers, far, fars;
        make_range(&numbers, 1, data_row, kNumbersColumn, 1, data_row + 4, kNumbersColumn, 0);
        make_cell_range(&far, 2, data_row, kNumberColumn, 0);
        make_range(&fars, 2, data_row, kNumbersColumn, 2, data_row + 4, kNumbersColumn, 0);
        ASSERT_EQ(define_range_name(book, "NUMS", numbers), 1);
        ASSERT_EQ(define_range_name(book, "FAR", far), 1);
        ASSERT_EQ(define_range_name(book, "FARS", fars), 1);
    }

    // The program's grid in the workbook, computed.
    void build() {
        Operands provisional = operands_at(10000);
        cases = program_grid(provisional);
        data_row = place(&cases) + 4;
        operands = operands_at(data_row);
        fill_data();
        for (const GridCase& c : cases) {
            const std::string text = formula_text(c, operands, false);
            ASSERT_TRUE(set_cell_formula(book, 1, c.row, c.column, 1, text.c_str(), nullptr, nullptr)) << text;
        }
        recalc_now(book);
        for (const GridCase& c : cases) {
            ours.push_back(shown_here(book, 1, c.row, c.column));
            edits.push_back(cell_edit_text(book, find_cell(book, 1, c.row, c.column)));
        }
    }

    // The formulas of the cases computed again (a formula without
    // references keeps the value the file held until then).
    void recompute(int workbook) {
        recalc_now(workbook);
        for (const GridCase& c : cases) {
            CellRecord* cell = find_cell(workbook, 1, c.row, c.column);
            if (cell && (cell_kind(cell) == CELL_FORMULA || cell_kind(cell) == CELL_CONSTANT_FORMULA))
                evaluate_formula_cell(workbook, cell);
        }
    }

    std::string example(const GridCase& c, const std::string& here, const std::string& there) const {
        return formula_text(c, operands, false) + ": " + here + ", " + there;
    }
};

// ---- (a) and (b) for each format ----

enum class Format { XLS4, BIFF5, WK1, WKS, WK3, QL3 };

struct FormatCase {
    Format format;
    const char* name;
    const char* file;
};
void PrintTo(const FormatCase& format, std::ostream* out) { *out << format.name; }

const FormatCase kFormats[] = {
    {Format::XLS4, "XLS4", "grid4.xls"}, {Format::BIFF5, "BIFF5", "grid5.xls"}, {Format::WK1, "WK1", "grid.wk1"},
    {Format::WKS, "WKS", "grid.wks"},    {Format::WK3, "WK3", "grid.wk3"},      {Format::QL3, "QL3", "grid.ql3"},
};

struct FormulaGridFormat : FormulaGrid, testing::WithParamInterface<FormatCase> {
    // Saves sheet 1 (every sheet for the formats of a workbook): 1 when
    // the file was written.
    int save(Format format, const std::string& file) {
        int written = 0;
        switch (format) {
            case Format::XLS4: save_xls_file(book, file.c_str(), 1, XLS_SAVE_WORKSHEET, &written); break;
            case Format::BIFF5: save_xls_file(book, file.c_str(), 0, XLS_SAVE_WORKBOOK, &written); break;
            case Format::WK1:
            case Format::WKS: save_wk1_file(book, file.c_str(), 1, &written); break;
            case Format::WK3: save_wk3_file(book, file.c_str(), &written); break;
            case Format::QL3: written = write_native_file(book, file.c_str(), 3, 1); break;
        }
        return written;
    }
    int read(Format format, int workbook, const std::string& file) {
        Wk1ViewState view{};
        switch (format) {
            case Format::XLS4:
            case Format::BIFF5: return Xlsread(workbook, file.c_str(), 0);
            case Format::WK1:
            case Format::WKS: return load_wk1_file(workbook, file.c_str(), &view, 0, nullptr);
            case Format::WK3: return load_wk3_file(workbook, file.c_str(), &view, 0, nullptr);
            case Format::QL3: return read_native_file(workbook, file.c_str());
        }
        return 0;
    }
    // The values Gnumeric computes in the file: (sheet, row, column) ->
    // the cell; *status ssconvert's exit status.
    XlsTest::Cells gnumeric(Format format, const std::string& file, int* status) {
        const bool lotus = format == Format::WK1 || format == Format::WKS || format == Format::WK3;
        XlsTest::Cells cells;
        // Gnumeric decodes the formulas of a WK3 file of Release 4 only.
        const std::string copy = format == Format::WK3 ? release4_copy(file) : file;
        const std::string out =
            XlsTest::peer("values '" + copy + "'" + (lotus ? " Gnumeric_lotus:lotus" : "") + " 2>/dev/null", status);
        for (const std::string& line : XlsTest::lines_of(out)) {
            int sheet, row, column, used = 0;
            char kind;
            if (sscanf(line.c_str(), "%d|%d|%d|%c|%n", &sheet, &row, &column, &kind, &used) != 4) continue;
            const std::string value = XlsTest::unescape(line.substr(static_cast<size_t>(used)));
            cells[{sheet, row, column}] =
                XlsTest::Seen{kind, value, kind == 's' ? 0 : strtod(value.c_str(), nullptr)};
        }
        return cells;
    }
};

TEST_P(FormulaGridFormat, EveryValueComesBackAndComputesAlikeInGnumeric) {
    const FormatCase& format = GetParam();
    build();
    const std::string file = path(format.file);
    ASSERT_EQ(save(format.format, file), 1);
    const int saved_count = changed_cell_count();
    const int back = create_workbook();
    books.push_back(back);
    ASSERT_EQ(read(format.format, back, file), 1);
    recompute(back);

    // (a) The own round trip: the value, or the formula's text as the
    // user edits it, counted.
    const bool one_sheet = format.format != Format::BIFF5 && format.format != Format::WK3;
    Findings own;
    own.one_sheet = one_sheet;
    std::vector<bool> label(cases.size());
    int labels = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const GridCase& c = cases[i];
        const CellRecord* cell = find_cell(back, 1, c.row, c.column);
        const Shown again = shown_here(back, 1, c.row, c.column);
        if (cell && cell_kind(cell) == CELL_TEXT) {
            // A label of the formula's text, which a peer shows as it is.
            label[i] = again.text == edits[i];
            ++labels;
            if (!label[i])
                own.fault(std::string(format.name) + " (a) saved as another text", c, operands,
                          example(c, "edited as " + edits[i], "saved as " + text_of(again)));
            continue;
        }
        if (same_value(ours[i], again, kOwnMargin, kOwnFloor)) continue;
        const std::string what = ours[i].kind == 'e'   ? "an error here, a value read back"
                                 : again.kind == 'e'   ? "a value here, an error read back"
                                                       : "another value read back";
        own.fault(std::string(format.name) + " (a) " + what, c, operands,
                  example(c, "ours " + text_of(ours[i]), "read back " + text_of(again)));
    }
    EXPECT_LE(labels, saved_count) << format.name << ": the save counted fewer cells than it wrote as texts";
    std::cout << "[grid] " << format.name << ": " << summary(cases) << ", " << labels
              << " saved as their texts, the save counted " << saved_count << "\n";
    own.report();

    // (b) Gnumeric's values.
    if (format.format == Format::QL3) return;  // no peer reads the native format
    int status = -1;
    XlsTest::Cells theirs = gnumeric(format.format, file, &status);
    // The calls ssconvert stops on: when the file stops it, its copy goes
    // without them.
    std::set<std::string> left_out;
    for (const PeerFault& f : kPeerFaults) {
        if (f.does != PeerDoes::STOPS || !in_list(f.formats, format.name)) continue;
        if (status == 0) {
            ADD_FAILURE() << format.name << ": ssconvert reads the grid with " << f.calls << ", the listed fault ("
                          << f.reason << ") goes";
            continue;
        }
        for (const GridCase& c : cases)
            if (in_list(f.calls, c.ours)) {
                ASSERT_TRUE(set_cell_number(book, 1, c.row, c.column, 0, nullptr));
                left_out.insert(c.ours);
            }
    }
    if (!left_out.empty()) {
        std::cout << "[grid] " << format.name << ": ssconvert stops on the file; its copy goes without the calls "
                  << Findings::listed(left_out) << "\n";
        const std::string copy = path(std::string("without.") + (std::strrchr(format.file, '.') + 1));
        ASSERT_EQ(save(format.format, copy), 1);
        theirs = gnumeric(format.format, copy, &status);
    }
    ASSERT_EQ(status, 0) << "ssconvert reading " << file;
    ASSERT_FALSE(theirs.empty()) << "Gnumeric read nothing of " << file;
    Findings peer;
    peer.one_sheet = one_sheet;
    for (const PeerFault& f : kPeerFaults)
        if (f.does == PeerDoes::COMPUTES_OTHERWISE && in_list(f.formats, format.name)) peer.peer_faults[&f] = {};
    for (size_t i = 0; i < cases.size(); ++i) {
        const GridCase& c = cases[i];
        if (left_out.count(c.ours)) continue;
        const auto found = theirs.find({1, c.row, c.column});
        const Shown there = found == theirs.end() ? Shown{} : shown_there(found->second);
        if (label[i]) {
            if (there.kind != 's' || there.text != edits[i])
                peer.fault(std::string(format.name) + " (b) saved as its text, Gnumeric shows another", c,
                           operands, example(c, "edited as " + edits[i], "Gnumeric " + text_of(there)));
            continue;
        }
        if (same_value(ours[i], there, kPeerMargin, peer_floor(c, operands))) continue;
        const std::string values = example(c, "ours " + text_of(ours[i]), "Gnumeric " + text_of(there));
        if (ours[i].kind == 'e' || there.kind == 'e') {
            peer.error(std::string(format.name) + " (b) an error " + (ours[i].kind == 'e' ? "here" : "in Gnumeric"), c,
                       operands, values);
        } else if (const PeerFault* f = peer_fault(format.name, c, operands, ours[i], there)) {
            peer.listed(f, values);
        } else {
            peer.fault(std::string(format.name) + " (b) another value in Gnumeric", c, operands, values);
        }
    }
    peer.report_listed(format.name);
    peer.report();
}

INSTANTIATE_TEST_SUITE_P(Formats, FormulaGridFormat, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// ---- (c) Gnumeric's Excel 95 file of Excel's calls ----

TEST_F(FormulaGrid, ExcelCallsInGnumericsExcel95ReadWithGnumericsValues) {
    Operands provisional = operands_at(10000);
    cases = excel_grid(book, provisional);
    data_row = place(&cases) + 4;
    operands = operands_at(data_row);
    fill_data();

    // The workbook as the peer script's spec: the data, then the formulas.
    std::string spec = "sheet|Sheet1\n";
    for (int sheet = 1; sheet <= 2; ++sheet) {
        if (sheet == 2) spec += "sheet|Data\n";
        for (int row = data_row; row <= data_row + 20; ++row) {
            for (int column = kNumberColumn; column <= kMatrixColumn + 1; ++column) {
                const Shown s = shown_here(book, sheet, row, column);
                if (s.kind == 'n')
                    spec += "cell|" + std::to_string(row - 1) + "|" + std::to_string(column) + "|n|" + text_of(s) + "\n";
                else if (s.kind == 's')
                    spec += "cell|" + std::to_string(row - 1) + "|" + std::to_string(column) + "|s|" + s.text + "\n";
            }
        }
        if (sheet == 1)
            for (const GridCase& c : cases)
                spec += "cell|" + std::to_string(c.row - 1) + "|" + std::to_string(c.column) + "|f|" +
                        formula_text(c, operands, true) + "\n";
    }
    const std::string numbers = "$" + biff_column_letters(kNumbersColumn) + "$";
    const std::string far = "$" + biff_column_letters(kNumberColumn) + "$";
    spec += "name|NUMS|Sheet1!" + numbers + std::to_string(data_row) + ":" + numbers + std::to_string(data_row + 4) + "\n";
    spec += "name|FAR|Data!" + far + std::to_string(data_row) + "\n";
    spec += "name|FARS|Data!" + numbers + std::to_string(data_row) + ":" + numbers + std::to_string(data_row + 4) + "\n";
    const std::string spec_file = path("excel.spec"), file = path("gnumeric_grid.xls");
    write_file_text(spec_file, spec);
    int status = -1;
    XlsTest::peer("excel95 '" + spec_file + "' '" + file + "'", &status);
    ASSERT_EQ(status, 0) << "ssconvert writing " << file;
    const XlsTest::Cells theirs = XlsTest::peer_cells(file);
    ASSERT_FALSE(theirs.empty());

    const int back = create_workbook();
    books.push_back(back);
    ASSERT_EQ(Xlsread(back, file.c_str(), 0), 1);
    const int counted = changed_cell_count();
    const std::string message = read_message(file.c_str());
    recompute(back);

    Findings found;
    for (const PeerFault& f : kPeerFaults)
        if (f.does == PeerDoes::COMPUTES_OTHERWISE && in_list(f.formats, "Excel95")) found.peer_faults[&f] = {};
    int read_otherwise = 0;
    for (const GridCase& c : cases) {
        const auto seen = theirs.find({1, c.row, c.column});
        const Shown there = seen == theirs.end() ? Shown{} : shown_there(seen->second);
        const std::string excel = "=" + formula_text(c, operands, true);
        if (there.kind == 'e' && there.text == "#NAME?") {
            found.fault("Excel 95 (c) a name Gnumeric does not know", c, operands, excel);
            continue;
        }
        const Shown here = shown_here(back, 1, c.row, c.column);
        if (same_value(there, here, kPeerMargin, peer_floor(c, operands))) continue;
        // A formula read as a value or a text that is not Gnumeric's: the
        // open counts it.
        const CellRecord* cell = find_cell(back, 1, c.row, c.column);
        if (!cell || (cell_kind(cell) != CELL_FORMULA && cell_kind(cell) != CELL_CONSTANT_FORMULA)) {
            ++read_otherwise;
            Findings::note(&found.otherwise["Excel 95 (c) read as another value or a text"], c, operands,
                           excel + " read as " + text_of(here) + ", Gnumeric " + text_of(there));
            continue;
        }
        const std::string read_as = cell_edit_text(back, cell);
        const std::string example = excel + " read as " + read_as + ": Gnumeric " + text_of(there) + ", ours " +
                                    text_of(here);
        if (there.kind == 'e' || here.kind == 'e') {
            found.error(std::string("Excel 95 (c) an error ") + (here.kind == 'e' ? "here" : "in Gnumeric"), c,
                        operands, example);
            continue;
        }
        if (const PeerFault* f = peer_fault("Excel95", c, operands, here, there)) {
            found.listed(f, example);
            continue;
        }
        found.fault("Excel 95 (c) another value here", c, operands, example);
    }
    std::cout << "[grid] Excel 95 of Gnumeric: " << summary(cases) << ", " << read_otherwise
              << " read as another value or a text, the open counted " << counted << ": " << message << "\n";
    EXPECT_LE(read_otherwise, counted) << "the open counted fewer cells than it read as another value or a text";
    found.report_listed("Excel95");
    found.report();
}

}  // namespace
