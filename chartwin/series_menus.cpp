/*
 * Builds and reads the button menus for data set styles, and runs the dialog of switches for new
 * quick graphs. Five families share one mechanism: a constant table pairs button names with codes,
 * and the button's slot in a SeriesMenu links a widget back to its code. Fill styles go without a
 * table because their codes run without gaps from 1, and their pattern buttons use pixmaps shared
 * across menus. A menu has to be built before it is set or read. The options dialog is kept in the
 * window's dialogs array, and its toggles are reloaded from the workbook at each opening.
 */
#include "chartwin/series_menus.h"

#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/ToggleBG.h>

#include <cstdio>

#include "charts/patterns.h"
#include "dialogs/helpbrowser.h"
#include "dialogs/settings_dialog_parts.h"
#include "model/qlalloc.h"
#include "model/wb_options.h"
#include "window/mainform.h"
#include "window/motif-util.h"

namespace {

// One family: its button names and codes in menu order and the code a
// setter shows for a code the family lacks.
struct SeriesFamily {
    // names and codes run in parallel and must both hold count entries, at most
    // SERIES_MENU_MAX_BUTTONS.
    const char* const* names;
    const int* codes;
    int count;
    // This is a code, not a position: for line widths 2 means lwMediumB, which stands at position
    // 1.
    int fallback;
};

constexpr const char* kLineStyleNames[] = {"lsNoneB", "lsSolidB", "lsDotB", "lsDashB", "lsLongDashB", "lsDotDashB"};
constexpr int kLineStyleCodes[] = {1, 2, 3, 4, 5, 6};
constexpr const char* kLineWidthNames[] = {"lwThinB", "lwMediumB", "lwThickB"};
// The codes skip 3, so a button's position cannot be computed from its code and has to be searched
// for.
constexpr int kLineWidthCodes[] = {1, 2, 4};
constexpr const char* kSegmentNames[] = {"stLineB", "stSplineB", "stBarB"};
constexpr int kSegmentCodes[] = {0, 1, 2};
constexpr const char* kShadeNames[] = {"shNoneB", "shLightB", "shZaxisB"};
constexpr int kShadeCodes[] = {0, 1, 2};
constexpr const char* kMarkerNames[] = {"mNoneB",    "mSquareB",         "mCircleB",    "mTriangleB",
                                        "mDiamondB", "mInvertTriangleB", "mWallStreetB"};
constexpr int kMarkerCodes[] = {1, 2, 3, 4, 5, 6, 7};
constexpr const char* kFillNames[] = {"fsNoneB",   "fsSolidB",  "fsGray0B",  "fsGray25B",
                                      "fsGray50B", "fsGray75B", "fsGray100B"};

// The counts are written by hand; adding a button means changing both arrays and the count here.
constexpr SeriesFamily kLineStyles{kLineStyleNames, kLineStyleCodes, 6, 2};
constexpr SeriesFamily kLineWidths{kLineWidthNames, kLineWidthCodes, 3, 2};
constexpr SeriesFamily kSegments{kSegmentNames, kSegmentCodes, 3, 0};
constexpr SeriesFamily kShades{kShadeNames, kShadeCodes, 3, 0};
constexpr SeriesFamily kMarkers{kMarkerNames, kMarkerCodes, 7, 1};

// Fill styles: 1 None, 2 Solid, 3..7 the greys, 8..70 the patterns; button
// i shows code i + 1.
constexpr int FILL_STYLE_COUNT = 70;
// Codes below this one take their button names from kFillNames, so that array must hold
// FIRST_PATTERN_STYLE - 1 names.
constexpr int FIRST_PATTERN_STYLE = 8;
constexpr int PATTERN_PICTURE_WIDTH = 48, PATTERN_PICTURE_HEIGHT = 16;

// The pattern pictures of the fill style menus, made once for the program.
Pixmap g_pattern_pictures[FILL_STYLE_COUNT + 1];

// Puts the button for codes[i] into buttons[i]. show_code and shown_code rely on this match, so
// the same family must be passed to all three.
void build_family(SeriesMenu* menu, const SeriesFamily& family, Widget pulldown, XtCallbackProc callback,
                  XtPointer data) {
    *menu = SeriesMenu{};
    menu->count = family.count;
    for (int i = 0; i < family.count; ++i)
        menu->buttons[i] = create_push_gadget(pulldown, family.names[i], callback, data);
}

// One pass finds both the wanted code and the fallback. For line width 3 no code matches, index
// stays -1, and fallback is 1, the place of code 2, so lwMediumB is shown.
void show_code(Widget option_menu, const SeriesMenu* menu, const SeriesFamily& family, int code) {
    int index = -1, fallback = 0;
    for (int i = 0; i < family.count; ++i) {
        if (family.codes[i] == code) index = i;
        if (family.codes[i] == family.fallback) fallback = i;
    }
    set_option_menu_choice(option_menu, menu->buttons[index >= 0 ? index : fallback]);
}

int shown_code(const SeriesMenu* menu, const SeriesFamily& family, Widget shown) {
    // The last button needs no test, because falling out of the loop returns its code anyway. An
    // unknown widget in the line width menu therefore reads as 4.
    for (int i = 0; i < family.count - 1; ++i)
        if (menu->buttons[i] == shown) return family.codes[i];
    return family.codes[family.count - 1];
}

// The pictures of patterns 8..70: the pattern as an opaque stipple in the
// screen's black on its white. The drawing GC lives only while they are made.
void make_pattern_pictures(Widget pulldown) {
    // The first pattern's slot stands for the whole set, since the loop below fills the slots
    // together. Slots 0 to 7 stay empty.
    if (g_pattern_pictures[FIRST_PATTERN_STYLE]) return;
    Display* display = XtDisplay(pulldown);
    Screen* screen = XtScreen(pulldown);
    // The bitmaps have to exist before pattern_bitmap is asked for them in the loop.
    create_pattern_bitmaps(display);
    GC gc = XCreateGC(display, RootWindowOfScreen(screen), 0, nullptr);
    XSetForeground(display, gc, BlackPixelOfScreen(screen));
    XSetBackground(display, gc, WhitePixelOfScreen(screen));
    for (int code = FIRST_PATTERN_STYLE; code <= FILL_STYLE_COUNT; ++code) {
        // A label pixmap must have the depth of the widget that shows it, hence the pulldown's
        // depth.
        Pixmap picture = XCreatePixmap(display, RootWindowOfScreen(screen), PATTERN_PICTURE_WIDTH,
                                       PATTERN_PICTURE_HEIGHT, static_cast<unsigned>(widget_depth(pulldown)));
        Pixmap bitmap = pattern_bitmap(fill_pattern_by_index(code));
        // The GC is reused from picture to picture, so the fill style is set each time. Without a
        // bitmap the picture becomes plain black, and XSetStipple is skipped because it needs a
        // real pixmap.
        XSetFillStyle(display, gc, bitmap ? FillOpaqueStippled : FillSolid);
        if (bitmap) XSetStipple(display, gc, bitmap);
        XFillRectangle(display, picture, gc, 0, 0, PATTERN_PICTURE_WIDTH, PATTERN_PICTURE_HEIGHT);
        g_pattern_pictures[code] = picture;
    }
    XFreeGC(display, gc);
}

// Null means either no window or a dialog not built yet; the callers treat both as nothing to do
// or, when opening, as the signal to build.
QuickGraphOptionsDialog* quick_options_of(WorkbookWindow* window) {
    return window ? static_cast<QuickGraphOptionsDialog*>(window->dialogs[DIALOG_QUICK_GRAPH_OPTIONS]) : nullptr;
}

void store_quick_graph_options(WorkbookWindow* window) {
    QuickGraphOptionsDialog* d = quick_options_of(window);
    if (!d) return;
    // The toggles go by position: markers, line colours, line styles, fill styles, fill colours.
    // The same order holds in the names array and in the load.
    set_graph_auto_styles(window->workbook, toggle_state(d->toggles[0]), toggle_state(d->toggles[1]),
                          toggle_state(d->toggles[2]), toggle_state(d->toggles[3]), toggle_state(d->toggles[4]));
}

}  // namespace

// Each build, set and choice trio below binds the shared helpers to one table. A menu built by one
// trio must not be read by another, since the slots would be matched with the wrong codes.
void build_series_line_style_menu(SeriesMenu* menu, Widget pulldown, XtCallbackProc callback, XtPointer data) {
    build_family(menu, kLineStyles, pulldown, callback, data);
}
void set_series_line_style_menu(Widget option_menu, const SeriesMenu* menu, int code) {
    show_code(option_menu, menu, kLineStyles, code);
}
int series_line_style_menu_choice(const SeriesMenu* menu, Widget shown) { return shown_code(menu, kLineStyles, shown); }

void build_line_width_menu(SeriesMenu* menu, Widget pulldown, XtCallbackProc callback, XtPointer data) {
    build_family(menu, kLineWidths, pulldown, callback, data);
}
// Codes other than 1, 2 and 4 show lwMediumB.
void set_line_width_menu(Widget option_menu, const SeriesMenu* menu, int code) {
    show_code(option_menu, menu, kLineWidths, code);
}
int line_width_menu_choice(const SeriesMenu* menu, Widget shown) { return shown_code(menu, kLineWidths, shown); }

void build_segment_type_menu(SeriesMenu* menu, Widget pulldown, XtCallbackProc callback, XtPointer data) {
    build_family(menu, kSegments, pulldown, callback, data);
}
void set_segment_type_menu(Widget option_menu, const SeriesMenu* menu, int code) {
    show_code(option_menu, menu, kSegments, code);
}
int segment_type_menu_choice(const SeriesMenu* menu, Widget shown) { return shown_code(menu, kSegments, shown); }

void build_shade_menu(SeriesMenu* menu, Widget pulldown, XtCallbackProc callback, XtPointer data) {
    build_family(menu, kShades, pulldown, callback, data);
}
void set_shade_menu(Widget option_menu, const SeriesMenu* menu, int code) {
    show_code(option_menu, menu, kShades, code);
}
int shade_menu_choice(const SeriesMenu* menu, Widget shown) { return shown_code(menu, kShades, shown); }

void build_marker_menu(SeriesMenu* menu, Widget pulldown, XtCallbackProc callback, XtPointer data) {
    build_family(menu, kMarkers, pulldown, callback, data);
}
// A code outside 1..7 shows mNoneB, while the getter gives 7 for a button it does not know, so the
// two defaults differ.
void set_marker_menu(Widget option_menu, const SeriesMenu* menu, int code) {
    show_code(option_menu, menu, kMarkers, code);
}
int marker_menu_choice(const SeriesMenu* menu, Widget shown) { return shown_code(menu, kMarkers, shown); }

void build_fill_style_menu(SeriesMenu* menu, Widget pulldown, XtCallbackProc callback, XtPointer data) {
    *menu = SeriesMenu{};
    XtVaSetValues(pulldown, XmNpacking, XmPACK_COLUMN, XmNnumColumns, static_cast<short>(4), nullptr);
    menu->count = FILL_STYLE_COUNT;
    // Slots 0 to 6 take the named styles, codes 1 to 7.
    for (int i = 0; i < FIRST_PATTERN_STYLE - 1; ++i)
        menu->buttons[i] = create_push_button(pulldown, kFillNames[i], callback, data);
    // Must come before the loop, which puts the finished pictures on the buttons.
    make_pattern_pictures(pulldown);
    for (int code = FIRST_PATTERN_STYLE; code <= FILL_STYLE_COUNT; ++code) {
        // The longest name, "fsPattern70B", takes 13 bytes with its terminator.
        char name[16];
        std::snprintf(name, sizeof name, "fsPattern%dB", code);
        Widget button = create_push_button(pulldown, name, callback, data);
        XtVaSetValues(button, XmNlabelType, XmPIXMAP, XmNlabelPixmap, g_pattern_pictures[code], nullptr);
        // Code 8 goes to slot 7, directly after the named styles, which keeps the rule that slot
        // is code minus one.
        menu->buttons[code - 1] = button;
    }
}

void set_fill_style_menu(Widget option_menu, const SeriesMenu* menu, int code) {
    // Codes such as 0 or 71 fall back to slot 0, fsNoneB.
    set_option_menu_choice(option_menu, menu->buttons[code >= 1 && code <= FILL_STYLE_COUNT ? code - 1 : 0]);
}

// Turns the slot back into a code, so slot 7 gives 8. As in shown_code, the last slot is left to
// the final return, which also answers for an unknown widget.
int fill_style_menu_choice(const SeriesMenu* menu, Widget shown) {
    for (int i = 0; i < FILL_STYLE_COUNT - 1; ++i)
        if (menu->buttons[i] == shown) return i + 1;
    return FILL_STYLE_COUNT;
}

void open_quick_graph_options(WorkbookWindow* window) {
    if (!window) return;
    QuickGraphOptionsDialog* d = quick_options_of(window);
    if (!d) {
        d = static_cast<QuickGraphOptionsDialog*>(QLcalloc(1, sizeof(QuickGraphOptionsDialog)));
        // Filling the slot makes later openings reuse this dialog, and lets quick_options_of find
        // it.
        window->dialogs[DIALOG_QUICK_GRAPH_OPTIONS] = d;
        d->dialog = create_settings_dialog(window, "qgoptsShell", quick_graph_options_callback, d);
        d->form = XtVaCreateManagedWidget("qgoptsForm", xmRowColumnWidgetClass, d->dialog, XmNpacking, XmPACK_TIGHT,
                                          XmNorientation, XmVERTICAL, XmNnumColumns, static_cast<short>(1),
                                          nullptr);
        static const char* const names[5] = {"qgoptsMarkerB", "qgoptsLineColorB", "qgoptsLineStyleB",
                                             "qgoptsFillStyleB", "qgoptsFillColorB"};
        // The toggles have no callback: flipping one changes nothing in the workbook until the
        // dialog's values are stored.
        for (int i = 0; i < 5; ++i) d->toggles[i] = create_toggle_gadget(d->form, names[i], nullptr, nullptr);
    }
    XtManageChild(d->dialog);
    // Runs on reopening too, so switches flipped but never stored are replaced by the workbook's
    // values.
    load_quick_graph_options(window);
}

void load_quick_graph_options(WorkbookWindow* window) {
    QuickGraphOptionsDialog* d = quick_options_of(window);
    if (!d) return;
    int on[5] = {};
    get_graph_auto_styles(window->workbook, &on[0], &on[1], &on[2], &on[3], &on[4]);
    for (int i = 0; i < 5; ++i) set_toggle_state(d->toggles[i], on[i]);
}

void quick_graph_options_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    QuickGraphOptionsDialog* d = quick_options_of(window);
    if (!d) return;
    // The store function is handed over with the reply, so this callback does not look at the
    // button itself.
    settings_dialog_reply(window, d->dialog, call_data, store_quick_graph_options, "New Graph Options Dialog");
}
