// QlwExtArrowButton: a primitive widget drawing a bevelled button with an
// arrow glyph. Besides the four plain arrows it knows the double arrows and
// the arrows against a bar that page through and jump to the ends of the
// sheet-tab strip.
#include "window/widget_geometry.h"
#include "window/ExtArrowBP.h"

#include <Xm/DrawP.h>

#include <algorithm>

namespace {

#define ARROW_OFFSET(field) XtOffsetOf(QlwExtArrowButtonRec, arrow.field)

// With XtRImmediate the last field is the default value itself and not its address, hence the cast
// of QlwARROW_UP. A null default leaves a callback list empty. The sizes must match the record's
// fields, because Xt copies that many bytes to the offset.
XtResource arrow_resources[] = {
    {const_cast<String>(QlwNarrowDirection), const_cast<String>(QlwCArrowDirection),
     const_cast<String>(XtRUnsignedChar), sizeof(unsigned char), ARROW_OFFSET(direction),
     const_cast<String>(XtRImmediate), reinterpret_cast<XtPointer>(QlwARROW_UP)},
    {const_cast<String>(QlwNactivate), const_cast<String>(XtCCallback), const_cast<String>(XtRCallback),
     sizeof(XtCallbackList), ARROW_OFFSET(activate_callback), const_cast<String>(XtRImmediate), nullptr},
    {const_cast<String>(QlwNarm), const_cast<String>(XtCCallback), const_cast<String>(XtRCallback),
     sizeof(XtCallbackList), ARROW_OFFSET(arm_callback), const_cast<String>(XtRImmediate), nullptr},
    {const_cast<String>(QlwNdisarm), const_cast<String>(XtCCallback), const_cast<String>(XtRCallback),
     sizeof(XtCallbackList), ARROW_OFFSET(disarm_callback), const_cast<String>(XtRImmediate), nullptr},
};

// A click is a press followed by a release; the release of a click both
// activates and disarms, a lone release only disarms.
char arrow_translations[] =
    "<Btn1Down>: arm()\n"
    "<Btn1Down>,<Btn1Up>: activate() disarm()\n"
    "<Btn1Up>: disarm()\n"
    "<EnterWindow>: enter()\n"
    "<LeaveWindow>: leave()";

QlwExtArrowButtonWidget arrow_of(Widget w) { return reinterpret_cast<QlwExtArrowButtonWidget>(w); }
// Takes the class from the widget itself, so a subclass instance yields the subclass's record and
// its replaced procedures. That record must therefore begin with the same parts as
// QlwExtArrowButtonClassRec.
QlwExtArrowButtonWidgetClass arrow_class_of(Widget w) {
    return reinterpret_cast<QlwExtArrowButtonWidgetClass>(XtClass(w));
}

// XtGetGC hands out a shared, read-only GC: it must not be changed in place, and each one obtained
// needs its own XtReleaseGC. New colours therefore mean releasing the GC and calling this again,
// as arrow_set_values does.
void make_gc(QlwExtArrowButtonWidget aw) {
    XGCValues values;
    values.foreground = aw->primitive.foreground;
    values.background = aw->core.background_pixel;
    aw->arrow.gc = XtGetGC(reinterpret_cast<Widget>(aw), GCForeground | GCBackground, &values);
}

// A triangle in the box (x, y, w, h) with its apex at the middle of the left
// side (pointing left) or of the right side, filled with the foreground; its
// upper edge is shaded with the top shadow, its lower and back edges with the
// bottom shadow, each with `lines` lines moving inwards.
void draw_triangle(Display* display, Window window, QlwExtArrowButtonWidget aw, int x, int y, int w, int h,
                   bool left, int lines) {
    // The double and bar glyphs pass half the inner width, which is 0 when the inner square is a
    // single pixel.
    if (w < 1 || h < 1) return;
    // For x = 5, y = 5, w = h = 13 pointing left, the apex is (5, 11) and the back edge runs down
    // column 17 from row 5 to row 17.
    int apex_x = left ? x : x + w - 1;
    int back_x = left ? x + w - 1 : x;
    int mid_y = y + h / 2;
    int bottom_y = y + h - 1;
    int inward = left ? 1 : -1;
    XPoint points[3] = {{static_cast<short>(apex_x), static_cast<short>(mid_y)},
                        {static_cast<short>(back_x), static_cast<short>(y)},
                        {static_cast<short>(back_x), static_cast<short>(bottom_y)}};
    XFillPolygon(display, window, aw->arrow.gc, points, 3, Convex, CoordModeOrigin);
    // A polygon fill leaves out pixels on its right and bottom boundaries, so the outline is drawn
    // too. Three points give only two segments, the upper slope and the back edge; the lower slope
    // is drawn by the first round of shading below.
    XDrawLines(display, window, aw->arrow.gc, points, 3, CoordModeOrigin);
    // Limits the shading to half the smaller side, so that lines moving in from opposite sides
    // never pass each other. A box 6 wide and 13 high takes at most 3 lines; a box one pixel wide
    // gets none.
    lines = std::min(lines, std::min(w, h) / 2);
    GC top = aw->primitive.top_shadow_GC;
    GC bottom = aw->primitive.bottom_shadow_GC;
    // Round i moves the apex and the back edge i pixels inwards, and the ends of the slopes i
    // pixels towards the middle. In the example above, round 1 draws the upper slope from (6, 11)
    // to (17, 6) and the back line in column 16.
    for (int i = 0; i < lines; ++i) {
        int ax = apex_x + inward * i;
        XDrawLine(display, window, top, ax, mid_y, back_x, y + i);
        XDrawLine(display, window, bottom, ax, mid_y, back_x, bottom_y - i);
        XDrawLine(display, window, bottom, back_x - inward * i, y + i, back_x - inward * i, bottom_y - i);
    }
}

// A vertical bar of the given width filled with the foreground, with a top
// shadow line on its left and a bottom shadow line on its right.
void draw_bar(Display* display, Window window, QlwExtArrowButtonWidget aw, int x, int y, int width, int h) {
    // The width counts the filled part alone. With its two shading lines the bar takes width + 2
    // columns, from x to x + width + 1, which callers must allow for when placing the triangle.
    if (h < 1) return;
    XDrawLine(display, window, aw->primitive.top_shadow_GC, x, y, x, y + h - 1);
    XFillRectangle(display, window, aw->arrow.gc, x + 1, y, static_cast<unsigned>(width), static_cast<unsigned>(h));
    XDrawLine(display, window, aw->primitive.bottom_shadow_GC, x + width + 1, y, x + width + 1, y + h - 1);
}

void arrow_draw(Widget w) {
    // There is no window to draw in before realization; the first expose event brings the drawing
    // later.
    if (!XtIsRealized(w)) return;
    QlwExtArrowButtonWidget aw = arrow_of(w);
    Display* display = XtDisplay(w);
    Window window = XtWindow(w);
    int width = aw->core.width, height = aw->core.height;
    int shadow = aw->primitive.shadow_thickness;
    int highlight = aw->primitive.highlight_thickness;

    // Zero width and height mean up to the window's edges. The False asks for no expose events;
    // with True each drawing would cause another one through arrow_expose.
    XClearArea(display, window, 0, 0, 0, 0, False);
    // The bevel lies inside the highlight frame. The lower limit of 0 matters because Dimension is
    // unsigned: a widget smaller than its two frames would otherwise give a huge size. The armed
    // flag alone decides whether the bevel looks pressed.
    XmeDrawShadows(display, window, aw->primitive.top_shadow_GC, aw->primitive.bottom_shadow_GC,
                   static_cast<Position>(highlight), static_cast<Position>(highlight),
                   static_cast<Dimension>(std::max(0, width - 2 * highlight)),
                   static_cast<Dimension>(std::max(0, height - 2 * highlight)), static_cast<Dimension>(shadow),
                   aw->arrow.armed ? XmSHADOW_IN : XmSHADOW_OUT);

    // The glyph sits in the largest centred square inside the frames. A 23 by 23 widget with
    // shadow 2 and highlight 2 gives side 15, x0 = y0 = 4, inner 13 and half 6.
    int side = std::min(width, height) - 2 * (shadow + highlight);
    // Past this point inner is at least 1; a smaller widget shows its bevel alone.
    if (side <= 2) return;
    int x0 = (width - side) / 2, y0 = (height - side) / 2;
    int inner = side - 2;  // the glyph keeps one pixel off each side of the square
    int half = inner / 2;
    // Keeps the bar visible when the shadow thickness is 0.
    int bar = std::max(shadow, 1);
    switch (aw->arrow.direction) {
        case QlwARROW_LEFT:
        case QlwARROW_RIGHT:
            // A plain arrow is shaded as deep as the bevel; the half-width glyphs below take a
            // single line, since they have less room.
            draw_triangle(display, window, aw, x0 + 1, y0 + 1, inner, inner, aw->arrow.direction == QlwARROW_LEFT,
                          shadow);
            break;
        case QlwARROW_DOUBLE_LEFT:
        case QlwARROW_DOUBLE_RIGHT: {
            bool left = aw->arrow.direction == QlwARROW_DOUBLE_LEFT;
            // The two halves touch: with the numbers above they cover columns 5 to 10 and 11 to
            // 16. An odd inner width leaves its last column empty.
            draw_triangle(display, window, aw, x0 + 1, y0 + 1, half, inner, left, 1);
            draw_triangle(display, window, aw, x0 + 1 + half, y0 + 1, half, inner, left, 1);
            break;
        }
        case QlwARROW_BAR_LEFT:
        case QlwARROW_BAR_RIGHT: {
            // Bar (with its two shading lines), a gap of one pixel and the
            // triangle, centred together in the square.
            int total = bar + 2 + 1 + half;
            // With the numbers above and bar 2, total is 2 + 2 + 1 + 6 = 11 and x is 4 + 1 + 1 =
            // 6. In a small square total can exceed inner; the limit of 0 then keeps the glyph
            // from starting left of the inner square.
            int x = x0 + 1 + std::max(0, (inner - total) / 2);
            if (aw->arrow.direction == QlwARROW_BAR_LEFT) {
                draw_bar(display, window, aw, x, y0 + 1, bar, inner);
                // The offset bar + 3 skips the bar, its two shading lines and the gap. In the
                // example the bar takes columns 6 to 9, the gap is column 10 and the triangle
                // takes 11 to 16.
                draw_triangle(display, window, aw, x + bar + 3, y0 + 1, half, inner, true, 1);
            } else {
                draw_triangle(display, window, aw, x, y0 + 1, half, inner, false, 1);
                // Here only the gap is skipped, as the triangle comes first: it takes columns 6 to
                // 11, the gap is 12 and the bar takes 13 to 16.
                draw_bar(display, window, aw, x + half + 1, y0 + 1, bar, inner);
            }
            break;
        }
        default:  // up, down and the extended directions without a glyph
            break;
    }
}

void call_arrow_callbacks(Widget w, XtCallbackList list, const char* name, int reason, XEvent* event) {
    // The list serves only for this test; the call below finds the callbacks by resource name, so
    // list and name must belong together.
    if (!list) return;
    XmAnyCallbackStruct data;
    data.reason = reason;
    data.event = event;
    XtCallCallbacks(w, const_cast<String>(name), &data);
}

void redraw_arrow(Widget w) {
    // Goes through the class record, so a subclass's own glyph is drawn. On an unrealized widget
    // only the armed flag changes, and the next drawing picks it up.
    if (XtIsRealized(w)) (*arrow_class_of(w)->arrow_class.draw_glyph)(w);
}

void arrow_arm(Widget w, XEvent* event, String*, Cardinal*) {
    // The flag must be set before the redraw, which reads it to choose the bevel. The callbacks
    // come last, so they run with the button already shown pressed.
    arrow_of(w)->arrow.armed = True;
    redraw_arrow(w);
    call_arrow_callbacks(w, arrow_of(w)->arrow.arm_callback, QlwNarm, XmCR_ARM, event);
}

void arrow_disarm(Widget w, XEvent* event, String*, Cardinal*) {
    arrow_of(w)->arrow.armed = False;
    redraw_arrow(w);
    call_arrow_callbacks(w, arrow_of(w)->arrow.disarm_callback, QlwNdisarm, XmCR_DISARM, event);
}

// Leaves the flag and the drawing alone: the press has armed the button before, and the disarm
// that follows in the same translation releases it.
void arrow_activate(Widget w, XEvent* event, String*, Cardinal*) {
    call_arrow_callbacks(w, arrow_of(w)->arrow.activate_callback, QlwNactivate, XmCR_ACTIVATE, event);
}

// The actions go through the class procedures so that a subclass can
// replace them.
void activate_action(Widget w, XEvent* event, String* params, Cardinal* count) {
    (*arrow_class_of(w)->arrow_class.activate)(w, event, params, count);
}
void arm_action(Widget w, XEvent* event, String* params, Cardinal* count) {
    (*arrow_class_of(w)->arrow_class.arm)(w, event, params, count);
}
void disarm_action(Widget w, XEvent* event, String* params, Cardinal* count) {
    (*arrow_class_of(w)->arrow_class.disarm)(w, event, params, count);
}
void enter_action(Widget w, XEvent* event, String* params, Cardinal* count) {
    // Hands the event to Motif's own enter action by name. XtCallActionProc takes the parameter
    // count by value, unlike the action itself, which receives a pointer.
    XtCallActionProc(w, const_cast<String>("PrimitiveEnter"), event, params, *count);
}
void leave_action(Widget w, XEvent* event, String* params, Cardinal* count) {
    XtCallActionProc(w, const_cast<String>("PrimitiveLeave"), event, params, *count);
}

// Keyboard activation through Motif traversal: a whole click at once.
void arm_and_activate(Widget w, XEvent* event, String* params, Cardinal* count) {
    // The order matches a mouse click, so clients see arm, activate and disarm callbacks in turn,
    // and the button ends up released. Calling the actions rather than the arrow_ functions keeps
    // a subclass's replacements in force.
    arm_action(w, event, params, count);
    activate_action(w, event, params, count);
    disarm_action(w, event, params, count);
}

XtActionsRec arrow_actions[] = {
    {const_cast<String>("activate"), activate_action}, {const_cast<String>("arm"), arm_action},
    {const_cast<String>("disarm"), disarm_action},     {const_cast<String>("enter"), enter_action},
    {const_cast<String>("leave"), leave_action},
};

// Xt runs this for the class itself and again for each subclass, superclasses first, so the
// entries copied from the superclass are already resolved. For this class the superclass is
// XmPrimitive, whose record has no arrow part; its own four entries must therefore be real
// procedures and never the inherit markers.
void arrow_class_part_initialize(WidgetClass wc) {
    auto* cls = reinterpret_cast<QlwExtArrowButtonWidgetClass>(wc);
    auto* super = reinterpret_cast<QlwExtArrowButtonWidgetClass>(cls->core_class.superclass);
    if (cls->arrow_class.draw_glyph == QlwInheritArrowDraw) cls->arrow_class.draw_glyph = super->arrow_class.draw_glyph;
    if (cls->arrow_class.activate == QlwInheritArrowAction) cls->arrow_class.activate = super->arrow_class.activate;
    if (cls->arrow_class.arm == QlwInheritArrowAction) cls->arrow_class.arm = super->arrow_class.arm;
    if (cls->arrow_class.disarm == QlwInheritArrowAction) cls->arrow_class.disarm = super->arrow_class.disarm;
}

void check_direction(QlwExtArrowButtonWidget aw) {
    // The field is an unsigned char, so only the upper end needs a test: 11 passes, 12 becomes
    // QlwARROW_UP after a warning. Both creation and set_values come through here, before anything
    // is drawn with the value.
    if (aw->arrow.direction > QlwARROW_MAX_DIRECTION) {
        XmeWarning(reinterpret_cast<Widget>(aw), const_cast<char*>("Invalid Arrow Direction, defaulting to QlwARROW_UP"));
        aw->arrow.direction = QlwARROW_UP;
    }
}

void arrow_initialize(Widget request, Widget new_widget, ArgList, Cardinal*) {
    QlwExtArrowButtonWidget aw = arrow_of(new_widget);
    check_direction(aw);
    // The size asked for, not what the primitive made of a zero size.
    int least = 2 * (aw->primitive.shadow_thickness + aw->primitive.highlight_thickness);
    // With shadow 2 and highlight 2, least is 8: a width of 0 becomes 23, 5 becomes 10 and 30
    // stays. The smallest size, least + 2, leaves a square of 2 pixels, in which arrow_draw shows
    // no glyph.
    if (request->core.width == 0)
        aw->core.width = static_cast<Dimension>(least + 15);
    else if (aw->core.width < least + 2)
        aw->core.width = static_cast<Dimension>(least + 2);
    if (request->core.height == 0)
        aw->core.height = static_cast<Dimension>(least + 15);
    else if (aw->core.height < least + 2)
        aw->core.height = static_cast<Dimension>(least + 2);
    // Kept for arrow_query_geometry, so that later resizes by the parent do not change the size
    // the button asks for.
    aw->arrow.pref_width = aw->core.width;
    aw->arrow.pref_height = aw->core.height;
    // Not a resource, so no default from the table sets it.
    aw->arrow.armed = False;
    make_gc(aw);
}

void arrow_destroy(Widget w) {
    XtReleaseGC(w, arrow_of(w)->arrow.gc);
    XtRemoveAllCallbacks(w, const_cast<String>(QlwNactivate));
    XtRemoveAllCallbacks(w, const_cast<String>(QlwNarm));
    XtRemoveAllCallbacks(w, const_cast<String>(QlwNdisarm));
}

// Nothing to recompute: arrow_draw reads the current width and height each time.
void arrow_resize(Widget) {}

void arrow_expose(Widget w, XEvent*, Region) {
    (*arrow_class_of(w)->arrow_class.draw_glyph)(w);
    // The frame must follow the glyph procedure, since arrow_draw clears the whole window. Both
    // procedures are taken from the widget's class, where the inherit markers have been replaced
    // by Motif's.
    auto* pc = reinterpret_cast<XmPrimitiveWidgetClass>(XtClass(w));
    if (arrow_of(w)->primitive.highlighted)
        (*pc->primitive_class.border_highlight)(w);
    else
        (*pc->primitive_class.border_unhighlight)(w);
}

Boolean arrow_set_values(Widget current, Widget, Widget new_widget, ArgList, Cardinal*) {
    QlwExtArrowButtonWidget old_aw = arrow_of(current);
    QlwExtArrowButtonWidget aw = arrow_of(new_widget);
    check_direction(aw);
    if (aw->primitive.foreground != old_aw->primitive.foreground ||
        aw->core.background_pixel != old_aw->core.background_pixel) {
        // At this point both records hold the same GC. It is released once, and make_gc then
        // overwrites the new record's copy, which would otherwise refer to a GC already given
        // back.
        XtReleaseGC(new_widget, old_aw->arrow.gc);
        make_gc(aw);
    }
    // Returned whatever was changed, so Xt clears a realized widget and sends an expose event; a
    // new direction is shown without being compared here.
    return True;
}

XtGeometryResult arrow_query_geometry(Widget w, XtWidgetGeometry* proposed, XtWidgetGeometry* answer) {
    QlwExtArrowButtonWidget aw = arrow_of(w);
    return answer_preferred_geometry(w, aw->arrow.pref_width, aw->arrow.pref_height, proposed, answer);
}

}  // namespace

// The entries are positional and must keep the order of the record's parts. Maximal exposure
// compression suits arrow_expose, which ignores the region and repaints everything. The keyboard
// reaches the button through arm_and_activate in the primitive part, mouse events through the
// translation table in the core part.
QlwExtArrowButtonClassRec qlwExtArrowButtonClassRec = {
    {
        // core_class
        reinterpret_cast<WidgetClass>(&xmPrimitiveClassRec),  // superclass
        const_cast<String>("QlwExtArrowButton"),              // class_name
        sizeof(QlwExtArrowButtonRec),                         // widget_size
        nullptr,                                              // class_initialize
        arrow_class_part_initialize,                          // class_part_initialize
        False,                                                // class_inited
        arrow_initialize,                                     // initialize
        nullptr,                                              // initialize_hook
        XtInheritRealize,                                     // realize
        arrow_actions,                                        // actions
        XtNumber(arrow_actions),                              // num_actions
        arrow_resources,                                      // resources
        XtNumber(arrow_resources),                            // num_resources
        NULLQUARK,                                            // xrm_class
        True,                                                 // compress_motion
        XtExposeCompressMaximal,                              // compress_exposure
        True,                                                 // compress_enterleave
        False,                                                // visible_interest
        arrow_destroy,                                        // destroy
        arrow_resize,                                         // resize
        arrow_expose,                                         // expose
        arrow_set_values,                                     // set_values
        nullptr,                                              // set_values_hook
        accept_geometry_compromise,                              // set_values_almost
        nullptr,                                              // get_values_hook
        nullptr,                                              // accept_focus
        XtVersion,                                            // version
        nullptr,                                              // callback_private
        arrow_translations,                                   // tm_table
        arrow_query_geometry,                                 // query_geometry
        nullptr,                                              // display_accelerator
        nullptr,                                              // extension
    },
    {
        // primitive_class
        XmInheritBorderHighlight,    // border_highlight
        XmInheritBorderUnhighlight,  // border_unhighlight
        XtInheritTranslations,       // translations
        arm_and_activate,            // arm_and_activate
        nullptr,                     // syn_resources
        0,                           // num_syn_resources
        nullptr,                     // extension
    },
    {
        // arrow_class
        arrow_draw,      // draw_glyph
        arrow_activate,  // activate
        arrow_arm,       // arm
        arrow_disarm,    // disarm
        nullptr,         // extension
    },
};

// Xt initializes the record when the first widget of the class is created, which is when
// arrow_class_part_initialize runs.
WidgetClass qlwExtArrowButtonWidgetClass = reinterpret_cast<WidgetClass>(&qlwExtArrowButtonClassRec);

Widget create_ext_arrow_button(Widget parent, const char* name, ArgList args, Cardinal count) {
    return XtCreateWidget(const_cast<String>(name), qlwExtArrowButtonWidgetClass, parent, args, count);
}
