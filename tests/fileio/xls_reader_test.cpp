// The Excel reader on files of the peers and on BIFF files built byte by
// byte: every cell as xlrd reads it, formula texts, attributes, sheets,
// names, views, the refusals and what they leave.
#include "tests/fileio/xls_fixture.h"

#include "fileio/biff_tables.h"
#include "fileio/xls_reader.h"
#include "fileio/file_locale.h"
#include "window/motif-util.h"

namespace {

struct XlsReaderTest : XlsTest {
    std::vector<int> books;
    void TearDown() override {
        for (int b : books) free_workbook(b);
        XlsTest::TearDown();
    }
    int fresh() {
        const int b = create_workbook();
        books.push_back(b);
        return b;
    }
};

TEST_F(XlsReaderTest, Explore) {
    for (const char* name : {"gnumeric_small.xls", "gnumeric_three.xls", "sheetjs_biff5.xls"}) {
        const int b = fresh();
        const int result = Xlsread(b, data(name).c_str(), 0);
        printf("== %s %d msg %d\n", name, result, last_reported_message());
        Cells ours = our_cells(b), theirs = peer_cells(data(name));
        for (const auto& [p, s] : theirs) {
            auto it = ours.find(p);
            printf("%d %d %d peer %c %s %.15g | ", std::get<0>(p), std::get<1>(p), std::get<2>(p), s.kind, s.text.c_str(), s.number);
            if (it == ours.end()) printf("MISSING\n");
            else printf("ours %c %s %.15g  %s\n", it->second.kind, it->second.text.c_str(), it->second.number,
                        formula_at(std::get<0>(p), std::get<1>(p), std::get<2>(p), b).c_str());
        }
        for (const auto& [p, s] : ours) if (!theirs.count(p)) printf("EXTRA %d %d %d\n", std::get<0>(p), std::get<1>(p), std::get<2>(p));
    }
}

}  // namespace
namespace {
TEST_F(XlsReaderTest, ExploreSyntax) {
    const int b = fresh();
    ensure_sheet_count(b, 3);
    set_sheet_name(b, 2, "Data");
    SavedLocale saved;
    enter_c_locale(b, &saved);
    workbook_by_number(b)->lotus_mode = 1;
    printf("naming %d periods %d\n", workbook_by_number(b)->sheet_naming, workbook_by_number(b)->allow_named_range_period);
    for (const char* t : {"=B.B2*2", "=\"B\".B2*2", "=B.B2..B.B4", "=\"Data\".B2", "=$B.B2"}) {
        int ok = set_cell_formula(b, 1, 1, 0, 1, t, nullptr, nullptr);
        printf("%s -> %d %s\n", t, ok, ok ? formula_at(1, 1, 0, b).c_str() : "");
    }
    leave_c_locale(b, &saved);
}
}
