// The encodings of WK3 and FM3 records: 10-byte reals both ways (exact
// bytes, rounding to nearest, the ends of the exponent), SMALLNUM words with
// every factor, format bytes both ways, the colour codes, the runs of FORMAT
// rows and ATTR_LINE records read within their bytes, the FM3 name of a WK3
// path and the check of a WK3 file's first record.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fileio/compound_file.h"
#include "fileio/wk3_records.h"
#include "model/cell_prop.h"
#include "tests/support/file_text.h"

namespace {

using Ten = std::vector<uint8_t>;

// Runs the record codecs on tables of literal bytes and compares the results exactly, so a change
// of a single bit or of the last rounded digit fails. real_bytes lays out the expected 10-byte
// reals and runs_text turns decoded column runs into one comparable string. The run tests first
// decode raw records, then store such runs in an Fm3Context and look up one cell's attributes
// through it. The tests share no state; the last one works on a file in a temporary directory that
// it removes.
Ten real_bytes(uint64_t mantissa, unsigned head) {
    Ten b(10);
    for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(mantissa >> (8 * i));
    b[8] = static_cast<uint8_t>(head & 0xFF);
    b[9] = static_cast<uint8_t>(head >> 8);
    return b;
}

// The head word holds the sign in bit 15 and the exponent, biased by 0x3FFF, below it. For 3.0 the
// mantissa 0xC000000000000000 is 1.5 with its integer bit explicit, and 0x4000 - 0x3FFF = 1, so
// the value is 1.5 * 2.
TEST(Wk3Real, ReadsTheExtendedFormRoundedToNearest) {
    const double huge = std::numeric_limits<double>::infinity();
    const struct {
        uint64_t mantissa;
        unsigned head;
        double value;
    } cases[] = {
        {0x8000000000000000ull, 0x3FFF, 1.0},
        {0x8000000000000000ull, 0xBFFF, -1.0},
        {0, 0, 0.0},
        // Lotus's 0.1: truncating the mantissa would give 0.09999999999999999.
        {0xCCCCCCCCCCCCCCCDull, 0x3FFB, 0.1},
        {0xAAAAAAAAAAAAAAABull, 0x3FFD, 1.0 / 3},
        {0xC000000000000000ull, 0x4000, 3.0},
        // Exponent 0 with the integer bit clear is 0 whatever the rest.
        {0x7FFFFFFFFFFFFFFFull, 0x0000, 0.0},
        // Past the double's range: an infinity, never a wrapped exponent.
        {0x8000000000000000ull, 0x7FFF, huge},
        {0x8000000000000000ull, 0x7FFE, huge},
        {0x8000000000000000ull, 0xFFFE, -huge},
        {0x8000000000000000ull, 0x0001, 0.0},
    };
    for (const auto& c : cases) {
        const Ten b = real_bytes(c.mantissa, c.head);
        const double got = read_wk3_real(b.data());
        EXPECT_EQ(got, c.value) << std::hex << c.mantissa << " " << c.head;
        // EXPECT_EQ takes 0.0 and -0.0 as equal, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(got), std::signbit(c.value)) << std::hex << c.head;
    }
}

TEST(Wk3Real, WritesExactBytesAndEveryDoubleReadsBack) {
    uint8_t b[10];
    write_wk3_real(b, 1.0);
    EXPECT_EQ(Ten(b, b + 10), real_bytes(0x8000000000000000ull, 0x3FFF));
    write_wk3_real(b, 0.0);
    EXPECT_EQ(Ten(b, b + 10), Ten(10, 0));
    // -2.5 is -1.25 * 2: the mantissa 1.25 is 0xA000000000000000, and the head is the sign 0x8000
    // plus the exponent 0x3FFF + 1.
    write_wk3_real(b, -2.5);
    EXPECT_EQ(Ten(b, b + 10), real_bytes(0xA000000000000000ull, 0xC000));
    // The list includes the smallest subnormal and the largest finite double. A 64-bit mantissa
    // and a 15-bit exponent hold every finite double, so the values must come back exactly, not
    // just closely.
    const double values[] = {0.1,  1.0 / 3, 1e300, 1e-300, -1234567.5, 5e-324, 1.7976931348623157e308,
                             0.15, 1e-7,    32767, -2.5e100};
    for (double v : values) {
        write_wk3_real(b, v);
        EXPECT_EQ(read_wk3_real(b), v) << v;
    }
}

// An even word is twice its value as a signed 16-bit number: 0x0014 is 20, so 10. An odd word has
// a signed mantissa in bits 4-15 and a factor number in bits 1-3: 0x0035 is mantissa 3 with factor
// 2, which is 1/20, so 0.15.
TEST(Wk3SmallNum, HalvesEvenWordsAndScalesOddOnes) {
    const struct {
        unsigned word;
        double value;
    } cases[] = {
        {0x0014, 10},        {0xFFFE, -1},         {0x0000, 0},
        {0x7FFE, 16383},     {0x8000, -16384},
        // Mantissa 3 with each factor (bits 1-3), and -3 with 1/20.
        {0x0031, 15000},     {0x0033, 1500},       {0x0035, 0.15},
        {0x0037, 0.015},     {0x0039, 0.0015},     {0x003B, 0.00015},
        {0x003D, 0.1875},    {0x003F, 0.046875},   {0xFFD5, -0.15},
    };
    // The comparison is exact, so the small factors have to be applied as divisions: 3 / 20 gives
    // the double 0.15, while 3 * 0.05 gives 0.15000000000000002.
    for (const auto& c : cases) EXPECT_EQ(smallnum_value(c.word), c.value) << std::hex << c.word;
}

// Bit 7 set means unprotected, bits 4-6 choose the kind and the low four bits give the places, so
// 0x24 is dollars with 4 places. In the 0x70 group the low bits choose the format instead, and the
// places read as 8.
TEST(Wk3Format, BytesReadAsFormatsAndProtection) {
    const struct {
        uint8_t byte;
        int code, places, protection;
    } cases[] = {
        {0x72, NUMBER_FORMAT_DD_MMM_YY, 8, PROTECTION_ON},
        {0xF2, NUMBER_FORMAT_DD_MMM_YY, 8, PROTECTION_OFF},
        {0x7F, NUMBER_FORMAT_DEFAULT, 8, PROTECTION_ON},
        {0x02, NUMBER_FORMAT_FIXED, 2, PROTECTION_ON},
        {0x13, NUMBER_FORMAT_SCIENTIFIC, 3, PROTECTION_ON},
        {0x24, NUMBER_FORMAT_DOLLARS, 4, PROTECTION_ON},
        {0x31, NUMBER_FORMAT_PERCENT, 1, PROTECTION_ON},
        {0x45, NUMBER_FORMAT_COMMA, 5, PROTECTION_ON},
        {0x55, NUMBER_FORMAT_DEFAULT, 5, PROTECTION_ON},
        {0x73, NUMBER_FORMAT_DD_MMM, 8, PROTECTION_ON},
        {0x74, NUMBER_FORMAT_MMM_YY, 8, PROTECTION_ON},
        {0x75, NUMBER_FORMAT_TEXT, 8, PROTECTION_ON},
        {0x76, NUMBER_FORMAT_HIDDEN, 8, PROTECTION_ON},
        {0x77, NUMBER_FORMAT_HH_MM_SS, 8, PROTECTION_ON},
        {0x7B, NUMBER_FORMAT_HH_MM_SS, 8, PROTECTION_ON},
        {0x78, NUMBER_FORMAT_HH_MM, 8, PROTECTION_ON},
        {0x79, NUMBER_FORMAT_MM_DD_YY, 8, PROTECTION_ON},
        {0x71, NUMBER_FORMAT_GENERAL, 8, PROTECTION_ON},
    };
    for (const auto& c : cases) {
        const uint8_t b[4] = {c.byte, 0, 0, 0};
        // No case expects -1 places, so a decoder that left the places unset would fail.
        int code = -1, places = -1, protection = -1;
        decode_wk3_format(b, &code, &places, &protection);
        EXPECT_EQ(code, c.code) << std::hex << int(c.byte);
        EXPECT_EQ(places, c.places) << std::hex << int(c.byte);
        EXPECT_EQ(protection, c.protection) << std::hex << int(c.byte);
    }
}

// Writing is not the inverse of reading for every format: YYYY_MM_DD goes out as 0x79, which reads
// back as MM_DD_YY, and HH_MM_SS goes out as 0x7B although 0x77 reads as the same format.
// PROTECTION_DEFAULT sets bit 7 just as PROTECTION_OFF does.
TEST(Wk3Format, FormatsWriteTheirBytes) {
    const struct {
        int code, places, protection;
        uint8_t byte;
    } cases[] = {
        {NUMBER_FORMAT_DEFAULT, 0, PROTECTION_ON, 0x7F},   {NUMBER_FORMAT_DEFAULT, 0, PROTECTION_DEFAULT, 0xFF},
        {NUMBER_FORMAT_SCIENTIFIC, 3, PROTECTION_ON, 0x13}, {NUMBER_FORMAT_FIXED, 2, PROTECTION_OFF, 0x82},
        {NUMBER_FORMAT_DOLLARS, 2, PROTECTION_ON, 0x22},   {NUMBER_FORMAT_COMMA, 0, PROTECTION_ON, 0x40},
        {NUMBER_FORMAT_PERCENT, 1, PROTECTION_ON, 0x31},   {NUMBER_FORMAT_DD_MMM_YY, 0, PROTECTION_ON, 0x72},
        {NUMBER_FORMAT_DD_MMM, 0, PROTECTION_ON, 0x73},    {NUMBER_FORMAT_MMM_YY, 0, PROTECTION_ON, 0x74},
        {NUMBER_FORMAT_MM_DD_YY, 0, PROTECTION_ON, 0x79},  {NUMBER_FORMAT_YYYY_MM_DD, 0, PROTECTION_ON, 0x79},
        {NUMBER_FORMAT_HIDDEN, 0, PROTECTION_ON, 0x76},    {NUMBER_FORMAT_HH_MM_SS, 0, PROTECTION_ON, 0x7B},
        {NUMBER_FORMAT_TEXT, 0, PROTECTION_ON, 0x75},      {NUMBER_FORMAT_HH_MM, 0, PROTECTION_ON, 0x7C},
        {NUMBER_FORMAT_GENERAL, 0, PROTECTION_ON, 0x71},
    };
    for (const auto& c : cases) {
        // Filled with 9s so that the three trailing zeros have to come from the function.
        uint8_t b[4] = {9, 9, 9, 9};
        wk3_format_bytes(c.code, c.places, c.protection, b);
        EXPECT_EQ(Ten(b, b + 4), Ten({c.byte, 0, 0, 0})) << c.code;
    }
}

TEST(Wk3Colours, CodesMapBothWays) {
    // The colour index of each text colour code, by position: code 0 is index 2 and code 7 is
    // index 1.
    const int text[8] = {2, 5, 4, 6, 3, 7, 8, 1};
    for (int code = 0; code < 8; ++code) {
        EXPECT_EQ(fm3_colour_index(code), text[code]) << code;
        EXPECT_EQ(wk3_colour_code(text[code]), code) << code;
    }
    // Backgrounds take codes 0 and 7 the other way round from text colours, while code 3 is index
    // 6 in both.
    EXPECT_EQ(fm3_background_index(0), 1);
    EXPECT_EQ(fm3_background_index(7), 2);
    EXPECT_EQ(fm3_background_index(3), 6);
    for (int index = 1; index <= 8; ++index) EXPECT_EQ(fm3_background_index(wk3_background_code(index)), index);
    // Indexes outside 1 to 8 fall back to code 0.
    EXPECT_EQ(wk3_colour_code(0), 0);
    EXPECT_EQ(wk3_colour_code(20), 0);
    EXPECT_EQ(wk3_background_code(20), 0);
}

TEST(Wk3Colours, AttributesGiveFontStyleAndColourBytes) {
    CellAttributes a;
    // Clears the fields the test does not set, so that the result cannot depend on what was on the
    // stack.
    std::memset(&a, 0, sizeof a);
    a.font_size = 4;
    a.font_style = FONT_STYLE_BOLD_ITALIC;
    a.underline = UNDERLINE_DOUBLE;
    a.foreground = 5;
    a.background = 2;
    uint8_t b[4];
    fm3_attribute_bytes(&a, b);
    // The first byte adds the font size 4, bold 0x08, italic 0x10 and double underline 0x40.
    // Foreground 5 is text code 1, and background 2 is background code 7.
    EXPECT_EQ(Ten(b, b + 4), Ten({4 | 0x08 | 0x10 | 0x40, 1, 7, 0}));
    a.font_style = FONT_STYLE_ITALIC;
    a.underline = UNDERLINE_SINGLE;
    fm3_attribute_bytes(&a, b);
    EXPECT_EQ(b[0], 4 | 0x10 | 0x20);
}

// Only the first byte of a run is shown, in decimal (0x72 as 114), so the other bytes need checks
// of their own.
std::string runs_text(const std::vector<Wk3Run>& runs) {
    std::string out;
    for (const Wk3Run& r : runs)
        out += std::to_string(r.first) + "-" + std::to_string(r.last) + ":" + std::to_string(r.bytes[0]) + " ";
    return out;
}

TEST(Wk3Runs, AttributeLinesAndFormatRowsCoverTheirColumns) {
    // Each entry is four attribute bytes and a count of further columns: 9 covers columns 0 to 9,
    // and 245 then covers 10 to 255.
    const Ten line = {1, 0, 0, 0, 9, 0, 0, 0, 0, 245};
    EXPECT_EQ(runs_text(attribute_line_runs(line.data(), line.size())), "0-9:1 10-255:0 ");
    // A count past column IV stops at IV; a cut entry is left alone.
    const Ten wide = {3, 0, 0, 0, 250, 4, 0, 0, 0, 20, 5, 0, 0};
    EXPECT_EQ(runs_text(attribute_line_runs(wide.data(), wide.size())), "0-250:3 251-255:4 ");
    // Format entries: a count byte only when byte 3 has bit 7.
    const Ten format = {0x72, 0, 0, 0x80, 2, 0x02, 0, 0, 0, 0x7F, 0, 0, 0x80};
    // The first entry has bit 7 in byte 3, so its count 2 covers columns 0 to 2. The second has no
    // count and covers column 3 alone. The last promises a count that the bytes end before, so it
    // gives no run.
    const std::vector<Wk3Run> runs = format_row_runs(format.data(), format.size());
    EXPECT_EQ(runs_text(runs), "0-2:114 3-3:2 ");
    ASSERT_EQ(runs.size(), 2u);
    // The count flag belongs to the record's layout and is taken out of the stored bytes.
    EXPECT_EQ(runs[0].bytes[3], 0);
    EXPECT_TRUE(format_row_runs(format.data(), 3).empty());
}

TEST(Wk3Runs, TheContextFindsTheRunOfACell) {
    Fm3Context context;
    clear_fm3_context(&context);
    // Byte 0x0A is font 2 with bold 0x08, then come text code 3 and background code 7. The count 3
    // ends this run at column 3, the last column looked up below.
    const Ten line = {0x0A, 3, 7, 0, 3, 0, 0, 0, 0, 251};
    store_attribute_row(&context, 1, 4, attribute_line_runs(line.data(), line.size()));
    // Fixed with 2 places for columns 0 and 1 only, so column 2 must find no format run.
    const Ten format = {0x02, 0, 0, 0x80, 1};
    store_format_row(&context, 1, 4, format_row_runs(format.data(), format.size()));
    std::strcpy(context.fonts[2].face, "Courier New");
    context.fonts[2].points = 14;
    ASSERT_NE(find_attribute_run(&context, 1, 4, 3), nullptr);
    EXPECT_EQ(find_attribute_run(&context, 1, 4, 3)[1], 3);
    EXPECT_EQ(find_attribute_run(&context, 0, 4, 3), nullptr);
    EXPECT_EQ(find_format_run(&context, 1, 4, 2), nullptr);

    CellAttributes a;
    std::memset(&a, 0, sizeof a);
    // Column 1 lies in both runs, so the result joins the format row, the attribute line and the
    // entry of font 2, whose 14 points become font size 4.
    fm3_cell_attributes(&context, 1, 4, 1, &a);
    EXPECT_EQ(a.format, NUMBER_FORMAT_FIXED);
    EXPECT_EQ(a.places, 2);
    EXPECT_EQ(a.font_family, FONT_COURIER);
    EXPECT_EQ(a.font_size, 4);
    EXPECT_EQ(a.font_style, FONT_STYLE_BOLD);
    EXPECT_EQ(a.foreground, 6);
    EXPECT_EQ(a.background, 2);
    // Another sheet's rows never reach this one.
    std::memset(&a, 0, sizeof a);
    fm3_cell_attributes(&context, 0, 4, 1, &a);
    EXPECT_EQ(a.format, 0);
    EXPECT_EQ(a.foreground, 0);
    free_fm3_context(&context);
}

// A dot in a directory name is no extension, only the last suffix is replaced (t.2.wk3 keeps its
// .2), and .WK3 counts in upper case too.
TEST(Wk3Files, Fm3NameChangesTheLastComponentOnly) {
    const struct {
        const char* path;
        const char* fm3;
    } cases[] = {
        {"book", "book.fm3"},           {"book.wk3", "book.fm3"},         {"a.b/book", "a.b/book.fm3"},
        {"d/v1.2/book", "d/v1.2/book.fm3"}, {"/x/y/Book.WK3", "/x/y/Book.fm3"}, {"t.2.wk3", "t.2.fm3"},
    };
    for (const auto& c : cases) EXPECT_EQ(fm3_path_for(c.path), c.fm3) << c.path;
}

TEST(Wk3Files, OnlyAWk3BeginningOpens) {
    // mkdtemp writes the name it chose over the X's, so this has to be a writable array.
    char dir[] = "/tmp/qell-wk3rec-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/f.wk3";
    // A good beginning is record type 0, length 0x1A, then the words 0x1000 and 4: 4 header bytes
    // and 26 of body make the 30 bytes. The explicit lengths keep the zero bytes, at which a plain
    // literal would end.
    const struct {
        std::string bytes;
        bool opens;
    } cases[] = {
        {std::string("\0\0\x1a\0\0\x10\x04\0", 8) + std::string(22, '\0'), true},
        {std::string("\0\0\x1a\0\x06\x04\x04\0", 8) + std::string(22, '\0'), false},  // WK1 version
        {std::string("\0\0\x1a\0\0\x10\x05\0", 8) + std::string(22, '\0'), false},
        {std::string("\x01\0\x1a\0\0\x10\x04\0", 8) + std::string(22, '\0'), false},
        {std::string("\0\0\x1a\0\0\x10", 6), false},  // cut
        {"", false},
    };
    for (const auto& c : cases) {
        write_file_text(file, c.bytes);
        CompoundFile* f = open_wk3_file(file.c_str());
        EXPECT_EQ(f != nullptr, c.opens) << c.bytes.size();
        if (f) close_compound_file(f);
    }
    // rmdir removes only an empty directory, so the file goes first.
    unlink(file.c_str());
    rmdir(dir);
}

}  // namespace
