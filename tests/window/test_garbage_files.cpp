// Garbage and truncated copies of real files opened and imported over a
// workbook with content in a real main window: every refusal is reported
// with the reader's message, and every cell of the workbook that was there
// before is there afterwards as it was.
#include <gtest/gtest.h>

#include <Xm/Xm.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "fileio/cells_text.h"
#include "fileio/delimited_export.h"
#include "fileio/file_import.h"
#include "fileio/native_reader.h"
#include "fileio/native_records.h"
#include "fileio/native_writer.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_text.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/scan.h"
#include "tests/support/file_text.h"
#include "tests/window/file_window_fixture.h"
#include "window/fileopen.h"

namespace {

using Position = std::tuple<int, int, int>;  // sheet, row, column

// What one cell holds: its kind, value form, packed attributes, the text
// it shows and the text a user would edit.
struct CellState {
    int type;
    std::string attributes;
    std::string display_text;
    std::string edit_text;
    bool operator==(const CellState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const CellState& c) {
    return out << "type " << c.type << " \"" << c.display_text << "\" \"" << c.edit_text << "\"";
}

class GarbageFiles : public FileWindowTest {
  protected:
    void SetUp() override {
        FileWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Numbers, texts and formulas in A1..F30, the dependent ones
        // recalculated.
        for (int row = 1; row <= 30; ++row) {
            set_cell_number(book(), 1, row, 0, row * 1.25, nullptr);
            std::string text = "text " + std::to_string(row);
            set_cell_text(book(), 1, row, 1, text.c_str(), nullptr);
            set_cell_formula(book(), 1, row, 2, 1, "=A1*2+SUM(A1..A30)", nullptr, nullptr);
            set_cell_formula(book(), 1, row, 3, 1, "=B1&\"x\"", nullptr, nullptr);
            set_cell_number(book(), 1, row, 5, -row, nullptr);
        }
        recalc_workbook(book());
        wb()->modified = 1;
        before_ = cells();
        ASSERT_EQ(before_.size(), 150u);
    }
    // Every cell of the window's workbook, of every pool.
    std::map<Position, CellState> cells() {
        std::map<Position, CellState> out;
        RangeIterator it;
        init_range_iterator(book(), 1, MAX_ROWS, make_columns_word(0, MAX_COLUMNS - 1),
                            make_sheets_word(1, wb()->sheet_count), &it,
                            POOL_CONSTANT | POOL_FORMULA | POOL_OBJECT | POOL_ALIAS | POOL_FORMAT);
        while (CellRecord* c = next_range_cell(&it)) {
            // The display brings a formula up to date first.
            std::string shown = cell_display_text(book(), c, nullptr);
            out[{static_cast<int>(c->sheet), static_cast<int>(c->row), static_cast<int>(c->column)}] =
                CellState{c->type, std::string(reinterpret_cast<const char*>(c->attr), sizeof c->attr), shown,
                          cell_edit_text(book(), c)};
        }
        return out;
    }
    // The cells as they were before, and none added outside the rows and
    // columns given (an import's destination).
    void expect_untouched(const std::string& what, int first_row = MAX_ROWS + 1, int first_column = MAX_COLUMNS) {
        std::map<Position, CellState> now = cells();
        for (const auto& [position, state] : before_) {
            auto found = now.find(position);
            if (found == now.end()) {
                ADD_FAILURE() << what << ": the cell at row " << std::get<1>(position) << " column "
                              << std::get<2>(position) << " is gone";
                return;
            }
            EXPECT_EQ(found->second, state) << what << " at row " << std::get<1>(position);
        }
        for (const auto& [position, state] : now) {
            if (before_.count(position)) continue;
            const auto [sheet, row, column] = position;
            EXPECT_TRUE(sheet == 1 && row >= first_row && column >= first_column)
                << what << ": a new cell at sheet " << sheet << " row " << row << " column " << column;
        }
        EXPECT_EQ(wb()->modified, 1) << what;
    }
    // The message dialog shows the message's text (up to its first
    // argument); it is taken down.
    void expect_dialog_with(int message, const std::string& what) {
        std::string text = message_text(message);
        text = text.substr(0, text.find_first_of("%\n"));
        const bool shown = window_->messageDialog && XtIsManaged(window_->messageDialog);
        EXPECT_TRUE(shown) << what;
        EXPECT_NE(dialog_text().find(text), std::string::npos) << what << ": " << text;
        if (shown) XtUnmanageChild(window_->messageDialog);
    }
    // Garbage made from a real file: random bytes of its length, the file
    // with one byte in ten replaced, with NULs, and its lines shuffled.
    static std::vector<std::string> garbage_of(const std::string& real) {
        std::mt19937 rng(20261215);
        std::vector<std::string> out;
        std::string random(real.size(), '\0');
        for (char& c : random) c = static_cast<char>(rng());
        out.push_back(random);
        std::string flipped = real;
        for (size_t i = 0; i < flipped.size(); i += 10) flipped[i] = static_cast<char>(rng());
        out.push_back(flipped);
        out.push_back(std::string(real.size(), '\0'));
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = real.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(real.substr(start, end - start + 1));
        std::shuffle(lines.begin(), lines.end(), rng);
        std::string shuffled;
        for (const std::string& line : lines) shuffled += line;
        out.push_back(shuffled);
        return out;
    }
    // Copies of the file cut at about the given number of places.
    static std::vector<std::string> cuts_of(const std::string& real, size_t count) {
        std::vector<std::string> out;
        const size_t step = std::max<size_t>(1, real.size() / count);
        for (size_t length = 0; length < real.size(); length += step) out.push_back(real.substr(0, length));
        return out;
    }

    std::map<Position, CellState> before_;
};

// The native readers' own messages: the stream errors and "not a QELL
// file".
bool is_native_file_error(int message) {
    return (message >= QL3_INVALID_MODE && message <= QL3_BAD_DATASET) || message == FILE_NOT_QL3 ||
           message == QL4_DATA_LOST || message == QL3_SHEET_IN_CELL_ID;
}
// The cells readers' messages: the stream errors and the formula parser's
// (a formula cut short, whose cell is left out).
bool is_cells_file_error(int message) {
    return is_native_file_error(message) || (message >= PARSE_ERR_BAD_CELL && message < FN_ERR_NAME_USED) ||
           message == FN_ERR_RECUR_TOO_DEEP;
}

// A file that is no native file leaves the window as it was; one whose
// reading stops at a record it refuses opens with the records before it,
// under its name, the title saying that it was read in part.
TEST_F(GarbageFiles, NativeFilesThatDoNotReadLeaveTheWindowAsItWasOrOpenInPart) {
    const std::string rich = read_file_text(std::string(QELL_SOURCE_DIR) + "/tests/fileio/data/rich.ql4");
    ASSERT_FALSE(rich.empty());
    // A file this program writes: the window's own workbook.
    ASSERT_EQ(write_native_file(book(), path("own.ql4").c_str(), 6, 0), 1);
    wb()->modified = 1;
    const std::string own = read_file_text(path("own.ql4"));
    const int before = book();
    // The inputs that do not read whole: those that do not open first, as
    // the window keeps its workbook for them, then those read in part.
    std::vector<std::string> refused, partial;
    std::vector<int> lines;  // where each read in part stops
    for (const std::string& real : {rich, own}) {
        std::vector<std::string> inputs = garbage_of(real);
        for (std::string& cut : cuts_of(real, 60)) inputs.push_back(std::move(cut));
        for (std::string& input : inputs) {
            const std::string file = path("bad.ql4");
            write_file_text(file, input);
            set_quiet_error_reporting(1);
            int scratch = create_workbook();
            NativeReadState state = {};
            const int reads = load_native_file(scratch, file.c_str(), &state, 0);
            free_native_read_state(&state);
            free_workbook(scratch);
            set_quiet_error_reporting(0);
            if (reads) continue;
            if (state.refused_line) lines.push_back(state.refused_line);
            (state.refused_line ? partial : refused).push_back(std::move(input));
        }
    }
    EXPECT_GT(refused.size(), 3u);
    EXPECT_GT(partial.size(), 60u);
    for (size_t i = 0; i < refused.size() + partial.size(); ++i) {
        const bool opens = i >= refused.size();
        const std::string file = path("bad.ql4");
        write_file_text(file, opens ? partial[i - refused.size()] : refused[i]);
        window_->file_format = FORMAT_NATIVE;
        const std::string what = "input " + std::to_string(i) + (opens ? ", read in part" : ", refused");
        set_quiet_error_reporting(0);
        EXPECT_EQ(open_file_in_window(window_, file.c_str(), 0), opens ? 1 : 0) << what;
        EXPECT_TRUE(error_was_reported()) << what;
        if (opens) {
            // The dialog tells the stream's error, and after it what the
            // cells read reported as they were painted (a chart in a cell
            // too small for it).
            const std::string title = "QELL file error, line " + std::to_string(lines[i - refused.size()]) + " - ";
            EXPECT_NE(dialog_text().find(title), std::string::npos) << what << ": " << dialog_text();
            if (window_->messageDialog) XtUnmanageChild(window_->messageDialog);
        } else {
            EXPECT_TRUE(is_native_file_error(last_reported_message())) << what << ": " << last_reported_message();
            expect_dialog_with(last_reported_message(), what);
        }
        if (!opens) {
            EXPECT_EQ(book(), before) << what;
            EXPECT_EQ(window_->file_name, nullptr) << what;
            expect_untouched(what);
            continue;
        }
        ASSERT_NE(window_->file_name, nullptr) << what;
        EXPECT_EQ(std::string(window_->file_name), file) << what;
        char* title = nullptr;
        XtVaGetValues(window_->shell, XmNtitle, &title, nullptr);
        EXPECT_EQ(std::string(title ? title : ""), file + " (read in part)") << what;
        EXPECT_EQ(wb()->modified, 0) << what;
    }
}

TEST_F(GarbageFiles, CellFilesAndTextsThatDoNotReadChangeNothingOutsideTheirDestination) {
    // A cell file and a cells text of the content, as this program writes them.
    ASSERT_EQ(write_cells_file(book(), 1, 30, make_columns_word(0, 5), make_sheets_word(1, 1), path("own.qlc").c_str()),
              1);
    const std::string real = read_file_text(path("own.qlc"));
    ASSERT_FALSE(real.empty());
    std::vector<std::string> inputs = garbage_of(real);
    for (std::string& cut : cuts_of(real, 40)) inputs.push_back(std::move(cut));
    wb()->modified = 1;
    // The destination lies below and right of the content, so a copy that
    // is placed in part leaves every old cell in place.
    const int row = 100, column = 10;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string what = "input " + std::to_string(i);
        write_file_text(path("bad.qlc"), inputs[i]);
        set_quiet_error_reporting(0);
        EXPECT_EQ(import_cells_file(book(), path("bad.qlc").c_str(), row, row, make_columns_word(column, column),
                                    make_sheets_word(1, 1)),
                  book())
            << what;
        const bool reported = error_was_reported();
        if (reported) {
            EXPECT_TRUE(is_cells_file_error(last_reported_message())) << what << ": " << last_reported_message();
            expect_dialog_with(last_reported_message(), what);
        }
        expect_untouched(what + " (file)", row, column);
        // The same bytes pasted as the X selection hands them over.
        set_quiet_error_reporting(0);
        const std::string text = inputs[i].substr(0, inputs[i].find('\0'));
        paste_cells_text(book(), text.c_str(), 1, row, column);
        if (error_was_reported()) {
            EXPECT_TRUE(is_cells_file_error(last_reported_message())) << what << ": " << last_reported_message();
            expect_dialog_with(last_reported_message(), what);
        }
        expect_untouched(what + " (paste)", row, column);
    }
    // Garbage is no cells file: reported, nothing placed.
    write_file_text(path("garbage.qlc"), garbage_of(real)[0]);
    set_quiet_error_reporting(0);
    import_cells_file(book(), path("garbage.qlc").c_str(), 1, 1, make_columns_word(0, 0), make_sheets_word(1, 1));
    EXPECT_TRUE(error_was_reported());
    EXPECT_EQ(last_reported_message(), QL3_NOT);
    expect_dialog_with(QL3_NOT, "garbage");
    expect_untouched("garbage over the content", row, column);
}

TEST_F(GarbageFiles, TextCsvAndTsvImportsOfGarbageStayInTheirDestination) {
    ASSERT_EQ(export_range_csv(book(), path("own.csv").c_str(), 1, 30, make_columns_word(0, 5), make_sheets_word(1, 1)),
              1);
    ASSERT_EQ(export_range_tsv(book(), path("own.tsv").c_str(), 1, 30, make_columns_word(0, 5), make_sheets_word(1, 1)),
              1);
    wb()->modified = 1;
    const int row = 100, column = 10;
    struct Kind {
        const char* name;
        int kind;  // 0 text, 1 CSV, 2 TSV
    };
    for (const Kind& kind : {Kind{"own.csv", 1}, Kind{"own.tsv", 2}, Kind{"own.csv", 0}}) {
        const std::string real = read_file_text(path(kind.name));
        ASSERT_FALSE(real.empty());
        std::vector<std::string> inputs = garbage_of(real);
        for (std::string& cut : cuts_of(real, 20)) inputs.push_back(std::move(cut));
        // An open quote that never closes, with a line end inside.
        inputs.push_back("1,\"never closed\n2,3\n");
        for (size_t i = 0; i < inputs.size(); ++i) {
            const std::string what = std::string(kind.name) + " as " + std::to_string(kind.kind) + ", input " +
                                     std::to_string(i);
            write_file_text(path("bad.txt"), inputs[i]);
            const std::string file = path("bad.txt");
            const uint32_t columns = make_columns_word(column, column), sheets = make_sheets_word(1, 1);
            set_quiet_error_reporting(0);
            if (kind.kind == 0)
                EXPECT_EQ(import_text_file(book(), file.c_str(), row, row, columns, sheets), 1) << what;
            else
                import_delimited_file(book(), file.c_str(), row, row, columns, sheets, kind.kind == 2);
            // The only report: the control characters (which no cell
            // holds) left out of the texts, when the input has any.
            bool controls = false;
            for (size_t at = 0; at < inputs[i].size(); ++at) {
                const auto c = static_cast<unsigned char>(inputs[i][at]);
                const bool line_end = c == '\n' || (c == '\r' && (kind.kind != 0 || at + 1 == inputs[i].size() ||
                                                                   inputs[i][at + 1] == '\n'));
                controls = controls || (c != '\t' && !line_end && is_control_char(c));
            }
            EXPECT_EQ(error_was_reported() != 0, controls) << what;
            if (controls) {
                EXPECT_EQ(last_reported_message(), IMPORT_CONTROL_CHARACTERS) << what;
            }
            expect_untouched(what, row, column);
        }
    }
    // What cannot be read at all is refused with the import's message.
    set_quiet_error_reporting(0);
    EXPECT_EQ(import_delimited_file(book(), dir_.c_str(), 1, 1, make_columns_word(0, 0), make_sheets_word(1, 1), 0),
              0);
    EXPECT_EQ(last_reported_message(), BAD_FILE_READ);
    expect_dialog_with(BAD_FILE_READ, "a folder");
    expect_untouched("a folder as CSV", row, column);
}

}  // namespace
