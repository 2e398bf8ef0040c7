// QlwNote: a primitive widget showing a multi-line text, one compound
// string per line, inside its margins.
#include "window/widget_geometry.h"
#include "window/NoteP.h"

#include <cstring>

#include <algorithm>

#include "model/qlalloc.h"
#include "window/widget_text.h"

namespace {

// Measures and draws a block of text line by line as a Motif primitive, with Xt driving it through
// the class record at the end. Initialization and set_values take private copies of the font list
// and the text, and destroy frees them. Measuring and drawing both walk the text through
// for_each_line, so size and picture agree on where lines break. A new text, font or margin can
// enlarge the widget and asks for a redisplay; the expose method then draws through the class's
// draw pointer and restores the highlight border. The GC takes its colours when it is made, so a
// colour change needs a new one.
#define NOTE_OFFSET(field) XtOffsetOf(QlwNoteRec, note.field)

// The null defaults of the font list and the value are settled in note_initialize, which loads a
// fixed font for the first and treats the second as no text. Pointers fetched through this table
// still belong to the caller until note_initialize or note_set_values copies them.
XtResource note_resources[] = {
    {const_cast<String>(XmNalignment), const_cast<String>(XmCAlignment), const_cast<String>(XmRAlignment),
     sizeof(unsigned char), NOTE_OFFSET(alignment), const_cast<String>(XtRImmediate),
     reinterpret_cast<XtPointer>(XmALIGNMENT_BEGINNING)},
    {const_cast<String>(XmNfontList), const_cast<String>(XmCFontList), const_cast<String>(XmRFontList),
     sizeof(XmFontList), NOTE_OFFSET(font_list), const_cast<String>(XtRImmediate), nullptr},
    {const_cast<String>(XmNstringDirection), const_cast<String>(XmCStringDirection),
     const_cast<String>(XmRStringDirection), sizeof(unsigned char), NOTE_OFFSET(string_direction),
     const_cast<String>(XtRImmediate), reinterpret_cast<XtPointer>(XmSTRING_DIRECTION_L_TO_R)},
    {const_cast<String>(XmNmarginHeight), const_cast<String>(XmCMarginHeight),
     const_cast<String>(XmRVerticalDimension), sizeof(Dimension), NOTE_OFFSET(margin_height),
     const_cast<String>(XtRImmediate), reinterpret_cast<XtPointer>(4)},
    {const_cast<String>(XmNmarginWidth), const_cast<String>(XmCMarginWidth),
     const_cast<String>(XmRHorizontalDimension), sizeof(Dimension), NOTE_OFFSET(margin_width),
     const_cast<String>(XtRImmediate), reinterpret_cast<XtPointer>(6)},
    {const_cast<String>(XmNvalue), const_cast<String>(XmCValue), const_cast<String>(XmRString), sizeof(char*),
     NOTE_OFFSET(value), const_cast<String>(XtRImmediate), nullptr},
};

// The record holds the margins in pixels. These entries convert them from and to the widget's unit
// type when resources are set or read, so the layout code can add margins to pixel sizes directly.
XmSyntheticResource note_syn_resources[] = {
    {const_cast<String>(XmNmarginHeight), sizeof(Dimension), NOTE_OFFSET(margin_height), XmeFromVerticalPixels,
     XmeToVerticalPixels},
    {const_cast<String>(XmNmarginWidth), sizeof(Dimension), NOTE_OFFSET(margin_width), XmeFromHorizontalPixels,
     XmeToHorizontalPixels},
};

// The action names here are looked up in note_actions, so a renamed action must change in both
// places.
char note_translations[] =
    "<EnterWindow>: enter()\n"
    "<LeaveWindow>: leave()";

QlwNoteWidget note_of(Widget w) { return reinterpret_cast<QlwNoteWidget>(w); }
QlwNoteWidgetClass note_class_of(Widget w) { return reinterpret_cast<QlwNoteWidgetClass>(XtClass(w)); }

// Stands in when no font list was given. The result belongs to the widget, like a copied list, and
// is freed the same way; it is null when the font cannot be loaded, which measuring and drawing
// check for.
XmFontList fixed_font_list(Widget w) {
    XmFontListEntry entry = XmFontListEntryLoad(XtDisplay(w), const_cast<char*>("fixed"), XmFONT_IS_FONT,
                                                const_cast<char*>(XmFONTLIST_DEFAULT_TAG));
    if (!entry) return nullptr;
    XmFontList list = XmFontListAppendEntry(nullptr, entry);
    // Appending copies the entry into the list, so this one has to be freed here or it would leak.
    XmFontListEntryFree(&entry);
    return list;
}

// A GC of the widget's own (XmStringDraw changes its font and clip).
void make_gc(QlwNoteWidget nw) {
    Widget w = reinterpret_cast<Widget>(nw);
    Display* display = XtDisplay(w);
    Screen* screen = XtScreen(w);
    XGCValues values;
    values.foreground = nw->primitive.foreground;
    values.background = nw->core.background_pixel;
    unsigned long mask = GCForeground | GCBackground;
    // A GC works only with drawables of the depth and root it was made for. The root window has
    // the screen's default depth, so it can serve as the model when the widget has that depth too.
    if (w->core.depth == static_cast<Cardinal>(DefaultDepthOfScreen(screen))) {
        nw->note.gc = XCreateGC(display, RootWindowOfScreen(screen), mask, &values);
        return;
    }
    // For another depth, a 1 by 1 pixmap of the right depth is the model. The widget's own window
    // cannot be used, because at initialization it does not exist yet.
    Pixmap scratch = XCreatePixmap(display, RootWindowOfScreen(screen), 1, 1, w->core.depth);
    nw->note.gc = XCreateGC(display, scratch, mask, &values);
    // The GC does not depend on the drawable it was created from, so the pixmap can go at once.
    XFreePixmap(display, scratch);
}

// Calls fn(line, length) for each line of the text; a line break at the
// very start is skipped.
template <typename Fn>
void for_each_line(const char* text, Fn fn) {
    if (!text || !*text) return;
    const char* line = text;
    if (*line == '\n' || *line == '\r') {
        char first = *line++;
        // Two different break characters count as one break. "\r\nabc" therefore starts at abc,
        // while "\n\nabc" loses just the first feed and still yields an empty line before abc.
        if ((*line == '\n' || *line == '\r') && *line != first) ++line;
        // A text that is nothing but one line break has no lines, so fn is not called.
        if (!*line) return;
    }
    while (line) {
        size_t length = 0;
        // The next start is fetched before fn runs; null after the last line ends the loop.
        const char* next = next_note_line(line, &length);
        fn(line, length);
        line = next;
    }
}

// One line of the character set's text as a compound string; an empty line is measured and drawn as a
// blank so that it keeps its height.
XmString line_string(const char* line, size_t length) {
    // The line is not terminated at its length inside the text, so it needs a copy. Two spare
    // bytes leave room for the blank and its terminator even when the length is 0.
    char* copy = static_cast<char*>(QLmalloc(length + 2));
    if (length == 0) {
        copy[0] = ' ';
        copy[1] = '\0';
    } else {
        memcpy(copy, line, length);
        copy[length] = '\0';
    }
    XmString string = compound_string_of(copy);
    QLfree(copy);
    return string;
}

// The widest line and the total height of the lines.
void measure_text(const QlwNotePart& n, int* width, int* height) {
    *width = 0;
    *height = 0;
    // Without a font the result stays 0 by 0, which grow_to_text takes as nothing to fit.
    if (!n.font_list) return;
    // Widths are compared and heights are added up: lines of 40 and 70 pixels, 13 high, give 70 by
    // 26.
    for_each_line(n.value, [&](const char* line, size_t length) {
        XmString string = line_string(line, length);
        Dimension w = 0, h = 0;
        XmStringExtent(n.font_list, string, &w, &h);
        XmStringFree(string);
        *width = std::max(*width, static_cast<int>(w));
        *height += h;
    });
}

// Grows the widget (never shrinks it) to hold the text in its margins.
void grow_to_text(QlwNoteWidget nw) {
    int width = 0, height = 0;
    measure_text(nw->note, &width, &height);
    // Leaves the size alone when nothing was measured, rather than growing the widget to its bare
    // margins.
    if (width == 0 && height == 0) return;
    // With margins of 6 and 4, a text of 70 by 26 needs 82 by 34.
    width += 2 * nw->note.margin_width;
    height += 2 * nw->note.margin_height;
    // The size is written straight into the core record, which is allowed in initialize and
    // set_values, the two callers: Xt acts on the changed size after they return.
    if (width > nw->core.width) nw->core.width = static_cast<Dimension>(width);
    if (height > nw->core.height) nw->core.height = static_cast<Dimension>(height);
}

void note_draw(Widget w) {
    // Before the widget is realized there is no window to draw into.
    if (!XtIsRealized(w)) return;
    QlwNoteWidget nw = note_of(w);
    QlwNotePart& n = nw->note;
    Display* display = XtDisplay(w);
    Window window = XtWindow(w);
    // Zero width and height mean up to the window's edges. False keeps the clear from generating
    // an expose event, which would call this method again.
    XClearArea(display, window, 0, 0, 0, 0, False);
    // Cleared before the font check, so a widget without a font also counts as redrawn.
    n.redraw_needed = False;
    if (!n.font_list) return;
    int y = n.margin_height;
    // Margins wider than the widget would make this negative, and the cast to Dimension would turn
    // that into a huge width.
    int width = std::max(0, static_cast<int>(nw->core.width) - 2 * n.margin_width);
    for_each_line(n.value, [&](const char* line, size_t length) {
        XmString string = line_string(line, length);
        XmStringDraw(display, window, n.font_list, string, n.gc, static_cast<Position>(n.margin_width),
                     static_cast<Position>(y), static_cast<Dimension>(width), n.alignment, n.string_direction,
                     nullptr);
        // The next line starts below this one by its own height, so lines of different heights do
        // not overlap.
        y += XmStringHeight(n.font_list, string);
        XmStringFree(string);
    });
}

// Hands the event on to the primitive's own action by name, so the standard enter behaviour
// applies. XtCallActionProc takes the count by value, while an action receives a pointer to it.
void enter_action(Widget w, XEvent* event, String* params, Cardinal* count) {
    XtCallActionProc(w, const_cast<String>("PrimitiveEnter"), event, params, *count);
}
void leave_action(Widget w, XEvent* event, String* params, Cardinal* count) {
    XtCallActionProc(w, const_cast<String>("PrimitiveLeave"), event, params, *count);
}

XtActionsRec note_actions[] = {
    {const_cast<String>("enter"), enter_action},
    {const_cast<String>("leave"), leave_action},
};

// Runs for this class and again for a subclass, after its superclass is set up, so the superclass
// pointer copied here is already resolved. QlwNote itself names note_draw and so does not read a
// note part from the primitive class, which has none.
void note_class_part_initialize(WidgetClass wc) {
    auto* cls = reinterpret_cast<QlwNoteWidgetClass>(wc);
    auto* super = reinterpret_cast<QlwNoteWidgetClass>(cls->core_class.superclass);
    if (cls->note_class.draw == QlwInheritNoteDraw) cls->note_class.draw = super->note_class.draw;
}

// Xt runs the primitive's initialize first, so colours and highlight thickness are ready here. The
// order inside matters: copies first, then the least size from the font, then growth to the text,
// and last the recorded preferred size.
void note_initialize(Widget request, Widget new_widget, ArgList, Cardinal*) {
    QlwNoteWidget nw = note_of(new_widget);
    QlwNotePart& n = nw->note;
    // The pointer from the resource is the caller's, and note_destroy will free whatever is stored
    // here, so the widget needs its own list.
    n.font_list = n.font_list ? XmFontListCopy(n.font_list) : fixed_font_list(new_widget);
    n.value = n.value ? QLstrdup(n.value) : nullptr;
    n.has_text = n.value && *n.value;

    Dimension w_width = 0, w_height = 0;
    // A capital W serves as the measure of one character; without a font it counts as 0 by 0.
    if (n.font_list) {
        XmString w_string = XmStringCreateLocalized(const_cast<char*>("W"));
        XmStringExtent(n.font_list, w_string, &w_width, &w_height);
        XmStringFree(w_string);
    }
    int highlight = nw->primitive.highlight_thickness;
    // With a W of 9 by 13, margins of 6 and 4 and a highlight of 2, the least width is 9 + 2 * 8 =
    // 25, and the width given when none was asked for is 50.
    int least_width = w_width + 2 * (n.margin_width + highlight);
    // The size asked for, not what the primitive made of a zero size.
    if (request->core.width == 0)
        nw->core.width = static_cast<Dimension>(2 * least_width);
    else if (nw->core.width < least_width)
        nw->core.width = static_cast<Dimension>(least_width);
    // The same figures give a least height of 2 * (2 + 4) + 13 = 25.
    int least_height = 2 * (highlight + n.margin_height) + w_height;
    if (request->core.height == 0 || nw->core.height < least_height) nw->core.height = static_cast<Dimension>(least_height);
    // A text given at creation gets room as a text set later does.
    if (n.has_text) grow_to_text(nw);
    // Taken after the growth, so the size that note_query_geometry offers includes room for a text
    // given at creation.
    n.pref_width = nw->core.width;
    n.pref_height = nw->core.height;
    n.redraw_needed = False;
    make_gc(nw);
}

// Frees what the widget made or copied itself: the GC, the font list and the text. Xt does not
// free resource values of these kinds.
void note_destroy(Widget w) {
    QlwNotePart& n = note_of(w)->note;
    XFreeGC(XtDisplay(w), n.gc);
    if (n.font_list) XmFontListFree(n.font_list);
    QLfree(n.value);
    n.value = nullptr;
}

// Nothing is cached from the size; note_draw reads the current width on each call.
void note_resize(Widget) {}

// Drawing goes through the class record so that a subclass can replace it. The border comes
// afterwards because note_draw clears the whole window, border included.
void note_expose(Widget w, XEvent*, Region) {
    (*note_class_of(w)->note_class.draw)(w);
    auto* pc = reinterpret_cast<XmPrimitiveWidgetClass>(XtClass(w));
    if (note_of(w)->primitive.highlighted)
        (*pc->primitive_class.border_highlight)(w);
    else
        (*pc->primitive_class.border_unhighlight)(w);
}

// Here current is a copy of the record as it was, and new_widget already holds the new values.
// Pointer fields not mentioned in the call are therefore equal in both, and a differing pointer
// means the caller supplied a value.
Boolean note_set_values(Widget current, Widget, Widget new_widget, ArgList, Cardinal*) {
    QlwNoteWidget old_nw = note_of(current);
    QlwNoteWidget nw = note_of(new_widget);
    QlwNotePart& o = old_nw->note;
    QlwNotePart& n = nw->note;
    Boolean redisplay = False;

    // X does not allow windows of zero size, so a zero request keeps the old dimension.
    if (nw->core.width == 0) nw->core.width = old_nw->core.width;
    if (nw->core.height == 0) nw->core.height = old_nw->core.height;

    if (nw->primitive.foreground != old_nw->primitive.foreground ||
        nw->core.background_pixel != old_nw->core.background_pixel) {
        // Both records hold the same GC at this point. It is freed once, and make_gc stores the
        // new one in the live record.
        XFreeGC(XtDisplay(new_widget), o.gc);
        make_gc(nw);
        redisplay = True;
    }
    bool font_changed = n.font_list != o.font_list;
    if (font_changed) {
        n.font_list = n.font_list ? XmFontListCopy(n.font_list) : fixed_font_list(new_widget);
        // The old list is freed after the new one has been copied, and only when the pointer
        // really changed; otherwise the live record would share a freed list.
        if (o.font_list) XmFontListFree(o.font_list);
        redisplay = True;
    }
    bool text_changed = n.value != o.value;
    if (text_changed) {
        // Duplicating before the old text is freed keeps this correct even when the caller passes
        // a pointer into the widget's current value.
        n.value = n.value ? QLstrdup(n.value) : nullptr;
        QLfree(o.value);
        n.has_text = n.value && *n.value;
        redisplay = True;
    }
    // Alignment and direction are left out because they move the text without changing its size.
    if (n.has_text && (text_changed || font_changed || n.margin_width != o.margin_width ||
                       n.margin_height != o.margin_height))
        grow_to_text(nw);
    if (n.alignment != o.alignment || n.string_direction != o.string_direction ||
        n.margin_width != o.margin_width || n.margin_height != o.margin_height)
        redisplay = True;
    if (redisplay) n.redraw_needed = True;
    // True makes Xt clear the window with an exposure, so the drawing happens later in
    // note_expose.
    return redisplay;
}

// Offers the size recorded at creation as the preferred one.
XtGeometryResult note_query_geometry(Widget w, XtWidgetGeometry* proposed, XtWidgetGeometry* answer) {
    QlwNoteWidget nw = note_of(w);
    return answer_preferred_geometry(w, nw->note.pref_width, nw->note.pref_height, proposed, answer);
}

}  // namespace

// Neither argument may be null. "ab\r\ncd" stores 2 and returns the start of cd. In "a\n\nb" the
// second feed equals the first, so it is not swallowed and begins an empty line.
const char* next_note_line(const char* line, size_t* length) {
    size_t n = strcspn(line, "\n\r");
    *length = n;
    const char* p = line + n;
    // The text ends without a break, so this was the last line.
    if (!*p) return nullptr;
    char first = *p++;
    if ((*p == '\n' || *p == '\r') && *p != first) ++p;
    // A break at the very end adds no empty line: "ab\n" has one line.
    return *p ? p : nullptr;
}

// Xt chains initialize, set_values and destroy with the superclass, so the methods here handle
// just the note part. Expose and resize are not chained, which is why note_expose has to draw the
// border itself. Exposures are compressed into one call, matching a draw method that repaints
// everything.
QlwNoteClassRec qlwNoteClassRec = {
    {
        // core_class
        reinterpret_cast<WidgetClass>(&xmPrimitiveClassRec),  // superclass
        const_cast<String>("QlwNote"),                        // class_name
        sizeof(QlwNoteRec),                                   // widget_size
        nullptr,                                              // class_initialize
        note_class_part_initialize,                           // class_part_initialize
        False,                                                // class_inited
        note_initialize,                                      // initialize
        nullptr,                                              // initialize_hook
        XtInheritRealize,                                     // realize
        note_actions,                                         // actions
        XtNumber(note_actions),                               // num_actions
        note_resources,                                       // resources
        XtNumber(note_resources),                             // num_resources
        NULLQUARK,                                            // xrm_class
        True,                                                 // compress_motion
        XtExposeCompressMaximal,                              // compress_exposure
        True,                                                 // compress_enterleave
        False,                                                // visible_interest
        note_destroy,                                         // destroy
        note_resize,                                          // resize
        note_expose,                                          // expose
        note_set_values,                                      // set_values
        nullptr,                                              // set_values_hook
        accept_geometry_compromise,                               // set_values_almost
        nullptr,                                              // get_values_hook
        nullptr,                                              // accept_focus
        XtVersion,                                            // version
        nullptr,                                              // callback_private
        note_translations,                                    // tm_table
        note_query_geometry,                                  // query_geometry
        nullptr,                                              // display_accelerator
        nullptr,                                              // extension
    },
    {
        // primitive_class
        XmInheritBorderHighlight,     // border_highlight
        XmInheritBorderUnhighlight,   // border_unhighlight
        XtInheritTranslations,        // translations
        nullptr,                      // arm_and_activate
        note_syn_resources,           // syn_resources
        XtNumber(note_syn_resources), // num_syn_resources
        nullptr,                      // extension
    },
    {
        // note_class
        note_draw,  // draw
        nullptr,    // extension
    },
};

WidgetClass qlwNoteWidgetClass = reinterpret_cast<WidgetClass>(&qlwNoteClassRec);

Widget create_note_widget(Widget parent, const char* name, ArgList args, Cardinal count) {
    return XtCreateWidget(const_cast<String>(name), qlwNoteWidgetClass, parent, args, count);
}
