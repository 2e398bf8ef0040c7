/*
 * Translates between the records of a native file and the workbook, in both directions. The
 * readers take a record already split into subtype, options, reference and data, check its values
 * and call the model's setters; the writers begin a record, add options under the same letters and
 * finish it with its data. A reader returns 1 to go on, often after a warning that drops one
 * option, and 0 to stop. Order matters: S sets the sheet for later records, L records are numbered
 * for later use, and T belongs to the last V. The stream's context carries what must outlive one
 * record.
 */
#include "fileio/native_records.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "fileio/changed_cells.h"
#include "fileio/file_locale.h"
#include "fileio/old_syntax.h"
#include "formula/expr_parser.h"
#include "formula/expr_print.h"
#include "formula/expr_util.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/cell_prop.h"
#include "model/cell_value.h"
#include "model/copy.h"
#include "model/overlay_list.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/range_attr.h"
#include "model/range_name.h"
#include "model/scan.h"
#include "model/settings.h"
#include "model/view_services.h"
#include "model/wb_options.h"

namespace {

// The last row a version 4 file is given. The writers pull ranges and cursors back to it and leave
// out cells below it, with a report.
constexpr int MAX_ROW_VERSION4 = 32767;
// The readers use the two size limits as bounds, and write_sizes cuts to the same limits, so that
// a size it writes is one read_size_record accepts.
constexpr int MAX_COLUMN_WIDTH = 25500;
constexpr int MAX_ROW_HEIGHT = 2000;

// ---- small helpers of the readers ----

int refuse(RecordStream* stream, int code, const char* argument) {
    // The error stays in the stream and the 0 goes up through the caller, so a reader can end with
    // "return refuse(...)" and the loop over the file stops with the reason recorded.
    set_stream_error(stream, code, argument);
    return 0;
}

// Unlike refuse, this does not end the reading: the caller goes on with the next option or returns
// 1, and what was warned about is left out.
void warn(int workbook, RecordStream* stream, int code, const char* extra) {
    report_stream_warning(workbook, stream, code, extra);
}

// Both ends belong to the range.
bool in_range(int value, int low, int high) { return value >= low && value <= high; }

// Native records spell formulas in the program's own syntax whatever the
// syntax of the workbook writing or reading them: in Lotus mode (a Lotus
// or Excel exchange that ends in the emergency save, a paste into such a
// workbook) "^" is the power, where the own syntax reads the exclusive or,
// and remarks, reference lists and hexadecimal numbers are not printed.
// Held while a formula is printed for a record or compiled from one; the
// workbook's mode is put back after.
class OwnSyntax {
public:
    // The destructor puts the mode back at the end of the scope, so an early return restores it
    // too. With no such workbook the pointer is null and both ends do nothing.
    explicit OwnSyntax(int workbook) : book_(workbook_by_number(workbook)) {
        if (book_) {
            mode_ = book_->lotus_mode;
            book_->lotus_mode = 0;
        }
    }
    ~OwnSyntax() {
        if (book_) book_->lotus_mode = mode_;
    }
    // A copy would put the mode back a second time, possibly after someone else had changed it, so
    // a holder stays with the scope that made it.
    OwnSyntax(const OwnSyntax&) = delete;
    OwnSyntax& operator=(const OwnSyntax&) = delete;

private:
    Workbook* book_;
    int mode_ = 0;
};

// A decimal number 0..99999 that is the whole text.
bool read_decimal(const char* text, int* value) {
    // Five characters at most keep atoi far from overflow. A sign, a blank or an empty text fails,
    // and value is then untouched; "007" passes and gives 7.
    if (!text || !*text || strlen(text) > 5) return false;
    for (const char* p = text; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    *value = atoi(text);
    return true;
}

// Decodes a string option into a fixed field (the text is cut to fit).
bool read_string_field(const char* option, char* field, size_t field_size) {
    // The option is decoded into a buffer of full record length first, so the cut falls on decoded
    // characters and not inside an escape. One byte of the field is kept for the terminator: a
    // field of 5 bytes takes 4 characters. When decoding fails the field is left as it was.
    char text[RECORD_STRING_MAX + 1];
    if (!parse_string_option(option, text, sizeof text)) return false;
    size_t length = strnlen(text, field_size - 1);
    memcpy(field, text, length);
    field[length] = '\0';
    return true;
}

// Takes the low 16 bits and reads them as a signed number: 65526 (0xfff6) gives -10, while 10
// stays 10.
int16_t signed_word(int value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

// ---- D records ----

int read_switches(int workbook, RecordStream* stream) {
    Workbook* book = workbook_by_number(workbook);
    // Options take effect as they are met, so a decode error halfway leaves the earlier ones in
    // force. A value out of bounds costs its own option and no other.
    for (int i = 0; i < stream->option_count; ++i) {
        const char* option = stream->options[i];
        int value = 0;
        // The value is decoded before the letter is looked at, so an unknown letter gets its
        // warning only when its value is an integer.
        if (!parse_int_option(option, &value)) return refuse(stream, QL3_OPT_DECODE, option);
        auto check = [&](int high) {
            if (in_range(value, 0, high)) return true;
            warn(workbook, stream, QL3_OPT_BOUNDS, option);
            return false;
        };
        switch (option[0]) {
            // A default width or height of 0 (a workbook that never had
            // one) leaves the workbook's own: columns and rows of no size
            // would show nothing.
            case 'w': if (check(MAX_COLUMN_WIDTH) && value > 0) set_default_column_width(workbook, value); break;
            case 'h': if (check(MAX_ROW_HEIGHT) && value > 0) set_default_row_height(workbook, value); break;
            case 'g':
                // A version 4 file has no G option, so g governs printing as well as display. In a
                // version 5 file the writer puts G after g, and G then sets the printing switch by
                // itself.
                if (check(1)) {
                    set_grid_display(workbook, value);
                    set_print_grid(workbook, value);
                }
                break;
            case 'c':
                if (check(MAX_COLOR)) {
                    color_index_pixel(value);
                    set_grid_color(workbook, value);
                }
                break;
            case 'm': if (check(4)) set_auto_move(workbook, value); break;
            case 'p': if (check(3)) set_protection_level(workbook, value); break;
            case 'C': if (check(2)) set_case_order(workbook, value); break;
            case 'A': if (check(2)) set_accent_order(workbook, value); break;
            // Not stored in the workbook yet: load_native_file moves the naming from the stream to
            // the workbook after the last record, so the records between are read under the old
            // naming.
            case 'N': if (check(2)) stream->saved_value = value; break;
            case 'b': if (check(1)) book->compare_trailing_blanks = value; break;
            case 'G': if (check(1)) book->print_grid = value; break;
            case 'o': if (check(1)) book->display_overlays = value; break;
            case 'O': if (check(1)) book->print_overlays = value; break;
            case 'S': if (check(1)) book->print_sheets = value; break;
            default: warn(workbook, stream, QL3_OPTION_UNKNOWN, option); break;
        }
    }
    // Built once, after the loop, because the C and A options may both have changed the orders it
    // is made from.
    build_workbook_collation_table(workbook);
    return 1;
}

int read_cell_defaults(int workbook, RecordStream* stream) {
    for (int i = 0; i < stream->option_count; ++i) {
        const char* option = stream->options[i];
        const char letter = option[0];
        // The letter decides how the value is decoded: the letters in this string carry two
        // numbers, the others one. A letter added to the switch below with two values must be
        // added here too.
        const bool pair = strchr("fcuPTLRB", letter) != nullptr;
        int a = 0, b = 0;
        if (pair ? !parse_pair_option(option, &a, &b) : !parse_int_option(option, &a))
            return refuse(stream, QL3_OPT_DECODE, option);
        // The second pair of limits counts for two-number options alone; the others pass 0, 0
        // there. Most lower limits are 1, since a default must be a real choice and 0 stands for
        // "not set" in a cell. Decimal places and protection may be 0.
        auto check = [&](int low1, int high1, int low2, int high2, int code) {
            if (in_range(a, low1, high1) && (!pair || in_range(b, low2, high2))) return true;
            warn(workbook, stream, code, option);
            return false;
        };
        switch (letter) {
            case 'f': if (check(1, MAX_FORMAT, 0, MAX_PLACES, QL3_OPT_BOUNDS)) set_default_format(workbook, a, b); break;
            case 'c':
                if (check(1, MAX_COLOR, 1, MAX_COLOR, QL3_OPT_BOUNDS)) {
                    color_index_pixel(a);
                    color_index_pixel(b);
                    set_default_colors(workbook, a, b);
                }
                break;
            case 'u':
                if (check(1, MAX_COLOR, 1, MAX_COLOR, QL3_OPT_BOUNDS)) {
                    color_index_pixel(a);
                    color_index_pixel(b);
                    set_unprotected_colors(workbook, a, b);
                }
                break;
            case 'j': if (check(1, MAX_JUSTIFICATION, 0, 0, QL3_OPT_BOUNDS)) set_default_justification(workbook, a); break;
            case 'p': if (check(0, MAX_PROTECTION, 0, 0, QL3_OPT_BOUNDS)) set_default_protection(workbook, a); break;
            case 'F': if (check(1, MAX_FONT_FAMILY, 0, 0, QL3_OPT_BOUNDS)) set_default_font_family(workbook, a); break;
            case 's': if (check(1, MAX_FONT_SIZE, 0, 0, QL3_OPT_BOUNDS)) set_default_font_size(workbook, a); break;
            case 'S': if (check(1, MAX_FONT_STYLE, 0, 0, QL3_OPT_BOUNDS)) set_default_font_style(workbook, a); break;
            case 'w': if (check(1, MAX_WRAP, 0, 0, QL3_OPT_BOUNDS)) set_default_wrap(workbook, a); break;
            case 'U': if (check(1, MAX_UNDERLINE, 0, 0, QL3_OPT_BOUNDS)) set_default_underline(workbook, a); break;
            case 't': if (check(1, MAX_STRIKETHROUGH, 0, 0, QL3_OPT_BOUNDS)) set_default_strikethrough(workbook, a); break;
            case 'V':
                if (check(1, MAX_VERTICAL_JUSTIFICATION, 0, 0, QL3_OPT_BOUNDS))
                    set_default_vertical_justification(workbook, a);
                break;
            case 'O': if (check(1, MAX_ORIENTATION, 0, 0, QL3_OPT_BOUNDS)) set_default_orientation(workbook, a); break;
            case 'P':
                if (check(1, MAX_COLOR, 1, MAX_PATTERN, QL3_REC_BOUNDS)) {
                    color_index_pixel(a);
                    set_default_pattern(workbook, a, b);
                }
                break;
            case 'T':
            case 'L':
            case 'R':
            case 'B':
                // The four borders share their limits and their order, colour first and style
                // second. The letter then picks the side.
                if (check(1, MAX_COLOR, 1, MAX_BORDER_STYLE, QL3_REC_BOUNDS)) {
                    color_index_pixel(a);
                    if (letter == 'T') set_default_top_border(workbook, a, b);
                    if (letter == 'L') set_default_left_border(workbook, a, b);
                    if (letter == 'R') set_default_right_border(workbook, a, b);
                    if (letter == 'B') set_default_bottom_border(workbook, a, b);
                }
                break;
            default: warn(workbook, stream, QL3_OPTION_UNKNOWN, option); break;
        }
    }
    // Told once after the loop, since the F, s and S options can each change a part of the default
    // font.
    default_font_changed(workbook);
    return 1;
}

int read_page_setup(int workbook, RecordStream* stream) {
    // Starts from zeros, not from the workbook's present setup: an option the record lacks ends up
    // as 0 or an empty text. The workbook is touched only after the whole record has decoded, so a
    // refused record changes no part of the page setup.
    PageSettings page = {};
    for (int i = 0; i < stream->option_count; ++i) {
        const char* option = stream->options[i];
        int a = 0, b = 0, c = 0, d = 0;
        bool ok = true;
        switch (option[0]) {
            case 'p': ok = parse_int_option(option, &page.size_code); break;
            case 'o': ok = parse_int_option(option, &page.orientation); break;
            case 'd': ok = parse_pair_option(option, &page.custom_width, &page.custom_height); break;
            case 'm':
                // The order is top, bottom, left, right, the same as write_settings_records uses.
                // A change on one side alone would swap margins without an error.
                ok = parse_quad_option(option, &a, &b, &c, &d);
                page.top_margin = a;
                page.bottom_margin = b;
                page.left_margin = c;
                page.right_margin = d;
                break;
            case 's': ok = parse_double_option(option, &page.scale); break;
            case 'S': ok = parse_int_option(option, &page.shrink_mode); break;
            case 'c': ok = parse_int_option(option, &page.center_mode); break;
            case 'h': ok = read_string_field(option, page.header_line, sizeof page.header_line); break;
            case 'f': ok = read_string_field(option, page.footer_line, sizeof page.footer_line); break;
            case 'H': ok = parse_int_option(option, &page.header_switch); break;
            case 'F': ok = parse_int_option(option, &page.footer_switch); break;
            case 'b': ok = parse_int_option(option, &page.headings_switch); break;
            // The two switches say whether row and column titles are in use; their texts come
            // separately, R for the rows and T for the columns.
            case 't': ok = parse_pair_option(option, &page.row_titles_set, &page.column_titles_set); break;
            case 'R': ok = read_string_field(option, page.row_titles, sizeof page.row_titles); break;
            case 'T': ok = read_string_field(option, page.column_titles, sizeof page.column_titles); break;
            case 'g': ok = parse_int_option(option, &page.graph_expand); break;
            case 'u': ok = parse_int_option(option, &page.units); break;
            default: warn(workbook, stream, QL3_OPTION_UNKNOWN, option); break;
        }
        if (!ok) return refuse(stream, QL3_OPT_DECODE, option);
    }
    set_page_setup(workbook, &page);
    return 1;
}

int read_printer_setup(int workbook, RecordStream* stream) {
    // As with the page setup, options that are absent become zeros and empty texts, and the
    // settings are stored as a whole after the last option.
    PrinterSettings printer = {};
    for (int i = 0; i < stream->option_count; ++i) {
        const char* option = stream->options[i];
        bool ok = true;
        switch (option[0]) {
            case 'd': ok = parse_int_option(option, &printer.destination); break;
            case 't': ok = parse_int_option(option, &printer.output_type); break;
            case 'c': ok = parse_int_option(option, &printer.cpi_choice); break;
            case 'l': ok = parse_int_option(option, &printer.lpi_choice); break;
            case 'n': ok = read_string_field(option, printer.printer_name, sizeof printer.printer_name); break;
            case 'A': ok = read_string_field(option, printer.print_area, sizeof printer.print_area); break;
            default: warn(workbook, stream, QL3_OPTION_UNKNOWN, option); break;
        }
        if (!ok) return refuse(stream, QL3_OPT_DECODE, option);
    }
    set_print_setup(workbook, &printer);
    // Choosing the printer by name needs the workbook's window, which may not exist yet. The name
    // waits in the state until apply_native_read_state selects it; a stream without a state sets
    // only the print settings above.
    if (NativeReadState* state = native_read_state(stream)) {
        snprintf(state->printer_name, sizeof state->printer_name, "%s", printer.printer_name);
        state->printer_pending = 1;
    }
    return 1;
}

// Options of one letter each naming a 0..high value: the reader gets the
// letter and the value.
template <typename Store>
int read_flag_options(int workbook, RecordStream* stream, const char* letters, int high, Store store) {
    for (int i = 0; i < stream->option_count; ++i) {
        const char* option = stream->options[i];
        int value = 0;
        // The letter is tested before the value is decoded, so an unknown option never stops the
        // reading here, whatever its value looks like.
        if (!strchr(letters, option[0])) {
            warn(workbook, stream, QL3_OPTION_UNKNOWN, option);
            continue;
        }
        if (!parse_int_option(option, &value)) return refuse(stream, QL3_OPT_DECODE, option);
        if (!in_range(value, 0, high)) {
            warn(workbook, stream, QL3_OPT_BOUNDS, option);
            continue;
        }
        // Called once for each accepted option, in record order. The callers collect the values in
        // their own variables and call the workbook's setter after a result of 1, so a refused
        // record sets nothing.
        store(option[0], value);
    }
    return 1;
}

int read_import_options(int workbook, RecordStream* stream) {
    // Both begin at 0 and both setters run at the end, so an option the record lacks sets its
    // value to 0 and does not keep the old one.
    int threshold = 0, one_word = 0;
    for (int i = 0; i < stream->option_count; ++i) {
        const char* option = stream->options[i];
        int value = 0;
        if (option[0] != 't' && option[0] != 'w') {
            warn(workbook, stream, QL3_OPTION_UNKNOWN, option);
            continue;
        }
        if (!parse_int_option(option, &value)) return refuse(stream, QL3_OPT_DECODE, option);
        (option[0] == 't' ? threshold : one_word) = value;
    }
    set_import_whitespace_threshold(workbook, threshold);
    set_import_one_word_mode(workbook, one_word);
    return 1;
}

int read_highlights(int workbook, RecordStream* stream) {
    for (int i = 0; i < stream->option_count; ++i) {
        const char* option = stream->options[i];
        const char letter = option[0];
        // Capital letters carry a foreground and background pair, small ones the on/off switch of
        // the same highlight: E and e for errors, N and n for negative numbers, C and c for
        // constraints.
        const bool colours = letter == 'E' || letter == 'N' || letter == 'C';
        if (!colours && letter != 'e' && letter != 'n' && letter != 'c') {
            warn(workbook, stream, QL3_OPTION_UNKNOWN, option);
            continue;
        }
        int a = 0, b = 0;
        if (colours ? !parse_pair_option(option, &a, &b) : !parse_int_option(option, &a))
            return refuse(stream, QL3_OPT_DECODE, option);
        if (colours ? !(in_range(a, 0, MAX_COLOR) && in_range(b, 0, MAX_COLOR)) : !in_range(a, 0, 1)) {
            warn(workbook, stream, QL3_OPT_BOUNDS, option);
            continue;
        }
        using Get = void (*)(int, int*, int*, int*);
        using Set = int (*)(int, int, int, int);
        // The setter takes switch and colours together, so the present three are read, one part is
        // replaced and all are stored again. With e set to 1 and then E to 2 and 3, the first call
        // stores 1 with the old colours and the second stores 2 and 3 with the switch still 1. The
        // letters may therefore come in either order.
        Get get = error_highlight;
        Set set = set_error_highlight;
        if (letter == 'n' || letter == 'N') get = negative_highlight, set = set_negative_highlight;
        if (letter == 'c' || letter == 'C') get = constraint_highlight, set = set_constraint_highlight;
        int on = 0, foreground = 0, background = 0;
        get(workbook, &on, &foreground, &background);
        if (colours) {
            color_index_pixel(a);
            color_index_pixel(b);
            foreground = a;
            background = b;
        } else {
            on = a;
        }
        set(workbook, on, foreground, background);
    }
    return 1;
}

// ---- cells ----

struct AttributeOption {
    char letter;
    bool pair;
    // Upper limits, themselves allowed; the lower limit is 0 for both. For an option of one number
    // the second limit is 0 and is not looked at.
    int high1;
    int high2;
};

// The attribute letters of a cell record with their limits. A letter needs an entry here, a case
// in store_attribute and a line in add_cell_attribute_options: with the entry alone it would be
// accepted and dropped. The letters v and l are absent because read_cell_record deals with them
// before it searches this table.
const AttributeOption cell_options[] = {
    {'f', true, MAX_FORMAT, MAX_PLACES}, {'c', true, MAX_COLOR, MAX_COLOR},
    {'j', false, MAX_JUSTIFICATION, 0},  {'J', false, MAX_SPAN, 0},
    {'p', false, MAX_PROTECTION, 0},     {'F', false, MAX_FONT_FAMILY, 0},
    {'s', false, MAX_FONT_SIZE, 0},      {'S', false, MAX_FONT_STYLE, 0},
    {'w', false, MAX_WRAP, 0},           {'U', false, MAX_UNDERLINE, 0},
    {'t', false, MAX_STRIKETHROUGH, 0},  {'V', false, MAX_VERTICAL_JUSTIFICATION, 0},
    {'O', false, MAX_ORIENTATION, 0},    {'P', true, MAX_COLOR, MAX_PATTERN},
    {'T', true, MAX_COLOR, MAX_BORDER_STYLE}, {'L', true, MAX_COLOR, MAX_BORDER_STYLE},
    {'R', true, MAX_COLOR, MAX_BORDER_STYLE}, {'B', true, MAX_COLOR, MAX_BORDER_STYLE},
};

// For two-number options x is the first number in the record. Borders and patterns give the colour
// first, unlike the border payload of the range attributes, which holds the style first. The
// values must already be within bounds.
void store_attribute(CellAttributes* a, char letter, int x, int y) {
    switch (letter) {
        case 'f': a->format = x; a->places = y; break;
        case 'c': a->foreground = x; a->background = y; break;
        case 'j': a->justification = x; break;
        case 'J': a->span = x; break;
        case 'p': a->protection = x; break;
        case 'F': a->font_family = x; break;
        case 's': a->font_size = x; break;
        case 'S': a->font_style = x; break;
        case 'w': a->wrap = x; break;
        case 'U': a->underline = x; break;
        case 't': a->strikethrough = x; break;
        case 'V': a->vertical_justification = x; break;
        case 'O': a->orientation = x; break;
        case 'P': a->pattern_color = x; a->pattern = y; break;
        case 'T': a->top_border_color = x; a->top_border_style = y; break;
        case 'L': a->left_border_color = x; a->left_border_style = y; break;
        case 'R': a->right_border_color = x; a->right_border_style = y; break;
        case 'B': a->bottom_border_color = x; a->bottom_border_style = y; break;
        default: break;
    }
}

// Numbers count from 0 in the order of the L records. Number 0 is the workbook's own locale, which
// the writer puts first, so the first custom currency is number 1. A number past the last record
// gives null, which the callers turn into a warning.
const LocaleRecord* locale_record(const RecordStream* stream, int number) {
    const LocaleRecord* record = stream->locales;
    for (int i = 0; record && i < number; ++i) record = record->next;
    return record;
}

}  // namespace

bool read_value_option(const char* option, CellValue* value, char* text_buffer, size_t text_size) {
    // The character after the v tells the form: n and e stand alone, d leads a number and a double
    // quote leads a string. An option of just "v" has the terminator there and fails.
    memset(value, 0, sizeof *value);
    if (strcmp(option, "vn") == 0) {
        value->form = VALUE_NOT_AVAILABLE;
        return true;
    }
    if (strcmp(option, "ve") == 0) {
        value->form = VALUE_ERROR;
        return true;
    }
    if (option[1] == 'd') {
        value->form = VALUE_NUMBER;
        return parse_double_option(option, &value->number) != 0;
    }
    if (option[1] == '"') {
        value->form = VALUE_HEAP_STRING;
        // The value points into the caller's buffer and owns nothing, so the buffer must live as
        // long as the value is used.
        value->text = text_buffer;
        return parse_string_option(option, text_buffer, text_size) != 0;
    }
    return false;
}

namespace {

// The text between the quotes of quoted data: 0 with 184 or 185.
bool quoted_data(RecordStream* stream, std::string* inner) {
    const char* data = stream->data;
    size_t length = strlen(data);
    if (length == 0 || data[0] != '"') {
        refuse(stream, QL3_LABEL_MISSING_START_QUOTE, data);
        return false;
    }
    // The length test matters for data that is a single quote: that one character would otherwise
    // count as both the opening and the closing one. The text handed back still has its escapes;
    // each caller decides how to resolve them.
    if (length < 2 || data[length - 1] != '"') {
        refuse(stream, QL3_LABEL_MISSING_END_QUOTE, data);
        return false;
    }
    inner->assign(data + 1, length - 2);
    return true;
}

// Only regular files are pictures: a FIFO or a device is never opened.
bool is_regular_file(const char* path) {
    // stat follows links, so a link to a regular file counts as a picture. A path that does not
    // exist fails the test as well.
    struct stat status;
    return stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

// The formula text is compiled on parse_sheet, the sheet its references
// were written on.
int store_formula_cell(int workbook, RecordStream* stream, int sheet, int row, int column, int parse_sheet,
                       const CellAttributes* attrs, const CellValue* known) {
    const char* text = stream->data;
    std::vector<char> respelled;
    // Held to the end of the function, since both the respelling and the compiling below depend on
    // the workbook's mode.
    OwnSyntax own(workbook);
    if (stream_is_version4(stream)) {
        // A guess at the room the respelled text needs. The call returns the length it wanted, and
        // a result not below the size leaves no room for the terminator, so it is run again with
        // one byte more than that. For 100 characters the first size is 264; a returned 300 gives
        // a second try with 301.
        size_t size = strlen(text) * 2 + 64;
        for (;;) {
            respelled.resize(size);
            size_t length =
                respell_formula_old_syntax(workbook, parse_sheet, RESPELL_FROM_OLD, text, respelled.data(), size);
            if (length < size) break;
            size = length + 1;
        }
        text = respelled.data();
    }
    // A nonzero result means the formula compiled and the cell is stored; known, when not null, is
    // the value the record gave for it.
    if (set_cell_formula(workbook, sheet, row, column, parse_sheet, text, attrs, known)) return 1;

    // A formula that does not compile is kept as its text, when the text
    // fits a cell whole; a longer one is refused like a line too long.
    int error = last_formula_error();
    // Room for the formula text plus the words the message puts around it. The buffer is freed on
    // both ways out: before the refusal and after the text is stored.
    char* label = static_cast<char*>(QLmalloc(strlen(text) + 64));
    expand_message(label, strlen(text) + 64, QL3_BADFORM, text, 0);
    if (strlen(label) > CELL_TEXT_MAX) {
        QLfree(label);
        return refuse(stream, QL3_LINE_TOO_LONG, nullptr);
    }
    Workbook* book = workbook_by_number(workbook);
    int raw = book->raw_text;
    // Texts of l records reach set_cell_text with their escapes. This message is plain text, so
    // raw_text is switched on for the one call and its former value put back, or later labels
    // would be stored under the wrong rule.
    book->raw_text = 1;
    set_cell_text(workbook, sheet, row, column, label, attrs);
    book->raw_text = raw;
    QLfree(label);
    // The cell now holds the message and the user is told why, so the record counts as read and
    // the file goes on loading.
    report_decode_error(workbook, stream, error, message_text(QL3_BADFORM_FIX));
    return 1;
}

}  // namespace

// Reading and writing share the stream's one context pointer, so the cast is right only for a
// stream opened in the matching direction. The result is null when the caller gave no state, and
// users of it test for that.
NativeReadState* native_read_state(RecordStream* stream) { return static_cast<NativeReadState*>(stream->context); }
NativeWriteState* native_write_state(RecordStream* stream) { return static_cast<NativeWriteState*>(stream->context); }

void free_native_write_state(NativeWriteState* state) {
    // Only the array is freed here. The records it points to belong to the attribute lists, which
    // are freed next.
    QLfree(state->currencies);
    state->currencies = nullptr;
    state->currency_count = 0;
    for (RangeAttributeList& list : state->written_lists) free_attribute_list(&list);
    // With the mark back at 0, a later use of the state builds the lists again instead of reading
    // freed ones.
    state->written_lists_made = 0;
}

void free_native_read_state(NativeReadState* state) {
    if (!state) return;
    // Takes the records off the head one by one, which leaves views null. The tail must be reset
    // with it, or add_view_record would append to a freed record.
    while (NativeViewRecord* record = state->views) {
        state->views = record->next;
        QLfree(record);
    }
    state->views_tail = nullptr;
}

// ---------------------------------------------------------------------------
// Readers

int read_settings_record(int workbook, RecordStream* stream) {
    // Capital and small letters are different subtypes: p is the page setup and P the printer.
    // Subtypes of two letters are why whole strings are compared.
    const char* subtype = stream->subtype;
    if (strcmp(subtype, "s") == 0) return read_switches(workbook, stream);
    if (strcmp(subtype, "c") == 0) return read_cell_defaults(workbook, stream);
    if (strcmp(subtype, "p") == 0) return read_page_setup(workbook, stream);
    if (strcmp(subtype, "P") == 0) return read_printer_setup(workbook, stream);
    if (strcmp(subtype, "i") == 0) return read_import_options(workbook, stream);
    if (strcmp(subtype, "cp") == 0) {
        // Starts empty, so a letter the record lacks switches its copy option off. The options f1,
        // c1 and j0 give COPY_FORMATS and COPY_COLORS.
        int mask = 0;
        int result = read_flag_options(workbook, stream, "fFcj", 1, [&](char letter, int value) {
            int bit = letter == 'f' ? COPY_FORMATS : letter == 'F' ? COPY_FONTS : letter == 'c' ? COPY_COLORS
                                                                                              : COPY_JUSTIFICATION;
            if (value) mask |= bit;
        });
        if (result) set_copy_options(workbook, mask);
        return result;
    }
    if (strcmp(subtype, "r") == 0) {
        for (int i = 0; i < stream->option_count; ++i) {
            const char* option = stream->options[i];
            int value = 0;
            if (!strchr("mMicz", option[0])) {
                warn(workbook, stream, QL3_OPTION_UNKNOWN, option);
                continue;
            }
            if (!parse_int_option(option, &value)) return refuse(stream, QL3_OPT_DECODE, option);
            // The range test is left to the setters here: a result of 0 means the value was not
            // taken, and that becomes a warning while the other options still apply.
            int stored = 0;
            switch (option[0]) {
                case 'm': stored = set_recalc_mode(workbook, value); break;
                case 'M': stored = set_recalc_method(workbook, value); break;
                case 'i': stored = set_iteration_limit(workbook, value); break;
                case 'c': stored = set_constraint_checking(workbook, value); break;
                case 'z': stored = set_recalc_extra_flag(workbook, value); break;
            }
            if (!stored) warn(workbook, stream, QL3_OPT_BOUNDS, option);
        }
        return 1;
    }
    if (strcmp(subtype, "h") == 0) return read_highlights(workbook, stream);
    if (strcmp(subtype, "q") == 0) {
        // Starts from the workbook's present styles, so a letter the record lacks keeps its
        // setting. The five are passed to the getter and the setter by position, and the AUTO_
        // constants index the same array; all three must keep one order.
        int styles[GRAPH_AUTO_STYLE_COUNT];
        get_graph_auto_styles(workbook, &styles[0], &styles[1], &styles[2], &styles[3], &styles[4]);
        int result = read_flag_options(workbook, stream, "mlLFf", 1, [&](char letter, int value) {
            styles[letter == 'm'   ? AUTO_LINE_MARKERS
                   : letter == 'l' ? AUTO_LINE_COLOR
                   : letter == 'L' ? AUTO_LINE_STYLE
                   : letter == 'F' ? AUTO_FILL_STYLE
                                   : AUTO_FILL_COLOR] = value;
        });
        if (result) set_graph_auto_styles(workbook, styles[0], styles[1], styles[2], styles[3], styles[4]);
        return result;
    }
    // An unknown subtype is passed over with a warning, so the rest of the file still loads.
    warn(workbook, stream, QL3_SUBTYPE_UNKNOWN, subtype);
    return 1;
}

int read_locale_record(int workbook, RecordStream* stream) {
    NumberLocale locale = {};
    for (int i = 0; i < stream->option_count; ++i) {
        const char* option = stream->options[i];
        int value = 0;
        bool ok = true;
        switch (option[0]) {
            case 'I': ok = read_string_field(option, locale.int_curr_symbol, sizeof locale.int_curr_symbol); break;
            case 'C': ok = read_string_field(option, locale.currency_symbol, sizeof locale.currency_symbol); break;
            case 'k': ok = read_string_field(option, locale.thousands_sep, sizeof locale.thousands_sep); break;
            case 'D': ok = read_string_field(option, locale.decimal_point, sizeof locale.decimal_point); break;
            case 'K': ok = read_string_field(option, locale.mon_decimal_point, sizeof locale.mon_decimal_point); break;
            case 'T': ok = read_string_field(option, locale.mon_thousands_sep, sizeof locale.mon_thousands_sep); break;
            case 'N': ok = read_string_field(option, locale.negative_sign, sizeof locale.negative_sign); break;
            case 'P': ok = read_string_field(option, locale.positive_sign, sizeof locale.positive_sign); break;
            // The number is decoded into an int and then narrowed to the byte the locale stores.
            // The result of the decoding is tested below the switch, before the locale is put in
            // the list.
            case 'M': ok = parse_int_option(option, &value); locale.use_int_curr_symbol = static_cast<uint8_t>(value); break;
            case 'S': ok = parse_int_option(option, &value); locale.cs_precedes = static_cast<uint8_t>(value); break;
            case 'X': ok = parse_int_option(option, &value); locale.p_sign_posn = static_cast<uint8_t>(value); break;
            case 'Y': ok = parse_int_option(option, &value); locale.n_sign_posn = static_cast<uint8_t>(value); break;
            case 'p': ok = parse_int_option(option, &value); locale.frac_digits = static_cast<uint8_t>(value); break;
            default: warn(workbook, stream, QL3_OPTION_UNKNOWN, option); break;
        }
        if (!ok) return refuse(stream, UNKNOWN_ERROR, option);
    }
    // Allocated only after every option has decoded, so a refused record leaves nothing to free.
    // The record goes to the tail because the l values in C and R records count the L records from
    // the first; install_locale_records frees the list.
    auto* record = static_cast<LocaleRecord*>(QLcalloc(1, sizeof(LocaleRecord)));
    record->locale = locale;
    if (stream->locales_tail)
        stream->locales_tail->next = record;
    else
        stream->locales = record;
    stream->locales_tail = record;
    stream->locale_count++;
    return 1;
}

int read_sheet_record(int workbook, RecordStream* stream) {
    Workbook* book = workbook_by_number(workbook);
    const char* data = stream->data;
    // Subtype n names a sheet ("3/Data") and d carries its options ("3"). Another subtype is
    // passed over without a warning.
    const bool names = strcmp(stream->subtype, "n") == 0;
    if (!names && strcmp(stream->subtype, "d") != 0) return 1;
    char number_text[16];
    const char* slash = names ? strchr(data, '/') : nullptr;
    // Finds how much of the data is the sheet number. For "3/Data" the slash is at 1, so the
    // number is "3" and the name starts behind the slash. A naming record without a slash gets a
    // length that the next test refuses.
    size_t length = names ? (slash ? static_cast<size_t>(slash - data) : sizeof number_text) : strlen(data);
    int sheet = 0;
    if (length >= sizeof number_text) return refuse(stream, QL3_REC_DECODE, data);
    memcpy(number_text, data, length);
    number_text[length] = '\0';
    // The number must be within the program's limit and also within what this workbook may hold,
    // which can be less.
    if (!read_decimal(number_text, &sheet) || !in_range(sheet, 1, MAX_SHEETS) || sheet > book->max_sheets)
        return refuse(stream, QL3_REC_DECODE, data);
    ensure_sheet_count(workbook, sheet);
    // Stays in force for the records that follow: cells, sizes, breaks, notes and overlays take
    // their sheet from here and carry none of their own.
    stream->sheet = sheet;
    if (names) {
        char name[RECORD_STRING_MAX + 1];
        if (!parse_sheet_name_text(stream, slash + 1, name, sizeof name)) return refuse(stream, QL3_REC_DECODE, data);
        set_sheet_name(workbook, sheet, name);
        return 1;
    }
    for (int i = 0; i < stream->option_count; ++i) {
        const char* option = stream->options[i];
        int value = 0;
        // The first five letters stand in the order of the switches array below, because the
        // position found here is its index: s is at 2 and gives SHEET_PRINT. The c comes last and
        // is handled before the array is used.
        const char* letters = "gGsoOc";
        const char* found = strchr(letters, option[0]);
        if (!found) {
            warn(workbook, stream, QL3_OPTION_UNKNOWN, option);
            continue;
        }
        if (!parse_int_option(option, &value)) return refuse(stream, UNKNOWN_ERROR, option);
        if (option[0] == 'c') {
            // A value the setter does not take stops the reading here, where the workbook's own D
            // options would get a warning.
            if (!set_sheet_grid_color(workbook, sheet, value)) return refuse(stream, UNKNOWN_ERROR, option);
            continue;
        }
        static const int switches[] = {SHEET_DISPLAY_GRID, SHEET_PRINT_GRID, SHEET_PRINT, SHEET_DISPLAY_OVERLAYS,
                                       SHEET_PRINT_OVERLAYS};
        if (!set_sheet_switch(workbook, sheet, switches[found - letters], value))
            return refuse(stream, UNKNOWN_ERROR, option);
    }
    return 1;
}

int read_range_attribute_record(int workbook, RecordStream* stream) {
    const char* subtype = stream->subtype;
    static const char singles[] = "jpFsSwUtVOl";
    static const char pairs[] = "fcPTLRB";
    // The test of the first character is needed because strchr finds the terminator as well: an
    // empty subtype would otherwise count as a known letter.
    const bool single = subtype[0] && !subtype[1] && strchr(singles, subtype[0]);
    const bool pair = subtype[0] && !subtype[1] && strchr(pairs, subtype[0]);
    if (!single && !pair) {
        warn(workbook, stream, QL3_SUBTYPE_UNKNOWN, subtype);
        return 1;
    }
    RangeRef range;
    int a = 0, b = 0;
    // One-number subtypes leave b at 0, which is why their bounds calls can give 0 as the second
    // limit.
    if (single ? !parse_range_value(workbook, stream->data, &range, &a)
               : !parse_range_pair_value(workbook, stream->data, &range, &a, &b))
        return refuse(stream, QL3_REC_DECODE, stream->data);
    const int r1 = range.row1, r2 = range.row2;
    // The range setters take the columns and the sheets packed two to a word, the rows as plain
    // numbers.
    const uint32_t columns = range_columns_word(range), sheets = range_sheets_word(range);
    // The lower limit is 0 here, unlike the defaults of a D record. On failure the whole record is
    // dropped with a warning, since it carries a single attribute.
    auto bounds = [&](int high1, int high2) {
        if (in_range(a, 0, high1) && in_range(b, 0, high2)) return true;
        warn(workbook, stream, QL3_REC_BOUNDS, stream->data);
        return false;
    };
    switch (subtype[0]) {
        case 'f': if (bounds(MAX_FORMAT, MAX_PLACES)) set_range_format(workbook, r1, r2, columns, sheets, a, b, 1); break;
        case 'c':
            if (bounds(MAX_COLOR, MAX_COLOR)) {
                color_index_pixel(a);
                color_index_pixel(b);
                set_range_colors(workbook, r1, r2, columns, sheets, a, b, 1);
            }
            break;
        case 'j': if (bounds(MAX_JUSTIFICATION, 0)) set_range_justification(workbook, r1, r2, columns, sheets, a, 1); break;
        case 'p': if (bounds(MAX_PROTECTION, 0)) set_range_protection(workbook, r1, r2, columns, sheets, a, 1); break;
        case 'F': if (bounds(MAX_FONT_FAMILY, 0)) set_range_font_family(workbook, r1, r2, columns, sheets, a, 1); break;
        case 's': if (bounds(MAX_FONT_SIZE, 0)) set_range_font_size(workbook, r1, r2, columns, sheets, a, 1); break;
        case 'S': if (bounds(MAX_FONT_STYLE, 0)) set_range_font_style(workbook, r1, r2, columns, sheets, a, 1); break;
        case 'w': if (bounds(MAX_WRAP, 0)) set_range_wrap(workbook, r1, r2, columns, sheets, a, 1); break;
        case 'U': if (bounds(MAX_UNDERLINE, 0)) set_range_underline(workbook, r1, r2, columns, sheets, a, 1); break;
        case 't': if (bounds(MAX_STRIKETHROUGH, 0)) set_range_strikethrough(workbook, r1, r2, columns, sheets, a, 1); break;
        case 'V':
            if (bounds(MAX_VERTICAL_JUSTIFICATION, 0))
                set_range_vertical_justification(workbook, r1, r2, columns, sheets, a, 1);
            break;
        case 'O': if (bounds(MAX_ORIENTATION, 0)) set_range_orientation(workbook, r1, r2, columns, sheets, a, 1); break;
        case 'P': if (bounds(MAX_COLOR, MAX_PATTERN)) set_range_pattern(workbook, r1, r2, columns, sheets, a, b, 1); break;
        case 'T': if (bounds(MAX_COLOR, MAX_BORDER_STYLE)) set_range_top_border(workbook, r1, r2, columns, sheets, a, b, 1); break;
        case 'L': if (bounds(MAX_COLOR, MAX_BORDER_STYLE)) set_range_left_border(workbook, r1, r2, columns, sheets, a, b, 1); break;
        case 'R': if (bounds(MAX_COLOR, MAX_BORDER_STYLE)) set_range_right_border(workbook, r1, r2, columns, sheets, a, b, 1); break;
        case 'B': if (bounds(MAX_COLOR, MAX_BORDER_STYLE)) set_range_bottom_border(workbook, r1, r2, columns, sheets, a, b, 1); break;
        case 'l': {
            // The value is the number of an L record, so those have to come earlier in the file
            // than the R records using them. The locale is handed over by address from the
            // stream's list, which lasts until install_locale_records frees it.
            const LocaleRecord* record = locale_record(stream, a);
            if (!record) {
                warn(workbook, stream, QL3_REC_BOUNDS, stream->data);
                break;
            }
            set_range_custom_currency(workbook, r1, r2, columns, sheets, &record->locale, FORMAT_CUSTOM_CURRENCY, 1);
            break;
        }
    }
    return 1;
}

int read_name_record(int workbook, RecordStream* stream) {
    RangeRef range;
    char name[RECORD_STRING_MAX + 1];
    // A text that does not parse and a name the workbook will not define get the same error and
    // stop the reading.
    if (!parse_range_name_value(workbook, stream->data, &range, name, sizeof name) ||
        !define_range_name(workbook, name, range))
        return refuse(stream, QL3_REC_DECODE, stream->data);
    return 1;
}

namespace {

// W and H: widths or heights of a run (subtype s, or empty in version 4)
// or a run of hidden columns or rows (h).
int read_size_record(int workbook, RecordStream* stream, bool columns) {
    const bool hidden = strcmp(stream->subtype, "h") == 0;
    if (!hidden && stream->subtype[0] && strcmp(stream->subtype, "s") != 0) return 1;
    int first = 0, last = 0, size = 0;
    // Four parsers for four layouts: columns or rows, with a size or as a bare span. Size keeps
    // its 0 for a hidden run, so the bounds test below passes it.
    bool decoded = columns ? (hidden ? parse_column_span(stream->data, &first, &last)
                                     : parse_columns_value(stream->data, &first, &last, &size))
                           : (hidden ? parse_row_span(stream->data, &first, &last)
                                     : parse_rows_value(stream->data, &first, &last, &size));
    if (!decoded) return refuse(stream, QL3_REC_DECODE, stream->data);
    // Columns count from 0 and rows from 1, so the highest column is one less than the number of
    // columns while the highest row equals the number of rows.
    const int highest = columns ? MAX_COLUMNS - 1 : MAX_ROWS;
    // Both ends are tested before the loop, so a wild number in the file cannot make it run past
    // the sheet. The record is dropped with a warning.
    if (!in_range(first, 0, highest) || !in_range(last, 0, highest) ||
        !in_range(size, 0, columns ? MAX_COLUMN_WIDTH : MAX_ROW_HEIGHT)) {
        warn(workbook, stream, QL3_REC_BOUNDS, stream->data);
        return 1;
    }
    // A span written backwards covers nothing and is passed over.
    if (last < first) return 1;
    if (hidden) {
        (columns ? hide_columns : hide_rows)(workbook, stream->sheet, first, last, nullptr, nullptr);
        return 1;
    }
    for (int index = first; index <= last; ++index)
        (columns ? set_column_width : set_row_height)(workbook, stream->sheet, index, size);
    return 1;
}

}  // namespace

int read_column_width_record(int workbook, RecordStream* stream) { return read_size_record(workbook, stream, true); }

int read_row_height_record(int workbook, RecordStream* stream) { return read_size_record(workbook, stream, false); }

int read_page_break_record(int workbook, RecordStream* stream) {
    const bool columns = strcmp(stream->subtype, "c") == 0;
    if (!columns && strcmp(stream->subtype, "r") != 0) {
        warn(workbook, stream, QL3_SUBTYPE_UNKNOWN, stream->subtype);
        return 1;
    }
    int first = 0, last = 0;
    if (columns ? !parse_column_span(stream->data, &first, &last) : !parse_row_span(stream->data, &first, &last))
        return refuse(stream, QL3_REC_DECODE, stream->data);
    // Setting a break shows a hidden index; the H records came first, so a
    // hidden index with a break is hidden again (hiding keeps the break).
    for (int index = first; index <= last; ++index) {
        if (columns) {
            // A column past the last one is left out while the rest of the span still gets its
            // breaks.
            if (index >= MAX_COLUMNS) continue;
            bool hidden = hidden_column_edge(workbook, stream->sheet, index, nullptr, 0) != 0;
            set_column_page_break(workbook, stream->sheet, index);
            if (hidden) hide_columns(workbook, stream->sheet, index, index, nullptr, nullptr);
        } else {
            bool hidden = hidden_row_edge(workbook, stream->sheet, index, nullptr, 0) != 0;
            set_row_page_break(workbook, stream->sheet, index);
            if (hidden) hide_rows(workbook, stream->sheet, index, index, nullptr, nullptr);
        }
    }
    return 1;
}

// Offsets of 0 put the cell exactly where the record says, which is what loading a file wants.
int read_plain_cell_record(int workbook, RecordStream* stream) { return read_cell_record(workbook, stream, 0, 0, 0); }

int read_cell_record(int workbook, RecordStream* stream, int sheet_offset, int row_offset, int column_offset) {
    Workbook* book = workbook_by_number(workbook);
    int row = 0, column = 0;
    if (!stream->reference || !parse_cell_address(stream->reference, &row, &column))
        return refuse(stream, QL3_BAD_CELL_ID, stream->reference);
    // The address as written must fit the workbook, before any offset is added. Such a cell stops
    // the reading, where a cell that merely moves off the sheet is dropped below.
    if (row > book->max_row || column > book->max_column) return refuse(stream, QL4_DATA_LOST, stream->reference);
    // A cell moved off the sheet is dropped.
    row += row_offset;
    column += column_offset;
    // Rows run from 1 to MAX_ROWS and columns from 0 to MAX_COLUMNS - 1. Column 3 with an offset
    // of -5 becomes -2, and the record is passed over as read.
    if (row < 1 || row > MAX_ROWS || column < 0 || column >= MAX_COLUMNS) return 1;
    const int sheet = stream->sheet;
    const char* subtype = stream->subtype;
    // Checked against the full list first, because the switch below looks at the first character
    // alone and takes everything that is not e, n, l, f or g for a picture.
    static const char* const subtypes[] = {"e", "n", "l", "f", "g", "ib", "ip"};
    bool known = false;
    for (const char* s : subtypes) known = known || strcmp(subtype, s) == 0;
    if (!known) {
        warn(workbook, stream, QL3_SUBTYPE_UNKNOWN, subtype);
        return 1;
    }
    const bool formula = subtype[0] == 'f';

    // The attributes in force at the position, replaced option by option.
    CellAttributes attrs = {};
    bool with_attributes = false;
    CellValue known_value;
    bool has_value = false;
    // known_value may point into this buffer, so it is declared outside the loop and lives until
    // the formula has been stored.
    char value_text[RECORD_STRING_MAX + 1];
    for (int i = 0; i < stream->option_count; ++i) {
        const char* option = stream->options[i];
        const char letter = option[0];
        if (letter == 'v') {
            // A stored value makes sense for a formula alone; elsewhere the option is dropped with
            // a warning and the cell is still read.
            if (!formula) {
                warn(workbook, stream, QL3_V_OPT_IN_NOT_ALLOWED, option);
                continue;
            }
            if (!read_value_option(option, &known_value, value_text, sizeof value_text))
                return refuse(stream, QL3_OPT_DECODE, option);
            has_value = true;
            continue;
        }
        // Fetched once, at the first option that is not a value. A record without such options
        // keeps the flag false, and the setters below get a null pointer instead of attributes.
        if (!with_attributes) {
            cell_attributes(workbook, sheet, row, column, &attrs);
            with_attributes = true;
        }
        if (letter == 'l') {
            int number = 0;
            if (!parse_int_option(option, &number)) return refuse(stream, QL3_OPT_DECODE, option);
            const LocaleRecord* record = locale_record(stream, number);
            if (!record) {
                warn(workbook, stream, QL3_REC_BOUNDS, option);
                continue;
            }
            // Kept aside for now. It takes effect below if the format turns out to be the custom
            // currency.
            attrs.custom_currency = record->locale;
            continue;
        }
        const AttributeOption* found = nullptr;
        for (const AttributeOption& o : cell_options)
            if (o.letter == letter) found = &o;
        if (!found) {
            warn(workbook, stream, QL3_OPTION_UNKNOWN, option);
            continue;
        }
        int a = 0, b = 0;
        if (found->pair ? !parse_pair_option(option, &a, &b) : !parse_int_option(option, &a))
            return refuse(stream, QL3_OPT_DECODE, option);
        // Here 0 is allowed for each number, where the D record's defaults mostly start at 1. The
        // second number is tested for pairs only.
        if (!in_range(a, 0, found->high1) || (found->pair && !in_range(b, 0, found->high2))) {
            warn(workbook, stream, QL3_OPT_BOUNDS, option);
            continue;
        }
        store_attribute(&attrs, letter, a, b);
    }
    // The l option may come before or after f, so this waits until the loop has settled the
    // format. The locale is stored as a range attribute covering just this cell, and it is in
    // place before the cell itself is made.
    if (with_attributes && attrs.format == FORMAT_CUSTOM_CURRENCY)
        set_range_custom_currency(workbook, row, row, make_columns_word(column, column), make_sheets_word(sheet, sheet),
                                  &attrs.custom_currency, FORMAT_CUSTOM_CURRENCY, 1);
    const CellAttributes* a = with_attributes ? &attrs : nullptr;

    std::string inner;
    switch (subtype[0]) {
        case 'e': {
            // A format-only cell must be given attributes, so a record without options takes those
            // in force at the position.
            if (!a) cell_attributes(workbook, sheet, row, column, &attrs);
            // An alias there gives way to the format-only cell it covered,
            // which gives way too.
            for (int i = 0; i < 3; ++i)
                if (CellRecord* old = find_cell(workbook, sheet, row, column)) delete_cell(workbook, old);
            create_format_only_cell(workbook, sheet, row, column, &attrs);
            return 1;
        }
        case 'n': {
            const char* data = stream->data;
            char* end = nullptr;
            // strtod skips leading blanks, so the character after the "=" is tested first. Without
            // an "=" end stays null and the data is refused. "=12.5" passes; "=12x" leaves a
            // character over and "=1e999" overflows to infinity, and both are refused. The decimal
            // point is read under the "C" locale that load_native_file has set.
            double number = data[0] == '=' && data[1] && !is_blank_char(static_cast<unsigned char>(data[1]))
                                ? strtod(data + 1, &end)
                                : 0.0;
            if (!end || *end || !std::isfinite(number)) return refuse(stream, QL3_REC_DECODE, data);
            set_cell_number(workbook, sheet, row, column, number, a);
            return 1;
        }
        case 'l':
            if (!quoted_data(stream, &inner)) return 0;
            // A text longer than a cell holds is refused like a line too
            // long, whether it came on one line or continued over several.
            if (unescaped_length(inner.c_str() + (inner.compare(0, 3, "//r") == 0 ? 3 : 0)) > CELL_TEXT_MAX)
                return refuse(stream, QL3_LINE_TOO_LONG, nullptr);
            // A leading "//r" marks a text that is repeated across the cell; the three characters
            // are not part of it. label_data writes an ordinary text beginning with "//" in
            // another way, so it cannot be taken for this mark.
            if (inner.compare(0, 3, "//r") == 0)
                set_repeat_text_cell(workbook, sheet, row, column, inner.c_str() + 3, a);
            else
                set_cell_text(workbook, sheet, row, column, inner.c_str(), a);
            return 1;
        case 'f': {
            // The stream's sheet is where the cell goes; taking the offset off gives the sheet it
            // was written on. With the stream on sheet 3 and an offset of 2, the formula is
            // compiled as on sheet 1 and its references are then shifted by 2.
            const int stored = store_formula_cell(workbook, stream, sheet, row, column, sheet - sheet_offset, a,
                                                  has_value ? &known_value : nullptr);
            // A formula read away from where it was written refers to the
            // cells at the same distance from it.
            if (sheet_offset || row_offset || column_offset) {
                CellRecord* cell = find_cell(workbook, sheet, row, column);
                // The cell may hold the text of a formula that did not compile, in which case
                // there are no references to shift.
                if (cell && cell_formula(cell)) {
                    unname_formula_references(cell, cell_formula(cell));
                    shift_formula_references(cell, sheet_offset, row_offset, column_offset);
                }
            }
            return stored;
        }
        case 'g': {
            if (!quoted_data(stream, &inner)) return 0;
            int graph = 0;
            // The quoted text is "//g" and the graph's number: "//g12" gives 12. read_decimal
            // refuses a sign, an empty number or more than five digits.
            if (inner.compare(0, 3, "//g") != 0 || !read_decimal(inner.c_str() + 3, &graph))
                return refuse(stream, QL3_REC_DECODE, stream->data);
            set_chart_cell(workbook, sheet, row, column, graph, a);
            return 1;
        }
        default: {  // ib, ip
            const char* path = stream->data;
            int kind = subtype[1] == 'b' ? PICTURE_BITMAP : PICTURE_XPM;
            if (is_regular_file(path) && load_workbook_picture(workbook, sheet, row, column, path, kind)) {
                // The picture cell keeps the record's attributes, as any other cell does.
                CellRecord* cell = a ? find_cell(workbook, sheet, row, column) : nullptr;
                // The loader is given no attributes, so they are packed into the cell afterwards.
                // The form is tested so that they go into a picture cell and not into something
                // else found at the position.
                if (cell && cell_value_form(cell) == VALUE_PICTURE) {
                    mark_spill_neighbours(workbook, sheet, row, column);
                    pack_cell_attributes(workbook, cell, a, ATTR_ALL);
                }
                return 1;
            }
            // The path takes the picture's place as the cell's text. It is no escaped label, so
            // raw_text is on for the call. A picture that cannot be loaded thus costs a warning
            // and not the rest of the file; saved again, the cell goes out as an l record.
            int raw = book->raw_text;
            book->raw_text = 1;
            set_cell_text(workbook, sheet, row, column, path, a);
            book->raw_text = raw;
            warn(workbook, stream, NO_FILE_ACCESS, path);
            return 1;
        }
    }
}

int read_note_record(int workbook, RecordStream* stream) {
    // An unknown subtype stops the reading here, where most other records pass it over.
    if (strcmp(stream->subtype, "t") != 0) return refuse(stream, UNKNOWN_ERROR, stream->subtype);
    int row = 0, column = 0;
    if (!stream->reference || !parse_cell_address(stream->reference, &row, &column))
        return refuse(stream, QL3_BAD_CELL_ID, stream->reference);
    std::string inner;
    if (!quoted_data(stream, &inner)) return 0;
    char text[RECORD_STRING_MAX + 1];
    // set_note is given the resolved text, so the escapes are undone here; l records leave them in
    // for set_cell_text.
    unescape_c_string(text, inner.c_str(), sizeof text);
    set_note(workbook, stream->sheet, row, column, text, 1);
    return 1;
}

int read_overlay_record(int workbook, RecordStream* stream) {
    // Letter and code stand at the same position in the two arrays, and the distance found by
    // strchr is the index. The subtype must be exactly one character, since an empty one would
    // match the terminator of the string.
    static const char kinds[] = "rtlo";
    static const int16_t kind_codes[] = {OVERLAY_RECTANGLE, OVERLAY_TEXT, OVERLAY_LINE, OVERLAY_OVAL};
    const char* subtype = stream->subtype;
    const char* kind = subtype[0] && !subtype[1] ? strchr(kinds, subtype[0]) : nullptr;
    if (!kind) return refuse(stream, UNKNOWN_ERROR, subtype);
    // Built up in a local overlay; nothing is allocated until the last option is accepted, so a
    // refusal on the way has nothing to free.
    Overlay o = {};
    o.kind = kind_codes[kind - kinds];
    o.attr_code = o.kind == OVERLAY_TEXT ? 1 : 2;
    o.sheet = static_cast<int16_t>(stream->sheet);
    int id = 0;
    char text[RECORD_STRING_MAX + 1] = "";
    bool has_text = false;
    for (int i = 0; i < stream->option_count; ++i) {
        const char* option = stream->options[i];
        const char letter = option[0];
        // Letters that are not in this list are passed over without a warning.
        if (!strchr("fbplmsyxFHIJMNTLRB", letter)) continue;
        if (letter == 'x') {
            if (!parse_string_option(option, text, sizeof text)) return refuse(stream, UNKNOWN_ERROR, option);
            has_text = true;
            continue;
        }
        int value = 0;
        if (!parse_int_option(option, &value)) return refuse(stream, UNKNOWN_ERROR, option);
        auto check = [&](int high) { return in_range(value, 0, high); };
        // The cases store the value even when it is out of bounds. That does no harm, because the
        // test after the switch then refuses the record and the local overlay is dropped.
        bool ok = true;
        switch (letter) {
            case 'f':
                ok = check(MAX_COLOR);
                // One letter serves all kinds, and the kind decides which member takes the colour.
                if (o.kind == OVERLAY_TEXT) o.text.color = static_cast<uint8_t>(value);
                else if (o.kind == OVERLAY_LINE) o.line.color = static_cast<uint8_t>(value);
                else o.shape.outline = static_cast<uint8_t>(value);
                break;
            case 'b':
                ok = check(MAX_COLOR);
                // The fill word packs two colours of 6 bits: l in bits 0 to 5 and b in bits 6 to
                // 11. With b at 5 and l at 3 it holds 5 * 64 + 3 = 323. Each case clears its own
                // bits first, so the two options may come in either order.
                o.shape.fill = static_cast<uint16_t>((o.shape.fill & ~0x0fc0) | (value & 0x3f) << 6);
                break;
            case 'p': ok = check(MAX_PATTERN); o.shape.pattern = static_cast<uint8_t>(value); break;
            case 'l':
                ok = check(MAX_COLOR);
                o.shape.fill = static_cast<uint16_t>((o.shape.fill & ~0x3f) | (value & 0x3f));
                break;
            // One byte holds the font's family in its low four bits and its size in the high four:
            // family 2 and size 3 give 0x32. Both options keep the other's half.
            case 'm': ok = check(MAX_FONT_FAMILY); o.text.font = static_cast<uint8_t>((o.text.font & 0xf0) | value); break;
            case 's':
                ok = check(MAX_FONT_SIZE);
                o.text.font = static_cast<uint8_t>((o.text.font & 0x0f) | value << 4);
                break;
            case 'y': ok = check(MAX_FONT_STYLE); o.text.style = static_cast<uint8_t>(value); break;
            // The temporary mark is taken off, since write_overlay_records leaves marked overlays
            // out and one read from a file would be lost at the next save.
            case 'F': o.flags = static_cast<uint16_t>(value & ~OVERLAY_TEMPORARY); break;
            case 'H': id = value; break;
            case 'I': o.row1 = value; break;
            case 'J': o.col1 = static_cast<int16_t>(value); break;
            case 'M': o.row2 = value; break;
            case 'N': o.col2 = static_cast<int16_t>(value); break;
            // The offsets are 16-bit numbers with a sign, while the rows of the anchors keep the
            // full int.
            case 'T': o.y1 = signed_word(value); break;
            case 'L': o.x1 = signed_word(value); break;
            case 'R': o.x2 = signed_word(value); break;
            case 'B': o.y2 = signed_word(value); break;
        }
        if (!ok) return refuse(stream, UNKNOWN_ERROR, option);
    }
    // The record has no option for a line's width, so a line read from a file gets 1.
    if (o.kind == OVERLAY_LINE) o.line.width = 1;
    // Bit 12 lies above the two packed colours and is set for each shape read; the fill of 323
    // becomes 4419. The writer does not store it, which is why it has to be set here.
    if (o.kind == OVERLAY_RECTANGLE || o.kind == OVERLAY_OVAL) o.shape.fill = static_cast<uint16_t>(o.shape.fill | 1 << 12);

    // Offsets are kept in pixels of the window's font.
    int corners[4] = {o.x1, o.y1, o.x2, o.y2};
    // Converting needs the window's font. When it cannot be done, the offsets stay as the file has
    // them and the mark tells apply_native_read_state to convert them once there is a window.
    if (convert_overlay_units(workbook, corners, 1)) {
        o.x1 = corners[0];
        o.y1 = corners[1];
        o.x2 = corners[2];
        o.y2 = corners[3];
    } else if (NativeReadState* state = native_read_state(stream)) {
        state->overlays_in_file_units = 1;
    }
    Workbook* book = workbook_by_number(workbook);
    auto* overlay = static_cast<Overlay*>(QLmalloc(sizeof(Overlay)));
    *overlay = o;
    // The decoded text lies in a local buffer, so the overlay gets a copy of its own. A record
    // without the x option gives an empty text, not a null pointer.
    if (o.kind == OVERLAY_TEXT) overlay->text.text = has_text ? QLstrdup(text) : QLstrdup("");
    // An id from the file is kept, and the workbook's counter is raised to it if it was lower:
    // with the counter at 3, an id of 8 moves it to 8. An id of 0, or none, takes the next one
    // from the workbook.
    if (id != 0) {
        overlay->id = id;
        if (book->next_overlay_id < id) book->next_overlay_id = id;
    } else {
        overlay->id = next_overlay_id(workbook);
    }
    // Each overlay goes above those read before it, so the order of the records is the stacking
    // order. From here on the workbook's list holds the overlay.
    put_overlay_on_top(workbook, overlay);
    return 1;
}

namespace {

// The common part of V and T: cursor, options and the range.
int read_view_common(int workbook, RecordStream* stream, NativeViewRecord* record) {
    // -1 means no locked titles, since 0 is a real column. The caller sets the type beforehand: it
    // decides whether Z is accepted and whether the sheet is taken from the range.
    record->title_rows_first = record->title_rows_last = -1;
    record->title_columns_first = record->title_columns_last = -1;
    record->zoom = 100;
    for (int i = 0; i < stream->option_count; ++i) {
        const char* option = stream->options[i];
        const char letter = option[0];
        int a = 0, b = 0;
        if (letter == 'R' || letter == 'C') {
            if (!parse_pair_option(option, &a, &b)) return refuse(stream, QL3_OPT_DECODE, option);
            if (letter == 'R') {
                record->title_rows_first = a;
                record->title_rows_last = b;
            } else {
                record->title_columns_first = a;
                record->title_columns_last = b;
            }
        } else if (letter == 'Z' && record->type == 'V') {
            if (!parse_int_option(option, &a)) return refuse(stream, QL3_OPT_DECODE, option);
            record->zoom = a;
        } else {
            warn(workbook, stream, QL3_OPTION_UNKNOWN, option);
        }
    }
    RangeRef range;
    // Unlike the ranges of R and N records, a view's range goes through the clamping parser.
    if (!parse_range_clamped(workbook, stream->data, 1, &range))
        return refuse(stream, QL3_BAD_VIEW_RANGE, stream->data);
    int row = 0, column = 0;
    if (!stream->reference || !parse_cell_address(stream->reference, &row, &column))
        return refuse(stream, QL3_BAD_CELL_ID, stream->reference);
    record->first_row = range.row1;
    record->first_column = range.col1;
    record->last_row = range.row2;
    record->last_column = range.col2;
    record->cursor_row = row;
    record->cursor_column = column;
    // A version 4 file holds one sheet, which loads as sheet 1. A T record gets its sheet from its
    // subtype, in read_view_sheet_record.
    if (record->type == 'V') record->sheet = stream_is_version4(stream) ? 1 : range_sheet1(range);
    return 1;
}

void add_view_record(RecordStream* stream, const NativeViewRecord& record) {
    NativeReadState* state = native_read_state(stream);
    // Without a state there is nowhere to keep views, so the record is checked and then dropped.
    if (!state) return;
    auto* copy = static_cast<NativeViewRecord*>(QLmalloc(sizeof(NativeViewRecord)));
    *copy = record;
    // The copy belongs to the state and is released by free_native_read_state. Appending at the
    // tail keeps the file's order, in which the T records follow the V record of their view.
    copy->next = nullptr;
    if (state->views_tail)
        state->views_tail->next = copy;
    else
        state->views = copy;
    state->views_tail = copy;
}

}  // namespace

int read_view_record(int workbook, RecordStream* stream) {
    NativeViewRecord record = {};
    record.type = 'V';
    int view = 0;
    if (!read_view_common(workbook, stream, &record)) return 0;
    if (!read_decimal(stream->subtype, &view) || view >= MAX_VIEWS) {
        // A view number that is not valid drops this record, and the -1 makes the T records after
        // it drop out too, instead of landing in the view before.
        stream->view = -1;
        return 1;
    }
    record.view = stream->view = view;
    add_view_record(stream, record);
    return 1;
}

int read_view_sheet_record(int workbook, RecordStream* stream) {
    NativeViewRecord record = {};
    record.type = 'T';
    if (!read_view_common(workbook, stream, &record)) return 0;
    int sheet = 0;
    // The subtype is the sheet's number here, while the view comes from the last V record. A T
    // record before the first usable view, or with a bad sheet number, is passed over.
    if (!read_decimal(stream->subtype, &sheet) || !in_range(sheet, 1, MAX_SHEETS) || stream->view < 0) return 1;
    record.sheet = sheet;
    record.view = stream->view;
    add_view_record(stream, record);
    return 1;
}

void apply_native_read_state(int workbook, NativeReadState* state) {
    Workbook* book = workbook_by_number(workbook);
    // Without a window nothing is applied and the state keeps its marks, so the caller can try
    // again once the window exists.
    if (!workbook_has_window(workbook) || !book || !state) return;
    if (state->overlays_in_file_units) {
        for (Overlay* o = book->overlays; o; o = o->next) {
            int corners[4] = {o->x1, o->y1, o->x2, o->y2};
            if (!convert_overlay_units(workbook, corners, 1)) continue;
            o->x1 = corners[0];
            o->y1 = corners[1];
            o->x2 = corners[2];
            o->y2 = corners[3];
        }
        // The mark is cleared because a second conversion would scale offsets that are already in
        // pixels.
        state->overlays_in_file_units = 0;
    }
    if (state->printer_pending) {
        select_printer_by_name(workbook, state->printer_name);
        state->printer_pending = 0;
    }
    // Walked in file order, so a view is restored before the states of its sheets are set.
    for (const NativeViewRecord* r = state->views; r; r = r->next) {
        if (r->type == 'V') {
            restore_view(workbook, r->view, r->zoom, r->sheet, r->first_row, r->first_column, r->last_row,
                         r->last_column, r->title_rows_first, r->title_rows_last, r->title_columns_first,
                         r->title_columns_last, r->cursor_row, r->cursor_column, 0);
        } else if (r->view >= 0 && r->view < MAX_VIEWS) {
            set_one_view_sheet_state(workbook, r->view, r->sheet, r->first_row, r->first_column, r->cursor_row,
                                 r->cursor_column, r->title_rows_first, r->title_rows_last, r->title_columns_first,
                                 r->title_columns_last);
        }
    }
}

// ---------------------------------------------------------------------------
// Writers

namespace {

// Every writer ends a record here. A result of 0 means the write failed, and the writers return it
// at once so that the save stops.
int finish(RecordStream* stream, const char* data) { return write_record(stream, data); }

// Writes the range text seen from sheet 1 into out.
void range_data(int workbook, RangeRef range, char* out, size_t size) {
    // A null text, for a range that has none, becomes an empty string.
    const char* text = range_text(workbook, range, 1);
    snprintf(out, size, "%s", text ? text : "");
}

// The range with both sheets set to 1, its marks kept.
RangeRef on_sheet_one(RangeRef range) {
    range.sheet1 = static_cast<uint16_t>((range.sheet1 & ~RANGE_SHEET_MASK) | 1);
    range.sheet2 = static_cast<uint16_t>((range.sheet2 & ~RANGE_SHEET_MASK) | 1);
    return range;
}

RangeRef clamp_rows(RangeRef range, int high) {
    // Both ends are pulled back separately. Rows 30000 to 40000 become 30000 to 32767 with the
    // version 4 limit, and a range wholly below it shrinks to its last row.
    if (range.row1 > high) range.row1 = high;
    if (range.row2 > high) range.row2 = high;
    return range;
}

int get16(const uint8_t* payload, int offset) {
    // Copied byte by byte because a number in the payload need not lie at an address fit for
    // direct access. The 16-bit form is unsigned, the 32-bit one signed.
    uint16_t v;
    memcpy(&v, payload + offset, 2);
    return v;
}

int get32(const uint8_t* payload, int offset) {
    int32_t v;
    memcpy(&v, payload + offset, 4);
    return v;
}

// The records of a list in a fixed order: by first sheet, row and column.
std::vector<const RangeAttributes*> sorted_records(const RangeAttributeList& list) {
    // Holds pointers into the list and no copies, so the result is good only while the list is
    // neither changed nor freed.
    std::vector<const RangeAttributes*> records;
    for (const RangeAttributes* r = list.head; r; r = r->next) records.push_back(r);
    // The last sheet, row and column close the key, so two records tie only when their ranges
    // cover the same cells.
    std::sort(records.begin(), records.end(), [](const RangeAttributes* a, const RangeAttributes* b) {
        auto key = [](const RangeAttributes* r) {
            return std::make_tuple(range_sheet1(r->range), r->range.row1, r->range.col1, range_sheet2(r->range),
                                   r->range.row2, r->range.col2);
        };
        return key(a) < key(b);
    });
    return records;
}

bool record_on_sheet(const RangeAttributes* record, int sheet) {
    // A record spanning sheets 2 to 4 counts for sheet 3 as well, so a one-sheet file still gets
    // the part that applies to it.
    return range_sheet1(record->range) <= sheet && sheet <= range_sheet2(record->range);
}

// The L number of a custom-currency record (0 when none was written).
int currency_number(const NativeWriteState* state, const NumberLocale* locale) {
    if (!state) return 0;
    // Cells know their currency by its contents, so the locale's bytes are compared; it starts 2
    // bytes into the payload. The number is the position plus 1, because L record 0 is the
    // workbook's own locale. Of two equal currencies the first is used.
    for (int i = 0; i < state->currency_count; ++i)
        if (memcmp(state->currencies[i]->payload + 2, locale, sizeof(NumberLocale)) == 0) return i + 1;
    return 0;
}

// The list's records as the reader makes them again from the records
// written in sorted order (touching records of one value merged), until
// that gives them back unchanged: what a file holds reads back to itself.
void make_written_list(const RangeAttributeList& list, RangeAttributeList* out) {
    auto copy_of = [](const RangeAttributes* record) {
        auto* copy = static_cast<RangeAttributes*>(QLmalloc(sizeof(RangeAttributes)));
        *copy = *record;
        // The copied link still points into the source list and must be cut before the copy goes
        // into another one. The workbook's own list is not changed.
        copy->next = nullptr;
        return copy;
    };
    // Compares two sorted lists by range and payload bytes; with both in the same order one pass
    // is enough.
    auto same = [](const std::vector<const RangeAttributes*>& a, const std::vector<const RangeAttributes*>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (memcmp(&a[i]->range, &b[i]->range, sizeof(RangeRef)) != 0 ||
                memcmp(a[i]->payload, b[i]->payload, RANGE_PAYLOAD_SIZE) != 0)
                return false;
        return true;
    };
    RangeAttributeList current = {};
    for (const RangeAttributes* record : sorted_records(list)) add_uncovered_range_attributes(&current, copy_of(record));
    // Merging goes one way only (fewer records each round), so this ends.
    for (int round = 0; round < 16; ++round) {
        // The pointers in before lead into current, so the comparison has to be finished before
        // current is freed. After that next takes its place, and the result is the list from the
        // last round.
        const std::vector<const RangeAttributes*> before = sorted_records(current);
        RangeAttributeList next = {};
        for (const RangeAttributes* record : before) add_uncovered_range_attributes(&next, copy_of(record));
        const bool settled = same(before, sorted_records(next));
        free_attribute_list(&current);
        current = next;
        if (settled) break;
    }
    *out = current;
}

const RangeAttributeList& written_list(int workbook, NativeWriteState* state, int index) {
    // All lists are built at the first request and kept for the save. This gives the L and the R
    // writers the same records at the same addresses, which currency_record_number relies on.
    if (!state->written_lists_made) {
        const Workbook* book = workbook_by_number(workbook);
        for (int i = 0; i < RANGE_ATTRIBUTE_LISTS; ++i)
            make_written_list(book->range_attributes[i], &state->written_lists[i]);
        state->written_lists_made = 1;
    }
    return state->written_lists[index];
}

int currency_record_number(const NativeWriteState* state, const RangeAttributes* record) {
    if (!state) return 0;
    // Compares addresses, not contents: write_locale_records stored pointers from the same kept
    // list. Two areas with equal currencies therefore each find their own L record, and a record
    // that was not written gives 0.
    for (int i = 0; i < state->currency_count; ++i)
        if (state->currencies[i] == record) return i + 1;
    return 0;
}

// One attribute list's R records.
struct ListWriter {
    const char* subtype;
    int list;
    // How the payload is laid out and which numbers go behind the slash: one 32-bit number, a
    // packed format word, two 16-bit numbers, the same two swapped, or the number of an L record.
    enum { SINGLE, FORMAT, PAIR, BORDER, CURRENCY } shape;
    // Set for attributes a version 4 file does not get; write_attribute_lists skips them there.
    bool version5;
};

// The order of the entries is the order of the R records in the file. Each letter must be one that
// read_range_attribute_record accepts, with its numbers in the order that reader expects.
const ListWriter list_writers[] = {
    {"f", RANGE_FORMAT, ListWriter::FORMAT, false},
    {"c", RANGE_COLORS, ListWriter::PAIR, false},
    {"j", RANGE_JUSTIFICATION, ListWriter::SINGLE, false},
    {"p", RANGE_PROTECTION, ListWriter::SINGLE, false},
    {"F", RANGE_FONT_FAMILY, ListWriter::SINGLE, false},
    {"s", RANGE_FONT_SIZE, ListWriter::SINGLE, false},
    {"S", RANGE_FONT_STYLE, ListWriter::SINGLE, false},
    {"w", RANGE_WRAP, ListWriter::SINGLE, false},
    {"U", RANGE_UNDERLINE, ListWriter::SINGLE, false},
    {"t", RANGE_STRIKETHROUGH, ListWriter::SINGLE, true},
    {"V", RANGE_VERTICAL_JUSTIFICATION, ListWriter::SINGLE, true},
    {"O", RANGE_ORIENTATION, ListWriter::SINGLE, true},
    {"P", RANGE_PATTERN, ListWriter::PAIR, true},
    {"T", RANGE_TOP_BORDER, ListWriter::BORDER, true},
    {"L", RANGE_LEFT_BORDER, ListWriter::BORDER, true},
    {"R", RANGE_RIGHT_BORDER, ListWriter::BORDER, true},
    {"B", RANGE_BOTTOM_BORDER, ListWriter::BORDER, true},
    {"l", RANGE_CUSTOM_CURRENCY, ListWriter::CURRENCY, true},
};

// Writes the R records of every list; sheet 0 for all, else the records
// that span the sheet, written on sheet 1.
int write_attribute_lists(int workbook, RecordStream* stream, int sheet) {
    Workbook* book = workbook_by_number(workbook);
    const bool version4 = stream_is_version4(stream);
    NativeWriteState* state = native_write_state(stream);
    for (const ListWriter& writer : list_writers) {
        if (writer.version5 && version4) continue;
        // With a write state the settled copy of the list is used, without one the workbook's own
        // list.
        const RangeAttributeList& list =
            state ? written_list(workbook, state, writer.list) : book->range_attributes[writer.list];
        for (const RangeAttributes* record : sorted_records(list)) {
            if (sheet && !record_on_sheet(record, sheet)) continue;
            RangeRef range = sheet ? on_sheet_one(record->range) : record->range;
            if (version4) range = clamp_rows(range, MAX_ROW_VERSION4);
            // The range may take 256 bytes, which leaves 64 for the slash and the numbers.
            char text[320];
            range_data(workbook, range, text, 256);
            size_t length = strlen(text);
            const uint8_t* payload = record->payload;
            switch (writer.shape) {
                case ListWriter::SINGLE:
                    snprintf(text + length, sizeof text - length, "/%x", get32(payload, 0));
                    break;
                case ListWriter::FORMAT: {
                    // The format word holds the format in bits 0 to 5 and the decimal places in
                    // bits 6 to 9. Format 2 with 3 places is 2 + 3 * 64 = 194, written as "/2,3".
                    // The numbers are hexadecimal.
                    int word = get16(payload, 0);
                    snprintf(text + length, sizeof text - length, "/%x,%x", word & 0x3f, (word >> 6) & 0xf);
                    break;
                }
                case ListWriter::PAIR:
                    snprintf(text + length, sizeof text - length, "/%x,%x", get16(payload, 0), get16(payload, 2));
                    break;
                case ListWriter::BORDER:  // kept as style, colour; written colour, style
                    snprintf(text + length, sizeof text - length, "/%x,%x", get16(payload, 2), get16(payload, 0));
                    break;
                case ListWriter::CURRENCY: {
                    int number = currency_record_number(state, record);
                    // A currency without an L record cannot be named, so its R record is left out.
                    // This comes before begin_record, so no half-made record remains.
                    if (!number) continue;
                    snprintf(text + length, sizeof text - length, "/%x", number);
                    break;
                }
            }
            begin_record(stream, 'R', writer.subtype);
            if (!finish(stream, text)) return 0;
        }
    }
    return 1;
}

// Whether a one-sheet file holds the name: its range lies on that sheet.
bool name_on_sheet(const NamedRange* entry, int sheet) {
    // A name that spans several sheets is left out too, even when one of them is the sheet being
    // written.
    return range_sheet1(entry->range) == sheet && range_sheet2(entry->range) == sheet;
}

// The text in double quotes with its backslash escapes.
void append_quoted_text(std::string* data, const char* text) {
    // Room for a text in which every character grows to its longest escape, plus the terminator.
    std::vector<char> escaped(strlen(text) * C_ESCAPE_GROWTH + 1);
    escape_c_string(escaped.data(), text, 1, escaped.size());
    *data += '"';
    *data += escaped.data();
    *data += '"';
}

// A name that ends a record's data: as it stands, or quoted when it could
// not read back the same so (a line break, a final blank or backslash).
void append_data_text(std::string* data, const char* text) {
    if (is_plain_data_text(text))
        *data += text;
    else
        append_quoted_text(data, text);
}

int write_names(int workbook, RecordStream* stream, int sheet) {
    Workbook* book = workbook_by_number(workbook);
    for (const NamedRange* entry = book->named_ranges; entry; entry = entry->next) {
        RangeRef range = entry->range;
        std::string data;
        if (sheet) {
            if (!name_on_sheet(entry, sheet)) continue;
            range = on_sheet_one(range);
            // The marks for an absolute sheet are dropped as well, so that in a file of one sheet
            // the name's range does not stay tied to a sheet.
            range.sheet1 &= static_cast<uint16_t>(~RANGE_SHEET_ABS);
            range.sheet2 &= static_cast<uint16_t>(~RANGE_SHEET_ABS);
        }
        if (stream_is_version4(stream)) range = clamp_rows(range, MAX_ROW_VERSION4);
        // A name whose range was pushed off the sheets has none: it is
        // written as the invalid reference, as a formula writes such a
        // reference, and reads back as a name without a range.
        const char* text = range_text(workbook, range, 1);
        data = text ? text : "??";
        data += '/';
        if (sheet)
            append_data_text(&data, entry->name);
        else
            append_quoted_text(&data, entry->name);
        // The record is begun after the data has been put together, so a name passed over above
        // leaves nothing started.
        begin_record(stream, 'N', "");
        if (!finish(stream, data.c_str())) return 0;
    }
    // A formula of the sheet that uses a name not written goes out as its
    // text, counted with the name (write_cell_record_with_formula).
    return 1;
}

// Runs of one dimension list: W (columns) or H (rows) records.
int write_sizes(int workbook, RecordStream* stream, int sheet, bool columns) {
    Workbook* book = workbook_by_number(workbook);
    // A sheet the workbook does not have writes nothing and counts as success; the sheets array
    // starts at 0, hence the minus 1 below.
    if (sheet < 1 || sheet > book->sheet_count) return 1;
    const SheetRecord& record = book->sheets[sheet - 1];
    const DimensionList& list = columns ? record.column_widths : record.row_heights;
    const char type = columns ? 'W' : 'H';
    // Returns a string of its own, so a span can hold both its ends at once without depending on
    // what column_letters keeps between calls.
    auto index_text = [&](int index) {
        char text[16];
        if (columns) {
            const char* letters = column_letters(index);
            snprintf(text, sizeof text, "%s", letters ? letters : "");
        } else {
            snprintf(text, sizeof text, "%d", index);
        }
        return std::string(text);
    };
    // A run of one index is written alone and a longer one as first and last: rows 4 to 9 give
    // "4,9", row 4 gives "4".
    auto span_text = [&](int first, int last) {
        std::string text = index_text(first);
        if (last != first) text += "," + index_text(last);
        return text;
    };
    const int largest = columns ? MAX_COLUMN_WIDTH : MAX_ROW_HEIGHT;
    NativeWriteState* state = native_write_state(stream);
    for (const DimensionInterval* i = list.head; i; i = i->next) {
        // A size past what the format holds (a row of an Excel file
        // higher than the program's highest) is written as the largest:
        // kept as far as it goes, and reported once a save.
        int written = i->size;
        if (written > largest) {
            written = largest;
            // The mark in the state is shared by widths and heights, so one report covers both.
            // Without a state there is nowhere to remember it.
            if (!state || !state->size_reported)
                report_error(workbook, 1000, REPORT_DIALOG, message_text(SAVE_MSG),
                             columns ? BAD_COLUMN_WIDTH : BAD_ROW_HEIGHT, span_text(i->first, i->last).c_str());
            if (state) state->size_reported = 1;
        }
        char size[16];
        snprintf(size, sizeof size, "/%x", static_cast<unsigned>(written));
        if (stream_is_version4(stream)) {
            // A version 4 file has one record per column or row, without a subtype: a width for
            // columns C to E becomes three W records. Hidden runs are not written there, and a
            // negative size means the run has no size of its own.
            if (i->size < 0) continue;
            for (int index = i->first; index <= i->last; ++index) {
                begin_record(stream, type, "");
                if (!finish(stream, (index_text(index) + size).c_str())) return 0;
            }
            continue;
        }
        // A run can be listed only for being hidden or for its page breaks, and then its size is
        // negative and no s record is written. A hidden run that has a size gets both records.
        if (i->size >= 0) {
            begin_record(stream, type, "s");
            if (!finish(stream, (span_text(i->first, i->last) + size).c_str())) return 0;
        }
        if (i->hidden) {
            begin_record(stream, type, "h");
            if (!finish(stream, span_text(i->first, i->last).c_str())) return 0;
        }
    }
    return 1;
}

int write_breaks(int workbook, RecordStream* stream, int sheet, bool columns) {
    Workbook* book = workbook_by_number(workbook);
    if (sheet < 1 || sheet > book->sheet_count) return 1;
    const SheetRecord& record = book->sheets[sheet - 1];
    // Page breaks live in the same intervals as widths and heights, so a run of breaks is one
    // record too.
    const DimensionList& list = columns ? record.column_widths : record.row_heights;
    for (const DimensionInterval* i = list.head; i; i = i->next) {
        if (!i->page_break) continue;
        char text[48];
        if (columns) {
            // Each end is copied into a string of its own before the letters of the other are
            // asked for.
            std::string first = column_letters(i->first) ? column_letters(i->first) : "";
            std::string last = column_letters(i->last) ? column_letters(i->last) : "";
            snprintf(text, sizeof text, "%s%s%s", first.c_str(), i->last != i->first ? "," : "",
                     i->last != i->first ? last.c_str() : "");
        } else if (i->last != i->first) {
            snprintf(text, sizeof text, "%d,%d", i->first, i->last);
        } else {
            snprintf(text, sizeof text, "%d", i->first);
        }
        begin_record(stream, 'P', columns ? "c" : "r");
        if (!finish(stream, text)) return 0;
    }
    return 1;
}

// The text of a label for an l record: escaped, a leading "//" written so
// that it is not read as a prefix.
std::string label_data(const char* prefix, const char* text) {
    std::vector<char> escaped(strlen(text) * C_ESCAPE_GROWTH + 1);
    escape_c_string(escaped.data(), text, 0, escaped.size());
    std::string data = "\"";
    data += prefix;
    // An ordinary text beginning with "//" would be read as a prefix such as "//r". Its first
    // slash is therefore written as the octal escape: the text //rest goes out as \057/rest, which
    // the reader resolves to the same text. With a prefix given, the slashes in front are meant to
    // be read as one.
    if (!*prefix && escaped[0] == '/' && escaped[1] == '/') {
        data += "\\057";
        data += escaped.data() + 1;
    } else {
        data += escaped.data();
    }
    data += '"';
    return data;
}

// A copy of the formula whose references to the sheet stand on sheet 1
// (their marks kept): a version-4 file of one sheet always loads onto
// sheet 1, and a reference written with its sheet part ($B!A4 on sheet B)
// would read another sheet there.
CompiledFormula* formula_on_first_sheet(const CompiledFormula* formula, int sheet) {
    CompiledFormula* moved = copy_compiled_formula(formula);
    // Only a reference whose sheet number matches is moved; the mask keeps its other bits, so
    // absolute and similar marks survive.
    auto move = [sheet](uint16_t* word) {
        if ((*word & RANGE_SHEET_MASK) == sheet) *word = static_cast<uint16_t>((*word & ~RANGE_SHEET_MASK) | 1);
    };
    // A copy that could not be made is null, which ends the loop at once and is returned for the
    // caller to test. The caller frees the copy.
    for (int i = 0; moved && i < moved->node_count; ++i) {
        FormulaNode& node = moved->nodes[i];
        if (node.kind == CELL) {
            move(&node.payload.cell.sheet);
        } else if (node.kind == RANGE && node.payload.range) {
            move(&node.payload.range->sheet1);
            move(&node.payload.range->sheet2);
        }
    }
    return moved;
}

// A file of one sheet holds no other sheet: a formula of it that reads
// another sheet's cells, or a name lying there, would read its own sheet's
// cells when the file is opened, or not compile. The reason it goes out as
// its text instead ("refers to another sheet's cells: Data!A4"), "" when
// the file holds what it reads.
std::string other_sheet_refusal(int workbook, RecordStream* stream, const CellRecord* cell,
                                const CompiledFormula* formula) {
    const NativeWriteState* state = native_write_state(stream);
    // Applies only when the state names one sheet. A file of the whole workbook can hold
    // references to all its sheets.
    if (!state || !state->sheet || !formula) return "";
    const std::string other = other_sheet_operand(workbook, formula, static_cast<int>(cell->sheet));
    return other.empty() ? "" : changed_reason(SAVE_OTHER_SHEET_REF, other);
}

std::string formula_text(int workbook, RecordStream* stream, const CellRecord* cell, const CompiledFormula* formula) {
    if (!formula) return "";
    const NativeWriteState* state = native_write_state(stream);
    int sheet = cell->sheet;
    CompiledFormula* moved = nullptr;
    // On sheet 1 the references already stand where a version 4 file loads them, so only higher
    // sheets need the moved copy.
    if (stream_is_version4(stream) && state && state->sheet > 1 && sheet == state->sheet) {
        moved = formula_on_first_sheet(formula, sheet);
        if (moved) {
            formula = moved;
            // The home sheet changes together with the references. Printed as seen from sheet 1, a
            // reference to sheet 1 needs no sheet part.
            sheet = 1;
        }
    }
    // Covers both the printing and the respelling into the old syntax, as the reader does for the
    // way back.
    OwnSyntax own(workbook);
    const std::string text = print_formula_text(workbook, sheet, formula);
    free_compiled_formula(moved);
    if (!stream_is_version4(stream)) return text;
    // The same growing buffer as in store_formula_cell: the call returns the length it needs, and
    // the loop ends once that length leaves room for the terminator.
    std::vector<char> old(text.size() * 2 + 64);
    for (;;) {
        size_t needed =
            respell_formula_old_syntax(workbook, sheet, RESPELL_TO_OLD, text.c_str(), old.data(), old.size());
        if (needed < old.size()) break;
        old.resize(needed + 1);
    }
    return old.data();
}

}  // namespace

int write_settings_records(int workbook, RecordStream* stream) {
    Workbook* book = workbook_by_number(workbook);
    const bool v5 = !stream_is_version4(stream);

    // The order of the options counts here: G follows g because reading g also sets the printing
    // of the grid.
    begin_record(stream, 'D', "s");
    add_int_option(stream, 'w', book->default_column_width);
    add_int_option(stream, 'h', book->default_row_height);
    add_int_option(stream, 'g', grid_display(workbook));
    add_int_option(stream, 'c', grid_color(workbook));
    add_int_option(stream, 'm', auto_move(workbook));
    add_int_option(stream, 'p', protection_level(workbook));
    add_int_option(stream, 'C', case_order(workbook));
    add_int_option(stream, 'A', accent_order(workbook));
    if (v5) {
        // The naming is taken from the stream and not from the workbook, the same place where the
        // N option leaves it when a file is read.
        add_int_option(stream, 'N', stream->saved_value);
        add_int_option(stream, 'b', book->compare_trailing_blanks);
        add_int_option(stream, 'G', book->print_grid);
        add_int_option(stream, 'o', book->display_overlays);
        add_int_option(stream, 'O', book->print_overlays);
        add_int_option(stream, 'S', book->print_sheets);
    }
    if (!finish(stream, "")) return 0;

    // The defaults the reader takes; a default it would refuse (0 where it
    // wants 1 and more) is left out, so that the file loads without warnings.
    begin_record(stream, 'D', "c");
    const int* d = book->default_attributes;
    // The option is left out when either half is out of range, since the reader refuses the pair
    // as a whole. A foreground of 3 with a background of 0 is therefore not written.
    auto pair = [&](char letter, int a, int high_a, int b, int high_b) {
        if (in_range(a, 1, high_a) && in_range(b, 1, high_b)) add_pair_option(stream, letter, a, b);
    };
    auto single = [&](char letter, int a, int low, int high) {
        if (in_range(a, low, high)) add_int_option(stream, letter, a);
    };
    // Written apart from the pair helper because 0 decimal places is a valid default, while that
    // helper asks for 1 and more in both halves.
    if (in_range(d[DEFAULT_FORMAT], 1, MAX_FORMAT) && in_range(d[DEFAULT_PLACES], 0, MAX_PLACES))
        add_pair_option(stream, 'f', d[DEFAULT_FORMAT], d[DEFAULT_PLACES]);
    pair('c', d[DEFAULT_FOREGROUND], MAX_COLOR, d[DEFAULT_BACKGROUND], MAX_COLOR);
    pair('u', d[DEFAULT_UNPROTECTED_FOREGROUND], MAX_COLOR, d[DEFAULT_UNPROTECTED_BACKGROUND], MAX_COLOR);
    single('j', d[DEFAULT_JUSTIFICATION], 1, MAX_JUSTIFICATION);
    single('p', d[DEFAULT_PROTECTION], 0, MAX_PROTECTION);
    single('F', d[DEFAULT_FONT_FAMILY], 1, MAX_FONT_FAMILY);
    single('s', d[DEFAULT_FONT_SIZE], 1, MAX_FONT_SIZE);
    single('S', d[DEFAULT_FONT_STYLE], 1, MAX_FONT_STYLE);
    single('w', d[DEFAULT_WRAP], 1, MAX_WRAP);
    single('U', d[DEFAULT_UNDERLINE], 1, MAX_UNDERLINE);
    if (v5) {
        single('t', d[DEFAULT_STRIKETHROUGH], 1, MAX_STRIKETHROUGH);
        single('V', d[DEFAULT_VERTICAL_JUSTIFICATION], 1, MAX_VERTICAL_JUSTIFICATION);
        single('O', d[DEFAULT_ORIENTATION], 1, MAX_ORIENTATION);
        pair('P', d[DEFAULT_PATTERN_COLOR], MAX_COLOR, d[DEFAULT_PATTERN], MAX_PATTERN);
        pair('T', d[DEFAULT_TOP_BORDER_COLOR], MAX_COLOR, d[DEFAULT_TOP_BORDER_STYLE], MAX_BORDER_STYLE);
        pair('L', d[DEFAULT_LEFT_BORDER_COLOR], MAX_COLOR, d[DEFAULT_LEFT_BORDER_STYLE], MAX_BORDER_STYLE);
        pair('R', d[DEFAULT_RIGHT_BORDER_COLOR], MAX_COLOR, d[DEFAULT_RIGHT_BORDER_STYLE], MAX_BORDER_STYLE);
        pair('B', d[DEFAULT_BOTTOM_BORDER_COLOR], MAX_COLOR, d[DEFAULT_BOTTOM_BORDER_STYLE], MAX_BORDER_STYLE);
    }
    if (!finish(stream, "")) return 0;

    PageSettings page;
    get_page_setup(workbook, &page);
    begin_record(stream, 'D', "p");
    add_int_option(stream, 'p', page.size_code);
    add_int_option(stream, 'o', page.orientation);
    add_pair_option(stream, 'd', page.custom_width, page.custom_height);
    add_quad_option(stream, 'm', page.top_margin, page.bottom_margin, page.left_margin, page.right_margin);
    add_double_option(stream, 's', page.scale);
    add_int_option(stream, 'S', page.shrink_mode);
    add_int_option(stream, 'c', page.center_mode);
    add_int_option(stream, 'H', page.header_switch);
    add_int_option(stream, 'F', page.footer_switch);
    add_int_option(stream, 'b', page.headings_switch);
    add_pair_option(stream, 't', page.row_titles_set, page.column_titles_set);
    // The fixed fields are terminated before they are written as strings, as a field filled to its
    // last byte would otherwise run on.
    page.row_titles[sizeof page.row_titles - 1] = '\0';
    page.column_titles[sizeof page.column_titles - 1] = '\0';
    add_string_option(stream, 'R', page.row_titles);
    add_string_option(stream, 'T', page.column_titles);
    add_int_option(stream, 'g', page.graph_expand);
    add_int_option(stream, 'u', page.units);
    if (!finish(stream, "")) return 0;

    PrinterSettings printer;
    get_print_setup(workbook, &printer);
    printer.printer_name[sizeof printer.printer_name - 1] = '\0';
    printer.print_area[sizeof printer.print_area - 1] = '\0';
    begin_record(stream, 'D', "P");
    add_int_option(stream, 'd', printer.destination);
    add_int_option(stream, 't', printer.output_type);
    add_int_option(stream, 'c', printer.cpi_choice);
    add_int_option(stream, 'l', printer.lpi_choice);
    add_string_option(stream, 'n', printer.printer_name);
    add_string_option(stream, 'A', printer.print_area);
    if (!finish(stream, "")) return 0;

    begin_record(stream, 'D', "i");
    add_int_option(stream, 't', import_whitespace_threshold(workbook));
    add_int_option(stream, 'w', import_one_word_mode(workbook));
    if (!finish(stream, "")) return 0;

    const int copy = copy_options(workbook);
    begin_record(stream, 'D', "cp");
    // A 0 is written out too. The reader starts from an empty mask, so the result is the same, but
    // the record shows all four choices.
    add_int_option(stream, 'f', (copy & COPY_FORMATS) ? 1 : 0);
    add_int_option(stream, 'F', (copy & COPY_FONTS) ? 1 : 0);
    add_int_option(stream, 'c', (copy & COPY_COLORS) ? 1 : 0);
    add_int_option(stream, 'j', (copy & COPY_JUSTIFICATION) ? 1 : 0);
    if (!finish(stream, "")) return 0;

    begin_record(stream, 'D', "r");
    add_int_option(stream, 'm', recalc_mode(workbook));
    add_int_option(stream, 'M', recalc_method(workbook));
    add_int_option(stream, 'i', iteration_limit(workbook));
    add_int_option(stream, 'c', constraint_checking(workbook));
    add_int_option(stream, 'z', recalc_extra_flag(workbook));
    if (!finish(stream, "")) return 0;

    // Index 0 is the error highlight, 1 the negative numbers and 2 the constraints. Switches go
    // out before colours, though read_highlights takes them in either order.
    int on[3], foreground[3], background[3];
    error_highlight(workbook, &on[0], &foreground[0], &background[0]);
    negative_highlight(workbook, &on[1], &foreground[1], &background[1]);
    constraint_highlight(workbook, &on[2], &foreground[2], &background[2]);
    begin_record(stream, 'D', "h");
    add_int_option(stream, 'e', on[0]);
    add_int_option(stream, 'n', on[1]);
    add_int_option(stream, 'c', on[2]);
    add_pair_option(stream, 'E', foreground[0], background[0]);
    add_pair_option(stream, 'N', foreground[1], background[1]);
    add_pair_option(stream, 'C', foreground[2], background[2]);
    if (!finish(stream, "")) return 0;

    int styles[GRAPH_AUTO_STYLE_COUNT];
    get_graph_auto_styles(workbook, &styles[0], &styles[1], &styles[2], &styles[3], &styles[4]);
    begin_record(stream, 'D', "q");
    add_int_option(stream, 'm', styles[AUTO_LINE_MARKERS]);
    add_int_option(stream, 'l', styles[AUTO_LINE_COLOR]);
    add_int_option(stream, 'L', styles[AUTO_LINE_STYLE]);
    add_int_option(stream, 'F', styles[AUTO_FILL_STYLE]);
    add_int_option(stream, 'f', styles[AUTO_FILL_COLOR]);
    return finish(stream, "");
}

int write_locale_record(RecordStream* stream, const NumberLocale* locale) {
    // Works on a copy, as the terminators are put in place and the caller's locale must not
    // change. The symbols are cut to four characters, the separators and signs to one.
    NumberLocale l = *locale;
    // Every field is terminated before it is written.
    l.int_curr_symbol[4] = l.currency_symbol[4] = '\0';
    l.thousands_sep[1] = l.decimal_point[1] = l.mon_decimal_point[1] = '\0';
    l.mon_thousands_sep[1] = l.negative_sign[1] = l.positive_sign[1] = '\0';
    begin_record(stream, 'L', "");
    add_string_option(stream, 'I', l.int_curr_symbol);
    add_string_option(stream, 'C', l.currency_symbol);
    add_string_option(stream, 'k', l.thousands_sep);
    add_string_option(stream, 'D', l.decimal_point);
    add_string_option(stream, 'K', l.mon_decimal_point);
    add_string_option(stream, 'T', l.mon_thousands_sep);
    add_string_option(stream, 'N', l.negative_sign);
    add_string_option(stream, 'P', l.positive_sign);
    add_int_option(stream, 'M', l.use_int_curr_symbol);
    add_int_option(stream, 'S', l.cs_precedes);
    add_int_option(stream, 'X', l.p_sign_posn);
    add_int_option(stream, 'Y', l.n_sign_posn);
    add_int_option(stream, 'p', l.frac_digits);
    return finish(stream, "");
}

int write_locale_records(int workbook, RecordStream* stream) {
    Workbook* book = workbook_by_number(workbook);
    // The workbook's own locale has to be the first L record: the reader adopts the first one and
    // counts the currencies behind it from 1. Its decimal character is the one the stream carries.
    NumberLocale own = book->number_locale;
    own.decimal_point[0] = stream->decimal_char;
    own.decimal_point[1] = '\0';
    if (!write_locale_record(stream, &own)) return 0;
    NativeWriteState* state = native_write_state(stream);
    const RangeAttributeList& list =
        state ? written_list(workbook, state, RANGE_CUSTOM_CURRENCY) : book->range_attributes[RANGE_CUSTOM_CURRENCY];
    for (const RangeAttributes* record : sorted_records(list)) {
        // The same test as in write_attribute_lists, so a currency left out here is also left out
        // of the R records, which find no number for it.
        if (state && state->sheet && !record_on_sheet(record, state->sheet)) continue;
        NumberLocale currency;
        // The locale starts 2 bytes into the payload and is copied out, as it need not be aligned
        // there.
        memcpy(&currency, record->payload + 2, sizeof currency);
        if (!write_locale_record(stream, &currency)) return 0;
        if (state) {
            // The array grows by one after the record has been written. A currency's place in it
            // plus 1 is then the number of its L record, which both number lookups return.
            state->currencies = static_cast<const RangeAttributes**>(
                QLrealloc(state->currencies, sizeof(RangeAttributes*) * static_cast<size_t>(state->currency_count + 1)));
            state->currencies[state->currency_count++] = record;
        }
    }
    return 1;
}

int write_sheet_name_record(int workbook, RecordStream* stream, int sheet) {
    Workbook* book = workbook_by_number(workbook);
    if (sheet < 1 || sheet > book->sheet_count) return 1;
    const char* name = book->sheets[sheet - 1].name;
    // The number and the name share the data, as in "2/Data". A sheet without a name is written
    // with an empty one.
    std::string data = std::to_string(sheet) + "/";
    append_data_text(&data, name ? name : "");
    begin_record(stream, 'S', "n");
    return finish(stream, data.c_str());
}

int write_sheet_options_record(int workbook, RecordStream* stream, int sheet) {
    static const struct {
        char letter;
        int which;
    } switches[] = {{'g', SHEET_DISPLAY_GRID}, {'G', SHEET_PRINT_GRID}, {'s', SHEET_PRINT},
                    {'o', SHEET_DISPLAY_OVERLAYS}, {'O', SHEET_PRINT_OVERLAYS}};
    Workbook* book = workbook_by_number(workbook);
    begin_record(stream, 'S', "d");
    for (const auto& s : switches) {
        // A sheet that follows the workbook for a switch gets no option, so on reading it goes on
        // following the workbook and is not fixed to the present value.
        int value = sheet_switch(workbook, sheet, s.which);
        if (value != SHEET_OPTION_WORKBOOK) add_int_option(stream, s.letter, value);
    }
    // The grid colour lies in bits 2 to 7 of the word: 0x1c gives 7. A colour of 0 is not written.
    int color = sheet >= 1 && sheet <= book->sheet_count ? (book->sheets[sheet - 1].options1 >> 2) & 0x3f : 0;
    if (color) add_int_option(stream, 'c', color);
    std::string data = std::to_string(sheet);
    return finish(stream, data.c_str());
}

int write_range_attribute_records(int workbook, RecordStream* stream) {
    // Sheet 0 asks for the records of all sheets, with their own sheet numbers. write_name_records
    // uses it the same way.
    return write_attribute_lists(workbook, stream, 0);
}

int write_sheet_range_attribute_records(int workbook, RecordStream* stream, int sheet) {
    return write_attribute_lists(workbook, stream, sheet);
}

int write_name_records(int workbook, RecordStream* stream) { return write_names(workbook, stream, 0); }

int write_sheet_name_range_records(int workbook, RecordStream* stream, int sheet) {
    return write_names(workbook, stream, sheet);
}

int write_column_width_records(int workbook, RecordStream* stream, int sheet) {
    return write_sizes(workbook, stream, sheet, true);
}

int write_row_height_records(int workbook, RecordStream* stream, int sheet) {
    return write_sizes(workbook, stream, sheet, false);
}

int write_column_break_records(int workbook, RecordStream* stream, int sheet) {
    return write_breaks(workbook, stream, sheet, true);
}

int write_row_break_records(int workbook, RecordStream* stream, int sheet) {
    return write_breaks(workbook, stream, sheet, false);
}

namespace {

bool has_range_attributes(const Workbook* book) {
    for (const RangeAttributeList& list : book->range_attributes)
        if (list.head) return true;
    return false;
}

// An attribute the cell leaves unset shows what the range attributes set
// there; the reader starts a cell from those, so they are written with the
// cell's own, and the file reads back to what it was written from.
void add_range_attributes_in_force(int workbook, const CellRecord* cell, CellAttributes* a) {
    // Spares a lookup for each cell of a workbook that has no range attributes at all.
    if (!has_range_attributes(workbook_by_number(workbook))) return;
    CellAttributes r = {};
    range_attributes_at(workbook, cell->sheet, cell->row, cell->column, &r);
    // 0 means the cell leaves the attribute unset, and only then does the range's value come in.
    auto single = [](int32_t* own, int32_t ranged) {
        if (!*own) *own = ranged;
    };
    auto pair = [](int32_t* own1, int32_t* own2, int32_t ranged1, int32_t ranged2) {
        // A pair counts as one attribute: if either half is set, both stay as the cell has them. A
        // cell with foreground 3 and background 0 is not given the background of the range, which
        // would make a mix that neither of them shows.
        if (*own1 || *own2) return;
        *own1 = ranged1;
        *own2 = ranged2;
    };
    // The currency belongs to the format and moves with it, so the l option written later names
    // the currency of the format taken from the range.
    if (!a->format && !a->places) {
        a->format = r.format;
        a->places = r.places;
        a->custom_currency = r.custom_currency;
    }
    pair(&a->foreground, &a->background, r.foreground, r.background);
    single(&a->justification, r.justification);
    single(&a->protection, r.protection);
    single(&a->font_family, r.font_family);
    single(&a->font_size, r.font_size);
    single(&a->font_style, r.font_style);
    single(&a->wrap, r.wrap);
    single(&a->underline, r.underline);
    single(&a->strikethrough, r.strikethrough);
    single(&a->vertical_justification, r.vertical_justification);
    single(&a->orientation, r.orientation);
    pair(&a->pattern_color, &a->pattern, r.pattern_color, r.pattern);
    pair(&a->top_border_color, &a->top_border_style, r.top_border_color, r.top_border_style);
    pair(&a->left_border_color, &a->left_border_style, r.left_border_color, r.left_border_style);
    pair(&a->right_border_color, &a->right_border_style, r.right_border_color, r.right_border_style);
    pair(&a->bottom_border_color, &a->bottom_border_style, r.bottom_border_color, r.bottom_border_style);
}

}  // namespace

void add_cell_attribute_options(int workbook, RecordStream* stream, const CellRecord* cell) {
    CellAttributes a = {};
    unpack_cell_attributes(cell, &a);
    // Done for files only. A stream in another mode carries the cell's own attributes, without
    // those it merely shows because of its place.
    if (stream->mode == STREAM_WRITE_FILE_V4 || stream->mode == STREAM_WRITE_FILE_V5)
        add_range_attributes_in_force(workbook, cell, &a);
    const bool v5 = !stream_is_version4(stream);
    auto pair = [&](char letter, int x, int y) {
        if (x || y) add_pair_option(stream, letter, x, y);
    };
    auto single = [&](char letter, int x) {
        if (x) add_int_option(stream, letter, x);
    };
    pair('f', a.format, a.places);
    pair('c', a.foreground, a.background);
    // Version 4 files do not get centring across columns, so plain centring is written as the
    // nearest choice, and the span is left out with it.
    if (a.justification == JUSTIFY_CENTER_ACROSS && !v5) {
        single('j', JUSTIFY_CENTER);
    } else {
        single('j', a.justification);
        if (v5 && a.justification) single('J', a.span);
    }
    single('p', a.protection);
    single('F', a.font_family);
    single('s', a.font_size);
    single('S', a.font_style);
    single('w', a.wrap);
    single('U', a.underline);
    // The attributes below are not written to a version 4 file.
    if (!v5) return;
    single('t', a.strikethrough);
    single('V', a.vertical_justification);
    single('O', a.orientation);
    pair('P', a.pattern_color, a.pattern);
    pair('T', a.top_border_color, a.top_border_style);
    pair('L', a.left_border_color, a.left_border_style);
    pair('R', a.right_border_color, a.right_border_style);
    pair('B', a.bottom_border_color, a.bottom_border_style);
    // Written after f, though the reader waits for both. When no L record holds this currency the
    // number is 0 and the helper leaves the option out.
    if (a.format == FORMAT_CUSTOM_CURRENCY) single('l', currency_number(native_write_state(stream), &a.custom_currency));
}

int write_cell_record(int workbook, RecordStream* stream, CellRecord* cell) {
    // A null formula stands for the cell's own.
    return write_cell_record_with_formula(workbook, stream, cell, nullptr);
}

int write_cell_record_with_formula(int workbook, RecordStream* stream, CellRecord* cell,
                                   const CompiledFormula* formula) {
    const bool v5 = !stream_is_version4(stream);
    const int kind = cell_kind(cell);
    const int form = cell_value_form(cell);
    // Rows below the version 4 limit cannot be stored. The cell is reported and passed over, and
    // the 1 lets the save go on with the others.
    if (!v5 && static_cast<int>(cell->row) > MAX_ROW_VERSION4) {
        report_error(workbook, 1000, REPORT_DIALOG, message_text(SAVE_MSG), BAD_ADDRESS,
                     cell_address_text(cell->row, cell->column));
        return 1;
    }
    char buffer[RECORD_STRING_MAX + 1];
    std::string data;
    switch (kind) {
        case CELL_FORMAT_ONLY:
            begin_record(stream, 'C', "e");
            break;
        case CELL_NUMBER: {
            // The "=" is what the reader expects before a number, and the digits go in behind it.
            // A cell of this kind whose form is no number is written as 0.
            char number[40] = "=";
            format_shortest_number(number + 1, sizeof number - 1, form == VALUE_NUMBER ? cell->value.number : 0.0);
            begin_record(stream, 'C', "n");
            data = number;
            break;
        }
        case CELL_TEXT:
            begin_record(stream, 'C', "l");
            copy_cell_text(cell, buffer, sizeof buffer);
            data = label_data(form == VALUE_REPEAT_TEXT ? "//r" : "", buffer);
            break;
        case CELL_FORMULA:
        case CELL_CONSTANT_FORMULA: {
            const NativeWriteState* state = native_write_state(stream);
            // The value goes into the file with the formula, so a formula waiting for
            // recalculation is computed first, unless the state forbids it.
            if (kind == CELL_FORMULA && (cell->flags & CELL_DIRTY) && !(state && state->no_evaluation))
                update_formula_cell(workbook, cell);
            if (!formula) formula = cell_formula(cell);
            const std::string refused = other_sheet_refusal(workbook, stream, cell, formula);
            if (!refused.empty()) {
                // The formula as the user wrote it, as a text the save counts.
                note_changed_cell(workbook, static_cast<int>(cell->sheet), static_cast<int>(cell->row),
                                  cell->column, changed_reason(SAVE_FORMULA_AS_TEXT, refused), false);
                // Leaves the switch for the common end below, where the address and the attributes
                // are added: the cell becomes an ordinary label and keeps its looks.
                begin_record(stream, 'C', "l");
                data = label_data("", user_edit_text(workbook, cell, state ? state->user_locale : nullptr,
                                                     workbook_by_number(workbook)->lotus_mode)
                                          .c_str());
                break;
            }
            begin_record(stream, 'C', "f");
            set_record_ref(stream, cell->row, cell->column);
            // The form is asked for again because the update above may have changed it; the one
            // taken at the start of the function can be out of date by now.
            switch (cell_value_form(cell)) {
                case VALUE_NOT_AVAILABLE: add_record_option(stream, "vn"); break;
                case VALUE_ERROR: add_record_option(stream, "ve"); break;
                case VALUE_NUMBER: add_double_option(stream, 'v', cell->value.number); break;
                case VALUE_HEAP_STRING:
                case VALUE_INLINE_STRING:
                    add_string_option(stream, 'v', copy_cell_text(cell, buffer, sizeof buffer));
                    break;
                // A value of another form is left out and the formula is written without one.
                default: break;
            }
            add_cell_attribute_options(workbook, stream, cell);
            // Formulas finish here and not at the common end, as the value has to come after the
            // address and before the attributes.
            return finish(stream, formula_text(workbook, stream, cell, formula).c_str());
        }
        case CELL_OBJECT:
            if (form == VALUE_CHART) {
                begin_record(stream, 'C', "g");
                // Written as the quoted "//g" and the number that the reader's g case takes apart:
                // graph 3 gives "//g3".
                data = "\"//g" + std::to_string(cell->value.graph) + "\"";
            } else if (form == VALUE_PICTURE && v5 && cell->value.picture) {
                begin_record(stream, 'C', cell->value.picture->kind == PICTURE_BITMAP ? "ib" : "ip");
                data = cell->value.picture->file ? cell->value.picture->file : "";
            } else {
                // Other objects, and pictures in a version 4 file, are passed over before a record
                // has been begun.
                return 1;
            }
            break;
        default:
            return 1;
    }
    // The common end for all kinds but formulas: address, attributes, data. A format-only cell has
    // empty data, so its attributes are the whole content.
    set_record_ref(stream, cell->row, cell->column);
    add_cell_attribute_options(workbook, stream, cell);
    return finish(stream, data.c_str());
}

namespace {

// The group a cell is written in: the pool the reader's setter puts it in. A
// formula whose references all became invalid reads back as a formula
// without references, which is kept with the constants.
int reading_pool(const CellRecord* cell, int bit) {
    const CompiledFormula* formula = bit == POOL_FORMULA ? cell_formula(cell) : nullptr;
    // Both tests have to fail for a formula to count as a constant: a call to a built-in function
    // keeps it among the formulas even without a reference.
    if (formula && !formula_has_references(formula->nodes, formula->node_count) &&
        !formula_has_builtin_calls(formula->nodes, formula->node_count))
        return POOL_CONSTANT;
    return bit;
}

}  // namespace

int write_sheet_cell_records(int workbook, RecordStream* stream, int sheet) {
    Workbook* book = workbook_by_number(workbook);
    // The order of the groups in the file. The sorting below works within one group, so a constant
    // in a low row still comes before a formula in a higher one.
    static const int pools[] = {POOL_CONSTANT, POOL_FORMULA, POOL_OBJECT, POOL_FORMAT};
    std::vector<CellRecord*> cells, sorted;
    std::vector<size_t> rows;
    for (int bit : pools) {
        cells.clear();
        // The constants take the formulas that read back as constants.
        const int sources[] = {bit, bit == POOL_CONSTANT ? POOL_FORMULA : 0};
        for (int from : sources) {
            if (!from) continue;
            // A formula that reads back as a constant is picked up in the first round, which also
            // walks the formula pool, and passed over in the second, because reading_pool names
            // another group. Each cell is thus gathered for one group only.
            PoolIterator iterator;
            init_pool_iterator(cell_pool_by_bit(book, from), &iterator);
            while (CellRecord* cell = next_pool_cell(&iterator))
                if (cell_in_hash(cell) && static_cast<int>(cell->sheet) == sheet && reading_pool(cell, from) == bit)
                    cells.push_back(cell);
        }
        // The covered format-only cells are not reached by the test above and are gathered
        // separately; the walk keeps its place in slot and alias.
        if (bit == POOL_FORMAT) {
            // Format-only cells under spilled text keep their attributes too.
            int slot = 0;
            CellRecord* alias = nullptr;
            while (CellRecord* cell = next_covered_format_cell(workbook, &slot, &alias))
                if (static_cast<int>(cell->sheet) == sheet) cells.push_back(cell);
        }
        // A fixed order, whatever the order of the pool's blocks: by row
        // (counted into place), then by column within the row.
        rows.assign(MAX_ROWS + 2, 0);
        for (const CellRecord* cell : cells) rows[cell->row + 1]++;
        // Running sums turn the counts into starting places. For cells in rows 2, 5 and 2 the
        // counts are 2 at index 3 and 1 at index 6; after the sums row 2 starts at 0 and row 5 at
        // 2.
        for (int row = 1; row <= MAX_ROWS + 1; ++row) rows[row] += rows[row - 1];
        sorted.resize(cells.size());
        // The start of a row moves on with each cell placed, so the cells of one row end up side
        // by side in the order they were gathered.
        for (CellRecord* cell : cells) sorted[rows[cell->row]++] = cell;
        for (size_t start = 0; start < sorted.size();) {
            // Finds the stretch of cells in one row and sorts it by column; a row with a single
            // cell needs no sorting.
            size_t end = start + 1;
            while (end < sorted.size() && sorted[end]->row == sorted[start]->row) ++end;
            if (end - start > 1)
                std::sort(sorted.begin() + static_cast<long>(start), sorted.begin() + static_cast<long>(end),
                          [](const CellRecord* a, const CellRecord* b) { return a->column < b->column; });
            start = end;
        }
        for (CellRecord* cell : sorted)
            if (!write_cell_record(workbook, stream, cell)) return 0;
    }
    return 1;
}

int write_note_records(int workbook, RecordStream* stream, int sheet) {
    Workbook* book = workbook_by_number(workbook);
    // The list is not in order of position, so the notes of the sheet are gathered and sorted by
    // row and then column. Equal contents then give the same file.
    std::vector<const CellNote*> notes;
    for (const CellNote* note = book->notes; note; note = note->next)
        if (note->sheet == sheet) notes.push_back(note);
    std::sort(notes.begin(), notes.end(), [](const CellNote* a, const CellNote* b) {
        return a->row != b->row ? a->row < b->row : a->column < b->column;
    });
    for (const CellNote* note : notes) {
        const char* text = note->text ? note->text : "";
        std::vector<char> escaped(strlen(text) * C_ESCAPE_GROWTH + 1);
        escape_c_string(escaped.data(), text, 1, escaped.size());
        begin_record(stream, 'O', "t");
        set_record_ref(stream, note->row, note->column);
        std::string data = "\"";
        data += escaped.data();
        data += '"';
        if (!finish(stream, data.c_str())) return 0;
    }
    return 1;
}

int write_overlay_records(int workbook, RecordStream* stream, int sheet) {
    Workbook* book = workbook_by_number(workbook);
    for (const Overlay* o = book->overlays; o; o = o->next) {
        // Temporary overlays are not saved, and neither is a kind without a letter below.
        if (o->sheet != sheet || (o->flags & OVERLAY_TEMPORARY)) continue;
        const char* subtype = o->kind == OVERLAY_RECTANGLE ? "r"
                              : o->kind == OVERLAY_TEXT    ? "t"
                              : o->kind == OVERLAY_LINE    ? "l"
                              : o->kind == OVERLAY_OVAL    ? "o"
                                                           : nullptr;
        if (!subtype) continue;
        begin_record(stream, 'I', subtype);
        const bool shape = o->kind == OVERLAY_RECTANGLE || o->kind == OVERLAY_OVAL;
        if (shape) {
            add_int_option(stream, 'f', o->shape.outline & 0x3f);
            // Takes apart the word the reader packs: from 4419 bits 6 to 11 give b as 5 and bits 0
            // to 5 give l as 3. Bit 12 is not written, as the reader sets it again for each shape.
            add_int_option(stream, 'b', (o->shape.fill >> 6) & 0x3f);
            add_int_option(stream, 'p', o->shape.pattern);
            add_int_option(stream, 'l', o->shape.fill & 0x3f);
        } else if (o->kind == OVERLAY_TEXT) {
            add_int_option(stream, 'f', o->text.color & 0x3f);
            // Family from the low four bits and size from the high four, so 0x32 is written as 2
            // and 3.
            add_int_option(stream, 'm', o->text.font & 0x0f);
            add_int_option(stream, 's', o->text.font >> 4);
            add_int_option(stream, 'y', o->text.style & 0x07);
            add_string_option(stream, 'x', o->text.text ? o->text.text : "");
        } else {
            add_int_option(stream, 'f', o->line.color & 0x3f);
        }
        add_int_option(stream, 'F', o->flags);
        add_int_option(stream, 'H', o->id);
        // An anchor's row or column is written only when its flag says it is in use. The flags go
        // out in F, so the reader knows which ones count.
        if (o->flags & OVERLAY_ANCHOR_ROW1) add_int_option(stream, 'I', o->row1);
        if (o->flags & OVERLAY_ANCHOR_COLUMN1) add_int_option(stream, 'J', o->col1);
        if (o->flags & OVERLAY_ANCHOR_ROW2) add_int_option(stream, 'M', o->row2);
        if (o->flags & OVERLAY_ANCHOR_COLUMN2) add_int_option(stream, 'N', o->col2);
        // Converted on a copy, so the overlay in the workbook keeps its pixels while the file gets
        // its own units.
        int corners[4] = {o->x1, o->y1, o->x2, o->y2};
        convert_overlay_units(workbook, corners, 0);
        const int left = corners[0], top = corners[1], right = corners[2], bottom = corners[3];
        // An offset of 0 is left out, since the reader starts from zeros.
        if (top) add_int_option(stream, 'T', top);
        if (left) add_int_option(stream, 'L', left);
        if (right) add_int_option(stream, 'R', right);
        if (bottom) add_int_option(stream, 'B', bottom);
        if (!finish(stream, "")) return 0;
    }
    return 1;
}

int write_view_records(int workbook, RecordStream* stream) {
    Workbook* book = workbook_by_number(workbook);
    // The views belong to the window; without one there is nothing to write, and that is no
    // failure.
    if (!workbook_has_window(workbook)) return 1;
    const bool v5 = !stream_is_version4(stream);
    for (int n = 0; n < MAX_VIEWS; ++n) {
        RangeRef visible, titles;
        int zoom = 100, cursor_row = 1, cursor_column = 0, title_rows = 0, title_columns = 0;
        // A view number that is not in use is passed over, so the numbers in the file can have
        // gaps.
        if (!get_view_state(workbook, n, &visible, &zoom, &cursor_row, &cursor_column, &title_rows, &title_columns,
                            &titles))
            continue;
        if (!v5) {
            // The file's one sheet takes the titles: those of a view showing
            // another sheet are not its own.
            if (range_sheet1(visible) != stream->sheet) title_rows = title_columns = 0;
            // The view is moved to the file's one sheet whatever sheet it showed, and its rows and
            // cursor are kept within the version 4 limit.
            visible = clamp_rows(on_sheet_one(visible), MAX_ROW_VERSION4);
            if (cursor_row > MAX_ROW_VERSION4) cursor_row = MAX_ROW_VERSION4;
        }
        // The view's number is the subtype. The T records written below take their view from this
        // record, so nothing may come between that changes it.
        begin_record(stream, 'V', std::to_string(n).c_str());
        set_record_ref(stream, cursor_row, cursor_column);
        if (title_rows) add_pair_option(stream, 'R', titles.row1, titles.row2);
        if (title_columns) add_pair_option(stream, 'C', titles.col1, titles.col2);
        // The reader assumes 100, so the usual zoom is not written.
        if (v5 && zoom != 100) add_int_option(stream, 'Z', zoom);
        char text[256];
        range_data(workbook, visible, text, sizeof text);
        if (!finish(stream, text)) return 0;
        if (!v5) continue;

        // The sheets of this view whose titles are locked.
        ViewSheetPosition state;
        for (int sheet = 1; sheet <= book->sheet_count && get_view_sheet_state(workbook, n, sheet, &state); ++sheet) {
            // A sheet without locked titles gets no T record, so its scroll position and cursor in
            // this view are not kept either.
            if (!state.title_rows && !state.title_columns) continue;
            begin_record(stream, 'T', std::to_string(sheet).c_str());
            set_record_ref(stream, state.cursor_row, state.cursor_column);
            if (state.title_rows) add_pair_option(stream, 'R', state.title_rows_first, state.title_rows_last);
            if (state.title_columns)
                add_pair_option(stream, 'C', state.title_columns_first, state.title_columns_last);
            // The data is the top left cell alone, which the reader takes as the first row and
            // column of the view.
            const char* corner = cell_address_text(state.top_row, state.left_column);
            if (!finish(stream, corner ? corner : "A1")) return 0;
        }
    }
    return 1;
}
