// QlwTabs: a primitive widget showing a row of slanted tabs, one per item,
// with one of them selected. The strip scrolls by its first visible item
// ("topItem"); a button press on a tab's label selects it.
#include "window/widget_geometry.h"
#include "window/TabsP.h"

#include <cstring>

#include <algorithm>

#include "model/qlalloc.h"

namespace {

// Lays out, draws and edits a strip of tabs, with Xt calling the class methods and applications
// calling the tabs_ functions at the end. The record owns a growable array of compound strings;
// positions into it count from 1, and the selected item is a borrowed pointer into it. Layout
// works out which tabs are shown from the first visible one, and drawing and hit testing repeat
// its widths to find the same places. After an edit, the layout must run before anything is drawn,
// since it also clamps positions and refreshes the borrowed pointer. Redraws after edits can be
// held back by a flag.
#define TABS_OFFSET(field) XtOffsetOf(QlwTabsRec, tabs.field)

// The selected tab stands out in the widget's top shadow colour unless a
// resource names another colour. The primitive's resources are fetched
// before this class's, so the shadow colour is known here.
void default_selected_color(Widget w, int, XrmValue* value) {
    // Xt reads the value through the address after this function returns, so the pixel cannot be a
    // local variable. Sharing one static works because Xt copies it before asking for the next
    // default.
    static Pixel pixel;
    pixel = reinterpret_cast<XmPrimitiveWidget>(w)->primitive.top_shadow_color;
    value->addr = reinterpret_cast<XPointer>(&pixel);
    value->size = sizeof(Pixel);
}

// Positions count from 1, so the default selected position of 0 means not chosen and becomes 1 in
// the layout. The visible item count is computed by the layout, which overwrites a value set from
// outside. Items, font list and selected item arrive as the caller's pointers.
XtResource tabs_resources[] = {
    {const_cast<String>(XmNalignment), const_cast<String>(XmCAlignment), const_cast<String>(XmRAlignment),
     sizeof(unsigned char), TABS_OFFSET(alignment), const_cast<String>(XtRImmediate),
     reinterpret_cast<XtPointer>(XmALIGNMENT_BEGINNING)},
    {const_cast<String>(XmNfontList), const_cast<String>(XmCFontList), const_cast<String>(XmRFontList),
     sizeof(XmFontList), TABS_OFFSET(font_list), const_cast<String>(XtRImmediate), nullptr},
    {const_cast<String>(XmNitemCount), const_cast<String>(XmCItemCount), const_cast<String>(XmRInt), sizeof(int),
     TABS_OFFSET(item_count), const_cast<String>(XtRImmediate), reinterpret_cast<XtPointer>(0)},
    {const_cast<String>(XmNitems), const_cast<String>(XmCItems), const_cast<String>(XmRXmStringTable),
     sizeof(XmStringTable), TABS_OFFSET(items), const_cast<String>(XtRImmediate), nullptr},
    {const_cast<String>(XmNorientation), const_cast<String>(XmCOrientation), const_cast<String>(XtRUnsignedChar),
     sizeof(unsigned char), TABS_OFFSET(orientation), const_cast<String>(XtRImmediate),
     reinterpret_cast<XtPointer>(QlwORIENTATION_BOTTOM)},
    {const_cast<String>(XmNpacking), const_cast<String>(XmCPacking), const_cast<String>(XtRUnsignedChar),
     sizeof(unsigned char), TABS_OFFSET(packing), const_cast<String>(XtRImmediate),
     reinterpret_cast<XtPointer>(QlwPACKING_OVERLAP)},
    {const_cast<String>(XmNresizePolicy), const_cast<String>(XmCResizePolicy), const_cast<String>(XtRUnsignedChar),
     sizeof(unsigned char), TABS_OFFSET(resize_policy), const_cast<String>(XtRImmediate),
     reinterpret_cast<XtPointer>(QlwRESIZE_CONSTANT)},
    {const_cast<String>(QlwNselectedColor), const_cast<String>(QlwCSelectedColor), const_cast<String>(XmRPixel),
     sizeof(Pixel), TABS_OFFSET(selected_color), const_cast<String>(XtRCallProc),
     reinterpret_cast<XtPointer>(default_selected_color)},
    {const_cast<String>(XmNselectedItem), const_cast<String>(XmCSelectedItem), const_cast<String>(XmRXmString),
     sizeof(XmString), TABS_OFFSET(selected_item), const_cast<String>(XtRImmediate), nullptr},
    {const_cast<String>(XmNselectedPosition), const_cast<String>(XmCSelectedPosition), const_cast<String>(XmRInt),
     sizeof(int), TABS_OFFSET(selected_position), const_cast<String>(XtRImmediate), reinterpret_cast<XtPointer>(0)},
    {const_cast<String>(QlwNselectionChangedCallback), const_cast<String>(XmCCallback),
     const_cast<String>(XmRCallback), sizeof(XtCallbackList), TABS_OFFSET(selection_changed_callback),
     const_cast<String>(XtRImmediate), nullptr},
    {const_cast<String>(XmNstringDirection), const_cast<String>(XmCStringDirection),
     const_cast<String>(XmRStringDirection), sizeof(unsigned char), TABS_OFFSET(string_direction),
     const_cast<String>(XtRImmediate), reinterpret_cast<XtPointer>(XmSTRING_DIRECTION_L_TO_R)},
    {const_cast<String>(QlwNtabsMarginHeight), const_cast<String>(QlwCTabsMarginHeight),
     const_cast<String>(XmRVerticalDimension), sizeof(Dimension), TABS_OFFSET(margin_height),
     const_cast<String>(XtRImmediate), reinterpret_cast<XtPointer>(0)},
    {const_cast<String>(QlwNtabsMarginWidth), const_cast<String>(QlwCTabsMarginWidth),
     const_cast<String>(XmRHorizontalDimension), sizeof(Dimension), TABS_OFFSET(margin_width),
     const_cast<String>(XtRImmediate), reinterpret_cast<XtPointer>(6)},
    {const_cast<String>(QlwNtopItem), const_cast<String>(QlwCTopItem), const_cast<String>(XmRInt), sizeof(int),
     TABS_OFFSET(top_item), const_cast<String>(XtRImmediate), reinterpret_cast<XtPointer>(1)},
    {const_cast<String>(XmNvisibleItemCount), const_cast<String>(XmCVisibleItemCount), const_cast<String>(XmRInt),
     sizeof(int), TABS_OFFSET(visible_item_count), const_cast<String>(XtRImmediate), reinterpret_cast<XtPointer>(0)},
};

// The margins follow the widget's unit type.
XmSyntheticResource tabs_syn_resources[] = {
    {const_cast<String>(QlwNtabsMarginHeight), sizeof(Dimension), TABS_OFFSET(margin_height), XmeFromVerticalPixels,
     XmeToVerticalPixels},
    {const_cast<String>(QlwNtabsMarginWidth), sizeof(Dimension), TABS_OFFSET(margin_width), XmeFromHorizontalPixels,
     XmeToHorizontalPixels},
};

// The names are looked up in tabs_actions. Selecting happens on the press, not on the release.
char tabs_translations[] =
    "<Btn1Down>: change-select()\n"
    "<EnterWindow>: enter()\n"
    "<LeaveWindow>: leave()";

QlwTabsWidget tabs_of(Widget w) { return reinterpret_cast<QlwTabsWidget>(w); }
QlwTabsWidgetClass tabs_class_of(Widget w) { return reinterpret_cast<QlwTabsWidgetClass>(XtClass(w)); }
// Guards the public functions, which take a plain Widget: null or a widget of another class is
// turned away before its record is read as a tabs record. Subclasses pass.
bool is_tabs(Widget w) { return w && XtIsSubclass(w, qlwTabsWidgetClass); }

// Used when no font list is given. The widget owns the result and frees it like a copied list;
// null means the font could not be loaded, and labels then have no width and are not drawn.
XmFontList fixed_font_list(Widget w) {
    XmFontListEntry entry = XmFontListEntryLoad(XtDisplay(w), const_cast<char*>("fixed"), XmFONT_IS_FONT,
                                                const_cast<char*>(XmFONTLIST_DEFAULT_TAG));
    if (!entry) return nullptr;
    XmFontList list = XmFontListAppendEntry(nullptr, entry);
    // The list holds its own copy of the entry, so this one is freed here.
    XmFontListEntryFree(&entry);
    return list;
}

// A GC of the widget's own (XmStringDraw changes its font and clip), on a
// drawable of the widget's depth.
GC private_gc(Widget w, unsigned long mask, XGCValues* values) {
    Display* display = XtDisplay(w);
    Screen* screen = XtScreen(w);
    // A GC can be used only on drawables of the same depth and root. The root window will do as a
    // model at the default depth; otherwise a scratch pixmap of the widget's depth takes its
    // place.
    if (w->core.depth == static_cast<Cardinal>(DefaultDepthOfScreen(screen)))
        return XCreateGC(display, RootWindowOfScreen(screen), mask, values);
    Pixmap scratch = XCreatePixmap(display, RootWindowOfScreen(screen), 1, 1, w->core.depth);
    GC gc = XCreateGC(display, scratch, mask, values);
    // The GC outlives the drawable it was made from, so the pixmap is no longer needed.
    XFreePixmap(display, scratch);
    return gc;
}

// Remembers the font for the display used last, so that creating several widgets on one display
// loads it once. A font id means nothing on another display, hence the check.
Font fixed_font(Display* display) {
    static Display* loaded_on = nullptr;
    static Font font = 0;
    if (loaded_on != display) {
        font = XLoadFont(display, "fixed");
        loaded_on = display;
    }
    return font;
}

// Reads the foreground and background from the record, so it must run after these are set and
// again when either changes. The caller frees the old GC first.
void make_gc(QlwTabsWidget tw) {
    Widget w = reinterpret_cast<Widget>(tw);
    XGCValues values;
    values.foreground = tw->primitive.foreground;
    values.background = tw->core.background_pixel;
    values.font = fixed_font(XtDisplay(w));
    tw->tabs.gc = private_gc(w, GCForeground | GCBackground | GCFont, &values);
}

// The position must lie between 1 and the item count; it is not checked here. Without a font the
// width is 0, so a tab shrinks to its margins.
int label_width(const QlwTabsPart& t, int position) {
    if (!t.font_list) return 0;
    return XmStringWidth(t.font_list, t.items[position - 1]);
}

// What a tab takes in the strip besides its slant: label and both margins.
int label_area(const QlwTabsPart& t, int position) { return label_width(t, position) + 2 * t.margin_width; }

// A quarter of the height: a strip 40 pixels high has slants of 10. It is worked out afresh on
// each use, so it follows a resize without being stored.
int slant_of(QlwTabsWidget tw) { return tw->core.height / 4; }

// Where the first visible tab's label area starts.
int first_tab_start(QlwTabsWidget tw) {
    // Overlapping tabs show the left slant of the first tab, which needs one slant of room before
    // the label area. In the other packings the first label area begins at the window's edge.
    return tw->tabs.packing == QlwPACKING_OVERLAP ? slant_of(tw) : 0;
}

// The fields are unsigned, so testing against the highest valid constant is enough, provided the
// constants named here stay the last of their kinds. A bad value is replaced with the default
// after a warning, so later code can rely on a known one.
void check_enumerations(QlwTabsWidget tw) {
    Widget w = reinterpret_cast<Widget>(tw);
    if (tw->tabs.orientation > QlwORIENTATION_RIGHT) {
        XmeWarning(w, const_cast<char*>("Invalid Orientation, defaulting to QlwORIENTATION_BOTTOM"));
        tw->tabs.orientation = QlwORIENTATION_BOTTOM;
    }
    if (tw->tabs.packing > QlwPACKING_LABELS) {
        XmeWarning(w, const_cast<char*>("Invalid Packing, defaulting to QlwPACKING_OVERLAP"));
        tw->tabs.packing = QlwPACKING_OVERLAP;
    }
    if (tw->tabs.resize_policy > QlwRESIZE_ANY) {
        XmeWarning(w, const_cast<char*>("Invalid ResizePolicy, defaulting to QlwRESIZE_CONSTANT"));
        tw->tabs.resize_policy = QlwRESIZE_CONSTANT;
    }
}

// Rounds up to blocks of 16 with at least one slot spare: 0 and 15 give 16, while 16 gives 32.
int capacity_for(int count) { return (count / 16 + 1) * 16; }

void ensure_capacity(QlwTabsPart& t, int count) {
    // The array may be missing although the count fits, so the pointer is tested too.
    if (count <= t.item_capacity && t.items) return;
    int capacity = capacity_for(count);
    // The array may move here, so callers must not keep a pointer into it across this call. New
    // slots hold nothing valid until the caller fills them and raises the item count.
    t.items = static_cast<XmStringTable>(QLrealloc(t.items, static_cast<size_t>(capacity) * sizeof(XmString)));
    t.item_capacity = capacity;
}

// A private array holding copies of the strings.
XmStringTable copy_items(const XmStringTable items, int count, int* capacity) {
    // Nothing to copy gives a null array with capacity 0, which ensure_capacity later recognizes
    // when the first item is added.
    if (!items || count <= 0) {
        *capacity = 0;
        return nullptr;
    }
    *capacity = capacity_for(count);
    auto* copy = static_cast<XmStringTable>(QLmalloc(static_cast<size_t>(*capacity) * sizeof(XmString)));
    for (int i = 0; i < count; ++i) copy[i] = XmStringCopy(items[i]);
    return copy;
}

// The count is the number of strings held, not the capacity, since slots beyond it are unset.
void free_items(XmStringTable items, int count) {
    if (!items) return;
    for (int i = 0; i < count; ++i) XmStringFree(items[i]);
    QLfree(items);
}

// Returns a position counted from 1, or 0 when the item is null or absent. Strings are compared by
// content, so the caller's own copy matches; among duplicates the first one wins.
int find_item(const QlwTabsPart& t, XmString item) {
    if (!item) return 0;
    for (int i = 0; i < t.item_count; ++i)
        if (XmStringCompare(t.items[i], item)) return i + 1;
    return 0;
}

// Brings the positions into range, points the selected item at the current array and decides how
// many tabs are shown. It must run after a change to the items, the size, the font or the margins,
// because drawing and hit testing trust its results.
void tabs_layout(Widget w) {
    QlwTabsWidget tw = tabs_of(w);
    QlwTabsPart& t = tw->tabs;
    // An empty strip has no string to point at, so the selected item becomes null. The selected
    // position and the top item are left as they are and are clamped once there are items again.
    if (t.item_count <= 0 || !t.items) {
        t.item_count = 0;
        t.visible_item_count = 0;
        t.selected_item = nullptr;
        return;
    }
    if (t.selected_position <= 0) t.selected_position = 1;
    if (t.selected_position > t.item_count) t.selected_position = t.item_count;
    if (t.top_item <= 0) t.top_item = 1;
    if (t.top_item > t.item_count) t.top_item = t.item_count;
    // Borrowed from the array and not owned, so it must not be freed separately. Setting it here
    // replaces a pointer that an edit may have left stale.
    t.selected_item = t.items[t.selected_position - 1];
    if (t.orientation != QlwORIENTATION_BOTTOM && t.orientation != QlwORIENTATION_TOP) {
        t.visible_item_count = 0;
        return;
    }

    int slant = slant_of(tw);
    int available = tw->core.width;
    // Each tab is charged its label area plus one slant, so the overlapping packing sets aside
    // just the extra slant before the first tab.
    if (t.packing == QlwPACKING_OVERLAP) available -= slant;
    if (t.packing == QlwPACKING_LABELS) available -= 2 * slant;

    // Tabs from topItem on until the width is used up, the tab that
    // overflows included.
    int used = 0, count = 0;
    bool used_up = false;
    // With a width of 200, a height of 40 and overlapping tabs, the slant is 10 and 190 pixels are
    // available. Label areas of 60 cost 70 each, so the sum runs 70, 140, 210 and three tabs count
    // as visible, the third cut off. A sum that exactly fills the space also ends the loop.
    for (int position = t.top_item; position <= t.item_count; ++position) {
        used += label_area(t, position) + slant;
        ++count;
        if (used >= available) {
            used_up = true;
            break;
        }
    }
    // Everything to the end fits: bring earlier tabs into view while they fit.
    if (!used_up) {
        // In the same strip with five tabs and the fifth on top, 70 pixels are used. The fourth
        // raises that to 140, and the third would need 210 and is refused, so the top item becomes
        // 4 with two tabs shown. A top item set by a caller can thus be lowered here.
        while (t.top_item > 1) {
            int width = label_area(t, t.top_item - 1) + slant;
            if (used + width > available) break;
            used += width;
            ++count;
            --t.top_item;
        }
    }
    t.visible_item_count = count;
}

// Measurements shared by the tabs of one drawing pass, filled in by tabs_draw. Swapping the two
// edges is all it takes to turn the strip over, so the drawing functions need not know the
// orientation.
struct SlantFrame {
    int wide_y;    // the edge where the tabs are widest (against the sheet)
    int narrow_y;  // the free edge
    // Height at which the right slant of one tab crosses the left slant of the next; lines that
    // are half hidden start here.
    int mid_y;
    int slant;
};

void draw_line(Display* display, Window window, GC gc, int x1, int y1, int x2, int y2) {
    XDrawLine(display, window, gc, x1, y1, x2, y2);
}

// Start is the left end of the label area, so the margin is added here. The label is centred in
// the height of the widget.
void draw_label(QlwTabsWidget tw, Display* display, Window window, int position, int start) {
    QlwTabsPart& t = tw->tabs;
    // With no font there is nothing to measure or draw with; slants and faces are still drawn.
    if (!t.font_list) return;
    XmString item = t.items[position - 1];
    Dimension width = 0, height = 0;
    XmStringExtent(t.font_list, item, &width, &height);
    int y = (static_cast<int>(tw->core.height) - height) / 2;
    XmStringDraw(display, window, t.font_list, item, t.gc, static_cast<Position>(start + t.margin_width),
                 static_cast<Position>(y), width, t.alignment, t.string_direction, nullptr);
}

// Fills the slanted shape around a label area. For start 10, end 70 and slant 10 the wide edge
// runs from 0 to 80 and the narrow edge from 10 to 70. The corners go round the outline in order,
// as the Convex hint requires.
void fill_tab(QlwTabsWidget tw, Display* display, Window window, const SlantFrame& f, int start, int end) {
    XPoint points[4] = {
        {static_cast<short>(start - f.slant), static_cast<short>(f.wide_y)},
        {static_cast<short>(end + f.slant), static_cast<short>(f.wide_y)},
        {static_cast<short>(end), static_cast<short>(f.narrow_y)},
        {static_cast<short>(start), static_cast<short>(f.narrow_y)},
    };
    XSetForeground(display, tw->tabs.gc, tw->tabs.selected_color);
    XFillPolygon(display, window, tw->tabs.gc, points, 4, Convex, CoordModeOrigin);
    // The same GC draws labels and lines, so the foreground has to be put back or they would take
    // the selected colour.
    XSetForeground(display, tw->tabs.gc, tw->primitive.foreground);
}

// A tab's label area runs from start to end; its left slant runs from
// start - slant at the wide edge to start at the narrow edge, its right
// slant from end + slant at the wide edge to end at the narrow edge.
void draw_overlapping(QlwTabsWidget tw, Display* display, Window window, const SlantFrame& f) {
    QlwTabsPart& t = tw->tabs;
    GC gc = t.gc;
    int s = f.slant;
    // Slants of neighbours cross halfway. With slant 10 and a label area ending at 70, the right
    // slant goes from 80 to 70 and the next left slant from 70 to 80, so they meet at 75 at middle
    // height.
    int half = s / 2;
    int start = first_tab_start(tw);
    int last_visible = t.top_item + t.visible_item_count - 1;
    // The leading slant of the first visible tab; a selected tab draws its own.
    if (t.top_item != t.selected_position) draw_line(display, window, gc, start - s, f.wide_y, start, f.narrow_y);
    for (int position = t.top_item; position <= last_visible; ++position) {
        int end = start + label_area(t, position);
        // The last item has no neighbour on its right, so nothing hides its right slant.
        bool last_item = position == t.item_count;
        if (position == t.selected_position) {
            // In front of both neighbours: filled, both slants, then the
            // part of the next tab's left slant that shows beside it.
            fill_tab(tw, display, window, f, start, end);
            draw_label(tw, display, window, position, start);
            draw_line(display, window, gc, start - s, f.wide_y, start, f.narrow_y);
            draw_line(display, window, gc, end + s, f.wide_y, end, f.narrow_y);
            // The selected tab covers the wide half of its neighbour's left slant, so the line
            // starts at the crossing point. The neighbour does not draw its own left slant; that
            // is left to the tab before it.
            if (!last_item) draw_line(display, window, gc, end + half, f.mid_y, end + s, f.narrow_y);
        } else {
            // Behind the tab on its right: that tab's left slant in full,
            // of its own right slant only the half that shows.
            draw_label(tw, display, window, position, start);
            if (last_item) {
                draw_line(display, window, gc, end + s, f.wide_y, end, f.narrow_y);
            } else {
                // A selected neighbour draws its own left slant after its face has been filled, so
                // it is left out here.
                if (position + 1 != t.selected_position) draw_line(display, window, gc, end, f.wide_y, end + s, f.narrow_y);
                // From the crossing point to the narrow edge, which is the half not covered by the
                // next tab.
                draw_line(display, window, gc, end + half, f.mid_y, end, f.narrow_y);
            }
        }
        // One slant lies between two label areas. This step must stay the same as in the layout
        // and in tabs_select, or clicks would miss the tabs as drawn.
        start = end + s;
    }
}

// Neighbours share one separator here instead of crossing slants. Two passes over the same
// positions are needed: the face reaches one slant beyond its label area on both sides and would
// otherwise cover a separator already drawn.
void draw_adjacent(QlwTabsWidget tw, Display* display, Window window, const SlantFrame& f) {
    QlwTabsPart& t = tw->tabs;
    int s = f.slant;
    int last_visible = t.top_item + t.visible_item_count - 1;
    int start = first_tab_start(tw);
    // The selected tab's face first: the separators on either side lean
    // towards it and are drawn over its edges.
    for (int position = t.top_item; position <= last_visible; ++position) {
        int end = start + label_area(t, position);
        if (position == t.selected_position) fill_tab(tw, display, window, f, start, end);
        start = end + s;
    }
    // The second pass starts over from the first visible tab.
    start = first_tab_start(tw);
    for (int position = t.top_item; position <= last_visible; ++position) {
        int end = start + label_area(t, position);
        draw_label(tw, display, window, position, start);
        if (t.packing == QlwPACKING_ADJACENT) {
            // The separator normally is the right slant of the tab before it. Ahead of the
            // selected tab it leans the other way and follows the left edge of its face: with end
            // 60 and slant 10 it runs from 60 at the wide edge to 70 at the narrow one.
            if (position + 1 == t.selected_position)
                draw_line(display, window, t.gc, end, f.wide_y, end + s, f.narrow_y);
            else
                draw_line(display, window, t.gc, end + s, f.wide_y, end, f.narrow_y);
        }
        start = end + s;
    }
}

// Repaints the whole strip from the stored layout without redoing it, so the layout has to be
// current. The highlight border is wiped by the clear and is left to the caller.
void tabs_draw(Widget w) {
    if (!XtIsRealized(w)) return;
    QlwTabsWidget tw = tabs_of(w);
    QlwTabsPart& t = tw->tabs;
    Display* display = XtDisplay(w);
    Window window = XtWindow(w);
    // Zero sizes reach to the window's edges, and False avoids an expose event that would lead
    // back here. An empty strip is cleared as well, before the return below.
    XClearArea(display, window, 0, 0, 0, 0, False);
    if (t.item_count <= 0 || t.visible_item_count <= 0) return;
    if (t.orientation != QlwORIENTATION_BOTTOM && t.orientation != QlwORIENTATION_TOP) return;

    SlantFrame frame;
    // The last pixel row inside the window: 39 for a height of 40, which puts the middle at 19.
    int bottom = static_cast<int>(tw->core.height) - 1;
    frame.wide_y = t.orientation == QlwORIENTATION_BOTTOM ? 0 : bottom;
    frame.narrow_y = t.orientation == QlwORIENTATION_BOTTOM ? bottom : 0;
    frame.mid_y = bottom / 2;
    frame.slant = slant_of(tw);
    // Sets the colour for the lines and labels that follow.
    XSetForeground(display, t.gc, tw->primitive.foreground);
    if (t.packing == QlwPACKING_OVERLAP)
        draw_overlapping(tw, display, window, frame);
    else if (t.packing == QlwPACKING_ADJACENT)
        draw_adjacent(tw, display, window, frame);
    else {
        // Labels only, no face for the selected tab.
        int start = first_tab_start(tw);
        // Steps by label area plus slant as in the other packings, although no slant is drawn, so
        // tabs_select finds the labels in the same places.
        for (int position = t.top_item; position < t.top_item + t.visible_item_count; ++position) {
            draw_label(tw, display, window, position, start);
            start += label_area(t, position) + frame.slant;
        }
    }
}

// Draws the strip and the primitive's highlight border.
void repaint(Widget w) {
    if (!XtIsRealized(w)) return;
    (*tabs_class_of(w)->tabs_class.draw)(w);
    // The border procedures come from the widget's actual class and run after the draw, which
    // cleared the border along with the rest.
    auto* pc = reinterpret_cast<XmPrimitiveWidgetClass>(XtClass(w));
    if (tabs_of(w)->primitive.highlighted)
        (*pc->primitive_class.border_highlight)(w);
    else
        (*pc->primitive_class.border_unhighlight)(w);
}

// Goes through the class record so that a subclass's layout is used; a class whose layout is null
// is skipped.
void relayout(Widget w) {
    XtWidgetProc layout = tabs_class_of(w)->tabs_class.layout;
    if (layout) (*layout)(w);
}

// Redraws now, or remembers that a redraw is due while automatic redraws
// are held back.
void request_redraw(Widget w) {
    QlwTabsPart& t = tabs_of(w)->tabs;
    if (!t.auto_redraw) {
        t.redraw_needed = True;
        return;
    }
    // The pending flag is cleared because this repaint covers whatever was still due.
    t.redraw_needed = False;
    repaint(w);
}

// The range of tabs shown at one moment. An edit takes it before touching the items, so that
// lay_out_after_change can compare it with the range afterwards.
struct Span {
    int top;
    int visible;
};
Span visible_span(Widget w) { return {tabs_of(w)->tabs.top_item, tabs_of(w)->tabs.visible_item_count}; }

// After a change from `position` on: lays out and redraws when the change
// reaches into the tabs shown before or after it, or moved them.
void lay_out_after_change(Widget w, Span before, int position) {
    relayout(w);
    Span after = visible_span(w);
    // The larger end of the two ranges counts, so a tab that has just left the view still causes a
    // redraw. With tabs 1 to 3 shown before and after, an item added at position 6 draws nothing,
    // while one added at 2 does.
    int last_shown = std::max(before.top + before.visible - 1, after.top + after.visible - 1);
    if (position <= last_shown || before.top != after.top || before.visible != after.visible) request_redraw(w);
}

// change-select: the tab whose label area is under the pointer.
void tabs_select(Widget w, XEvent* event, String*, Cardinal*) {
    // The pointer position is read from the button part of the event, which other event types do
    // not fill in.
    if (!event || (event->type != ButtonPress && event->type != ButtonRelease)) return;
    QlwTabsWidget tw = tabs_of(w);
    QlwTabsPart& t = tw->tabs;
    int x = event->xbutton.x;
    // The search starts and steps like the drawing code. With start 10, label areas of 60 and
    // slant 10, an x from 10 to 69 hits the first tab, 70 to 79 is slant and hits none, and 80
    // begins the second.
    int start = first_tab_start(tw);
    int slant = slant_of(tw);
    int hit = 0;
    for (int position = t.top_item; position < t.top_item + t.visible_item_count && position <= t.item_count;
         ++position) {
        int area = label_area(t, position);
        if (x >= start && x < start + area) {
            hit = position;
            break;
        }
        start += area + slant;
    }
    // A press outside the labels or on the tab already selected has no effect, so the callbacks
    // run only on a real change.
    if (hit == 0 || hit == t.selected_position) return;
    // The new selection is stored before the callbacks run, so a callback that reads the widget
    // sees it.
    t.selected_position = hit;
    t.selected_item = t.items[hit - 1];
    QlwTabsCallbackStruct data;
    data.reason = 0;
    data.event = event;
    // Points at the widget's own string. A callback that wants to keep it beyond the call needs a
    // copy.
    data.item = t.items[hit - 1];
    data.position = hit;
    XtCallCallbackList(w, t.selection_changed_callback, &data);
    // Done after the callbacks because they may have edited the items, which the repaint depends
    // on. The repaint is direct and does not look at the flag that holds redraws back.
    relayout(w);
    repaint(w);
}

// The action table is fixed, so the step through the class record is what lets a subclass replace
// the selection. A null entry turns selecting off.
void change_select_action(Widget w, XEvent* event, String* params, Cardinal* count) {
    XtActionProc select = tabs_class_of(w)->tabs_class.select;
    if (select) (*select)(w, event, params, count);
}
// Passes the event to the primitive's own action by name so that the usual enter handling still
// takes place. The count is handed over by value here.
void enter_action(Widget w, XEvent* event, String* params, Cardinal* count) {
    XtCallActionProc(w, const_cast<String>("PrimitiveEnter"), event, params, *count);
}
void leave_action(Widget w, XEvent* event, String* params, Cardinal* count) {
    XtCallActionProc(w, const_cast<String>("PrimitiveLeave"), event, params, *count);
}

XtActionsRec tabs_actions[] = {
    {const_cast<String>("change-select"), change_select_action},
    {const_cast<String>("enter"), enter_action},
    {const_cast<String>("leave"), leave_action},
};

// Runs for this class and for its subclasses, superclass first, so the pointers copied from the
// superclass are already resolved. QlwTabs names its own procedures and therefore does not look
// into the primitive class, which has no tabs part.
void tabs_class_part_initialize(WidgetClass wc) {
    auto* cls = reinterpret_cast<QlwTabsWidgetClass>(wc);
    auto* super = reinterpret_cast<QlwTabsWidgetClass>(cls->core_class.superclass);
    if (cls->tabs_class.draw == QlwInheritTabsDraw) cls->tabs_class.draw = super->tabs_class.draw;
    if (cls->tabs_class.select == QlwInheritTabsSelect) cls->tabs_class.select = super->tabs_class.select;
}

// The primitive's initialize has already run, so its colours and highlight thickness can be used.
// Items and font are copied first, the size follows from the font, and the layout comes last
// because it needs them.
void tabs_initialize(Widget request, Widget new_widget, ArgList, Cardinal*) {
    QlwTabsWidget tw = tabs_of(new_widget);
    QlwTabsPart& t = tw->tabs;
    check_enumerations(tw);

    // A negative count or a missing array is treated as an empty strip, so the count and the array
    // agree from here on.
    if (t.item_count < 0 || !t.items) t.item_count = 0;
    t.items = copy_items(t.items, t.item_count, &t.item_capacity);
    t.font_list = t.font_list ? XmFontListCopy(t.font_list) : fixed_font_list(new_widget);
    // When the item is found, it overrides the selected position given beside it; otherwise that
    // position stands. The search needs the copied items, so it follows the copying.
    if (t.selected_item) {
        int position = find_item(t, t.selected_item);
        if (position) t.selected_position = position;
    }
    // Until now this was the caller's string. The layout replaces it with a pointer into the
    // widget's own array.
    t.selected_item = nullptr;

    Dimension w_width = 0, w_height = 0;
    // The least size is room for one capital W; without a font just margins and highlight count.
    if (t.font_list) {
        XmString w_string = XmStringCreateLocalized(const_cast<char*>("W"));
        XmStringExtent(t.font_list, w_string, &w_width, &w_height);
        XmStringFree(w_string);
    }
    int highlight = tw->primitive.highlight_thickness;
    // With a W 9 wide, a margin of 6 and a highlight of 2 this is 9 + 2 * 8 = 25. A width of zero
    // in the request gives twice that, 50.
    int least_width = w_width + 2 * (t.margin_width + highlight);
    // The size asked for, not what the primitive made of a zero size.
    if (request->core.width == 0)
        tw->core.width = static_cast<Dimension>(2 * least_width);
    else if (tw->core.width < least_width)
        tw->core.width = static_cast<Dimension>(least_width);
    int least_height = 2 * (highlight + t.margin_height) + w_height;
    if (request->core.height == 0 || tw->core.height < least_height) tw->core.height = static_cast<Dimension>(least_height);
    // Kept as the preferred size for tabs_query_geometry. It does not depend on the number of
    // items.
    t.pref_width = tw->core.width;
    t.pref_height = tw->core.height;

    t.redraw_needed = False;
    // Redraws are immediate by default; tabs_delete_position switches this off for a moment.
    t.auto_redraw = True;
    make_gc(tw);
    tabs_layout(new_widget);
}

// Releases the GC, the font list and the item array with its strings. The selected item is
// borrowed from that array, so it is not freed by itself.
void tabs_destroy(Widget w) {
    QlwTabsPart& t = tabs_of(w)->tabs;
    XFreeGC(XtDisplay(w), t.gc);
    if (t.font_list) XmFontListFree(t.font_list);
    free_items(t.items, t.item_count);
    t.items = nullptr;
    t.item_count = 0;
    XtRemoveAllCallbacks(w, const_cast<String>(QlwNselectionChangedCallback));
}

// Both the slant and the available width depend on the size, so the set of visible tabs has to be
// worked out again. Painting is left to the expose method.
void tabs_resize(Widget w) { relayout(w); }

void tabs_expose(Widget w, XEvent*, Region) { repaint(w); }

// The current widget is a copy of the old record, so a pointer that differs between the two came
// from the caller and must be copied, and the old one, still owned by the widget, freed.
Boolean tabs_set_values(Widget current, Widget, Widget new_widget, ArgList, Cardinal*) {
    QlwTabsWidget old_tw = tabs_of(current);
    QlwTabsWidget tw = tabs_of(new_widget);
    QlwTabsPart& o = old_tw->tabs;
    QlwTabsPart& t = tw->tabs;
    check_enumerations(tw);

    if (t.font_list != o.font_list) {
        t.font_list = t.font_list ? XmFontListCopy(t.font_list) : fixed_font_list(new_widget);
        if (o.font_list) XmFontListFree(o.font_list);
    }
    if (t.items != o.items) {
        // A new array is measured by the count given with it, or by the old count when none was
        // given. The count must not exceed the entries in the array.
        if (t.item_count < 0 || !t.items) t.item_count = 0;
        t.items = copy_items(t.items, t.item_count, &t.item_capacity);
        // Freed with the old count, since the new one may differ.
        free_items(o.items, o.item_count);
    } else if (t.item_count != o.item_count) {
        // Only the count changed: the list can be cut short, not extended.
        if (t.item_count >= 0 && t.item_count < o.item_count) {
            // The strings cut off are freed now, as nothing would refer to them once the count is
            // lower. The array keeps its size, so its capacity stays valid.
            for (int i = t.item_count; i < o.item_count; ++i) XmStringFree(t.items[i]);
        } else {
            // The slots beyond the old count hold no strings, so a higher or negative count is
            // undone.
            t.item_count = o.item_count;
        }
    }
    // Just the pointers are compared, since the old string may have been freed a moment ago. An
    // item that is not in the list leaves the selected position alone.
    if (t.selected_item != o.selected_item) {
        int position = find_item(t, t.selected_item);
        if (position) t.selected_position = position;
    }
    if (tw->primitive.foreground != old_tw->primitive.foreground ||
        tw->core.background_pixel != old_tw->core.background_pixel) {
        // The copied record shares the GC with the live one, so it is freed once and then replaced
        // there.
        XFreeGC(XtDisplay(new_widget), o.gc);
        make_gc(tw);
    }
    // Needed on every path: it clamps a newly set selected position or top item and points the
    // selected item into the current array.
    relayout(new_widget);
    // Xt then clears the window with an exposure, and tabs_expose paints the strip.
    return True;
}

XtGeometryResult tabs_query_geometry(Widget w, XtWidgetGeometry* proposed, XtWidgetGeometry* answer) {
    QlwTabsWidget tw = tabs_of(w);
    return answer_preferred_geometry(w, tw->tabs.pref_width, tw->tabs.pref_height, proposed, answer);
}

}  // namespace

// Xt chains initialize, set_values and destroy with the primitive's, so these handle the tabs part
// alone. Expose and resize are not chained, so repaint has to take care of the border. The last
// part holds the procedures that a subclass can exchange.
QlwTabsClassRec qlwTabsClassRec = {
    {
        // core_class
        reinterpret_cast<WidgetClass>(&xmPrimitiveClassRec),  // superclass
        const_cast<String>("QlwTabs"),                        // class_name
        sizeof(QlwTabsRec),                                   // widget_size
        nullptr,                                              // class_initialize
        tabs_class_part_initialize,                           // class_part_initialize
        False,                                                // class_inited
        tabs_initialize,                                      // initialize
        nullptr,                                              // initialize_hook
        XtInheritRealize,                                     // realize
        tabs_actions,                                         // actions
        XtNumber(tabs_actions),                               // num_actions
        tabs_resources,                                       // resources
        XtNumber(tabs_resources),                             // num_resources
        NULLQUARK,                                            // xrm_class
        True,                                                 // compress_motion
        XtExposeCompressMaximal,                              // compress_exposure
        True,                                                 // compress_enterleave
        False,                                                // visible_interest
        tabs_destroy,                                         // destroy
        tabs_resize,                                          // resize
        tabs_expose,                                          // expose
        tabs_set_values,                                      // set_values
        nullptr,                                              // set_values_hook
        accept_geometry_compromise,                               // set_values_almost
        nullptr,                                              // get_values_hook
        nullptr,                                              // accept_focus
        XtVersion,                                            // version
        nullptr,                                              // callback_private
        tabs_translations,                                    // tm_table
        tabs_query_geometry,                                  // query_geometry
        nullptr,                                              // display_accelerator
        nullptr,                                              // extension
    },
    {
        // primitive_class
        XmInheritBorderHighlight,     // border_highlight
        XmInheritBorderUnhighlight,   // border_unhighlight
        XtInheritTranslations,        // translations
        nullptr,                      // arm_and_activate
        tabs_syn_resources,           // syn_resources
        XtNumber(tabs_syn_resources), // num_syn_resources
        nullptr,                      // extension
    },
    {
        // tabs_class
        tabs_draw,    // draw
        tabs_layout,  // layout
        tabs_select,  // select
        nullptr,      // extension
    },
};

WidgetClass qlwTabsWidgetClass = reinterpret_cast<WidgetClass>(&qlwTabsClassRec);

Widget create_tabs(Widget parent, const char* name, ArgList args, Cardinal count) {
    return XtCreateWidget(const_cast<String>(name), qlwTabsWidgetClass, parent, args, count);
}

void tabs_add_item(Widget tabs, XmString item, int position) { tabs_add_items(tabs, &item, 1, position); }

// Inserts copies before the given position; 0 or a position past the end appends. The caller keeps
// its own strings and may free them afterwards.
void tabs_add_items(Widget tabs, XmString* items, int count, int position) {
    if (!is_tabs(tabs) || !items || count < 1 || position < 0) return;
    QlwTabsPart& t = tabs_of(tabs)->tabs;
    Span before = visible_span(tabs);
    int n = t.item_count;
    if (position == 0 || position > n) position = n + 1;
    // Comes before the move because the tail is shifted into the new slots.
    ensure_capacity(t, n + count);
    // Opens a gap by moving the pointers, not the strings. With 3 items, position 2 and 2 new
    // ones, the 2 pointers from index 1 on go to index 3. Source and target can overlap, hence
    // memmove.
    memmove(t.items + position - 1 + count, t.items + position - 1,
            static_cast<size_t>(n - position + 1) * sizeof(XmString));
    for (int i = 0; i < count; ++i) t.items[position - 1 + i] = XmStringCopy(items[i]);
    t.item_count = n + count;
    lay_out_after_change(tabs, before, position);
}

void tabs_replace_item(Widget tabs, XmString item, int position) { tabs_replace_items(tabs, &item, 1, position); }

// Overwrites items from the position on and appends those that run past the end. With 3 items,
// position 3 and 2 strings, the third is replaced and a fourth added.
void tabs_replace_items(Widget tabs, XmString* items, int count, int position) {
    if (!is_tabs(tabs) || !items || count < 1 || position < 0) return;
    QlwTabsPart& t = tabs_of(tabs)->tabs;
    Span before = visible_span(tabs);
    int n = t.item_count;
    if (position == 0 || position > n) position = n + 1;
    int end = position + count - 1;
    if (end > n) ensure_capacity(t, end);
    for (int i = 0; i < count; ++i) {
        int index = position - 1 + i;
        // Slots past the old count hold nothing yet, so only replaced strings are freed.
        if (index < n) XmStringFree(t.items[index]);
        t.items[index] = XmStringCopy(items[i]);
    }
    // Replacing in the middle keeps the count; running past the end raises it.
    t.item_count = std::max(n, end);
    lay_out_after_change(tabs, before, position);
}

// Position 0 stands for the last item. The selected position is not changed here; the layout
// clamps it and refreshes the selected item from it.
void tabs_delete_items_at(Widget tabs, int count, int position) {
    if (!is_tabs(tabs)) return;
    QlwTabsPart& t = tabs_of(tabs)->tabs;
    int n = t.item_count;
    if (n <= 0 || position < 0 || position > n || count < 1) return;
    if (position == 0) position = n;
    // Cuts the count to what is left: with 5 items and position 4, a count of 5 becomes 2.
    count = std::min(count, n - position + 1);
    Span before = visible_span(tabs);
    for (int i = 0; i < count; ++i) XmStringFree(t.items[position - 1 + i]);
    // Closes the gap: with 5 items, position 2 and count 2, the last 2 pointers move down to index
    // 1. The capacity stays as it is.
    memmove(t.items + position - 1, t.items + position - 1 + count,
            static_cast<size_t>(n - position + 1 - count) * sizeof(XmString));
    t.item_count = n - count;
    lay_out_after_change(tabs, before, position);
}

void tabs_delete_position(Widget tabs, int position) {
    if (!is_tabs(tabs)) return;
    QlwTabsPart& t = tabs_of(tabs)->tabs;
    // Holds the redraw back so that the deletion merely records that one is due.
    t.auto_redraw = False;
    t.redraw_needed = False;
    tabs_delete_items_at(tabs, 1, position);
    t.auto_redraw = True;
    // The flag is set only when the change reached the visible tabs, so deleting one out of sight
    // paints nothing.
    if (t.redraw_needed) request_redraw(tabs);
}

void tabs_delete_all_items(Widget tabs) {
    if (!is_tabs(tabs)) return;
    QlwTabsPart& t = tabs_of(tabs)->tabs;
    for (int i = 0; i < t.item_count; ++i) XmStringFree(t.items[i]);
    // The array itself is kept for later additions. The layout that follows clears the selected
    // item, which still points at a freed string.
    t.item_count = 0;
    relayout(tabs);
    request_redraw(tabs);
}

void tabs_delete_item(Widget tabs, XmString item) { tabs_delete_matching_items(tabs, &item, 1); }

// For each string given, the first equal item is deleted and further duplicates stay. The search
// is repeated on the shortened list, and strings that are not found are passed over.
void tabs_delete_matching_items(Widget tabs, XmString* items, int count) {
    if (!is_tabs(tabs) || !items) return;
    for (int i = 0; i < count; ++i) {
        int position = find_item(tabs_of(tabs)->tabs, items[i]);
        if (position) tabs_delete_items_at(tabs, 1, position);
    }
}

void tabs_delete_positions(Widget tabs, const int* positions, int count) {
    if (!is_tabs(tabs) || !positions) return;
    for (int i = 0; i < count; ++i) tabs_delete_position(tabs, positions[i]);
}

// Position 0 selects the last item; on an empty strip that is still 0 and is refused. The
// selection callbacks are not called, unlike for a selection made with the pointer.
void tabs_select_position(Widget tabs, int position) {
    if (!is_tabs(tabs)) return;
    QlwTabsPart& t = tabs_of(tabs)->tabs;
    if (position == 0) position = t.item_count;
    if (position < 1 || position > t.item_count || position == t.selected_position) return;
    int old = t.selected_position;
    t.selected_position = position;
    t.selected_item = t.items[position - 1];
    // Tab widths do not depend on the selection, so the stored layout still holds and is used for
    // the test without a new one.
    auto shown = [&t](int p) { return p >= t.top_item && p < t.top_item + t.visible_item_count; };
    // The old selection loses its face as the new one gains it.
    if (shown(position) || shown(old)) request_redraw(tabs);
}

// Position 0 means the last item. The layout may settle on an earlier top item than asked for when
// the tabs from there on leave room, so the strip's end is not left empty while earlier tabs would
// fit.
void tabs_set_top_item(Widget tabs, int position) {
    if (!is_tabs(tabs)) return;
    QlwTabsPart& t = tabs_of(tabs)->tabs;
    if (position == 0) position = t.item_count;
    if (position < 1 || position > t.item_count) return;
    t.top_item = position;
    relayout(tabs);
    request_redraw(tabs);
}
