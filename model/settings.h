// The settings: one process-wide record that the window layer fills once at
// start-up from the X resource database (window/settings_reader.h), the
// readers of resource values, the colour palette of 63 numbered colours and
// its RGB values.
#pragma once

#include "model/page_setup.h"

constexpr int PALETTE_COLORS = 64;       // colour numbers 0..63; 0 is black and never configured
constexpr int TOOLTIP_TEXT_COUNT = 45;
constexpr int HELP_TEXT_STYLE_COUNT = 8;

// The eight text styles of the help browser, in their order.
enum HelpTextStyle : int {
    HELP_TEXT = 0,   // "helpText"
    HELP_HEAD1,      // "helpHead1" .. "helpHead6"
    HELP_HEAD2,
    HELP_HEAD3,
    HELP_HEAD4,
    HELP_HEAD5,
    HELP_HEAD6,
    HELP_FIXED,      // "helpFixed"
};

// A settings text as the fallback resources give it, until read_settings
// replaces it by a copy of the resource. Settings texts are never written
// through.
constexpr char* fallback_text(const char* text) { return const_cast<char*>(text); }

// The default page and printer blocks as the fallback resources give them:
// Letter, portrait, 612 by 792 points, margins 72, 36, 36, 36, scale 100,
// inches; PostScript to the printer at 12 characters per inch.
constexpr PageSettings fallback_page_settings() {
    PageSettings page{};
    page.custom_width = 612;
    page.custom_height = 792;
    page.top_margin = 72;
    page.bottom_margin = 36;
    page.left_margin = 36;
    page.right_margin = 36;
    page.scale = 100.0;
    page.units = 1;
    return page;
}
constexpr PrinterSettings fallback_printer_settings() {
    PrinterSettings printer{};
    printer.cpi_choice = 1;
    return printer;
}

// Every field bears the name of its resource; the fields are in record
// order. The initial values are those the built-in fallback resources give,
// so code that runs without a display (tests, tools) sees the usual defaults.
// Pixels start as a 24-bit TrueColor display gives them. Texts are kept for
// the whole run.
struct Settings {
    int gridEnabled = 1;
    int printGrid = 1;
    int gridColorIndex = 5;
    int displayOverlays = 1;
    int printOverlays = 1;
    int printSheets = 1;
    int autoMove = 0;                     // AutoMoveDirection: 0 off, 1 up, 2 down, 3 right, 4 left
    unsigned long cursorColor = 0xff0000;
    int cellForegroundIndex = 2;
    int cellBackgroundIndex = 1;
    int protectForegroundIndex = 2;
    int protectBackgroundIndex = 4;
    unsigned long selectForeground = 0xd3d3d3;
    unsigned long selectBackground = 0xffffff;
    int errorHighlight = 1;
    int errorForegroundIndex = 7;
    int errorBackgroundIndex = 2;
    int negativeHighlight = 1;
    int negativeForegroundIndex = 3;
    int negativeBackgroundIndex = 1;
    int constraintHighlight = 1;
    int constraintForegroundIndex = 7;
    int constraintBackgroundIndex = 2;
    int cellFontFamily = 3;               // FontFamilyCode: Helvetica
    int cellFontSize = 3;                 // FontSizeCode: 12 points
    int cellFontStyle = 1;                // FontStyleCode: normal
    int defaultFormat = 3;                // FormatCode: general
    int defaultPlaces = 8;
    int columnWidth = 1200;               // hundredths of the width of the digit "0"
    int rowHeight = 100;                  // hundredths of a text line
    int rows = 24;                        // rows the first view shows
    int columns = 10;                     // columns the first view shows
    int defaultJustification = 4;         // JustificationCode: automatic
    int defaultWrap = 1;                  // 2 on, 1 off
    int defaultUnderline = 1;
    int defaultStrikethru = 1;
    int defaultOrientation = 1;           // OrientationCode: horizontal
    int defaultPatternColorIndex = 2;
    int defaultPatternIndex = 1;
    int defaultTopBorderColorIndex = 2;
    int defaultLeftBorderColorIndex = 2;
    int defaultRightBorderColorIndex = 2;
    int defaultBottomBorderColorIndex = 2;
    int defaultTopBorderIndex = 1;        // BorderStyle
    int defaultLeftBorderIndex = 1;
    int defaultRightBorderIndex = 1;
    int defaultBottomBorderIndex = 1;
    int defaultVerticalJustification = 1; // VerticalJustificationCode: top
    int defaultShadow = 1;                // 2 on, 1 off
    PageSettings pageSettings = fallback_page_settings();
    PrinterSettings printerSettings = fallback_printer_settings();
    int menuOn = 1;
    int toolbarOn = 1;
    int editLineOn = 1;
    int rowColButtonsOn = 1;
    int tabsOn = 1;
    int messageLineOn = 1;
    int autoLineMarkers = 1;
    int autoLineColor = 1;
    int autoLineStyle = 0;
    int autoFillStyle = 0;
    int autoFillColor = 1;
    char* printers = fallback_text("Default:lpr %s");  // lines of printer name ":" print command
    int whiteSpaceThreshold = 100;        // percent
    int oneWordPerColumn = 0;
    int position[2] = {50, 100};          // x and y of the main window
    int constraintsEnabled = 0;
    int protectionEnabled = 0;            // ProtectionLevel: 0 off, 1 max, 2 mid, 3 min
    int defaultProtection = 1;            // DataProtection
    int copyOptions = 1 | 2 | 8;          // CopyOptionMask: 1 format, 2 font, 4 colour, 8 justification
    int menuActive = 1;
    int recalcMode = 0;                   // 0 automatic, 1 manual
    int recalcMethod = 0;                 // 0 as needed, 1 natural order
    int recalcFlag = 0;
    int iterationLimit = 0;
    char* helpFile = fallback_text("/usr/local/lib/qell/qllite4-help.html");
    unsigned long palette[PALETTE_COLORS] = {};   // pixel of each colour number
    int paletteAllocated[PALETTE_COLORS] = {};
    int DialogColors = 15;                // colours allocated at start-up and offered by colour menus
    int displayLowerCase = 0;
    int displayAtSign = 1;
    int windowAutoResize = 1;
    int inCellEditOn = 0;
    int popupMenu = 1;
    int multibufferedPagingEnabled = 0;
    int multibufferedScrollingEnabled = 0;
    int smartEdit = 1;
    int smartTextEntry = 1;
    int fontFallbacks = 1;
    int caseOrder = 0;                    // CaseOrder
    int accentOrder = 0;                  // AccentOrder
    int helpFontFamily[HELP_TEXT_STYLE_COUNT] = {2, 2, 2, 2, 2, 2, 2, 1};  // by HelpTextStyle
    int helpFontSize[HELP_TEXT_STYLE_COUNT] = {3, 6, 5, 5, 4, 4, 3, 3};
    int helpFontStyle[HELP_TEXT_STYLE_COUNT] = {1, 1, 2, 1, 2, 1, 2, 1};
    unsigned long helpForeground = 0x000000;
    unsigned long helpBackground = 0xffffff;
    unsigned long helpHotspot = 0x0000ff;
    int sunKeyboard = 0;
    char* tabNewString = fallback_text("New Sheet");
    char* baseDirectory = nullptr;        // none unless the resource is set
    char* sheetName = fallback_text("Sheet%d");  // pattern of new sheet names
    char* tipOpenLabel = fallback_text("Open File (Ctrl+o)");
    char* tipSaveLabel = fallback_text("Save File (Ctrl+s)");
    char* tipPrintLabel = fallback_text("Print (Meta+p)");
    char* tipFormatLabel = fallback_text("Cell Format Type");
    char* tipPlacesLabel = fallback_text("Cell Decimal Places");
    char* tipBoldLabel = fallback_text("Bold");
    char* tipItalicLabel = fallback_text("Italic");
    char* tipUnderlineLabel = fallback_text("Underline");
    char* tipLeftLabel = fallback_text("Left Alignment (Meta+l)");
    char* tipCenterLabel = fallback_text("Center Alignment (Meta+c)");
    char* tipRightLabel = fallback_text("Right Alignment (Meta+r)");
    char* tipLineGraphLabel = fallback_text("Line Graph");
    char* tipBarGraphLabel = fallback_text("Bar Graph");
    char* tipUndoLabel = fallback_text("Undo (Ctrl+u)");
    char* tipOverlayLabel = fallback_text("Overlay Editor");
    char* tipHelpOnLabel = fallback_text("Help On...");
    char* tipEditOkLabel = fallback_text("Accept Entry");
    char* tipEditCancelLabel = fallback_text("Cancel Entry");
    char* tipSendToBackLabel = fallback_text("Send object to back");
    char* tipSelectOverlayLabel = fallback_text("Select overlay object");
    char* tipLineOverlayLabel = fallback_text("Draw line overlay object");
    char* tipTextOverlayLabel = fallback_text("Draw text overlay object");
    char* tipRectOverlayLabel = fallback_text("Draw rectangle overlay object");
    char* tipFilledRectOverlayLabel = fallback_text("Draw filled rectangle overlay object");
    char* tipOvalOverlayLabel = fallback_text("Draw oval overlay object");
    char* tipFilledOvalOverlayLabel = fallback_text("Draw filled oval overlay object");
    char* tipMenuBarLabel = fallback_text("Menu Bar");
    char* tipToolBarLabel = fallback_text("Tool Bar");
    char* tipCellAddressLabel = fallback_text("Cell Address");
    char* tipEditLineLabel = fallback_text("Edit Line");
    char* tipMessageLineLabel = fallback_text("Message Line");
    char* tipSelectAllLabel = fallback_text("Select All Cells");
    char* tipRowButtonLabel = fallback_text("Row Buttons");
    char* tipColButtonLabel = fallback_text("Column Buttons");
    char* tipMainDataLabel = fallback_text("Sheet Cells");
    char* tipTopSheetLabel = fallback_text("First Sheet");
    char* tipPageLeftSheetLabel = fallback_text("Page Left Through Sheets");
    char* tipLeftSheetLabel = fallback_text("Previous Sheet");
    char* tipRightSheetLabel = fallback_text("Next Sheet");
    char* tipPageRightSheetLabel = fallback_text("Page Right Through Sheets");
    char* tipBottomSheetLabel = fallback_text("Last Sheet");
    char* tipTabSheetLabel = fallback_text("Sheet Tabs");
    char* tipVerticalScrollbarLabel = fallback_text("Vertical Scroll Bar");
    char* tipHorizontalScrollbarLabel = fallback_text("Horizontal Scroll Bar");
    char* tipUnknownLabel = fallback_text("Unknown object");
    int tipDelay = 500;                   // milliseconds before a tooltip shows
    int tipPersist = 5000;                // milliseconds a tooltip stays
    int noteDelay = 500;                  // milliseconds before a cell note pops up
    int allocClosestColor = 1;
    char* pageNumberText = fallback_text("Page %d-%d");
    char* longMonthName[12] = {fallback_text("January"), fallback_text("February"), fallback_text("March"),
                               fallback_text("April"),   fallback_text("May"),      fallback_text("June"),
                               fallback_text("July"),    fallback_text("August"),   fallback_text("September"),
                               fallback_text("October"), fallback_text("November"), fallback_text("December")};
    char* shortMonthName[12] = {fallback_text("Jan"), fallback_text("Feb"), fallback_text("Mar"), fallback_text("Apr"),
                                fallback_text("May"), fallback_text("Jun"), fallback_text("Jul"), fallback_text("Aug"),
                                fallback_text("Sep"), fallback_text("Oct"), fallback_text("Nov"), fallback_text("Dec")};
    char* longDayName[7] = {fallback_text("Sunday"),   fallback_text("Monday"), fallback_text("Tuesday"),
                            fallback_text("Wednesday"), fallback_text("Thursday"), fallback_text("Friday"),
                            fallback_text("Saturday")};
    char* shortDayName[7] = {fallback_text("Sun"), fallback_text("Mon"), fallback_text("Tue"), fallback_text("Wed"),
                             fallback_text("Thu"), fallback_text("Fri"), fallback_text("Sat")};
    int defaultCharset = 1;               // CharsetCode
    int defaultSheetNameFormat = 2;       // 1 letters, 2 numbers
    int allowNamedRangePeriod = 0;
    int maximumRowNumber = 16383;
    int maximumColumnNumber = 1023;
    int maximumSheetNumber = 3;
    int importFileType = 0;               // ExportFileType: 0 text, 1 cells, 2 TSV, 3 CSV, 4 LaTeX, 5 HTML
    int exportFileType = 0;
    int maximumUndoLevels = 10;
    char* txtFileFilter = fallback_text("*.txt");
    char* cellFileFilter = fallback_text("*.qc3");
    char* tsvFileFilter = fallback_text("*.tsv");
    char* csvFileFilter = fallback_text("*.csv");
    char* latexFileFilter = fallback_text("*.tex");
    char* htmlFileFilter = fallback_text("*.html");
    char* txtPrintFileFilter = fallback_text("*.txt");
    char* psPrintFileFilter = fallback_text("*.ps");
    int compareTrailingBlanks = 0;
    char* defaultFontEncodings = fallback_text("iso8859-%d");
    char* defaultFontNames = fallback_text("");
    // Labels of the Edit menu's Undo entry by undo kind 0..15 (read by
    // load_undo_labels when the settings are applied to a workbook).
    char* undoLabel[16] = {fallback_text("Undo"),
                           fallback_text("Undo Edit"),
                           fallback_text("Undo Move"),
                           fallback_text("Undo Copy"),
                           fallback_text("Undo Clear"),
                           fallback_text("Undo Sheet Insert"),
                           fallback_text("Undo Row Insert"),
                           fallback_text("Undo Column Insert"),
                           fallback_text("Undo Sheet Delete"),
                           fallback_text("Undo Row Delete"),
                           fallback_text("Undo Column Delete"),
                           fallback_text("Undo Paste"),
                           fallback_text("Undo Extract"),
                           fallback_text("Undo Sort"),
                           fallback_text("Undo Goalseek"),
                           fallback_text("Undo Format")};
};

// The record; the window layer fills it from the X resources at start-up
// (read_settings in window/settings_reader.h).
Settings* settings_record();
// Resource words are plain ASCII: the upper case of c, and whether the text
// is the upper-case word whatever the case of its letters.
int resource_upper(int c);
int resource_word_equals(const char* text, const char* upper_word);


// The value readers. Each gives the default for a text it does not accept;
// null (no text) gives the default too.
// T or t at the start gives 1, F or f gives 0.
int parse_boolean_resource(const char* text, int fallback);
// The decimal value when it is 1..63.
int parse_color_index_resource(const char* text, int fallback);
// FontFamilyCode of the upper-cased name ("COURIER" .. "SYMBOL", "USER1" .. "USER7").
int parse_font_family_resource(const char* text, int fallback);
// FontStyleCode of the upper-cased name ("NORMAL", "BOLD", "ITALIC", "BOLD-ITALIC").
int parse_font_style_resource(const char* text, int fallback);
// A text beginning with d or D gives the default; any other is read as
// points and gives the size step 1..6.
int parse_font_size_resource(const char* text, int fallback);
// ExportFileType of a type name, ignoring case; anything else 0.
int parse_export_type_resource(const char* text);

// The pixel of a palette colour 1..63, allocated on first use (and then
// stored into the palette of every window); other numbers give colour 0.
// Without a display the record's pixel as it stands.
unsigned long color_index_pixel(int number);
// The red, green and blue (16 bits each) of colours 0..63, from the colour
// resources as the display names them; black where a colour is unknown.
// Without a display the built-in fallback colours.
void palette_rgb(unsigned short table[PALETTE_COLORS][3]);
// The RGB values of the palette colours as the built-in fallback resources give them.
extern const unsigned short fallback_palette_rgb[PALETTE_COLORS][3];

// The program-wide palette store: the colours as the screen shows them,
// for printing in the same colours. The first argument is not used.
void set_palette_color(int unused, int number, int red, int green, int blue);
void palette_color(int unused, int number, int* red, int* green, int* blue);
