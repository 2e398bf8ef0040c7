// The HTML view: a scrolled drawing area that lays out and draws an HTML
// text with the markup of html_markup.h, follows links inside the text,
// reports headings and anchors to its owner while it lays the text out, and
// scrolls by scroll bar, keys and calls. Its owner is the help browser.
#pragma once
#include <X11/Intrinsic.h>

#include <cstdint>

#include "dialogs/html_markup.h"

constexpr int HTML_STACK_SIZE = 16;
constexpr int HTML_MARGIN = 8;          // left, right, top and bottom
constexpr int HTML_LIST_INDENT = 20;
constexpr int HTML_BLOCKQUOTE_INDENT = 20;

// Flags of the view.
enum HtmlViewFlag : unsigned {
    HTML_FLAG_IN_LINK = 0x100,
    HTML_FLAG_WARNED = 0x200,        // the warnings of this text are printed
    HTML_FLAG_DRAW_PASS = 0x400,     // a draw pass is running
    HTML_FLAG_COLLECTING = 0x800,    // anchors, headings and link rectangles are recorded
    HTML_FLAG_MARKER_DUE = 0x1000,   // a list item marker at the next line start
    HTML_FLAG_DRAWING = 0x2000,      // drawing, not only measuring
    HTML_FLAG_END_LINE = 0x4000,     // the line ends after this tag
    HTML_FLAG_CHOOSE_FONT = 0x8000,  // the font must be chosen again
};

// The heading record given to the heading callback.
struct HtmlHeading {
    const char* tag;   // "H1" .. "H6"
    const char* text;  // the heading's plain text
};

using HtmlLinkCallback = void (*)(Widget canvas, XtPointer data, const char* target);
using HtmlHeadingCallback = void (*)(Widget canvas, XtPointer data, const HtmlHeading* heading);

// One checkpoint per screenful of the document: where a redraw can start.
struct HtmlCheckpoint {
    int y;
    int depth;
    unsigned flags;
    int position;  // offset in the text
    HtmlStyleEntry stack[HTML_STACK_SIZE];
};

// One rectangle of a link per line it covers, in document coordinates.
struct HtmlLinkRect {
    int x1, y1, x2, y2;
    int target;  // offset of the target in the string pool
};

struct HtmlAnchor {
    int y;
    int name;  // offset in the string pool
};

struct HtmlCachedColor {
    Pixel pixel;
    uint32_t rgb;
};

// An image read once per path; pixmap 0 for a file that could not be read.
struct HtmlImage {
    char* path;
    int width;
    int height;
    Pixmap pixmap;
    Pixmap mask;
};

// Each text once, with an index of offsets sorted by the texts.
struct HtmlStringPool {
    char* text;
    int used;
    int size;
    int* order;
    int count;
    int capacity;
};

// A document colour: its pixel and its RGB, -1 when the owner set it.
struct HtmlDocumentColor {
    Pixel pixel;
    long rgb;
};

// What a layout pass changes as it goes and a measure with kept state puts back.
struct HtmlLayoutState {
    int depth;
    HtmlStyleEntry stack[HTML_STACK_SIZE];
    unsigned flags;
    XFontStruct* font;
    XFontSet font_set;
    bool font_is_set;
    int link_x;
    int link_y;
};

struct HtmlView {
    uint32_t magic;  // tells a view's userData from any other
    Widget scrolled_window;
    Widget scrollbar;
    Widget canvas;
    GC gc;
    GC image_gc;  // made on first use, for images with a mask

    // Colours.
    Pixel default_text;
    Pixel default_background;
    Pixel default_link;
    HtmlDocumentColor document_colors[3];  // text, background, link
    Pixel gc_foreground;
    bool gc_foreground_valid;
    Font gc_font;

    // Geometry.
    int width;
    int height;
    int document_height;
    bool height_known;  // the text was formatted at least once
    int top;            // document y shown at the canvas top
    int top_position;   // text offset of the first line at or below the top (last draw pass)

    // Layout cursor of the line being laid out.
    int x;
    int y;
    int ascent;
    int descent;
    int extra;         // further move down after the line
    int content_end_x; // x after the last text or image of the line
    bool line_content;
    int line_rects;    // link rectangles before this line's
    HtmlLayoutState state;

    // The current link.
    char link_target[HTML_LINK_TARGET_MAX + 1];

    // Fonts.
    Font font_id;
    HtmlFontLevel levels[8];
    char marker[32];  // marker text of the last line that had one

    Cursor hand_cursor;
    Cursor defined_cursor;

    // Tables.
    HtmlCheckpoint* checkpoints;
    int checkpoint_count, checkpoint_capacity;
    HtmlLinkRect* links;
    int link_count, link_capacity;
    HtmlAnchor* anchors;
    int anchor_count, anchor_capacity;
    HtmlCachedColor* colors;
    int color_count, color_capacity;
    XRectangle* exposed;
    int exposed_count, exposed_capacity, exposed_total;
    HtmlImage* images;
    int image_count, image_capacity;
    HtmlStringPool pool;

    HtmlLinkCallback link_callback;
    XtPointer link_data;
    HtmlHeadingCallback heading_callback;
    XtPointer heading_data;

    char* text;  // the view's own copy, NUL-terminated
    int text_length;
    char* base_directory;  // where relative image paths start, or null
};

// One laid-out line, for inspection.
struct HtmlLineInfo {
    int start;  // offsets in the text
    int end;
    int y;
    int height;
    int end_x;
    char marker[32];  // the list marker placed at its start, or empty
};

// Builds the view in the parent: a scrolled window of the given size with the
// drawing area "canvas" and the scroll bar "scrollbar"; returns the scrolled
// window. The view is freed when the canvas is destroyed.
Widget create_html_view(Widget parent, int width, int height);
// The view of a widget (the scrolled window or the canvas), or null.
HtmlView* html_view_of(Widget widget);
// Copies the text in, shows it from the top and lays it out.
void set_html_text(Widget view, const char* text);
// Scrolls to the first anchor of the name (ignoring case): 1, or 0 when none.
int html_go_to_anchor(Widget view, const char* name);
// Scrolls so that the line starting at the text offset is at the top.
void html_scroll_to_offset(Widget view, int offset);
// The text offset of the first line at or below the top, as the last draw
// pass found it; 0 before it and without a view.
int html_top_offset(Widget view);
// While the text is laid out: records the anchor at the current line.
void html_add_anchor(Widget view, const char* name);
void set_html_link_callback(Widget view, HtmlLinkCallback callback, XtPointer data);
void set_html_heading_callback(Widget view, HtmlHeadingCallback callback, XtPointer data);
// Font level 0..7: family, size code and style code.
void set_html_font_level(Widget view, int level, int family, int size, int style);
// Colour 0 text, 1 background, 2 links.
void set_html_color(Widget view, int index, Pixel pixel);
// The folder against which relative image paths are read (null: the
// working directory).
void set_html_base_directory(Widget view, const char* directory);

// Lays the text out again at the canvas width, recording anchors, headings
// and link rectangles.
void format_html_view(HtmlView* view);
// Draws the visible part of the document.
void draw_html_view(HtmlView* view);
// Scrolls so that document y is at the top (within the scroll range).
void scroll_html_to_y(HtmlView* view, int y);
void update_html_scroll_bar(HtmlView* view);
// The lines of the current layout from the text start, at most max of them;
// returns how many there are.
int html_line_breaks(Widget view, HtmlLineInfo* lines, int max);
