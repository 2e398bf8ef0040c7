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
