// File type probing: the type of a name's extension, and what a file is by
// its status, its permissions and its contents, for files of every type
// written here, by peers and by hand.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fileio/file_probe.h"
#include "fileio/native_writer.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "tests/support/file_text.h"
#include "tests/support/program_runner.h"

namespace {

TEST(FileTypeOfName, ExtensionsInAnyCase) {
    const struct {
        const char* name;
        int type;
    } cases[] = {
        {"book.ql4", FILE_NATIVE},       {"BOOK.QL4", FILE_NATIVE},      {"/home/u/a.Ql4", FILE_NATIVE},
        {"sheet.ql3", FILE_NATIVE_SHEET}, {"sheet.qL3", FILE_NATIVE_SHEET},
        {"old.ql", FILE_LEGACY},         {"OLD.QL", FILE_LEGACY},
        {"lotus.wks", FILE_WKS},         {"LOTUS.WkS", FILE_WKS},
        {"lotus.wk1", FILE_WK1},         {"LOTUS.WK1", FILE_WK1},
        {"excel.xls", FILE_XLS},         {"EXCEL.XLS", FILE_XLS},        {"excel.Xls", FILE_XLS},
        {"three.wk3", FILE_WK3},         {"THREE.wK3", FILE_WK3},
        {".ql4", FILE_NATIVE},
        // Names that only contain an extension elsewhere.
        {"excel.xls.bak", 0},            {"book.ql4~", 0},               {"dir.ql4/notes", 0},
        {"xls", 0},                      {"bookxls", 0},                 {"book.ql5", 0},
        {"a.qll", 0},                    {"a.wk", 0},                    {"a.fm3", 0},
        {"a.ql4 ", 0},                   {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(file_type_of_name(c.name), c.type) << '"' << c.name << '"';
    EXPECT_EQ(file_type_of_name(nullptr), 0);
}

// Records framed as Lotus worksheets and WK3 files frame them.
std::string record(unsigned opcode, const std::string& body) {
    std::string out;
    for (unsigned word : {opcode, static_cast<unsigned>(body.size())}) {
        out.push_back(static_cast<char>(word & 0xff));
        out.push_back(static_cast<char>(word >> 8));
    }
    return out + body;
}
std::string words(std::initializer_list<unsigned> values) {
    std::string out;
    for (unsigned word : values) {
        out.push_back(static_cast<char>(word & 0xff));
        out.push_back(static_cast<char>(word >> 8));
    }
    return out;
}
std::string number_body(double value) {
    std::string body = std::string(1, '\xff') + words({0, 0});
    char bytes[sizeof value];
    memcpy(bytes, &value, sizeof value);
    return body + std::string(bytes, sizeof bytes);
}
// A worksheet of the version (0x0406 WK1, 0x0404 WKS) with the number 42.5
// in A1 and the label "hello" in A2.
std::string lotus_file(unsigned version) {
    return record(0, words({version})) + record(6, words({0, 0, 0, 1})) + record(14, number_body(42.5)) +
           record(15, std::string(1, '\xff') + words({0, 1}) + "'hello" + std::string(1, '\0')) + record(1, "");
}
// A WK3 file: its beginning of file (version 0x1000, 4) and a number cell 3.
std::string wk3_file() {
    const std::string real3 = std::string("\0\0\0\0\0\0\0\xc0\x00\x40", 10);
    return record(0, words({0x1000, 4}) + std::string(22, '\0')) + record(23, words({0, 0}) + real3) +
           record(1, "");
}

class ProbeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qell-probe-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // Other users may look into the folder (a child dropped to nobody).
        chmod(dir.c_str(), 0755);
    }
    void TearDown() override {
        std::string command = "rm -rf '" + dir + "'";
        if (system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir;
    }
    std::string make_file(const std::string& name, const std::string& contents, mode_t mode = 0644) {
        std::string path = dir + "/" + name;
        write_file_text(path, contents);
        chmod(path.c_str(), mode);
        return path;
    }
    std::string dir;
};

// The probe's answer computed in a child process, within the time limit (-1
// when the child did not answer in time or failed). With drop, the child
// runs as nobody when the tests run as root.
int probe_in_child(const std::string& path, int wanted, bool drop, int seconds = 10) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return -1;
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(pipe_ends[0]);
        if (drop && geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        int found = probe_file(path.c_str(), wanted);
        ssize_t written = write(pipe_ends[1], &found, sizeof found);
        _exit(written == sizeof found ? 0 : 3);
    }
    close(pipe_ends[1]);
    int found = -1;
    pollfd ready = {pipe_ends[0], POLLIN, 0};
    if (pid > 0 && poll(&ready, 1, seconds * 1000) == 1 && read(pipe_ends[0], &found, sizeof found) != sizeof found)
        found = -1;
    close(pipe_ends[0]);
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return found;
}

constexpr int ALL_FORMATS = FILE_NATIVE | FILE_NATIVE_SHEET | FILE_LEGACY | FILE_WKS | FILE_WK1 | FILE_XLS | FILE_WK3;

// What a file of the kind answers to one mask: readable when anything of
// the file is asked, writable when asked, and its content bits as each
// format's test gives them.
int expected_bits(int kind, int wanted) {
    int found = 0;
    if (wanted & (FILE_READABLE | ALL_FORMATS)) found |= FILE_READABLE;
    if (wanted & FILE_WRITABLE) found |= FILE_WRITABLE;
    if (kind & (FILE_NATIVE | FILE_NATIVE_SHEET)) found |= wanted & (FILE_NATIVE | FILE_NATIVE_SHEET);
    if (kind & (FILE_WKS | FILE_WK1) && wanted & (FILE_WKS | FILE_WK1)) found |= kind;
    if (kind & (FILE_LEGACY | FILE_WK3 | FILE_XLS)) found |= kind & wanted;
    if (kind & FILE_XLS_MULTI_SHEET && wanted & FILE_XLS) found |= FILE_XLS_MULTI_SHEET;
    return found;
}

TEST_F(ProbeFileTest, FilesOfEveryTypeAgainstEveryMask) {
    const int book = create_workbook();
    set_cell_number(book, 1, 1, 0, 5.0, nullptr);
    ASSERT_EQ(write_native_file(book, (dir + "/written.ql4").c_str(), 6, 0), 1);
    ASSERT_EQ(write_native_file(book, (dir + "/written.ql3").c_str(), 3, 1), 1);
    free_workbook(book);
    const std::string rich = std::string(QELL_SOURCE_DIR) + "/tests/fileio/data/rich.ql4";
    const struct {
        std::string path;
        int kind;
    } files[] = {
        {dir + "/written.ql4", FILE_NATIVE},
        {dir + "/written.ql3", FILE_NATIVE_SHEET},
        {rich, FILE_NATIVE},
        // The contents decide, not the name.
        {make_file("native.xls.bak", read_file_text(dir + "/written.ql4")), FILE_NATIVE},
        {make_file("old.ql", "QL v2.3\nD:g:2:9:1:0:0:0\n1:0:1:0\n"), FILE_LEGACY},
        {make_file("old.txt", "QL v3.1\n"), FILE_LEGACY},
        {make_file("lotus.wk1", lotus_file(0x0406)), FILE_WK1},
        {make_file("lotus.wks", lotus_file(0x0404)), FILE_WKS},
        {make_file("lotus.ql4", lotus_file(0x0406)), FILE_WK1},
        {make_file("three.wk3", wk3_file()), FILE_WK3},
        {make_file("plain.txt", "QL version 2\n1,2,3\n"), 0},
        {make_file("short.wk1", std::string("\0\0\2\0\6", 5)), 0},
        {make_file("other.wk1", record(0, words({0x0405}))), 0},
        {make_file("empty.ql4", ""), 0},
    };
    std::vector<int> masks = {FILE_READABLE, FILE_READABLE | FILE_WRITABLE, ALL_FORMATS,
                              ALL_FORMATS | FILE_READABLE | FILE_WRITABLE, FILE_NATIVE | FILE_NATIVE_SHEET};
    for (int bit = FILE_NATIVE; bit <= FILE_WK3; bit <<= 1) masks.push_back(bit);
    for (const auto& file : files)
        for (int mask : masks)
            EXPECT_EQ(probe_file(file.path.c_str(), mask), expected_bits(file.kind, mask))
                << file.path << " mask 0x" << std::hex << mask;
}

TEST_F(ProbeFileTest, LotusFilesMadeHereAreReadByAPeer) {
    const struct {
        const char* name;
        unsigned version;
        const char* cells;
    } cases[] = {{"peer.wk1", 0x0406, "42.5\nhello\n"}, {"peer.wks", 0x0404, "42.5\nhello\n"}};
    for (const auto& c : cases) {
        std::string file = make_file(c.name, lotus_file(c.version));
        std::string csv = dir + "/" + c.name + ".csv";
        ProgramRun run = run_command({"ssconvert", file, csv});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_file_text(csv), c.cells) << c.name;
    }
}

// Excel workbooks written by a peer (ssconvert, Excel 5.0/95: BIFF5 in a
// compound document): sheets are counted only in workbooks that list them.
TEST_F(ProbeFileTest, ExcelWorkbooksOfAPeerAndTheirSheetCount) {
    const std::string data = std::string(QELL_SOURCE_DIR) + "/tests/fileio/data/xls/";
    const struct {
        std::string path;
        int kind;
    } files[] = {{data + "gnumeric_small.xls", FILE_XLS},
                 {data + "gnumeric_three.xls", FILE_XLS | FILE_XLS_MULTI_SHEET},
                 {data + "sheetjs_biff5.xls", FILE_XLS | FILE_XLS_MULTI_SHEET}};
    for (const auto& file : files)
        for (int mask : {static_cast<int>(FILE_XLS), ALL_FORMATS, static_cast<int>(FILE_READABLE)})
            EXPECT_EQ(probe_file(file.path.c_str(), mask), expected_bits(file.kind, mask)) << file.path << mask;
}

TEST_F(ProbeFileTest, MissingPathGivesNothing) {
    std::string path = dir + "/absent.ql4";
    EXPECT_EQ(probe_file(path.c_str(), FILE_READABLE | FILE_WRITABLE | FILE_NATIVE), 0);
    EXPECT_EQ(probe_file(nullptr, FILE_READABLE), 0);
}

TEST_F(ProbeFileTest, DirectoryBits) {
    const char* path = dir.c_str();
    EXPECT_EQ(probe_file(path, 0), FILE_IS_DIRECTORY);
    EXPECT_EQ(probe_file(path, FILE_READABLE), FILE_IS_DIRECTORY | FILE_READABLE);
    // A directory is never written as a file, and its contents are not tested.
    EXPECT_EQ(probe_file(path, FILE_WRITABLE), FILE_IS_DIRECTORY);
    EXPECT_EQ(probe_file(path, ALL_FORMATS), FILE_IS_DIRECTORY | FILE_READABLE);
}

TEST_F(ProbeFileTest, ProbingForWritingLeavesTheContents) {
    std::string path = make_file("plain.txt", "some text\n");
    EXPECT_EQ(probe_file(path.c_str(), FILE_WRITABLE), FILE_WRITABLE);
    EXPECT_EQ(probe_file(path.c_str(), 0), 0);
    EXPECT_EQ(read_file_text(path), "some text\n");
}

// Permissions as a user without privileges sees them (the tests may run as
// root, which every mode lets through).
TEST_F(ProbeFileTest, PermissionsOfAnotherUser) {
    const std::string native = "0::QLV4.0\n";
    const struct {
        const char* name;
        mode_t mode;
        int wanted;
        int found;
    } cases[] = {
        {"locked.ql4", 0000, FILE_NATIVE, 0},
        {"locked2.ql4", 0000, FILE_READABLE | FILE_WRITABLE | ALL_FORMATS, 0},
        {"read_only.ql4", 0444, FILE_READABLE | FILE_WRITABLE | FILE_NATIVE, FILE_READABLE | FILE_NATIVE},
        {"write_only.ql4", 0222, FILE_READABLE | FILE_WRITABLE | FILE_NATIVE, FILE_WRITABLE},
        {"open.ql4", 0666, FILE_READABLE | FILE_WRITABLE, FILE_READABLE | FILE_WRITABLE},
    };
    for (const auto& c : cases) {
        std::string path = make_file(c.name, native, c.mode);
        EXPECT_EQ(probe_in_child(path, c.wanted, true), c.found) << c.name;
    }
}

// A FIFO is answered at once, from its permissions, whoever holds its other
// end (here nobody): its contents are never read.
TEST_F(ProbeFileTest, FifoIsAnsweredAtOnce) {
    std::string path = dir + "/pipe.ql4";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(probe_in_child(path, FILE_READABLE | FILE_WRITABLE | ALL_FORMATS, false),
              FILE_READABLE | FILE_WRITABLE);
    EXPECT_EQ(probe_in_child(path, FILE_NATIVE, false), FILE_READABLE);
}

}  // namespace
