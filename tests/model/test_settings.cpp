// The settings reader and the graph defaults reader on a real X display:
// each test fills a resource database of its own (the built-in fallback rows,
// or none of them, plus its own lines), reads the settings from it and looks
// at the record.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "charts/graph_desc.h"
#include "dialogs/option_menus.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/settings.h"
#include "window/settings_reader.h"
#include "tests/support/toolkit_setup.h"
#include "window/fallback_resources.h"
#include "window/main.h"
#include "window/mainform.h"
#include "window/xfonts.h"

namespace {

// ---- without a display ----

// The fallback rows of the palette and the built-in RGB table are one list.
TEST(SettingsFallbacks, PaletteRowsMatchTheRgbTable) {
    // Rows that don't match the format are skipped without a failure, so this count is what shows
    // that a palette row is missing or badly written.
    int found = 0;
    // The row list ends with a null pointer, which stops the loop.
    for (const char* const* row = fallback_resources; *row; ++row) {
        int number = 0;
        unsigned red, green, blue;
        // Catches text after the twelfth hex digit. A clean row converts four items and leaves
        // this untouched; one more character makes sscanf return 5, and fewer digits or another
        // resource name return less than 4, so the row is passed over.
        char rest = 0;
        if (sscanf(*row, "*color%d: #%4x%4x%4x%c", &number, &red, &green, &blue, &rest) != 4) continue;
        // An assertion that stops the test, because the number is used as an index into the RGB
        // table on the next lines.
        ASSERT_TRUE(number >= 1 && number <= 63) << *row;
        EXPECT_EQ(red, fallback_palette_rgb[number][0]) << *row;
        EXPECT_EQ(green, fallback_palette_rgb[number][1]) << *row;
        EXPECT_EQ(blue, fallback_palette_rgb[number][2]) << *row;
        ++found;
    }
    EXPECT_EQ(found, 63);
}

// The parsers take the resource text and, except for the export type, the value to give back when
// the text is no use. They can be called directly, with no database or display behind them.
TEST(SettingsReaders, ValueReadersWithoutADisplay) {
    EXPECT_EQ(parse_boolean_resource("true", 0), 1);
    EXPECT_EQ(parse_boolean_resource("False", 1), 0);
    // Only the true and false words count as booleans here. "Yes" is neither, so the caller's 7
    // comes back unchanged, just as it does for a null text.
    EXPECT_EQ(parse_boolean_resource("Yes", 7), 7);
    EXPECT_EQ(parse_boolean_resource(nullptr, 7), 7);
    // Colour numbers run from 1 to 63. Both neighbours of that range, 0 and 64, give the caller's
    // fallback and are not clamped to the nearest end.
    EXPECT_EQ(parse_color_index_resource("63", 4), 63);
    EXPECT_EQ(parse_color_index_resource("64", 4), 4);
    EXPECT_EQ(parse_color_index_resource("0", 4), 4);
    // Leading blanks are passed over before the number.
    EXPECT_EQ(parse_color_index_resource(" 12", 4), 12);
    EXPECT_EQ(parse_font_family_resource("new-century-schoolbook", 0), 6);
    EXPECT_EQ(parse_font_family_resource("Helvetica ", 9), 9);  // compared exactly
    // User families are numbered after the eight system ones, so user3 is 8 + 3 = 11.
    EXPECT_EQ(parse_font_family_resource("user3", 0), 11);
    EXPECT_EQ(parse_font_style_resource("Bold-Italic", 0), 4);
    EXPECT_EQ(parse_font_style_resource("oblique", 3), 3);
    // "Default" and a null text both mean the caller's own size choice, here 5.
    EXPECT_EQ(parse_font_size_resource("Default", 5), 5);
    EXPECT_EQ(parse_font_size_resource(nullptr, 5), 5);
    // The result is a choice number from 1 to 6, not a point size. Going by the values here, 9
    // points gives choice 1, 10 gives 2, 13 gives 3, 15 gives 4, 19 gives 5 and 20 gives 6.
    EXPECT_EQ(parse_font_size_resource("9", 5), 1);
    EXPECT_EQ(parse_font_size_resource("10", 5), 2);
    EXPECT_EQ(parse_font_size_resource("13", 5), 3);
    EXPECT_EQ(parse_font_size_resource("15", 5), 4);
    EXPECT_EQ(parse_font_size_resource("19", 5), 5);
    EXPECT_EQ(parse_font_size_resource("20", 5), 6);
    // Text that is not a number ends at the smallest choice, 1, and not at the fallback 5. That
    // differs from the colour, boolean, family and style parsers above.
    EXPECT_EQ(parse_font_size_resource("big", 5), 1);
    EXPECT_EQ(parse_export_type_resource("QC3"), 1);
    EXPECT_EQ(parse_export_type_resource("LaTeX"), 4);
    // An unknown type gives 0; this parser has no fallback argument.
    EXPECT_EQ(parse_export_type_resource("xls"), 0);

    // Stores a colour and reads it back, which also needs no display.
    set_palette_color(0, 9, 1, 2, 3);
    int red = 0, green = 0, blue = 0;
    palette_color(0, 9, &red, &green, &blue);
    // Packs the three components into one number, 1 * 100 + 2 * 10 + 3 = 123, so swapped
    // components would show up as a different value.
    EXPECT_EQ(red * 100 + green * 10 + blue, 123);
}

// ---- on the display ----

class SettingsTest : public ToolkitTest {
protected:
    // The base class opens the display and may skip or fail the test. In that case there is
    // nothing to save, and the rest of the setup must not run.
    void SetUp() override {
        ToolkitTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Kept so that TearDown can put it back; XrmSetDatabase does not destroy the database it
        // replaces.
        original = XrmGetDatabase(display);
        set_quiet_error_reporting(1);  // reports are recorded, not printed
    }
    // GoogleTest calls this even after a skipped SetUp, hence the check for a display. The order
    // matters: the original database goes back first, so the display never points at a destroyed
    // one, and the settings are read again last, from the restored database.
    void TearDown() override {
        if (!display) return;
        XrmSetDatabase(display, original);
        for (XrmDatabase database : made) XrmDestroyDatabase(database);
        read_settings();  // back to the fallback values
        set_quiet_error_reporting(0);
    }
    // Reads the settings from the lines, after the fallback rows when asked.
    const Settings& read(const std::vector<std::string>& lines, bool with_fallbacks = true) {
        // Each call builds a new database. The one before it stays alive in the list until
        // TearDown, so nothing that still points into it is left dangling between two reads in one
        // test.
        XrmDatabase database = make_resource_database(lines, with_fallbacks);
        made.push_back(database);
        XrmSetDatabase(display, database);
        read_settings();
        // A reference to the record itself, not a copy. Check the values you need before the next
        // call, because a later read may change what an earlier reference shows.
        return *settings_record();
    }
    // The RGB of a pixel of the default colormap.
    void rgb_of(Pixel pixel, int* red, int* green, int* blue) const {
        // XQueryColor takes the pixel from this structure and fills in components of 16 bits each,
        // so full intensity is 0xffff and not 0xff.
        XColor color = {};
        color.pixel = pixel;
        // Pixels mean something only within their colormap, so this lookup has to use the one the
        // settings allocate from, the default colormap of the default screen.
        XQueryColor(display, DefaultColormap(display, DefaultScreen(display)), &color);
        *red = color.red;
        *green = color.green;
        *blue = color.blue;
    }
    // The database the display had before the test. The test only borrows it and must not destroy
    // it.
    XrmDatabase original = nullptr;
    // Databases made by this test and owned by it. TearDown destroys what is still listed, so a
    // test that destroys one itself must also take it out of here.
    std::vector<XrmDatabase> made;
};

// The fallback rows read into exactly the values the record starts with.
TEST_F(SettingsTest, FallbackRowsGiveTheInitialRecord) {
    // A fresh object carries the values written into the type. Comparing it with a record read
    // from the fallback rows shows when one of the two is changed without the other.
    const Settings defaults;
    const Settings& s = read({});
    // Pointers to members let one loop compare the fields of both objects. A failure prints the
    // position in this list, counted from 0. A new integer field is not covered until it is added
    // here.
    const int Settings::*ints[] = {
        &Settings::gridEnabled, &Settings::printGrid, &Settings::gridColorIndex, &Settings::displayOverlays,
        &Settings::printOverlays, &Settings::printSheets, &Settings::autoMove, &Settings::cellForegroundIndex,
        &Settings::cellBackgroundIndex, &Settings::protectForegroundIndex, &Settings::protectBackgroundIndex,
        &Settings::errorHighlight, &Settings::errorForegroundIndex, &Settings::errorBackgroundIndex,
        &Settings::negativeHighlight, &Settings::negativeForegroundIndex, &Settings::negativeBackgroundIndex,
        &Settings::constraintHighlight, &Settings::constraintForegroundIndex, &Settings::constraintBackgroundIndex,
        &Settings::cellFontFamily, &Settings::cellFontSize, &Settings::cellFontStyle, &Settings::defaultFormat,
        &Settings::defaultPlaces, &Settings::columnWidth, &Settings::rowHeight, &Settings::rows, &Settings::columns,
        &Settings::defaultJustification, &Settings::defaultWrap, &Settings::defaultUnderline,
        &Settings::defaultStrikethru, &Settings::defaultOrientation, &Settings::defaultPatternColorIndex,
        &Settings::defaultPatternIndex, &Settings::defaultTopBorderColorIndex, &Settings::defaultLeftBorderColorIndex,
        &Settings::defaultRightBorderColorIndex, &Settings::defaultBottomBorderColorIndex,
        &Settings::defaultTopBorderIndex, &Settings::defaultLeftBorderIndex, &Settings::defaultRightBorderIndex,
        &Settings::defaultBottomBorderIndex, &Settings::defaultVerticalJustification, &Settings::defaultShadow,
        &Settings::menuOn, &Settings::toolbarOn, &Settings::editLineOn, &Settings::rowColButtonsOn, &Settings::tabsOn,
        &Settings::messageLineOn, &Settings::autoLineMarkers, &Settings::autoLineColor, &Settings::autoLineStyle,
        &Settings::autoFillStyle, &Settings::autoFillColor, &Settings::whiteSpaceThreshold,
        &Settings::oneWordPerColumn, &Settings::constraintsEnabled, &Settings::protectionEnabled,
        &Settings::defaultProtection, &Settings::copyOptions, &Settings::menuActive, &Settings::recalcMode,
        &Settings::recalcMethod, &Settings::recalcFlag, &Settings::iterationLimit, &Settings::DialogColors,
        &Settings::displayLowerCase, &Settings::displayAtSign, &Settings::windowAutoResize, &Settings::inCellEditOn,
        &Settings::popupMenu, &Settings::multibufferedPagingEnabled, &Settings::multibufferedScrollingEnabled,
        &Settings::smartEdit, &Settings::smartTextEntry, &Settings::fontFallbacks, &Settings::caseOrder,
        &Settings::accentOrder, &Settings::sunKeyboard, &Settings::tipDelay, &Settings::tipPersist,
        &Settings::noteDelay, &Settings::allocClosestColor, &Settings::defaultCharset,
        &Settings::defaultSheetNameFormat, &Settings::allowNamedRangePeriod, &Settings::maximumRowNumber,
        &Settings::maximumColumnNumber, &Settings::maximumSheetNumber, &Settings::importFileType,
        &Settings::exportFileType, &Settings::maximumUndoLevels, &Settings::compareTrailingBlanks,
    };
    for (size_t i = 0; i < sizeof ints / sizeof ints[0]; ++i) EXPECT_EQ(s.*ints[i], defaults.*ints[i]) << "field " << i;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(s.position[i], defaults.position[i]);
    for (int i = 0; i < HELP_TEXT_STYLE_COUNT; ++i) {
        EXPECT_EQ(s.helpFontFamily[i], defaults.helpFontFamily[i]) << i;
        EXPECT_EQ(s.helpFontSize[i], defaults.helpFontSize[i]) << i;
        EXPECT_EQ(s.helpFontStyle[i], defaults.helpFontStyle[i]) << i;
    }

    // The same scheme for the text fields. EXPECT_STREQ compares the characters and not the
    // addresses, and it treats a null pointer and an empty string as different.
    char* const Settings::*texts[] = {
        &Settings::printers, &Settings::helpFile, &Settings::tabNewString, &Settings::sheetName,
        &Settings::tipOpenLabel, &Settings::tipEditOkLabel, &Settings::tipUnknownLabel,
        &Settings::tipHorizontalScrollbarLabel, &Settings::pageNumberText, &Settings::txtFileFilter,
        &Settings::cellFileFilter, &Settings::tsvFileFilter, &Settings::csvFileFilter, &Settings::latexFileFilter,
        &Settings::htmlFileFilter, &Settings::txtPrintFileFilter, &Settings::psPrintFileFilter,
        &Settings::defaultFontEncodings, &Settings::defaultFontNames,
    };
    for (size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i) EXPECT_STREQ(s.*texts[i], defaults.*texts[i]) << i;
    for (int i = 0; i < 12; ++i) {
        EXPECT_STREQ(s.longMonthName[i], defaults.longMonthName[i]);
        EXPECT_STREQ(s.shortMonthName[i], defaults.shortMonthName[i]);
    }
    for (int i = 0; i < 7; ++i) {
        EXPECT_STREQ(s.longDayName[i], defaults.longDayName[i]);
        EXPECT_STREQ(s.shortDayName[i], defaults.shortDayName[i]);
    }
    // Unset is a null pointer here, not an empty text, so it is checked apart from the list above.
    EXPECT_EQ(s.baseDirectory, nullptr);

    // These structures are compared member by member, so that a failure names the setting that
    // differs.
    const PageSettings& page = s.pageSettings;
    const PageSettings& want = defaults.pageSettings;
    EXPECT_EQ(page.size_code, want.size_code);
    EXPECT_EQ(page.orientation, want.orientation);
    EXPECT_EQ(page.custom_width, want.custom_width);
    EXPECT_EQ(page.custom_height, want.custom_height);
    EXPECT_EQ(page.top_margin, want.top_margin);
    EXPECT_EQ(page.bottom_margin, want.bottom_margin);
    EXPECT_EQ(page.left_margin, want.left_margin);
    EXPECT_EQ(page.right_margin, want.right_margin);
    EXPECT_EQ(page.scale, want.scale);
    EXPECT_EQ(page.shrink_mode, want.shrink_mode);
    EXPECT_EQ(page.center_mode, want.center_mode);
    EXPECT_EQ(page.header_switch, want.header_switch);
    EXPECT_EQ(page.footer_switch, want.footer_switch);
    EXPECT_EQ(page.headings_switch, want.headings_switch);
    EXPECT_EQ(page.graph_expand, want.graph_expand);
    EXPECT_EQ(page.units, want.units);
    EXPECT_EQ(s.printerSettings.destination, defaults.printerSettings.destination);
    EXPECT_EQ(s.printerSettings.output_type, defaults.printerSettings.output_type);
    EXPECT_EQ(s.printerSettings.cpi_choice, defaults.printerSettings.cpi_choice);
    EXPECT_EQ(s.printerSettings.lpi_choice, defaults.printerSettings.lpi_choice);
    EXPECT_EQ(s.printerSettings.page_size_setup_disabled, defaults.printerSettings.page_size_setup_disabled);

    // The colours: allocated as the display gives them.
    int red, green, blue;
    // The record holds pixels, whose numbers depend on the display, so colours are compared by
    // looking up their RGB.
    rgb_of(s.cursorColor, &red, &green, &blue);
    EXPECT_EQ((std::vector<int>{red, green, blue}), (std::vector<int>{0xffff, 0, 0}));
    rgb_of(s.helpHotspot, &red, &green, &blue);
    EXPECT_EQ((std::vector<int>{red, green, blue}), (std::vector<int>{0, 0, 0xffff}));
    // With the fallback rows the first fifteen colours are allocated during the read. Entry 16,
    // checked after the loop, is still free because later colours wait for their first use.
    for (int n = 1; n <= 15; ++n) {
        ASSERT_EQ(s.paletteAllocated[n], 1) << n;
        rgb_of(s.palette[n], &red, &green, &blue);
        EXPECT_EQ(red, fallback_palette_rgb[n][0]) << n;
        EXPECT_EQ(green, fallback_palette_rgb[n][1]) << n;
        EXPECT_EQ(blue, fallback_palette_rgb[n][2]) << n;
    }
    EXPECT_EQ(s.paletteAllocated[16], 0);
    // A colour that could not be allocated would have been reported, so this covers the colours
    // not looked up one by one.
    EXPECT_FALSE(error_was_reported());
}

// One resource line and the field value it must give.
struct FieldCase {
    const char* line;
    // A plain function pointer instead of a pointer to member, because a case may name a nested
    // member or an array element such as pageSettings.scale or helpFontSize[HELP_HEAD1].
    int (*field)(const Settings&);
    int expected;
};
// The lambda captures nothing, which is what lets it convert to the function pointer in the case.
#define FIELD(expression) [](const Settings& s) { return static_cast<int>(s.expression); }

// Three things can happen to a value the reader can't use. A word it doesn't know gives the
// field's own default: "Off" is no boolean, so gridEnabled stays 1. A colour number outside 1 to
// 63 also gives the default: 64 for gridColorIndex reads as 3. An ordinary number outside its
// range is moved to the nearest end: iterationLimit 500 becomes 100 and maximumRowNumber 10
// becomes 24.
TEST_F(SettingsTest, EveryReaderWithItsClampsAndMalformedValues) {
    // Widths and heights are kept in hundredths and cut, not rounded: 12.345 gives 1234. Their
    // upper ends are 255 and 20, so a width of 300 gives 25500 and a height of 25 gives 2000. The
    // copy options are bits that start as 15: copyFormat False clears 1 and 4 and leaves 10,
    // copyJustification False clears 4 and 8 and leaves 3. A row number too long for an integer
    // type still ends at the upper limit, 16383.
    const FieldCase cases[] = {
        {"*gridEnabled: yes", FIELD(gridEnabled), 1},
        {"*gridEnabled: false", FIELD(gridEnabled), 0},
        {"*gridEnabled: Off", FIELD(gridEnabled), 1},
        {"*printGrid: F", FIELD(printGrid), 0},
        {"*gridColorIndex: 63", FIELD(gridColorIndex), 63},
        {"*gridColorIndex: 0", FIELD(gridColorIndex), 3},
        {"*gridColorIndex: 64", FIELD(gridColorIndex), 3},
        {"*gridColorIndex: blue", FIELD(gridColorIndex), 3},
        {"*printSheets: false", FIELD(printSheets), 0},
        {"*autoMove: down", FIELD(autoMove), 2},
        {"*autoMove: Up", FIELD(autoMove), 1},
        {"*autoMove: right", FIELD(autoMove), 3},
        {"*autoMove: Left", FIELD(autoMove), 4},
        {"*cellForegroundIndex: 9", FIELD(cellForegroundIndex), 9},
        {"*protectBackgroundIndex: 99", FIELD(protectBackgroundIndex), 3},
        {"*errorForegroundIndex: x", FIELD(errorForegroundIndex), 1},
        {"*negativeHighlight: f", FIELD(negativeHighlight), 0},
        {"*constraintBackgroundIndex: -4", FIELD(constraintBackgroundIndex), 2},
        {"*cellFontFamily: times-roman", FIELD(cellFontFamily), 2},
        {"*cellFontFamily: Roman", FIELD(cellFontFamily), 3},
        {"*cellFontFamily: USER7", FIELD(cellFontFamily), 15},
        {"*cellFontSize: default", FIELD(cellFontSize), 2},
        {"*cellFontSize: 8", FIELD(cellFontSize), 1},
        {"*cellFontSize: 20", FIELD(cellFontSize), 6},
        {"*cellFontSize: 14", FIELD(cellFontSize), 4},
        {"*cellFontStyle: bold-italic", FIELD(cellFontStyle), 4},
        {"*cellFontStyle: heavy", FIELD(cellFontStyle), 1},
        {"*defaultFormat: percent", FIELD(defaultFormat), 14},
        {"*defaultFormat: yyyy-mm-dd", FIELD(defaultFormat), 22},
        {"*defaultFormat: mm/dd/yy", FIELD(defaultFormat), 11},
        {"*defaultFormat: Currency", FIELD(defaultFormat), 3},
        {"*defaultPlaces: 20", FIELD(defaultPlaces), 15},
        {"*defaultPlaces: -1", FIELD(defaultPlaces), 0},
        {"*defaultPlaces:  +4", FIELD(defaultPlaces), 4},
        {"*columnWidth: 12.345", FIELD(columnWidth), 1234},
        {"*columnWidth: -3", FIELD(columnWidth), 0},
        {"*columnWidth: 300", FIELD(columnWidth), 25500},
        {"*columnWidth: wide", FIELD(columnWidth), 0},
        {"*rowHeight: 0.5", FIELD(rowHeight), 50},
        {"*rowHeight: 25", FIELD(rowHeight), 2000},
        {"Qllite4.rows: 0", FIELD(rows), 1},
        {"Qllite4.rows: 20000", FIELD(rows), 16383},
        {"Qllite4.columns: 2000", FIELD(columns), 1023},
        {"Qllite4.columns: 5", FIELD(columns), 5},
        {"*defaultJustification: Left", FIELD(defaultJustification), 1},
        {"*defaultJustification: right", FIELD(defaultJustification), 2},
        {"*defaultJustification: Center", FIELD(defaultJustification), 3},
        {"*defaultWrap: True", FIELD(defaultWrap), 2},
        {"*defaultUnderline: yes", FIELD(defaultUnderline), 1},
        {"*defaultStrikethru: t", FIELD(defaultStrikethru), 2},
        {"*defaultOrientation: Vertical", FIELD(defaultOrientation), 2},
        {"*defaultOrientation: up", FIELD(defaultOrientation), 3},
        {"*defaultOrientation: Down", FIELD(defaultOrientation), 4},
        {"*defaultPatternColorIndex: 70", FIELD(defaultPatternColorIndex), 2},
        {"*defaultPatternIndex: 0", FIELD(defaultPatternIndex), 1},
        {"*defaultPatternIndex: 99", FIELD(defaultPatternIndex), 67},
        {"*defaultLeftBorderColorIndex: 6", FIELD(defaultLeftBorderColorIndex), 6},
        {"*defaultTopBorderIndex: 20", FIELD(defaultTopBorderIndex), 13},
        {"*defaultBottomBorderIndex: -2", FIELD(defaultBottomBorderIndex), 1},
        {"*defaultVerticalJustification: Bottom", FIELD(defaultVerticalJustification), 2},
        {"*defaultVerticalJustification: center", FIELD(defaultVerticalJustification), 3},
        {"*defaultVerticalJustification: Top", FIELD(defaultVerticalJustification), 1},
        {"*defaultShadow: True", FIELD(defaultShadow), 2},
        {"*pageSize: a4", FIELD(pageSettings.size_code), 7},
        {"*pageSize: Letter", FIELD(pageSettings.size_code), 0},
        {"*pageSize: c7/6", FIELD(pageSettings.size_code), 14},
        {"*pageSize: Other", FIELD(pageSettings.size_code), 16},
        {"*pageOrientation: landscape", FIELD(pageSettings.orientation), 1},
        {"*pageWidth: 595", FIELD(pageSettings.custom_width), 595},
        {"*leftMargin: 10", FIELD(pageSettings.left_margin), 10},
        {"*pageScale: 50", FIELD(pageSettings.scale), 50},
        {"*autoShrink: Both", FIELD(pageSettings.shrink_mode), 4},
        {"*autoCenter: horizontal", FIELD(pageSettings.center_mode), 2},
        {"*autoCenter: Vertical", FIELD(pageSettings.center_mode), 3},
        {"*pageHeader: True", FIELD(pageSettings.header_switch), 1},
        {"*pageBorders: True", FIELD(pageSettings.headings_switch), 1},
        {"*graphExpand: t", FIELD(pageSettings.graph_expand), 1},
        {"*pageUnits: cm", FIELD(pageSettings.units), 2},
        {"*pageUnits: Points", FIELD(pageSettings.units), 0},
        {"*printDestination: File", FIELD(printerSettings.destination), 1},
        {"*printDestination: both", FIELD(printerSettings.destination), 2},
        {"*printerType: text", FIELD(printerSettings.output_type), 1},
        {"*textCPI: 16", FIELD(printerSettings.cpi_choice), 2},
        {"*textCPI: 10", FIELD(printerSettings.cpi_choice), 0},
        {"*textLPI: 8", FIELD(printerSettings.lpi_choice), 1},
        {"*textLPI: 12", FIELD(printerSettings.lpi_choice), 2},
        {"*disablePSPageSizeCmd: True", FIELD(printerSettings.page_size_setup_disabled), 1},
        {"*whiteSpaceThreshold: 150", FIELD(whiteSpaceThreshold), 100},
        {"*whiteSpaceThreshold: 40", FIELD(whiteSpaceThreshold), 40},
        {"*oneWordPerColumn: True", FIELD(oneWordPerColumn), 1},
        {"*constraintsEnabled: true", FIELD(constraintsEnabled), 1},
        {"*protectionEnabled: On", FIELD(protectionEnabled), 1},
        {"*protectionEnabled: ON", FIELD(protectionEnabled), 1},
        {"*protectionEnabled: Off", FIELD(protectionEnabled), 0},
        {"*protectionEnabled: Only", FIELD(protectionEnabled), 0},
        {"*protectionEnabled: True", FIELD(protectionEnabled), 1},
        {"*protectionEnabled: Max", FIELD(protectionEnabled), 1},
        {"*protectionEnabled: MID", FIELD(protectionEnabled), 2},
        {"*protectionEnabled: min", FIELD(protectionEnabled), 3},
        {"*protectionEnabled: minimum", FIELD(protectionEnabled), 0},
        {"*protectionEnabled: MaX", FIELD(protectionEnabled), 0},
        {"*defaultProtection: Protected", FIELD(defaultProtection), 2},
        {"*copyColor: True", FIELD(copyOptions), 15},
        {"*copyFormat: False", FIELD(copyOptions), 10},
        {"*copyJustification: F", FIELD(copyOptions), 3},
        {"*menuActive: False", FIELD(menuActive), 0},
        {"*iterationLimit: 500", FIELD(iterationLimit), 100},
        {"*iterationLimit: 7", FIELD(iterationLimit), 7},
        {"*recalcMethod: Full", FIELD(recalcMethod), 1},
        {"*recalcMethod: Natural", FIELD(recalcMethod), 0},
        {"*recalcMode: manual", FIELD(recalcMode), 1},
        {"*DialogColors: 1", FIELD(DialogColors), 2},
        {"*DialogColors: 100", FIELD(DialogColors), 63},
        {"*helpHead1Size: 8", FIELD(helpFontSize[HELP_HEAD1]), 1},
        {"*helpHead1Size: default", FIELD(helpFontSize[HELP_HEAD1]), 6},
        {"*helpFixedFont: symbol", FIELD(helpFontFamily[HELP_FIXED]), 8},
        {"*helpTextFont: ROMAN", FIELD(helpFontFamily[HELP_TEXT]), 2},
        {"*helpHead2Style: italic", FIELD(helpFontStyle[HELP_HEAD2]), 3},
        {"*helpHead2Style: slanted", FIELD(helpFontStyle[HELP_HEAD2]), 2},
        {"*autoLineStyle: True", FIELD(autoLineStyle), 1},
        {"*autoLineMarkers: no", FIELD(autoLineMarkers), 0},
        {"*toolbarOn: F", FIELD(toolbarOn), 0},
        {"*messageLineOn: False", FIELD(messageLineOn), 0},
        {"*displayLowerCase: True", FIELD(displayLowerCase), 1},
        {"*displayAtSign: maybe", FIELD(displayAtSign), 0},
        {"*inCellEditOn: true", FIELD(inCellEditOn), 1},
        {"*multibufferedPagingEnabled: x", FIELD(multibufferedPagingEnabled), 1},
        {"*fontFallbacks: False", FIELD(fontFallbacks), 0},
        {"*caseOrder: Alphabetic", FIELD(caseOrder), 1},
        {"*caseOrder: w", FIELD(caseOrder), 2},
        {"*accentOrder: Word", FIELD(accentOrder), 2},
        {"*sunKeyboard: True", FIELD(sunKeyboard), 1},
        {"*tipDelay: 250", FIELD(tipDelay), 250},
        {"*tipDelay: soon", FIELD(tipDelay), 0},
        {"*noteDelay: -5", FIELD(noteDelay), 0},
        {"*allocClosestColor: False", FIELD(allocClosestColor), 0},
        {"*defaultCharset: 3", FIELD(defaultCharset), 1},
        {"*defaultCharset: 2", FIELD(defaultCharset), 2},
        {"*defaultSheetNameFormat: alpha", FIELD(defaultSheetNameFormat), 1},
        {"*defaultSheetNameFormat: Numbers", FIELD(defaultSheetNameFormat), 2},
        {"*allowNamedRangePeriod: T", FIELD(allowNamedRangePeriod), 1},
        {"*maximumRowNumber: 65535", FIELD(maximumRowNumber), 16383},
        {"*maximumRowNumber: 10", FIELD(maximumRowNumber), 24},
        {"*maximumRowNumber: 99999999999999999999", FIELD(maximumRowNumber), 16383},
        {"*maximumColumnNumber: 5", FIELD(maximumColumnNumber), 16},
        {"*maximumColumnNumber: 4095", FIELD(maximumColumnNumber), 1023},
        {"*maximumSheetNumber: 0", FIELD(maximumSheetNumber), 1},
        {"*maximumSheetNumber: 2", FIELD(maximumSheetNumber), 2},
        {"*importFileType: latex", FIELD(importFileType), 0},
        {"*importFileType: html", FIELD(importFileType), 0},
        {"*importFileType: CSV", FIELD(importFileType), 3},
        {"*exportFileType: HTML", FIELD(exportFileType), 5},
        {"*exportFileType: cell", FIELD(exportFileType), 1},
        {"*exportFileType: xls", FIELD(exportFileType), 0},
        {"*maximumUndoLevels: 0", FIELD(maximumUndoLevels), 1},
        {"*maximumUndoLevels: 40", FIELD(maximumUndoLevels), 40},
        {"*compareTrailingBlanks: True", FIELD(compareTrailingBlanks), 1},
    };
    // The protection words are matched in a few fixed spellings: "Max", "MID" and "min" are known,
    // while "MaX" and "minimum" give 0. File types depend on the direction: html is 5 for export
    // but 0 for import, where it is not accepted.
    for (const FieldCase& c : cases) {
        // Each case gets a fresh database with the fallback rows and its one line, so no case
        // depends on those before it and their order is free.
        const Settings& s = read({c.line});
        EXPECT_EQ(c.field(s), c.expected) << c.line;
    }
    EXPECT_EQ(current_charset(), 1);  // the last read selected set 1 again
}

// Reading this resource does more than fill the field: it also switches the character set in use,
// which outlives the read. Not each number is accepted; in the table above 3 falls back to set 1,
// while 2, 5 and 7 are taken as they are.
TEST_F(SettingsTest, CharsetIsSelected) {
    read({"*defaultCharset: 5"});
    EXPECT_EQ(current_charset(), 5);
    read({"*defaultCharset: 7"});
    EXPECT_EQ(current_charset(), 7);
}

TEST_F(SettingsTest, PositionKeepsTheFallbackForWhatDoesNotParse) {
    // The two numbers are read from left to right and reading stops at the first thing that
    // doesn't fit. "300;200" therefore sets x to 300 and keeps y at 100, and ",5" keeps both,
    // because x already fails and the 5 is never reached.
    struct Case {
        const char* line;
        int x, y;
    } cases[] = {
        {"*position: 300,200", 300, 200},
        {"*position: -10, 7", -10, 7},
        {"*position: junk", 50, 100},
        {"*position: 300", 300, 100},
        {"*position: 300;200", 300, 100},
        {"*position: 300,x", 300, 100},
        {"*position: ,5", 50, 100},
    };
    for (const Case& c : cases) {
        const Settings& s = read({c.line});
        EXPECT_EQ(s.position[0], c.x) << c.line;
        EXPECT_EQ(s.position[1], c.y) << c.line;
    }
    // No resource at all.
    const Settings& s = read({}, false);
    EXPECT_EQ(s.position[0], 50);
    EXPECT_EQ(s.position[1], 100);
}

// With no resources at all, the readers' own defaults apply.
TEST_F(SettingsTest, UnsetResourcesGiveTheReadersDefaults) {
    // These values differ from the fallback rows in places, since each reader has a default of its
    // own for a resource that isn't there.
    const Settings& s = read({}, false);
    EXPECT_EQ(s.tipDelay, 1000);
    EXPECT_EQ(s.tipPersist, 5000);
    EXPECT_EQ(s.noteDelay, 1000);
    EXPECT_STREQ(s.tabNewString, "New");
    EXPECT_STREQ(s.sheetName, "Sheet%d");
    // Null, while the other texts below come back as empty strings. Code using the record has to
    // tell the two apart.
    EXPECT_EQ(s.baseDirectory, nullptr);
    EXPECT_EQ(s.defaultPatternColorIndex, 2);
    EXPECT_EQ(s.defaultPatternIndex, 1);
    EXPECT_EQ(s.defaultTopBorderIndex, 1);
    EXPECT_EQ(s.defaultRightBorderColorIndex, 2);
    EXPECT_EQ(s.defaultCharset, 1);
    EXPECT_EQ(s.defaultSheetNameFormat, 2);
    EXPECT_EQ(s.gridEnabled, 1);
    EXPECT_EQ(s.gridColorIndex, 3);
    EXPECT_EQ(s.protectBackgroundIndex, 3);
    EXPECT_EQ(s.autoLineMarkers, 0);
    EXPECT_EQ(s.displayAtSign, 0);
    // A number without a resource ends at the bottom of its range: 0 for the width, 24 for the
    // highest row and 1 for the undo levels.
    EXPECT_EQ(s.columnWidth, 0);
    EXPECT_EQ(s.maximumRowNumber, 24);
    EXPECT_EQ(s.maximumUndoLevels, 1);
    EXPECT_EQ(s.copyOptions, 15);
    EXPECT_STREQ(s.helpFile, "");
    EXPECT_STREQ(s.longMonthName[0], "");
}

TEST_F(SettingsTest, TextsAreCopiesOfTheResources) {
    // Resource names are numbered from 1 and the arrays from 0, so longMonthName3 lands in
    // longMonthName[2] and shortDayName7 in shortDayName[6].
    const Settings& s = read({
        "*baseDirectory: /srv/sheets",
        "*sheetName: Tab %d",
        "*tabNewString: +",
        "*printers: lp1:lpr -Plp1 %s\\nlp2:lpr -Plp2 %s",
        "*tipSaveLabel: Save it",
        "*tipUnknownLabel: What is this?",
        "*longMonthName3: Maerz",
        "*shortDayName7: Sa",
        "*pageNumberText: %d of %d",
        "*csvFileFilter: *.CSV",
        "*defaultFontEncodings: iso8859-%d,koi8-r",
        "*helpFile: /opt/help.html",
    });
    EXPECT_STREQ(s.baseDirectory, "/srv/sheets");
    EXPECT_STREQ(s.sheetName, "Tab %d");
    EXPECT_STREQ(s.tabNewString, "+");
    // The resource line holds a backslash and the letter n. The resource manager turns the pair
    // into a real line break, which is what separates the two printers in the record.
    EXPECT_STREQ(s.printers, "lp1:lpr -Plp1 %s\nlp2:lpr -Plp2 %s");
    EXPECT_STREQ(s.tipSaveLabel, "Save it");
    // No line set this label, so it still comes from the fallback rows; its neighbours are not
    // touched by the override.
    EXPECT_STREQ(s.tipOpenLabel, "Open File (Ctrl+o)");
    EXPECT_STREQ(s.tipUnknownLabel, "What is this?");
    EXPECT_STREQ(s.longMonthName[2], "Maerz");
    // The month after the changed one keeps its fallback name, which shows that the numbering is
    // not off by one.
    EXPECT_STREQ(s.longMonthName[3], "April");
    EXPECT_STREQ(s.shortDayName[6], "Sa");
    EXPECT_STREQ(s.pageNumberText, "%d of %d");
    EXPECT_STREQ(s.csvFileFilter, "*.CSV");
    EXPECT_STREQ(s.defaultFontEncodings, "iso8859-%d,koi8-r");
    EXPECT_STREQ(s.helpFile, "/opt/help.html");
    // The record keeps its own copies, not the database's.
    XrmSetDatabase(display, original);
    // Destroyed without reading the settings again, so the texts checked below can only come from
    // the record's own copies. The display was switched to the original database first, because it
    // must not be left pointing at this one.
    XrmDestroyDatabase(made.back());
    // Takes the destroyed database out of the list; otherwise TearDown would destroy it a second
    // time.
    made.pop_back();
    EXPECT_STREQ(settings_record()->tipSaveLabel, "Save it");
    EXPECT_STREQ(settings_record()->baseDirectory, "/srv/sheets");
}

TEST_F(SettingsTest, NumberedResources) {
    // Only names 1 and 3 are replaced, so the result below has to mix these lines with the
    // fallback rows.
    read({"*longDayName1: Sonntag", "*longDayName3: Dienstag"});
    const char* texts[4];
    // Looks up the name with 1, 2, 3 and 4 added to its end and stores the results from index 0
    // on. The array must have room for the given count.
    read_numbered_resources(display, texts, 4, "longDayName");
    EXPECT_STREQ(texts[0], "Sonntag");
    EXPECT_STREQ(texts[1], "Monday");
    EXPECT_STREQ(texts[2], "Dienstag");
    EXPECT_STREQ(texts[3], "Wednesday");
    // A resource that doesn't exist gives an empty string, not null, so callers can use the
    // entries without a check.
    read_numbered_resources(display, texts, 2, "noSuchResource");
    EXPECT_STREQ(texts[0], "");
    EXPECT_STREQ(texts[1], "");
    // The single lookup hands back the caller's own default instead, even when that is null.
    EXPECT_STREQ(resource_value(display, "noSuchResource1", "x"), "x");
    EXPECT_EQ(resource_value(display, "noSuchResource1", nullptr), nullptr);
}

TEST_F(SettingsTest, MessageFileIsLoadedUnlessBlank) {
    // An array and not a pointer to a literal, because mkstemp writes the generated name over the
    // six X characters.
    char path[] = "/tmp/qell-settings-messages-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Only the unique name is needed from here on; the stream below opens the file again by that
    // name.
    close(fd);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the settings reader opens it.
    std::ofstream(path) << "BAD_COLOR \"colour refused\"\n";

    // Starts from the built-in texts, whatever an earlier test has loaded.
    reset_message_catalogue();
    // The resource manager drops plain blanks at the start of a value, so they are escaped to
    // survive. The value is then made of blanks alone, which must count as no file name and leave
    // the built-in text in place.
    read({"*messageFile: \\ \\ "});
    EXPECT_STREQ(message_text(BAD_COLOR), "cannot allocate color");
    read({std::string("*messageFile: ") + path});
    EXPECT_STREQ(message_text(BAD_COLOR), "colour refused");
    // The catalogue is not part of the settings record, so the loaded text would otherwise still
    // be there for later tests.
    reset_message_catalogue();
    unlink(path);
}

TEST_F(SettingsTest, ColoursAreAllocatedAndFailuresReported) {
    int red, green, blue;
    // Twelve hex digits are four for each component, so this is pure green at full 16-bit
    // intensity. The other line uses a colour name.
    const Settings& s = read({"*cursorColor: #0000ffff0000", "*selectBackground: navy"});
    rgb_of(s.cursorColor, &red, &green, &blue);
    EXPECT_EQ((std::vector<int>{red, green, blue}), (std::vector<int>{0, 0xffff, 0}));
    rgb_of(s.selectBackground, &red, &green, &blue);
    // Navy has a blue of 0x80 in eight bits. Widening to 16 bits repeats the byte, which gives
    // 0x8080.
    EXPECT_EQ((std::vector<int>{red, green, blue}), (std::vector<int>{0, 0, 0x8080}));
    // Checked before the bad colour is read, so that the report seen afterwards must come from
    // that read.
    EXPECT_FALSE(error_was_reported());

    // An unknown colour: message 10 and pixel 1.
    const Settings& failed = read({"*helpForeground: no such colour"});
    // Pixel 1 is stored in place of the colour, so the field still holds a usable number after the
    // failure.
    EXPECT_EQ(failed.helpForeground, 1u);
    EXPECT_TRUE(error_was_reported());
    EXPECT_EQ(last_reported_message(), BAD_COLOR);
}

TEST_F(SettingsTest, PaletteAllocatesTheDialogColoursFirstAndTheRestOnUse) {
    // A small dialog count leaves colours 4 and 20 unallocated after the read, so the test can
    // follow their first use.
    const Settings& s = read({"*DialogColors: 3", "*color4: #121212121212", "*color20: orange"});
    int red, green, blue;
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(s.paletteAllocated[n], 1) << n;
    for (int n = 4; n <= 63; ++n) EXPECT_EQ(s.paletteAllocated[n], 0) << n;
    // Entries without an allocated colour hold the black pixel until they are used. The flag in
    // paletteAllocated, not the pixel, tells whether a colour is really there.
    Pixel black = BlackPixel(display, DefaultScreen(display));
    EXPECT_EQ(s.palette[4], black);
    EXPECT_EQ(s.palette[0], black);

    // A window's palette takes a colour allocated later.
    auto* window = static_cast<WorkbookWindow*>(QLcalloc(1, sizeof(WorkbookWindow)));
    // Only registered windows receive later colours. The window was made zeroed, so a palette
    // entry nobody has written reads as 0.
    ASSERT_GE(register_window(window), 0);
    // The first use of a colour allocates it, marks it in the record and stores the pixel in the
    // window's palette too. The reference s shows the change without another read.
    Pixel pixel = color_index_pixel(4);
    EXPECT_EQ(s.paletteAllocated[4], 1);
    EXPECT_EQ(window->palette[4], pixel);
    rgb_of(pixel, &red, &green, &blue);
    EXPECT_EQ((std::vector<int>{red, green, blue}), (std::vector<int>{0x1212, 0x1212, 0x1212}));
    rgb_of(color_index_pixel(20), &red, &green, &blue);
    // Orange has a green of 0xa5, which becomes 0xa5a5 in 16 bits.
    EXPECT_EQ((std::vector<int>{red, green, blue}), (std::vector<int>{0xffff, 0xa5a5, 0}));
    EXPECT_EQ(window->palette[5], 0u);  // not allocated, not stored
    // Numbers outside 1 to 63 give black, so neither 0 nor 64 reaches past the palette.
    EXPECT_EQ(color_index_pixel(0), black);
    EXPECT_EQ(color_index_pixel(64), black);
    // Must come before the memory is released, since the window list would otherwise keep a
    // pointer to freed memory and the next allocated colour would be stored through it.
    unregister_window(window->slot);
    QLfree(window);
}

TEST_F(SettingsTest, PaletteRgbReadsTheColourResources) {
    // Color 6 has an escaped blank so that its value really begins with one, and color 7 has a
    // name that doesn't exist. Both must end as black instead of keeping their fallback colour.
    read({"*color5: navy", "*color6: \\ red", "*color7: no such colour", "*color8: #00010002000f"});
    unsigned short table[PALETTE_COLORS][3];
    // Fills the table from the resource texts and not from allocated pixels, so colours nobody has
    // used yet are included.
    palette_rgb(table);
    // Turns a table row into a vector, so that one check compares the three components and a
    // failure prints them together.
    auto entry = [&](int n) { return std::vector<int>{table[n][0], table[n][1], table[n][2]}; };
    EXPECT_EQ(entry(0), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(entry(1), (std::vector<int>{0xffff, 0xffff, 0xffff}));
    EXPECT_EQ(entry(3), (std::vector<int>{0xffff, 0, 0}));
    EXPECT_EQ(entry(5), (std::vector<int>{0, 0, 0x8080}));
    EXPECT_EQ(entry(6), (std::vector<int>{0, 0, 0}));  // begins with a blank
    EXPECT_EQ(entry(7), (std::vector<int>{0, 0, 0}));  // unknown name
    // Components as small as 1, 2 and 15 come back exactly. A pixel looked up on the display could
    // have lost such low bits.
    EXPECT_EQ(entry(8), (std::vector<int>{1, 2, 15}));
    // Colours without a line of their own keep the values of the built-in table.
    for (int n = 9; n < PALETTE_COLORS; ++n)
        EXPECT_EQ(entry(n), (std::vector<int>{fallback_palette_rgb[n][0], fallback_palette_rgb[n][1],
                                              fallback_palette_rgb[n][2]}))
            << n;
}

TEST_F(SettingsTest, FontFamiliesAndUserFonts) {
    // Fills the font table from the fallback rows first. The table keeps an entry when its new
    // list is empty, so the check on family 5 needs a known state to start from.
    read({});
    read({
        "*systemFont3Bold: foo-sans-bold-r-normal/adobe-helvetica-bold-r-normal",
        "*systemFont3Fallback: Courier",
        "*systemFont5Italic: ",
        "*userFont2: True",
        "*userFont2Italic: my-font-medium-i-normal",
        "*userFont2Fallback: Times-Roman",
        "*userFont3: Yes",
        "*userFontSize1: 16",
        "*userFontSize2: 6",
    });
    // The arguments are the family number and the style number, here family 3 in bold. The whole
    // list with its alternatives, separated by a slash, is kept as one text.
    const FontTableEntry* bold = font_table_entry(3, 2);
    ASSERT_NE(bold, nullptr);
    EXPECT_STREQ(bold->names, "foo-sans-bold-r-normal/adobe-helvetica-bold-r-normal");
    EXPECT_EQ(bold->fallback_family, 1);
    // The bold line changes only the bold entry. The fallback family, which is set for the whole
    // family, also shows in the normal style: Courier is 1.
    EXPECT_STREQ(font_table_entry(3, 1)->names, "adobe-helvetica-medium-r-normal");
    EXPECT_EQ(font_table_entry(3, 1)->fallback_family, 1);
    // An empty list leaves the entry as it was.
    EXPECT_STREQ(font_table_entry(5, 3)->names, "adobe-itc lubalin graph-book-o-normal/b&h-lucidabright-medium-i-normal");
    // User font 2 is family 8 + 2 = 10. Its button name exists because its resource is true.
    EXPECT_STREQ(user_font_button_name(10), "userFont2B");
    EXPECT_EQ(user_font_button_name(11), nullptr);  // "Yes" is not true
    EXPECT_STREQ(font_table_entry(10, 3)->names, "my-font-medium-i-normal");
    EXPECT_EQ(font_table_entry(10, 3)->fallback_family, 2);
    // No line named a list for this style, so it stays null; code that reads the names of a user
    // font must expect that.
    EXPECT_EQ(font_table_entry(10, 1)->names, nullptr);
    // The two user sizes come after the six built-in choices, so userFontSize1 is choice 7 and
    // userFontSize2 is choice 8.
    EXPECT_EQ(font_point_size(7), 16);
    // Each user size also has a built-in choice to fall back on, picked by its points: 16 gives
    // choice 4 and 6 gives the smallest, 1.
    EXPECT_EQ(fallback_font_size(7), 4);
    EXPECT_EQ(font_point_size(8), 6);
    EXPECT_EQ(fallback_font_size(8), 1);

    // The fallback rows name every system family with its fallback family.
    read({});
    // Indexed by family number less one: family 4 is at index 3 and falls back to 2. Families 1,
    // 2, 3 and 8 fall back to themselves.
    const int fallbacks[8] = {1, 2, 3, 2, 2, 2, 3, 8};
    for (int family = 1; family <= 8; ++family)
        for (int style = 1; style <= 4; ++style)
            EXPECT_EQ(font_table_entry(family, style)->fallback_family, fallbacks[family - 1]) << family;
    // The second read with plain fallback rows has replaced the list set earlier in this test.
    EXPECT_STREQ(font_table_entry(3, 2)->names, "adobe-helvetica-bold-r-normal");
}

// ---- graph defaults ----

TEST_F(SettingsTest, GraphDefaultsFromTheFallbackRows) {
    // Reading the settings also fills the record of graph defaults, so no separate call is needed.
    read({});
    const GraphDefaults* d = graph_defaults_record();
    EXPECT_STREQ(d->name, "Untitled");
    // Compares addresses, not characters: name and title are one shared text in this record.
    EXPECT_EQ(d->title, d->name);
    EXPECT_EQ(d->workbook, 0);
    EXPECT_EQ(d->number, 0);
    EXPECT_EQ(d->instance, nullptr);
    EXPECT_EQ(d->width, 55.0f);
    EXPECT_EQ(d->height, 25.0f);
    EXPECT_EQ(d->kind, 0u);
    EXPECT_EQ(d->foreground_color, 2u);
    EXPECT_EQ(d->background_color, 1u);
    EXPECT_EQ(d->font_family, 3u);
    EXPECT_EQ(d->font_style, 2u);
    EXPECT_EQ(d->font_size, 4u);
    // None of these can be negative, so a sum of 0 means that each of them is 0. The same shortcut
    // is used for other groups below.
    EXPECT_EQ(d->title_font_family + d->title_font_style + d->title_font_size + d->title_color, 0u);
    EXPECT_EQ(d->live_redraw, 1u);
    EXPECT_EQ(d->legend + d->skew + d->three_d, 0u);
    // The fallback rows give the four axes the same values, with the second Y axis included.
    for (const GraphAxis* axis : {&d->x_axis, &d->y_axis, &d->yaux_axis, &d->z_axis}) {
        EXPECT_EQ(axis->axis_f, 0u);
        EXPECT_EQ(axis->log, 0u);
        EXPECT_EQ(axis->auto_tick, 1u);
        EXPECT_EQ(axis->ticks, 11u);
        EXPECT_EQ(axis->minor_ticks, 0u);
        EXPECT_EQ(axis->tick_out, 1u);
        EXPECT_EQ(axis->grid_lines, 0u);
        EXPECT_EQ(axis->auto_scale, 1u);
        EXPECT_EQ(axis->scale_min, 0.0f);
        EXPECT_EQ(axis->scale_max, 100.0f);
        EXPECT_STREQ(axis->label, "");
        EXPECT_EQ(axis->tick_font_size + axis->label_font_family + axis->label_color, 0u);
    }
    // The angles are in radians, 45 degrees one way and 45 the other. They are computed in
    // floating point, so the check allows for rounding.
    EXPECT_FLOAT_EQ(d->theta, static_cast<float>(std::numbers::pi / 4));
    EXPECT_FLOAT_EQ(d->phi, static_cast<float>(-std::numbers::pi / 4));
    for (int i = 0; i < GRAPH_DATASETS; ++i) {
        // Adds the dataset number to the message of a failure in the checks below.
        SCOPED_TRACE(i);
        for (int t = 0; t < DATASET_TEXT_COUNT; ++t) EXPECT_STREQ(d->dataset_text[t][i], "");
        EXPECT_EQ(d->marker[i], 1);
        EXPECT_EQ(d->line_style[i], 2);
        EXPECT_EQ(d->line_width[i], 1);
        EXPECT_EQ(d->segment_type[i], 0);
        EXPECT_EQ(d->fill_style[i], 1);
        EXPECT_EQ(d->fill_background_color[i], 1);
        EXPECT_EQ(d->shade_type[i], 0);
        EXPECT_EQ(d->light_y[i], -1.0f);
        EXPECT_EQ(d->light_z[i], 1.0f);
    }
}

struct GraphCase {
    const char* line;
    // Gives the field as a long, so that flags, numbers and sizes of different types fit into one
    // table.
    long (*field)(const GraphDefaults&);
    long expected;
};
// The cast drops a fraction, so the case with a height of 30.9 compares only the whole part, 30.
#define GRAPH(expression) [](const GraphDefaults& d) { return static_cast<long>(d.expression); }

// Narrow fields keep only the low bits of a number: 300 ticks in eight bits leave 300 - 256 = 44,
// and title color 40 in five bits leaves 40 - 32 = 8. A resource for Y fills both y_axis and
// yaux_axis, so some Y cases look at the second one.
TEST_F(SettingsTest, GraphDefaultsReadEveryResource) {
    // A dataset resource is one value for the whole array, so the cases look at different
    // elements, up to index 19. The background color does double duty: it also becomes the fill
    // background of the datasets. Names are matched without regard to case, and the percent sign
    // of a fill style may be left out. Mind the spelling of the resources: those for the Y and Z
    // label fonts have no "Graph" in their name.
    const GraphCase cases[] = {
        {"*defaultGraphLineStyle: dash", GRAPH(line_style[0]), 1},
        {"*defaultGraphLineStyle: long DASHED", GRAPH(line_style[19]), 5},
        {"*defaultGraphLineStyle: Dot-Dashed", GRAPH(line_style[3]), 6},
        {"*defaultGraphLineStyle: no line", GRAPH(line_style[0]), 1},
        {"*defaultGraphLineStyle: DOTTED", GRAPH(line_style[0]), 3},
        {"*defaultGraphLineWidth: Thick", GRAPH(line_width[7]), 4},
        {"*defaultGraphLineWidth: medium", GRAPH(line_width[0]), 2},
        {"*defaultGraphLineWidth: fat", GRAPH(line_width[0]), 1},
        {"*defaultGraphMarker: diamond", GRAPH(marker[0]), 5},
        {"*defaultGraphMarker: DIAMOND", GRAPH(marker[12]), 5},
        {"*defaultGraphMarker: dot", GRAPH(marker[0]), 1},
        {"*defaultGraphMarker: square", GRAPH(marker[0]), 2},
        {"*defaultGraphMarker: Circle", GRAPH(marker[0]), 3},
        {"*defaultGraphMarker: triangle", GRAPH(marker[0]), 4},
        {"*defaultGraphMarker: inverted triangle", GRAPH(marker[0]), 6},
        {"*defaultGraphMarker: whisker", GRAPH(marker[0]), 7},
        {"*defaultGraphMarker: E", GRAPH(marker[0]), 8},
        {"*defaultGraphFillStyle: 25%", GRAPH(fill_style[0]), 4},
        {"*defaultGraphFillStyle: 0%", GRAPH(fill_style[5]), 3},
        {"*defaultGraphFillStyle: 50", GRAPH(fill_style[0]), 5},
        {"*defaultGraphFillStyle: 75", GRAPH(fill_style[0]), 6},
        {"*defaultGraphFillStyle: 100", GRAPH(fill_style[0]), 7},
        {"*defaultGraphFillStyle: solid", GRAPH(fill_style[0]), 2},
        {"*defaultGraphFillStyle: hatched", GRAPH(fill_style[0]), 1},
        {"*defaultGraphSegmentType: Bar", GRAPH(segment_type[4]), 2},
        {"*defaultGraphSegmentType: spline", GRAPH(segment_type[0]), 1},
        {"*defaultGraphShadeType: directed", GRAPH(shade_type[0]), 1},
        {"*defaultGraphShadeType: Z height", GRAPH(shade_type[10]), 2},
        {"*defaultGraphLegendColor: 4", GRAPH(legend_color[15]), 4},
        {"*defaultGraphLegendFontSize: 24", GRAPH(legend_font_size[1]), 6},
        {"*defaultGraphAnnotFontFamily: courier", GRAPH(annotation_font_family[2]), 1},
        {"*defaultGraphLineColor: 99", GRAPH(line_color[0]), 0},
        {"*defaultGraphFillColor: 12", GRAPH(fill_color[19]), 12},
        {"*defaultGraphXTicks: 300", GRAPH(x_axis.ticks), 44},
        {"*defaultGraphYTicks: 7", GRAPH(yaux_axis.ticks), 7},
        {"*defaultGraphYMinorTicks: 3", GRAPH(y_axis.minor_ticks), 3},
        {"*defaultGraphZAxisLog: True", GRAPH(z_axis.log), 1},
        {"*defaultGraphXAxisAutoTick: False", GRAPH(x_axis.auto_tick), 0},
        {"*defaultGraphYAxisColor: 33", GRAPH(yaux_axis.axis_color), 1},  // 5-bit field
        {"*defaultGraphXGridLines: True", GRAPH(x_axis.grid_lines), 1},
        {"*defaultGraphZTickOut: False", GRAPH(z_axis.tick_out), 0},
        {"*defaultGraphYAutoScale: F", GRAPH(y_axis.auto_scale), 0},
        {"*defaultGraphXExploded: t", GRAPH(x_axis.exploded), 1},
        {"*defaultGraphXTickFontSize: 10", GRAPH(x_axis.tick_font_size), 2},
        {"*defaultYLabelFontStyle: italic", GRAPH(yaux_axis.label_font_style), 3},
        {"*defaultZLabelFontFamily: Symbol", GRAPH(z_axis.label_font_family), 8},
        {"*defaultGraphXLabelColor: 6", GRAPH(x_axis.label_color), 6},
        {"*defaultGraphTitleColor: 40", GRAPH(title_color), 8},
        {"*defaultGraphTitleFontStyle: bold", GRAPH(title_font_style), 2},
        {"*defaultGraphForegroundColor: 5", GRAPH(foreground_color), 5},
        {"*defaultGraphForegroundColor: 0", GRAPH(foreground_color), 2},
        {"*defaultGraphBackgroundColor: 70", GRAPH(background_color), 1},
        {"*defaultGraphBackgroundColor: 4", GRAPH(fill_background_color[0]), 4},
        {"*defaultGraphBackgroundColor: 4", GRAPH(fill_background_color[19]), 4},
        {"*defaultGraphFontFamily: Times-Roman", GRAPH(font_family), 2},
        {"*defaultGraphFontFamily: Arial", GRAPH(font_family), 3},
        {"*defaultGraphFontStyle: oblique", GRAPH(font_style), 2},
        {"*defaultGraphFontSize: 20", GRAPH(font_size), 6},
        {"*defaultGraphFontSize: Default", GRAPH(font_size), 4},
        {"*defaultGraphLegend: True", GRAPH(legend), 1},
        {"*defaultGraphLiveRedraw: False", GRAPH(live_redraw), 0},
        {"*defaultGraph3D: true", GRAPH(three_d), 1},
        {"*defaultGraphSkew: T", GRAPH(skew), 1},
        {"*defaultGraphWidth: 80", GRAPH(width), 80},
        {"*defaultGraphHeight: 30.9", GRAPH(height), 30},
    };
    for (const GraphCase& c : cases) {
        // The returned settings are not needed; the read is made for the graph defaults it leaves
        // behind.
        read({c.line});
        EXPECT_EQ(c.field(*graph_defaults_record()), c.expected) << c.line;
    }
}

TEST_F(SettingsTest, GraphDefaultsTextsScalesAndNewDescriptions) {
    // The texts and fractional scales are checked here because the table above can only compare
    // whole numbers.
    read({"*defaultGraphTitle: Sales", "*defaultGraphXLabelString: Months", "*defaultGraphYLabelString: Euro",
          "*defaultGraphXScaleMin: -2.5", "*defaultGraphZScaleMax: 1e3", "*defaultGraphMarker: circle"});
    const GraphDefaults* d = graph_defaults_record();
    EXPECT_STREQ(d->name, "Sales");
    // The shared text of name and title holds for a title from a resource too, not just for the
    // fallback one.
    EXPECT_EQ(d->name, d->title);
    EXPECT_STREQ(d->x_axis.label, "Months");
    EXPECT_STREQ(d->y_axis.label, "Euro");
    // One Y label resource serves both Y axes.
    EXPECT_STREQ(d->yaux_axis.label, "Euro");
    EXPECT_STREQ(d->z_axis.label, "");
    EXPECT_EQ(d->x_axis.scale_min, -2.5f);
    // The scale reader accepts a number with an exponent.
    EXPECT_EQ(d->z_axis.scale_max, 1000.0f);
    // An address check again: the dataset texts of the defaults point to one shared string, across
    // datasets and kinds of text. They can't be released one by one.
    EXPECT_EQ(d->dataset_text[DATASET_LEGEND][7], d->dataset_text[DATASET_X_RANGE][0]);

    // A new description starts as a copy of the defaults that were read last, so the read above
    // must come first.
    GraphDescription* graph = new_graph_description();
    EXPECT_STREQ(graph->title, "Sales");
    // The characters are equal but the addresses differ. The description has a title of its own,
    // which can be changed or freed without touching the defaults.
    EXPECT_NE(graph->title, d->title);
    EXPECT_STREQ(graph->x_axis.label, "Months");
    for (int i = 0; i < GRAPH_DATASETS; ++i) EXPECT_EQ(graph->marker[i], 3) << i;
    free_graph_description(graph);
}

// With no resources at all, each reader's own default (the Y and Z axes as X).
TEST_F(SettingsTest, GraphDefaultsWithoutResources) {
    // The values here come from the readers alone. Some differ from the fallback rows: live redraw
    // is 0 instead of 1, and the width, the title and the tick count are empty or 0.
    read({}, false);
    const GraphDefaults* d = graph_defaults_record();
    EXPECT_STREQ(d->name, "");
    EXPECT_EQ(d->width, 0.0f);
    EXPECT_EQ(d->live_redraw, 0u);
    EXPECT_EQ(d->font_family, 3u);
    EXPECT_EQ(d->font_style, 2u);
    EXPECT_EQ(d->font_size, 4u);
    EXPECT_EQ(d->foreground_color, 2u);
    EXPECT_EQ(d->background_color, 1u);
    // These switches are on even without a resource, whereas live redraw above is off, so a
    // missing flag does not have one common meaning.
    EXPECT_EQ(d->x_axis.auto_tick, 1u);
    EXPECT_EQ(d->z_axis.tick_out, 1u);
    EXPECT_EQ(d->y_axis.auto_scale, 1u);
    EXPECT_EQ(d->x_axis.ticks, 0u);
    EXPECT_EQ(d->x_axis.tick_font_size, 0u);
    // The style, marker and fill numbers start at 1, so a missing resource gives the first choice
    // and not 0.
    EXPECT_EQ(d->line_style[0], 1);
    EXPECT_EQ(d->marker[0], 1);
    EXPECT_EQ(d->fill_style[0], 1);
    EXPECT_EQ(d->fill_background_color[0], 1);
}

}  // namespace
