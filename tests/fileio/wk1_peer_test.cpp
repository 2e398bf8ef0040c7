// Lotus WKS and WK1 files exchanged with other programs: what this program
// writes is read by SheetJS (the xlsx package), Gnumeric's ssconvert,
// LibreOffice and libwps's wks2csv with the same cells; files SheetJS wrote
// and files a script made record by record (data/formulas.*, written by
// make_lotus_fixtures.py) open here with the values the peers read. SheetJS
// and ssconvert give every number in full (17 or more digits) and must match
// exactly; LibreOffice (eight digits) and wks2csv (six) print fewer.
#include "tests/fileio/exchange_fixture.h"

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

// A cell as a peer shows it: a number or a text.
struct PeerCell {
    bool number = false;
    double value = 0;
    std::string text;
};
using Sheet = std::map<std::pair<int, int>, PeerCell>;  // (row, column) from 0

PeerCell peer_cell(const std::string& field) {
    PeerCell cell;
    char* end = nullptr;
    const double value = strtod(field.c_str(), &end);
    if (!field.empty() && end && *end == '\0') {
        cell.number = true;
        cell.value = value;
    } else {
        cell.text = field;
    }
    return cell;
}

struct Wk1PeerTest : ExchangeTest {
    std::string run(const std::string& command, int* status = nullptr) {
        std::string out;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return "";
        char block[4096];
        size_t got;
        while ((got = fread(block, 1, sizeof block, pipe)) > 0) out.append(block, got);
        const int result = pclose(pipe);
        if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
        return out;
    }
    // SheetJS's cells of the file ("A1|n|value" lines).
    Sheet sheetjs(const std::string& file) {
        int status = -1;
        const std::string out = run("NODE_PATH='" QELL_BINARY_DIR "/peers/node_modules' node '" QELL_SOURCE_DIR
                                    "/tests/fileio/peer_lotus.js' cells '" + file + "' 2>/dev/null",
                                    &status);
        EXPECT_EQ(status, 0) << "SheetJS (the xlsx package in " QELL_BINARY_DIR "/peers) reading " << file;
        Sheet sheet;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            const size_t bar = line.find('|');
            int row = 0, column = 0;
            if (bar == std::string::npos || !parse_cell_address(line.substr(0, bar).c_str(), &row, &column)) continue;
            PeerCell cell;
            cell.number = line[bar + 1] == 'n';
            if (cell.number) cell.value = strtod(line.c_str() + bar + 3, nullptr);
            else cell.text = line.substr(bar + 3);
            sheet[{row - 1, column}] = cell;
        }
        return sheet;
    }
    // The cells of a CSV file, read by Python's csv module.
    Sheet csv(const std::string& file) {
        const std::string out = run("/usr/bin/python3 '" QELL_SOURCE_DIR "/tests/fileio/peer_csv.py' raw '" + file + "'");
        Sheet sheet;
        std::istringstream lines(out);
        int row = 0;
        for (std::string line; std::getline(lines, line); ++row) {
            int column = 0;
            size_t start = 0;
            for (;;) {
                const size_t bar = line.find('|', start);
                const std::string field = line.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
                if (!field.empty()) sheet[{row, column}] = peer_cell(field);
                if (bar == std::string::npos) break;
                start = bar + 1;
                ++column;
            }
        }
        return sheet;
    }
    // The name of a converted file in the test's folder.
    std::string converted(const std::string& file, const char* suffix) {
        return path(file.substr(file.rfind('/') + 1) + suffix);
    }
    Sheet ssconvert(const std::string& file) {
        const std::string out = converted(file, ".ss.csv");
        int status = -1;
        run("ssconvert -T Gnumeric_stf:stf_csv '" + file + "' '" + out + "' 2>/dev/null", &status);
        EXPECT_EQ(status, 0) << "ssconvert " << file;
        return csv(out);
    }
    Sheet libreoffice(const std::string& file, const std::string& folder) {
        int status = -1;
        run("HOME='" + dir + "' libreoffice --headless -env:UserInstallation=file://" + dir +
                "/profile --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false' --outdir '" +
                folder + "' '" + file + "' >/dev/null 2>&1",
            &status);
        EXPECT_EQ(status, 0) << "LibreOffice " << file;
        const size_t slash = file.rfind('/'), dot = file.rfind('.');
        return csv(folder + "/" + file.substr(slash + 1, dot - slash - 1) + ".csv");
    }
    // wks2csv names the columns in a first line of its own.
    Sheet wks2csv(const std::string& file) {
        int status = -1;
        const std::string out = converted(file, ".wps.csv");
        run("wks2csv '" + file + "' > '" + out + "' 2>/dev/null", &status);
        EXPECT_EQ(status, 0) << "wks2csv " << file;
        Sheet shifted, sheet = csv(out);
        for (const auto& [at, cell] : sheet)
            if (at.first > 0) shifted[{at.first - 1, at.second}] = cell;
        return shifted;
    }
    // The workbook's sheet 1 as the peers show it.
    Sheet ours(int of) {
        Sheet sheet;
        for (int row = 1; row <= 20; ++row)
            for (int column = 0; column < 10; ++column) {
                CellRecord* c = find_cell(of, 1, row, column);
                if (!c || cell_kind(c) < CELL_NUMBER) continue;
                CellValue v{};
                get_cell_value(of, 1, row, column, &v);
                PeerCell cell;
                if (v.form == VALUE_NUMBER) {
                    cell.number = true;
                    cell.value = v.number;
                } else if (v.form == VALUE_HEAP_STRING && v.text) {
                    cell.text = v.text;
                } else if (v.form == VALUE_REPEAT_TEXT) {
                    char text[64];
                    cell.text = copy_cell_text(c, text, sizeof text);
                }
                if (v.form == VALUE_HEAP_STRING) free(v.text);
                sheet[{row - 1, column}] = cell;
            }
        return sheet;
    }
    // Every cell the same; numbers exactly or within the relative margin.
    void expect_same(const Sheet& expected, const Sheet& got, double margin, const std::string& who) {
        EXPECT_EQ(got.size(), expected.size()) << who;
        for (const auto& [at, want] : expected) {
            const auto found = got.find(at);
            const std::string where = who + " at " + cell_address_text(at.first + 1, at.second);
            if (found == got.end()) {
                ADD_FAILURE() << where << " is missing";
                continue;
            }
            const PeerCell& cell = found->second;
            EXPECT_EQ(cell.number, want.number) << where << " " << cell.text;
            if (!want.number) {
                EXPECT_EQ(cell.text, want.text) << where;
            } else if (margin == 0) {
                EXPECT_EQ(cell.value, want.value) << where;
            } else {
                EXPECT_NEAR(cell.value, want.value, margin * std::max(1.0, std::fabs(want.value))) << where;
            }
        }
    }
};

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
