// The texts of native files are the character set's bytes: files and cell
// files written by earlier versions under a UTF-8 locale (their bytes beyond
// ASCII all well-formed UTF-8) are read as UTF-8 and converted, every kind
// of text the same way; what the set cannot hold becomes "?" with one
// report; any other file is taken as it stands.
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <string>

#include "charts/graph_desc.h"
#include "fileio/cells_text.h"
#include "fileio/native_reader.h"
#include "fileio/native_writer.h"
#include "fileio/wk1_file.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/range_name.h"
#include "model/scan.h"
#include "model/text_encoding.h"
#include "tests/support/file_text.h"

namespace {

// The bytes a set's texts take in a file: each byte beyond ASCII as the
// writer escapes it in strings.
std::string escaped(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        char octal[5];
        snprintf(octal, sizeof octal, "\\%03o", c);
        out += octal;
    }
    return out;
}

// The file as an earlier version wrote it under a UTF-8 locale, where the
// texts held UTF-8: without the character-set comment (earlier versions did
// not write it), every byte beyond ASCII of the set's file, escaped or not,
// becomes the bytes of its character in UTF-8, in the same form.
std::string as_earlier_utf8_file(std::string file) {
    const size_t mark = file.find("\n# Character set: ");
    if (mark != std::string::npos) file.erase(mark + 1, file.find('\n', mark + 1) - mark);
    std::string out;
    for (size_t i = 0; i < file.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(file[i]);
        if (c == '\\' && i + 3 < file.size() && file[i + 1] >= '2' && file[i + 1] <= '3') {
            const std::string set_byte(1, static_cast<char>(strtol(file.substr(i + 1, 3).c_str(), nullptr, 8)));
            out += escaped(charset_to_utf8(set_byte));
            i += 3;
        } else if (c == '\\' && i + 1 < file.size()) {
            out += file.substr(i, 2);
            ++i;
        } else if (c >= 0x80) {
            out += charset_to_utf8(std::string(1, static_cast<char>(c)));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

class NativeTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qell-native-text-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        for (int wb : books) free_workbook(wb);
        select_charset(1);
        set_quiet_error_reporting(0);
        std::string command = "rm -rf '" + dir + "'";
        if (system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir;
    }
    int new_book() {
        books.push_back(create_workbook());
        return books.back();
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    // Runs the call and counts its reports of replaced characters (on
    // standard error: there is no window).
    static int replacement_reports(const std::function<void()>& call) {
        set_quiet_error_reporting(0);
        ::testing::internal::CaptureStderr();
        call();
        const std::string err = ::testing::internal::GetCapturedStderr();
        int count = 0;
        for (size_t at = err.find("CHARSET_REPLACED"); at != std::string::npos;
             at = err.find("CHARSET_REPLACED", at + 1))
            ++count;
        return count;
    }
    static std::string text_of(int wb, int sheet, int row, int column) {
        CellRecord* cell = find_cell(wb, sheet, row, column);
        char text[4096];
        return cell ? copy_cell_text(cell, text, sizeof text) : "<none>";
    }
    std::string dir;
    std::vector<int> books;
};

// A workbook of every kind of text the file holds, in the set's bytes.
std::string workbook_file(const std::string& word) {
    const std::string e = escaped(word);
    return "0::QLV4.0\n"
           "Sn::1/" + word + "\n"
           "N::A1..B2/\"" + e + "\"\n"
           "Gt:N\"" + e + "\"|wd4024|hd4014:1\n"
           "Gg:t1|T\"" + e + "\":1\n"
           "Sd::1\n"
           "Cl@A1::\"" + e + "\"\n"
           "Cf@A2:v\"" + e + "!\":=\"" + e + "\"&\"!\"\n"
           "Ot@A1::\"" + e + "\"\n"
           "It:f2|m1|s3|y2|x\"" + e + "\"|F0|H8|T64|L100:\n";
}

TEST_F(NativeTextTest, EarlierUtf8FilesAreReadIntoTheSet) {
    const struct {
        int charset;
        const char* word;  // in the set
    } cases[] = {{1, "Z\xfcrich \xc6r\xf8"}, {5, "\xbc\xd8\xe0"}, {2, "\xa3\xf3\x64\xbc"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.charset);
        select_charset(c.charset);
        // The set's own file, read and saved: the bytes to come back to.
        write_file_text(path("set.ql4"), workbook_file(c.word));
        const int first = new_book();
        ASSERT_EQ(read_native_file(first, path("set.ql4").c_str()), 1);
        ASSERT_EQ(write_native_file(first, path("saved.ql4").c_str(), 6, 0), 1);
        const std::string saved = read_file_text(path("saved.ql4"));
        ASSERT_NE(saved.find(escaped(c.word)), std::string::npos) << saved;

        write_file_text(path("earlier.ql4"), as_earlier_utf8_file(saved));
        ASSERT_NE(read_file_text(path("earlier.ql4")), saved);
        const int earlier = new_book();
        EXPECT_EQ(replacement_reports([&] { EXPECT_EQ(read_native_file(earlier, path("earlier.ql4").c_str()), 1); }),
                  0);
        Workbook* book = workbook_by_number(earlier);
        EXPECT_STREQ(book->sheets[0].name, c.word);
        EXPECT_EQ(text_of(earlier, 1, 1, 0), c.word);
        EXPECT_EQ(text_of(earlier, 1, 2, 0), std::string(c.word) + "!");
        RangeRef range;
        EXPECT_NE(find_range_name(earlier, c.word, &range), nullptr);
        const CellNote* note = find_note(earlier, 1, 1, 0);
        EXPECT_STREQ(note ? note->text : "", c.word);
        // Saved again: the set's file, byte for byte (graph title and
        // overlay text included).
        ASSERT_EQ(write_native_file(earlier, path("again.ql4").c_str(), 6, 0), 1);
        EXPECT_EQ(read_file_text(path("again.ql4")), saved);
    }
}

TEST_F(NativeTextTest, WholeFileDecidesAndOnlyWellFormedUtf8IsConverted) {
    const struct {
        const char* name;
        std::string file;
        const char* a1;
        const char* a2;
        int reports;
    } cases[] = {
        // UTF-8 in one record, a byte that is no UTF-8 in another: 8-bit.
        {"mixed", "0::QLV4.0\nCl@A1::\"\\303\\274\"\nCl@A2::\"\\374\"\n", "\xc3\xbc", "\xfc", 0},
        {"utf8", "0::QLV4.0\nCl@A1::\"\\303\\274\"\nCl@A2::\"a\"\n", "\xfc", "a", 0},
        // A continuation line splits an escape: the records are joined first.
        {"continued", "0::QLV4.0\nCl@A1::\"\\303\\\n \\274\"\nCl@A2::\"b\"\n", "\xfc", "b", 0},
        // The euro sign and a Japanese letter are not in ISO 8859-1: "?",
        // one report for the file.
        {"outside", "0::QLV4.0\nCl@A1::\"5 \\342\\202\\254\"\nCl@A2::\"\\343\\201\\202\\303\\251\"\n", "5 ?",
         "?\xe9", 1},
        {"ascii", "0::QLV4.0\nCl@A1::\"plain\"\nCl@A2::\"\\\\303\"\n", "plain", "\\303", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file_text(path("f.ql4"), c.file);
        const int wb = new_book();
        EXPECT_EQ(replacement_reports([&] { EXPECT_EQ(read_native_file(wb, path("f.ql4").c_str()), 1); }),
                  c.reports);
        EXPECT_EQ(text_of(wb, 1, 1, 0), c.a1);
        EXPECT_EQ(text_of(wb, 1, 2, 0), c.a2);
    }
}

TEST_F(NativeTextTest, EarlierUtf8CellFileIsImportedIntoTheSet) {
    select_charset(5);
    const int source = new_book();
    ASSERT_TRUE(set_cell_text(source, 1, 1, 0, "\xbc\xd8\xe0", nullptr));
    ASSERT_TRUE(set_cell_formula(source, 1, 2, 0, 1, "=\"\xd6\"", nullptr, nullptr));
    ASSERT_EQ(write_cells_file(source, 1, 2, make_columns_word(0, 0), make_sheets_word(1, 1), path("c.qc3").c_str()),
              1);
    const std::string set_file = read_file_text(path("c.qc3"));
    write_file_text(path("earlier.qc3"), as_earlier_utf8_file(set_file));
    ASSERT_NE(read_file_text(path("earlier.qc3")), set_file);
    for (const char* name : {"c.qc3", "earlier.qc3"}) {
        SCOPED_TRACE(name);
        const int wb = new_book();
        EXPECT_EQ(import_cells_file_at(wb, path(name).c_str(), 1, 3, 1), 1);
        EXPECT_EQ(text_of(wb, 1, 3, 1), "\xbc\xd8\xe0");
        EXPECT_EQ(text_of(wb, 1, 4, 1), "\xd6");
    }
}

// Every byte 1..255 of the set in each kind of text a file holds, and
// texts whose bytes beyond ASCII happen to form UTF-8 (the whole file then
// looks like an earlier UTF-8 file): saved and opened again they are the
// same bytes, whatever the locale, in workbook files of both versions and
// in cell files of both versions.
TEST_F(NativeTextTest, EveryByteOfEveryTextComesBackInEveryLocale) {
    std::string every;
    for (int c = 1; c <= 255; ++c) every += static_cast<char>(c);
    const struct {
        const char* name;
        std::string text;
    } texts[] = {
        {"every byte", every},
        {"UTF-8 alike", "\xc3\xa9t\xc3\xa9 \xd9\xb9" "eft \xe2\x82\xac \\ \" //r"},
        {"a final blank and backslash", "\"quoted\" ends\\ \t"},
    };
    const char* locales[] = {"C.UTF-8", "en_US.ISO-8859-1"};
    const std::string saved_locale = setlocale(LC_ALL, nullptr);
    for (const char* locale : locales) {
        ASSERT_NE(setlocale(LC_ALL, locale), nullptr) << locale << ": scripts/test.sh makes the Latin-1 locale";
        note_locale_encoding();
        for (const auto& t : texts) {
            SCOPED_TRACE(std::string(locale) + ", " + t.name);
            const char* text = t.text.c_str();
            const int wb = new_book();
            ensure_sheet_count(wb, 2);
            Workbook* book = workbook_by_number(wb);
            book->raw_text = 1;  // the bytes as they are, no escapes decoded
            ASSERT_TRUE(set_cell_text(wb, 1, 1, 0, text, nullptr));
            ASSERT_TRUE(set_cell_text(wb, 2, 1, 0, text, nullptr));
            book->raw_text = 0;
            set_note(wb, 1, 1, 0, text, 1);
            set_sheet_name(wb, 1, text);
            RangeRef range;
            make_cell_range(&range, 1, 2, 1, 0);
            ASSERT_EQ(define_range_name(wb, text, range), 1);

            // Workbook files: version 5 holds every kind, version 4 the
            // cells and names of one sheet.
            for (const int type : {6, 3}) {
                SCOPED_TRACE(type);
                const std::string file = path(type == 6 ? "every.ql4" : "every.ql3");
                ASSERT_EQ(write_native_file(wb, file.c_str(), type, 0), 1);
                const int back = new_book();
                EXPECT_EQ(replacement_reports([&] { EXPECT_EQ(read_native_file(back, file.c_str()), 1); }), 0);
                EXPECT_EQ(text_of(back, 1, 1, 0), t.text);
                RangeRef found;
                EXPECT_NE(find_range_name(back, text, &found), nullptr);
                if (type == 6) {
                    EXPECT_STREQ(workbook_by_number(back)->sheets[0].name, text);
                    const CellNote* note = find_note(back, 1, 1, 0);
                    EXPECT_STREQ(note ? note->text : "<none>", text);
                    EXPECT_EQ(text_of(back, 2, 1, 0), t.text);
                }
            }
            // Cell files: one sheet (version 4) and two (version 5).
            for (const int last_sheet : {1, 2}) {
                SCOPED_TRACE(last_sheet);
                const std::string file = path("every.qc3");
                ASSERT_EQ(write_cells_file(wb, 1, 1, make_columns_word(0, 0), make_sheets_word(1, last_sheet),
                                           file.c_str()),
                          1);
                const int back = new_book();
                ensure_sheet_count(back, 2);
                EXPECT_EQ(replacement_reports([&] { EXPECT_EQ(import_cells_file_at(back, file.c_str(), 1, 3, 1), 1); }),
                          0);
                EXPECT_EQ(text_of(back, 1, 3, 1), t.text);
                if (last_sheet == 2) {
                    EXPECT_EQ(text_of(back, 2, 3, 1), t.text);
                }
            }
        }
    }
    setlocale(LC_ALL, saved_locale.c_str());
    set_locale_encoding(nullptr);
}

// A WK1 label whose Latin-1 bytes happen to form UTF-8 keeps them through a
// native save.
TEST_F(NativeTextTest, Wk1LabelThatLooksLikeUtf8KeepsItsBytesInANativeFile) {
    const std::string label = "\xd9\xb9" "eft";
    const int source = new_book();
    ASSERT_TRUE(set_cell_text(source, 1, 1, 0, label.c_str(), nullptr));
    ASSERT_EQ(write_wk1_file(source, path("label.wk1").c_str(), 1), 1);
    ASSERT_NE(read_file_text(path("label.wk1")).find(label), std::string::npos);
    const int wk1 = new_book();
    ASSERT_EQ(read_wk1_file(wk1, path("label.wk1").c_str()), 1);
    ASSERT_EQ(text_of(wk1, 1, 1, 0), label);
    ASSERT_EQ(write_native_file(wk1, path("label.ql4").c_str(), 6, 0), 1);
    const int back = new_book();
    EXPECT_EQ(replacement_reports([&] { EXPECT_EQ(read_native_file(back, path("label.ql4").c_str()), 1); }), 0);
    EXPECT_EQ(text_of(back, 1, 1, 0), label);
}

// A file an earlier version wrote under a UTF-8 locale (no character-set
// comment; the sheet name's UTF-8 bytes as they are, the other texts'
// escaped) is still read into the set, as a workbook and as a cell file.
TEST_F(NativeTextTest, CommittedEarlierUtf8FileIsReadIntoTheSet) {
    const std::string fixture = std::string(QELL_SOURCE_DIR) + "/tests/fileio/data/earlier_utf8.ql4";
    ASSERT_EQ(read_file_text(fixture).find("# Character set"), std::string::npos);
    const int wb = new_book();
    EXPECT_EQ(replacement_reports([&] { EXPECT_EQ(read_native_file(wb, fixture.c_str()), 1); }), 0);
    EXPECT_STREQ(workbook_by_number(wb)->sheets[0].name, "Gr\xf6\xdf" "e");
    EXPECT_EQ(text_of(wb, 1, 1, 0), "Z\xfcrich");
    EXPECT_EQ(text_of(wb, 1, 2, 0), "caf\xe9 \xe6");
    const CellNote* note = find_note(wb, 1, 1, 0);
    EXPECT_STREQ(note ? note->text : "<none>", "na\xefve");
    EXPECT_NE(find_range_name(wb, "\xe9t\xe9", nullptr), nullptr);
    const int cells = new_book();
    EXPECT_EQ(import_cells_file_at(cells, fixture.c_str(), 1, 5, 2), 1);
    EXPECT_EQ(text_of(cells, 1, 5, 2), "Z\xfcrich");
    EXPECT_EQ(text_of(cells, 1, 6, 2), "caf\xe9 \xe6");
    // Saved again, the same texts are written as the set's bytes, and
    // read back unchanged.
    ASSERT_EQ(write_native_file(wb, path("again.ql4").c_str(), 6, 0), 1);
    const int again = new_book();
    ASSERT_EQ(read_native_file(again, path("again.ql4").c_str()), 1);
    EXPECT_STREQ(workbook_by_number(again)->sheets[0].name, "Gr\xf6\xdf" "e");
    EXPECT_EQ(text_of(again, 1, 2, 0), "caf\xe9 \xe6");
}

}  // namespace
