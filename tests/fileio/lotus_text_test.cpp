// Texts of Lotus files (WK1, WKS, WK3) are taken as ISO 8859-1: converted
// into the character set on reading and back on writing, "?" for what the
// other side cannot hold (one report a file); peers read the letters we
// write.
#include "tests/fileio/lotus_peers.h"

#include <functional>
#include <string>

#include "fileio/wk1_file.h"
#include "fileio/wk3_file.h"
#include "model/qlstring.h"
#include "model/range_name.h"

namespace {

struct LotusTextTest : LotusPeerTest {
    void TearDown() override {
        select_charset(1);
        LotusPeerTest::TearDown();
    }
    // The reports of replaced characters the call gives (on standard error:
    // there is no window).
    int replacement_reports(const std::function<void()>& call) {
        set_quiet_error_reporting(0);
        ::testing::internal::CaptureStderr();
        call();
        const std::string err = ::testing::internal::GetCapturedStderr();
        set_quiet_error_reporting(1);
        int count = 0;
        for (size_t at = err.find("CHARSET_REPLACED"); at != std::string::npos;
             at = err.find("CHARSET_REPLACED", at + 1))
            ++count;
        return count;
    }
    std::string label_at(int of, int sheet, int row, int column) {
        CellRecord* c = find_cell(of, sheet, row, column);
        char text[256];
        return c ? copy_cell_text(c, text, sizeof text) : "";
    }
};

using Writer = int (*)(int, const char*);
int write_wk1(int workbook, const char* file) { return write_wk1_file(workbook, file, 1); }
int read_wk1(int workbook, const char* file) { return read_wk1_file(workbook, file); }

TEST_F(LotusTextTest, LettersGoOutAndComeInAsLatin1) {
    const struct {
        const char* name;
        Writer write, read;
    } kinds[] = {{"t.wk1", write_wk1, read_wk1}, {"t.wks", write_wk1, read_wk1}, {"t.wk3", write_wk3_file, read_wk3_file}};
    const struct {
        int charset;
        const char* label;  // in the set
        const char* bytes;  // in the file
        const char* back;   // read again
        int reports;
    } cases[] = {
        {1, "Z\xfcrich \xe6", "Z\xfcrich \xe6", "Z\xfcrich \xe6", 0},
        // Latin-2: ä and é are in both sets, č and Ł are not in Latin-1.
        {2, "\xe4\xe9 \xe8\xa3", "\xe4\xe9 ??", "\xe4\xe9 ??", 1},
        {5, "\xbc\xd8\xe0", "???", "???", 1},
    };
    for (const auto& k : kinds) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(k.name) + " in set " + std::to_string(c.charset));
            select_charset(c.charset);
            const int out = create_workbook();
            ASSERT_TRUE(set_cell_text(out, 1, 1, 0, c.label, nullptr));
            const std::string file = path(k.name);
            EXPECT_EQ(replacement_reports([&] { k.write(out, file.c_str()); }), c.reports);
            free_workbook(out);
            EXPECT_NE(read_file_text(file).find(c.bytes), std::string::npos) << "the file holds Latin-1";
            const int in = create_workbook();
            EXPECT_EQ(replacement_reports([&] { k.read(in, file.c_str()); }), 0);
            EXPECT_EQ(label_at(in, 1, 1, 0), c.back);
            free_workbook(in);
        }
    }
}

TEST_F(LotusTextTest, Latin1LettersOfAFileComeIntoTheSet) {
    // Written under Latin-1: the label and a range name hold è (E8), which
    // Latin-2 has not.
    const int out = create_workbook();
    ASSERT_TRUE(set_cell_text(out, 1, 1, 0, "cr\xe8me \xe4", nullptr));
    RangeRef range;
    ASSERT_TRUE(parse_range(out, "B1", 1, &range));
    ASSERT_TRUE(define_range_name(out, "pr\xe8s", range));
    ASSERT_EQ(write_wk1_file(out, path("latin1.wk1").c_str(), 1), 1);
    free_workbook(out);

    select_charset(2);
    const int in = create_workbook();
    EXPECT_EQ(replacement_reports([&] { read_wk1_file(in, path("latin1.wk1").c_str()); }), 1) << "one a file";
    EXPECT_EQ(label_at(in, 1, 1, 0), "cr?me \xe4");
    RangeRef found;
    EXPECT_NE(find_range_name(in, "pr?s", &found), nullptr);
    free_workbook(in);
}

// SheetJS reads Lotus texts as ISO 8859-1 too (Gnumeric takes them as code
// page 850).
TEST_F(LotusTextTest, PeersReadOurLetters) {
    ASSERT_TRUE(set_cell_text(book, 1, 1, 0, "Z\xfcrich", nullptr));
    ASSERT_TRUE(set_cell_text(book, 1, 2, 0, "\xc6r\xf8 caf\xe9", nullptr));
    // The peers print UTF-8.
    Sheet expected;
    expected[{0, 0}].text = "Z\xc3\xbcrich";
    expected[{1, 0}].text = "\xc3\x86r\xc3\xb8 caf\xc3\xa9";
    ASSERT_EQ(write_wk1_file(book, path("letters.wk1").c_str(), 1), 1);
    expect_same(expected, sheetjs(path("letters.wk1")), 0, "SheetJS");
}

}  // namespace
