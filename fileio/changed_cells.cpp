#include "fileio/changed_cells.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "charts/graph_desc.h"
#include "charts/graph_slots.h"
#include "fileio/formula_operands.h"
#include "fileio/safe_file.h"
#include "formula/expr_parser.h"
#include "formula/expr_print.h"
#include "formula/functions.h"
#include "model/cell.h"
#include "model/cell_size.h"
#include "model/cell_text.h"
#include "model/cell_value.h"
#include "model/overlay_list.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/range_name.h"
#include "model/range_util.h"
#include "model/settings.h"
#include "model/text_encoding.h"
#include "model/view_services.h"

namespace {

int g_count = 0;
// The first cell in the order of sheets, rows and columns, whichever order
// the writer or reader met the cells in: its text and its place.
std::string g_first;
int g_first_at[3] = {0, 0, 0};
// The cell counted last: a cell is counted once however many of its
// parts the format changed.
int g_last[3] = {0, 0, -1};
// The workbook's sheet naming when the save began, before the writer's
// locale bracket switched it to letters.
int g_naming = -1;

// Things of one kind the file does not hold: how many, the first named.
struct Counted {
    int count = 0;
    std::string first;

    void add(const std::string& name) {
        if (count++ == 0) first = name;
    }
    // The part of the closing message: the text of one, or of several with
    // their count.
    std::string text(int one, int several) const;
};

// The parts of the workbook the file does not hold.
struct LeftOut {
    std::vector<int> sheets;  // sheet numbers not saved
    int sheet_count = 0;      // of the workbook
    Counted notes;            // named by address
    bool sheet_name = false;
    std::vector<const NamedRange*> names;  // to count each once (never read through)
    std::string first_name;
    Counted graphs;           // named by name
    Counted chart_cells;      // by address
    Counted pictures;         // by address
    int overlays = 0;
    long hidden_rows = 0;
    long hidden_columns = 0;
    bool titles = false;
    int views = 0;
    size_t replaced = 0;
};
LeftOut g_left;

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
            i = string_constant_end(text, i);
            continue;
        }
        if (text[i] != '@') continue;
        size_t end = i + 1;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
        if (end > i + 1 && end < text.size() && text[end] == '?') return text.substr(i, end + 1 - i);
    }
    return "";
}

// The cell's address as the user sees it; with sheet_prefix it names the
// sheet.
std::string address_text(int workbook, int sheet, int row, int column, bool sheet_prefix) {
    UserSpelling spelling(workbook);
    std::string address;
    if (sheet_prefix) {
        char prefix[512];
        if (sheet_prefix_text(workbook, sheet, prefix, sizeof prefix)) address = prefix;
    }
    const char* cell = cell_address_text(row, column);
    address += cell ? cell : "?";
    return address;
}

// The default name of the sheet at the position under the sheet naming
// (2 by the settings' pattern, else by letters).
std::string default_sheet_name(int naming, int sheet) {
    if (naming != 2) return sheet >= 1 && sheet <= 26 ? std::string(1, static_cast<char>('A' + sheet - 1)) : "";
    const Settings* settings = settings_record();
    char name[SHEET_NAME_BUFFER_SIZE];
    expand_template(name, sizeof name, settings->sheetName ? settings->sheetName : "Sheet%d", nullptr, sheet);
    return name;
}

std::string expanded(int message, const char* text, long number) {
    char out[4096];
    expand_message(out, sizeof out, message, text, number);
    return out;
}

std::string Counted::text(int one, int several) const {
    return expanded(count == 1 ? one : several, first.c_str(), count);
}

// The number of the rows (columns) of the list that are hidden.
long hidden_count(const DimensionList& list) {
    long count = 0;
    for (const DimensionInterval* interval = list.head; interval; interval = interval->next)
        if (interval->hidden) count += interval->last - interval->first + 1;
    return count;
}

// The chart and picture cells of the sheet (0: of every sheet) in the
// order of sheets, rows and columns.
std::vector<const CellRecord*> object_cells(Workbook* book, int sheet) {
    std::vector<const CellRecord*> cells;
    PoolIterator iterator;
    init_pool_iterator(&book->object_pool, &iterator);
    while (const CellRecord* cell = next_pool_cell(&iterator))
        if (cell_in_hash(cell) && (sheet == 0 || static_cast<int>(cell->sheet) == sheet)) cells.push_back(cell);
    std::sort(cells.begin(), cells.end(), [](const CellRecord* a, const CellRecord* b) {
        if (a->sheet != b->sheet) return a->sheet < b->sheet;
        return a->row != b->row ? a->row < b->row : a->column < b->column;
    });
    return cells;
}

// The locked titles of the sheets the file holds (the sheet, or every one
// for 0) that its views lose, and the views beyond the first it has no
// place for.
void note_views_left_out(int workbook, int sheet, unsigned lacks) {
    const Workbook* book = workbook_by_number(workbook);
    for (int n = 0; n < MAX_VIEWS; ++n) {
        RangeRef visible{};
        if (!get_view_state(workbook, n, &visible, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) continue;
        // A view left out takes its titles with it.
        if (n > 0 && (lacks & LACKS_VIEWS)) {
            ++g_left.views;
            continue;
        }
        for (int s = sheet ? sheet : 1; s <= (sheet ? sheet : book->sheet_count); ++s) {
            ViewSheetPosition state{};
            if (!get_view_sheet_state(workbook, n, s, &state) || (!state.title_rows && !state.title_columns)) continue;
            if (((lacks & LACKS_UNSHOWN_TITLES) && !state.shown) || ((lacks & LACKS_TITLES_PAST_FIRST) && s != 1))
                g_left.titles = true;
        }
    }
}

}  // namespace

void begin_changed_cells(int workbook) {
    const Workbook* book = workbook_by_number(workbook);
    g_naming = book ? book->sheet_naming : -1;
    g_count = 0;
    g_first.clear();
    g_last[0] = g_last[1] = 0;
    g_last[2] = -1;
    g_left = LeftOut{};
}

void note_changed_cell(int workbook, int sheet, int row, int column, const std::string& reason, bool sheet_prefix) {
    if (g_last[0] == sheet && g_last[1] == row && g_last[2] == column) return;
    g_last[0] = sheet;
    g_last[1] = row;
    g_last[2] = column;
    ++g_count;
    const int at[3] = {sheet, row, column};
    if (g_count > 1 && !std::lexicographical_compare(at, at + 3, g_first_at, g_first_at + 3)) return;
    std::copy(at, at + 3, g_first_at);
    g_first = cell_text(address_text(workbook, sheet, row, column, sheet_prefix), reason);
}

int changed_cell_count() { return g_count; }

const std::string& first_changed_cell() { return g_first; }

void note_sheets_not_saved(int workbook, int written_sheet) {
    const Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    g_left.sheet_count = book->sheet_count;
    for (int sheet = 1; sheet <= book->sheet_count; ++sheet)
        if (sheet != written_sheet && std::find(g_left.sheets.begin(), g_left.sheets.end(), sheet) == g_left.sheets.end())
            g_left.sheets.push_back(sheet);
}

void note_note_left_out(int workbook, int sheet, int row, int column, bool sheet_prefix) {
    g_left.notes.add(g_left.notes.count ? "" : address_text(workbook, sheet, row, column, sheet_prefix));
}

void note_notes_left_out(int workbook, int sheet, bool sheet_prefix) {
    const Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    // The list keeps the newest first: the first named is the one at the
    // top left.
    std::vector<const CellNote*> notes;
    for (const CellNote* note = book->notes; note; note = note->next)
        if (sheet == 0 || note->sheet == sheet) notes.push_back(note);
    std::sort(notes.begin(), notes.end(), [](const CellNote* a, const CellNote* b) {
        if (a->sheet != b->sheet) return a->sheet < b->sheet;
        return a->row != b->row ? a->row < b->row : a->column < b->column;
    });
    for (const CellNote* note : notes) note_note_left_out(workbook, note->sheet, note->row, note->column, sheet_prefix);
}

void note_sheet_name_left_out(int workbook, int sheet) {
    const Workbook* book = workbook_by_number(workbook);
    if (!book || sheet < 1 || sheet > book->sheet_count) return;
    const std::string name = book->sheets[sheet - 1].name ? book->sheets[sheet - 1].name : "";
    // A name the user gave: neither the sheet's default name nor the one
    // the sheet of such a file gets when it is read (the first sheet's of
    // a new workbook).
    const int naming = g_naming >= 0 ? g_naming : book->sheet_naming;
    const int new_naming = settings_record()->defaultSheetNameFormat == 1 ? 1 : 2;
    if (name != default_sheet_name(naming, sheet) && name != default_sheet_name(new_naming, 1))
        g_left.sheet_name = true;
}

void note_name_left_out(const NamedRange* name, int sheet) {
    if (!name) return;
    const RangeRef& range = name->range;
    const int first = range_sheet1(range), last = range_is_single_cell(range) ? first : range_sheet2(range);
    if (sheet && first == last && first != sheet && range_is_valid(range)) return;
    if (std::find(g_left.names.begin(), g_left.names.end(), name) != g_left.names.end()) return;
    if (g_left.names.empty()) g_left.first_name = name->name ? name->name : "";
    g_left.names.push_back(name);
}

void note_characters_replaced(size_t count) { g_left.replaced += count; }

void note_parts_left_out(int workbook, int sheet, unsigned lacks, bool sheet_prefix) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    if (lacks & LACKS_NOTES) note_notes_left_out(workbook, sheet, sheet_prefix);
    if ((lacks & LACKS_SHEET_NAME) && sheet) note_sheet_name_left_out(workbook, sheet);
    // The graphs belong to no sheet: a file without them loses them all.
    if (lacks & LACKS_GRAPHS)
        for (int graph = 1; graph <= MAX_GRAPHS; ++graph) {
            if (!graph_by_number(workbook, graph)) continue;
            const char* name = get_graph_name(workbook, graph);
            g_left.graphs.add(name && *name ? name : std::to_string(graph));
        }
    if (lacks & (LACKS_CHART_CELLS | LACKS_PICTURES))
        for (const CellRecord* cell : object_cells(book, sheet)) {
            const int form = cell_value_form(cell);
            Counted* kind = form == VALUE_CHART && (lacks & LACKS_CHART_CELLS)    ? &g_left.chart_cells
                            : form == VALUE_PICTURE && (lacks & LACKS_PICTURES) ? &g_left.pictures
                                                                                : nullptr;
            if (kind)
                kind->add(kind->count ? ""
                                      : address_text(workbook, cell->sheet, static_cast<int>(cell->row), cell->column,
                                                     sheet_prefix));
        }
    if (lacks & LACKS_OVERLAYS)
        for (const Overlay* overlay = book->overlays; overlay; overlay = overlay->next)
            if (!(overlay->flags & OVERLAY_TEMPORARY) && (sheet == 0 || overlay->sheet == sheet)) ++g_left.overlays;
    if (lacks & LACKS_HIDDEN)
        for (int s = 1; s <= book->sheet_count; ++s) {
            if (sheet && s != sheet) continue;
            g_left.hidden_rows += hidden_count(book->sheets[s - 1].row_heights);
            g_left.hidden_columns += hidden_count(book->sheets[s - 1].column_widths);
        }
    if (lacks & (LACKS_VIEWS | LACKS_UNSHOWN_TITLES | LACKS_TITLES_PAST_FIRST))
        note_views_left_out(workbook, sheet, lacks);
}

bool save_was_whole() {
    return g_count == 0 && g_left.sheets.empty() && g_left.notes.count == 0 && !g_left.sheet_name &&
           g_left.names.empty() && g_left.graphs.count == 0 && g_left.chart_cells.count == 0 &&
           g_left.pictures.count == 0 && g_left.overlays == 0 && g_left.hidden_rows == 0 &&
           g_left.hidden_columns == 0 && !g_left.titles && g_left.views == 0 && g_left.replaced == 0;
}

std::string saved_message(const char* path) {
    const std::string name = path_text(path);
    std::string text;
    if (g_count == 0)
        text = expanded(MSG_SHEET_SAVED, name.c_str(), 0);
    else
        text = expanded(g_count == 1 ? SAVE_CHANGED_CELL : SAVE_CHANGED_CELLS, name.c_str(), g_count) + " " + g_first;
    // Then what the file lacks, each part after a semicolon.
    for (int sheet : g_left.sheets)
        text += "; " + expanded(SAVE_SHEET_NOT_SAVED, std::to_string(g_left.sheet_count).c_str(), sheet);
    if (g_left.notes.count) text += "; " + g_left.notes.text(SAVE_NOTE_LEFT_OUT, SAVE_NOTES_LEFT_OUT);
    if (g_left.sheet_name) text += "; " + expanded(SAVE_SHEET_NAME_LEFT_OUT, nullptr, 0);
    if (!g_left.names.empty())
        text += "; " + expanded(g_left.names.size() == 1 ? SAVE_NAME_LEFT_OUT : SAVE_NAMES_LEFT_OUT,
                                g_left.first_name.c_str(), static_cast<long>(g_left.names.size()));
    if (g_left.graphs.count) text += "; " + g_left.graphs.text(SAVE_GRAPH_LEFT_OUT, SAVE_GRAPHS_LEFT_OUT);
    if (g_left.chart_cells.count)
        text += "; " + g_left.chart_cells.text(SAVE_CHART_CELL_LEFT_OUT, SAVE_CHART_CELLS_LEFT_OUT);
    if (g_left.pictures.count) text += "; " + g_left.pictures.text(SAVE_PICTURE_LEFT_OUT, SAVE_PICTURES_LEFT_OUT);
    if (g_left.overlays)
        text += "; " + expanded(g_left.overlays == 1 ? SAVE_OVERLAY_LEFT_OUT : SAVE_OVERLAYS_LEFT_OUT, nullptr,
                                g_left.overlays);
    if (g_left.hidden_rows) text += "; " + expanded(SAVE_HIDDEN_ROWS_SHOWN, nullptr, g_left.hidden_rows);
    if (g_left.hidden_columns) text += "; " + expanded(SAVE_HIDDEN_COLUMNS_SHOWN, nullptr, g_left.hidden_columns);
    if (g_left.titles) text += "; " + expanded(SAVE_TITLES_LEFT_OUT, nullptr, 0);
    if (g_left.views)
        text += "; " + expanded(g_left.views == 1 ? SAVE_VIEW_LEFT_OUT : SAVE_VIEWS_LEFT_OUT, nullptr, g_left.views);
    if (g_left.replaced) text += "; " + expanded(SAVE_CHARACTERS_REPLACED, nullptr, static_cast<long>(g_left.replaced));
    return text;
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

std::string peer_formula_text(int workbook, const CellRecord* cell) {
    const CompiledFormula* formula = cell_formula(cell);
    if (!formula) return cell_edit_text(workbook, cell);
    // The header alone, without the parts: the printer only reads the nodes.
    CompiledFormula value = *formula;
    value.constraint_root = -1;
    value.reference_list_head = -1;
    value.comment = nullptr;
    return print_formula_text(workbook, static_cast<int>(cell->sheet), &value);
}

std::string formula_parts_left_out(int workbook, const CellRecord* cell) {
    const CompiledFormula* formula = cell_formula(cell);
    if (!formula || !formula->nodes) return "";
    UserSpelling spelling(workbook);
    std::string reason;
    auto add = [&reason](int message, const std::string& what) {
        reason += (reason.empty() ? "" : ", ") + changed_reason(message, what);
    };
    if (formula->constraint_root >= 0)
        add(SAVE_CONSTRAINT_LEFT_OUT, formula_node_text(workbook, cell, formula->nodes, formula->constraint_root));
    if (formula->reference_list_head >= 0) {
        // The items are operands chained by their right links.
        std::string list;
        for (int item = formula->reference_list_head, guard = 0;
             item >= 0 && item < formula->node_count && guard < formula->node_count;
             item = formula->nodes[item].right, ++guard)
            list += (list.empty() ? "" : ",") + formula_node_text(workbook, cell, formula->nodes, item);
        add(SAVE_REFERENCE_LIST_LEFT_OUT, list);
    }
    if (formula->comment) {
        std::string comment = formula->comment;
        comment.erase(0, comment.find_first_not_of(' '));
        add(SAVE_COMMENT_LEFT_OUT, comment);
    }
    return reason;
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
        if (text) return std::string(text);
        // A sheet without a name (one deleted since) is named by its letter.
        Workbook* book = workbook_by_number(workbook);
        const int naming = book ? book->sheet_naming : 0;
        if (book) book->sheet_naming = 0;
        text = range_text(workbook, range, sheet);
        if (book) book->sheet_naming = naming;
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
