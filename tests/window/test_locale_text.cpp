// Letters beyond ASCII typed through the keyboard, in a UTF-8 locale and in
// a Latin-1 one: what the model stores, and what the cell, the edit line
// and the message line draw, measured on the screen against the glyphs of
// the fonts in use. Each suite sets its locale before the toolkit starts,
// as the program does from the environment (CTest runs every test in a
// process of its own).
#include "tests/window/sheet_fixture.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/cell.h"
#include "model/cell_text.h"
#include "model/range_attr.h"
#include "tests/support/toolkit_setup.h"
#include "window/fallback_resources.h"
#include "window/main.h"
#include "window/motif-util.h"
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

template <const char* Locale>
class LocaleSheet : public SheetTest {
  protected:
    static void SetUpTestSuite() {
        // The X library keeps the key converters of the locale it first
        // met for the life of the connection: the locale must come before
        // the toolkit, as in the program.
        started_before_ = top_level_shell() != nullptr;
        if (started_before_) return;
        setenv("LC_ALL", Locale, 1);
        SheetTest::SetUpTestSuite();
        if (top_level_shell()) set_up_locale();
    }
    static void TearDownTestSuite() {
        if (started_before_) return;
        // The widgets of later suites in this process get the fallback font
        // list and the C locale again.
        if (top_level_shell()) {
            XrmDatabase database = XtDatabase(XtDisplay(top_level_shell()));
            for (const char* const* row = fallback_resources; *row; ++row)
                if (strncmp(*row, "*fontList:", 10) == 0) XrmPutLineResource(&database, *row);
        }
        unsetenv("LC_ALL");
        setlocale(LC_ALL, "C");
    }
    void SetUp() override {
        if (started_before_) GTEST_SKIP() << "needs a process of its own, as CTest runs it";
        const char* current = setlocale(LC_CTYPE, nullptr);
        ASSERT_TRUE(current && strcmp(current, Locale) == 0)
            << Locale << " is not available (scripts/test.sh makes it with localedef); the locale is "
            << (current ? current : "none");
        SheetTest::SetUp();
    }
    void TearDown() override {
        restore_keyboard();
        SheetTest::TearDown();
    }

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
    std::string widget_text(Widget widget) {
        char* text = XmIsTextField(widget) ? XmTextFieldGetString(widget) : XmTextGetString(widget);
        std::string out = text ? text : "";
        XtFree(text);
        return out;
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
    // The ink width of a cell of the main pane, the cursor elsewhere.
    int cell_drawn_width(int row, int column) {
        const int x = cell_x(column), y = cell_y(row);
        const unsigned long background = pixel(view_->main_pane.widget, x + 1, y + 1);
        return drawn_width(view_->main_pane.widget, x + 1, y + 1, cell_width(column) - 2, cell_height(row) - 2,
                           background, background);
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

    // Types the word into B2 through the keyboard (its first letter beyond
    // ASCII), commits it with Return and puts the cursor on D2.
    void type_word_into_b2(KeySym first, const std::string& rest) {
        click_cell(2, 1);
        focus_pane();
        type_keysym(first);
        type_text(rest);
        key(XK_Return);
        click_cell(2, 3);
    }

    KeyCode spare_ = 0;
    static bool started_before_;
};

template <const char* Locale>
bool LocaleSheet<Locale>::started_before_ = false;

constexpr char kUtf8[] = "C.UTF-8";
constexpr char kLatin1[] = "en_US.ISO-8859-1";
using Utf8Sheet = LocaleSheet<kUtf8>;
using Latin1Sheet = LocaleSheet<kLatin1>;

// In a UTF-8 locale the typed letters are stored as UTF-8 and drawn as one
// glyph each through font sets: the cell, the edit line and the message
// line all show the word's own width, not that of its bytes read as Latin-1.
TEST_F(Utf8Sheet, LettersBeyondAsciiAreStoredAndShownAsTyped) {
    const std::string word = "\xc3\x9c" "ber \xe2\x82\xac" "5";  // "Über €5"
    click_cell(2, 1);
    focus_pane();
    type_keysym(XK_Udiaeresis);
    type_text("ber ");
    type_keysym(XK_EuroSign);
    type_text("5");
    key(XK_Return);
    EXPECT_EQ(cell_text(2, 1), word);
    click_cell(2, 3);

    const WidgetFont font = cell_font(2, 1);
    ASSERT_EQ(font.type, XmFONT_IS_FONTSET) << "a UTF-8 locale draws cells with font sets";
    EXPECT_EQ(cell_drawn_width(2, 1), ink_width(font, word));
    EXPECT_LT(ink_width(font, word), ink_width(font, "\xc3\x83\xc2\x9c" "ber \xc3\xa2\xc2\x82\xc2\xac" "5"))
        << "the bytes read as Latin-1 would be wider";

    // The edit line of B2, and a message naming the word.
    click_cell(2, 1);
    EXPECT_EQ(widget_text(window_->editText), word);
    const WidgetFont line_font = widget_font(window_->editText);
    ASSERT_EQ(line_font.type, XmFONT_IS_FONTSET) << "the widgets' font list is a font set";
    EXPECT_EQ(text_widget_width(window_->editText), ink_width(line_font, word));
    set_message_line(window_, word.c_str());
    settle(50);
    const WidgetFont message_font = widget_font(window_->messageText);
    ASSERT_EQ(message_font.type, XmFONT_IS_FONTSET);
    EXPECT_EQ(text_widget_width(window_->messageText), ink_width(message_font, word));
}

// A Latin-1 locale keeps one byte a letter and the single fonts.
TEST_F(Latin1Sheet, LettersKeepTheirLatin1BytesAndFonts) {
    type_word_into_b2(XK_udiaeresis, "mlaut");
    const std::string word = "\xfcmlaut";
    EXPECT_EQ(cell_text(2, 1), word);
    const WidgetFont font = cell_font(2, 1);
    ASSERT_EQ(font.type, XmFONT_IS_FONT);
    EXPECT_EQ(cell_drawn_width(2, 1), ink_width(font, word));

    click_cell(2, 1);
    EXPECT_EQ(widget_text(window_->editText), word);
    const WidgetFont line_font = widget_font(window_->editText);
    ASSERT_EQ(line_font.type, XmFONT_IS_FONT);
    EXPECT_EQ(text_widget_width(window_->editText), ink_width(line_font, word));
}

}  // namespace
