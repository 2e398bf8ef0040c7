#include "fileio/changed_cells.h"

#include <cctype>

#include "fileio/safe_file.h"
#include "formula/expr_parser.h"
#include "formula/functions.h"
#include "model/cell.h"
#include "model/qlg_error.h"
#include "model/range_name.h"
#include "model/range_util.h"
#include "model/text_encoding.h"

namespace {

int g_count = 0;
std::string g_first;
// The cell counted last: a cell is counted once however many of its
// parts the format changed.
int g_last[3] = {0, 0, -1};
// The workbook's sheet naming when the save began, before the writer's
// locale bracket switched it to letters.
int g_naming = -1;

// "Cell %s, %s" with the address and the reason.
std::string cell_text(const std::string& address, const std::string& reason) {
    char text[4096];
    expand_message(text, sizeof text, XLS_PARSE_ERROR, "\x01", 0);
    std::string out = text;
    const size_t first = out.find('\x01');
    if (first != std::string::npos) out.replace(first, 1, address);
    const size_t second = out.find('\x01', first == std::string::npos ? 0 : first + address.size());
    if (second != std::string::npos) out.replace(second, 1, reason);
    return out;
}

// The texts name sheets and cells as the user sees them, also while a
// writer has the workbook in Lotus mode.
class UserSpelling {
public:
    explicit UserSpelling(int workbook) : book_(workbook_by_number(workbook)) {
        if (book_) {
            mode_ = book_->lotus_mode;
            naming_ = book_->sheet_naming;
            book_->lotus_mode = 0;
            if (g_naming >= 0) book_->sheet_naming = g_naming;
        }
    }
    ~UserSpelling() {
        if (book_) {
            book_->lotus_mode = mode_;
            book_->sheet_naming = naming_;
        }
    }
    UserSpelling(const UserSpelling&) = delete;
    UserSpelling& operator=(const UserSpelling&) = delete;

private:
    Workbook* book_;
    int mode_ = 0;
    int naming_ = 0;
};

// The first call of the formula text outside its strings whose name ends
// in "?" ("@COUNT?"): the file's function has no function of the program
// that computes the same, "" when there is none.
std::string marked_call(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') {
            // A string, with backslash escapes.
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
            continue;
        }
        if (text[i] != '@') continue;
        size_t end = i + 1;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
        if (end > i + 1 && end < text.size() && text[end] == '?') return text.substr(i, end + 1 - i);
    }
    return "";
}

}  // namespace

void begin_changed_cells(int workbook) {
    const Workbook* book = workbook_by_number(workbook);
    g_naming = book ? book->sheet_naming : -1;
    g_count = 0;
    g_first.clear();
    g_last[0] = g_last[1] = 0;
    g_last[2] = -1;
}

void note_changed_cell(int workbook, int sheet, int row, int column, const std::string& reason, bool sheet_prefix) {
    if (g_last[0] == sheet && g_last[1] == row && g_last[2] == column) return;
    g_last[0] = sheet;
    g_last[1] = row;
    g_last[2] = column;
    if (g_count++ > 0) return;
    UserSpelling spelling(workbook);
    std::string address;
    if (sheet_prefix) {
        char prefix[512];
        if (sheet_prefix_text(workbook, sheet, prefix, sizeof prefix)) address = prefix;
    }
    const char* cell = cell_address_text(row, column);
    address += cell ? cell : "?";
    g_first = cell_text(address, reason);
}

int changed_cell_count() { return g_count; }

const std::string& first_changed_cell() { return g_first; }

std::string saved_message(const char* path) {
    char text[4096];
    const std::string name = path_text(path);
    if (g_count == 0) {
        expand_message(text, sizeof text, MSG_SHEET_SAVED, name.c_str(), 0);
        return text;
    }
    expand_message(text, sizeof text, g_count == 1 ? SAVE_CHANGED_CELL : SAVE_CHANGED_CELLS, name.c_str(), g_count);
    return std::string(text) + " " + g_first;
}

std::string read_message(const char* path) {
    if (g_count == 0) return "";
    char text[4096];
    const std::string name = path_text(path);
    expand_message(text, sizeof text, g_count == 1 ? OPEN_CHANGED_CELL : OPEN_CHANGED_CELLS, name.c_str(), g_count);
    return std::string(text) + " " + g_first;
}

void note_formula_kept_as_text(int workbook, int sheet, int row, int column, const std::string& text,
                               bool sheet_prefix) {
    const int error = last_formula_error();
    const std::string marked = marked_call(text);
    const std::string why = !marked.empty() ? changed_reason(XLS_UNSUPPORTED_FUNCTION, marked)
                            : error         ? std::string(message_text(error))
                                            : std::string();
    note_changed_cell(workbook, sheet, row, column, changed_reason(OPEN_FORMULA_AS_TEXT, why), sheet_prefix);
}

void note_uninstalled_function(int workbook, int sheet, int row, int column, bool sheet_prefix) {
    const CellRecord* cell = find_cell(workbook, sheet, row, column);
    if (!cell) return;
    const std::string name = missing_function(cell_formula(cell), [](const char* function) {
        const BuiltinFunction* row = find_builtin(function);
        return row && row->entry && row->entry != builtin_not_installed;
    });
    if (!name.empty())
        note_changed_cell(workbook, sheet, row, column, changed_reason(FN_ERR_FN_NOT_INSTALLED, name), sheet_prefix);
}

std::string changed_reason(int message, const std::string& what) {
    std::string reason = message_text(message);
    if (!what.empty()) reason += (reason.empty() || reason.back() == ':' ? " " : ": ") + what;
    return reason;
}

std::string other_sheet_operand(int workbook, const CompiledFormula* formula, int sheet) {
    if (!formula) return "";
    UserSpelling spelling(workbook);
    auto other = [sheet](const RangeRef& range) {
        const int last = range_is_single_cell(range) ? range_sheet1(range) : range_sheet2(range);
        return range_sheet1(range) != sheet || last != sheet;
    };
    auto text_of = [workbook, sheet](const RangeRef& range) {
        const char* text = range_text(workbook, range, sheet);
        return std::string(text ? text : "");
    };
    for (int i = 0; i < formula->node_count; ++i) {
        const FormulaNode& node = formula->nodes[i];
        switch (node.kind) {
            case CELL: {
                const FormulaCellOperand& cell = node.payload.cell;
                if ((cell.sheet & RANGE_SHEET_MASK) == sheet) break;
                RangeRef range;
                make_cell_range(&range, cell.sheet & RANGE_SHEET_MASK, cell.row, cell.column, 0);
                return text_of(range);
            }
            case RANGE:
                if (node.payload.range && other(*node.payload.range)) return text_of(*node.payload.range);
                break;
            case NAMED_CELL:
            case NAMED_RANGE:
                if (node.payload.named && other(node.payload.named->range))
                    return std::string(node.payload.named->name ? node.payload.named->name : "") + " (" +
                           text_of(node.payload.named->range) + ")";
                break;
            default: break;
        }
    }
    return "";
}

std::string missing_function(const CompiledFormula* formula, bool (*format_has)(const char* name)) {
    if (!formula || !format_has) return "";
    for (int i = 0; i < formula->node_count; ++i) {
        const FormulaNode& node = formula->nodes[i];
        if (node.kind != FUNCTION || !node.payload.function || !node.payload.function->name) continue;
        if (!format_has(node.payload.function->name)) return std::string("@") + node.payload.function->name;
    }
    return "";
}
