// Undo right after a text, cells, TSV or CSV import: one step, a paste over
// what the import wrote, whose undo gives back the workbook as it was before
// the import and leaves the older steps for later; an import that changed
// nothing leaves the undo list as it was, a full one too.
#include "tests/fileio/exchange_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

#include "fileio/cells_text.h"
#include "fileio/file_import.h"
#include "formula/recalc.h"
#include "model/cell_prop.h"
#include "model/settings.h"
#include "model/undo.h"
#include "model/wb_options.h"
#include "tests/model/workbook_snapshot.h"

namespace {

enum ImportType { TEXT = 0, CELLS = 1, TSV = 2, CSV = 3 };

struct ImportKind {
    const char* name;
    ImportType type;
};

using Grid = std::vector<std::vector<std::string>>;

struct ImportUndoTest : ExchangeTest, ::testing::WithParamInterface<ImportKind> {
    int saved_levels = 0;

    void SetUp() override {
        ExchangeTest::SetUp();
        saved_levels = settings_record()->maximumUndoLevels;
        // Breaks only where every line has a blank: the text files below
        // split into the columns they are written in.
        set_import_whitespace_threshold(book, 100);
    }
    void TearDown() override {
        settings_record()->maximumUndoLevels = saved_levels;
        ExchangeTest::TearDown();
    }

    // A typed entry as cell entry makes it: its step, the old cell kept.
    void typed(int row, int column, const char* text) {
        RangeRef r;
        make_cell_range(&r, 1, row, column, 0);
        record_undo_step(UndoRequest{book, UNDO_EDIT, r, r});
        CellAttributes a = {};
        if (CellRecord* old = cell_attributes(book, 1, row, column, &a)) keep_cell_for_undo(book, old);
        ASSERT_TRUE(set_cell_text(book, 1, row, column, text, &a));
        add_changed_range(book, r);
        recalc_dependents(book);
    }

    // The grid (rows of fields from A1 on) written as a file of the type.
    std::string write_grid(ImportType type, const Grid& grid, const std::string& name) {
        const std::string file = path(name);
        if (type == CELLS) {
            const int source = create_workbook();
            size_t width = 0;
            for (size_t r = 0; r < grid.size(); ++r) {
                width = std::max(width, grid[r].size());
                for (size_t c = 0; c < grid[r].size(); ++c) {
                    const std::string& field = grid[r][c];
                    const int row = static_cast<int>(r) + 1, column = static_cast<int>(c);
                    if (field[0] >= '0' && field[0] <= '9')
                        EXPECT_TRUE(set_cell_number(source, 1, row, column, atof(field.c_str()), nullptr));
                    else
                        EXPECT_TRUE(set_cell_text(source, 1, row, column, field.c_str(), nullptr));
                }
            }
            EXPECT_EQ(write_cells_file(source, 1, static_cast<int>(grid.size()),
                                       make_columns_word(0, static_cast<int>(width) - 1), make_sheets_word(1, 1),
                                       file.c_str()),
                      1);
            free_workbook(source);
            return file;
        }
        std::string text;
        for (const auto& row : grid) {
            for (size_t c = 0; c < row.size(); ++c) {
                if (type == TEXT) text += row[c] + std::string(c + 1 < row.size() ? 6 - row[c].size() : 0, ' ');
                else text += (c ? (type == TSV ? "\t" : ",") : "") + row[c];
            }
            text += "\n";
        }
        write_file_text(file, text);
        return file;
    }

    int import(ImportType type, const std::string& file, const char* range) {
        Words w = words(range);
        switch (type) {
            case TEXT: return import_text_file(book, file.c_str(), w.row1, w.row2, w.columns, w.sheets);
            case CELLS: return import_cells_file(book, file.c_str(), w.row1, w.row2, w.columns, w.sheets);
            default:
                return import_delimited_file(book, file.c_str(), w.row1, w.row2, w.columns, w.sheets, type == TSV);
        }
    }

    std::vector<const UndoRecord*> undo_list() {
        std::vector<const UndoRecord*> steps;
        for (const UndoRecord* step = newest_undo_step(book); step; step = step->next) steps.push_back(step);
        return steps;
    }
};

// Typed "keep" in A1 and "other" in B1, a 2 x 2 file
// imported at A1 over them and over a format of A2. Undo gives back the
// two texts and the format and empties B2; the typed entries stay for the
// next two undos.
TEST_P(ImportUndoTest, UndoRightAfterTheImportPutsBackWhatItReplaced) {
    const ImportType type = GetParam().type;
    const std::string file = write_grid(type, {{"10", "20"}, {"30", "40"}}, "small");
    typed(1, 0, "keep");
    typed(1, 1, "other");
    CellAttributes dollars = {};
    dollars.format = NUMBER_FORMAT_DOLLARS;
    ASSERT_NE(create_format_only_cell(book, 1, 2, 0, &dollars), nullptr);
    ASSERT_TRUE(set_cell_number(book, 1, 1, 3, 9, nullptr));  // D1, beside the import
    const std::string before = snapshot(book);
    const int steps = undo_step_count(book);

    ASSERT_NE(import(type, file, "A1"), 0);
    EXPECT_EQ(at(1, 1, 0), "#10");
    EXPECT_EQ(at(1, 1, 1), "#20");
    EXPECT_EQ(at(1, 2, 0), "#30");
    EXPECT_EQ(at(1, 2, 1), "#40");
    EXPECT_EQ(top_undo_kind(book), UNDO_PASTE);
    EXPECT_EQ(undo_step_count(book), steps + 1);

    undo_last_step(book, 1);
    const std::string after = snapshot(book);
    EXPECT_TRUE(after == before) << difference(before, after);
    EXPECT_EQ(undo_step_count(book), steps) << "the older steps stay";
    undo_last_step(book, 1);
    EXPECT_EQ(at(1, 1, 1), "");
    EXPECT_EQ(at(1, 1, 0), "keep");
    undo_last_step(book, 1);
    EXPECT_EQ(at(1, 1, 0), "");
}

// A file longer than the typed cells under it, imported into a selection
// larger than the file: Undo gives back "keepme" under its fifth row and
// the cell beside its shorter rows, and the cell of the selection that the
// file does not reach was never touched.
TEST_P(ImportUndoTest, ALongerImportIntoALargerRangeIsUndoneExactly) {
    const ImportType type = GetParam().type;
    const std::string file =
        write_grid(type, {{"10", "20"}, {"30", "40"}, {"50", "60"}, {"70", "80"}, {"aa", "bb", "cc", "dd", "ee"}},
                   "long");
    typed(5, 3, "keepme");    // D5
    typed(3, 4, "side");      // E3, beside the shorter rows
    typed(20, 5, "outside");  // F20, in the selection, past the file
    const std::string before = snapshot(book);

    ASSERT_NE(import(type, file, "A1..F20"), 0);
    EXPECT_EQ(at(1, 5, 3), "dd");
    EXPECT_EQ(at(1, 4, 1), "#80");
    EXPECT_EQ(at(1, 20, 5), "outside");

    undo_last_step(book, 1);
    const std::string after = snapshot(book);
    EXPECT_TRUE(after == before) << difference(before, after);
    EXPECT_EQ(top_undo_kind(book), UNDO_EDIT);
    undo_last_step(book, 1);
    EXPECT_EQ(at(1, 20, 5), "");
    EXPECT_EQ(at(1, 5, 3), "keepme");
}

INSTANTIATE_TEST_SUITE_P(Types, ImportUndoTest,
                         ::testing::Values(ImportKind{"Text", TEXT}, ImportKind{"Cells", CELLS},
                                           ImportKind{"Tsv", TSV}, ImportKind{"Csv", CSV}),
                         [](const auto& info) { return std::string(info.param.name); });

// Imports refused (protection), failed (no file, a folder, a cells file
// without its X record) or that place nothing (an empty file, fields that
// all fall past the last row) leave a full undo list as it was: no step of
// theirs, none trimmed away for one.
TEST_F(ImportUndoTest, AnImportThatChangesNothingLeavesTheUndoListAsItWas) {
    settings_record()->maximumUndoLevels = 3;
    typed(1, 0, "one");
    typed(2, 0, "two");
    typed(3, 0, "three");
    const std::vector<const UndoRecord*> list = undo_list();
    ASSERT_EQ(list.size(), 3u);
    const std::string before = snapshot(book);
    const std::string good = write_grid(CSV, {{"1", "2"}}, "good.csv");
    const std::string good_cells = write_grid(CELLS, {{"1", "2"}}, "good.qc3");
    write_file_text(path("empty"), "");
    write_file_text(path("nox.qc3"), "0::QLV4.0\nCn@A1::=1\n");
    write_file_text(path("past.csv"), "\n\n\na,b\n");
    const struct {
        ImportType type;
        std::string file;
        const char* at;
        bool protect;
    } cases[] = {
        {TEXT, path("missing"), "A1", false},  {CELLS, path("missing"), "A1", false},
        {TSV, path("missing"), "A1", false},   {CSV, path("missing"), "A1", false},
        {TEXT, dir, "A1", false},              {CELLS, dir, "A1", false},
        {CSV, dir, "A1", false},               {TEXT, good, "A1", true},
        {CELLS, good_cells, "A1", true},       {TSV, good, "A1", true},
        {CSV, good, "A1", true},               {TEXT, path("empty"), "A1", false},
        {CELLS, path("empty"), "A1", false},   {TSV, path("empty"), "A1", false},
        {CSV, path("empty"), "A1", false},     {CELLS, path("nox.qc3"), "A1", false},
        {CSV, path("past.csv"), "A16382", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.file + (c.protect ? " under protection" : ""));
        set_protection_level(book, c.protect ? 1 : 0);
        import(c.type, c.file, c.at);
        set_protection_level(book, 0);
        EXPECT_TRUE(undo_list() == list);
        const std::string after = snapshot(book);
        EXPECT_TRUE(after == before) << difference(before, after);
    }
}

}  // namespace
