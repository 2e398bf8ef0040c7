// Letters beyond ASCII at the window's edges, in a UTF-8 locale and in a
// Latin-1 one: typed through the keyboard into a cell, the edit line and a
// dialog field, shown in cells, fields and tabs, saved, sent through
// PRIMARY and pasted back. Inside, every text is the character set's bytes
// whatever the locale; a character the set cannot hold is refused where it
// is typed. Each suite sets its locale before the toolkit starts, as the
// program does from the environment (CTest runs every test in a process of
// its own).
#include "tests/window/sheet_fixture.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <Xm/FileSB.h>
#include <Xm/SelectioB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "charts/graph_desc.h"
#include "charts/graph_slots.h"
#include "charts/quick_graph.h"
#include "chartwin/graph_options_dialog.h"
#include "chartwin/graph_window.h"
#include "dialogs/filemenu.h"
#include "dialogs/prompts.h"
#include "dialogs/savedialog.h"
#include "model/cell.h"
#include "model/cell_text.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/range_attr.h"
#include "model/settings.h"
#include "model/text_encoding.h"
#include "model/wb_options.h"
#include "output/print_dialogs.h"
#include "tests/support/file_text.h"
#include "tests/support/program_runner.h"
#include "tests/support/toolkit_setup.h"
#include "window/Tabs.h"
#include "window/fallback_resources.h"
#include "window/fileopen.h"
#include "window/main.h"
#include "window/motif-util.h"
#include "window/selection.h"
#include "window/xfonts.h"

namespace {

// The font of a text widget's font list: a font set or a single font.
struct WidgetFont {
    XmFontType type = XmFONT_IS_FONT;
    XtPointer font = nullptr;
};

WidgetFont widget_font(Widget widget) {
    WidgetFont result;
    XmFontList list = nullptr;
    XtVaGetValues(widget, XmNfontList, &list, nullptr);
    XmFontContext context = nullptr;
    if (!list || !XmFontListInitFontContext(&context, list)) return result;
    if (XmFontListEntry entry = XmFontListNextEntry(context)) result.font = XmFontListEntryGetFont(entry, &result.type);
    XmFontListFreeFontContext(context);
    return result;
}

// The ink width of a text in a font set or a font: the pixels its glyphs
// cover from the leftmost to the rightmost.
int ink_width(const WidgetFont& font, const std::string& text) {
    if (!font.font) return -1;
    if (font.type == XmFONT_IS_FONTSET) {
        XRectangle ink, logical;
        XmbTextExtents(static_cast<XFontSet>(font.font), text.c_str(), static_cast<int>(text.size()), &ink, &logical);
        return ink.width;
    }
    int direction = 0, ascent = 0, descent = 0;
    XCharStruct overall = {};
    XTextExtents(static_cast<XFontStruct*>(font.font), text.c_str(), static_cast<int>(text.size()), &direction,
                 &ascent, &descent, &overall);
    return overall.rbearing - overall.lbearing;
}

// The locales of the two suites.
struct Utf8Locale {
    static constexpr const char* name = "C.UTF-8";
};
struct Latin1Locale {
    static constexpr const char* name = "en_US.ISO-8859-1";
};

template <typename Locale>
class LocaleSheet : public SheetTest {
  protected:
    static void SetUpTestSuite() {
        // The X library keeps the key converters of the locale it first
        // met for the life of the connection: the locale must come before
        // the toolkit, as in the program.
        started_before_ = top_level_shell() != nullptr;
        if (started_before_) return;
        setenv("LC_ALL", Locale::name, 1);
        SheetTest::SetUpTestSuite();
        if (top_level_shell()) set_up_locale();
    }
    static void TearDownTestSuite() {
        if (started_before_) return;
        // The widgets of later suites in this process get the fallback font
        // lists and the C locale again.
        if (top_level_shell()) {
            XrmDatabase database = XtDatabase(XtDisplay(top_level_shell()));
            for (const char* const* row = fallback_resources; *row; ++row)
                if (strncmp(*row, "*fontList:", 10) == 0 || strncmp(*row, "*tabArea.fontList:", 18) == 0)
                    XrmPutLineResource(&database, *row);
        }
        unsetenv("LC_ALL");
        setlocale(LC_ALL, "C");
        set_locale_encoding(nullptr);
    }
    void SetUp() override {
        if (started_before_) GTEST_SKIP() << "needs a process of its own, as CTest runs it";
        const char* current = setlocale(LC_CTYPE, nullptr);
        ASSERT_TRUE(current && strcmp(current, Locale::name) == 0)
            << Locale::name << " is not available (scripts/test.sh makes it with localedef); the locale is "
            << (current ? current : "none");
        SheetTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        char pattern[] = "/tmp/qell-locale-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        restore_keyboard();
        select_charset(1);
        set_quiet_error_reporting(0);
        if (!dir_.empty()) {
            const std::string command = "rm -rf '" + dir_ + "'";
            if (system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir_;
        }
        SheetTest::TearDown();
    }
    bool utf8() const { return strcmp(Locale::name, "C.UTF-8") == 0; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // Types a character whose keysym the server's keyboard may lack: a
    // spare keycode gets the lower- and upper-case keysyms, and Shift is
    // held for the upper-case one, as a keyboard with that key would.
    void type_keysym(KeySym keysym) {
        KeySym lower = NoSymbol, upper = NoSymbol;
        XConvertCase(keysym, &lower, &upper);
        if (!spare_) {
            int min = 0, max = 0;
            XDisplayKeycodes(display_, &min, &max);
            for (int code = max; code >= min && !spare_; --code)
                if (XkbKeycodeToKeysym(display_, static_cast<KeyCode>(code), 0, 0) == NoSymbol)
                    spare_ = static_cast<KeyCode>(code);
            ASSERT_NE(spare_, 0) << "no free keycode";
        }
        KeySym pair[2] = {lower, upper};
        XChangeKeyboardMapping(display_, spare_, 2, pair, 1);
        settle(50);
        const bool shifted = keysym == upper && upper != lower;
        if (shifted) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_Shift_L), True, CurrentTime);
        XTestFakeKeyEvent(display_, spare_, True, CurrentTime);
        XTestFakeKeyEvent(display_, spare_, False, CurrentTime);
        if (shifted) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_Shift_L), False, CurrentTime);
        settle();
    }
    // Types the text: ASCII through the keyboard's keys, each letter above
    // ASCII (an ISO 8859-1 byte) through its keysym, which has its value.
    void type_latin1(const std::string& text) {
        for (char c : text) {
            if (static_cast<unsigned char>(c) < 0x80) type_text(std::string(1, c));
            else type_keysym(static_cast<unsigned char>(c));
        }
    }
    void restore_keyboard() {
        if (!spare_ || !display_) return;
        KeySym none = NoSymbol;
        XChangeKeyboardMapping(display_, spare_, 1, &none, 1);
        XSync(display_, False);
        spare_ = 0;
    }

    std::string cell_text(int row, int column) {
        CellRecord* cell = find_cell(book(), view_->sheet, row, column);
        return cell ? cell_display_text(book(), cell, nullptr) : "<no cell>";
    }
    // What a widget holds, as the toolkit gives it: the locale's text.
    std::string raw_widget_text(Widget widget) {
        char* text = XmIsTextField(widget) ? XmTextFieldGetString(widget) : XmTextGetString(widget);
        std::string out = text ? text : "";
        XtFree(text);
        return out;
    }
    std::string sheet_name(int sheet) {
        const Workbook* w = wb();
        return w && sheet <= w->sheet_count && w->sheets[sheet - 1].name ? w->sheets[sheet - 1].name : "";
    }

    // The ink width in a rectangle of a window: from the leftmost to the
    // rightmost column holding a pixel of the ink colour (any pixel other
    // than the background when ink is the background itself).
    int drawn_width(Widget widget, int x, int y, int width, int height, unsigned long background,
                    unsigned long ink) {
        XSync(display_, False);
        XImage* image = XGetImage(display_, XtWindow(widget), x, y, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (!image) return -1;
        int first = -1, last = -1;
        for (int i = 0; i < width; ++i)
            for (int j = 0; j < height; ++j) {
                const unsigned long p = XGetPixel(image, i, j);
                if (ink == background ? p != background : p == ink) {
                    if (first < 0) first = i;
                    last = i;
                    break;
                }
            }
        XDestroyImage(image);
        return first < 0 ? 0 : last - first + 1;
    }
    // The ink width of the text a text widget draws inside its shadow.
    int text_widget_width(Widget widget) {
        Dimension width = 0, height = 0, shadow = 0, highlight = 0;
        Pixel foreground = 0, background = 0;
        XtVaGetValues(widget, XmNwidth, &width, XmNheight, &height, XmNshadowThickness, &shadow,
                      XmNhighlightThickness, &highlight, XmNforeground, &foreground, XmNbackground, &background,
                      nullptr);
        const int inset = shadow + highlight;
        return drawn_width(widget, inset, inset, width - 2 * inset, height - 2 * inset, background, foreground);
    }
    WidgetFont cell_font(int row, int column) {
        CellAttributes a = {};
        cell_attributes(book(), view_->sheet, row, column, &a);
        apply_default_attributes(book(), &a);
        WidgetFont font;
        if (needs_font_set(a.font_family, a.font_style, a.font_size)) {
            font.type = XmFONT_IS_FONTSET;
            font.font = load_font_set(a.font_family, a.font_style, a.font_size);
        } else {
            font.font = load_font(a.font_family, a.font_style, a.font_size);
        }
        return font;
    }

    // Runs a program that talks to this process's windows; they handle
    // events until it ends.
    ProgramRun converse(const std::vector<std::string>& command) {
        ProgramRun run = start_command(command);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!poll_for_exit(&run, 0.005) && std::chrono::steady_clock::now() < end) settle();
        finish_program(&run);
        return run;
    }
    template <typename Condition>
    bool wait_for(Condition condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            settle(10);
        }
        return true;
    }

    // The checks, run in each locale.
    void check_typed_words();
    void check_typed_sheet_name_and_file();
    void check_primary_and_paste();
    void check_control_characters_pasted_into_a_field();
    void check_refused_character();
    void check_first_key_of_an_entry();
    void check_replaced_characters_of_an_opened_file();
    void check_saves_with_the_cursor_on_letters();
    void check_print_to_a_file_named_with_a_letter();

    KeyCode spare_ = 0;
    std::string dir_;
    static bool started_before_;
};

template <typename Locale>
bool LocaleSheet<Locale>::started_before_ = false;

using Utf8Sheet = LocaleSheet<Utf8Locale>;
using Latin1Sheet = LocaleSheet<Latin1Locale>;

// Words typed into a cell through the keyboard, their first letter beyond
// ASCII or not: the model holds the set's bytes in both locales, the edit
// line shows the locale's text, F2 and Return keep the word, and the cell
// draws the same glyphs as the same bytes put in through the model.
template <typename Locale>
void LocaleSheet<Locale>::check_typed_words() {
    const char* const words[] = {"Z\xFCrich", "\xDC" "ber 5", "na\xEF" "ve caf\xE9"};
    int row = 2;
    for (const std::string word : words) {
        SCOPED_TRACE(word);
        this->click_cell(row, 1);
        this->focus_pane();
        this->type_latin1(word);
        this->key(XK_Return);
        EXPECT_EQ(this->cell_text(row, 1), word);

        // F2 and Return: the edit line holds the locale's form of the word,
        // and the word comes back unchanged.
        this->click_cell(row, 1);
        EXPECT_EQ(this->raw_widget_text(this->window_->editText), charset_to_locale(word));
        EXPECT_EQ(widget_text(this->window_->editText), word);
        this->key(XK_F2);
        this->key(XK_Return);
        EXPECT_EQ(this->cell_text(row, 1), word);

        // The cell draws the bytes in the set's own font, as the same bytes
        // set through the model do.
        this->label(row, 3, word.c_str());
        this->redraw();
        this->click_cell(row + 1, 5);
        const WidgetFont font = this->cell_font(row, 1);
        EXPECT_EQ(font.type, XmFONT_IS_FONT) << "cells draw the set's bytes in the set's fonts in any locale";
        EXPECT_EQ(this->cell_image(row, 1), this->cell_image(row, 3));
        const unsigned long background = this->pixel(this->view_->main_pane.widget, this->cell_x(1) + 1,
                                                     this->cell_y(row) + 1);
        EXPECT_EQ(this->drawn_width(this->view_->main_pane.widget, this->cell_x(1) + 1, this->cell_y(row) + 1,
                                    this->cell_width(1) - 2, this->cell_height(row) - 2, background, background),
                  ink_width(font, word));
        row += 2;
    }

    // The in-cell editor holds the locale's text too, in a font set where
    // the locale's encoding is not the set's.
    Settings* settings = settings_record();
    const int in_cell = settings->inCellEditOn;
    settings->inCellEditOn = 1;
    this->click_cell(row, 1);
    this->type_latin1("Gr\xFC\xDF" "e");
    ASSERT_NE(this->view_->cell_editor, nullptr);
    EXPECT_EQ(widget_text(this->view_->cell_editor), "Gr\xFC\xDF" "e");
    EXPECT_EQ(widget_font(this->view_->cell_editor).type, this->utf8() ? XmFONT_IS_FONTSET : XmFONT_IS_FONT);
    this->key(XK_Return);
    settings->inCellEditOn = in_cell;
    EXPECT_EQ(this->cell_text(row, 1), "Gr\xFC\xDF" "e");

    // The edit line and the message line draw the locale's text as one
    // glyph a letter.
    const std::string word = "Z\xFCrich";
    this->click_cell(2, 1);
    const WidgetFont line_font = widget_font(this->window_->editText);
    EXPECT_EQ(line_font.type, this->utf8() ? XmFONT_IS_FONTSET : XmFONT_IS_FONT);
    EXPECT_EQ(this->text_widget_width(this->window_->editText), ink_width(line_font, charset_to_locale(word)));
    set_message_line(this->window_, word.c_str());
    this->settle(50);
    EXPECT_EQ(widget_text(this->window_->messageText), word);
    EXPECT_EQ(this->text_widget_width(this->window_->messageText),
              ink_width(widget_font(this->window_->messageText), charset_to_locale(word)));
}

// A sheet named in the sheet name dialog by typing: the set's bytes in the
// model, the locale's text in its tab, whose font list draws it; the
// native file saved is the set's bytes, the same file as that of the same
// workbook made through the model, and reads back the same.
template <typename Locale>
void LocaleSheet<Locale>::check_typed_sheet_name_and_file() {
    const std::string name = "Fruits \xFC";
    open_sheet_name_dialog(this->window_);
    Widget dialog = prompt_dialog(this->window_, PROMPT_SHEET_NAME);
    ASSERT_NE(dialog, nullptr);
    Widget field = XmSelectionBoxGetChild(dialog, XmDIALOG_TEXT);
    set_widget_text(field, "");
    set_keyboard_focus(field);
    this->settle(50);
    this->type_latin1(name);
    EXPECT_EQ(widget_text(field), name);
    this->key(XK_Return);
    EXPECT_EQ(this->sheet_name(1), name);

    XmStringTable items = nullptr;
    int count = 0;
    XmFontList tab_fonts = nullptr;
    XtVaGetValues(this->view_->sheet_tabs, XmNitems, &items, XmNitemCount, &count, XmNfontList, &tab_fonts,
                  nullptr);
    ASSERT_GE(count, 1);
    EXPECT_EQ(text_of_compound_string(items[0]), name);
    XmFontContext context = nullptr;
    ASSERT_TRUE(XmFontListInitFontContext(&context, tab_fonts));
    XmFontType type = XmFONT_IS_FONT;
    XmFontListEntryGetFont(XmFontListNextEntry(context), &type);
    XmFontListFreeFontContext(context);
    EXPECT_EQ(type, this->utf8() ? XmFONT_IS_FONTSET : XmFONT_IS_FONT)
        << "a tab draws the locale's text through a font set where one letter is several bytes";

    this->click_cell(2, 1);
    this->focus_pane();
    this->type_latin1("Z\xFCrich");
    this->key(XK_Return);
    const std::string typed = this->path("typed.ql4");
    ASSERT_EQ(save_workbook_as(this->window_, typed.c_str(), FORMAT_NATIVE, 0), 1);
    const std::string text = read_file_text(typed);
    for (const char* utf8 : {"\xC3\xBC", "\\303\\274"}) EXPECT_EQ(text.find(utf8), std::string::npos) << text;

    // The same workbook made through the model saves to the same bytes.
    delete_cell(this->book(), find_cell(this->book(), 1, 2, 1));
    this->label(2, 1, "Z\xFCrich");
    set_sheet_name(this->book(), 1, "Fruits \xFC");
    const std::string made = this->path("made.ql4");
    ASSERT_EQ(save_workbook_as(this->window_, made.c_str(), FORMAT_NATIVE, 0), 1);
    EXPECT_EQ(read_file_text(made), text);

    // A file named in the locale's encoding shows under its own name in
    // the message of the save.
    const std::string named = this->path(charset_to_locale("Z\xFCrich.ql4"));
    ASSERT_EQ(save_workbook_as(this->window_, named.c_str(), FORMAT_NATIVE, 0), 1);
    EXPECT_NE(this->raw_widget_text(this->window_->messageText).find(named), std::string::npos)
        << this->raw_widget_text(this->window_->messageText);

    ASSERT_EQ(open_file_in_window(this->window_, typed.c_str(), 0), 1);
    this->view_ = this->main_view();
    EXPECT_EQ(this->sheet_name(1), name);
    EXPECT_EQ(this->cell_text(2, 1), "Z\xFCrich");
}

// PRIMARY offers the set's text as UTF-8 and as ISO 8859-1 ("?" for what
// Latin-1 cannot hold), whatever the locale; text pasted back from another
// program is taken as UTF-8 when it offers that, else as ISO 8859-1, and
// converted to the set.
template <typename Locale>
void LocaleSheet<Locale>::check_primary_and_paste() {
    struct Case {
        int charset;
        const char* inside;
        const char* utf8;
        const char* latin1;
    };
    const Case cases[] = {
        {1, "Z\xFCrich", "Z\xC3\xBCrich", "Z\xFCrich"},
        {2, "\xA3\xF3" "d\xBC", "\xC5\x81\xC3\xB3" "d\xC5\xBA", "?\xF3" "d?"},
        {5, "\xBC\xD8\xE0", "\xD0\x9C\xD0\xB8\xD1\x80", "???"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inside);
        select_charset(c.charset);
        this->label(1, 0, c.inside);
        select_range(this->window_, 1, 1, 0, 1, 1, 0);
        const ProgramRun targets = this->converse({"xclip", "-o", "-selection", "primary", "-t", "TARGETS"});
        EXPECT_NE(targets.out.find("UTF8_STRING\n"), std::string::npos) << targets.out;
        EXPECT_NE(targets.out.find("STRING\n"), std::string::npos) << targets.out;
        const ProgramRun utf8 = this->converse({"xclip", "-o", "-selection", "primary", "-t", "UTF8_STRING"});
        EXPECT_EQ(utf8.status, 0) << utf8.err;
        EXPECT_EQ(utf8.out.substr(0, strlen(c.utf8)), c.utf8);
        const ProgramRun latin1 = this->converse({"xclip", "-o", "-selection", "primary", "-t", "STRING"});
        EXPECT_EQ(latin1.out.substr(0, strlen(c.latin1)), c.latin1);
    }
    select_charset(1);

    // Pasted back: UTF-8 offered (the euro sign has no place in ISO 8859-1
    // and becomes "?", with a warning), or only STRING in ISO 8859-1.
    struct Offer {
        const char* target;
        const char* bytes;
        const char* inside;
        int message;
    };
    const Offer offers[] = {
        {"UTF8_STRING", "Z\xC3\xBCrich\xE2\x82\xAC", "Z\xFCrich?", CHARSET_REPLACED},
        {"STRING", "caf\xE9", "caf\xE9", 0},
    };
    int row = 3;
    for (const Offer& o : offers) {
        SCOPED_TRACE(o.target);
        const std::string file = this->path("offer");
        write_file_text(file, o.bytes);
        ProgramRun xclip = start_command({"xclip", "-i", "-quiet", "-selection", "primary", "-t", o.target, file});
        EXPECT_TRUE(this->wait_for([&] {
            const Window owner = XGetSelectionOwner(this->display_, XA_PRIMARY);
            return owner != None && owner != XtWindow(this->window_->shell);
        }));
        set_message_line(this->window_, "");
        this->click_cell(row, 2, 2);
        EXPECT_TRUE(this->wait_for([&] { return find_cell(this->book(), 1, row, 2) != nullptr; }));
        EXPECT_EQ(this->cell_text(row, 2), o.inside);
        // The warning stays in the message line once the paste is done.
        const std::string line = widget_text(this->window_->messageText);
        if (o.message) EXPECT_NE(line.find(message_text(o.message)), std::string::npos) << line;
        else EXPECT_EQ(line, "");
        finish_program(&xclip);
        row += 2;
    }
}

// A character the set cannot hold is refused where it is typed, with a
// message naming it and the set, and nothing is stored: the euro sign and a
// Japanese letter under ISO 8859-1 in a UTF-8 locale; a letter of ISO
// 8859-1 that ISO 8859-2 lacks in a Latin-1 locale.
template <typename Locale>
void LocaleSheet<Locale>::check_refused_character() {
    struct Refusal {
        int charset;
        KeySym keysym;
        const char* detail;
    };
    const std::vector<Refusal> refusals =
        // The Japanese letter through its Unicode keysym.
        this->utf8() ? std::vector<Refusal>{{1, XK_EuroSign, "U+20AC (ISO 8859-1)"},
                                            {1, 0x10030A2, "U+30A2 (ISO 8859-1)"}}
                     : std::vector<Refusal>{{2, XK_agrave, "U+00E0 (ISO 8859-2)"}};
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.detail);
        select_charset(r.charset);
        // The first key in a pane starts no entry.
        set_quiet_error_reporting(1);
        this->click_cell(2, 1);
        this->focus_pane();
        this->type_keysym(r.keysym);
        EXPECT_EQ(this->window_->entry_mode, static_cast<unsigned>(ENTRY_READY));
        EXPECT_EQ(last_reported_message(), CHARSET_UNMAPPABLE);
        EXPECT_EQ(find_cell(this->book(), 1, 2, 1), nullptr);

        // Inside an entry, in the edit line and in the in-cell editor, the
        // widget keeps what it had and the character is told as the first
        // key's is.
        Settings* settings = settings_record();
        const int in_cell = settings->inCellEditOn;
        for (const int in_cell_editor : {0, 1}) {
            SCOPED_TRACE(in_cell_editor ? "in-cell editor" : "edit line");
            settings->inCellEditOn = in_cell_editor;
            this->click_cell(2, 1);
            this->type_text("x");
            Widget entry = in_cell_editor ? this->view_->cell_editor : this->window_->editText;
            ASSERT_NE(entry, nullptr);
            set_quiet_error_reporting(1);
            this->type_keysym(r.keysym);
            EXPECT_TRUE(error_was_reported());
            EXPECT_EQ(last_reported_message(), CHARSET_UNMAPPABLE);
            this->type_text("y");
            EXPECT_EQ(widget_text(entry), "xy");
            this->key(XK_Return);
            EXPECT_EQ(this->cell_text(2, 1), "xy");
        }
        settings->inCellEditOn = in_cell;

        // A dialog field refuses it too; shown, the message names it.
        set_quiet_error_reporting(0);
        open_sheet_name_dialog(this->window_);
        Widget field = XmSelectionBoxGetChild(prompt_dialog(this->window_, PROMPT_SHEET_NAME), XmDIALOG_TEXT);
        set_widget_text(field, "");
        set_keyboard_focus(field);
        this->settle(50);
        this->type_text("S");
        this->type_keysym(r.keysym);
        EXPECT_EQ(widget_text(field), "S");
        const std::string line = widget_text(this->window_->messageText);
        EXPECT_NE(line.find(message_text(CHARSET_UNMAPPABLE)), std::string::npos) << line;
        EXPECT_NE(line.find(r.detail), std::string::npos) << line;
        hide_prompt_dialogs(this->window_);
        delete_cell(this->book(), find_cell(this->book(), 1, 2, 1));
        this->settle();
    }
}

// The first key of an entry is a character like any other, whatever the
// keysym's block: a letter the set holds starts the entry (Greek, Latin-2
// and Cyrillic letters under their sets), one it lacks is refused with its
// message and starts nothing, in the edit line and in the in-cell editor.
template <typename Locale>
void LocaleSheet<Locale>::check_first_key_of_an_entry() {
    struct Key {
        int charset;
        KeySym keysym;
        const char* stored;  // null: refused
        const char* detail;
    };
    const Key keys[] = {
        {1, XK_Greek_OMEGA, nullptr, "U+03A9 (ISO 8859-1)"},
        {1, 0x10003A9, nullptr, "U+03A9 (ISO 8859-1)"},
        {2, XK_Greek_omega, nullptr, "U+03C9 (ISO 8859-2)"},
        {7, XK_Greek_OMEGA, "\xD9", nullptr},
        {2, XK_lstroke, "\xB3", nullptr},
        {5, XK_Cyrillic_ZHE, "\xB6", nullptr},
    };
    Settings* settings = settings_record();
    const int in_cell = settings->inCellEditOn;
    for (const int in_cell_editor : {0, 1}) {
        settings->inCellEditOn = in_cell_editor;
        for (const Key& k : keys) {
            SCOPED_TRACE(std::string(k.detail ? k.detail : k.stored) + (in_cell_editor ? " in-cell" : " edit line"));
            select_charset(k.charset);
            set_quiet_error_reporting(1);
            this->click_cell(2, 1);
            this->focus_pane();
            this->type_keysym(k.keysym);
            if (!k.stored) {
                EXPECT_EQ(this->window_->entry_mode, static_cast<unsigned>(ENTRY_READY));
                EXPECT_EQ(this->view_->cell_editor, nullptr);
                EXPECT_TRUE(error_was_reported());
                EXPECT_EQ(last_reported_message(), CHARSET_UNMAPPABLE);
                set_quiet_error_reporting(0);
                this->click_cell(2, 1);
                this->type_keysym(k.keysym);
                const std::string line = widget_text(this->window_->messageText);
                EXPECT_NE(line.find(k.detail), std::string::npos) << line;
                EXPECT_EQ(find_cell(this->book(), 1, 2, 1), nullptr);
                continue;
            }
            EXPECT_FALSE(error_was_reported()) << last_reported_message();
            EXPECT_NE(this->window_->entry_mode, static_cast<unsigned>(ENTRY_READY));
            if (in_cell_editor) {
                EXPECT_NE(this->view_->cell_editor, nullptr);
            }
            this->key(XK_Return);
            EXPECT_EQ(this->cell_text(2, 1), k.stored);
            delete_cell(this->book(), find_cell(this->book(), 1, 2, 1));
        }
    }
    settings->inCellEditOn = in_cell;
}

// A file with characters the set cannot hold opens with "?" in their
// place, and the warning that says so stays up in the new workbook's
// window, naming the file as the locale spells it.
template <typename Locale>
void LocaleSheet<Locale>::check_replaced_characters_of_an_opened_file() {
    const std::string name = this->path(charset_to_locale("Z\xFCrich.xls"));
    const std::string bytes = read_file_text(std::string(QELL_SOURCE_DIR) + "/tests/fuzz/seeds/xls/cp1251.xls");
    ASSERT_FALSE(bytes.empty());
    write_file_text(name, bytes);
    this->window_->file_format = FORMAT_XLS;
    ASSERT_EQ(open_file_in_window(this->window_, name.c_str(), 0), 1);
    this->view_ = this->main_view();
    EXPECT_NE(this->cell_text(1, 0).find('?'), std::string::npos) << this->cell_text(1, 0);
    Widget dialog = this->window_->messageDialog;
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(XtIsManaged(dialog));
    XmString shown = nullptr;
    XtVaGetValues(dialog, XmNmessageString, &shown, nullptr);
    ASSERT_NE(shown, nullptr);
    const std::string text = text_of_compound_string(shown);
    XmStringFree(shown);
    EXPECT_NE(text.find(message_text(CHARSET_REPLACED)), std::string::npos) << text;
    EXPECT_NE(text.find("Z\xFCrich.xls"), std::string::npos) << text;
    XtUnmanageChild(dialog);
}

// A save works in the "C" conventions and recalculates, which redraws the
// cursor's cell and so the edit line: the edit line still gets the
// locale's text, and a formula with letters beyond ASCII under the cursor
// saves in every format without harm to the widgets.
template <typename Locale>
void LocaleSheet<Locale>::check_saves_with_the_cursor_on_letters() {
    const std::string formula = "=\"Gr\xFC\xDF" "e \"&A1";
    ASSERT_TRUE(set_cell_formula(this->book(), 1, 2, 1, 1, formula.c_str(), nullptr, nullptr));
    this->label(1, 0, "Z\xFCrich");
    this->click_cell(2, 1);
    const struct {
        const char* name;
        int format;
    } formats[] = {{"c.wk1", FORMAT_WK1}, {"c.wk3", FORMAT_WK3}, {"c.xls", FORMAT_XLS}, {"c.ql4", FORMAT_NATIVE}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.name);
        set_cell_formula(this->book(), 1, 2, 1, 1, formula.c_str(), nullptr, nullptr);
        ASSERT_EQ(save_workbook_as(this->window_, this->path(f.name).c_str(), f.format, 0), 1);
        this->settle(20);
        EXPECT_EQ(widget_text(this->window_->editText), formula);
        EXPECT_EQ(this->raw_widget_text(this->window_->editText), charset_to_locale(formula));
    }
}

// File > Print As to a file whose name, typed into the dialog, holds a
// letter beyond ASCII: the file gets the name as typed, and the message
// line names it so, in either locale (a UTF-8 name once showed as its
// bytes taken for letters of the set).
template <typename Locale>
void LocaleSheet<Locale>::check_print_to_a_file_named_with_a_letter() {
    this->label(1, 0, "hello");
    PrinterSettings printer;
    get_print_setup(this->book(), &printer);
    printer.output_type = 1;
    printer.destination = 1;
    printer.output_path[0] = '\0';
    set_print_setup(this->book(), &printer);
    this->activate(this->window_->file_menu->printAsB);
    auto* d = static_cast<PrintFileDialog*>(this->window_->dialogs[DIALOG_PRINT_FILE]);
    ASSERT_NE(d, nullptr);
    Widget field = XmFileSelectionBoxGetChild(d->dialog, XmDIALOG_TEXT);
    this->wait_until_viewable(field);
    set_widget_text(field, this->path("p").c_str());
    XmTextFieldSetInsertionPosition(field, XmTextFieldGetLastPosition(field));
    set_keyboard_focus(field);
    this->settle(50);
    this->type_latin1("\xFC.ps");
    EXPECT_EQ(widget_text(field), this->path("p\xFC.ps"));
    this->key(XK_Return);
    this->settle(50);
    EXPECT_FALSE(XtIsManaged(d->dialog));
    const std::string file = this->path(charset_to_locale("p\xFC.ps"));
    EXPECT_EQ(access(file.c_str(), F_OK), 0) << file;
    EXPECT_EQ(this->raw_widget_text(this->window_->messageText), "print output to " + file + " complete");
    EXPECT_EQ(widget_text(this->window_->messageText), "print output to " + this->path("p\xFC.ps") + " complete");
}

// A paste into a dialog's field loses its control characters and keeps
// every letter beyond ASCII, in either locale: in UTF-8 a letter's second
// byte can be one of the set's upper control codes ("\xC3\x89" for E
// acute), and "\xC2\xA0" to "\xC2\xBF" share their first byte with the
// upper control characters "\xC2\x80" to "\xC2\x9F"; only the control
// characters are left out, the first named in the message line, and OK
// takes the text the field shows: no file is written under a name with a
// control character, no sheet name or title holds one.
template <typename Locale>
void LocaleSheet<Locale>::check_control_characters_pasted_into_a_field() {
    enum Field { SAVE_AS_NAME, SHEET_NAME, GRAPH_TITLE };
    static const char* const field_names[] = {"Save As name", "sheet name", "graph title"};
    const struct {
        Field field;
        bool primary;         // a middle click on PRIMARY, else Shift+Insert of CLIPBOARD
        const char* offered;  // UTF-8, by another program; a Save As name in the test's folder
        const char* taken;    // the set's text the field then holds and OK takes
        const char* named;
    } cases[] = {
        {SHEET_NAME, true, "\xC3\x89t\x01\xC3\xA9 \xC3\x9C" "ber", "\xC9t\xE9 \xDC" "ber", "Ctrl+A"},
        {SHEET_NAME, true, "\xC2\xA1Q\xC2\x9B" "1 \xC2\xBF\xC3\xBF\xC2\x80", "\xA1Q1 \xBF\xFF", "U+009B"},
        {SHEET_NAME, false, "\xC2\x80Q2\xC2\x9F \xC3\x9C" "ber", "Q2 \xDC" "ber", "U+0080"},
        {SAVE_AS_NAME, true, "c1\xC2\x85na\xC2\x9Bm\xC3\xA9.ql4", "c1nam\xE9.ql4", "U+0085"},
        {SAVE_AS_NAME, false, "\xC2\x9F" "c2\x01n\xC3\xBF.ql4", "c2n\xFF.ql4", "U+009F"},
        {GRAPH_TITLE, true, "Ti\xC2\x9Btle\x01\nQ\xC3\xA9", "Title\nQ\xE9", "U+009B"},
        {GRAPH_TITLE, false, "\xC2\x85Ti\xC2\xA0tle\nQ\xC3\xBF", "Ti\xA0tle\nQ\xFF", "U+0085"},
    };
    const Atom clipboard = XInternAtom(this->display_, "CLIPBOARD", False);
    GraphWindow* editor = nullptr;
    // A click of the first button in the middle of a widget or gadget.
    auto click = [&](Widget widget) {
        Position x = 0, y = 0;
        Dimension width = 0, height = 0;
        XtVaGetValues(widget, XmNwidth, &width, XmNheight, &height, nullptr);
        if (!XtIsWidget(widget)) XtVaGetValues(widget, XmNx, &x, XmNy, &y, nullptr);
        this->pointer_to(XtIsWidget(widget) ? widget : XtParent(widget), x + width / 2, y + height / 2);
        this->button(1, true);
        this->button(1, false);
        this->settle(50);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(field_names[c.field]) + (c.primary ? " from PRIMARY" : " from CLIPBOARD"));
        const bool file_name = c.field == SAVE_AS_NAME;
        const std::string offered = file_name ? this->path(c.offered) : c.offered;
        const std::string taken = file_name ? this->path(c.taken) : c.taken;
        Widget dialog = nullptr, field = nullptr;
        switch (c.field) {
        case SAVE_AS_NAME:
            this->activate(this->window_->file_menu->saveAsB);
            dialog = static_cast<SaveDialogRecord*>(this->window_->dialogs[DIALOG_SAVE])->dialog;
            field = XmFileSelectionBoxGetChild(dialog, XmDIALOG_TEXT);
            break;
        case SHEET_NAME:
            open_sheet_name_dialog(this->window_);
            dialog = prompt_dialog(this->window_, PROMPT_SHEET_NAME);
            field = XmSelectionBoxGetChild(dialog, XmDIALOG_TEXT);
            break;
        case GRAPH_TITLE:
            if (!editor) {
                editor = new_graph_editor_window(this->window_);
                ASSERT_NE(editor, nullptr);
                editor->graph_number = new_session_graph(this->book());
                set_graph_type_with_defaults(this->book(), editor->graph_number, CHART_LINE);
                open_graph_window(editor);
                this->wait_until_viewable(editor->shell);
            }
            open_general_graph_dialog(editor);
            dialog = static_cast<GeneralGraphDialog*>(editor->general_dialog)->dialog;
            field = static_cast<GeneralGraphDialog*>(editor->general_dialog)->title;
            break;
        }
        ASSERT_NE(field, nullptr);
        this->wait_until_viewable(field);
        XRaiseWindow(this->display_, XtWindow(XtParent(dialog)));
        set_widget_text(field, "");
        this->settle(50);
        const std::string file = this->path("offer");
        write_file_text(file, offered);
        ProgramRun xclip = start_command({"xclip", "-i", "-quiet", "-selection", c.primary ? "primary" : "clipboard",
                                          "-t", "UTF8_STRING", file});
        EXPECT_TRUE(this->wait_for([&] {
            const Window owner = XGetSelectionOwner(this->display_, c.primary ? XA_PRIMARY : clipboard);
            return owner != None && !XtWindowToWidget(this->display_, owner);
        }));
        set_message_line(this->window_, "");
        if (c.primary) {
            Dimension height = 0;
            XtVaGetValues(field, XmNheight, &height, nullptr);
            this->pointer_to(field, 6, height / 2);
            this->button(2, true);
            this->button(2, false);
        } else {
            click(field);
            set_keyboard_focus(field);
            this->key(XK_Insert, {XK_Shift_L});
        }
        EXPECT_TRUE(this->wait_for([&] { return !widget_text(field).empty(); })) << "nothing pasted";
        EXPECT_EQ(widget_text(field), taken);
        EXPECT_EQ(widget_text(this->window_->messageText),
                  std::string("CONTROL_CHARACTER_REFUSED: ERROR: control character not taken: ") + c.named);
        click(XmSelectionBoxGetChild(dialog, XmDIALOG_OK_BUTTON));
        finish_program(&xclip);
        EXPECT_FALSE(XtIsManaged(dialog));
        switch (c.field) {
        case SAVE_AS_NAME: {
            EXPECT_TRUE(this->wait_for([&] { return access(charset_to_locale(taken).c_str(), F_OK) == 0; }));
            DIR* folder = opendir(this->dir_.c_str());
            ASSERT_NE(folder, nullptr);
            while (const dirent* entry = readdir(folder)) {
                std::string name = entry->d_name;
                EXPECT_EQ(drop_locale_control_characters(&name, false), -1) << "a file named " << entry->d_name;
            }
            closedir(folder);
            break;
        }
        case SHEET_NAME: EXPECT_EQ(this->sheet_name(1), taken); break;
        case GRAPH_TITLE: EXPECT_STREQ(get_graph_title(this->book(), editor->graph_number), c.taken); break;
        }
    }
    if (editor) close_all_graph_windows(this->window_);
}

TEST_F(Utf8Sheet, TypedWordsAreTheSetsBytesAndSurviveAnEdit) { check_typed_words(); }
TEST_F(Latin1Sheet, TypedWordsAreTheSetsBytesAndSurviveAnEdit) { check_typed_words(); }
TEST_F(Utf8Sheet, SheetNameTypedInADialogIsSavedAsTheSetsBytes) { check_typed_sheet_name_and_file(); }
TEST_F(Latin1Sheet, SheetNameTypedInADialogIsSavedAsTheSetsBytes) { check_typed_sheet_name_and_file(); }
TEST_F(Utf8Sheet, PrimaryCarriesUtf8AndLatin1AndPastesBackIntoTheSet) { check_primary_and_paste(); }
TEST_F(Latin1Sheet, PrimaryCarriesUtf8AndLatin1AndPastesBackIntoTheSet) { check_primary_and_paste(); }
TEST_F(Utf8Sheet, ControlCharactersPastedIntoAFieldGoAndLettersStay) {
    check_control_characters_pasted_into_a_field();
}
TEST_F(Latin1Sheet, ControlCharactersPastedIntoAFieldGoAndLettersStay) {
    check_control_characters_pasted_into_a_field();
}
TEST_F(Utf8Sheet, CharacterOutsideTheSetIsRefusedWithItsMessage) { check_refused_character(); }
TEST_F(Latin1Sheet, CharacterOutsideTheSetIsRefusedWithItsMessage) { check_refused_character(); }
TEST_F(Utf8Sheet, FirstKeyOfAnEntryIsTakenOrRefusedAsAnyOther) { check_first_key_of_an_entry(); }
TEST_F(Utf8Sheet, ReplacedCharactersOfAnOpenedFileAreToldUnderItsName) { check_replaced_characters_of_an_opened_file(); }
TEST_F(Latin1Sheet, ReplacedCharactersOfAnOpenedFileAreToldUnderItsName) { check_replaced_characters_of_an_opened_file(); }
TEST_F(Utf8Sheet, PrintToAFileNamedWithALetterNamesItAsTyped) { check_print_to_a_file_named_with_a_letter(); }
TEST_F(Latin1Sheet, PrintToAFileNamedWithALetterNamesItAsTyped) { check_print_to_a_file_named_with_a_letter(); }
TEST_F(Utf8Sheet, SavesWithTheCursorOnLettersKeepTheEditLine) { check_saves_with_the_cursor_on_letters(); }
TEST_F(Latin1Sheet, SavesWithTheCursorOnLettersKeepTheEditLine) { check_saves_with_the_cursor_on_letters(); }

}  // namespace
