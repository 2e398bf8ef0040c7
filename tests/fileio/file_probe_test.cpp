// File type probing: the type of a name's extension, and the directory,
// readable and writable bits of real files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fileio/file_probe.h"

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

class ProbeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qell-probe-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        for (const std::string& path : made) {
            chmod(path.c_str(), 0600);
            unlink(path.c_str());
        }
        rmdir(dir.c_str());
    }
    std::string make_file(const char* name, const char* contents, mode_t mode) {
        std::string path = dir + "/" + name;
        FILE* file = fopen(path.c_str(), "w");
        EXPECT_NE(file, nullptr);
        if (file) {
            fputs(contents, file);
            fclose(file);
        }
        chmod(path.c_str(), mode);
        made.push_back(path);
        return path;
    }
    std::string dir;
    std::vector<std::string> made;
};

TEST_F(ProbeFileTest, MissingPathGivesNothing) {
    std::string path = dir + "/absent.ql4";
    EXPECT_EQ(probe_file(path.c_str(), FILE_READABLE | FILE_WRITABLE | FILE_NATIVE), 0);
    EXPECT_EQ(probe_file(nullptr, FILE_READABLE), 0);
}

TEST_F(ProbeFileTest, DirectoryBits) {
    const char* path = dir.c_str();
    EXPECT_EQ(probe_file(path, 0), FILE_IS_DIRECTORY);
    EXPECT_EQ(probe_file(path, FILE_READABLE), FILE_IS_DIRECTORY | FILE_READABLE);
    // A directory never opens for writing, and its contents are not tested.
    EXPECT_EQ(probe_file(path, FILE_WRITABLE), FILE_IS_DIRECTORY);
    EXPECT_EQ(probe_file(path, FILE_NATIVE | FILE_XLS), FILE_IS_DIRECTORY | FILE_READABLE);
}

TEST_F(ProbeFileTest, WritableFile) {
    std::string path = make_file("plain.txt", "some text\n", 0644);
    EXPECT_EQ(probe_file(path.c_str(), FILE_WRITABLE), FILE_WRITABLE);
    EXPECT_EQ(probe_file(path.c_str(), FILE_READABLE | FILE_WRITABLE), FILE_READABLE | FILE_WRITABLE);
    EXPECT_EQ(probe_file(path.c_str(), 0), 0);
    // Asking for a content bit tests readability too; text is no workbook.
    EXPECT_EQ(probe_file(path.c_str(), FILE_NATIVE | FILE_NATIVE_SHEET), FILE_READABLE);
    // Probing for writing leaves the contents alone.
    FILE* file = fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    char line[32] = {};
    ASSERT_NE(fgets(line, sizeof line, file), nullptr);
    fclose(file);
    EXPECT_STREQ(line, "some text\n");
}

TEST_F(ProbeFileTest, UnreadableFile) {
    if (geteuid() == 0) GTEST_SKIP() << "file modes do not stop root";
    std::string path = make_file("locked.ql4", "0::QLV4.0\n", 0000);
    EXPECT_EQ(probe_file(path.c_str(), FILE_NATIVE), 0);
    EXPECT_EQ(probe_file(path.c_str(), FILE_READABLE | FILE_WRITABLE), 0);
    std::string read_only = make_file("read_only.ql4", "x\n", 0444);
    EXPECT_EQ(probe_file(read_only.c_str(), FILE_READABLE | FILE_WRITABLE), FILE_READABLE);
}

TEST_F(ProbeFileTest, FifoDoesNotHoldTheProbeUp) {
    std::string path = dir + "/pipe";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    made.push_back(path);
    // Nobody reads or writes the other end: the probe must still return.
    int found = probe_file(path.c_str(), FILE_READABLE | FILE_WRITABLE);
    EXPECT_EQ(found & FILE_IS_DIRECTORY, 0);
    EXPECT_EQ(found & FILE_WRITABLE, 0);
}

}  // namespace

namespace {

TEST_F(ProbeFileTest, NativeFilesByTheirHeader) {
    const int native = FILE_NATIVE | FILE_NATIVE_SHEET;
    // Either variant answers both bits: the header does not tell them apart.
    for (const char* header : {"0::QLV4.0\n", "0::QL4.1\nX::A1\n"}) {
        std::string path = make_file("book.dat", header, 0644);
        EXPECT_EQ(probe_file(path.c_str(), native), FILE_READABLE | native) << header;
        EXPECT_EQ(probe_file(path.c_str(), FILE_NATIVE), FILE_READABLE | FILE_NATIVE) << header;
    }
    std::string text = make_file("text.ql4", "1::QL4.1\n", 0644);
    EXPECT_EQ(probe_file(text.c_str(), native), FILE_READABLE);
    std::string empty = make_file("empty.ql4", "", 0644);
    EXPECT_EQ(probe_file(empty.c_str(), native), FILE_READABLE);
    // The foreign formats are not recognised yet.
    std::string book = make_file("book2.ql4", "0::QLV4.0\n", 0644);
    EXPECT_EQ(probe_file(book.c_str(), FILE_XLS | FILE_WK3 | FILE_LEGACY), FILE_READABLE);
    // A FIFO is never read as a workbook.
    std::string fifo = dir + "/pipe.ql4";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    made.push_back(fifo);
    EXPECT_EQ(probe_file(fifo.c_str(), native | FILE_READABLE | FILE_WRITABLE), 0);
}

}  // namespace
