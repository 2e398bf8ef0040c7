// What the Lotus exchange tests share: the peers' readings of a file
// (SheetJS through the xlsx package, ssconvert, LibreOffice and wks2csv) as
// cells by row and column, the workbook's own cells in the same form, and
// the comparison of the two.
#pragma once
#include "tests/fileio/exchange_fixture.h"

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "formula/builtin_registry.h"
#include "model/cell_text.h"
#include "model/qlalloc.h"
#include "model/range_util.h"


// A cell as a peer shows it: a number or a text.
struct PeerCell {
    bool number = false;
    double value = 0;
    std::string text;
};
using Sheet = std::map<std::pair<int, int>, PeerCell>;  // (row, column) from 0

// What the program's cell holds in the peers' terms: a number, a text, or
// "#ERR" for an error.
inline PeerCell program_cell(int workbook, int sheet, int row, int column) {
    PeerCell cell;
    CellValue v{};
    if (!get_cell_value(workbook, sheet, row, column, &v)) return cell;
    if (v.form == VALUE_NUMBER) {
        cell.number = true;
        cell.value = v.number;
    } else if (v.form == VALUE_HEAP_STRING || v.form == VALUE_INLINE_STRING) {
        cell.text = v.text ? v.text : "";
        QLfree(v.text);
    } else {
        cell.text = "#ERR";
    }
    return cell;
}

// A peer's value in the program's terms: TRUE and FALSE are 1 and 0, its
// errors (#VALUE! and the like) "#ERR".
inline PeerCell in_program_terms(PeerCell cell) {
    if (!cell.number && (cell.text == "TRUE" || cell.text == "FALSE")) {
        cell.number = true;
        cell.value = cell.text == "TRUE" ? 1 : 0;
        cell.text.clear();
    } else if (!cell.number && !cell.text.empty() && cell.text[0] == '#') {
        cell.text = "#ERR";
    }
    return cell;
}

inline PeerCell peer_cell(const std::string& field) {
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

struct LotusPeerTest : ExchangeTest {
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
    // SheetJS's cells of a sheet of the file (0 the first; "A1|n|value"
    // lines).
    Sheet sheetjs(const std::string& file, int sheet_index = 0) {
        int status = -1;
        const std::string out = run("NODE_PATH='" QELL_BINARY_DIR "/peers/node_modules' node '" QELL_SOURCE_DIR
                                    "/tests/fileio/peer_lotus.js' cells '" + file + "' " +
                                        std::to_string(sheet_index) + " 2>/dev/null",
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
    // SheetJS's names of the file's sheets.
    std::vector<std::string> sheetjs_names(const std::string& file) {
        int status = -1;
        const std::string out = run("NODE_PATH='" QELL_BINARY_DIR "/peers/node_modules' node '" QELL_SOURCE_DIR
                                    "/tests/fileio/peer_lotus.js' sheets '" + file + "' 2>/dev/null",
                                    &status);
        EXPECT_EQ(status, 0) << "SheetJS reading " << file;
        std::vector<std::string> names;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) names.push_back(line);
        return names;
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
    // The first sheet as ssconvert reads it (with the importer given, when
    // one is).
    Sheet ssconvert(const std::string& file, const std::string& importer = "") {
        const std::string out = converted(file, ".ss.csv");
        int status = -1;
        run("ssconvert " + (importer.empty() ? "" : "-I " + importer + " ") + "-T Gnumeric_stf:stf_csv '" + file +
                "' '" + out + "' 2>/dev/null",
            &status);
        EXPECT_EQ(status, 0) << "ssconvert " << file;
        return csv(out);
    }
    // The first sheet with the values Gnumeric computes for its formulas
    // (ssconvert --recalc through its Lotus importer).
    Sheet gnumeric_values(const std::string& file) {
        const std::string out = converted(file, ".values.csv");
        int status = -1;
        run("ssconvert --recalc -I Gnumeric_lotus:lotus -T Gnumeric_stf:stf_csv '" + file + "' '" + out +
                "' 2>/dev/null",
            &status);
        EXPECT_EQ(status, 0) << "ssconvert --recalc " << file;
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
    // A sheet of the workbook as the peers show it.
    Sheet ours(int of, int sheet_number = 1) {
        Sheet sheet;
        for (int row = 1; row <= 20; ++row)
            for (int column = 0; column < 10; ++column) {
                CellRecord* c = find_cell(of, sheet_number, row, column);
                if (!c || cell_kind(c) < CELL_NUMBER) continue;
                CellValue v{};
                get_cell_value(of, sheet_number, row, column, &v);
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
    // A copy of a WK3 file with Release 4's version word: Gnumeric decodes
    // the formulas of no file of an earlier version (it takes the file for
    // text), and Release 4's formula code is the same.
    std::string release4_copy(const std::string& file) {
        std::string bytes = read_file_text(file);
        EXPECT_GE(bytes.size(), 6u);
        bytes[4] = 0x02;  // 0x1002
        bytes[5] = 0x10;
        const std::string copy = converted(file, ".release4.wk3");
        write_file_text(copy, bytes);
        return copy;
    }
    // The cells without negative numbers: SheetJS 0.18.5 reads a negative
    // 10-byte real of a WK3 file 65536 times too large.
    static Sheet without_negatives(Sheet sheet) {
        for (auto it = sheet.begin(); it != sheet.end();)
            it = it->second.number && it->second.value < 0 ? sheet.erase(it) : std::next(it);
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

// Lotus formulas computed here and by the peers: the built-in functions
// installed, the workbook in Lotus mode, and the workbooks a test makes
// freed after it.
struct LotusFormulaTest : LotusPeerTest {
    std::vector<int> books;
    void SetUp() override {
        LotusPeerTest::SetUp();
        install_builtin_entries();
        wb->lotus_mode = 1;
    }
    void TearDown() override {
        for (int b : books) free_workbook(b);
        LotusPeerTest::TearDown();
    }
};

