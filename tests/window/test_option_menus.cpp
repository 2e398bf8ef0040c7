// The shared option menus on the real widgets: colour menus with their
// swatches and the entry that stands for a colour they do not offer, the
// pattern and line style swatches read back from the server, and the
// justification, font and format menus' set and choice functions, values
// outside their ranges included.
#include "tests/window/sheet_fixture.h"

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/RowColumn.h>

#include <string>

#include "dialogs/attribute_menus.h"
#include "dialogs/option_menus.h"
#include "window/motif-util.h"

namespace {

// Gives every test a scratch form under the window's main form as the parent for its menus. The
// form is not managed here: the tests read the widgets' state and choices, and take swatch pixels
// from pixmaps rather than from the screen.
class OptionMenus : public SheetTest {
  protected:
    void SetUp() override {
        SheetTest::SetUp();
        // The base SetUp has to run first, because window_->mainForm is the parent. The cast is
        // there because Motif's create functions take a non-const name.
        form_ = XmCreateForm(window_->mainForm, const_cast<char*>("menuTestForm"), nullptr, 0);
    }

    // The pixel at (x, y) of a pixmap.
    unsigned long pixmap_pixel(Pixmap pixmap, int x, int y) {
        // XGetImage waits for the server's reply, so drawing this client has already requested is
        // in the pixmap when the pixel is read. The point must lie inside the pixmap, or the
        // request ends in an X error.
        XImage* image = XGetImage(display_, pixmap, x, y, 1, 1, AllPlanes, ZPixmap);
        unsigned long value = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return value;
    }

    // The rows of a line style swatch that hold black in their middle column.
    std::vector<int> black_rows(int style) {
        // Reads x = 0 of each row from the top down, so the result is in ascending order: a line
        // on rows 7 and 9 with a gap between gives {7, 9}.
        std::vector<int> rows;
        const unsigned long black = BlackPixelOfScreen(XtScreen(window_->shell));
        for (int y = 0; y < STYLE_SWATCH_HEIGHT; ++y)
            if (pixmap_pixel(line_style_swatch(style), 0, y) == black) rows.push_back(y);
        return rows;
    }

    Widget form_ = nullptr;
};

TEST_F(OptionMenus, ColorMenuOffersTheDialogColoursAndShowsOthersThroughOriginal) {
    // With 15 colours offered, entries 1 to 15 are colours, entry 0 is the default and entry 16
    // stays null. Colour 20 can then be shown only through the original entry.
    window_->palette_color_count = 15;
    ColorMenu menu;
    build_color_menu(window_, &menu, form_, 1, "testColor", nullptr, nullptr);
    ASSERT_NE(menu.entries[0], nullptr);
    EXPECT_STREQ(XtName(menu.entries[0]), "defaultB");
    EXPECT_STREQ(XtName(menu.entries[15]), "col15B");
    EXPECT_EQ(menu.entries[16], nullptr);
    ASSERT_NE(menu.original, nullptr);
    EXPECT_FALSE(XtIsManaged(menu.original));
    // XtVaGetValues writes as many bytes as the resource holds, so this variable must be a short
    // to match XmNnumColumns.
    short columns = 0;
    XtVaGetValues(menu.pulldown, XmNnumColumns, &columns, nullptr);
    EXPECT_LE(columns, 1);

    // 20 is above the 15 offered, so the original entry is managed and selected. The menu must
    // also remember the number, since the button alone has to read back as 20.
    set_color_menu(&menu, 20);
    EXPECT_TRUE(XtIsManaged(menu.original));
    EXPECT_EQ(option_menu_choice(menu.option_menu), menu.original);
    EXPECT_EQ(color_menu_choice(&menu, option_menu_choice(menu.option_menu)), 20);
    Pixmap shown = 0;
    XtVaGetValues(menu.original, XmNlabelPixmap, &shown, nullptr);
    // Comparing pixmap handles also requires color_swatch to return the same pixmap each time it
    // is asked for a colour.
    EXPECT_EQ(shown, color_swatch(20));
    EXPECT_EQ(pixmap_pixel(color_swatch(20), 10, 7), window_->palette[20]);

    set_color_menu(&menu, 5);
    EXPECT_FALSE(XtIsManaged(menu.original));
    EXPECT_EQ(color_menu_choice(&menu, option_menu_choice(menu.option_menu)), 5);
    // The choice comes from the button passed in, not from what the menu shows: 7 and 0 are read
    // here while 5 is selected.
    EXPECT_EQ(color_menu_choice(&menu, menu.entries[7]), 7);
    EXPECT_EQ(color_menu_choice(&menu, menu.entries[0]), 0);
    // The swatch of an offered colour is painted in its palette pixel.
    EXPECT_EQ(pixmap_pixel(color_swatch(2), 0, 0), window_->palette[2]);
    EXPECT_EQ(pixmap_pixel(color_swatch(2), COLOR_SWATCH_WIDTH - 1, COLOR_SWATCH_HEIGHT - 1), window_->palette[2]);

    // A damaged value shows the default entry and never reads past the record.
    set_color_menu(&menu, 64);
    EXPECT_EQ(option_menu_choice(menu.option_menu), menu.entries[0]);
    set_color_menu(&menu, -3);
    EXPECT_EQ(option_menu_choice(menu.option_menu), menu.entries[0]);
}

TEST_F(OptionMenus, SixtyThreeColoursGiveFourColumnsAndNoOriginal) {
    // All 63 colours are offered, so no colour is left for an original entry. The 0 passed below
    // leaves out the default, hence the null entry 0.
    window_->palette_color_count = 63;
    ColorMenu menu;
    build_color_menu(window_, &menu, form_, 0, "allColors", nullptr, nullptr);
    EXPECT_EQ(menu.original, nullptr);
    EXPECT_EQ(menu.entries[0], nullptr);
    EXPECT_STREQ(XtName(menu.entries[63]), "col63B");
    short columns = 0;
    XtVaGetValues(menu.pulldown, XmNnumColumns, &columns, nullptr);
    EXPECT_EQ(columns, 4);
}

TEST_F(OptionMenus, MonochromeColourMenuShowsWords) {
    // Set before the build, which decides between word and swatch labels.
    window_->monochrome = 1;
    window_->palette_color_count = 15;
    ColorMenu menu;
    build_color_menu(window_, &menu, form_, 1, "monoColor", nullptr, nullptr);
    unsigned char type = 0;
    XtVaGetValues(menu.entries[1], XmNlabelType, &type, nullptr);
    EXPECT_EQ(type, XmSTRING);
    XmString label = nullptr;
    // Motif hands out a copy of a compound string, so the label is freed below, as is the text
    // unparsed from it.
    XtVaGetValues(menu.entries[1], XmNlabelString, &label, nullptr);
    char* text = static_cast<char*>(XmStringUnparse(label, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0,
                                                    XmOUTPUT_ALL));
    EXPECT_STREQ(text, "White");
    XtFree(text);
    XmStringFree(label);
    // Only EXPECT checks come before this, so a failed one still reaches the reset.
    window_->monochrome = 0;
}

TEST_F(OptionMenus, LineStyleSwatchesDrawTheirRowsAndMenusReadBack) {
    LineStyleMenu menu;
    build_line_style_menu(window_, &menu, form_, 1, "testLine", nullptr, nullptr);
    EXPECT_EQ(black_rows(3), (std::vector<int>{8}));
    EXPECT_EQ(black_rows(4), (std::vector<int>{7, 8}));
    EXPECT_EQ(black_rows(5), (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(black_rows(6), (std::vector<int>{7, 9}));
    // Dotted: on one pixel, off one.
    const unsigned long black = BlackPixelOfScreen(XtScreen(window_->shell));
    EXPECT_EQ(pixmap_pixel(line_style_swatch(2), 0, 8), black);
    EXPECT_NE(pixmap_pixel(line_style_swatch(2), 1, 8), black);
    // Entry i stands for style i + 2, so entry 3 reads back as 5; codes 0 and 1 belong to the
    // default and none buttons.
    EXPECT_EQ(line_style_menu_choice(&menu, menu.entries[3]), 5);
    EXPECT_EQ(line_style_menu_choice(&menu, menu.noneB), 1);
    EXPECT_EQ(line_style_menu_choice(&menu, menu.defaultB), 0);
    set_line_style_menu(&menu, 14);
    EXPECT_EQ(option_menu_choice(menu.option_menu), menu.defaultB);
}

TEST_F(OptionMenus, PatternSwatchesAreTheDrawingPatternsAndMenusReadBack) {
    PatternMenu menu;
    build_pattern_menu(window_, &menu, form_, 0, "testPattern", nullptr, nullptr);
    EXPECT_EQ(menu.defaultB, nullptr);
    const unsigned long black = BlackPixelOfScreen(XtScreen(window_->shell));
    // A patterned swatch has both black and white pixels.
    int blacks = 0;
    // Each comparison adds 0 or 1 over 16 × 16 pixels, so a count strictly between 0 and 256
    // proves both colours are present.
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 16; ++y) blacks += pixmap_pixel(pattern_swatch(5), x, y) == black;
    EXPECT_GT(blacks, 0);
    EXPECT_LT(blacks, 256);
    EXPECT_EQ(pattern_menu_choice(&menu, menu.entries[0]), 2);
    EXPECT_EQ(pattern_menu_choice(&menu, menu.entries[65]), 67);
    EXPECT_EQ(pattern_menu_choice(&menu, menu.noneB), 1);
    set_pattern_menu(&menu, 99);  // no default entry: none
    EXPECT_EQ(option_menu_choice(menu.option_menu), menu.noneB);
}

TEST_F(OptionMenus, LooksUpsOfPatternsAndBorderStyles) {
    // The step from pattern to index is not constant: 2 gives 4 and 4 gives 6, but 5 gives 8 and
    // 67 gives 70. Patterns 0 and 1 share index 0.
    const int patterns[] = {0, 1, 2, 4, 5, 67};
    const int indexes[] = {0, 0, 4, 6, 8, 70};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(pattern_stipple_index(patterns[i]), indexes[i]) << patterns[i];
    EXPECT_EQ(border_style_record(0), nullptr);
    EXPECT_EQ(border_style_record(14), nullptr);
    ASSERT_NE(border_style_record(6), nullptr);
    EXPECT_EQ(border_style_record(6)->kind, 2);
    EXPECT_EQ(border_style_record(6)->line_count, 3);
}

TEST_F(OptionMenus, FontMenusNameTheirButtonsAndReadBack) {
    // The name must be set before the menu is built, because the button takes it when it is
    // created.
    set_user_font_button_name(11, "userFont3B");
    Widget family_pane = XmCreatePulldownMenu(form_, const_cast<char*>("familyPD"), nullptr, 0);
    FontFamilyMenu family;
    build_font_family_menu(&family, family_pane, 1, nullptr, nullptr);
    ASSERT_NE(family.entries[11], nullptr);
    EXPECT_STREQ(XtName(family.entries[11]), "userFont3B");
    EXPECT_STREQ(XtName(family.entries[1]), "courierB");
    EXPECT_EQ(family.entries[12], nullptr);
    EXPECT_EQ(font_family_menu_choice(family, family.entries[11]), 11);

    // create_option_menu stores its own pane in family_pane, so the buttons are built again in
    // that pane, with a separate record to hold them.
    Widget family_menu = create_option_menu(form_, &family_pane, "familyTest");
    FontFamilyMenu in_menu;
    build_font_family_menu(&in_menu, family_pane, 1, nullptr, nullptr);
    set_font_family_menu(family_menu, in_menu, 16);
    EXPECT_EQ(option_menu_choice(family_menu), in_menu.entries[0]);

    Widget size_pane = XmCreatePulldownMenu(form_, const_cast<char*>("sizePD"), nullptr, 0);
    FontSizeMenu size;
    build_font_size_menu(&size, size_pane, 0, nullptr, nullptr);
    EXPECT_EQ(size.entries[0], nullptr);
    EXPECT_STREQ(XtName(size.entries[4]), "14B");
    EXPECT_EQ(font_size_menu_choice(size, size.entries[4]), 4);
    // Entry 0 is null in this menu, so a bare pointer comparison would match it and return 0; a
    // null button must give -1 instead.
    EXPECT_EQ(font_size_menu_choice(size, nullptr), -1);

    Widget style_pane = XmCreatePulldownMenu(form_, const_cast<char*>("stylePD"), nullptr, 0);
    FontStyleMenu style;
    build_font_style_menu(&style, style_pane, 0, nullptr, nullptr);
    EXPECT_EQ(style.defaultB, nullptr);
    EXPECT_EQ(font_style_menu_choice(style, style.boldB), 2);
    // form_ is no button of the menu; such a widget reads back as 4 here.
    EXPECT_EQ(font_style_menu_choice(style, form_), 4);
}

TEST_F(OptionMenus, ShortJustificationAndFormatMenusAlwaysGiveAValidCode) {
    Widget pane = nullptr;
    Widget option = create_option_menu(form_, &pane, "justTest");
    JustificationMenu just;
    build_justification_menu(&just, pane, 0, nullptr, nullptr);
    EXPECT_EQ(just.justSelectB, nullptr);
    EXPECT_EQ(justification_menu_choice(just, just.leftB), 1);
    // A widget that is not in the menu reads as code 0, even though this short menu has no button
    // for it.
    EXPECT_EQ(justification_menu_choice(just, form_), 0);
    set_justification_menu(option, just, 3);
    EXPECT_EQ(option_menu_choice(option), just.centerB);

    NumberFormatMenu format;
    build_number_format_menu(&format, form_, "shortFmt", 0, nullptr, nullptr);
    EXPECT_EQ(format.entries[0], nullptr);
    EXPECT_EQ(format.entries[21], nullptr);
    EXPECT_EQ(number_format_menu_choice(format, format.entries[14]), 14);
    // An unknown widget gives 21, although the short menu leaves entry 21 null.
    EXPECT_EQ(number_format_menu_choice(format, form_), 21);
    NumberFormatMenu full;
    build_number_format_menu(&full, form_, "fullFmt", 1, nullptr, nullptr);
    // 99 is out of range and falls back to entry 0, which exists because this menu was built with
    // 1 rather than 0.
    set_number_format_menu(full, 99);
    EXPECT_EQ(option_menu_choice(full.option_menu), full.entries[0]);

    OrderMenu order;
    build_case_order_menu(&order, form_, "caseOrder", nullptr, nullptr);
    EXPECT_STREQ(XtName(order.entries[2]), "lowerWithB");
    set_case_order_menu(order.option_menu, order, 1);
    EXPECT_EQ(case_order_menu_choice(order, option_menu_choice(order.option_menu)), 1);
    // Unlike the justification and number format menus, this one reports an unknown widget as -1,
    // so a caller must check before using the result as an index.
    EXPECT_EQ(case_order_menu_choice(order, form_), -1);
}

}  // namespace
