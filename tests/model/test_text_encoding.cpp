#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "model/qlstring.h"
#include "model/text_encoding.h"

namespace {

class TextEncoding : public ::testing::Test {
protected:
    void TearDown() override {
        select_charset(1);
        set_locale_encoding(nullptr);
    }
};

TEST_F(TextEncoding, LocaleTextIntoEachSet) {
    struct Case {
        int charset;
        const char* utf8;
        const char* bytes;
    } cases[] = {
        {1, "Z\xC3\xBCrich", "Z\xFCrich"},
        {1, "\xC3\x80\xC3\xBF", "\xC0\xFF"},
        {2, "\xC5\x81\xC3\xB3\x64\xC5\xBA", "\xA3\xF3\x64\xBC"},         // Łódź
        {5, "\xD0\x9C\xD0\xB8\xD1\x80", "\xBC\xD8\xE0"},                 // Мир
        {7, "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1", "\xC1\xE8\xDE\xED\xE1"},  // Αθήνα
        {1, "plain", "plain"},
    };
    set_locale_encoding("UTF-8");
    for (const Case& c : cases) {
        select_charset(c.charset);
        std::string inside;
        ASSERT_TRUE(locale_to_charset(c.utf8, &inside)) << c.utf8;
        EXPECT_EQ(inside, c.bytes) << c.utf8;
        EXPECT_EQ(charset_to_locale(inside), c.utf8);
        EXPECT_EQ(charset_to_utf8(inside), c.utf8);
    }
}

TEST_F(TextEncoding, CharacterOutsideTheSetIsNamedAndNothingIsStored) {
    set_locale_encoding("UTF-8");
    struct Case {
        int charset;
        const char* typed;
        uint32_t code_point;
    } cases[] = {
        {1, "a\xE2\x82\xAC" "b", 0x20AC},  // € is not in ISO 8859-1
        {1, "\xE3\x81\x82", 0x3042},      // a Japanese letter
        {5, "\xC3\xBC", 0xFC},            // ü is not in ISO 8859-5
        {1, "a\xC3", 0},                  // a cut sequence is no character
        {1, "c1\x85na", 0},               // nor is a lone C1 byte: refused, not stored
    };
    for (const Case& c : cases) {
        select_charset(c.charset);
        std::string inside = "kept";
        UnmappableCharacter bad;
        EXPECT_FALSE(locale_to_charset(c.typed, &inside, &bad)) << c.typed;
        EXPECT_EQ(inside, "kept");
        EXPECT_EQ(bad.code_point, c.code_point) << c.typed;
    }
    EXPECT_EQ(code_point_text(0x20AC), "U+20AC");
}

TEST_F(TextEncoding, LatinOneLocaleAndCLocalePassBytesThrough) {
    for (const char* codeset : {"ISO-8859-1", "ANSI_X3.4-1968", ""}) {
        set_locale_encoding(codeset);
        EXPECT_TRUE(locale_is_charset()) << codeset;
        std::string inside;
        ASSERT_TRUE(locale_to_charset("Z\xFCrich", &inside));
        EXPECT_EQ(inside, "Z\xFCrich");
        EXPECT_EQ(charset_to_locale(std::string("Z\xFCrich")), "Z\xFCrich");
    }
}

TEST_F(TextEncoding, ReplacingConversionsCountWhatTheyReplace) {
    select_charset(5);
    std::string out;
    EXPECT_EQ(charset_to_latin1("\xBC\xD8\xE0 ok", &out), 3u);  // Cyrillic letters are not Latin-1
    EXPECT_EQ(out, "??? ok");
    select_charset(1);
    EXPECT_EQ(codepage_to_charset(1252, "\x80 caf\xE9", &out), 1u);  // € of 1252
    EXPECT_EQ(out, "? caf\xE9");
    EXPECT_EQ(codepage_to_charset(850, "\x81", &out), 0u);  // ü of code page 850
    EXPECT_EQ(out, "\xFC");
    EXPECT_EQ(codepage_to_charset(99999, "caf\xE9", &out), 0u);  // unknown: taken as 1252
    EXPECT_EQ(out, "caf\xE9");
    EXPECT_EQ(utf8_to_charset_replacing("\xE2\x82\xAC\xC3\xA9", &out), 1u);
    EXPECT_EQ(out, "?\xE9");
    EXPECT_EQ(charset_to_codepage(1252, "\xE9", &out), 0u);
    EXPECT_EQ(out, "\xE9");
}

TEST_F(TextEncoding, LocaleTextReplacingWhatTheSetLacks) {
    struct Case {
        const char* codeset;
        int charset;
        const char* typed;
        const char* inside;
        size_t replaced;
    } cases[] = {
        {"UTF-8", 1, "\xE2\x82\xAC 5 \xC3\xBC", "? 5 \xFC", 1},
        {"UTF-8", 2, "\xC5\x81\xC3\xBC\xE3\x81\x82", "\xA3\xFC?", 1},
        {"ISO-8859-1", 2, "\xFC\xE0", "\xFC?", 1},  // a grave is not in ISO 8859-2
        {"", 1, "\xFC", "\xFC", 0},
    };
    for (const Case& c : cases) {
        set_locale_encoding(c.codeset);
        select_charset(c.charset);
        std::string out;
        EXPECT_EQ(locale_to_charset_replacing(c.typed, &out), c.replaced) << c.typed;
        EXPECT_EQ(out, c.inside) << c.typed;
    }
}

// The control characters of a text in the locale's encoding go, the
// first named as the set's byte; the letters of the upper half stay,
// whose UTF-8 forms share a first byte with the upper control characters
// (C2 A0 to C2 BF) or carry one of their values as a second byte (C3 85).
// In an encoding where 80-9F are letters, only the lower ones go.
TEST_F(TextEncoding, ControlCharactersOfLocaleTextAreLeftOut) {
    struct Case {
        const char* codeset;
        const char* text;
        bool keep_line_breaks;
        const char* kept;
        int first;
    } cases[] = {
        {"UTF-8", "c1\xC2\x85na\xC2\x9Bm\xC3\xA9", false, "c1nam\xC3\xA9", 0x85},
        {"UTF-8", "\xC2\x80\xC2\xA0\xC2\xA1\xC2\xBF\xC3\x85\xC3\xBF\xC2\x9F", false, "\xC2\xA0\xC2\xA1\xC2\xBF\xC3\x85\xC3\xBF", 0x80},
        {"UTF-8", "a\x01\nb\x7F\xC2\x9B", true, "a\nb", 0x01},
        {"UTF-8", "\xE3\x81\x82\xC3\x89t\xC3\xA9", false, "\xE3\x81\x82\xC3\x89t\xC3\xA9", -1},
        {"ISO-8859-1", "c1\x85na\x9Bm\xE9\xA0\xFF", false, "c1nam\xE9\xA0\xFF", 0x85},
        {"ISO-8859-1", "Ti\ttle\n\x9F", true, "Title\n", '\t'},
        {"", "\x80x\x9F\xA0", false, "x\xA0", 0x80},  // the C locale: the set's bytes
        {"CP1252", "\x85 \x80\x01", false, "\x85 \x80", 0x01},  // an ellipsis and a euro sign
    };
    for (const Case& c : cases) {
        set_locale_encoding(c.codeset);
        std::string text = c.text;
        EXPECT_EQ(drop_locale_control_characters(&text, c.keep_line_breaks), c.first) << c.codeset << " " << c.text;
        EXPECT_EQ(text, c.kept) << c.codeset;
    }
    EXPECT_EQ(control_character_name(0x85), "U+0085");
    EXPECT_EQ(control_character_name(0x9F), "U+009F");
    EXPECT_EQ(control_character_name(0x7F), "Delete");
    EXPECT_EQ(first_control_character("ab\x9B" "c\x01", false), 0x9B);
    EXPECT_EQ(first_control_character("\xA0\xFF\n", true), -1);
}

TEST_F(TextEncoding, MultibyteUtf8IsToldFromEightBitText) {
    EXPECT_TRUE(is_multibyte_utf8("Z\xC3\xBCrich"));
    EXPECT_FALSE(is_multibyte_utf8("Zurich"));        // ASCII only: either
    EXPECT_FALSE(is_multibyte_utf8("Z\xFCrich"));     // Latin-1 byte
    EXPECT_FALSE(is_multibyte_utf8("\xC3\xBC\xFC"));  // mixed
    EXPECT_FALSE(is_multibyte_utf8("\xC3"));          // cut
}

TEST(Utf8Sequences, LengthsOfWellFormedCharactersOnly) {
    struct Case {
        const char* bytes;
        int length;
    };
    const Case cases[] = {
        {"\xc3\x86", 2}, {"\xe2\x82\xac", 3}, {"\xf0\x9f\x98\x80", 4}, {"a", 0},
        {"\x86", 0},      {"\xc3", 0},         {"\xc3(", 0},             {"\xc1\x81", 0},  // overlong
        {"\xe0\x80\x80", 0},                  {"\xed\xa0\x80", 0},    // surrogate
        {"\xf4\x90\x80\x80", 0},             {"\xe2\x82", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8_sequence_length(c.bytes, strlen(c.bytes)), c.length) << c.bytes;
}

TEST_F(TextEncoding, CodePointsOfTheSetsBytes) {
    const struct {
        int charset;
        unsigned char byte;
        uint32_t code_point;
    } cases[] = {{1, 'A', 'A'}, {1, 0xE9, 0xE9}, {5, 0xBC, 0x41C}, {7, 0xC1, 0x391}, {2, 0xA3, 0x141}, {7, 0xD2, 0}};
    for (const auto& c : cases) {
        select_charset(c.charset);
        EXPECT_EQ(charset_code_point(c.byte), c.code_point) << c.charset << " " << int(c.byte);
    }
}

TEST_F(TextEncoding, ConversionsKeepTheSetOfTheTextsWhileAFileHoldsIt) {
    select_charset(5);
    hold_text_charset();
    use_charset_tables(1);  // the file's records are spelled in set 1
    std::string out;
    EXPECT_EQ(utf8_to_charset_replacing("\xd0\x9c", &out), 0u);
    EXPECT_EQ(out, "\xbc");
    release_text_charset();
    select_charset(5);
}

TEST_F(TextEncoding, SetNamesAndCodePages) {
    EXPECT_STREQ(charset_display_name(2), "ISO 8859-2");
    EXPECT_STREQ(charset_encoding_name(3), "ISO-8859-1");
    EXPECT_EQ(charset_windows_codepage(7), 1253);
}

}  // namespace
