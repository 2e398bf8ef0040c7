/*
 * Builds the option menus for colours, fill patterns and line styles, and translates between their
 * widgets and the numbers they stand for. Swatch pixmaps are made when a menu first needs them and
 * kept in arrays shared by later menus, while each menu record holds its own buttons. The colour
 * swatches are also entered in the window, so they can be repainted from its palette. Pattern and
 * line style menus share one template, where 0 is the default entry, 1 is none and swatches start
 * at 2. Build a menu before setting or reading it.
 */
#include "dialogs/attribute_menus.h"

#include <Xm/PushB.h>
#include <Xm/RowColumn.h>

#include <cstdio>

#include "charts/patterns.h"
#include "model/settings.h"
#include "window/mainform.h"
#include "window/motif-util.h"

namespace {

// By style number 1..13: none, dotted, thin, medium, thick, double, short
// dashes, dashes, long dashes, dash dot, dash dot dot, dot dot dot gap, long
// and short dashes.
const BorderStyleRecord kBorderStyles[13] = {
    {0, 1, 0, 0, {}},
    {1, 1, 2, 0, {1, 1}},
    {1, 1, 0, 0, {}},
    {1, 2, 0, 0, {}},
    {1, 3, 0, 0, {}},
    {2, 3, 0, 0, {}},
    {1, 1, 2, 0, {2, 2}},
    {1, 1, 2, 0, {3, 1}},
    {1, 1, 2, 0, {6, 2}},
    {1, 1, 4, 0, {6, 2, 1, 2}},
    {1, 1, 6, 0, {6, 2, 1, 2, 1, 2}},
    {1, 1, 6, 0, {1, 2, 1, 2, 1, 6}},
    {1, 1, 4, 0, {6, 2, 3, 2}},
};

}  // namespace

// Style 1 is the first record. Styles such as 0 or 14 give null, so callers with unchecked numbers
// must test the result.
const BorderStyleRecord* border_style_record(int style) {
    return style >= 1 && style <= 13 ? &kBorderStyles[style - 1] : nullptr;
}

// Patterns 2, 3 and 4 give 4, 5 and 6, while 5 gives 8: index 7 is skipped, which is why the
// offset changes after 4.
int pattern_stipple_index(int pattern) {
    if (pattern <= 1) return 0;
    return pattern <= 4 ? pattern + 2 : pattern + 3;
}

// ---------------------------------------------------------------------------
// The colour, fill pattern and line style option menus.

namespace {

// Swatches of the whole run, made on first need and kept.
Pixmap g_color_swatches[COLOR_MENU_ENTRIES];
// Pattern and style swatches sit at value - 2, because 0 and 1 have no swatch. Colour swatches use
// the colour index directly and leave slot 0 empty.
Pixmap g_pattern_swatches[PATTERN_SWATCHES];
Pixmap g_style_swatches[LINE_STYLE_SWATCHES];
// Made by the first colour painting and kept, unlike the GC of a menu build, which is freed when
// the build ends.
GC g_swatch_gc;

// The depth comes from the widget, as a label pixmap must match the depth of the button showing
// it.
Pixmap make_pixmap(Widget widget, int width, int height) {
    return XCreatePixmap(XtDisplay(widget), RootWindowOfScreen(XtScreen(widget)), static_cast<unsigned>(width),
                         static_cast<unsigned>(height), static_cast<unsigned>(widget_depth(widget)));
}

void set_pixmap_label(Widget button, Pixmap pixmap) {
    XtVaSetValues(button, XmNlabelType, XmPIXMAP, XmNlabelPixmap, pixmap, nullptr);
}

Widget create_entry(Widget pane, const char* name, XtCallbackProc callback, XtPointer client_data) {
    return create_push_button(pane, name, callback, client_data);
}

// A pattern swatch: the drawing pattern as an opaque stipple, black on white.
Pixmap make_pattern_swatch(Widget pane, GC gc, int pattern) {
    Pixmap swatch = make_pixmap(pane, STYLE_SWATCH_WIDTH, STYLE_SWATCH_HEIGHT);
    Display* display = XtDisplay(pane);
    // Pattern 2 is drawn with stipple index 4. When no bitmap is found, the swatch is a solid
    // block in the GC's foreground.
    Pixmap bitmap = pattern_bitmap(fill_pattern_by_index(pattern_stipple_index(pattern)));
    XSetFillStyle(display, gc, bitmap ? FillOpaqueStippled : FillSolid);
    if (bitmap) XSetStipple(display, gc, bitmap);
    XFillRectangle(display, swatch, gc, 0, 0, STYLE_SWATCH_WIDTH, STYLE_SWATCH_HEIGHT);
    return swatch;
}

// A line style swatch: white, the style's lines in black across the width.
Pixmap make_line_style_swatch(Widget pane, GC gc, int style) {
    // Needs a style from 1 to 13, because the record is used without a null test, and a GC with
    // solid filling, which make_build_gc provides.
    Display* display = XtDisplay(pane);
    Screen* screen = XtScreen(pane);
    Pixmap swatch = make_pixmap(pane, STYLE_SWATCH_WIDTH, STYLE_SWATCH_HEIGHT);
    XSetForeground(display, gc, WhitePixelOfScreen(screen));
    XSetLineAttributes(display, gc, 0, LineSolid, CapButt, JoinMiter);
    XFillRectangle(display, swatch, gc, 0, 0, STYLE_SWATCH_WIDTH, STYLE_SWATCH_HEIGHT);
    XSetForeground(display, gc, BlackPixelOfScreen(screen));
    const BorderStyleRecord* record = border_style_record(style);
    // X rejects an empty dash list, so styles without dashes take the solid branch. A list such as
    // 6, 2, 1, 2 means six pixels on, two off, one on, two off.
    if (record->dash_count != 0) {
        XSetLineAttributes(display, gc, 1, LineOnOffDash, CapButt, JoinMiter);
        XSetDashes(display, gc, record->dash_offset, reinterpret_cast<const char*>(record->dashes),
                   record->dash_count);
    } else {
        XSetLineAttributes(display, gc, 1, LineSolid, CapButt, JoinMiter);
    }
    auto line = [&](int y) { XDrawLine(display, swatch, gc, 0, y, STYLE_SWATCH_WIDTH - 1, y); };
    if (record->kind == 1) {
        // Stacks the lines around row 8: one line lies on 8, two on 7 and 8, three on 7, 8 and 9.
        for (int j = 0; j < record->line_count; ++j) line(8 + j - record->line_count / 2);
    } else {
        // A double line leaves row 8 white between its two strokes.
        line(7);
        line(9);
    }
    return swatch;
}

// A GC for drawing swatches of one build: white foreground and background.
GC make_build_gc(Widget pane) {
    Screen* screen = XtScreen(pane);
    XGCValues values = {};
    values.foreground = WhitePixelOfScreen(screen);
    values.background = WhitePixelOfScreen(screen);
    values.fill_style = FillSolid;
    // A GC works with drawables of the depth it was made for, so a one-pixel pixmap of the
    // swatches' depth serves to create it. The GC does not keep the pixmap, which can be freed at
    // once.
    Pixmap probe = make_pixmap(pane, 1, 1);
    GC gc = XCreateGC(XtDisplay(pane), probe, GCForeground | GCBackground | GCFillStyle, &values);
    XFreePixmap(XtDisplay(pane), probe);
    return gc;
}

}  // namespace

// These lookups never create anything: they give 0 for a number out of range and for a swatch no
// menu has needed yet.
Pixmap color_swatch(int index) { return index >= 1 && index < COLOR_MENU_ENTRIES ? g_color_swatches[index] : 0; }
Pixmap pattern_swatch(int pattern) {
    return pattern >= 2 && pattern < 2 + PATTERN_SWATCHES ? g_pattern_swatches[pattern - 2] : 0;
}
Pixmap line_style_swatch(int style) {
    return style >= 2 && style < 2 + LINE_STYLE_SWATCHES ? g_style_swatches[style - 2] : 0;
}

void paint_color_swatch(Widget widget, Pixmap pixmap, Pixel pixel) {
    if (!widget || !pixmap) return;
    Display* display = XtDisplay(widget);
    // The GC comes from the first pixmap painted, so later pixmaps must share its screen and
    // depth.
    if (!g_swatch_gc) g_swatch_gc = XCreateGC(display, pixmap, 0, nullptr);
    XSetForeground(display, g_swatch_gc, pixel);
    XFillRectangle(display, pixmap, g_swatch_gc, 0, 0, COLOR_SWATCH_WIDTH, COLOR_SWATCH_HEIGHT);
}

// The pixmaps are shared between windows, so painting with one window's palette changes what other
// windows' menus draw from. Swatches not made yet are skipped by paint_color_swatch.
void paint_window_swatches(WorkbookWindow* window) {
    if (!window || window->monochrome || !window->shell) return;
    for (int index = 1; index < COLOR_MENU_ENTRIES; ++index)
        paint_color_swatch(window->shell, window->color_swatches[index], window->palette[index]);
}

void build_color_menu(WorkbookWindow* window, ColorMenu* menu, Widget parent, int with_default, const char* stem,
                      XtCallbackProc callback, XtPointer client_data) {
    *menu = ColorMenu{};
    menu->option_menu = create_option_menu(parent, &menu->pulldown, stem);
    const bool colour = window && !window->monochrome;
    // Entry 1 stands for the window's whole set. A second window takes over the existing pixmaps,
    // and painting happens just when at least one was new.
    if (colour && !window->color_swatches[1]) {
        bool made = false;
        for (int index = 1; index < COLOR_MENU_ENTRIES; ++index) {
            if (!g_color_swatches[index]) {
                g_color_swatches[index] = make_pixmap(menu->pulldown, COLOR_SWATCH_WIDTH, COLOR_SWATCH_HEIGHT);
                made = true;
            }
            window->color_swatches[index] = g_color_swatches[index];
        }
        if (made) paint_window_swatches(window);
    }
    // Slot 0 stays null without the flag, and set_color_menu uses that to pick its fallback.
    if (with_default) menu->entries[0] = create_entry(menu->pulldown, "defaultB", callback, client_data);
    const int count = window ? window->palette_color_count : 15;
    // A palette of 56 colours gives 56 / 16 + 1 = 4 columns.
    if (count > 15)
        XtVaSetValues(menu->pulldown, XmNpacking, XmPACK_COLUMN, XmNnumColumns, static_cast<short>(count / 16 + 1),
                      nullptr);
    // The second test keeps a large palette from running past the entries array.
    for (int n = 1; n <= count && n < COLOR_MENU_ENTRIES; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "col%dB", n);
        menu->entries[n] = create_entry(menu->pulldown, name, callback, client_data);
        if (colour) set_pixmap_label(menu->entries[n], window->color_swatches[n]);
    }
    if (count <= 62) {
        // XtCreateWidget leaves the button unmanaged, so it stays out of the menu until
        // set_color_menu needs it. With more than 62 colours it is not made, and the pointer stays
        // null.
        menu->original = XtCreateWidget("originalB", xmPushButtonWidgetClass, menu->pulldown, nullptr, 0);
        if (callback) XtAddCallback(menu->original, XmNactivateCallback, callback, client_data);
    }
}

// In a menu of 15 colours, index 40 has no entry: it is remembered, originalB is shown, and
// color_menu_choice later gives 40 back. An index out of range becomes 0 when there is a default
// entry, otherwise 1.
void set_color_menu(ColorMenu* menu, int index) {
    if (!menu) return;
    if (index < 0 || index >= COLOR_MENU_ENTRIES) index = menu->entries[0] ? 0 : 1;
    menu->remembered = index;
    if (Widget entry = menu->entries[index]) {
        // A listed colour makes the extra button pointless, so it is taken out of the menu again.
        if (menu->original) XtUnmanageChild(menu->original);
        set_option_menu_choice(menu->option_menu, entry);
        return;
    }
    // Without originalB the menu keeps showing its earlier entry, though the new index has been
    // remembered.
    if (!menu->original) return;
    // A colour this menu does not offer: originalB shows it.
    if (index >= 1 && g_color_swatches[index] && widget_depth(menu->pulldown) > 2) {
        // Repainted before use, because the shared swatch may hold an older colour.
        paint_color_swatch(menu->pulldown, g_color_swatches[index], color_index_pixel(index));
        set_pixmap_label(menu->original, g_color_swatches[index]);
    }
    XtManageChild(menu->original);
    set_option_menu_choice(menu->option_menu, menu->original);
}

int color_menu_choice(const ColorMenu* menu, Widget shown) {
    // The null test matters: absent entries and an absent originalB are null too, and would match
    // a null widget.
    if (!menu || !shown) return 0;
    if (shown == menu->original) return menu->remembered;
    for (int index = 0; index < COLOR_MENU_ENTRIES; ++index)
        if (menu->entries[index] == shown) return index;
    return 0;
}

namespace {

using SwatchMaker = Pixmap (*)(Widget pane, GC gc, int value);

// A fill pattern or line style menu: defaultB (with the flag), noneB, then
// one entry per value from 2 on, labelled with the value's cached swatch
// (made here when missing, with a graphics context of this build).
template <typename Menu, int COUNT>
void build_swatch_menu(Menu* menu, Widget parent, int with_default, const char* stem, Pixmap (&cache)[COUNT],
                       SwatchMaker make, XtCallbackProc callback, XtPointer client_data) {
    *menu = Menu{};
    menu->option_menu = create_option_menu(parent, &menu->pulldown, stem);
    if (with_default) menu->defaultB = create_entry(menu->pulldown, "defaultB", callback, client_data);
    menu->noneB = create_entry(menu->pulldown, "noneB", callback, client_data);
    // The pattern maker looks up these bitmaps, so they must exist before the loop.
    create_pattern_bitmaps(XtDisplay(menu->pulldown));
    GC gc = make_build_gc(menu->pulldown);
    for (int value = 2; value < 2 + COUNT; ++value) {
        // A reference into the shared cache, so a swatch made for this menu is found by the next
        // one. Value 2 uses slot 0.
        Pixmap& swatch = cache[value - 2];
        if (!swatch) swatch = make(menu->pulldown, gc, value);
        menu->entries[value - 2] = create_entry(menu->pulldown, "", callback, client_data);
        set_pixmap_label(menu->entries[value - 2], swatch);
    }
    // The finished pixmaps do not depend on the GC.
    XFreeGC(XtDisplay(menu->pulldown), gc);
}

// 0 defaultB, 1 noneB, 2.. an entry; 0 for anything else.
template <typename Menu, int COUNT>
int swatch_menu_choice(const Menu* menu, Widget shown) {
    if (!menu || !shown || shown == menu->defaultB) return 0;
    if (shown == menu->noneB) return 1;
    for (int i = 0; i < COUNT; ++i)
        if (menu->entries[i] == shown) return i + 2;
    return 0;
}

// Value 0 or one out of range asks for defaultB, and in a menu built without it noneB is shown
// instead. Reading that menu back then gives 1, not 0.
template <typename Menu, int COUNT>
void show_swatch_value(Menu* menu, int value) {
    if (!menu) return;
    Widget shown = value >= 2 && value < 2 + COUNT ? menu->entries[value - 2] : value == 1 ? menu->noneB : menu->defaultB;
    set_option_menu_choice(menu->option_menu, shown ? shown : menu->noneB);
}

// The pattern swatches are drawn in black through the stipple.
Pixmap make_black_pattern_swatch(Widget pane, GC gc, int pattern) {
    // The build's GC starts white on white, where a stipple would be invisible.
    XSetForeground(XtDisplay(pane), gc, BlackPixelOfScreen(XtScreen(pane)));
    return make_pattern_swatch(pane, gc, pattern);
}

}  // namespace

void build_pattern_menu(WorkbookWindow*, PatternMenu* menu, Widget parent, int with_default, const char* stem,
                        XtCallbackProc callback, XtPointer client_data) {
    build_swatch_menu(menu, parent, with_default, stem, g_pattern_swatches, make_black_pattern_swatch, callback,
                      client_data);
    XtVaSetValues(menu->pulldown, XmNpacking, XmPACK_COLUMN, XmNnumColumns, static_cast<short>(4), nullptr);
}

int pattern_menu_choice(const PatternMenu* menu, Widget shown) {
    // COUNT does not appear in the parameters, so it is named here and must equal the size of the
    // cache used in the build.
    return swatch_menu_choice<PatternMenu, PATTERN_SWATCHES>(menu, shown);
}

void build_line_style_menu(WorkbookWindow*, LineStyleMenu* menu, Widget parent, int with_default, const char* stem,
                           XtCallbackProc callback, XtPointer client_data) {
    build_swatch_menu(menu, parent, with_default, stem, g_style_swatches, make_line_style_swatch, callback,
                      client_data);
}

int line_style_menu_choice(const LineStyleMenu* menu, Widget shown) {
    return swatch_menu_choice<LineStyleMenu, LINE_STYLE_SWATCHES>(menu, shown);
}

void set_pattern_menu(PatternMenu* menu, int pattern) { show_swatch_value<PatternMenu, PATTERN_SWATCHES>(menu, pattern); }

// Style 1 shows noneB and style 2, the dotted line, shows the first swatch.
void set_line_style_menu(LineStyleMenu* menu, int style) {
    show_swatch_value<LineStyleMenu, LINE_STYLE_SWATCHES>(menu, style);
}
