// Random runs of editing steps as a person makes them: typed numbers, texts
// and formulas (with names, cross-sheet references and matrix results that
// spill into the cells beside them), chart cells, pictures and long texts
// spilling over their neighbours, clears, copies, moves, row, column and
// sheet inserts and deletes, sorts with and without reference updates,
// pastes of cells texts, imports of text, TSV, CSV and cells files into
// small selections, and format commands (fonts, underlines, justification,
// colours and fills, borders with an outline, number formats with a custom
// currency, protection, notes; now and then over the whole workbook, where
// they set the defaults; now and then one that changes nothing and leaves
// no step). Between the steps, now and then, a setting that records no step:
// a name defined anew (the named range dialog), a cell default (the cell
// defaults dialog) or a sheet's name (the sheet name dialog). Every undo
// must give back the workbook exactly as it was before its step (the
// graphs' ranges and every attribute included), but for the settings made
// since, which stay the user's: a name set since reads what a name defined
// beside it at the same moment reads (the reversal moves both with their
// cells), a default keeps the value set, and no two sheets ever have one
// name. No step may leave an alias cell without its master, and every few
// steps the workbook saved, loaded and saved again must give the same bytes.
// The runs go once with the sheets named in references by letters and once
// by their names, where a rename rewrites the range texts that named the
// sheet: after one, the workbook before the step and after its undo are
// compared with every sheet read by its number (the graphs' range texts
// that name their sheets and the print range included; those read on the
// sheet shown stay as typed).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "charts/graph_desc.h"
#include "charts/graph_slots.h"
#include "fileio/cells_text.h"
#include "fileio/file_import.h"
#include "fileio/native_reader.h"
#include "fileio/native_writer.h"
#include "model/cell_value.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/range_attr.h"
#include "model/range_name.h"
#include "model/settings.h"
#include "model/sheet_commands.h"
#include "model/sort.h"
#include "model/undo.h"
#include "tests/formula/formula_fixture.h"
#include "tests/model/spill_metrics.h"
#include "tests/model/workbook_snapshot.h"
#include "tests/support/file_text.h"

namespace {

constexpr int ROWS = 16;     // the area the steps work in, and a little beyond
constexpr int COLUMNS = 8;
constexpr int UNDO_LEVELS = 12;
constexpr int MATRIX_ROW = 24;  // two rows of numbers the matrix results read

class RandomEditRuns : public FormulaBookTest, public ::testing::WithParamInterface<std::tuple<unsigned, bool>> {
  protected:
    void SetUp() override {
        FormulaBookTest::SetUp();
        wb->recalc_mode = 0;
        wb->recalc_method = 1;
        wb->max_sheets = 3;
        saved_levels_ = settings_record()->maximumUndoLevels;
        settings_record()->maximumUndoLevels = UNDO_LEVELS;
        display(0, 0);
        random_.seed(std::get<0>(GetParam()));
        if (std::get<1>(GetParam())) {
            by_name_ = true;
            wb->sheet_naming = 2;
            set_sheet_name(book, 1, "A");
            set_sheet_name(book, 2, "B");
            set_sheet_name(book, 3, "C");
        }
        char pattern[] = "/tmp/qell-random-edits-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // The file the picture cells name, so that a file read back keeps them.
        FILE* picture = fopen((dir_ + "/picture.xbm").c_str(), "w");
        ASSERT_NE(picture, nullptr);
        fputs("#define p_width 1\n#define p_height 1\nstatic char p_bits[] = {0x01};\n", picture);
        fclose(picture);
        set_quiet_error_reporting(1);
    }
    void TearDown() override {
        set_quiet_error_reporting(0);
        settings_record()->maximumUndoLevels = saved_levels_;
        for (int other : loaded_) free_workbook(other);
        if (book) clear_changed_ranges(book);
        FormulaBookTest::TearDown();
        std::string command = "rm -rf '" + dir_ + "'";
        if (system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir_;
    }

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    bool chance(int percent) { return pick(1, 100) <= percent; }
    int any_sheet() { return pick(1, wb->sheet_count); }
    std::string column_name(int column) { return std::string(1, static_cast<char>('A' + column)); }
    // The sheet part for the letter's sheet: the letter itself, or, with
    // the sheets named by their names, the name the sheet has now (the last
    // sheet's for a letter past it).
    std::string sheet_part(char letter) {
        if (!by_name_) return std::string(1, letter) + "!";
        const int sheet = std::min(letter - 'A' + 1, wb->sheet_count);
        char part[SHEET_NAME_BUFFER_SIZE * 4 + 4];
        EXPECT_TRUE(sheet_prefix_text(book, sheet, part, sizeof part)) << sheet;
        return part;
    }
    // A range text typed with a letter's sheet part, its part as sheet_part
    // writes it.
    std::string on_sheet(const std::string& text) {
        return by_name_ && text.size() > 1 && text[1] == '!' ? sheet_part(text[0]) + text.substr(2) : text;
    }
    std::string cell_name() {
        return (chance(15) ? "$" : "") + column_name(pick(0, COLUMNS - 1)) + (chance(15) ? "$" : "") +
               std::to_string(pick(1, ROWS));
    }

    // A formula of one to three terms: cells, cells of other sheets, sums of
    // ranges and of names, and now and then a matrix result that spills over
    // its neighbours. The terms are taken modulo 97, so that the circular
    // chains the steps make never grow into errors. A matrix result reads the
    // numbers kept below the edited area: cells of the chains, whose results
    // change from one recalculation to the next, would make whether it
    // spills change with them.
    std::string formula() {
        if (chance(8)) {
            const int column = pick(0, COLUMNS - 2), columns = pick(0, 1);
            return "=TRANSPOSE($" + column_name(column) + "$" + std::to_string(MATRIX_ROW) + "..$" +
                   column_name(column + columns) + "$" + std::to_string(MATRIX_ROW + 1) + ")";
        }
        std::string text = "=MOD(";
        const int terms = pick(1, 3);
        for (int i = 0; i < terms; ++i) {
            if (i) text += "+";
            switch (pick(0, 5)) {
                case 0: text += cell_name(); break;
                case 1: {
                    const std::string term = std::string(1, static_cast<char>('A' + pick(0, 2))) + "!" + cell_name();
                    text += on_sheet(term);
                    break;
                }
                case 2: {
                    const int row = pick(1, ROWS - 2);
                    text += "SUM(" + column_name(pick(0, 2)) + std::to_string(row) + ".." +
                            column_name(pick(3, COLUMNS - 1)) + std::to_string(row + pick(0, 4)) + ")";
                    break;
                }
                case 3: text += "SUM(" + std::string(chance(50) ? "block" : "fixed") + ")"; break;
                case 4: text += chance(50) ? "spot" : "away"; break;
                default: text += std::to_string(pick(1, 9)); break;
            }
        }
        return text + ",97)";
    }

    // The content a person types: a number, a text or a formula; now and
    // then a chart cell or a picture.
    void put(int sheet, int row, int column, const CellAttributes* attributes) {
        if (chance(4)) {
            ASSERT_TRUE(set_chart_cell(book, sheet, row, column, pick(1, 2), attributes));
            return;
        }
        if (chance(3)) {
            auto* picture = static_cast<CellPicture*>(QLcalloc(1, sizeof(CellPicture)));
            picture->width = static_cast<uint16_t>(pick(20, 200));
            picture->height = static_cast<uint16_t>(pick(10, 60));
            picture->file = QLstrdup((dir_ + "/picture.xbm").c_str());
            ASSERT_TRUE(set_picture_cell(book, sheet, row, column, picture, attributes));
            return;
        }
        const int kind = pick(0, 5);
        if (kind <= 1) {
            ASSERT_TRUE(set_cell_number(book, sheet, row, column, pick(1, 99), attributes));
        } else if (kind == 2) {
            const std::string text = chance(30) ? std::string(20, static_cast<char>('a' + pick(0, 25))) : "txt";
            ASSERT_TRUE(set_cell_text(book, sheet, row, column, text.c_str(), attributes));
        } else {
            const std::string text = formula();
            ASSERT_TRUE(set_cell_formula(book, sheet, row, column, sheet, text.c_str(), attributes, nullptr))
                << text;
        }
    }

    void fill() {
        define("block", "B2..C6");
        define("fixed", "$A$1..$B$3");
        define("spot", "D4");
        define("away", "C!B2");
        strcpy(wb->printer_settings.print_area, "A2..D9");
        // Two graphs over the edited area, three columns and five rows large
        // in the cells that show them.
        for (int g = 1; g <= 2; ++g) {
            ASSERT_EQ(new_graph(book), g);
            set_graph_width(book, g, 24);
            set_graph_height(book, g, 5);
        }
        set_dataset_x_range(book, 1, 0, "A1..A12");
        set_dataset_y_range(book, 1, 0, "B1..B12");
        set_dataset_y_range(book, 1, 1, "C!C3..C!F3");
        set_dataset_x_range(book, 2, 0, "B!B2..B!E2");
        set_dataset_y_range(book, 2, 0, "block");
        // Formats on positions of their own, some of which the values put
        // next spill over.
        CellAttributes a{};
        a.format = 4;
        create_format_only_cell(book, 1, 14, 1, &a);
        create_format_only_cell(book, 2, 4, 7, &a);
        for (int s = 1; s <= 3; ++s)
            for (int i = 0; i < 6; ++i) {
                const int row = pick(1, ROWS), column = pick(0, COLUMNS - 1);
                if (!find_cell(book, s, row, column)) create_format_only_cell(book, s, row, column, &a);
            }
        for (int s = 1; s <= 3; ++s) {
            for (int c = 0; c < COLUMNS; ++c)
                for (int r = MATRIX_ROW; r <= MATRIX_ROW + 1; ++r)
                    ASSERT_TRUE(set_cell_number(book, s, r, c, pick(1, 9), nullptr));
            for (int r = 1; r <= ROWS - 4; ++r)
                for (int c = 0; c < COLUMNS - 2; ++c)
                    if (chance(70)) put(s, r, c, nullptr);
        }
        for (int s = 1; s <= 3; ++s) {
            set_row_height(book, s, pick(2, 9), 200 + 10 * s);
            set_column_width(book, s, pick(1, 5), 300 + 10 * s);
            set_row_page_break(book, s, pick(3, 11));
            set_column_page_break(book, s, pick(1, 4));
        }
        set_range_justification(book, 3, 6, make_columns_word(1, 3), make_sheets_word(1, 2), 2, 0);
        set_range_format(book, 10, 12, make_columns_word(0, 5), make_sheets_word(2, 3), 2, 1, 0);

        // A cell at the last row and one at the last column, for the
        // inserts to push off the sheet.
        ASSERT_TRUE(set_cell_number(book, 1, MAX_ROWS, 2, 42, nullptr));
        ASSERT_TRUE(set_cell_number(book, 2, 3, MAX_COLUMNS - 1, 43, nullptr));
        ASSERT_TRUE(set_cell_formula(book, 1, 1, 7, 1, "=C16383+B!AMJ3", nullptr, nullptr));
        recalc_now(book);
        update_spill_over(book);
        ASSERT_EQ(spill_faults(book), "");
    }

    RangeRef block(int sheet) {
        RangeRef r{};
        const int row = pick(1, ROWS), column = pick(0, COLUMNS - 1);
        make_range(&r, sheet, row, column, sheet, row + pick(0, 3), column + pick(0, 2), 0);
        return r;
    }

    // A format command as the menus, the tool bar and the attribute dialogs
    // give one: over a block, or now and then over the whole workbook, where
    // a value becomes the default, the cells' own values and the range
    // records of the attribute go; now and then the same command twice, the
    // second of which changes nothing.
    void format_command(int s, std::ostringstream& d) {
        RangeRef r = block(s);
        const bool whole = chance(6);
        if (whole) make_range(&r, 1, 1, 0, MAX_SHEETS, MAX_ROWS, MAX_COLUMNS - 1, 0);
        const uint32_t columns = range_columns_word(r), sheets = range_sheets_word(r);
        const int kind = pick(0, 7), value = pick(0, 4), other = pick(0, 63);
        d << "format " << kind << " " << value << "/" << other << " over " << (whole ? "all" : range_text(book, r, 0));
        using Setter = void (*)(int, int, int, uint32_t, uint32_t, int, int);
        using Default = void (*)(int, int);
        auto attribute = [&](Setter set, Default set_default, int mask, int code) {
            if (!whole) return set(book, r.row1, r.row2, columns, sheets, code, 0);
            if (code) set_default(book, code);
            set(book, r.row1, r.row2, columns, sheets, 0, 0);
            clear_range_attributes(book, mask);
        };
        auto command = [&] {
            switch (kind) {
                case 0: attribute(set_range_font_style, set_default_font_style, ATTR_FONT_STYLE, value); break;
                case 1: attribute(set_range_underline, set_default_underline, ATTR_UNDERLINE, value % 4); break;
                case 2: attribute(set_range_justification, set_default_justification, ATTR_JUSTIFICATION, value); break;
                case 3:
                    set_range_colors(book, r.row1, r.row2, columns, sheets, other, value, 0);
                    set_range_pattern(book, r.row1, r.row2, columns, sheets, value, other, 0);
                    break;
                case 4:
                    set_range_top_border(book, r.row1, r.row2, columns, sheets, other, value, 0);
                    set_range_right_border(book, r.row1, r.row1, columns, sheets, value, 3 + value, 0);
                    break;
                case 5:
                    if (value == 4) {
                        NumberLocale currency{};
                        currency.currency_symbol[0] = static_cast<char>('a' + other % 26);
                        set_range_format(book, r.row1, r.row2, columns, sheets, 21, 2, 0);
                        set_range_custom_currency(book, r.row1, r.row2, columns, sheets, &currency, 21, 0);
                    } else {
                        set_range_format(book, r.row1, r.row2, columns, sheets, value * 3, other % 16, 0);
                    }
                    break;
                case 6: set_range_protection(book, r.row1, r.row2, columns, sheets, value % 3, 0); break;
                default:
                    if (value < 3) set_note(book, range_sheet1(r), r.row1, r.col1, other % 2 ? "note" : "other", 1);
                    else delete_note(book, range_sheet1(r), r.row1, r.col1);
                    break;
            }
        };
        if (kind == 7) make_cell_range(&r, range_sheet1(r), r.row1, r.col1, 0);
        run_format_command(book, r, command);
        if (chance(10)) {
            d << " twice";
            const int steps = undo_step_count(book);
            const UndoRecord* newest = newest_undo_step(book);
            run_format_command(book, r, command);
            EXPECT_EQ(undo_step_count(book), steps) << d.str();
            EXPECT_EQ(newest_undo_step(book), newest) << d.str();
        }
    }

    // One random step, described in what; whether it left a new undo step.
    bool operate(std::string* what) {
        const UndoRecord* newest = newest_undo_step(book);
        const int s = any_sheet();
        const int at = pick(1, ROWS), n = pick(1, 3);
        std::ostringstream d;
        switch (pick(0, 17)) {
            case 0:
            case 1: {  // typed entry
                const int row = pick(1, ROWS), column = pick(0, COLUMNS - 1);
                d << "entry " << s << ":" << row << ":" << column;
                RangeRef cell{};
                make_cell_range(&cell, s, row, column, 0);
                record_undo_step(UndoRequest{book, UNDO_EDIT, cell, cell});
                CellAttributes attributes{};
                if (CellRecord* old = cell_attributes(book, s, row, column, &attributes))
                    keep_cell_for_undo(book, old);
                put(s, row, column, &attributes);
                add_changed_range(book, cell);
                recalc_dependents(book);
                break;
            }
            case 2: {
                const RangeRef r = block(s);
                d << "clear " << range_text(book, r, 0);
                clear_range_command(book, r.row1, r.row2, range_columns_word(r), range_sheets_word(r));
                break;
            }
            case 3:
            case 4: {
                const RangeRef from = block(s);
                RangeRef to{};
                make_cell_range(&to, any_sheet(), pick(1, ROWS), pick(0, COLUMNS - 1), 0);
                const bool values = chance(30);
                d << (values ? "copy values " : "copy formulas ") << range_text(book, from, 0) << " to "
                  << range_text(book, to, 0);
                if (values)
                    copy_values_command(book, from.row1, from.row2, range_columns_word(from), range_sheets_word(from),
                                        to.row1, to.row2, range_columns_word(to), range_sheets_word(to));
                else
                    copy_formulas_command(book, from.row1, from.row2, range_columns_word(from),
                                          range_sheets_word(from), to.row1, to.row2, range_columns_word(to),
                                          range_sheets_word(to));
                break;
            }
            case 5: {
                const RangeRef from = block(s);
                const int sheet = pick(1, 3), row = pick(1, ROWS), column = pick(0, COLUMNS - 1);
                d << "move " << range_text(book, from, 0) << " to " << sheet << ":" << row << ":" << column;
                move_range_command(book, from.row1, from.row2, range_columns_word(from), range_sheets_word(from),
                                   sheet, row, column);
                break;
            }
            case 6: d << "insert rows " << s << ":" << at << "+" << n; insert_rows_command(book, s, at, n); break;
            case 7: d << "delete rows " << s << ":" << at << "+" << n; delete_rows_command(book, s, at, n); break;
            case 8:
                d << "insert columns " << s << ":" << at % COLUMNS << "+" << n;
                insert_columns_command(book, s, at % COLUMNS, n);
                break;
            case 9:
                d << "delete columns " << s << ":" << at % COLUMNS << "+" << n;
                delete_columns_command(book, s, at % COLUMNS, n);
                break;
            case 10: {
                if (chance(50)) {
                    const int first = pick(1, wb->sheet_count + 1), count = pick(1, 2);
                    d << "insert sheets " << first << "+" << count;
                    insert_sheets_command(book, first, count);
                } else {
                    const int first = any_sheet(), count = pick(1, wb->sheet_count - first + 1);
                    d << "delete sheets " << first << "+" << count;
                    delete_sheets_command(book, first, count);
                }
                break;
            }
            case 11: {
                RangeRef r{};
                const int row = pick(1, ROWS - 2), column = pick(0, COLUMNS - 3);
                make_range(&r, s, row, column, s, row + pick(1, 6), column + pick(0, 2), 0);
                int32_t keys[SORT_MAX_KEYS] = {column + pick(0, 2), -1, -1, -1, -1};
                uint32_t ascending[SORT_MAX_KEYS] = {static_cast<uint32_t>(pick(0, 1)), 1, 1, 1, 1};
                const int update = pick(0, 1);
                d << "sort " << range_text(book, r, 0) << (update ? " updating" : " without updates");
                sort_range(SortRequest{book, r, keys, ascending, 0, 0, update, 1});
                break;
            }
            case 12:
            case 13: {  // a text, TSV, CSV or cells file imported
                const int type = pick(0, 3);
                const int sheet = any_sheet(), row = pick(1, ROWS), column = pick(0, COLUMNS - 1);
                const std::string file = dir_ + "/import";
                d << "import " << type << " at " << sheet << ":" << row << ":" << column;
                if (type == 1) {
                    const RangeRef from = block(s);
                    d << " of " << range_text(book, from, 0);
                    write_cells_file(book, from.row1, from.row2, range_columns_word(from), range_sheets_word(from),
                                     file.c_str());
                } else {
                    std::string text;
                    for (int r = pick(1, 4); r > 0; --r) {
                        for (int f = pick(0, 4); f > 0; --f) {
                            const int kind = pick(0, 3);
                            const std::string field = kind == 0   ? std::to_string(pick(1, 999))
                                                      : kind == 1 ? "imp"
                                                      : kind == 2 ? std::string(20, static_cast<char>('a' + pick(0, 25)))
                                                                  : "";
                            text += field + (type == 0 ? "  " : type == 2 ? "\t" : ",");
                        }
                        text += "\n";
                    }
                    d << " of \"" << text << "\"";
                    write_file_text(file, text);
                }
                // Into a selection of a few cells, as the dialog imports.
                const int last_row = row + pick(0, 3);
                const uint32_t columns = make_columns_word(column, column + pick(0, 2));
                const uint32_t sheets = make_sheets_word(sheet, sheet);
                if (type == 0) import_text_file(book, file.c_str(), row, last_row, columns, sheets);
                else if (type == 1) import_cells_file(book, file.c_str(), row, last_row, columns, sheets);
                else import_delimited_file(book, file.c_str(), row, last_row, columns, sheets, type == 2);
                break;
            }
            case 14:
            case 15: {
                format_command(s, d);
                break;
            }
            default: {  // paste
                const RangeRef from = block(s);
                const int sheet = any_sheet(), row = pick(1, ROWS), column = pick(0, COLUMNS - 1);
                d << "paste " << range_text(book, from, 0) << " at " << sheet << ":" << row << ":" << column;
                char* text = range_to_cells_text(book, from.row1, from.row2, range_columns_word(from),
                                                 range_sheets_word(from), 3);
                if (text) paste_cells_text(book, text, sheet, row, column);
                free(text);
                break;
            }
        }
        update_spill_over(book);
        EXPECT_EQ(spill_faults(book), "") << d.str();
        *what = d.str();
        return newest_undo_step(book) != newest;
    }

    // A setting made between steps, which records no step.
    struct Setting {
        int after;  // the id of the newest step recorded before it
        std::string name, probe;  // a name defined anew and one defined beside it on the same range
        int32_t defaults[DEFAULT_ATTRIBUTE_COUNT];  // the defaults after it
        std::vector<int> changed;                   // the defaults it changed
        bool renamed;                               // a sheet was renamed
    };

    // Whether a sheet other than this one has the name, case aside.
    bool sheet_name_taken(const char* name, int sheet) {
        for (int other = 1; other <= wb->sheet_count; ++other)
            if (other != sheet && wb->sheets[other - 1].name &&
                compare_ignoring_case(wb->sheets[other - 1].name, name) == 0)
                return true;
        return false;
    }
    // Every sheet's name differs from every other's, case aside.
    std::string same_sheet_names() {
        for (int sheet = 1; sheet <= wb->sheet_count; ++sheet)
            if (sheet_name_taken(wb->sheets[sheet - 1].name, sheet))
                return std::string("two sheets named ") + wb->sheets[sheet - 1].name;
        return "";
    }

    // With the sheets named by their names: whether a graph's range text or
    // the print range names a sheet of this name that is gone (a text on a
    // deleted sheet stays as it was, for the undo of the delete). A sheet
    // given the name would make the text read it: the rename's doing, which
    // no undo puts back, so the runs make no such rename.
    bool name_of_a_text_gone(const char* name) {
        if (!by_name_) return false;
        auto names_it = [&](const char* text) {
            RangeRef r{};
            if (!text || !text[0] || parse_range(book, text, 1, &r)) return false;
            const std::string range = text;
            for (size_t at = 0; at < range.size();) {
                const size_t mark = range.find('!', at), next = range.find("..", at);
                if (mark != std::string::npos && (next == std::string::npos || mark < next) &&
                    compare_ignoring_case(range.substr(at, mark - at).c_str(), name) == 0)
                    return true;
                if (next == std::string::npos) break;
                at = next + 2;
            }
            return false;
        };
        for (int g = 1; g <= MAX_GRAPHS; ++g)
            if (const GraphDescription* d = graph_by_number(book, g))
                for (int set = 0; set < GRAPH_DATASETS; ++set)
                    for (int which = DATASET_X_RANGE; which <= DATASET_ANNOTATION_RANGE; ++which)
                        if (names_it(d->dataset_text[which][set])) return true;
        const std::string area(wb->printer_settings.print_area, strnlen(wb->printer_settings.print_area, 128));
        return names_it(area.c_str());
    }

    // A name of the fill given a range no step leaves it with (a row of its
    // own far below the edited area), beside a new name on the same range;
    // a cell default set to another value; or a sheet renamed, as the sheet
    // name dialog allows, often to the name a deleted sheet had.
    void make_setting(int after, std::vector<Setting>* settings) {
        Setting setting{after, "", "", {}, {}, false};
        const int n = static_cast<int>(settings->size());
        const int kind = pick(0, 2);
        if (kind == 2) {
            static const char* const names[] = {"A", "B", "C", "b", "Q"};
            const int sheet = any_sheet();
            const char* name = names[pick(0, 4)];
            if (!sheet_name_taken(name, sheet) && !name_of_a_text_gone(name))
                setting.renamed = rename_sheet_command(book, sheet, name);
        } else if (kind == 0) {
            static const char* const names[] = {"block", "fixed", "spot", "away"};
            setting.name = names[pick(0, 3)];
            setting.probe = "probe" + std::to_string(n);
            const std::string text = std::string(1, static_cast<char>('A' + pick(0, 2))) + "!" +
                                     column_name(n % COLUMNS) + std::to_string(100 + 40 * n) + ".." +
                                     column_name(n % COLUMNS + pick(0, 1)) + std::to_string(101 + 40 * n + pick(0, 3));
            define(setting.name.c_str(), on_sheet(text).c_str());
            define(setting.probe.c_str(), on_sheet(text).c_str());
        } else {
            int32_t old[DEFAULT_ATTRIBUTE_COUNT];
            std::memcpy(old, wb->default_attributes, sizeof old);
            switch (pick(0, 3)) {
                case 0: set_default_strikethrough(book, pick(1, 2)); break;
                case 1: set_default_underline(book, pick(1, 3)); break;
                case 2: set_default_font_style(book, pick(1, 4)); break;
                default: set_default_justification(book, pick(1, 3)); break;
            }
            for (int i = 0; i < DEFAULT_ATTRIBUTE_COUNT; ++i)
                if (old[i] != wb->default_attributes[i]) setting.changed.push_back(i);
        }
        std::memcpy(setting.defaults, wb->default_attributes, sizeof setting.defaults);
        settings->push_back(setting);
    }

    static std::string named(int book, const std::string& name) {
        RangeRef r{};
        if (!find_range_name(book, name.c_str(), &r)) return "(none)";
        const char* text = range_text(book, r, 1);
        return text ? text : "(no range)";
    }

    // The snapshot without the probe names, the names set since and the
    // defaults set since (each "*"), and, after a rename, the sheets' names.
    static std::string masked(std::string text, const std::set<std::string>& names, const std::set<int>& defaults,
                              bool renamed) {
        std::istringstream in(text);
        std::string out;
        for (std::string line; std::getline(in, line);) {
            if (renamed && line.rfind("sheet ", 0) == 0) {
                const size_t name = line.find(' ', 6), colon = line.find(':');
                if (name != std::string::npos && colon != std::string::npos && colon > name)
                    line.replace(name + 1, colon - name - 1, "*");
            }
            if (line.rfind("name probe", 0) == 0) continue;
            bool set_since = false;
            for (const std::string& name : names) set_since = set_since || line.rfind("name " + name + " ", 0) == 0;
            if (set_since) continue;
            if (line.rfind("defaults", 0) == 0) {
                std::istringstream values(line.substr(8));
                line = "defaults";
                int index = 0;
                for (std::string value; values >> value; ++index)
                    line += " " + (defaults.count(index) ? std::string("*") : value);
            }
            out += line + "\n";
        }
        return out;
    }

    // The file without the results kept in its formula records, nor the
    // numbers of the matrix results spilled beside a formula and the formula
    // they came from: a formula in a circular chain gets a new result from
    // every recalculation, and every save recalculates; where two results
    // overlap, the one evaluated last holds the cell, and a file read back
    // is evaluated in another order than the workbook it came from. Nor the
    // extent: it counts the positions text spill-over covers, which a
    // workbook read back lays out from the results it computes.
    static std::string without_results(const std::string& file) {
        std::istringstream in(file);
        std::string out;
        for (std::string line; std::getline(in, line); out += line + "\n") {
            if (line.rfind("X::", 0) == 0) line = "X::";
            if (line.rfind("Cf@", 0) != 0) continue;
            const size_t options = line.find(':');
            const size_t data = options == std::string::npos ? options : line.find(':', options + 1);
            if (data == std::string::npos) continue;
            std::string kept, option;
            std::istringstream fields(line.substr(options + 1, data - options - 1));
            while (std::getline(fields, option, '|'))
                if (option[0] != 'v') kept += (kept.empty() ? "" : "|") + option;
            std::string formula = line.substr(data + 1);
            const size_t list = formula.find('\\');
            char* end = nullptr;
            if (list != std::string::npos && formula[0] == '=' && (std::strtod(formula.c_str() + 1, &end), end) &&
                end == formula.c_str() + list)
                formula = "=#\\#";
            line = line.substr(0, options + 1) + kept + ":" + formula;
        }
        return out;
    }

    // Saved, loaded into a workbook of its own and saved again: the same
    // bytes, results of formulas aside.
    void check_save_load_save(int step) {
        const std::string first = dir_ + "/first.ql4", second = dir_ + "/second.ql4";
        ASSERT_EQ(write_native_file(book, first.c_str(), 6, 0), 1) << "step " << step;
        const int other = create_workbook();
        loaded_.push_back(other);
        ASSERT_EQ(read_native_file(other, first.c_str()), 1) << "step " << step << "\n" << read_file_text(first);
        ASSERT_EQ(write_native_file(other, second.c_str(), 6, 0), 1) << "step " << step;
        const std::string a = without_results(read_file_text(first)), b = without_results(read_file_text(second));
        ASSERT_TRUE(a == b) << "step " << step << "\n" << difference(a, b);
        free_workbook(other);
        loaded_.pop_back();
    }

    bool by_name_ = false;  // references name the sheets by their names
    MeasuredSpillOver measured_;
    std::mt19937 random_;
    std::string dir_;
    std::vector<int> loaded_;
    int saved_levels_ = 0;
};

// The workbook as text once a further recalculation no longer changes it;
// empty while it does: where the steps have made circular chains of matrix
// results, whether a result spills can change from one recalculation to the
// next, and the state before a step is then no fixed state to come back to.
std::string settled_snapshot(int book) {
    const std::string first = snapshot(book);
    return snapshot(book) == first ? first : "";
}

// The workbook as text with every sheet read by its number, whatever its
// name: references printed with the sheets' letters, and the graphs' range
// texts and the print range that name their sheets written so too (a rename
// rewrites the texts that name the sheet, not the cells they name); a text
// read on the sheet shown stays as typed.
std::string numbered_snapshot(int book) {
    Workbook* wb = workbook_by_number(book);
    std::map<std::string, std::pair<std::string, RangeRef>> named;  // line -> the line's start and its range
    auto note = [&](const std::string& start, const char* text) {
        RangeRef r{};
        if (text && text[0] && parse_range_naming_sheets(book, text, &r)) named[start + text] = {start, r};
    };
    for (int g = 1; g <= MAX_GRAPHS; ++g) {
        const GraphDescription* d = graph_by_number(book, g);
        if (!d) continue;
        for (int set = 0; set < GRAPH_DATASETS; ++set)
            for (int which = DATASET_X_RANGE; which <= DATASET_ANNOTATION_RANGE; ++which) {
                std::ostringstream start;
                start << "graph " << g << " set " << set << " range " << which << " ";
                note(start.str(), d->dataset_text[which][set]);
            }
    }
    const std::string area(wb->printer_settings.print_area, strnlen(wb->printer_settings.print_area, 128));
    note("print ", area.c_str());
    const int naming = wb->sheet_naming;
    wb->sheet_naming = 0;
    std::istringstream in(snapshot(book));
    std::string out;
    for (std::string line; std::getline(in, line);) {
        if (const auto found = named.find(line); found != named.end()) {
            const char* text = range_text(book, found->second.second, 0);
            line = found->second.first + (text ? text : "(no range)");
        }
        out += line + "\n";
    }
    wb->sheet_naming = naming;
    return out;
}

TEST_P(RandomEditRuns, EveryUndoGivesBackTheWorkbookAndFilesReadBackToTheSameBytes) {
    fill();
    struct Done {
        std::string before, what;
        std::string numbered;  // before, with the sheets read by their numbers (by_name_ only)
        int id;
        int32_t defaults_before[DEFAULT_ATTRIBUTE_COUNT];
        int32_t defaults_left[DEFAULT_ATTRIBUTE_COUNT];  // as the step left them
    };
    std::vector<Done> done;  // the steps the undo list holds, oldest first
    std::vector<Setting> settings;
    std::vector<std::string> log;
    int compared = 0, next_id = 1;
    auto all_steps = [&] {
        std::string all;
        for (const std::string& line : log) all += "  " + line + "\n";
        return all;
    };
    for (int step = 1; step <= 300; ++step) {
        if (chance(12)) {
            make_setting(done.empty() ? 0 : done.back().id, &settings);
            const Setting& made = settings.back();
            log.push_back(std::to_string(step) + ": setting " +
                          (made.renamed          ? std::string("a sheet name")
                           : made.name.empty() ? "of " + std::to_string(made.changed.size()) + " defaults"
                                               : made.name + " " + named(book, made.name)));
        }
        Done now{settled_snapshot(book), "", "", next_id++, {}, {}};
        if (by_name_ && !now.before.empty()) now.numbered = numbered_snapshot(book);
        std::memcpy(now.defaults_before, wb->default_attributes, sizeof now.defaults_before);
        const bool recorded = operate(&now.what);
        std::memcpy(now.defaults_left, wb->default_attributes, sizeof now.defaults_left);
        if (recorded) done.push_back(now);
        log.push_back(std::to_string(step) + ": " + now.what);
        // The list keeps the newest steps only.
        while (static_cast<int>(done.size()) > undo_step_count(book)) done.erase(done.begin());
        ASSERT_EQ(static_cast<int>(done.size()), undo_step_count(book)) << now.what;

        if (!done.empty() && chance(30)) {
            for (int k = pick(1, static_cast<int>(done.size())); k > 0; --k) {
                const Done& undone = done.back();
                undo_last_step(book, 0);
                ASSERT_EQ(spill_faults(book), "") << "undo at step " << step << " of " << undone.what;
                // The settings made since the step: the last of each name
                // and each default.
                EXPECT_EQ(same_sheet_names(), "") << "undo at step " << step << " of " << undone.what << "\n"
                                                  << all_steps();
                std::map<std::string, std::string> probes;
                std::map<int, int32_t> defaults;
                bool renamed = false;
                for (const Setting& made : settings) {
                    if (made.after < undone.id) continue;
                    if (!made.name.empty()) probes[made.name] = made.probe;
                    for (int i : made.changed) defaults[i] = made.defaults[i];
                    renamed = renamed || made.renamed;
                }
                std::set<std::string> names;
                std::set<int> indices;
                for (const auto& [name, probe] : probes) {
                    names.insert(name);
                    EXPECT_EQ(named(book, name), named(book, probe))
                        << "undo at step " << step << " of " << undone.what << ": " << name << "\n" << all_steps();
                }
                for (const auto& [index, value] : defaults) {
                    indices.insert(index);
                    // A default set to what the step left counts as left by it.
                    const int32_t expected = value == undone.defaults_left[index] ? undone.defaults_before[index] : value;
                    EXPECT_EQ(wb->default_attributes[index], expected)
                        << "undo at step " << step << " of " << undone.what << ": default " << index << "\n"
                        << all_steps();
                }
                // After a rename, with the sheets named in references, by
                // the sheets' numbers.
                const bool numbered = renamed && by_name_;
                const std::string after =
                    masked(numbered ? numbered_snapshot(book) : snapshot(book), names, indices, renamed);
                const std::string before =
                    masked(numbered ? undone.numbered : undone.before, names, indices, renamed);
                if (!undone.before.empty()) ++compared;
                ASSERT_TRUE(undone.before.empty() || after == before)
                    << "undo at step " << step << " of " << undone.what << "\n"
                    << difference(before, after) << "steps so far:\n"
                    << all_steps();
                done.pop_back();
            }
        }
        if (step % 10 == 0) check_save_load_save(step);
    }
    EXPECT_GT(compared, 50);
}

std::string seed_name(const ::testing::TestParamInfo<std::tuple<unsigned, bool>>& info) {
    return "seed" + std::to_string(std::get<0>(info.param));
}

// The seeds with the sheets named in references by letters, and again with
// the sheets named A, B and C to begin with and named in references by
// their names: there a rename between the steps rewrites the graphs' range
// texts and the print range that name the sheet, which the undo of an older
// step must still put back, for the cells they named.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomEditRuns,
                         ::testing::Combine(::testing::Range(1u, 13u), ::testing::Values(false)), seed_name);
INSTANTIATE_TEST_SUITE_P(SheetsByName, RandomEditRuns,
                         ::testing::Combine(::testing::Range(1u, 13u), ::testing::Values(true)), seed_name);

}  // namespace
