// The linked-file cache on real files in a temporary folder: XVALUE,
// XVLOOKUP and XHLOOKUP reading native files, slots shared through links,
// reloads after a rewrite, the 33rd file taking the oldest slot, aging
// after full recalculations, and files that are no regular files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "eval_fixture.h"
#include "formula/file_link.h"
#include "formula/recalc.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"

namespace {

Expect Exact(double n) { return exact_result(n); }

const char* const kSample =
    "0::QLV4.0\n"
    "Sn::1/First\n"
    "Sn::2/Second\n"
    "Cn@A1::=1.5\n"
    "Cl@B1::\"a text longer than eight\"\n"
    "Cl@C1::\"short\\tx\"\n"
    "Cf@D1:vd4008000000000000:=A1*2\n"
    "Cf@E1::=A1\n"
    "Cn@A3::=1\n"
    "Cn@A4::=4\n"
    "Cn@A5::=9\n"
    "Cn@B3::=10\n"
    "Cn@B4::=40\n"
    "Cn@B5::=90\n"
    "N::B3..B3/\"single\"\n"
    "N::A3..B5/\"table\"\n"
    "Sd::2\n"
    "Cn@A1::=42\n";

struct LinkedFileTest : EvalBookTest {
    std::string dir;
    std::vector<std::string> made;

    void SetUp() override {
        EvalBookTest::SetUp();
        char pattern[] = "/tmp/qell_links_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        eval_row = 100;
        eval_column = 10;
    }
    void TearDown() override {
        EvalBookTest::TearDown();  // frees the workbook, which releases its slots
        for (auto it = made.rbegin(); it != made.rend(); ++it) unlink(it->c_str());
        EXPECT_EQ(rmdir(dir.c_str()), 0);
        for (int slot = 1; slot <= LINKED_FILE_SLOTS; ++slot) EXPECT_EQ(linked_file(slot), nullptr) << slot;
    }
    std::string path(const std::string& name) { return dir + "/" + name; }
    // Writes the text into the file in place (the inode stays), with a
    // modification time of its own.
    std::string write(const std::string& name, const std::string& text, long nanoseconds = 0) {
        std::string p = path(name);
        FILE* f = std::fopen(p.c_str(), "w");
        EXPECT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
        if (nanoseconds) {
            timespec times[2] = {{0, UTIME_OMIT}, {1700000000, nanoseconds}};
            EXPECT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
        }
        remember(p);
        return p;
    }
    void remember(const std::string& p) {
        for (const std::string& m : made)
            if (m == p) return;
        made.push_back(p);
    }
    std::string quoted(const std::string& p) { return "\"" + p + "\""; }
    int taken_slots() {
        int n = 0;
        for (int slot = 1; slot <= LINKED_FILE_SLOTS; ++slot) n += linked_file(slot) != nullptr;
        return n;
    }
};

TEST_F(LinkedFileTest, ValuesOfANativeFile) {
    std::string f = quoted(write("sample.qlv", kSample));
    check_all({
        {("=XVALUE(" + f + ",A1)").c_str(), Exact(1.5)},
        {("=XVALUE(" + f + ",B1)").c_str(), S("a text longer than eight")},
        {("=XVALUE(" + f + ",C1)").c_str(), S("short\tx")},
        {("=XVALUE(" + f + ",D1)").c_str(), Exact(3)},
        {("=XVALUE(" + f + ",E1)").c_str(), Exact(0)},   // no cached value
        {("=XVALUE(" + f + ",Z99)").c_str(), Exact(0)},
        {("=XVALUE(" + f + ",\"A1\")").c_str(), Exact(1.5)},
        {("=XVALUE(" + f + ",\"Second!A1\")").c_str(), Exact(42)},
        {("=XVALUE(" + f + ",\"single\")").c_str(), Exact(10)},
        {("=XVALUE(" + f + ",\"table\")").c_str(), Exact(0)},  // not a single cell
        {("=XVALUE(" + f + ",1)").c_str(), E(FN_ERR_IMPROP_ARG_TYPE)},
        {("=XVALUE(" + quoted(path("missing.qlv")) + ",A1)").c_str(), E(FN_ERR_X_FILE_OPEN)},
        {("=XVLOOKUP(" + f + ",5,A3..B5,1)").c_str(), Exact(40)},
        {("=XVLOOKUP(" + f + ",5,\"table\",1)").c_str(), Exact(40)},
        {("=XVLOOKUP(" + f + ",0,A3..B5,1)").c_str(), E(FN_ERR_BAD_LOOKUP)},
        {("=XVLOOKUP(" + f + ",5,A3..B5,2)").c_str(), E(FN_ERR_OFF_OUT_OF_RNG)},
        {("=XVLOOKUP(" + f + ",5,\"nowhere\",1)").c_str(), E(FN_ERR_INVALID_RNG_REF)},
        {("=XHLOOKUP(" + f + ",1,A3..B5,1)").c_str(), Exact(4)},
        {("=XHLOOKUP(" + f + ",1,A3..B5,3)").c_str(), E(FN_ERR_ROW_OUT_OF_RNG)},
    });
    EXPECT_EQ(taken_slots(), 1);
    // The named range of one cell is kept as one.
    LinkedFile* file = linked_file(1);
    ASSERT_NE(file, nullptr);
    bool single_found = false;
    for (LinkedName* n = file->names; n; n = n->next)
        if (std::string(n->name) == "single") single_found = (n->range.sheet1 & RANGE_SINGLE_CELL) != 0;
    EXPECT_TRUE(single_found);
    EXPECT_EQ(linked_sheet_number(1, "second"), 2);
}

TEST_F(LinkedFileTest, LinksShareOneSlot) {
    std::string target = write("data.qlv", kSample);
    std::string soft = path("soft.qlv"), hard = path("hard.qlv");
    ASSERT_EQ(symlink(target.c_str(), soft.c_str()), 0);
    remember(soft);
    ASSERT_EQ(link(target.c_str(), hard.c_str()), 0);
    remember(hard);
    int a = open_linked_file(book, target.c_str());
    int b = open_linked_file(book, soft.c_str());
    int c = open_linked_file(book, hard.c_str());
    std::string relative = dir.substr(dir.rfind('/') + 1) + "/data.qlv";
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir("/tmp"), 0);
    int d = open_linked_file(book, relative.c_str());
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_GT(a, 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    EXPECT_EQ(a, d);
    EXPECT_EQ(taken_slots(), 1);
}

TEST_F(LinkedFileTest, RewriteReloads) {
    std::string p = write("changing.qlv", "0::QLV4.0\nCn@A1::=1\nCn@A2::=2\n", 100);
    std::string f = quoted(p);
    check({("=XVALUE(" + f + ",A2)").c_str(), Exact(2)});
    // Rewritten in place, one nanosecond later: A1 changed, A2 gone.
    write("changing.qlv", "0::QLV4.0\nCn@A1::=7\n", 101);
    check({("=XVALUE(" + f + ",A1)").c_str(), Exact(7)});
    check({("=XVALUE(" + f + ",A2)").c_str(), Exact(0)});
    EXPECT_EQ(taken_slots(), 1);
}

TEST_F(LinkedFileTest, ThirtyThirdFileTakesTheOldestSlot) {
    std::vector<int> slots;
    for (int i = 0; i < 33; ++i) {
        std::string p = write("f" + std::to_string(i) + ".qlv",
                              "0::QLV4.0\nCn@A" + std::to_string(i + 1) + "::=" + std::to_string(i) + "\n");
        slots.push_back(open_linked_file(book, p.c_str()));
    }
    EXPECT_EQ(taken_slots(), 32);
    EXPECT_EQ(slots[32], slots[0]);
    // It holds the new file alone.
    EXPECT_EQ(find_linked_cell(slots[32], 1, 1, 0), nullptr);
    CellValue v;
    linked_cell_value(slots[32], 1, 33, 0, &v);
    EXPECT_EQ(v.form, VALUE_NUMBER);
    EXPECT_EQ(v.number, 32);
    EXPECT_EQ(linked_file(slots[32])->use_stamp, linked_use_counter());
}

TEST_F(LinkedFileTest, FullRecalculationsAgeUnusedFiles) {
    std::string a = write("a.qlv", "0::QLV4.0\nCn@A1::=5\n");
    std::string b = write("b.qlv", "0::QLV4.0\nCn@A1::=6\n");
    wb->recalc_mode = 0;    // automatic
    wb->recalc_method = 1;  // natural order: every formula is computed
    formula(1, 0, "=XVALUE(" + quoted(a) + ",A1)");
    formula(2, 0, "=XVALUE(" + quoted(b) + ",A1)");
    EXPECT_EQ(taken_slots(), 2);
    // A full recalculation keeps both and starts the stamps again at 1.
    clear_changed_ranges(book);
    recalc_workbook(book);
    EXPECT_EQ(taken_slots(), 2);
    uint32_t smallest = UINT32_MAX;
    for (int slot = 1; slot <= LINKED_FILE_SLOTS; ++slot)
        if (LinkedFile* file = linked_file(slot)) smallest = std::min(smallest, file->use_stamp);
    EXPECT_EQ(smallest, 1u);
    // Once A2 no longer reads b, the next full recalculation frees its slot.
    number(2, 0, 0);
    clear_changed_ranges(book);
    recalc_workbook(book);
    EXPECT_EQ(taken_slots(), 1);
    struct stat status;
    EXPECT_GT(find_linked_file(a.c_str(), &status), 0);
    EXPECT_EQ(find_linked_file(b.c_str(), &status), 0);
    // A recalculation that is not full neither marks nor ages.
    formula(1, 0, "=1");
    RangeRef r;
    make_cell_range(&r, 1, 1, 0, MAKE_SINGLE_CELL);
    add_changed_range(book, r);
    recalc_workbook(book);
    EXPECT_EQ(taken_slots(), 1);
}

TEST_F(LinkedFileTest, SlotsOfOtherWorkbooksStay) {
    std::string a = write("shared.qlv", "0::QLV4.0\nCn@A1::=5\n");
    int other = create_workbook();
    ASSERT_GT(other, 0);
    int slot = open_linked_file(book, a.c_str());
    EXPECT_EQ(open_linked_file(other, a.c_str()), slot);
    release_linked_file(book, slot);
    EXPECT_NE(linked_file(slot), nullptr);
    free_workbook(other);
    EXPECT_EQ(linked_file(slot), nullptr);
}

TEST_F(LinkedFileTest, NoRegularFileIsNeverOpened) {
    std::string fifo = path("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    remember(fifo);
    auto begun = std::chrono::steady_clock::now();
    check({("=XVALUE(" + quoted(fifo) + ",A1)").c_str(), E(FN_ERR_X_FILE_OPEN)});
    check({("=XVALUE(" + quoted(dir) + ",A1)").c_str(), E(FN_ERR_X_FILE_OPEN)});
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(5));
    EXPECT_EQ(taken_slots(), 0);
}

// A sheet number outside 1..3 in an S n or S d record refuses that record,
// which ends the loading: what came before it stays.
TEST_F(LinkedFileTest, SheetsOutsideOneToThreeRefuseTheRecord) {
    const struct {
        const char* bad;
    } cases[] = {{"Sd::0\n"}, {"Sd::4\n"}, {"Sd::-1\n"}, {"Sn::0/Zero\n"}, {"Sn::4/Four\n"}, {"Sn::-1/Minus\n"}};
    int n = 0;
    for (const auto& c : cases) {
        std::string p = write("sheets" + std::to_string(n++) + ".qlv",
                              std::string("0::QLV4.0\nSn::3/Third\nSd::3\nCn@A1::=7\n") + c.bad +
                                  "Sn::2/Later\nCn@B1::=8\n");
        int slot = open_linked_file(book, p.c_str());
        ASSERT_GT(slot, 0) << c.bad;
        EXPECT_NE(find_linked_cell(slot, 3, 1, 0), nullptr) << c.bad;
        EXPECT_EQ(linked_sheet_number(slot, "Third"), 3) << c.bad;
        EXPECT_EQ(find_linked_cell(slot, 3, 1, 1), nullptr) << c.bad;
        EXPECT_EQ(linked_sheet_number(slot, "Later"), 0) << c.bad;
        release_linked_file(book, slot);
    }
    // A file that is no native file leaves its slot empty.
    std::string junk = write("junk.qlv", "not a workbook\n");
    int empty = open_linked_file(book, junk.c_str());
    ASSERT_GT(empty, 0);
    EXPECT_EQ(find_linked_cell(empty, 1, 1, 0), nullptr);
}

// An S n name of any length is read up to its first blank and kept to the
// length of a record's string.
TEST_F(LinkedFileTest, LongSheetNamesAreCutAtTheirBound) {
    const std::string name(10000, 'n');
    // The record goes over three physical lines, as the writer breaks it.
    std::string record = "Sn::1/" + name.substr(0, 4000) + "\\\n " + name.substr(4000, 4000) + "\\\n " +
                         name.substr(8000) + " rest\n";
    std::string p = write("long.qlv", "0::QLV4.0\n" + record + "Sn::2/Two words\nCn@A1::=3\n");
    int slot = open_linked_file(book, p.c_str());
    ASSERT_GT(slot, 0);
    const LinkedFile* file = linked_file(slot);
    ASSERT_NE(file, nullptr);
    ASSERT_GE(file->sheet_name_count, 2);
    EXPECT_EQ(std::string(file->sheet_names[0]), name.substr(0, 4095));
    EXPECT_STREQ(file->sheet_names[1], "Two");
    EXPECT_NE(find_linked_cell(slot, 1, 1, 0), nullptr);
}

// A file with the character-set comment holds a sheet name that could not
// stand as it is in quotes, decoded; in an earlier file quotes are part of
// the name.
TEST_F(LinkedFileTest, QuotedSheetNamesAreDecodedInFilesOfThisVersion) {
    const std::string records = "Sn::1/\"Ends\\\\\"\nSn::2/\"Tab\\tcut\"\nCn@A1::=3\n";
    const struct {
        const char* head;
        const char* first;
        const char* second;
    } cases[] = {
        {"0::QLV4.0\n# Creator: Qell 4.0.6\n# Character set: ISO-8859-1\n", "Ends\\", "Tab"},
        {"0::QLV4.0\n# Creator: Qell 4.0.6\n", "\"Ends\\\\\"", "\"Tab\\tcut\""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        std::string p = write("quoted" + std::to_string(++n) + ".qlv", c.head + records);
        int slot = open_linked_file(book, p.c_str());
        ASSERT_GT(slot, 0);
        const LinkedFile* file = linked_file(slot);
        ASSERT_NE(file, nullptr);
        ASSERT_GE(file->sheet_name_count, 2);
        EXPECT_STREQ(file->sheet_names[0], c.first);
        EXPECT_STREQ(file->sheet_names[1], c.second);
    }
}

// A record the reader refuses ends the loading: what was stored before it
// stays, and the functions read it. Only a file that cannot be found gives
// the open error.
TEST_F(LinkedFileTest, ARefusedRecordKeepsWhatWasReadBeforeIt) {
    const std::string file = write("bad.ql4", "0::QLV4.0\nSn::2/Two\nCn@A1::=5\nCn@A3::=1\nCn@B3::=10\n"
                                              "Cn@B!A1::=99\nCn@A2::=7\n");
    std::string bad = quoted(file);
    // The report names the file and what is wrong with the line.
    testing::internal::CaptureStderr();
    check({("=XVALUE(" + bad + ",A1)").c_str(), Exact(5)});
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find("line 6 - " + std::string(message_text(QL3_SHEET_IN_CELL_ID)) + " B!A1 (" + file + ")"),
              std::string::npos)
        << reported;
    check_all({
        {("=XVALUE(" + bad + ",A1)").c_str(), Exact(5)},
        {("=XVALUE(" + bad + ",\"A1\")").c_str(), Exact(5)},
        {("=XVLOOKUP(" + bad + ",1,A3..B3,1)").c_str(), Exact(10)},
        {("=XVALUE(" + bad + ",A2)").c_str(), Exact(0)},  // after the refused record
    });
}

// A file that is no native workbook (text, CSV, binary bytes, an Excel or a
// Lotus file) leaves its slot empty: the reader reports it, and the
// functions find nothing in it; written over with a workbook it reads.
TEST_F(LinkedFileTest, FileThatIsNoWorkbookLeavesItsSlotEmpty) {
    const std::string data = std::string(QELL_SOURCE_DIR) + "/tests/fileio/data/";
    const struct {
        std::string file;
    } cases[] = {
        {write("junk.qlv", "not a workbook\n")},
        {write("table.csv", "Name,Value\n1,5\n4,40\n")},
        {write("bytes.bin", std::string("\x01\x02\xff\xfe binary\x7f\n", 13))},
        {data + "xls/gnumeric_small.xls"},
        {data + "formulas.wk1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        set_quiet_error_reporting(1);
        const std::string f = quoted(c.file);
        check_all({
            {("=XVALUE(" + f + ",A1)").c_str(), Exact(0)},
            {("=XVALUE(" + f + ",\"A1\")").c_str(), Exact(0)},
            {("=XVLOOKUP(" + f + ",1,A1..B5,1)").c_str(), Exact(0)},  // empty cells, as in a file without them
            {("=XHLOOKUP(" + f + ",1,A1..B5,1)").c_str(), Exact(0)},
        });
        EXPECT_TRUE(error_was_reported());
        set_quiet_error_reporting(0);
    }
    std::string junk = quoted(path("junk.qlv"));
    write("junk.qlv", kSample, 5);
    check({("=XVALUE(" + junk + ",A1)").c_str(), Exact(1.5)});
}

}  // namespace
