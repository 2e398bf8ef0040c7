/*
 * Gives each edge of the program a small conversion function that only names a source and a target
 * encoding and hands the work to convert. There text is either copied or run through iconv, and
 * the stop flag decides whether a character that cannot be converted ends the call or becomes "?".
 * The set's name is looked up at each call, so a result follows the set in force at that moment.
 * The noted locale name and the list of opened converters are shared by all calls, without a lock.
 * The UTF-8 checks are done by hand in utf8_sequence_length, on which skipping, control character
 * removal and the detection of UTF-8 files rely.
 */
#include "model/text_encoding.h"

#include <iconv.h>
#include <langinfo.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "model/qlg_error.h"

namespace {

// The locale's codeset as noted; empty until noted or set.
std::string g_locale_encoding;
// Kept apart from the name because an empty name is also a valid noted state (an ASCII locale);
// testing the name alone would read the locale again at each call.
bool g_locale_noted = false;

// Codeset names compared as iconv does: case and "-", "_" ignored.
std::string normalized(const char* name) {
    std::string out;
    for (const char* p = name ? name : ""; *p; ++p)
        if (*p != '-' && *p != '_') out += static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    return out;
}

// Expects a name already passed through normalized, so the literals carry no "-" or "_":
// "ANSI_X3.4-1968" arrives as "ANSIX3.41968".
bool is_ascii_name(const std::string& n) {
    return n.empty() || n == "ANSIX3.41968" || n == "ASCII" || n == "USASCII" || n == "646" || n == "ANSIX3.41986";
}

bool is_utf8_name(const char* name) { return normalized(name) == "UTF8"; }

// Opened converters, kept for the whole run (never destroyed, so that they
// stay reachable): the edges convert often (every drawn text in a UTF-8
// locale), and opening one loads a module.
struct Converter {
    std::string from, to;
    iconv_t cd;
};
std::vector<Converter>* const g_converters = new std::vector<Converter>;

// The names are matched as spelled, so "UTF8" and "UTF-8" get an entry each. A failed open is kept
// too, as -1, so that an unsupported pair is tried only once; callers must test for it. The
// descriptor is shared and must not be closed by a caller.
iconv_t converter(const char* from, const char* to) {
    for (const Converter& c : *g_converters)
        if (c.from == from && c.to == to) return c.cd;
    // iconv_open takes the target first, the reverse of this function's order.
    iconv_t cd = iconv_open(to, from);
    g_converters->push_back({from, to, cd});
    return cd;
}

// Empty text counts as ASCII, so convert copies it without opening a converter.
bool all_ascii(std::string_view in) {
    for (unsigned char c : in)
        if (c >= 0x80) return false;
    return true;
}

// The length of the character at p in the source encoding when it cannot
// be converted: a UTF-8 sequence (or its lone byte), else one byte.
size_t bad_character_length(bool utf8, const char* p, size_t left) {
    if (!utf8) return 1;
    const int run = utf8_sequence_length(p, left);
    // A whole character is skipped at once and gives one "?" (the three bytes E2 82 AC), while a
    // stray byte is skipped alone, so two stray bytes give two.
    return run > 0 ? static_cast<size_t>(run) : 1;
}

// The sequence must have been checked before; a lone byte beyond ASCII gives 0. The mask drops the
// lead's length bits: for E2 82 AC it is 0x0F, leaving 2, then 2 << 6 | 2 = 0x82, then 0x82 << 6 |
// 0x2C = 0x20AC.
uint32_t decode_utf8(const unsigned char* p, size_t length) {
    if (length == 1) return p[0] < 0x80 ? p[0] : 0;
    uint32_t cp = p[0] & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) cp = (cp << 6) | (p[i] & 0x3F);
    return cp;
}

uint32_t code_point_of(const char* from, const char* p, size_t length) {
    if (is_utf8_name(from)) {
        if (length == 1 || utf8_sequence_length(p, length) == static_cast<int>(length))
            return decode_utf8(reinterpret_cast<const unsigned char*>(p), length);
        // Reached for a sequence cut at the end of the text, which convert passes here with all
        // its remaining bytes.
        return 0;
    }
    // Naming the byte order keeps iconv from writing a byte-order mark first, and lets the bytes
    // be put together below in the same way on any machine.
    iconv_t cd = converter(from, "UTF-32LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    unsigned char buffer[8];
    char* in = const_cast<char*>(p);
    size_t in_left = length;
    char* out = reinterpret_cast<char*>(buffer);
    size_t out_left = sizeof buffer;
    // Exactly four bytes must have been written: a source that gives no code point, or more than
    // one, counts as unknown.
    if (iconv(cd, &in, &in_left, &out, &out_left) == static_cast<size_t>(-1) || out_left != sizeof buffer - 4) return 0;
    return buffer[0] | (buffer[1] << 8) | (buffer[2] << 16) | (static_cast<uint32_t>(buffer[3]) << 24);
}

// Converts in from one encoding to another. With stop set, the first
// character that cannot be converted ends the conversion: -1 is returned
// and *out is left as it was. Otherwise each such character becomes "?"
// and the number of them is returned. Identical encodings and pure ASCII
// text are copied; an encoding the machine cannot convert is taken as the
// target's own.
long convert(const char* from, const char* to, std::string_view in, std::string* out, bool stop,
             UnmappableCharacter* unmappable) {
    // Equal encodings are copied without a check, so broken sequences pass through even with stop
    // set.
    if (all_ascii(in) || normalized(from) == normalized(to)) {
        out->assign(in.data(), in.size());
        return 0;
    }
    iconv_t cd = converter(from, to);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        out->assign(in.data(), in.size());
        return 0;
    }
    // The cached descriptor may still hold the state of an earlier call that ended in the middle
    // of a text.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const bool utf8_source = is_utf8_name(from);
    std::string result;
    // A first guess of four bytes for each source byte; the loop doubles it when iconv finds it
    // too small.
    result.resize(in.size() * 4 + 16);
    char* source = const_cast<char*>(in.data());
    size_t source_left = in.size();
    size_t used = 0;
    long replaced = 0;
    while (source_left > 0) {
        // Taken afresh in each pass, since a resize may have moved the buffer. iconv advances
        // source past what it converted, so a pass resumes where the last one ended.
        char* target = &result[used];
        size_t target_left = result.size() - used;
        const size_t done = iconv(cd, &source, &source_left, &target, &target_left);
        used = result.size() - target_left;
        if (done != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            result.resize(result.size() * 2);
            continue;
        }
        // EILSEQ (no such character in the target, or a broken source
        // sequence) or EINVAL (a sequence cut at the end).
        const size_t length = errno == EINVAL ? source_left : bad_character_length(utf8_source, source, source_left);
        // Up to here only the local result was written, which is how *out stays unchanged on this
        // return.
        if (stop) {
            if (unmappable) {
                unmappable->source.assign(source, length);
                unmappable->code_point = code_point_of(from, source, length);
            }
            return -1;
        }
        // iconv may have filled the buffer to its last byte before it met the bad character.
        if (used + 1 > result.size()) result.resize(result.size() * 2);
        result[used++] = '?';
        ++replaced;
        source += length;
        source_left -= length;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    result.resize(used);
    *out = std::move(result);
    return replaced;
}

const char* set_name() { return charset_encoding_name(text_charset()); }

std::string codepage_name(int codepage) {
    switch (codepage) {
        case 367: return "ASCII";
        case 10000:
        case 32768: return "MACINTOSH";
        case 32769: return "CP1252";
        case 65001: return "UTF-8";
        default: break;
    }
    char name[24];
    // 28591 to 28599 and 28605 name the ISO 8859 parts.
    if ((codepage >= 28591 && codepage <= 28599) || codepage == 28605) {
        // 28592 gives 28592 - 28590 = 2, so "ISO-8859-2"; 28605 lies outside that run and is set
        // to part 15 by hand.
        snprintf(name, sizeof name, "ISO-8859-%d", codepage == 28605 ? 15 : codepage - 28590);
        return name;
    }
    snprintf(name, sizeof name, "CP%d", codepage);
    // Opening a converter is the test of whether iconv knows the number. The outcome stays in the
    // list, so a repeated number costs no second attempt.
    iconv_t cd = converter(name, "UTF-8");
    return cd == reinterpret_cast<iconv_t>(-1) ? "CP1252" : name;
}

}  // namespace

int utf8_sequence_length(const char* text, size_t remaining) {
    // An ASCII byte gives 0 as well, like a broken one, so code that walks a text must deal with
    // bytes below 0x80 first.
    if (!text || remaining < 2) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char lead = p[0];
    int length = 0;
    // Four leads narrow this range. E0 A0 80 is U+0800, the first code point that needs three
    // bytes, and ED 9F BF is U+D7FF, the last before the surrogates; F0 90 80 80 is U+10000 and F4
    // 8F BF BF is U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    // C0 and C1 are left out because they could only begin overlong forms of ASCII characters.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (remaining < static_cast<size_t>(length) || p[1] < low || p[1] > high) return 0;
    for (int i = 2; i < length; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    return length;
}

const char* charset_encoding_name(CharsetCode code) {
    switch (code) {
        case 2: return "ISO-8859-2";
        case 5: return "ISO-8859-5";
        case 7: return "ISO-8859-7";
        default: return "ISO-8859-1";
    }
}

const char* charset_display_name(CharsetCode code) {
    switch (code) {
        case 2: return "ISO 8859-2";
        case 5: return "ISO 8859-5";
        case 7: return "ISO 8859-7";
        default: return "ISO 8859-1";
    }
}

// The page has the set's letters but not always at the same bytes: Cyrillic capital A is B0 in ISO
// 8859-5 and C0 in 1251. Text still has to be converted.
int charset_windows_codepage(CharsetCode code) {
    switch (code) {
        case 2: return 1250;
        case 5: return 1251;
        case 7: return 1253;
        default: return 1252;
    }
}

void note_locale_encoding() {
    const char* codeset = nl_langinfo(CODESET);
    set_locale_encoding(codeset);
}

void set_locale_encoding(const char* codeset) {
    g_locale_encoding = codeset ? codeset : "";
    // With the name cleared, locale_encoding answers with the set's own name, so both sides
    // compare equal and convert copies the bytes.
    if (is_ascii_name(normalized(g_locale_encoding.c_str()))) g_locale_encoding.clear();
    g_locale_noted = true;
}

// The pointer may refer to the noted string, so it must not be kept across a call of
// set_locale_encoding.
const char* locale_encoding() {
    if (!g_locale_noted) note_locale_encoding();
    return g_locale_encoding.empty() ? set_name() : g_locale_encoding.c_str();
}

bool locale_is_charset() { return normalized(locale_encoding()) == normalized(set_name()); }

bool locale_is_utf8() { return is_utf8_name(locale_encoding()); }

bool locale_to_charset(std::string_view in, std::string* out, UnmappableCharacter* unmappable) {
    return convert(locale_encoding(), set_name(), in, out, true, unmappable) >= 0;
}

bool utf8_to_charset(std::string_view in, std::string* out, UnmappableCharacter* unmappable) {
    return convert("UTF-8", set_name(), in, out, true, unmappable) >= 0;
}

size_t utf8_to_charset_replacing(std::string_view in, std::string* out) {
    // Without stop, convert never returns -1, so the cast keeps the count as it is; the other
    // replacing forms rely on this too.
    return static_cast<size_t>(convert("UTF-8", set_name(), in, out, false, nullptr));
}

size_t latin1_to_charset(std::string_view in, std::string* out) {
    return static_cast<size_t>(convert("ISO-8859-1", set_name(), in, out, false, nullptr));
}

size_t locale_to_charset_replacing(std::string_view in, std::string* out) {
    return static_cast<size_t>(convert(locale_encoding(), set_name(), in, out, false, nullptr));
}

size_t codepage_to_charset(int codepage, std::string_view in, std::string* out) {
    // The temporary name lives until the end of the full expression, and so through the whole of
    // convert.
    return static_cast<size_t>(convert(codepage_name(codepage).c_str(), set_name(), in, out, false, nullptr));
}

size_t charset_to_locale(std::string_view in, std::string* out) {
    return static_cast<size_t>(convert(set_name(), locale_encoding(), in, out, false, nullptr));
}

size_t charset_to_utf8(std::string_view in, std::string* out) {
    return static_cast<size_t>(convert(set_name(), "UTF-8", in, out, false, nullptr));
}

size_t charset_to_latin1(std::string_view in, std::string* out) {
    return static_cast<size_t>(convert(set_name(), "ISO-8859-1", in, out, false, nullptr));
}

size_t charset_to_codepage(int codepage, std::string_view in, std::string* out) {
    return static_cast<size_t>(convert(set_name(), codepage_name(codepage).c_str(), in, out, false, nullptr));
}

std::string charset_to_locale(std::string_view in) {
    std::string out;
    charset_to_locale(in, &out);
    return out;
}

std::string charset_to_utf8(std::string_view in) {
    std::string out;
    charset_to_utf8(in, &out);
    return out;
}

std::string path_text(const char* path) {
    std::string out;
    locale_to_charset_replacing(path ? path : "", &out);
    return out;
}

int drop_locale_control_characters(std::string* text, bool keep_line_breaks) {
    const bool utf8 = locale_is_utf8();
    // This also holds in an ASCII locale, where the encoding is the set's own ISO 8859 name.
    const bool iso8859 = normalized(locale_encoding()).rfind("ISO8859", 0) == 0;
    int first = -1;
    std::string kept;
    kept.reserve(text->size());
    for (size_t i = 0; i < text->size();) {
        const auto c = static_cast<unsigned char>((*text)[i]);
        size_t length = 1;
        int control = -1;  // the set's byte of a control character here
        if (utf8 && c >= 0x80) {
            const int run = utf8_sequence_length(text->data() + i, text->size() - i);
            // A broken byte keeps length 1 and is copied as it stands; only control characters are
            // dropped here.
            if (run > 0) length = static_cast<size_t>(run);
            const auto second = static_cast<unsigned char>(run == 2 ? (*text)[i + 1] : 0);
            // UTF-8 writes U+0080 to U+009F as C2 and a byte equal to the code point, so C2 85 is
            // reported as 85.
            if (c == 0xC2 && second >= 0x80 && second <= 0x9F) control = second;
        } else if (is_control_byte(c) || (iso8859 && c >= 0x80 && c <= 0x9F)) {
            control = c;
        }
        // A line feed that is kept is not noted as the first one either, so a text with no other
        // control character gives -1.
        if (control >= 0 && !(keep_line_breaks && control == '\n')) {
            if (first < 0) first = control;
        } else {
            kept.append(*text, i, length);
        }
        i += length;
    }
    if (first >= 0) *text = std::move(kept);
    return first;
}

bool path_control_character_refused(int workbook, const char* path) {
    // Works on a copy, so the caller's path is never altered; line feeds are refused too.
    std::string rest = path ? path : "";
    const int first = drop_locale_control_characters(&rest, false);
    if (first < 0) return false;
    report_refused_control_character(workbook, static_cast<unsigned char>(first));
    return true;
}

// A single malformed byte decides for the whole text: "caf" with C3 A9 gives true, with a lone E9
// false. Pure ASCII gives false.
bool is_multibyte_utf8(std::string_view in) {
    bool multibyte = false;
    for (size_t i = 0; i < in.size();) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        const int run = utf8_sequence_length(in.data() + i, in.size() - i);
        if (run == 0) return false;
        multibyte = true;
        i += static_cast<size_t>(run);
    }
    return multibyte;
}

uint32_t charset_code_point(unsigned char c) {
    if (c < 0x80) return c;
    const char byte = static_cast<char>(c);
    std::string utf8;
    // Stops rather than replaces, as otherwise an undefined byte would come back as the code point
    // of "?".
    if (convert(set_name(), "UTF-8", std::string_view(&byte, 1), &utf8, true, nullptr) < 0) return 0;
    const int length = utf8_sequence_length(utf8.data(), utf8.size());
    // The result must be one whole sequence. This also catches the byte that convert hands back as
    // it was when no converter could be opened.
    if (length == 0 || static_cast<size_t>(length) != utf8.size()) return 0;
    return decode_utf8(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size());
}

std::string code_point_text(uint32_t code_point) {
    char text[16];
    // Pads to at least four digits, so E9 gives "U+00E9"; eight digits, the most a 32-bit value
    // needs, still fit the buffer.
    snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code_point));
    return text;
}

bool drop_byte_order_mark(std::string* text) {
    // A text shorter than three bytes compares unequal, so no separate length test is needed.
    if (text->compare(0, 3, "\xEF\xBB\xBF") != 0) return false;
    text->erase(0, 3);
    return true;
}

size_t file_text_to_charset(std::string* text) {
    // Must come first: the mark is itself a multibyte sequence and would make plain ASCII text
    // count as UTF-8.
    drop_byte_order_mark(text);
    if (!is_multibyte_utf8(*text)) return 0;
    std::string converted;
    const size_t replaced = utf8_to_charset_replacing(*text, &converted);
    *text = std::move(converted);
    return replaced;
}

void report_replaced_characters(int workbook, const char* file, size_t count) {
    // The count only decides whether anything is said; the message is given the file's name alone.
    if (count == 0) return;
    report_error(workbook, SEVERITY_WARNING, REPORT_DIALOG, nullptr, CHARSET_REPLACED, path_text(file).c_str());
}
