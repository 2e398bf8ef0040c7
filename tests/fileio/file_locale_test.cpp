// The locale bracket of the file readers and writers.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "fileio/file_locale.h"
#include "model/cell.h"
#include "model/qlstring.h"

namespace {

class FileLocaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        wb = create_workbook();
        ASSERT_GT(wb, 0);
        book = workbook_by_number(wb);
    }
    void TearDown() override {
        free_workbook(wb);
        select_charset(1);
        setlocale(LC_ALL, "C");
        if (!private_dir.empty()) std::filesystem::remove_all(private_dir);
    }
    std::string private_dir;  // of a locale compiled for the test
    int wb = 0;
    Workbook* book = nullptr;
};

TEST_F(FileLocaleTest, SwitchesToCForItselfAndRestoresThePreviousState) {
    // A numeric locale other than "C" set by the caller: the bracket works
    // in "C" without changing it.
    select_charset(5);
    if (!setlocale(LC_NUMERIC, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
    const std::string before = setlocale(LC_ALL, nullptr);
    book->sheet_naming = 2;
    book->number_locale.decimal_point[0] = ',';
    decimal_point_char = ',';

    SavedLocale saved;
    enter_c_locale(wb, &saved);
    EXPECT_EQ(std::string(setlocale(LC_ALL, nullptr)), before) << "the process locale is the caller's";
    EXPECT_EQ(current_charset(), 1);
    EXPECT_EQ(text_charset(), 5) << "the texts stay in the set selected";
    EXPECT_EQ(decimal_point_char, '.');
    EXPECT_EQ(book->number_locale.decimal_point[0], '.');
    EXPECT_EQ(book->sheet_naming, 0);
    select_charset(2);  // as a nested reader might
    EXPECT_EQ(text_charset(), 5);
    use_charset_tables(1);

    leave_c_locale(wb, &saved);
    EXPECT_EQ(std::string(setlocale(LC_ALL, nullptr)), before);
    EXPECT_EQ(current_charset(), 5);
    EXPECT_EQ(text_charset(), 5);
    EXPECT_EQ(book->number_locale.decimal_point[0], ',');
    EXPECT_EQ(book->sheet_naming, 2);
    EXPECT_EQ(decimal_point_char, ',') << "the program's decimal point as it was";
    select_charset(2);
    EXPECT_EQ(text_charset(), 2) << "released";
}

// A locale whose decimal point is a comma: an installed one, or else one
// compiled into a private directory when the locale sources are at hand.
const char* comma_locale(std::string* private_dir) {
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
    for (const char* name : names)
        if (setlocale(LC_ALL, name)) return name;
    char pattern[] = "/tmp/qell-locale-XXXXXX";
    if (!mkdtemp(pattern)) return nullptr;
    *private_dir = pattern;
    std::string command = "localedef -i de_DE -f UTF-8 " + *private_dir + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (system(command.c_str()) != 0) return nullptr;
    setenv("LOCPATH", private_dir->c_str(), 1);
    return setlocale(LC_ALL, "de_DE.UTF-8") ? "de_DE.UTF-8" : nullptr;
}

TEST_F(FileLocaleTest, NumbersPrintWithAPointInsideTheBracket) {
    const char* found = comma_locale(&private_dir);
    if (!found) GTEST_SKIP() << "no locale with a decimal comma";
    char text[32];
    snprintf(text, sizeof text, "%.2f", 2.5);
    ASSERT_STREQ(text, "2,50");

    decimal_point_char = ',';
    SavedLocale saved;
    enter_c_locale(wb, &saved);
    snprintf(text, sizeof text, "%.2f", 2.5);
    EXPECT_STREQ(text, "2.50");
    EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), found) << "the caller's locale stays set";
    // Brackets nest: the inner one puts back the "C" of the outer.
    SavedLocale inner;
    enter_c_locale(wb, &inner);
    leave_c_locale(wb, &inner);
    snprintf(text, sizeof text, "%.2f", 2.5);
    EXPECT_STREQ(text, "2.50");
    leave_c_locale(wb, &saved);
    snprintf(text, sizeof text, "%.2f", 2.5);
    EXPECT_STREQ(text, "2,50");
    EXPECT_EQ(decimal_point_char, ',');
}

}  // namespace
