// Lotus WKS and WK1 files exchanged with other programs: what this program
// writes is read by SheetJS (the xlsx package), Gnumeric's ssconvert,
// LibreOffice and libwps's wks2csv with the same cells; files SheetJS wrote
// and files a script made record by record (data/formulas.*, written by
// make_lotus_fixtures.py) open here with the values the peers read. SheetJS
// and ssconvert give every number in full (17 or more digits) and must match
// exactly; LibreOffice (eight digits) and wks2csv (six) print fewer.
#include "tests/fileio/lotus_peers.h"

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "fileio/wk1_file.h"
#include "formula/recalc.h"
#include "model/cell_size.h"
#include "model/range_attr.h"

namespace {

using Wk1PeerTest = LotusPeerTest;

TEST_F(Wk1PeerTest, OurFilesReadTheSameInThePeers) {
    set_default_column_width(book, 900);
    const char* labels[] = {"Left", "Right", "Centre"};
    for (int c = 0; c < 3; ++c) {
        ASSERT_TRUE(set_cell_text(book, 1, 1, c, labels[c], nullptr));
        set_range_justification(book, 1, 1, make_columns_word(c, c), make_sheets_word(1, 1), c + 1, 0);
    }
    ASSERT_TRUE(set_repeat_text_cell(book, 1, 1, 3, "-", nullptr));
    const double numbers[] = {1.5, 0.1, 1.0 / 3, 1234.5678901234567, -2.5e-10, 32767, -3.25};
    for (int c = 0; c < 7; ++c) ASSERT_TRUE(set_cell_number(book, 1, 2, c, numbers[c], nullptr));
    set_range_format(book, 2, 2, make_columns_word(6, 6), make_sheets_word(1, 1), NUMBER_FORMAT_FIXED, 2, 0);
    set_range_protection(book, 2, 2, make_columns_word(6, 6), make_sheets_word(1, 1), PROTECTION_ON, 0);
    define("PAIR", "A2..B2");
    const char* formulas[] = {"=(A2+B2)*2-A2/B2", "=SUM(A2..D2)", "=IF(A2>1&&B2<>0,A2**2,-1)",
                              "=SUM(PAIR)/3",     "=-A2**2+F2",    "=IF(!(A2<=B2)||A2>=C2,1,0)"};
    for (int c = 0; c < 6; ++c) ASSERT_TRUE(set_cell_formula(book, 1, 3, c, 1, formulas[c], nullptr, nullptr));
    recalc_now(book);
    const Sheet expected = ours(book);

    for (const char* name : {"ours.wk1", "ours.wks"}) {
        const std::string file = path(name);
        ASSERT_EQ(write_wk1_file(book, file.c_str(), 1), 1) << name;
        expect_same(expected, sheetjs(file), 0, std::string("SheetJS ") + name);
        expect_same(expected, ssconvert(file), 0, std::string("ssconvert ") + name);
        expect_same(expected, libreoffice(file, path(std::string("lo-") + name)), 1e-7,
                    std::string("LibreOffice ") + name);
        expect_same(expected, wks2csv(file), 1e-5, std::string("wks2csv ") + name);
    }
}

// A name stands for the same cells in every formula that uses it:
// LibreOffice, which computes the formulas again, gives the program's
// values wherever the formula is.
TEST_F(Wk1PeerTest, NamesReachTheSameCellsInThePeers) {
    for (int row = 1; row <= 3; ++row) ASSERT_TRUE(set_cell_number(book, 1, row, 0, row, nullptr));
    ASSERT_TRUE(set_cell_number(book, 1, 2, 1, 10, nullptr));
    define("N", "A1..A3");
    define("P", "B2");
    const struct {
        int row, column;
        const char* text;
    } formulas[] = {{5, 2, "=SUM(N)"}, {9, 4, "=SUM(N)*2"}, {1, 3, "=P+1"}, {7, 5, "=P*SUM(N)"}};
    for (const auto& f : formulas)
        ASSERT_TRUE(set_cell_formula(book, 1, f.row, f.column, 1, f.text, nullptr, nullptr)) << f.text;
    recalc_now(book);
    const Sheet expected = ours(book);
    for (const char* name : {"names.wk1", "names.wks"}) {
        const std::string file = path(name);
        ASSERT_EQ(write_wk1_file(book, file.c_str(), 1), 1) << name;
        expect_same(expected, libreoffice(file, path(std::string("lo-") + name)), 1e-7,
                    std::string("LibreOffice ") + name);
    }
}

TEST_F(Wk1PeerTest, PeerFilesOpenWithThePeersValues) {
    for (const char* name : {"sheetjs.wk1", "formulas.wk1", "formulas.wks"}) {
        const std::string file = std::string(QELL_SOURCE_DIR "/tests/fileio/data/") + name;
        const int other = create_workbook();
        ASSERT_EQ(read_wk1_file(other, file.c_str()), 1) << name;
        recalc_now(other);
        const Sheet here = ours(other);
        free_workbook(other);
        EXPECT_GE(here.size(), 15u) << name;
        expect_same(here, sheetjs(file), 0, std::string("SheetJS ") + name);
        expect_same(here, ssconvert(file), 0, std::string("ssconvert ") + name);
        expect_same(here, wks2csv(file), 1e-5, std::string("wks2csv ") + name);
    }
}

}  // namespace
