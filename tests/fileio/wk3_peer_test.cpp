// WK3 workbooks exchanged with other programs: what this program writes is
// read by SheetJS (every sheet; not its negative numbers, which it reads
// wrong), LibreOffice and wks2csv (the first sheet) with the same cells, and by ssconvert's Lotus importer, which decodes
// WK3 formulas as WK1 code: there only numbers and labels are compared. A
// three-sheet WK3 file SheetJS wrote (data/sheetjs.wk3) and one a script
// made record by record with formulas (data/formulas.wk3, written by
// make_lotus_fixtures.py) open here with what SheetJS reads from the same
// bytes.
#include "tests/fileio/lotus_peers.h"

#include <string>

#include "fileio/wk3_file.h"
#include "formula/builtin_registry.h"
#include "formula/recalc.h"
#include "model/cell_size.h"
#include "model/range_attr.h"
#include "model/range_name.h"
#include "model/wb_options.h"

namespace {

struct Wk3PeerTest : LotusPeerTest {
    void SetUp() override {
        LotusPeerTest::SetUp();
        install_builtin_entries();
        set_recalc_method(book, RECALC_NATURAL_ORDER);
    }
    // The sheet without its formula cells.
    Sheet constants(int of, int sheet_number) {
        Sheet sheet = ours(of, sheet_number);
        for (auto it = sheet.begin(); it != sheet.end();) {
            CellRecord* c = find_cell(of, sheet_number, it->first.first + 1, it->first.second);
            const int kind = c ? cell_kind(c) : 0;
            it = kind == CELL_FORMULA || kind == CELL_CONSTANT_FORMULA ? sheet.erase(it) : std::next(it);
        }
        return sheet;
    }
};

TEST_F(Wk3PeerTest, OurFilesReadTheSameInThePeers) {
    wb->lotus_mode = 1;
    const char* labels[] = {"Left", "Right", "Centre"};
    for (int c = 0; c < 3; ++c) {
        ASSERT_TRUE(set_cell_text(book, 1, 1, c, labels[c], nullptr));
        set_range_justification(book, 1, 1, make_columns_word(c, c), make_sheets_word(1, 1), c + 1, 0);
    }
    const double numbers[] = {1.5, 0.1, 1.0 / 3, 1234.5678901234567, -2.5e-10, 32767, -3.25};
    for (int c = 0; c < 7; ++c) ASSERT_TRUE(set_cell_number(book, 1, 2, c, numbers[c], nullptr));
    set_range_format(book, 2, 2, make_columns_word(6, 6), make_sheets_word(1, 1), NUMBER_FORMAT_FIXED, 2, 0);
    const char* formulas[] = {"=(A2+B2)*2-A2/B2", "=@SUM(A2..D2)", "=@IF(A2>1#AND#B2<>0,A2^2,-1)",
                              "=@ROUND(C2,4)*3",  "=-A2^2+F2",     "=@MAX(A2..G2)-0.1"};
    for (int c = 0; c < 6; ++c) ASSERT_TRUE(set_cell_formula(book, 1, 3, c, 1, formulas[c], nullptr, nullptr));
    for (int sheet = 2; sheet <= 3; ++sheet) {
        ASSERT_TRUE(set_cell_text(book, sheet, 1, 0, sheet == 2 ? "second" : "third", nullptr));
        ASSERT_TRUE(set_cell_number(book, sheet, 2, 1, sheet * 0.1, nullptr));
        ASSERT_TRUE(set_cell_formula(book, sheet, 3, 2, sheet, "=B2*3", nullptr, nullptr));
    }
    recalc_now(book);

    const std::string file = path("ours.wk3");
    ASSERT_EQ(write_wk3_file(book, file.c_str()), 1);
    for (int sheet = 1; sheet <= 3; ++sheet)
        expect_same(without_negatives(ours(book, sheet)), without_negatives(sheetjs(file, sheet - 1)), 0,
                    "SheetJS sheet " + std::to_string(sheet));
    // The sheets' names, which SheetJS reads.
    EXPECT_EQ(sheetjs_names(file), (std::vector<std::string>{"Sheet1", "My Sheet", "Data_3"}));
    expect_same(ours(book, 1), libreoffice(file, path("lo")), 1e-7, "LibreOffice");
    expect_same(ours(book, 1), wks2csv(file), 1e-5, "wks2csv");
    const Sheet read = ssconvert(file, "Gnumeric_lotus:lotus");
    Sheet numbers_and_labels;
    for (const auto& [at, cell] : read)
        if (at.first < 2) numbers_and_labels[at] = cell;
    expect_same(constants(book, 1), numbers_and_labels, 0, "ssconvert");
}

// A name stands for the same cells in every formula that uses it:
// LibreOffice, which computes the formulas again, gives the program's
// values wherever the formula is.
TEST_F(Wk3PeerTest, NamesReachTheSameCellsInThePeers) {
    wb->lotus_mode = 1;
    for (int row = 1; row <= 3; ++row) ASSERT_TRUE(set_cell_number(book, 1, row, 0, row, nullptr));
    ASSERT_TRUE(set_cell_number(book, 1, 2, 1, 10, nullptr));
    define("N", "A1..A3");
    define("P", "B2");
    const struct {
        int row, column;
        const char* text;
    } formulas[] = {{5, 2, "=@SUM(N)"}, {9, 4, "=@SUM(N)*2"}, {1, 3, "=P+1"}, {7, 5, "=P*@SUM(N)"}};
    for (const auto& f : formulas)
        ASSERT_TRUE(set_cell_formula(book, 1, f.row, f.column, 1, f.text, nullptr, nullptr)) << f.text;
    recalc_now(book);
    const std::string file = path("names.wk3");
    ASSERT_EQ(write_wk3_file(book, file.c_str()), 1);
    expect_same(ours(book, 1), libreoffice(file, path("lo")), 1e-7, "LibreOffice");
}

TEST_F(Wk3PeerTest, PeerFilesOpenWithThePeersValues) {
    for (const char* name : {"sheetjs.wk3", "formulas.wk3"}) {
        const std::string file = std::string(QELL_SOURCE_DIR "/tests/fileio/data/") + name;
        const int other = create_workbook();
        set_recalc_method(other, RECALC_NATURAL_ORDER);
        ASSERT_EQ(read_wk3_file(other, file.c_str()), 1) << name;
        recalc_now(other);
        size_t cells = 0;
        for (int sheet = 1; sheet <= workbook_by_number(other)->sheet_count; ++sheet) {
            const Sheet here = ours(other, sheet);
            cells += here.size();
            expect_same(without_negatives(here), without_negatives(sheetjs(file, sheet - 1)), 0,
                        std::string("SheetJS ") + name + " " + std::to_string(sheet));
        }
        EXPECT_GE(cells, 10u) << name;
        // The names of SheetJS's file are theirs here too (a file without
        // names has the sheets' letters).
        if (std::string(name) == "sheetjs.wk3") {
            const std::vector<std::string> names = sheetjs_names(file);
            const Workbook* read = workbook_by_number(other);
            EXPECT_EQ(names.size(), static_cast<size_t>(read->sheet_count));
            for (size_t s = 0; s < names.size() && s < static_cast<size_t>(read->sheet_count); ++s)
                EXPECT_EQ(read->sheets[s].name, names[s]);
        }
        free_workbook(other);
    }
}

}  // namespace
