/*
 * Lays out HTML text in a Motif drawing area and draws it, without building a tree of the
 * document: the text itself is walked line by line on each pass. Formatting measures the lines and
 * collects link rectangles, anchors, checkpoints and the document height. Drawing starts from a
 * checkpoint at or above the top, measures a line, puts the layout state back and lays the same
 * line out again with drawing on. Both use the same line layout and tag code, steered by flags in
 * the shared layout state. Text and width changes need formatting first, then the scroll bar, then
 * drawing, because each step uses results of the one before.
 */
#include "dialogs/htmlview.h"

#include <X11/keysym.h>
#include <X11/xpm.h>
#include <Xm/DrawingA.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/qlalloc.h"
#include "model/qlstring.h"
#include "window/xcolor.h"
#include "window/xfonts.h"

namespace {

// find_view accepts a widget's user data as a view when this value is found in it; html_destroy
// clears it before the memory is released.
constexpr uint32_t VIEW_MAGIC = 0x48544d4c;  // "HTML"
// Characters gathered before they are measured and drawn. Longer text is split into several runs,
// each starting at the x where the previous one stopped.
constexpr int RUN_MAX = 255;
// Attributes beyond this number are still read, so that the position gets past the tag's '>', but
// they are not stored.
constexpr int MAX_TAG_ATTRIBUTES = 16;
constexpr long MAX_IMAGE_FILE = 16L << 20;  // larger XPM files are not read
constexpr unsigned X_CURSOR_HAND = 60;

// ---- growing tables ----

template <typename T>
void ensure_room(T*& items, int count, int& capacity, int step) {
    // Adds one step of room at most, so it is called before each single append. With a step of 16,
    // an empty table gets 16 places, and the call made at count 16 raises it to 32. The array may
    // move: pointers into it taken earlier must not be used after the call.
    if (count < capacity) return;
    capacity += step;
    items = static_cast<T*>(QLrealloc(items, sizeof(T) * static_cast<size_t>(capacity)));
}

// The offset of the text in the pool, added when it is not there yet.
int pool_add(HtmlStringPool* pool, const char* text) {
    // The order array holds text offsets sorted by the strings they lead to, so equal strings
    // (case matters) are found by halving and stored once. When the search fails, low is the place
    // where the new offset keeps the array sorted.
    int low = 0, high = pool->count - 1;
    while (low <= high) {
        int middle = (low + high) / 2;
        int order = strcmp(text, pool->text + pool->order[middle]);
        if (order == 0) return pool->order[middle];
        if (order < 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    // Counts the terminator, which is stored with the string so that an offset can be used
    // directly as a C string.
    int length = static_cast<int>(strlen(text)) + 1;
    if (pool->used + length > pool->size) {
        // Grows in blocks of 256 bytes. With size 256, used 250 and length 10, four bytes are
        // missing, 4 / 256 + 1 gives one block, and the new size is 512.
        pool->size += ((pool->used + length - pool->size) / 256 + 1) * 256;
        // The pool may move here, which is why links and anchors keep offsets into it and not
        // pointers.
        pool->text = static_cast<char*>(QLrealloc(pool->text, static_cast<size_t>(pool->size)));
    }
    int offset = pool->used;
    memcpy(pool->text + offset, text, static_cast<size_t>(length));
    pool->used += length;
    // Room comes before the shift, because the shift writes one place past the present count.
    ensure_room(pool->order, pool->count, pool->capacity, 64);
    memmove(pool->order + low + 1, pool->order + low, sizeof(int) * static_cast<size_t>(pool->count - low));
    pool->order[low] = offset;
    ++pool->count;
    return offset;
}

// ---- small helpers ----

HtmlStyleEntry& top_entry(HtmlView* v) { return v->state.stack[v->state.depth]; }
// Measuring is simply the absence of the drawing flag; formatting is measuring with the collecting
// flag on top.
bool is_measuring(const HtmlView* v) { return !(v->state.flags & HTML_FLAG_DRAWING); }
bool is_collecting(const HtmlView* v) { return v->state.flags & HTML_FLAG_COLLECTING; }
// Height of the text and images placed so far. The space below the line is kept apart in extra and
// has to be added to get the distance to the next line.
int line_height(const HtmlView* v) { return v->ascent + v->descent; }
bool is_text_white(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
int clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

void print_warning(const char* format, const char* name) {
    printf(format, name);
    fflush(stdout);
}

// Looks in the view's own table first, so a colour is requested from the colormap once per view.
// The table outlives a change of text.
Pixel color_pixel(HtmlView* v, uint32_t rgb) {
    for (int i = 0; i < v->color_count; ++i)
        if (v->colors[i].rgb == rgb) return v->colors[i].pixel;
    Display* display = XtDisplay(v->canvas);
    XColor color = {};
    // X colour channels have 16 bits, so the 8-bit values move to the upper byte: 0xff8000 gives
    // red 0xff00, green 0x8000 and blue 0.
    color.red = static_cast<unsigned short>(((rgb >> 16) & 0xff) << 8);
    color.green = static_cast<unsigned short>(((rgb >> 8) & 0xff) << 8);
    color.blue = static_cast<unsigned short>((rgb & 0xff) << 8);
    color.flags = DoRed | DoGreen | DoBlue;
    // Black stands when the allocation fails, and it is stored in the table like a real result, so
    // the failing request is not repeated.
    Pixel pixel = BlackPixelOfScreen(XtScreen(v->canvas));
    if (alloc_color(display, DefaultColormapOfScreen(XtScreen(v->canvas)), &color)) pixel = color.pixel;
    ensure_room(v->colors, v->color_count, v->color_capacity, 16);
    v->colors[v->color_count++] = {pixel, rgb};
    return pixel;
}

// Index 0 of the document colours is the text, 1 the background and 2 the links.
Pixel link_pixel(const HtmlView* v) { return v->document_colors[2].pixel; }

// ---- fonts and text ----

void select_html_font(HtmlView* v) {
    // Tags only set the choose-font flag; the layout loop calls this before it takes further text.
    // The choice depends on the top style entry, so the flag has to be set whenever the stack or
    // that entry's font values change.
    v->state.flags &= ~HTML_FLAG_CHOOSE_FONT;
    HtmlFontChoice choice = choose_html_font(top_entry(v), v->levels);
    if (needs_font_set(choice.family, choice.style, choice.size)) {
        v->state.font_set = load_font_set(choice.family, choice.style, choice.size);
        v->state.font_is_set = v->state.font_set != nullptr;
    } else {
        v->state.font_is_set = false;
    }
    // Also reached when a font set was wanted but could not be loaded, so that the text still gets
    // a plain font. While a font set is in use the old font pointer stays in the state, and users
    // of it test font_is_set first.
    if (!v->state.font_is_set) v->state.font = load_font(choice.family, choice.style, choice.size);
}

// Characters outside the font's range take no room. The width table starts at the font's first
// character: with a first character of 32, 'A' (65) is entry 33. A font without the table has one
// width for its characters, found in max_bounds.
int char_width(const XFontStruct* font, unsigned char c) {
    if (c < font->min_char_or_byte2 || c > font->max_char_or_byte2) return 0;
    if (!font->per_char) return font->max_bounds.width;
    return font->per_char[c - font->min_char_or_byte2].width;
}

// A font set describes its height as a rectangle relative to the baseline, with a negative y. With
// y -12 and height 15, the ascent is 12 and the descent 3. Without a font both are 0.
void font_extents(const HtmlView* v, int* ascent, int* descent) {
    if (v->state.font_is_set) {
        XFontSetExtents* extents = XExtentsOfFontSet(v->state.font_set);
        *ascent = -extents->max_logical_extent.y;
        *descent = extents->max_logical_extent.height + extents->max_logical_extent.y;
    } else if (v->state.font) {
        *ascent = v->state.font->ascent;
        *descent = v->state.font->descent;
    } else {
        *ascent = *descent = 0;
    }
}

// Must agree with what the drawing calls advance by, since line ends and link rectangles found
// while measuring are used for the drawn text.
int text_width(const HtmlView* v, const char* text, int length) {
    if (v->state.font_is_set) return font_set_escapement(v->state.font_set, text, length);
    if (!v->state.font) return 0;
    int width = 0;
    for (int i = 0; i < length; ++i) width += char_width(v->state.font, static_cast<unsigned char>(text[i]));
    return width;
}

// The y of the view counts from the document's start, so the scroll position is taken off. The
// height includes extra, because a rule is drawn in that space. It relies on the finished height,
// so it is meaningful only after the line has been measured.
bool line_visible(const HtmlView* v) {
    int line_top = v->y - v->top;
    return line_top < v->height && line_top + line_height(v) + v->extra > 0;
}

// Remembers the last pixel sent and skips requests that change nothing. The separate valid flag is
// needed because 0 is a legal pixel value. A foreground set on this GC by another route would make
// the remembered value wrong.
void set_gc_foreground(HtmlView* v, Pixel pixel) {
    if (v->gc_foreground_valid && v->gc_foreground == pixel) return;
    XSetForeground(XtDisplay(v->canvas), v->gc, pixel);
    v->gc_foreground = pixel;
    v->gc_foreground_valid = true;
}

// Inside a link the link colour wins over a colour set by a FONT or BODY tag.
Pixel current_text_pixel(HtmlView* v) {
    const HtmlStyleEntry& entry = top_entry(v);
    return (entry.bits & HTML_IN_LINK) ? link_pixel(v) : entry.color;
}

// A run of characters in the current font at x: measured, drawn while
// drawing and visible, then x moves past it.
void html_text_run(HtmlView* v, const char* text, int length) {
    if (length <= 0) return;
    int width = text_width(v, text, length);
    int ascent = 0, descent = 0;
    font_extents(v, &ascent, &descent);
    // While measuring, this finds the height of the line. While drawing, both values already hold
    // the measured maximum, so runs in different fonts share one baseline.
    if (ascent > v->ascent) v->ascent = ascent;
    if (descent > v->descent) v->descent = descent;
    // Runs beyond the canvas's right edge are not drawn (X coordinates are 16 bits).
    if ((v->state.flags & HTML_FLAG_DRAWING) && line_visible(v) && v->x < v->width) {
        Display* display = XtDisplay(v->canvas);
        Window window = XtWindow(v->canvas);
        set_gc_foreground(v, current_text_pixel(v));
        // With the line at y 100, an ascent of 12 and a scroll position of 80, the baseline is at
        // window row 32.
        int baseline = v->y + v->ascent - v->top;
        if (v->state.font_is_set) {
            draw_font_set_text(display, window, v->state.font_set, v->gc, v->x, baseline, text, length);
        } else if (v->state.font) {
            // The font last given to the GC is remembered, which saves a request for each run in
            // an unchanged font.
            if (v->gc_font != v->state.font->fid) {
                XSetFont(display, v->gc, v->state.font->fid);
                v->gc_font = v->state.font->fid;
            }
            XDrawString(display, window, v->gc, v->x, baseline, text, length);
        }
        uint32_t bits = top_entry(v).bits;
        // The line includes its end pixel, hence width - 1.
        if (bits & HTML_UNDERLINE) XDrawLine(display, window, v->gc, v->x, baseline + 1, v->x + width - 1, baseline + 1);
        if (bits & HTML_STRIKE) {
            // Half the font's height above its lower edge. With baseline 32, ascent 12 and descent
            // 4, the text covers rows 20 to 36 and the stroke is at 32 - 8 + 4 = 28.
            int y = baseline - (ascent + descent) / 2 + descent;
            XDrawLine(display, window, v->gc, v->x, y, v->x + width - 1, y);
        }
    }
    // Done whether or not the run was drawn, so that positions come out the same while measuring
    // and while drawing.
    v->x += width;
}

// ---- links and anchors ----

void begin_link_segment(HtmlView* v) {
    // Links are recorded in the formatting pass alone; a draw pass would add them a second time. A
    // link that spans several lines gets a segment per line: the line layout begins a new one at
    // the start of a line inside a link.
    if (!is_collecting(v)) return;
    v->state.link_x = v->x;
    v->state.link_y = v->y;
}

// Called by the end tag, or by format_html_view when the link is still open at the end of a line.
// Both x values are still without the alignment shift, which finish_line_links adds.
void end_link_segment(HtmlView* v) {
    if (!is_collecting(v)) return;
    int target = pool_add(&v->pool, v->link_target);
    ensure_room(v->links, v->link_count, v->link_capacity, 16);
    // The bottom is set when the line is complete.
    v->links[v->link_count++] = {v->state.link_x, v->state.link_y, v->x, v->state.link_y, target};
}

// The rectangles of the finished line get its bottom and the alignment shift;
// an identical rectangle is not kept twice.
void finish_line_links(HtmlView* v, int shift) {
    // Works in place: kept is never ahead of i, so a rectangle is read before its place is
    // overwritten. Everything below line_rects belongs to earlier lines and is already complete.
    int kept = v->line_rects;
    for (int i = v->line_rects; i < v->link_count; ++i) {
        HtmlLinkRect rect = v->links[i];
        rect.x1 += shift;
        rect.x2 += shift;
        // The space below the line is left out, so a link does not react there: y1 100 with ascent
        // 12 and descent 4 gives y2 116.
        rect.y2 = rect.y1 + line_height(v);
        bool seen = false;
        // Only rectangles with the same top can be equal, and those lie together at the end of the
        // kept ones, so the search stops at the first different y1.
        for (int j = kept - 1; j >= 0 && v->links[j].y1 == rect.y1 && !seen; --j)
            seen = memcmp(&v->links[j], &rect, sizeof rect) == 0;
        if (!seen) v->links[kept++] = rect;
    }
    v->link_count = kept;
}

// Names compare without regard to case, and the first match in document order wins. Returns -1
// when there is none.
int find_anchor(const HtmlView* v, const char* name) {
    for (int i = 0; i < v->anchor_count; ++i)
        if (compare_ignoring_case(v->pool.text + v->anchors[i].name, name) == 0) return i;
    return -1;
}

// Does nothing outside formatting. The anchor gets the y of the line being laid out. A repeated
// name at the same height is dropped; since y does not decrease during formatting, such entries
// are at the end of the table. The same name further down is kept, but find_anchor returns the
// first one.
void record_anchor(HtmlView* v, const char* name) {
    if (!is_collecting(v) || !name) return;
    for (int i = v->anchor_count - 1; i >= 0 && v->anchors[i].y == v->y; --i)
        if (compare_ignoring_case(v->pool.text + v->anchors[i].name, name) == 0) return;
    int offset = pool_add(&v->pool, name);
    ensure_room(v->anchors, v->anchor_count, v->anchor_capacity, 16);
    v->anchors[v->anchor_count++] = {v->y, offset};
}

// ---- images ----

HtmlImage* load_html_image(HtmlView* v, const char* source) {
    // Images are kept by full path for the life of the view, failures included, so a missing file
    // is not opened again on each draw. The pointer returned leads into the table and holds only
    // until the next image is added, as the table may move.
    char path[PATH_MAX];
    // The base directory is put in front of relative names only: "a.xpm" with base "/help" becomes
    // "/help/a.xpm", while "/x/a.xpm" stays as it is.
    int length = source[0] != '/' && v->base_directory && v->base_directory[0]
                     ? snprintf(path, sizeof path, "%s/%s", v->base_directory, source)
                     : snprintf(path, sizeof path, "%s", source);
    // A path cut short would name another file: it gives no image.
    if (length < 0 || static_cast<size_t>(length) >= sizeof path) path[0] = '\0';
    for (int i = 0; i < v->image_count; ++i)
        if (strcmp(v->images[i].path, path) == 0) return &v->images[i];

    ensure_room(v->images, v->image_count, v->image_capacity, 16);
    // The entry counts from here on, with no pixmap and size 0. The early returns below leave it
    // that way, which callers read as "no image".
    HtmlImage* image = &v->images[v->image_count++];
    *image = {QLstrdup(path), 0, 0, 0, 0};
    // Regular files only, opened without waiting, so that a FIFO or a
    // device never blocks the view.
    int fd = path[0] ? open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (fd < 0) return image;
    struct stat status;
    char* buffer = nullptr;
    // Tested on the open descriptor, so the file examined is the one that is read. Empty files are
    // refused as well.
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 && status.st_size <= MAX_IMAGE_FILE) {
        size_t size = static_cast<size_t>(status.st_size);
        buffer = static_cast<char*>(QLmalloc(size + 1));
        size_t got = 0;
        // A read may deliver less than asked for, so it is repeated until the size seen above is
        // reached, the file ends or an error occurs. The terminator then goes after what really
        // arrived, because the XPM parser takes a C string.
        while (got < size) {
            ssize_t n = read(fd, buffer + got, size - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        buffer[got] = '\0';
    }
    close(fd);
    if (!buffer) return image;
    XpmAttributes attributes = {};
    // Allows the library to settle for similar colours, so that an image can still be shown when
    // the colormap has no free cell for an exact one.
    attributes.valuemask = XpmExactColors | XpmCloseness;
    attributes.exactColors = False;
    attributes.closeness = 40000;
    Pixmap pixmap = 0, mask = 0;
    Display* display = XtDisplay(v->canvas);
    int status_code = XpmCreatePixmapFromBuffer(display, RootWindowOfScreen(XtScreen(v->canvas)), buffer, &pixmap,
                                                &mask, &attributes);
    QLfree(buffer);
    // XPM errors are negative; positive codes are warnings about colours, with which a pixmap can
    // still be delivered.
    if (status_code >= XpmSuccess && pixmap) {
        image->pixmap = pixmap;
        image->mask = mask;
        image->width = static_cast<int>(attributes.width);
        image->height = static_cast<int>(attributes.height);
    } else {
        if (pixmap) XFreePixmap(display, pixmap);
        if (mask) XFreePixmap(display, mask);
    }
    XpmFreeAttributes(&attributes);
    return image;
}

// ---- tags ----

struct TagAttribute {
    // An attribute written without "=" has an empty value, so COMPACT alone is stored as a name
    // with "".
    char name[HTML_ATTRIBUTE_MAX + 1];
    char value[HTML_ATTRIBUTE_MAX + 1];
};

struct Tag {
    TagAttribute attributes[MAX_TAG_ATTRIBUTES];
    int count;
    // The first attribute of that name wins, in either case of letters. An attribute without a
    // value gives an empty string, not null, and that difference is what has() relies on.
    const char* find(const char* name) const {
        for (int i = 0; i < count; ++i)
            if (compare_ignoring_case(attributes[i].name, name) == 0) return attributes[i].value;
        return nullptr;
    }
    bool has(const char* name) const { return find(name) != nullptr; }
};

bool is_word_byte(unsigned char c) { return (c >= '0' && c <= '9') || is_letter_char(c); }

// Reads the attributes up to the tag's '>'; returns the position after it
// (or the end of the text).
const char* read_tag_attributes(const char* q, Tag* tag) {
    // Walks the tag as tokens. Words become attribute names, and a word followed by '=' also takes
    // the next token as its value. Other tokens between attributes are skipped, so odd input does
    // not stop the scan before '>' or the end of the text.
    tag->count = 0;
    char token[HTML_ATTRIBUTE_MAX + 1];
    int kind = 0;
    for (;;) {
        q = scan_html_token(q, token, sizeof token, &kind);
        if (kind == HTML_TOKEN_END) return q;
        if (kind == HTML_TOKEN_CHAR && token[0] == '>') return q;
        if (kind != HTML_TOKEN_WORD) continue;
        TagAttribute attribute = {};
        snprintf(attribute.name, sizeof attribute.name, "%s", token);
        char next[HTML_ATTRIBUTE_MAX + 1];
        int next_kind = 0;
        // Looks one token ahead without moving q. When no '=' follows, the token belongs to the
        // next turn of the loop and is read again there.
        const char* after = scan_html_token(q, next, sizeof next, &next_kind);
        if (next_kind == HTML_TOKEN_CHAR && next[0] == '=') {
            q = scan_html_token(after, next, sizeof next, &next_kind);
            // In "<HR SIZE=>" the '>' is the end of the tag and not a value, so the attribute is
            // stored empty and reading stops.
            if (next_kind == HTML_TOKEN_CHAR && next[0] == '>') {
                if (tag->count < MAX_TAG_ATTRIBUTES) tag->attributes[tag->count++] = attribute;
                return q;
            }
            if (next_kind != HTML_TOKEN_END) snprintf(attribute.value, sizeof attribute.value, "%s", next);
            // "#ff0000", "+2" and "-1" come as a character and a word.
            if (next_kind == HTML_TOKEN_CHAR && strchr("#+-", next[0]) && is_word_byte(static_cast<unsigned char>(*q))) {
                q = scan_html_token(q, next, sizeof next, &next_kind);
                size_t used = strlen(attribute.value);
                snprintf(attribute.value + used, sizeof attribute.value - used, "%s", next);
            }
            // The scanner ends a word before '%'. For WIDTH=50% the value so far is "50" and q is
            // at '%'; the sign is added because place_rule looks for it.
            if (next_kind == HTML_TOKEN_WORD && *q == '%') {
                size_t used = strlen(attribute.value);
                // The array was zeroed at the start, so the byte after the added sign is still a
                // terminator; the test keeps that last byte free.
                if (used + 1 < sizeof attribute.value) attribute.value[used] = '%';
                ++q;
            }
        }
        if (tag->count < MAX_TAG_ATTRIBUTES) tag->attributes[tag->count++] = attribute;
    }
}

// Goes by tokens and not by searching for '>', so a '>' inside a quoted value does not end the
// tag.
const char* skip_tag(const char* q) {
    char token[HTML_ATTRIBUTE_MAX + 1];
    int kind = 0;
    for (;;) {
        q = scan_html_token(q, token, sizeof token, &kind);
        if (kind == HTML_TOKEN_END || (kind == HTML_TOKEN_CHAR && token[0] == '>')) return q;
    }
}

// An element code is its table row plus one. Code 0 has no row and has to be excluded before the
// lookup.
bool is_block_element(int element) {
    return element > 0 && (html_elements[element - 1].sets & HTML_BLOCK_BITS) != 0;
}

// The base entry at depth 0 stays, so there is a top entry at every depth. The font is chosen
// again because the entry below may have another size, face or style.
void pop_entry(HtmlView* v) {
    if (v->state.depth > 0) --v->state.depth;
    v->state.flags |= HTML_FLAG_CHOOSE_FONT;
}

// The line ends after this tag; with space the y also moves down by the
// height of the line so far.
void end_line(HtmlView* v, bool with_space) {
    v->state.flags |= HTML_FLAG_END_LINE;
    if (with_space && is_measuring(v)) v->extra += line_height(v);
}

// Without ALIGN the inherited alignment stays. With it, both bits go first, so LEFT and unknown
// words mean left.
void set_alignment(HtmlStyleEntry& entry, const Tag& tag) {
    const char* align = tag.find("ALIGN");
    if (!align) return;
    entry.bits &= ~(HTML_CENTRED | HTML_RIGHT);
    if (compare_ignoring_case(align, "CENTER") == 0) entry.bits |= HTML_CENTRED;
    if (compare_ignoring_case(align, "RIGHT") == 0) entry.bits |= HTML_RIGHT;
}

// Changes the entry of the list itself; items find these values later through nearest_list_entry.
void set_list_attributes(HtmlStyleEntry& entry, int element, const Tag& tag) {
    if (tag.has("COMPACT")) entry.bits |= HTML_COMPACT;
    if (tag.has("EXPLODED")) entry.bits |= HTML_EXPLODED;
    if (element == HTML_UL_TAG && tag.has("PLAIN")) entry.marker = 4;
    // One less than START, because place_list_marker counts up before it writes: START=5 stores 4
    // and the first item shows 5. The subtraction is done in 64 bits, so the smallest int does not
    // overflow.
    if (const char* start = tag.find("START")) entry.counter = static_cast<int64_t>(parse_html_number(start)) - 1;
    if (const char* type = tag.find("TYPE")) {
        // TYPE replaces an earlier choice, also one made by PLAIN; a word not known here gives
        // type 0.
        entry.marker = 0;
        if (element == HTML_UL_TAG) {
            if (compare_ignoring_case(type, "SQUARE") == 0) entry.marker = 1;
            else if (compare_ignoring_case(type, "CIRCLE") == 0) entry.marker = 2;
            else if (compare_ignoring_case(type, "TRIANGLE") == 0) entry.marker = 3;
            else if (compare_ignoring_case(type, "PLAIN") == 0) entry.marker = 4;
        } else if (element == HTML_OL_TAG) {
            // Case matters here, unlike for the bullet names, since it tells "a" from "A" and "i"
            // from "I".
            if (strcmp(type, "a") == 0) entry.marker = 1;
            else if (strcmp(type, "A") == 0) entry.marker = 2;
            else if (strcmp(type, "i") == 0) entry.marker = 3;
            else if (strcmp(type, "I") == 0) entry.marker = 4;
        }
    }
}

// Works on the entry pushed for this tag, so the former size, colour and face return when that
// entry is popped.
void set_font_attributes(HtmlView* v, HtmlStyleEntry& entry, const Tag& tag) {
    if (const char* size = tag.find("SIZE")) {
        int n = parse_html_number(size);
        if (size[0] == '+' || size[0] == '-') {
            // Relative steps stay within the signed range of the step.
            long step = static_cast<long>(entry.size_step) + n;
            // Nested relative sizes add up and stop at the ends of the range: a step of 5 followed
            // by "+4" gives 9 and is stored as 7.
            entry.size_step = static_cast<int8_t>(step < -8 ? -8 : step > 7 ? 7 : step);
        } else {
            // The field now holds the size itself; the bit tells choose_html_font not to add it to
            // the level's size.
            entry.size_step = static_cast<int8_t>(clamp(n, 1, 6));
            entry.bits |= HTML_FIXED_SIZE;
        }
    }
    if (const char* color = tag.find("COLOR")) entry.color = color_pixel(v, parse_html_color(color));
    if (const char* face = tag.find("FACE")) entry.face = static_cast<int8_t>(find_html_face(face));
}

// The document colours are taken while the text is formatted; the draw
// passes only give the entry its text colour again.
void set_body_colors(HtmlView* v, const Tag& tag) {
    if (const char* text = tag.find("TEXT")) {
        uint32_t rgb = parse_html_color(text);
        Pixel pixel = color_pixel(v, rgb);
        // Lines that follow take their text colour from the style entry; this copy is what
        // reset_state gives to the base entry when a later pass starts from the beginning.
        if (is_collecting(v)) v->document_colors[0] = {pixel, static_cast<long>(rgb)};
        top_entry(v).color = pixel;
    }
    if (!is_collecting(v)) return;
    if (const char* link = tag.find("LINK")) {
        uint32_t rgb = parse_html_color(link);
        v->document_colors[2] = {color_pixel(v, rgb), static_cast<long>(rgb)};
    }
    if (const char* background = tag.find("BGCOLOR")) {
        uint32_t rgb = parse_html_color(background);
        // Reaches the canvas at the end of format_html_view and not here.
        v->document_colors[1] = {color_pixel(v, rgb), static_cast<long>(rgb)};
    }
}

// Rule: on a line of its own, the current font's height plus SIZE rows.
void place_rule(HtmlView* v, const Tag& tag) {
    // Called only for a line that has no content yet: process_html_tag sends a rule after text to
    // the next line. A missing, zero or negative SIZE gives one row, and 100 is the most.
    int size = tag.has("SIZE") ? parse_html_number(tag.find("SIZE")) : 1;
    if (size < 1) size = 1;
    if (size > 100) size = 100;
    int available = v->width - 2 * HTML_MARGIN;
    int rule = available;
    if (const char* width = tag.find("WIDTH")) {
        int n = parse_html_number(width);
        // A percentage is taken of the room between the margins: 50% of 600 pixels is 300. It is
        // limited to 0..100 and multiplied as a long; a plain number is pixels.
        rule = strchr(width, '%') ? static_cast<int>(static_cast<long>(available) * clamp(n, 0, 100) / 100) : n;
    }
    if (rule < 0) rule = 0;
    // In a view narrower than its margins the room is negative, and the rule with it. The end > x
    // test further down then draws nothing.
    if (rule > available) rule = available;
    int ascent = 0, descent = 0;
    font_extents(v, &ascent, &descent);
    if (is_measuring(v)) {
        if (ascent > v->ascent) v->ascent = ascent;
        if (descent > v->descent) v->descent = descent;
        // The thickness goes into the space below the text height. That space is counted by the
        // line's height and by line_visible, so the next line starts below the bar.
        v->extra += size;
    } else if (line_visible(v)) {
        const char* align = tag.find("ALIGN");
        int x;
        if (align && compare_ignoring_case(align, "LEFT") == 0)
            x = HTML_MARGIN;
        else if (align && compare_ignoring_case(align, "RIGHT") == 0)
            x = v->width - rule - HTML_MARGIN;
        else
            x = (v->width - rule - HTML_MARGIN - HTML_MARGIN) / 2 + HTML_MARGIN;
        // The bar is kept between the margins at both ends whatever the alignment produced.
        if (x < HTML_MARGIN) x = HTML_MARGIN;
        int end = x + rule;
        if (end > v->width - HTML_MARGIN) end = v->width - HTML_MARGIN;
        if (end > x) {
            set_gc_foreground(v, top_entry(v).color);
            XFillRectangle(XtDisplay(v->canvas), XtWindow(v->canvas), v->gc, x, v->y + v->ascent - v->top,
                           static_cast<unsigned>(end - x), static_cast<unsigned>(size));
        }
    }
    v->x = HTML_MARGIN + top_entry(v).indent;
    end_line(v, false);
}

// Image: returns false when it must start the next line instead.
bool place_image(HtmlView* v, const Tag& tag) {
    // Returning true means the tag is done with, also when there is nothing to show. False makes
    // the layout end the line and meet the same tag again on the next one, so nothing may be
    // changed before that return.
    const char* source = tag.find("SRC");
    if (!source || !*source) return true;
    HtmlImage* image = load_html_image(v, source);
    if (!image->pixmap) return true;
    int available = v->width - 2 * HTML_MARGIN - top_entry(v).indent;
    bool too_wide = image->width > available;
    // An empty line takes even an image that is too wide. Without the content test the tag would
    // be put off from line to line without end.
    if (too_wide && v->line_content) return false;
    const char* align = tag.find("ALIGN");
    int mode = 0;  // top
    if (align && compare_ignoring_case(align, "CENTER") == 0) mode = 1;
    if (align && compare_ignoring_case(align, "BOTTOM") == 0) mode = 2;
    if (is_measuring(v)) {
        // The line grows to the image's height: above the baseline for mode 0, below it for mode
        // 2, and on both sides for mode 1. A 41-pixel image in a 16-pixel line lacks 25 rows: 12
        // go above and 13 below.
        int missing = image->height - line_height(v);
        if (missing > 0) {
            if (mode == 0) v->ascent += missing;
            else if (mode == 2) v->descent += missing;
            else {
                v->ascent += missing / 2;
                v->descent += missing - missing / 2;
            }
        }
    } else if (line_visible(v) && v->x < v->width) {
        int y = v->y - v->top;
        // Rows left over when other content made the line taller than the image. Mode 0 stays at
        // the top, mode 1 takes half of them and mode 2 goes to the bottom.
        int room = line_height(v) - image->height;
        if (mode == 1) y += room / 2;
        if (mode == 2) y += room;
        Display* display = XtDisplay(v->canvas);
        Window window = XtWindow(v->canvas);
        if (image->mask) {
            // Masked images have their own GC, made on first use, because setting their clip mask
            // on the main GC would destroy the clip region that html_expose put there.
            if (!v->image_gc) v->image_gc = XCreateGC(display, window, 0, nullptr);
            XSetClipMask(display, v->image_gc, image->mask);
            XSetClipOrigin(display, v->image_gc, v->x, y);
            XCopyArea(display, image->pixmap, window, v->image_gc, 0, 0, static_cast<unsigned>(image->width),
                      static_cast<unsigned>(image->height), v->x, y);
        } else {
            XCopyArea(display, image->pixmap, window, v->gc, 0, 0, static_cast<unsigned>(image->width),
                      static_cast<unsigned>(image->height), v->x, y);
        }
    }
    v->x += image->width;
    // The alignment shift is worked out from this end, so an image is centred or moved right like
    // text.
    v->content_end_x = v->x;
    v->line_content = true;
    // An image wider than the view stands alone on its line.
    if (too_wide) end_line(v, false);
    return true;
}

// The bit on the style entry colours the text and is inherited by elements opened inside the link.
// The flag in the state is for the end tag, which runs after the entry has been popped.
void start_link(HtmlView* v, const char* target) {
    snprintf(v->link_target, sizeof v->link_target, "%s", target);
    v->state.flags |= HTML_FLAG_IN_LINK;
    top_entry(v).bits |= HTML_IN_LINK;
    begin_link_segment(v);
}

// For an element that sets style bits the top entry is the copy just pushed, so changes made here
// vanish with its end tag. For other elements it is the entry of the enclosing element, and
// changes last as long as that one.
void run_start_action(HtmlView* v, int element, const Tag& tag, const char* text_after) {
    HtmlStyleEntry& entry = top_entry(v);
    switch (element) {
    case HTML_H1: case HTML_H2: case HTML_H3: case HTML_H4: case HTML_H5: case HTML_H6: {
        end_line(v, true);
        set_alignment(entry, tag);
        // The six heading codes follow each other, so H1 gives level 1 and H6 level 6.
        entry.level = static_cast<int8_t>(element - HTML_H1 + 1);
        // Reported while collecting only, so drawing does not repeat the headings, though a new
        // formatting does. The text is in a local buffer: the callback has to copy what it wants
        // to keep. It may call html_add_anchor, which works during this pass.
        if (is_collecting(v) && v->heading_callback) {
            char text[HTML_HEADING_TEXT_MAX + 1];
            heading_plain_text(text_after, text);
            HtmlHeading heading = {html_elements[element - 1].name, text};
            v->heading_callback(v->canvas, v->heading_data, &heading);
        }
        break;
    }
    case HTML_P:
        end_line(v, true);
        set_alignment(entry, tag);
        break;
    case HTML_BLOCKQUOTE_TAG:
        end_line(v, true);
        set_alignment(entry, tag);
        entry.indent += HTML_BLOCKQUOTE_INDENT;
        break;
    case HTML_BR: case HTML_PRE_TAG: case HTML_LIT_TAG:
        end_line(v, false);
        break;
    case HTML_LI: {
        // A P opened directly inside a list and not closed ends with the next item: in
        // "<UL><LI><P>one<LI>two" the P is popped here. The list then is the top entry again, and
        // its COMPACT bit decides about the blank space.
        int d = v->state.depth;
        if (d >= 2 && v->state.stack[d].element == HTML_P &&
            (v->state.stack[d - 1].bits & (HTML_UL | HTML_OL | HTML_MENU)) &&
            (v->state.stack[d - 1].element == HTML_UL_TAG || v->state.stack[d - 1].element == HTML_OL_TAG ||
             v->state.stack[d - 1].element == HTML_MENU_TAG))
            pop_entry(v);
        if (!(top_entry(v).bits & HTML_COMPACT) && is_measuring(v)) v->extra += line_height(v);
        end_line(v, false);
        // The tag ends the present line, so the marker has to wait; layout_html_line places it at
        // the start of the next one.
        v->state.flags |= HTML_FLAG_MARKER_DUE;
        break;
    }
    case HTML_MENU_TAG:
        entry.indent += HTML_LIST_INDENT;
        end_line(v, true);
        break;
    case HTML_UL_TAG: case HTML_OL_TAG: case HTML_DL_TAG:
        set_list_attributes(entry, element, tag);
        entry.indent += HTML_LIST_INDENT;
        end_line(v, true);
        break;
    case HTML_DT:
        // An EXPLODED list gets space before a term only after a description has been seen, so
        // there is none before the first term or between terms in a row.
        if ((entry.bits & HTML_EXPLODED) && (entry.bits & HTML_DD_SEEN) && is_measuring(v)) v->extra += line_height(v);
        entry.bits &= ~HTML_DD_SEEN;
        end_line(v, false);
        v->state.flags |= HTML_FLAG_MARKER_DUE;
        break;
    case HTML_DD:
        entry.bits |= HTML_DD_SEEN;
        // In a COMPACT list the description goes on in the line of its term.
        if (!(entry.bits & HTML_COMPACT)) end_line(v, false);
        break;
    case HTML_A:
        if (const char* href = tag.find("HREF")) start_link(v, href);
        if (const char* name = tag.find("NAME")) record_anchor(v, name);
        break;
    case HTML_BIG:
        if (entry.size_step < 6) ++entry.size_step;
        break;
    case HTML_SMALL:
        // Counts down to size 1 when the field holds a size, and to -7 when it holds a relative
        // step.
        if (entry.size_step > ((entry.bits & HTML_FIXED_SIZE) ? 1 : -7)) --entry.size_step;
        break;
    case HTML_FONT:
        set_font_attributes(v, entry, tag);
        break;
    case HTML_BODY_TAG:
        set_body_colors(v, tag);
        break;
    default:
        break;
    }
}

// Runs after the element's entry was popped, so the element has to come as an argument and its
// style bits can no longer be read from the stack.
void run_end_action(HtmlView* v, int element) {
    switch (element) {
    case HTML_H1: case HTML_H2: case HTML_H3: case HTML_H4: case HTML_H5: case HTML_H6:
    case HTML_P: case HTML_BLOCKQUOTE_TAG: case HTML_MENU_TAG: case HTML_UL_TAG: case HTML_OL_TAG: case HTML_DL_TAG:
        end_line(v, true);
        break;
    case HTML_PRE_TAG: case HTML_LIT_TAG:
        end_line(v, false);
        break;
    case HTML_A:
        // Tells a link from an anchor that has only a NAME, which has no rectangle to finish.
        if (v->state.flags & HTML_FLAG_IN_LINK) {
            end_link_segment(v);
            v->state.flags &= ~HTML_FLAG_IN_LINK;
        }
        break;
    default:
        break;
    }
}

// Processes the tag at p ('<') and returns the position after it; returns
// p itself when the tag must start the next line (the line has content).
const char* process_html_tag(HtmlView* v, const char* p) {
    const char* end_of_text = v->text + v->text_length;
    if (strncmp(p, "<!--", 4) == 0) {
        // A comment runs to the first '>' after the next "--". If either is missing, the rest of
        // the text is taken as comment.
        const char* dashes = strstr(p + 4, "--");
        if (!dashes) return end_of_text;
        const char* close = strchr(dashes + 2, '>');
        return close ? close + 1 : end_of_text;
    }
    const char* q = p + 1;
    bool end_tag = *q == '/';
    if (end_tag) ++q;
    char name[HTML_TAG_NAME_MAX + 1];
    int n = 0;
    // A name longer than the buffer is cut, but its remaining characters are still stepped over.
    for (; *q && *q != '>' && !is_blank_char(static_cast<unsigned char>(*q)); ++q)
        if (n < HTML_TAG_NAME_MAX) name[n++] = *q;
    name[n] = '\0';
    int element = find_html_element(name);
    // An unknown tag vanishes with its attributes, while the text after it is shown as usual.
    if (!element) return skip_tag(q);

    if (end_tag) {
        int d = v->state.depth;
        if (v->state.stack[d].element == element) {
            // The end tag of a block also closes a P left open directly inside it: "</UL>" after
            // "<UL><P>text" pops both entries.
            pop_entry(v);
        } else if (is_block_element(element) && d >= 2 && v->state.stack[d].element == HTML_P &&
                   v->state.stack[d - 1].element == element) {
            pop_entry(v);
            pop_entry(v);
        } else {
            // An end tag without its start changes nothing on the stack. It is reported during the
            // first formatting of a text; format_html_view then sets the flag, so a resize does
            // not report it again.
            if (is_collecting(v) && !(v->state.flags & HTML_FLAG_WARNED)) {
                char lower[HTML_TAG_NAME_MAX + 1];
                html_element_lower_name(element, lower, sizeof lower);
                print_warning("Warning -- end (%s) found without beginning\n", lower);
            }
            return skip_tag(q);
        }
        run_end_action(v, element);
        return skip_tag(q);
    }

    // Rules and images that need a line of their own wait for the next one.
    Tag tag;
    const char* after = read_tag_attributes(q, &tag);
    // Tested before the stack is touched, because the same tag is processed from its beginning on
    // the next line.
    if (element == HTML_HR && v->line_content) return p;

    const HtmlElement& definition = html_elements[element - 1];
    if (definition.sets) {
        // P needs no end tag: in "<P>one<P>two" the second one closes the first, so paragraphs do
        // not nest.
        if (is_block_element(element) && top_entry(v).element == HTML_P) pop_entry(v);
        // A start tag beyond the stack's room is ignored altogether.
        if (v->state.depth + 1 >= HTML_STACK_SIZE) return after;
        // A copy of the parent, so indent, colour, font values and marker are inherited. The
        // counter starts anew, which lets a nested list number from 1 while the outer one keeps
        // its count.
        HtmlStyleEntry child = top_entry(v);
        child.element = element;
        child.counter = 0;
        // Clearing comes first, so a bit named in both columns of the table ends up set.
        child.bits = (child.bits & ~definition.clears) | definition.sets;
        v->state.stack[++v->state.depth] = child;
        v->state.flags |= HTML_FLAG_CHOOSE_FONT;
    }
    if (element == HTML_HR) {
        place_rule(v, tag);
        return after;
    }
    if (element == HTML_IMG) return place_image(v, tag) ? after : p;
    run_start_action(v, element, tag, after);
    return after;
}

// ---- line layout ----

HtmlStyleEntry* nearest_list_entry(HtmlView* v) {
    // The list may lie below other entries, such as an open P or B, so the stack is searched
    // downwards. The base entry is left out because no element pushed it.
    for (int d = v->state.depth; d > 0; --d) {
        int e = v->state.stack[d].element;
        if (e == HTML_UL_TAG || e == HTML_OL_TAG || e == HTML_DL_TAG || e == HTML_MENU_TAG) return &v->state.stack[d];
    }
    return nullptr;
}

// Works only while drawing, when the line's final height is known; the bullet does not move x, so
// measuring loses nothing by leaving it out. Type 4 has no bullet.
void draw_bullet(HtmlView* v, int type) {
    if (!(v->state.flags & HTML_FLAG_DRAWING) || !line_visible(v) || type == 4) return;
    Display* display = XtDisplay(v->canvas);
    Window window = XtWindow(v->canvas);
    set_gc_foreground(v, current_text_pixel(v));
    int size = line_height(v) / 2;
    if (size < 1) return;
    int left = v->x - 15;
    int baseline = v->y + v->ascent - v->top;
    unsigned d = static_cast<unsigned>(size);
    switch (type) {
    case 1:
        XFillRectangle(display, window, v->gc, left, baseline - size, d, d);
        break;
    case 2:
        // X measures angles in 64ths of a degree, so this is a full circle.
        XDrawArc(display, window, v->gc, left, baseline - size, d, d, 0, 360 * 64);
        break;
    case 3: {
        int half = line_height(v) / 3;
        XPoint points[3] = {{static_cast<short>(left), static_cast<short>(baseline - size)},
                            {static_cast<short>(left - half), static_cast<short>(baseline)},
                            {static_cast<short>(left + half), static_cast<short>(baseline)}};
        XFillPolygon(display, window, v->gc, points, 3, Convex, CoordModeOrigin);
        break;
    }
    default:
        XFillArc(display, window, v->gc, left, baseline - size, d, d, 0, 360 * 64);
        break;
    }
}

// Runs while measuring and again while drawing. That does not count an item twice, because
// draw_html_view puts back the state, counters included, between the two. MENU entries get no
// marker.
void place_list_marker(HtmlView* v, int x_offset) {
    HtmlStyleEntry* list = nearest_list_entry(v);
    if (!list) return;
    int indent = top_entry(v).indent;
    if (list->element == HTML_OL_TAG) {
        ++list->counter;
        format_list_marker(list->marker, list->counter, v->marker, sizeof v->marker);
        int start = v->x;
        // The number starts half a list indent to the left of the item's text.
        v->x = x_offset + HTML_MARGIN + indent - HTML_LIST_INDENT / 2;
        html_text_run(v, v->marker, static_cast<int>(strlen(v->marker)));
        // A short number leaves the text where it was; a number that reaches past that point
        // pushes the text to the right.
        if (v->x < start) v->x = start;
    } else if (list->element == HTML_DL_TAG) {
        // A term goes back by a whole list indent and so stands to the left of its descriptions.
        v->x = x_offset + HTML_MARGIN + indent - HTML_LIST_INDENT;
    } else if (list->element == HTML_UL_TAG) {
        // Written while measuring too, so that html_line_breaks can report the marker of a line.
        snprintf(v->marker, sizeof v->marker, "bullet %d", list->marker);
        draw_bullet(v, list->marker);
    }
}

// Lays out one line from p and returns where the next line starts. While
// measuring, the line's end is decided here; while drawing, the line stops
// at limit, the end found by measuring.
const char* layout_html_line(HtmlView* v, const char* p, const char* limit, int x_offset) {
    // Characters gather in a run that is measured when the font, a word or the buffer ends. A word
    // that passes the right limit is taken back and its start is returned as the start of the next
    // line. Tags are processed on the way and change the style stack at once.
    const bool measuring = is_measuring(v);
    v->x = x_offset + HTML_MARGIN + top_entry(v).indent;
    // Kept as they are while drawing: the baseline, bullet size and image positions need the
    // height found by measuring the same line.
    if (measuring) {
        v->ascent = v->descent = 0;
        v->extra = 0;
    }
    v->line_content = false;
    v->content_end_x = v->x;
    v->marker[0] = '\0';
    // Comes before the marker, whose text is measured in the current font.
    if (v->state.flags & HTML_FLAG_CHOOSE_FONT) select_html_font(v);
    // A link left open by the line before starts a new rectangle here.
    if (top_entry(v).bits & HTML_IN_LINK) begin_link_segment(v);
    if (v->state.flags & HTML_FLAG_MARKER_DUE) {
        v->state.flags &= ~HTML_FLAG_MARKER_DUE;
        place_list_marker(v, x_offset);
    }
    const int right_limit = v->width - HTML_MARGIN;

    char run[RUN_MAX + 1];
    int run_length = 0;
    // Until this runs, the x of the view does not include the characters still in the buffer, so
    // it is called before x is saved or compared.
    auto flush = [&] {
        if (run_length) html_text_run(v, run, run_length);
        run_length = 0;
    };
    auto add = [&](char c) {
        if (run_length == RUN_MAX) flush();
        run[run_length++] = c;
    };

    // The word being placed: where it starts, and the line as it was before it.
    const char* word_start = nullptr;
    // The state put back when the word has to move: without the ascent and descent, a tall word
    // would leave its height in a line it is no longer part of.
    int word_x = 0, word_ascent = 0, word_descent = 0;
    bool content_before_word = false;
    bool after_blank = true;
    char last_char = 0;
    // A word that runs past the right limit moves to the next line, unless it
    // is the line's first.
    auto word_overflows = [&] {
        // With the limit at 490, a word from 450 to 510 sets x back to 450 and is laid out again
        // on the next line. A line's first word stays even when too wide, since moving it would
        // never end.
        if (!measuring || !word_start || !content_before_word || v->x <= right_limit) return false;
        if (top_entry(v).bits & HTML_PREFORMATTED_BITS) return false;
        v->x = word_x;
        v->ascent = word_ascent;
        v->descent = word_descent;
        return true;
    };

    for (;;) {
        // While drawing, the measured end decides where to stop, and no wrapping is worked out a
        // second time.
        if (!*p || (limit && p >= limit)) break;
        if (v->state.flags & HTML_FLAG_CHOOSE_FONT) {
            flush();
            select_html_font(v);
        }
        // Looked up on each turn because a tag may have opened or closed preformatted text within
        // the line.
        const bool pre = top_entry(v).bits & HTML_PREFORMATTED_BITS;
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '<') {
            flush();
            if (word_start) v->content_end_x = v->x;
            if (word_overflows()) return word_start;
            // The line is already too long, for instance through an overlong first word or an
            // image. It ends before this tag, which is then processed as part of the next line.
            if (measuring && !pre && v->x > right_limit && v->line_content) return p;
            const char* after = process_html_tag(v, p);
            if (after == p) return p;  // a rule or an image on the next line
            p = after;
            // A word must not reach back over a tag: returning to a start before it would process
            // the tag twice on a stack it has already changed.
            word_start = nullptr;
            if (v->state.flags & HTML_FLAG_END_LINE) {
                v->state.flags &= ~HTML_FLAG_END_LINE;
                break;
            }
            continue;
        }
        const char* next = p + 1;
        int ch = c == '&' ? decode_entity(p, &next) : c;
        if (pre) {
            // Compares the byte in the text, so only a real newline ends a preformatted line; a
            // character reference does not.
            if (c == '\n') {
                p = next;
                break;
            }
            if (ch >= 0) {
                // A tab becomes a single blank; there are no tab stops.
                if (is_text_white(c)) add(' ');
                else add(static_cast<char>(ch));
                v->line_content = true;
            }
            p = next;
            continue;
        }
        // Tests the byte in the text and not the decoded character. A blank written as a reference
        // therefore counts as part of a word: it does not merge with others and the line does not
        // break at it.
        if (is_text_white(c)) {
            p = next;
            // Drops blanks at the start of a line and all but the first of several in a row.
            if (!v->line_content || after_blank) continue;
            flush();
            if (word_start) v->content_end_x = v->x;
            if (word_overflows()) return word_start;
            word_start = nullptr;
            add(' ');
            // The end of a sentence gets two blanks, so "End. Next" is spaced wider than "a b".
            // last_char is set by now, as after_blank turns false only together with it; strchr
            // would find a zero byte at the string's terminator.
            if (strchr(".!?:;", last_char)) add(' ');
            after_blank = true;
            continue;
        }
        if (ch < 0) {  // a character reference that stands for nothing
            p = next;
            continue;
        }
        if (!word_start) {
            // Places the pending blank first, so that word_x is where the word itself begins.
            flush();
            word_start = p;
            word_x = v->x;
            word_ascent = v->ascent;
            word_descent = v->descent;
            // Has to be read before line_content is set for this word, otherwise a first word
            // would look like one that can move.
            content_before_word = v->line_content;
        }
        add(static_cast<char>(ch));
        v->line_content = true;
        after_blank = false;
        last_char = static_cast<char>(ch);
        p = next;
    }
    flush();
    // A word still open at the end of the text has no blank or tag after it to trigger the wrap
    // test, so it is tested here. A drawn line that stopped at its limit was tested while
    // measuring.
    if (word_start && (!limit || p < limit || !*p)) {
        if (word_overflows()) return word_start;
        v->content_end_x = v->x;
    }
    return p;
}

// Copies the whole layout state with its style stack, so tags processed in between can be undone
// in one step.
void save_state(const HtmlView* v, HtmlLayoutState* saved) { *saved = v->state; }

void restore_state(HtmlView* v, const HtmlLayoutState& saved) { v->state = saved; }

// Leaves the collecting, drawing and warned flags alone, which belong to the pass and not to the
// position. The base entry gets the document's text colour, so this colour must be set before a
// pass starts.
void reset_state(HtmlView* v) {
    v->state.depth = 0;
    HtmlStyleEntry& base = v->state.stack[0];
    base = {};
    base.color = v->document_colors[0].pixel;
    v->state.flags &= ~(HTML_FLAG_MARKER_DUE | HTML_FLAG_IN_LINK | HTML_FLAG_END_LINE);
    v->state.flags |= HTML_FLAG_CHOOSE_FONT;
}

// The alignment shift of a line from the entry it starts with.
int alignment_shift(const HtmlView* v, uint32_t bits, int line_end_x) {
    // With the right limit at 500 and a line ending at 300, a centred line moves by 100 and a
    // right-aligned one by 199.
    if (bits & HTML_CENTRED) return (v->width - HTML_MARGIN - line_end_x) / 2;
    if (bits & HTML_RIGHT) return v->width - HTML_MARGIN - line_end_x - 1;
    return 0;
}

// Measures a line from p in the current state; with keep the state is put
// back afterwards.
const char* measure_html_line(HtmlView* v, const char* p, bool keep) {
    // Without keep, the state afterwards is the one at the start of the next line, so calls in a
    // row walk through the text. The caller adds line height and extra to y.
    HtmlLayoutState saved;
    if (keep) save_state(v, &saved);
    v->state.flags &= ~HTML_FLAG_DRAWING;
    const char* end = layout_html_line(v, p, nullptr, 0);
    if (end == p && *p) ++end;  // never happens; a guard against a line that takes nothing
    if (keep) restore_state(v, saved);
    return end;
}

// Taken at the start of a line, where no run or word is pending, so position, y, stack and two
// flags are enough to go on from there. The link target is not kept: it is used only while
// collecting, and that pass begins at the text's start.
void take_checkpoint(HtmlView* v, const char* p) {
    ensure_room(v->checkpoints, v->checkpoint_count, v->checkpoint_capacity, 16);
    HtmlCheckpoint& point = v->checkpoints[v->checkpoint_count++];
    point.y = v->y;
    point.depth = v->state.depth;
    point.flags = v->state.flags & (HTML_FLAG_MARKER_DUE | HTML_FLAG_IN_LINK);
    point.position = static_cast<int>(p - v->text);
    memcpy(point.stack, v->state.stack, sizeof point.stack);
}

void restore_checkpoint(HtmlView* v, const HtmlCheckpoint& point) {
    v->y = point.y;
    v->state.depth = point.depth;
    memcpy(v->state.stack, point.stack, sizeof point.stack);
    // The font is not part of a checkpoint, so it is marked to be chosen again from the restored
    // top entry.
    v->state.flags &= ~(HTML_FLAG_MARKER_DUE | HTML_FLAG_IN_LINK | HTML_FLAG_END_LINE);
    v->state.flags |= point.flags | HTML_FLAG_CHOOSE_FONT;
}

// Start of a pass that does not collect: the last checkpoint accepted by
// the test, or the text start.
template <typename Accept>
const char* start_pass(HtmlView* v, Accept accept) {
    // Without this a later pass would add links and anchors to tables that already hold them.
    v->state.flags &= ~(HTML_FLAG_COLLECTING | HTML_FLAG_DRAWING);
    int found = -1;
    // Stops at the first checkpoint refused. That is enough because checkpoints are taken in text
    // order, with y and position growing together.
    for (int i = 0; i < v->checkpoint_count && accept(v->checkpoints[i]); ++i) found = i;
    if (found >= 0) {
        restore_checkpoint(v, v->checkpoints[found]);
        return v->text + v->checkpoints[found].position;
    }
    reset_state(v);
    v->y = HTML_MARGIN;
    return v->text;
}

// The scrolled window and the canvas both carry the view as user data, so either can be passed in.
// Other widgets, and null, give null.
HtmlView* find_view(Widget widget) {
    if (!widget) return nullptr;
    XtPointer data = nullptr;
    XtVaGetValues(widget, XmNuserData, &data, nullptr);
    auto* view = static_cast<HtmlView*>(data);
    return view && view->magic == VIEW_MAGIC ? view : nullptr;
}

void read_canvas_size(HtmlView* v) {
    // The toolkit writes these resources as Dimension, which is narrower than int, so they are
    // read into variables of that type first.
    Dimension width = 0, height = 0;
    XtVaGetValues(v->canvas, XmNwidth, &width, XmNheight, &height, nullptr);
    v->width = width;
    v->height = height;
}

// ---- callbacks and event handlers ----

void html_scroll_changed(Widget, XtPointer client_data, XtPointer call_data) {
    auto* v = static_cast<HtmlView*>(client_data);
    auto* scroll = static_cast<XmScrollBarCallbackStruct*>(call_data);
    if (v->state.flags & HTML_FLAG_DRAW_PASS) {
        printf("Scrolling called while display active\n");
        fflush(stdout);
    }
    int old_top = v->top;
    v->top = scroll->value;
    // The new position is stored even if nothing is moved on the screen. An unrealized canvas has
    // no window to copy in, and a document that fits the view has nothing to scroll.
    if (v->document_height <= v->height || old_top == v->top || !XtIsRealized(v->canvas)) return;
    Display* display = XtDisplay(v->canvas);
    Window window = XtWindow(v->canvas);
    int shift = v->top - old_top;
    int distance = shift < 0 ? -shift : shift;
    // No row of the old picture stays visible, so the window is cleared and the resulting Expose
    // event draws it afresh. A width and height of 0 reach to the window's edges.
    if (distance >= v->height) {
        XClearArea(display, window, 0, 0, 0, 0, True);
        return;
    }
    XSetClipMask(display, v->gc, None);
    // With a height of 400 and a step of 30 down, rows 30 to 399 move to the top and rows 370 to
    // 399 are cleared, which raises an Expose for that strip alone. Scrolling up does the reverse.
    int kept = v->height - distance;
    if (shift > 0) {
        XCopyArea(display, window, window, v->gc, 0, distance, static_cast<unsigned>(v->width),
                  static_cast<unsigned>(kept), 0, 0);
        XClearArea(display, window, 0, kept, 0, 0, True);
    } else {
        XCopyArea(display, window, window, v->gc, 0, 0, static_cast<unsigned>(v->width), static_cast<unsigned>(kept),
                  0, distance);
        XClearArea(display, window, 0, 0, 0, static_cast<unsigned>(distance), True);
    }
}

// Parts that the copy could not take (covered by another window) are drawn anew.
void html_graphics_expose(Widget, XtPointer, XEvent* event, Boolean*) {
    // The handler is installed for events that no mask selects, so other kinds arrive here too and
    // are dropped.
    if (event->type != GraphicsExpose) return;
    const XGraphicsExposeEvent& e = event->xgraphicsexpose;
    XClearArea(e.display, e.drawable, e.x, e.y, static_cast<unsigned>(e.width), static_cast<unsigned>(e.height),
               True);
}

void html_expose(Widget, XtPointer client_data, XtPointer call_data) {
    auto* v = static_cast<HtmlView*>(client_data);
    auto* area = static_cast<XmDrawingAreaCallbackStruct*>(call_data);
    XEvent* event = area ? area->event : nullptr;
    if (event && event->type == Expose) {
        // The server sends an exposure as a series with a falling count. Rectangles are gathered
        // until the count is 0, and then one draw serves them all. The total goes on past the 16
        // that are stored, to show that some were left out.
        ++v->exposed_total;
        if (v->exposed_count < 16) {
            ensure_room(v->exposed, v->exposed_count, v->exposed_capacity, 4);
            const XExposeEvent& e = event->xexpose;
            v->exposed[v->exposed_count++] = {static_cast<short>(e.x), static_cast<short>(e.y),
                                              static_cast<unsigned short>(e.width),
                                              static_cast<unsigned short>(e.height)};
        }
        if (event->xexpose.count > 0) return;
    }
    Display* display = XtDisplay(v->canvas);
    if (v->exposed_total > 16 || v->exposed_count == 0) {
        // With more than 16 rectangles the stored ones are not enough for a clip region, so the
        // whole window is cleared and redrawn. No exposures are asked for, because the draw
        // follows directly and an event would start another round.
        if (v->exposed_total > 16) XClearArea(display, XtWindow(v->canvas), 0, 0, 0, 0, False);
    } else {
        XSetClipRectangles(display, v->gc, 0, 0, v->exposed, v->exposed_count, Unsorted);
    }
    v->exposed_count = 0;
    v->exposed_total = 0;
    int old_width = v->width, old_height = v->height;
    read_canvas_size(v);
    // Line breaks depend on the width, so a new width needs a new layout before drawing. A new
    // height changes only what the scroll bar shows.
    if (v->width != old_width) {
        format_html_view(v);
        update_html_scroll_bar(v);
    } else if (v->height != old_height) {
        update_html_scroll_bar(v);
    }
    draw_html_view(v);
    // A clip left in the GC would cut off later drawing and the copying done when scrolling.
    XSetClipMask(display, v->gc, None);
}

// Stores the new size, so an Expose that follows finds the same width and does not format again.
// Formatting comes before the scroll bar, which needs the new document height.
void html_resize(Widget, XtPointer client_data, XtPointer) {
    auto* v = static_cast<HtmlView*>(client_data);
    read_canvas_size(v);
    format_html_view(v);
    update_html_scroll_bar(v);
    if (XtIsRealized(v->canvas)) XClearArea(XtDisplay(v->canvas), XtWindow(v->canvas), 0, 0, 0, 0, True);
}

const HtmlLinkRect* link_at(const HtmlView* v, int x, int y) {
    // Rectangles are kept in document rows, so the scroll position is added to the window's y.
    // Right and bottom edges do not belong to a rectangle, so neighbours do not overlap.
    // Formatting fills the table, and it holds until the next one.
    int document_y = y + v->top;
    for (int i = 0; i < v->link_count; ++i) {
        const HtmlLinkRect& r = v->links[i];
        if (x >= r.x1 && x < r.x2 && document_y >= r.y1 && document_y < r.y2) return &r;
    }
    return nullptr;
}

// The mouse wheel (buttons 4 and 5) scrolls by five scroll-bar steps,
// about three lines of text.
void scroll_html_by_wheel(HtmlView* v, bool down) {
    int increment = 0, maximum = 0, slider = 0;
    XtVaGetValues(v->scrollbar, XmNincrement, &increment, XmNmaximum, &maximum, XmNsliderSize, &slider, nullptr);
    const int step = 5 * (increment > 0 ? increment : 1);
    const int top = v->top + (down ? step : -step);
    // The largest scroll bar value is maximum minus slider: a document of 1000 rows in a view of
    // 400 stops at 600.
    scroll_html_to_y(v, clamp(top, 0, maximum - slider < 0 ? 0 : maximum - slider));
}

void html_button_press(Widget, XtPointer client_data, XEvent* event, Boolean*) {
    auto* v = static_cast<HtmlView*>(client_data);
    if (event->type == ButtonPress && (event->xbutton.button == Button4 || event->xbutton.button == Button5)) {
        scroll_html_by_wheel(v, event->xbutton.button == Button5);
        return;
    }
    if (event->type != ButtonPress || event->xbutton.button != Button1) return;
    const HtmlLinkRect* rect = link_at(v, event->xbutton.x, event->xbutton.y);
    if (!rect) return;
    // After a jump the pointer may no longer be over a link, so the hand is taken away; the next
    // pointer motion puts it back if needed.
    if (v->defined_cursor != None) {
        XUndefineCursor(XtDisplay(v->canvas), XtWindow(v->canvas));
        v->defined_cursor = None;
    }
    // The target lives in the pool, which a jump never changes.
    const char* target = v->pool.text + rect->target;
    // A link callback receives the targets of all links, "#name" included, and replaces the
    // built-in jump. Without one only targets inside the document work. The string belongs to the
    // view's pool.
    if (v->link_callback)
        v->link_callback(v->canvas, v->link_data, target);
    else if (target[0] == '#')
        html_go_to_anchor(v->canvas, target + 1);
}

void html_pointer_motion(Widget, XtPointer client_data, XEvent* event, Boolean*) {
    auto* v = static_cast<HtmlView*>(client_data);
    if (event->type != MotionNotify) return;
    Cursor wanted = link_at(v, event->xmotion.x, event->xmotion.y) ? v->hand_cursor : None;
    // Motion events come in great numbers; the server is asked only when the cursor really
    // changes.
    if (wanted == v->defined_cursor) return;
    if (wanted != None)
        XDefineCursor(XtDisplay(v->canvas), XtWindow(v->canvas), wanted);
    else
        XUndefineCursor(XtDisplay(v->canvas), XtWindow(v->canvas));
    v->defined_cursor = wanted;
}

void html_key_press(Widget, XtPointer client_data, XEvent* event, Boolean*) {
    auto* v = static_cast<HtmlView*>(client_data);
    if (event->type != KeyPress) return;
    KeySym key = XLookupKeysym(&event->xkey, 0);
    int increment = 0, page = 0, maximum = 0, slider = 0;
    XtVaGetValues(v->scrollbar, XmNincrement, &increment, XmNpageIncrement, &page, XmNmaximum, &maximum,
                  XmNsliderSize, &slider, nullptr);
    // Starts from the view's position, and scroll_html_to_y passes the new value through the
    // scroll bar, so the slider and the text move together.
    int top = v->top;
    switch (key) {
    case XK_Up: top -= increment; break;
    case XK_Down: top += increment; break;
    case XK_Prior: top -= page; break;
    case XK_Next: top += page; break;
    default: return;
    }
    scroll_html_to_y(v, clamp(top, 0, maximum - slider < 0 ? 0 : maximum - slider));
}

// Needs the canvas to get the display, so it has to run while that widget still exists, as it does
// in the destroy callback.
void free_view_tables(HtmlView* v) {
    Display* display = XtDisplay(v->canvas);
    for (int i = 0; i < v->image_count; ++i) {
        QLfree(v->images[i].path);
        if (v->images[i].pixmap) XFreePixmap(display, v->images[i].pixmap);
        if (v->images[i].mask) XFreePixmap(display, v->images[i].mask);
    }
    QLfree(v->images);
    QLfree(v->checkpoints);
    QLfree(v->links);
    QLfree(v->anchors);
    QLfree(v->colors);
    QLfree(v->exposed);
    QLfree(v->pool.text);
    QLfree(v->pool.order);
    QLfree(v->text);
    QLfree(v->base_directory);
}

void html_destroy(Widget, XtPointer client_data, XtPointer) {
    auto* v = static_cast<HtmlView*>(client_data);
    Display* display = XtDisplay(v->canvas);
    free_view_tables(v);
    if (v->gc) XFreeGC(display, v->gc);
    if (v->image_gc) XFreeGC(display, v->image_gc);
    if (v->hand_cursor) XFreeCursor(display, v->hand_cursor);
    // Lookups through either widget give no view from here on, which must be so before the memory
    // goes.
    XtVaSetValues(v->canvas, XmNuserData, nullptr, nullptr);
    XtVaSetValues(v->scrolled_window, XmNuserData, nullptr, nullptr);
    v->magic = 0;
    QLfree(v);
}

}  // namespace

// ---- formatting and drawing ----

void format_html_view(HtmlView* v) {
    // Walks the whole text once and refills the tables that drawing, link clicks and anchor jumps
    // use. Runs for a new text and for a new width.
    if (!v || !v->text) return;
    v->state.flags |= HTML_FLAG_COLLECTING;
    v->state.flags &= ~HTML_FLAG_DRAWING;
    reset_state(v);
    // Only the counts go back to 0; the arrays are used again. The string pool stays filled, and
    // the same targets and names are found in it again.
    v->link_count = 0;
    v->checkpoint_count = 0;
    v->anchor_count = 0;
    v->y = HTML_MARGIN;
    int top_line_y = -1;
    int next_checkpoint = v->height;
    const char* p = v->text;
    while (*p) {
        // Checkpoints lie at least one view height apart. With a height of 400 the first is at the
        // first line with y of 400 or more. A draw therefore measures only about one screen of
        // lines before it reaches the visible part.
        if (v->y >= next_checkpoint) {
            take_checkpoint(v, p);
            next_checkpoint = v->y + v->height;
        }
        // Read before the line is laid out, because a tag at its end may already have changed the
        // alignment for the next line.
        uint32_t start_bits = top_entry(v).bits;
        const char* start = p;
        v->line_rects = v->link_count;
        p = measure_html_line(v, p, false);
        int offset = static_cast<int>(start - v->text);
        // Finds the line that now holds the text last seen at the top. If that text was at y 800
        // and the wider layout puts its line at 600, the view continues at 600 and the reader
        // keeps the place.
        if (top_line_y < 0 && v->top_position >= offset && v->top_position < static_cast<int>(p - v->text))
            top_line_y = v->y;
        // The link goes on in the next line, so its rectangle for this line is closed at the
        // present x. It must be in the table before finish_line_links completes the line.
        if (top_entry(v).bits & HTML_IN_LINK) end_link_segment(v);
        finish_line_links(v, alignment_shift(v, start_bits, v->content_end_x));
        v->y += line_height(v) + v->extra;
    }
    if (!(v->state.flags & HTML_FLAG_WARNED)) {
        // Open P elements on top of the stack are passed over, since P needs no end tag. The
        // others are reported from the innermost outwards, once per text.
        int d = v->state.depth;
        while (d > 0 && v->state.stack[d].element == HTML_P) --d;
        for (; d > 0; --d) {
            char lower[HTML_TAG_NAME_MAX + 1];
            html_element_lower_name(v->state.stack[d].element, lower, sizeof lower);
            print_warning("Warning -- unterminated HTML element (%s)\n", lower);
        }
        v->state.flags |= HTML_FLAG_WARNED;
    }
    Pixel background = 0;
    XtVaGetValues(v->canvas, XmNbackground, &background, nullptr);
    if (background != v->document_colors[1].pixel)
        XtVaSetValues(v->canvas, XmNbackground, v->document_colors[1].pixel, nullptr);
    // For a new text the position set by set_html_text stays. In later layouts it follows the line
    // found above, or goes to 0 if there is none; update_html_scroll_bar then brings it into
    // range.
    if (v->height_known) v->top = top_line_y >= 0 ? top_line_y : 0;
    v->height_known = true;
    v->document_height = v->y;
    v->state.flags &= ~HTML_FLAG_COLLECTING;
}

void draw_html_view(HtmlView* v) {
    if (!v || !v->text || !XtIsRealized(v->canvas)) return;
    const int top = v->top;
    // The last checkpoint at or above the top gives the style stack and list counters valid there;
    // lines before it need no look.
    const char* p = start_pass(v, [top](const HtmlCheckpoint& point) { return point.y <= top; });
    // Lets html_scroll_changed notice that it was called in the middle of a draw.
    v->state.flags |= HTML_FLAG_DRAW_PASS;
    bool top_found = false;
    while (*p && v->y <= v->top + v->height) {
        if (!top_found && v->y >= v->top) {
            // The first line that starts at or below the top edge. html_top_offset returns this
            // offset, and the next formatting uses it to keep the place.
            v->top_position = static_cast<int>(p - v->text);
            top_found = true;
        }
        uint32_t start_bits = top_entry(v).bits;
        HtmlLayoutState saved;
        // Each visible line is walked twice from the same state: first to learn its end, height
        // and width, then to draw it with the right baseline and shift. Without going back, tags
        // would be applied twice and list items counted twice.
        save_state(v, &saved);
        const char* end = measure_html_line(v, p, false);
        int height = line_height(v) + v->extra;
        // Lines wholly above the view are only measured; the state they leave behind is what the
        // next line starts from.
        if (v->y + height >= v->top) {
            int shift = alignment_shift(v, start_bits, v->content_end_x);
            restore_state(v, saved);
            v->state.flags |= HTML_FLAG_DRAWING;
            // Ends at the measured position and leaves the stack as the measuring did, so the loop
            // goes on from either.
            layout_html_line(v, p, end, shift);
            v->state.flags &= ~HTML_FLAG_DRAWING;
        }
        p = end;
        v->y += height;
    }
    v->state.flags &= ~HTML_FLAG_DRAW_PASS;
}

void update_html_scroll_bar(HtmlView* v) {
    if (!v) return;
    // The slider is the visible part of the document, and at least 1, because the scroll bar does
    // not accept 0. The maximum gets the same treatment for an empty document.
    int slider = v->height < v->document_height ? v->height : v->document_height;
    if (slider < 1) slider = 1;
    int increment = slider < 10 ? slider : 10;
    int maximum = v->document_height < 1 ? 1 : v->document_height;
    // Fills the view to the bottom when the document has become shorter: 1000 rows in a view of
    // 400 bring a position of 700 back to 600. A document smaller than the view gives a negative
    // value, corrected on the next line.
    if (v->document_height - v->top < v->height) v->top = v->document_height - v->height;
    if (v->top < 0) v->top = 0;
    int value = v->top > maximum - slider ? maximum - slider : v->top;
    // Setting resources does not run the value-changed callback, so the view's position had to be
    // put right above.
    XtVaSetValues(v->scrollbar, XmNmaximum, maximum, XmNsliderSize, slider, XmNpageIncrement, slider, XmNincrement,
                  increment, XmNvalue, value, nullptr);
}

void scroll_html_to_y(HtmlView* v, int y) {
    if (!v) return;
    int maximum = 0, slider = 0, value = 0, increment = 0, page = 0;
    XtVaGetValues(v->scrollbar, XmNmaximum, &maximum, XmNsliderSize, &slider, XmNvalue, &value, XmNincrement,
                  &increment, XmNpageIncrement, &page, nullptr);
    // Limited at the bottom first and then at 0, so a document smaller than the view ends at 0.
    if (y > maximum - slider) y = maximum - slider;
    if (y < 0) y = 0;
    // The last argument makes the scroll bar call html_scroll_changed, which stores the position
    // and moves the picture. That is why the view's position is not set here.
    if (y != value && v->document_height > 0) XmScrollBarSetValues(v->scrollbar, y, slider, increment, page, True);
}

// Scrolls so that the line starting at the offset comes to the top.
void scroll_html_to_text(HtmlView* v, int offset) {
    if (!v || !v->text) return;
    if (offset <= 0) {
        scroll_html_to_y(v, 0);
        return;
    }
    if (offset > v->text_length) offset = v->text_length;
    // Takes a checkpoint strictly before the offset, because the loop measures a line before it
    // compares. The y reached is that of the first line starting at or after the offset: for lines
    // at 100 and 150, an offset of 120 brings up the line at 150.
    const char* p = start_pass(v, [offset](const HtmlCheckpoint& point) { return point.position < offset; });
    while (*p) {
        p = measure_html_line(v, p, false);
        v->y += line_height(v) + v->extra;
        if (p - v->text >= offset) break;
    }
    scroll_html_to_y(v, v->y);
}

// ---- interface ----

Widget create_html_view(Widget parent, int width, int height) {
    build_html_indexes();
    // Zeroed memory is relied on: tables start with null and count 0, and the callbacks, the image
    // GC and the base directory as not set.
    auto* v = static_cast<HtmlView*>(QLcalloc(1, sizeof(HtmlView)));
    v->magic = VIEW_MAGIC;
    for (int i = 0; i < 8; ++i) v->levels[i] = html_default_font_levels[i];

    Arg args[8];
    int n = 0;
    XtSetArg(args[n], XmNscrollBarDisplayPolicy, XmSTATIC), ++n;
    // Motif leaves scrolling to the application in this mode, so the canvas keeps the size of the
    // visible part and this code moves its contents.
    XtSetArg(args[n], XmNscrollingPolicy, XmAPPLICATION_DEFINED), ++n;
    XtSetArg(args[n], XmNvisualPolicy, XmVARIABLE), ++n;
    XtSetArg(args[n], XmNuserData, v), ++n;
    v->scrolled_window = XmCreateScrolledWindow(parent, const_cast<char*>("scrolled_window"), args, n);
    n = 0;
    XtSetArg(args[n], XmNwidth, width), ++n;
    XtSetArg(args[n], XmNheight, height), ++n;
    XtSetArg(args[n], XmNuserData, v), ++n;
    XtSetArg(args[n], XmNtraversalOn, True), ++n;
    v->canvas = XmCreateDrawingArea(v->scrolled_window, const_cast<char*>("canvas"), args, n);
    n = 0;
    // Placeholders until update_html_scroll_bar sets real values at the end of this function.
    XtSetArg(args[n], XmNmaximum, 100), ++n;
    XtSetArg(args[n], XmNsliderSize, 100), ++n;
    XtSetArg(args[n], XmNpageIncrement, 10), ++n;
    v->scrollbar = XmCreateScrollBar(v->scrolled_window, const_cast<char*>("scrollbar"), args, n);
    XmScrolledWindowSetAreas(v->scrolled_window, nullptr, v->scrollbar, v->canvas);
    XtManageChild(v->canvas);
    XtManageChild(v->scrollbar);

    Display* display = XtDisplay(v->canvas);
    Screen* screen = XtScreen(v->canvas);
    // Made on the root window because the canvas has no window before it is realized.
    v->gc = XCreateGC(display, RootWindowOfScreen(screen), 0, nullptr);
    // Makes scrolling copies report parts that were covered by another window;
    // html_graphics_expose has them redrawn.
    XSetGraphicsExposures(display, v->gc, True);
    v->default_text = BlackPixelOfScreen(screen);
    v->default_background = WhitePixelOfScreen(screen);
    XColor blue = {};
    blue.blue = 0xffff;
    blue.flags = DoRed | DoGreen | DoBlue;
    v->default_link = alloc_color(display, DefaultColormapOfScreen(screen), &blue) ? blue.pixel
                                                                                   : BlackPixelOfScreen(screen);
    // The value -1 marks a colour that did not come from the document and has no 24-bit value.
    v->document_colors[0] = {v->default_text, -1};
    v->document_colors[1] = {v->default_background, -1};
    v->document_colors[2] = {v->default_link, -1};
    XtVaSetValues(v->canvas, XmNbackground, v->default_background, nullptr);
    v->hand_cursor = XCreateFontCursor(display, X_CURSOR_HAND);

    XtAddCallback(v->canvas, XmNexposeCallback, html_expose, v);
    XtAddCallback(v->canvas, XmNresizeCallback, html_resize, v);
    XtAddCallback(v->canvas, XmNdestroyCallback, html_destroy, v);
    XtAddCallback(v->scrollbar, XmNvalueChangedCallback, html_scroll_changed, v);
    // The same handler serves dragging, so the text follows the slider before the button is
    // released.
    XtAddCallback(v->scrollbar, XmNdragCallback, html_scroll_changed, v);
    XtAddEventHandler(v->canvas, ButtonPressMask, False, html_button_press, v);
    XtAddEventHandler(v->canvas, PointerMotionMask, False, html_pointer_motion, v);
    XtAddEventHandler(v->canvas, KeyPressMask, False, html_key_press, v);
    // GraphicsExpose events are not selected by a mask; the True argument asks for such events.
    XtAddEventHandler(v->canvas, NoEventMask, True, html_graphics_expose, v);

    // An empty text instead of null lets the first formatting run and fill in the document height.
    v->text = QLstrdup("");
    v->text_length = 0;
    read_canvas_size(v);
    format_html_view(v);
    update_html_scroll_bar(v);
    // The scrolled window is not managed here; that is left to the caller.
    return v->scrolled_window;
}

HtmlView* html_view_of(Widget widget) { return find_view(widget); }

void set_html_text(Widget view, const char* text) {
    HtmlView* v = find_view(view);
    if (!v) return;
    QLfree(v->text);
    v->text = QLstrdup(text ? text : "");
    v->text_length = static_cast<int>(strlen(v->text));
    v->top = 0;
    v->top_position = 0;
    // Makes format_html_view keep the position 0 set above instead of looking for the old place in
    // a new text.
    v->height_known = false;
    v->link_count = v->checkpoint_count = v->anchor_count = 0;
    // Emptying the pool makes old offsets meaningless, so the link and anchor counts are reset
    // together with it. Loaded images and colours stay for the new text.
    v->pool.used = 0;
    v->pool.count = 0;
    v->state.flags &= ~HTML_FLAG_WARNED;
    // A BODY tag in the former text may have replaced these, so the view's own colours come back
    // before formatting.
    v->document_colors[0] = {v->default_text, -1};
    v->document_colors[1] = {v->default_background, -1};
    v->document_colors[2] = {v->default_link, -1};
    read_canvas_size(v);
    format_html_view(v);
    update_html_scroll_bar(v);
    // The Expose event raised by this does the drawing; an unrealized view is drawn when it first
    // appears.
    if (XtIsRealized(v->canvas)) XClearArea(XtDisplay(v->canvas), XtWindow(v->canvas), 0, 0, 0, 0, True);
}

// Returns 1 when the name was found, even if the view was already there or the document's end
// stops it short of the anchor, and 0 otherwise.
int html_go_to_anchor(Widget view, const char* name) {
    HtmlView* v = find_view(view);
    if (!v || !name) return 0;
    int anchor = find_anchor(v, name);
    if (anchor < 0) return 0;
    scroll_html_to_y(v, v->anchors[anchor].y);
    return 1;
}

void html_scroll_to_offset(Widget view, int offset) { scroll_html_to_text(find_view(view), offset); }

// The value is brought up to date by drawing, so after a scroll it is the old one until the Expose
// has been handled. It can be handed back to html_scroll_to_offset.
int html_top_offset(Widget view) {
    HtmlView* v = find_view(view);
    return v ? v->top_position : 0;
}

// Takes effect only while the text is being formatted, in practice from the heading callback, and
// marks the line being laid out at that moment.
void html_add_anchor(Widget view, const char* name) {
    if (HtmlView* v = find_view(view)) record_anchor(v, name);
}

void set_html_link_callback(Widget view, HtmlLinkCallback callback, XtPointer data) {
    if (HtmlView* v = find_view(view)) {
        v->link_callback = callback;
        v->link_data = data;
    }
}

// Headings are reported during formatting, so this has to be set before the text whose headings
// are wanted.
void set_html_heading_callback(Widget view, HtmlHeadingCallback callback, XtPointer data) {
    if (HtmlView* v = find_view(view)) {
        v->heading_callback = callback;
        v->heading_data = data;
    }
}

// Stores the level only. The present layout is not redone, so levels are best set before the text.
void set_html_font_level(Widget view, int level, int family, int size, int style) {
    HtmlView* v = find_view(view);
    if (!v || level < 0 || level > 7) return;
    v->levels[level] = {family, size, style};
}

// Changes both the view's default, which later texts start from, and the colour of the present
// document. The background reaches the canvas at once; text and link colours show as lines are
// next laid out and drawn.
void set_html_color(Widget view, int index, Pixel pixel) {
    HtmlView* v = find_view(view);
    if (!v) return;
    switch (index) {
    case 0:
        v->default_text = pixel;
        v->document_colors[0] = {pixel, -1};
        break;
    case 1:
        v->default_background = pixel;
        v->document_colors[1] = {pixel, -1};
        XtVaSetValues(v->canvas, XmNbackground, pixel, nullptr);
        break;
    case 2:
        v->default_link = pixel;
        v->document_colors[2] = {pixel, -1};
        break;
    default:
        break;
    }
}

void set_html_base_directory(Widget view, const char* directory) {
    HtmlView* v = find_view(view);
    if (!v) return;
    // Relative image names are resolved against this during layout, so it belongs before
    // set_html_text.
    QLfree(v->base_directory);
    v->base_directory = directory ? QLstrdup(directory) : nullptr;
}

int html_line_breaks(Widget view, HtmlLineInfo* lines, int max) {
    HtmlView* v = find_view(view);
    if (!v || !v->text) return 0;
    // Refuses all checkpoints, so the pass begins at the start of the text and reports the lines
    // from the first one on.
    const char* p = start_pass(v, [](const HtmlCheckpoint&) { return false; });
    int count = 0;
    while (*p) {
        const char* start = p;
        int y = v->y;
        p = measure_html_line(v, p, false);
        int height = line_height(v) + v->extra;
        // Lines beyond max are counted but not stored. The result is the full number, so a call
        // with max 0 tells how large the array has to be.
        if (count < max) {
            HtmlLineInfo& line = lines[count];
            line.start = static_cast<int>(start - v->text);
            line.end = static_cast<int>(p - v->text);
            line.y = y;
            line.height = height;
            line.end_x = v->content_end_x;
            // Copied, because the view's marker buffer is cleared at the start of each line.
            snprintf(line.marker, sizeof line.marker, "%s", v->marker);
        }
        ++count;
        v->y += height;
    }
    return count;
}
