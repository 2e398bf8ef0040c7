// The native record stream: the six modes, headers and versions, physical
// lines and continuations, splitting, the option codecs and the errors.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <iterator>
#include <string>
#include <tuple>

#include "fileio/record_stream.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"

namespace {

// A stream over a text, closed at the end of the test.
struct TextStream {
    RecordStream stream;
    bool opened;
    // The copy in text_ is made before the constructor body runs, so the pointer passed to the
    // open call stays valid for as long as the stream is in use, even when the argument was a
    // temporary.
    explicit TextStream(const std::string& text) : text_(text) {
        opened = open_record_stream(&stream, text_.c_str(), STREAM_READ_TEXT) != 0;
    }
    // The destructor body runs before text_ is destroyed, so the stream is closed while its text
    // still exists. It also closes a stream whose open was refused.
    ~TextStream() { close_record_stream(&stream); }
    std::string text_;
};

// Writes records into a memory stream of the mode and hands back the text.
template <typename Write>
std::string written(int mode, Write write) {
    RecordStream stream;
    EXPECT_TRUE(open_record_stream(&stream, nullptr, mode));
    write(&stream);
    close_record_stream(&stream);
    // The text is taken after the close and belongs to the caller from then on, so it is copied
    // into a string and released with QLfree. A null text comes back as an empty string.
    char* text = take_record_text(&stream);
    std::string result = text ? text : "";
    QLfree(text);
    return result;
}

TEST(RecordStream, HeadersOfTheWriteModesAndTheVersionsRead) {
    EXPECT_EQ(written(STREAM_WRITE_TEXT_V4, [](RecordStream*) {}), "0::QL4.0\n");
    EXPECT_EQ(written(STREAM_WRITE_TEXT_V5, [](RecordStream*) {}), "0::QLV4.0\n");
    // The V in the header, not the digit, marks version 5: "0::QLV4.0" reads as 5.0, while
    // "0::QL4.1" reads as 4.1. A comment may precede the header and its newline may be absent, but
    // the minor number is required.
    const struct {
        const char* text;
        bool valid;
        int major, minor;
    } cases[] = {
        {"0::QLV4.0\n", true, 5, 0}, {"0::QL4.1\n", true, 4, 1}, {"0::QL4.0", true, 4, 0},
        {"# comment first\n0::QL3.2\n", true, 3, 2}, {"1::QL4.1\n", false, 0, 0},
        {"0::XL4.1\n", false, 0, 0}, {"0::QL4\n", false, 0, 0},
    };
    for (const auto& c : cases) {
        TextStream t(c.text);
        EXPECT_EQ(t.opened, c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(t.stream.major, c.major) << c.text;
            EXPECT_EQ(t.stream.minor, c.minor) << c.text;
        } else {
            EXPECT_EQ(t.stream.error, QL3_NOT) << c.text;
        }
    }
    // An empty text is reported as the end of input, not as a file of the wrong kind.
    TextStream empty("");
    EXPECT_FALSE(empty.opened);
    EXPECT_EQ(empty.stream.error, QL3_READ_EOF);
    // 6 is none of the six modes, so the open fails on the mode itself.
    RecordStream bad;
    EXPECT_FALSE(open_record_stream(&bad, "", 6));
    EXPECT_EQ(bad.error, QL3_INVALID_MODE);
    close_record_stream(&bad);
}

TEST(RecordStream, FileModesWriteAndReadBack) {
    // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array.
    char dir[] = "/tmp/qell-stream-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path4 = std::string(dir) + "/a.ql3", path5 = std::string(dir) + "/b.ql4";
    // A version-4 file carries the header 4.1, although the version-4 memory text above carries
    // 4.0. Version 5 has the same header in both.
    for (auto [path, mode, header] : {std::tuple{path4, STREAM_WRITE_FILE_V4, "0::QL4.1"},
                                      std::tuple{path5, STREAM_WRITE_FILE_V5, "0::QLV4.0"}}) {
        RecordStream out;
        ASSERT_TRUE(open_record_stream(&out, path.c_str(), mode));
        write_comment_record(&out, "Creator: test");
        begin_record(&out, 'C', "n");
        // Rows count from 1 and columns from 0, so row 1, column 0 is written as "A1".
        set_record_ref(&out, 1, 0);
        add_pair_option(&out, 'f', 2, 2);
        EXPECT_TRUE(write_record(&out, "=12.5"));
        EXPECT_EQ(out.line_number, 3);  // the header is line 1
        // The file is read back only after the close has reported success with 0.
        EXPECT_EQ(close_record_stream(&out), 0);
        std::ifstream file(path);
        std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(contents, std::string(header) + "\n# Creator: test\nCn@A1:f2,2:=12.5\n");

        RecordStream in;
        ASSERT_TRUE(open_record_stream(&in, path.c_str(), STREAM_READ_FILE));
        ASSERT_TRUE(read_next_record(&in));
        ASSERT_TRUE(split_record(&in));
        EXPECT_EQ(in.type, 'C');
        EXPECT_STREQ(in.reference, "A1");
        EXPECT_EQ(in.line_number, 3);
        // Running out of records is also reported by a false return, and only the error code
        // QL3_READ_EOF tells this normal end from a failure.
        EXPECT_FALSE(read_next_record(&in));
        EXPECT_EQ(in.error, QL3_READ_EOF);
        close_record_stream(&in);
    }
    // A missing file, a directory and a FIFO are refused without blocking.
    RecordStream in;
    std::string missing = std::string(dir) + "/missing.ql4";
    EXPECT_FALSE(open_record_stream(&in, missing.c_str(), STREAM_READ_FILE));
    EXPECT_EQ(in.error, QL3_OPEN_FAIL);
    // The report names the file and the system's reason.
    EXPECT_EQ(std::string(in.error_argument), missing + ": " + strerror(ENOENT));
    close_record_stream(&in);
    EXPECT_FALSE(open_record_stream(&in, dir, STREAM_READ_FILE));
    EXPECT_EQ(in.error, NO_FILE_ACCESS);
    close_record_stream(&in);
    std::string fifo = std::string(dir) + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a plain
    // open would hang the test instead of failing it.
    EXPECT_FALSE(open_record_stream(&in, fifo.c_str(), STREAM_READ_FILE));
    EXPECT_EQ(in.error, NO_FILE_ACCESS);
    close_record_stream(&in);
    std::string command = std::string("rm -rf ") + dir;
    ASSERT_EQ(system(command.c_str()), 0);
}

TEST(RecordStream, SplitsRecordsIntoTheirParts) {
    // The records cover, in order: an empty option part, two options, no reference, quoted
    // options, no data, and a string ending in a backslash.
    TextStream t("0::QLV4.0\nC@A1::=1\nCn@A1:f2,2|c1,0:=1\nX::A1..C9\nGt:x\"a|b:c\"|y\"q\\\"r\"|z1:  data\n"
                 "Ds:w3e8|h64:\nCl@B2:x\"ends\\\\\"|f1,0:\"t\"\n");
    ASSERT_TRUE(t.opened);
    RecordStream* s = &t.stream;
    ASSERT_TRUE(read_next_record(s) && split_record(s));
    EXPECT_EQ(s->type, 'C');
    EXPECT_STREQ(s->subtype, "");
    EXPECT_STREQ(s->reference, "A1");
    EXPECT_EQ(s->option_count, 0);
    EXPECT_STREQ(s->data, "=1");

    ASSERT_TRUE(read_next_record(s) && split_record(s));
    EXPECT_STREQ(s->subtype, "n");
    ASSERT_EQ(s->option_count, 2);
    EXPECT_STREQ(s->options[0], "f2,2");
    EXPECT_STREQ(s->options[1], "c1,0");
    EXPECT_STREQ(s->data, "=1");

    ASSERT_TRUE(read_next_record(s) && split_record(s));
    EXPECT_EQ(s->type, 'X');
    // An absent reference is a null pointer, whereas an absent subtype or absent data is an empty
    // string. Callers have to test for the two differently.
    EXPECT_EQ(s->reference, nullptr);
    EXPECT_EQ(s->option_count, 0);
    EXPECT_STREQ(s->data, "A1..C9");

    // "|" and ":" inside quotes belong to the string; an escaped quote does
    // not end it; blanks before the data are skipped.
    ASSERT_TRUE(read_next_record(s) && split_record(s));
    ASSERT_EQ(s->option_count, 3);
    // Splitting keeps the option letter, the quotes and the escapes. Only parse_string_option
    // removes them, turning y"q\"r" into q"r.
    EXPECT_STREQ(s->options[0], "x\"a|b:c\"");
    EXPECT_STREQ(s->options[1], "y\"q\\\"r\"");
    EXPECT_STREQ(s->options[2], "z1");
    EXPECT_STREQ(s->data, "data");
    char text[64];
    ASSERT_TRUE(parse_string_option(s->options[1], text, sizeof text));
    EXPECT_STREQ(text, "q\"r");

    ASSERT_TRUE(read_next_record(s) && split_record(s));
    EXPECT_STREQ(s->data, "");

    // A string ending in an escaped backslash closes at its quote.
    ASSERT_TRUE(read_next_record(s) && split_record(s));
    ASSERT_EQ(s->option_count, 2);
    // In the record the option reads x"ends\\". The two backslashes pair up, so the quote after
    // them is a real end. Looking only at the character before the quote would run the string on
    // into the next option.
    EXPECT_STREQ(s->options[0], "x\"ends\\\\\"");
    ASSERT_TRUE(parse_string_option(s->options[0], text, sizeof text));
    EXPECT_STREQ(text, "ends\\");
    EXPECT_STREQ(s->options[1], "f1,0");
}

TEST(RecordStream, RefusesMalformedRecords) {
    // The first three records lack part of the basic form and name no argument. The others name
    // the exact piece refused, such as the single option "g2;3" out of "f1|g2;3".
    const struct {
        const char* record;
        int code;
        const char* argument;  // what the refusal names, null for nothing
    } cases[] = {
        {"?::x", QL3_BAD_REC, nullptr},
        {"Cn@A1", QL3_BAD_REC, nullptr},
        {"C f1:", QL3_BAD_REC, nullptr},
        {"Cn@A1;x:", QL3_BAD_CELL_ID, "A1;x"},
        {"Cn@B!A1::=100", QL3_SHEET_IN_CELL_ID, "B!A1"},
        {"Cn:x\"open:", QL3_OPT_DECODE, "x\"open"},
        {"Cn:x\"a\"y:", QL3_OPT_DECODE, "x\"a\"y"},
        {"Cn@A1:f1", QL3_OPT_DECODE, "f1"},
        {"Cn@A1:f1|g2;3:=1", QL3_OPT_DECODE, "g2;3"},
    };
    for (const auto& c : cases) {
        TextStream t(std::string("0::QLV4.0\n") + c.record + "\n");
        // Reading has to succeed here, because it only assembles the line. The faults are found
        // when the record is split.
        ASSERT_TRUE(read_next_record(&t.stream));
        EXPECT_FALSE(split_record(&t.stream)) << c.record;
        EXPECT_EQ(t.stream.error, c.code) << c.record;
        if (c.argument) {
            ASSERT_NE(t.stream.error_argument, nullptr) << c.record;
            EXPECT_STREQ(t.stream.error_argument, c.argument) << c.record;
        } else {
            EXPECT_EQ(t.stream.error_argument, nullptr) << c.record;
        }
    }
    std::string options;
    // Builds "a0|a1|...|a31", which is exactly the 32 options a record may have. The second stream
    // adds one more and must fail.
    for (int i = 0; i < 32; ++i) options += (i ? "|a" : "a") + std::to_string(i);
    TextStream ok("0::QLV4.0\nD:" + options + ":\n");
    ASSERT_TRUE(read_next_record(&ok.stream));
    EXPECT_TRUE(split_record(&ok.stream));
    EXPECT_EQ(ok.stream.option_count, 32);
    TextStream too_many("0::QLV4.0\nD:" + options + "|b:\n");
    ASSERT_TRUE(read_next_record(&too_many.stream));
    EXPECT_FALSE(split_record(&too_many.stream));
    EXPECT_EQ(too_many.stream.error, QL3_MAX_OPTS);
}

TEST(RecordStream, LineLimitsAndContinuations) {
    // The line has exactly RECORD_LINE_LIMIT characters without its newline. Its first three are
    // overwritten to make the valid start "X::".
    std::string longest(RECORD_LINE_LIMIT, 'x');
    longest[0] = 'X';
    longest[1] = longest[2] = ':';
    TextStream fits("0::QLV4.0\n" + longest + "\n");
    ASSERT_TRUE(read_next_record(&fits.stream));
    EXPECT_EQ(fits.stream.record_length, longest.size());
    TextStream too_long("0::QLV4.0\n" + longest + "y\nX::A1\n");
    EXPECT_FALSE(read_next_record(&too_long.stream));
    EXPECT_EQ(too_long.stream.error, QL3_LINE_TOO_LONG);
    EXPECT_EQ(too_long.stream.line_number, 2);

    // A continuation line must start with a blank; comments between the
    // pieces are skipped; trailing blanks go.
    TextStream joined("0::QLV4.0\nX::A1..\\\n# comment\n C9   \n");
    ASSERT_TRUE(read_next_record(&joined.stream));
    EXPECT_STREQ(joined.stream.record, "X::A1..C9");
    // A tab does not count as the blank that a continuation needs.
    for (const char* bad : {"X::A\\\n\tB\n", "X::A\\\nB\n"}) {
        TextStream t(std::string("0::QLV4.0\n") + bad);
        EXPECT_FALSE(read_next_record(&t.stream));
        EXPECT_EQ(t.stream.error, QL3_BAD_CONTINUE);
    }
    // The input ending inside a continued record is no normal end.
    TextStream cut("0::QLV4.0\nX::A1..\\\n");
    EXPECT_FALSE(read_next_record(&cut.stream));
    EXPECT_EQ(cut.stream.error, QL3_BAD_CONTINUE);
}

TEST(RecordStream, LongRecordsBreakAndJoinExactly) {
    // The data starts and ends with a letter because reading skips blanks before the data and
    // drops trailing ones. The blanks at every seventh place test that inner ones survive wherever
    // a line breaks.
    std::string data = "x";
    for (int i = 1; i < 10000; ++i) data += static_cast<char>(i % 7 == 0 ? ' ' : 'a' + i % 26);
    data += "z";
    std::string text = written(STREAM_WRITE_TEXT_V5, [&](RecordStream* s) {
        begin_record(s, 'C', "l");
        set_record_ref(s, 1, 0);
        EXPECT_TRUE(write_record(s, data.c_str()));
    });
    // Every physical line stays within the limit; pieces end in a backslash.
    size_t start = 0;
    int lines = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        EXPECT_LE(end - start, static_cast<size_t>(RECORD_LINE_LIMIT));
        if (lines >= 2) {
            EXPECT_EQ(text[start], ' ');
        }
        start = end + 1;
        ++lines;
    }
    EXPECT_EQ(lines, 4);  // header and three pieces
    TextStream t(text);
    ASSERT_TRUE(read_next_record(&t.stream) && split_record(&t.stream));
    EXPECT_EQ(std::string(t.stream.data), data);

    // A text passing 1024, 2048 ... bytes grows and ends with a terminator.
    std::string many = written(STREAM_WRITE_TEXT_V4, [](RecordStream* s) {
        for (int i = 0; i < 300; ++i) {
            begin_record(s, 'X', "");
            write_record(s, "A1..B2");
        }
    });
    // The header takes 9 bytes and "X::A1..B2" with its newline takes 10, so the text is 3009
    // bytes long and passes both 1024 and 2048.
    EXPECT_EQ(many.size(), 9u + 300u * 10u);
}

TEST(RecordStream, IntegerCodecs) {
    std::string text = written(STREAM_WRITE_TEXT_V5, [](RecordStream* s) {
        begin_record(s, 'D', "x");
        // Integers are written in hexadecimal and cut to 16 bits: 70000 is 0x11170, so "1170" is
        // written and reads back as 4464. In the same way -1 becomes "ffff" and reads back as
        // 65535, without its sign.
        add_int_option(s, 'a', 70000);
        add_int_option(s, 'b', -1);
        add_int_option(s, 'c', 0);
        add_pair_option(s, 'd', 2, 255);
        add_triple_option(s, 'e', 1, 2, 3);
        add_quad_option(s, 'f', 48, 24, 24, 24);
        write_record(s, "");
    });
    EXPECT_EQ(text, "0::QLV4.0\nDx:a1170|bffff|c0|d2,ff|e1,2,3|f30,18,18,18:\n");
    int a, b, c, d;
    EXPECT_TRUE(parse_int_option("a1170", &a));
    EXPECT_EQ(a, 4464);
    EXPECT_TRUE(parse_int_option("bffff", &a));
    EXPECT_EQ(a, 65535);
    // The parser accepts any letter in front and upper-case digits.
    EXPECT_TRUE(parse_int_option("xAB", &a));
    EXPECT_EQ(a, 0xab);
    EXPECT_TRUE(parse_pair_option("d2,ff", &a, &b));
    EXPECT_EQ(b, 255);
    EXPECT_TRUE(parse_triple_option("e1,2,3", &a, &b, &c));
    EXPECT_EQ(c, 3);
    EXPECT_TRUE(parse_quad_option("f30,18,18,18", &a, &b, &c, &d));
    EXPECT_EQ(a, 48);
    EXPECT_EQ(d, 24);
    // The first letter picks the parser. The texts have no number, a digit that is not
    // hexadecimal, or too many or too few fields for that parser.
    for (const char* bad : {"a", "a1g", "a1,2", "d1", "d1,", "d,1", "e1,2", "f1,2,3"}) {
        bool any = bad[0] == 'a' ? parse_int_option(bad, &a)
                   : bad[0] == 'd' ? parse_pair_option(bad, &a, &b)
                   : bad[0] == 'e' ? parse_triple_option(bad, &a, &b, &c)
                                   : parse_quad_option(bad, &a, &b, &c, &d);
        EXPECT_FALSE(any) << bad;
    }
}

TEST(RecordStream, DoubleCodecBothWays) {
    // The text is "d" and the bits of the IEEE double in hexadecimal, highest digit first, with
    // trailing zeros dropped. 100.0 is 4059000000000000 and becomes "d4059"; 0.0 keeps one zero;
    // 0.1 needs all 16 digits.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1.0, "d3ff"}, {2.0, "d4"}, {0.5, "d3fe"}, {100.0, "d4059"}, {-1.0, "dbff"}, {0.0, "d0"},
        {0.1, "d3fb999999999999a"},
    };
    for (const auto& c : cases) {
        char out[24];
        EXPECT_STREQ(format_double_hex(out, c.value), c.text) << c.value;
        std::string option = std::string("v") + c.text;
        // The start value matches no case, so a parser that reports success without storing a
        // result is caught.
        double back = -7;
        ASSERT_TRUE(parse_double_option(option.c_str(), &back)) << c.text;
        // Comparing the bytes demands the same bits, which == would not, since it takes 0.0 and
        // -0.0 as equal.
        EXPECT_EQ(memcmp(&back, &c.value, sizeof back), 0) << c.text;
    }
    double value;
    EXPECT_TRUE(parse_double_option("vd3FF", &value));
    EXPECT_EQ(value, 1.0);
    for (const char* bad : {"vd", "vd3fb999999999999a0", "vx3ff", "vd3fg", "v"})
        EXPECT_FALSE(parse_double_option(bad, &value)) << bad;
}

TEST(RecordStream, StringCodec) {
    std::string text = written(STREAM_WRITE_TEXT_V5, [](RecordStream* s) {
        begin_record(s, 'D', "x");
        // Quote and backslash get a backslash in front, the tab becomes \t, and the control
        // character 1 becomes \1.
        add_string_option(s, 'n', "a\"b\\c\td\x01");
        write_record(s, "");
    });
    EXPECT_EQ(text, "0::QLV4.0\nDx:n\"a\\\"b\\\\c\\td\\1\":\n");
    char out[16];
    EXPECT_TRUE(parse_string_option("n\"a\\\"b\\\\c\\td\\1\"", out, sizeof out));
    EXPECT_STREQ(out, "a\"b\\c\td\x01");
    EXPECT_TRUE(parse_string_option("n\"\"", out, sizeof out));
    EXPECT_STREQ(out, "");
    // Never more than the field holds.
    EXPECT_TRUE(parse_string_option("n\"abcdefghijklmnopqrstuvwxyz\"", out, 5));
    EXPECT_STREQ(out, "abcd");
    // In the last text the final quote is escaped, so the string is still open when the option
    // ends.
    for (const char* bad : {"n", "n\"", "nabc", "n\"abc", "n\"abc\\\""})
        EXPECT_FALSE(parse_string_option(bad, out, sizeof out)) << bad;
}

TEST(RecordStream, ShortestNumbersReadBackExactly) {
    // The values include the largest finite double, the smallest one above zero, and fractions
    // with no exact binary form.
    const double values[] = {12.5, 1.0 / 3, 123456789012345678.0, 1.7976931348623157e308, 0.1, -2.5e-300, 0.0,
                             4.9e-324, 1e23};
    for (double value : values) {
        char text[40];
        format_shortest_number(text, sizeof text, value);
        double back = strtod(text, nullptr);
        EXPECT_EQ(memcmp(&back, &value, sizeof back), 0) << text;
    }
    char text[40];
    // Reading back exactly would also hold for 17 digits, so these two check that no more digits
    // are written than needed.
    EXPECT_STREQ(format_shortest_number(text, sizeof text, 12.5), "12.5");
    EXPECT_STREQ(format_shortest_number(text, sizeof text, 0.1), "0.1");
}

TEST(RecordStream, DataReaders) {
    RangeRef range;
    int a, b, c;
    EXPECT_TRUE(parse_range_value(0, "A1..C9/2", &range, &a));
    EXPECT_EQ(range.row2, 9);
    EXPECT_EQ(a, 2);
    EXPECT_TRUE(parse_range_pair_value(0, "B2..D2/1,6", &range, &a, &b));
    // Column B is 1 because columns count from 0, while row2 above is 9 for row 9.
    EXPECT_EQ(range.col1, 1);
    EXPECT_EQ(b, 6);
    // Beyond the limits a range is clamped, not refused.
    EXPECT_TRUE(parse_range_value(0, "A1..A40000/1", &range, &a));
    EXPECT_EQ(range.row2, 16383);
    // The number after the slash is hexadecimal, so 3e8 is 1000. The columns C and E become 2 and
    // 4.
    EXPECT_TRUE(parse_columns_value("C,E/3e8", &a, &b, &c));
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 4);
    EXPECT_EQ(c, 1000);
    // A single column stands for both ends of the span.
    EXPECT_TRUE(parse_columns_value("B/7d0", &a, &b, &c));
    EXPECT_EQ(a, b);
    EXPECT_TRUE(parse_column_span("G", &a, &b));
    EXPECT_TRUE(parse_rows_value("3/c8", &a, &b, &c));
    EXPECT_EQ(c, 200);
    // Row numbers are decimal, unlike the value after a slash: "12" is row 12 here, while "c8"
    // above is 200.
    EXPECT_TRUE(parse_row_span("10,12", &a, &b));
    EXPECT_EQ(b, 12);
    for (const char* bad : {"3/c8", "B", "B/zz", "/1"}) EXPECT_FALSE(parse_columns_value(bad, &a, &b, &c)) << bad;
    // Row 16384 is refused here, whereas a range reaching past row 16383 is clamped to it.
    for (const char* bad : {"0/1", "16384/1", "A/1", "3"}) EXPECT_FALSE(parse_rows_value(bad, &a, &b, &c)) << bad;
    EXPECT_FALSE(parse_row_span("1,0", &a, &b));
    char name[32];
    // A quoted name loses its quotes and escapes; an unquoted one is taken as it stands.
    EXPECT_TRUE(parse_range_name_value(0, "A1..B2/\"total \\\"x\\\"\"", &range, name, sizeof name));
    EXPECT_STREQ(name, "total \"x\"");
    EXPECT_TRUE(parse_range_name_value(0, "A1/plain.name", &range, name, sizeof name));
    EXPECT_STREQ(name, "plain.name");
    for (const char* bad : {"A1/", "A1/\"open", "nothing/x", "A1/\"x\\\""})
        EXPECT_FALSE(parse_range_name_value(0, bad, &range, name, sizeof name)) << bad;
}

}  // namespace
