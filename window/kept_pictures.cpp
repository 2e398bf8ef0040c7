/*
 * Holds copies of what a pane showed, so that a scroll can reuse cells already drawn at the right
 * size. Two window pictures take turns: keep_pane_picture overwrites the older one, and
 * last_pane_picture offers the newer. The records of the double buffers only refer to pixmaps the
 * pane owns. Both kinds pass through record_layout, which stores the line positions along the
 * scroll axis and a signature of all that must stay equal; a lookup computes the signature again
 * and gives null when it differs. Cells painted or lost afterwards are added as dirty blocks until
 * the picture is no longer worth using.
 */
#include "window/kept_pictures.h"

#include <X11/IntrinsicP.h>

#include "model/qlalloc.h"
#include "window/headers.h"
#include "window/mainform.h"
#include "window/view.h"

namespace {

int min_of(int a, int b) { return a < b ? a : b; }
int max_of(int a, int b) { return a > b ? a : b; }

// The window's id and core sizes are usable only once the widget is realized, so the public
// functions that read them test this first.
bool realized(const SheetPane* pane) { return pane && pane->widget && XtIsRealized(pane->widget); }

// FNV-1a over what must not have changed for a picture to be used.
struct Signature {
    uint64_t value = 1469598103934665603ull;
    void add(int64_t word) {
        // The bytes go in from the lowest up, taken by shifts, so the byte order of the machine
        // does not matter. The order of the add calls does.
        for (int k = 0; k < 8; ++k) {
            value ^= static_cast<uint64_t>(word >> (8 * k)) & 0xff;
            value *= 1099511628211ull;
        }
    }
};

// Reads the widget's core sizes, so the widget must be realized. The line positions along the axis
// are left out on purpose: a scroll changes them, and the picture must still match after it.
uint64_t signature_of(const SheetView* view, const SheetPane* pane, bool columns) {
    Signature s;
    s.add(columns);
    s.add(view->zoom);
    s.add(view->sheet);
    s.add(pane->width);
    s.add(pane->height);
    s.add(pane->widget->core.width);
    s.add(pane->widget->core.height);
    // The layout across the axis.
    const int first = columns ? pane->first_row : pane->first_column;
    const int last = columns ? pane->last_row : pane->last_column;
    const LineGeometry* lines = columns ? pane->rows : pane->columns;
    s.add(first);
    s.add(last);
    for (int i = 0; lines && i <= last - first; ++i) {
        s.add(lines[i].offset);
        s.add(lines[i].size);
    }
    return s.value;
}

// A null display leaves the pixmap alone, for records that do not own theirs. Clearing the record
// also zeroes line_capacity, so the next record_layout allocates its lines afresh.
void free_picture(Display* display, KeptPicture* picture) {
    if (picture->pixmap && display) XFreePixmap(display, picture->pixmap);
    QLfree(picture->lines);
    *picture = {};
}

PanePictures* pictures_of(SheetPane* pane) {
    if (!pane->pictures) {
        pane->pictures = static_cast<PanePictures*>(QLcalloc(1, sizeof(PanePictures)));
        // Kept here so that free_pane_pictures can free the pixmaps without going through the
        // widget.
        pane->pictures->display = XtDisplay(pane->widget);
    }
    return pane->pictures;
}

// Remembers the pane's layout along the axis as the picture's.
void record_layout(KeptPicture& picture, const SheetView* view, const SheetPane* pane, bool columns) {
    const int first = columns ? pane->first_column : pane->first_row;
    const int last = columns ? pane->last_column : pane->last_row;
    const LineGeometry* lines = columns ? pane->columns : pane->rows;
    const int count = last - first + 1;
    // The array only grows; a shorter layout reuses it and line_count tells how much of it counts.
    if (count > picture.line_capacity) {
        picture.line_capacity = count;
        picture.lines = static_cast<KeptLine*>(QLrealloc(picture.lines, sizeof(KeptLine) * static_cast<size_t>(count)));
    }
    // Copied by value, because the picture needs the old positions after the pane has been laid
    // out anew.
    for (int i = 0; i < count; ++i) picture.lines[i] = {first + i, lines[i].offset, lines[i].size};
    picture.line_count = count;
    picture.first = first;
    picture.columns = columns;
    picture.extent = columns ? pane->width : pane->height;
    picture.cross_first = columns ? pane->first_row : pane->first_column;
    picture.cross_last = columns ? pane->last_row : pane->last_column;
    picture.signature = signature_of(view, pane, columns);
    // The dirty list starts empty here, so areas the copy could not deliver must be noted after
    // this call, not before.
    picture.dirty_count = 0;
    picture.valid = 1;
}

// The signature is computed last, only for a valid picture of the same axis. The caller has
// checked that the widget is realized.
bool usable(const KeptPicture& picture, const SheetView* view, const SheetPane* pane, bool columns) {
    return picture.valid && picture.columns == columns && picture.signature == signature_of(view, pane, columns);
}

}  // namespace

const KeptPicture* last_pane_picture(SheetView* view, SheetPane* pane, bool columns) {
    if (!view || !pane || !pane->pictures || !realized(pane)) return nullptr;
    // Before the first picture is taken, newest points at a zeroed record, whose valid is 0, so
    // the answer is null.
    const KeptPicture& picture = pane->pictures->pictures[pane->pictures->newest];
    return usable(picture, view, pane, columns) ? &picture : nullptr;
}

Drawable keep_pane_picture(SheetView* view, SheetPane* pane, bool columns) {
    if (!view || !pane || !realized(pane) || !(columns ? pane->columns : pane->rows)) return None;
    Display* display = XtDisplay(pane->widget);
    PanePictures* pictures = pictures_of(pane);
    // With newest at 0 the copy goes to slot 1, and the next one to slot 0. The picture
    // last_pane_picture gave out just before therefore survives this call, but not a second one.
    const int slot = 1 - pictures->newest;
    KeptPicture& picture = pictures->pictures[slot];
    const int width = pane->widget->core.width, height = pane->widget->core.height;
    if (width <= 0 || height <= 0) return None;
    // A pixmap of the right size is used again; only a resized window costs a new one.
    if (picture.pixmap && (picture.width != width || picture.height != height)) {
        XFreePixmap(display, picture.pixmap);
        picture.pixmap = None;
    }
    if (!picture.pixmap) {
        picture.pixmap = XCreatePixmap(display, XtWindow(pane->widget), static_cast<unsigned>(width),
                                       static_cast<unsigned>(height), pane->widget->core.depth);
        picture.width = width;
        picture.height = height;
    }
    // The copy GC of the window draws the scaled cells too; it keeps
    // graphics exposures on, so a part the window cannot give is reported.
    XCopyArea(display, XtWindow(pane->widget), picture.pixmap, view->window->data_gcs.plain_gc, 0, 0,
              static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0);

    // Recorded from the pane's present layout, so the call must come before the scroll lays the
    // pane out anew.
    record_layout(picture, view, pane, columns);
    pictures->newest = slot;
    return picture.pixmap;
}

const KeptPicture* buffer_picture(SheetView* view, SheetPane* pane, Drawable buffer, bool columns) {
    if (!view || !pane || !pane->pictures || !buffer || !realized(pane)) return nullptr;
    for (const KeptPicture& picture : pane->pictures->buffers)
        if (picture.pixmap == buffer && usable(picture, view, pane, columns)) return &picture;
    return nullptr;
}

void keep_buffer_picture(SheetView* view, SheetPane* pane, Drawable buffer, bool columns) {
    if (!view || !pane || !buffer || !realized(pane) || !(columns ? pane->columns : pane->rows)) return;
    if (buffer != pane->buffer_a && buffer != pane->buffer_b) return;
    // Slot 0 stands for buffer_a and slot 1 for buffer_b, so showing a buffer again replaces its
    // own record.
    KeptPicture& picture = pictures_of(pane)->buffers[buffer == pane->buffer_a ? 0 : 1];
    picture.pixmap = buffer;
    picture.width = pane->widget->core.width;
    picture.height = pane->widget->core.height;
    record_layout(picture, view, pane, columns);
}

void forget_buffer_pictures(SheetPane* pane) {
    if (!pane || !pane->pictures) return;
    // The null display keeps the pane's own pixmaps from being freed here. The cleared records can
    // no longer match a new buffer that happens to get an old id.
    for (KeptPicture& picture : pane->pictures->buffers) free_picture(nullptr, &picture);
}

namespace {

// Notes a block of cells on one picture.
void note_block(KeptPicture& picture, int first_row, int first_column, int last_row, int last_column) {
    if (!picture.valid) return;
    // Only what the picture shows counts.
    const int along_first = picture.columns ? first_column : first_row;
    const int along_last = picture.columns ? last_column : last_row;
    const int across_first = picture.columns ? first_row : first_column;
    const int across_last = picture.columns ? last_row : last_column;
    // Clips the block to the picture, all bounds inclusive. For a picture of rows 10 to 29, a
    // block of rows 25 to 40 becomes 25 to 29; one of rows 30 to 40 gives a1 = 30 and a2 = 29 and
    // is ignored.
    const int a1 = max_of(along_first, picture.first), a2 = min_of(along_last, picture.first + picture.line_count - 1);
    const int c1 = max_of(across_first, picture.cross_first), c2 = min_of(across_last, picture.cross_last);
    if (a1 > a2 || c1 > c2) return;
    // A block as large as a quarter of the picture: painting it all is
    // as quick as copying and painting it again.
    const long cells = static_cast<long>(a2 - a1 + 1) * (c2 - c1 + 1);
    const long all = static_cast<long>(picture.line_count) * (picture.cross_last - picture.cross_first + 1);
    // In a picture of 40 rows by 10 columns, 10 full rows are 100 cells and 4 * 100 is not above
    // 400, so they are noted; 11 rows give 440 and drop the picture. So does a block that finds
    // the list full.
    if (picture.dirty_count == kMaxKeptDirty || 4 * cells > all) {
        picture.valid = 0;
        return;
    }
    // Turns along and across back into rows and columns, in the field order of KeptBlock.
    picture.dirty[picture.dirty_count++] = picture.columns ? KeptBlock{c1, c2, a1, a2} : KeptBlock{a1, a2, c1, c2};
}

}  // namespace

void lose_pane_picture_area(SheetView* view, SheetPane* pane, Drawable pixmap, int x, int y, int width, int height) {
    if (!view || !pane || !pane->pictures || !pixmap) return;
    for (KeptPicture& picture : pane->pictures->pictures) {
        if (picture.pixmap != pixmap || !picture.valid) continue;
        const int along_from = picture.columns ? x : y, along_to = along_from + (picture.columns ? width : height) - 1;
        const int across_from = picture.columns ? y : x, across_to = across_from + (picture.columns ? height : width) - 1;
        // Along the axis the lines as the picture has them; across it the
        // pane's layout, the same as when it was taken.
        int first = -1, last = -1;
        for (int k = 0; k < picture.line_count; ++k) {
            const KeptLine& line = picture.lines[k];
            // Both edges are scaled and rounded down, rather than the size, so neighbours meet
            // without gaps. At 50 %, rows of 25 at offsets 0, 25 and 50 cover pixels 0 to 11, 12
            // to 24 and 25 to 36.
            const int a = line.offset * view->zoom / 100, b = (line.offset + line.size) * view->zoom / 100;
            // b lies one past the line's last pixel, while along_to is the last pixel of the area.
            // Lines scaled to nothing are skipped.
            if (b <= a || b <= along_from || a > along_to) continue;
            if (first < 0) first = line.index;
            last = line.index;
        }
        if (first < 0) continue;
        // Starts as an empty range, which note_block ignores should the lookup leave it unchanged.
        int cross_first = 0, cross_last = -1;
        if (picture.columns) rows_under(view, pane, across_from, across_to, &cross_first, &cross_last);
        else columns_under(view, pane, across_from, across_to, &cross_first, &cross_last);
        if (picture.columns) note_block(picture, cross_first, first, cross_last, last);
        else note_block(picture, first, cross_first, last, cross_last);
    }
}

void note_pane_painted(SheetPane* pane, int first_row, int first_column, int last_row, int last_column) {
    if (!pane || !pane->pictures) return;
    for (KeptPicture& picture : pane->pictures->pictures)
        note_block(picture, first_row, first_column, last_row, last_column);
    for (KeptPicture& picture : pane->pictures->buffers)
        note_block(picture, first_row, first_column, last_row, last_column);
}

void free_pane_pictures(SheetPane* pane) {
    if (!pane || !pane->pictures) return;
    for (KeptPicture& picture : pane->pictures->pictures) free_picture(pane->pictures->display, &picture);
    // Must come before the block holding the buffer records is freed, since their line arrays hang
    // from it.
    forget_buffer_pictures(pane);
    QLfree(pane->pictures);
    pane->pictures = nullptr;
}
