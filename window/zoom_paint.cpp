#include "window/zoom_paint.h"

#include <X11/IntrinsicP.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sched.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include <cstdint>

#include "model/qlalloc.h"
#include "window/mainform.h"
#include "window/scale_image.h"
#include "window/view.h"

namespace {

// A sheet holds about two million pixels; a cell larger than that gets a
// sheet of its own size. Slots lie kGap pixels apart: what a cell draws
// beyond its rectangle (a note mark or a page-break line of a tiny cell, a
// projecting line cap) stays within the gap.
constexpr int kSheetWidth = 2048;
constexpr int kSheetHeight = 1024;
constexpr int kGap = 8;
// The most colours one cell draws with: background, text, pattern, grid,
// note mark, selection and four borders.
constexpr int kColoursPerCell = 12;
constexpr int kIndexes = 256;
// Cells in the first bank of a batch; each bank handed over doubles it.
constexpr int kFirstBankCells = 48;
// How long to watch for the server to finish a bank before asking it with a
// round trip, in nanoseconds.
constexpr long kMarkerWait = 50'000'000;

// An image in client memory, shared with the server when it can be.
struct ScratchImage {
    XImage* image;
    XShmSegmentInfo shm;
    int shared;
};

// An off-screen sheet: a pixmap to draw into and the image it is read into
// (a shared pixmap is its image's memory and is read without a request;
// without shared memory the image is read over the connection).
struct Sheet {
    Pixmap pixmap;
    int shared_pixmap;
    ScratchImage image;
    int width;
    int height;
    int depth;
    // Where the next slot goes: along the current shelf of slots.
    int shelf_x;
    int shelf_y;
    int shelf_height;
    int used;
};

// One queued cell: the slot's rectangle and where its scaled copy goes.
struct ZoomJob {
    Drawable target;
    int indexed;
    int x, y, sw, sh;
    int zx, zy, dw, dh;
    // The slot holds the cell's last row (column): it stays the last.
    bool bottom, right;
};

// The cells drawn into one pair of sheets. While the server draws the cells
// of one bank, the cells of the other are scaled.
struct Bank {
    Sheet full;
    Sheet indexed;
    // The colour table of the indexed sheet: the pixel of each index.
    uint32_t colours[kIndexes];
    int colour_count;
    int last_index;
    ZoomJob* jobs;
    int job_count;
    int job_capacity;
    // Once the bank is handed to the server, the last pixel of its indexed
    // sheet (kept out of every slot) gets this value after everything else.
    int submitted;
    unsigned char marker;
};

enum IndexedGc { TEXT_GC, FILL_GC, GRID_GC, SELECTION_GC, CURSOR_GC, MARKER_GC, INDEXED_GC_COUNT };

}  // namespace

struct ZoomScratch {
    Display* display;
    int depth;           // of the screen, and of the full-colour sheets
    uint32_t depth_mask; // the bits of a pixel that count
    int shared_memory;   // 1 usable, -1 not, 0 not tried yet
    int indexed_usable;  // 1 usable, -1 not, 0 not tried yet
    Bank banks[2];
    int current;
    int switches;  // banks handed over since everything was last put
    unsigned char next_marker;
    GC indexed_gcs[INDEXED_GC_COUNT];  // for every 8-bit sheet
    WorkbookWindow* window;            // whose copy GC puts the cells
    // The scaled cells, at their places in the pane.
    ScratchImage target;
    int target_width, target_height;
};

namespace {

ZoomBatch* g_open = nullptr;
bool g_shared_memory_allowed = true;

// ---- shared memory ----

bool g_attach_failed = false;

int note_attach_error(Display*, XErrorEvent*) {
    g_attach_failed = true;
    return 0;
}

// Gives the image a shared segment of its size; false (and no data) when
// the server cannot attach it, e.g. over a network connection.
bool attach_shared(Display* display, XImage* image, XShmSegmentInfo* info) {
    const size_t size = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(image->height);
    info->shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (info->shmid < 0) return false;
    void* address = shmat(info->shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(info->shmid, IPC_RMID, nullptr);
        return false;
    }
    info->shmaddr = image->data = static_cast<char*>(address);
    info->readOnly = False;
    // Errors of earlier requests go to the program's handler, not to ours.
    XSync(display, False);
    g_attach_failed = false;
    XErrorHandler previous = XSetErrorHandler(note_attach_error);
    const Status attached = XShmAttach(display, info);
    XSync(display, False);
    XSetErrorHandler(previous);
    // The segment goes away once both sides have let go of it.
    shmctl(info->shmid, IPC_RMID, nullptr);
    if (!attached || g_attach_failed) {
        shmdt(info->shmaddr);
        image->data = nullptr;
        return false;
    }
    return true;
}

bool shared_memory_usable(ZoomScratch* s) {
    if (s->shared_memory == 0) s->shared_memory = g_shared_memory_allowed && XShmQueryExtension(s->display) ? 1 : -1;
    return s->shared_memory > 0;
}

// An image of width × height at the depth, in shared memory when the server
// takes it, else in ordinary memory.
bool make_image(ZoomScratch* s, ScratchImage* out, int width, int height, int depth) {
    Display* display = s->display;
    Visual* visual = DefaultVisual(display, DefaultScreen(display));
    const auto w = static_cast<unsigned>(width), h = static_cast<unsigned>(height);
    const auto d = static_cast<unsigned>(depth);
    if (shared_memory_usable(s)) {
        XImage* image = XShmCreateImage(display, visual, d, ZPixmap, nullptr, &out->shm, w, h);
        if (image && attach_shared(display, image, &out->shm)) {
            out->image = image;
            out->shared = 1;
            return true;
        }
        if (image) XDestroyImage(image);
        s->shared_memory = -1;
    }
    XImage* image = XCreateImage(display, visual, d, ZPixmap, 0, nullptr, w, h, depth > 8 ? 32 : 8, 0);
    if (!image) return false;
    image->data = static_cast<char*>(QLmalloc(static_cast<size_t>(image->bytes_per_line) * h));
    out->image = image;
    out->shared = 0;
    return true;
}

void free_image(Display* display, ScratchImage* s) {
    if (!s->image) return;
    if (s->shared) {
        XShmDetach(display, &s->shm);
        shmdt(s->shm.shmaddr);
    } else {
        QLfree(s->image->data);
    }
    s->image->data = nullptr;
    XDestroyImage(s->image);
    *s = {};
}

void free_sheet(ZoomScratch* s, Sheet* sheet) {
    if (sheet->pixmap) XFreePixmap(s->display, sheet->pixmap);
    free_image(s->display, &sheet->image);
    *sheet = {};
}

// A sheet of at least width × height pixels at the depth: a shared pixmap
// when the server has them, else a pixmap with a shared image to read it
// into, else a pixmap read over the connection.
bool make_sheet(ZoomScratch* s, Sheet* sheet, Drawable where, int width, int height, int depth) {
    free_sheet(s, sheet);
    width = width > kSheetWidth ? width : kSheetWidth;
    height = height > kSheetHeight ? height : kSheetHeight;
    Display* display = s->display;
    const auto w = static_cast<unsigned>(width), h = static_cast<unsigned>(height);
    if (shared_memory_usable(s)) {
        if (make_image(s, &sheet->image, width, height, depth) && sheet->image.shared) {
            if (XShmPixmapFormat(display) == ZPixmap) {
                sheet->pixmap = XShmCreatePixmap(display, where, sheet->image.image->data, &sheet->image.shm, w, h,
                                                 static_cast<unsigned>(depth));
                sheet->shared_pixmap = sheet->pixmap != None;
            }
        } else {
            free_image(display, &sheet->image);
        }
    }
    if (!sheet->pixmap) sheet->pixmap = XCreatePixmap(display, where, w, h, static_cast<unsigned>(depth));
    sheet->width = width;
    sheet->height = height;
    sheet->depth = depth;
    return sheet->pixmap != None;
}

// Whether the server draws into 8-bit pixmaps (and the screen is deeper,
// else the indexes win nothing).
bool indexed_usable(ZoomScratch* s) {
    if (s->indexed_usable == 0) {
        s->indexed_usable = -1;
        int count = 0;
        XPixmapFormatValues* formats = XListPixmapFormats(s->display, &count);
        for (int i = 0; i < count; ++i)
            if (formats[i].depth == 8 && formats[i].bits_per_pixel == 8 && s->depth > 8) s->indexed_usable = 1;
        if (formats) XFree(formats);
    }
    return s->indexed_usable > 0;
}

bool make_indexed_sheet(ZoomScratch* s, Sheet* sheet, Drawable where, int width, int height) {
    if (!make_sheet(s, sheet, where, width, height, 8)) return false;
    // The GCs serve every 8-bit sheet of the screen.
    if (!s->indexed_gcs[0])
        for (GC& gc : s->indexed_gcs) gc = XCreateGC(s->display, sheet->pixmap, 0, nullptr);
    return true;
}

bool make_target(ZoomScratch* s, int width, int height) {
    width = width > s->target_width ? width : s->target_width;
    height = height > s->target_height ? height : s->target_height;
    // Puts from the old image may still be on their way.
    if (s->target.image) XSync(s->display, False);
    free_image(s->display, &s->target);
    s->target_width = s->target_height = 0;
    if (!make_image(s, &s->target, width, height, s->depth)) return false;
    s->target_width = width;
    s->target_height = height;
    return true;
}

ZoomScratch* scratch_of(ZoomBatch* batch) {
    if (!batch->scratch) {
        WorkbookWindow* window = batch->view->window;
        if (!window->zoom_scratch) {
            auto* s = static_cast<ZoomScratch*>(QLcalloc(1, sizeof(ZoomScratch)));
            s->display = XtDisplay(batch->pane->widget);
            s->depth = DefaultDepth(s->display, DefaultScreen(s->display));
            s->depth_mask = s->depth >= 32 ? 0xffffffffu : (1u << s->depth) - 1u;
            s->window = window;
            window->zoom_scratch = s;
        }
        batch->scratch = window->zoom_scratch;
    }
    return batch->scratch;
}

// ---- handing banks over and taking them back ----

unsigned char* marker_of(Sheet* sheet) {
    XImage* image = sheet->image.image;
    return reinterpret_cast<unsigned char*>(image->data) +
           static_cast<ptrdiff_t>(sheet->height - 1) * image->bytes_per_line + sheet->width - 1;
}

bool has_marker(const Bank& bank) { return bank.indexed.pixmap && bank.indexed.shared_pixmap; }

// Hands the bank's drawing to the server: after it, the server sets the
// bank's marker pixel, which tells when it has drawn everything before.
void submit_bank(ZoomScratch* s, Bank* bank) {
    if (bank->job_count == 0 || bank->submitted) return;
    bank->submitted = 1;
    if (has_marker(*bank)) {
        if (++s->next_marker == 0) s->next_marker = 1;
        bank->marker = s->next_marker;
        *marker_of(&bank->indexed) = 0;
        GC gc = s->indexed_gcs[MARKER_GC];
        XSetForeground(s->display, gc, bank->marker);
        XFillRectangle(s->display, bank->indexed.pixmap, gc, bank->indexed.width - 1, bank->indexed.height - 1, 1, 1);
    }
    XFlush(s->display);
}

long elapsed_ns(const timespec& since) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - since.tv_sec) * 1'000'000'000L + (now.tv_nsec - since.tv_nsec);
}

// Waits until the server has drawn the bank: its marker pixel shows, or,
// without one (or when it takes too long), a round trip.
void wait_for_bank(ZoomScratch* s, Bank* bank) {
    if (bank->submitted && has_marker(*bank)) {
        const volatile unsigned char* marker = marker_of(&bank->indexed);
        timespec start;
        clock_gettime(CLOCK_MONOTONIC, &start);
        for (int spins = 0;; ++spins) {
            if (*marker == bank->marker) {
                __atomic_thread_fence(__ATOMIC_ACQUIRE);
                return;
            }
            if (spins % 64 == 63) {
                if (elapsed_ns(start) > kMarkerWait) break;
                sched_yield();
            }
        }
    }
    XSync(s->display, False);
}

// Reads the used part of a sheet the server has drawn; null when it cannot
// be read.
XImage* read_sheet(ZoomScratch* s, Sheet* sheet, XImage** temporary) {
    *temporary = nullptr;
    if (sheet->shared_pixmap) return sheet->image.image;
    Display* display = s->display;
    const int used_height = sheet->shelf_y + sheet->shelf_height;
    if (sheet->image.image) {
        XImage* image = sheet->image.image;
        const int height = image->height;
        image->height = used_height;
        const Bool read = XShmGetImage(display, sheet->pixmap, image, 0, 0, AllPlanes);
        image->height = height;
        return read ? image : nullptr;
    }
    *temporary = XGetImage(display, sheet->pixmap, 0, 0, static_cast<unsigned>(sheet->width),
                           static_cast<unsigned>(used_height), AllPlanes, ZPixmap);
    return *temporary;
}

void put_run(ZoomScratch* s, Drawable target, int x, int y, int width, int height) {
    if (!target || width <= 0 || height <= 0) return;
    const auto w = static_cast<unsigned>(width), h = static_cast<unsigned>(height);
    if (s->target.shared)
        XShmPutImage(s->display, target, s->window->data_gcs.plain_gc, s->target.image, x, y, x, y, w, h, False);
    else
        XPutImage(s->display, target, s->window->data_gcs.plain_gc, s->target.image, x, y, x, y, w, h);
}

// Asks the processor for the rows of a job's slot ahead of time: the server
// has just written them from another core, and a slot's rows lie a sheet's
// width apart, where the processor does not guess them.
void prefetch_slot(const XImage* image, const ZoomJob& job) {
    if (!image) return;
    const int bytes = job.sw * image->bits_per_pixel / 8;
    const char* row = image->data + static_cast<ptrdiff_t>(job.y) * image->bytes_per_line +
                      job.x * image->bits_per_pixel / 8;
    for (int y = 0; y < job.sh; ++y, row += image->bytes_per_line)
        for (int offset = 0; offset < bytes; offset += 64) __builtin_prefetch(row + offset);
}

void reset_sheet(Sheet* sheet) { sheet->shelf_x = sheet->shelf_y = sheet->shelf_height = sheet->used = 0; }

// Takes a bank back from the server: waits until it is drawn, scales its
// cells into the target image and puts them into their panes, in the order
// they were painted; the bank is empty again.
void complete_bank(ZoomScratch* s, Bank* bank, Widget pane_widget) {
    if (bank->job_count == 0) return;
    wait_for_bank(s, bank);
    int need_width = 0, need_height = 0;
    for (int i = 0; i < bank->job_count; ++i) {
        const ZoomJob& job = bank->jobs[i];
        if (job.zx + job.dw > need_width) need_width = job.zx + job.dw;
        if (job.zy + job.dh > need_height) need_height = job.zy + job.dh;
    }
    XImage *full_temporary = nullptr, *indexed_temporary = nullptr;
    XImage* full = bank->full.used ? read_sheet(s, &bank->full, &full_temporary) : nullptr;
    XImage* indexed = bank->indexed.used ? read_sheet(s, &bank->indexed, &indexed_temporary) : nullptr;
    bool target_ready = s->target.image && need_width <= s->target_width && need_height <= s->target_height;
    if (!target_ready) {
        const int width = pane_widget && pane_widget->core.width > need_width ? pane_widget->core.width : need_width;
        const int height =
            pane_widget && pane_widget->core.height > need_height ? pane_widget->core.height : need_height;
        target_ready = make_target(s, width, height);
    }
    if (target_ready) {
        XImage* target = s->target.image;
        // Cells side by side in one row go to the server as one rectangle.
        Drawable run_target = 0;
        int run_x = 0, run_y = 0, run_end = 0, run_height = 0;
        for (int i = 0; i < bank->job_count; ++i) {
            const ZoomJob& job = bank->jobs[i];
            XImage* source = job.indexed ? indexed : full;
            // A sheet that could not be read leaves its cells as they were.
            if (!source) continue;
            if (i + 1 < bank->job_count) {
                const ZoomJob& next = bank->jobs[i + 1];
                prefetch_slot(next.indexed ? indexed : full, next);
            }
            if (job.indexed)
                scale_indexed_region(source, job.x, job.y, job.sw, job.sh, bank->colours, target, job.zx, job.zy,
                                     job.dw, job.dh);
            else
                scale_image_region(source, job.x, job.y, job.sw, job.sh, target, job.zx, job.zy, job.dw, job.dh);
            scale_edge_lines(source, job.x, job.y, job.sw, job.sh, job.indexed ? bank->colours : nullptr, target,
                             job.zx, job.zy, job.dw, job.dh, job.bottom, job.right);
            if (job.target == run_target && job.zy == run_y && job.dh == run_height && job.zx == run_end) {
                run_end += job.dw;
                continue;
            }
            put_run(s, run_target, run_x, run_y, run_end - run_x, run_height);
            run_target = job.target;
            run_x = job.zx;
            run_end = job.zx + job.dw;
            run_y = job.zy;
            run_height = job.dh;
        }
        put_run(s, run_target, run_x, run_y, run_end - run_x, run_height);
        XFlush(s->display);
    }
    if (full_temporary) XDestroyImage(full_temporary);
    if (indexed_temporary) XDestroyImage(indexed_temporary);
    bank->job_count = 0;
    bank->submitted = 0;
    reset_sheet(&bank->full);
    reset_sheet(&bank->indexed);
    bank->colour_count = 0;
    bank->last_index = 0;
}

// Everything queued reaches the panes: the bank handed over first, then the
// one being filled.
void flush_batch(ZoomBatch* batch) {
    ZoomScratch* s = batch->scratch;
    if (!s) return;
    Widget widget = batch->pane->widget;
    Bank* older = &s->banks[1 - s->current];
    Bank* current = &s->banks[s->current];
    complete_bank(s, older, widget);
    complete_bank(s, current, widget);
    s->switches = 0;
}

// The filled bank goes to the server and the other one, once taken back,
// is filled next.
void switch_bank(ZoomBatch* batch) {
    ZoomScratch* s = batch->scratch;
    Bank* filled = &s->banks[s->current];
    Bank* other = &s->banks[1 - s->current];
    submit_bank(s, filled);
    complete_bank(s, other, batch->pane->widget);
    s->current = 1 - s->current;
    ++s->switches;
}

// Places a slot on the sheet's shelves; false when the sheet is full. The
// last row of an indexed sheet holds the marker.
bool place_slot(Sheet* sheet, int width, int height, int* x, int* y) {
    if (sheet->shelf_x + width > sheet->width) {
        sheet->shelf_y += sheet->shelf_height + kGap;
        sheet->shelf_x = 0;
        sheet->shelf_height = 0;
    }
    if (sheet->shelf_y + height > sheet->height - 1) return false;
    *x = sheet->shelf_x;
    *y = sheet->shelf_y;
    sheet->shelf_x += width + kGap;
    if (height > sheet->shelf_height) sheet->shelf_height = height;
    return true;
}

}  // namespace

ZoomBatch* open_zoom_batch(ZoomBatch* batch, SheetView* view, SheetPane* pane) {
    batch->view = view;
    batch->pane = pane;
    batch->scratch = nullptr;
    batch->outer = g_open;
    batch->joined = nullptr;
    if (g_open && g_open->view == view && g_open->pane == pane) {
        batch->joined = g_open->joined ? g_open->joined : g_open;
    } else {
        flush_zoom_batch();
    }
    g_open = batch;
    return batch->joined ? batch->joined : batch;
}

void close_zoom_batch(ZoomBatch* batch) {
    if (!batch->joined) flush_batch(batch);
    if (g_open == batch) g_open = batch->outer;
}

void flush_zoom_batch() {
    if (g_open) flush_batch(g_open->joined ? g_open->joined : g_open);
}

bool zoom_slot(ZoomBatch* batch, int width, int height, bool indexed, ZoomSlot* slot) {
    if (!batch || width <= 0 || height <= 0) return false;
    ZoomScratch* s = scratch_of(batch);
    indexed = indexed && indexed_usable(s);
    for (int attempt = 0; attempt < 3; ++attempt) {
        Bank* bank = &s->banks[s->current];
        Sheet* sheet = indexed ? &bank->indexed : &bank->full;
        if (!sheet->pixmap || width + kGap > sheet->width || height + kGap > sheet->height) {
            // A new or larger sheet: what the bank holds goes first.
            flush_batch(batch);
            const Drawable where = XtWindow(batch->pane->widget);
            const bool made = indexed ? make_indexed_sheet(s, sheet, where, width + kGap, height + kGap)
                                      : make_sheet(s, sheet, where, width + kGap, height + kGap, s->depth);
            if (!made) return false;
        }
        // The first bank after everything was put is handed over soon, so
        // that the server draws the next while it is scaled; later ones grow.
        const int cap = kFirstBankCells << (s->switches < 8 ? s->switches : 8);
        if ((indexed && bank->colour_count > kIndexes - kColoursPerCell) || bank->job_count >= cap ||
            !place_slot(sheet, width, height, &slot->x, &slot->y)) {
            switch_bank(batch);
            continue;
        }
        sheet->used = 1;
        slot->sheet = sheet->pixmap;
        slot->indexed = indexed;
        slot->text_gc = indexed ? s->indexed_gcs[TEXT_GC] : nullptr;
        slot->fill_gc = indexed ? s->indexed_gcs[FILL_GC] : nullptr;
        slot->grid_gc = indexed ? s->indexed_gcs[GRID_GC] : nullptr;
        slot->selection_gc = indexed ? s->indexed_gcs[SELECTION_GC] : nullptr;
        slot->cursor_gc = indexed ? s->indexed_gcs[CURSOR_GC] : nullptr;
        return true;
    }
    return false;
}

unsigned long zoom_colour(ZoomBatch* batch, unsigned long pixel) {
    ZoomScratch* s = scratch_of(batch);
    Bank* bank = &s->banks[s->current];
    const uint32_t key = static_cast<uint32_t>(pixel) & s->depth_mask;
    if (bank->last_index < bank->colour_count && bank->colours[bank->last_index] == key)
        return static_cast<unsigned long>(bank->last_index);
    int index = 0;
    while (index < bank->colour_count && bank->colours[index] != key) ++index;
    if (index == bank->colour_count && bank->colour_count < kIndexes) bank->colours[bank->colour_count++] = key;
    bank->last_index = index;
    return static_cast<unsigned long>(index);
}

void queue_zoomed_cell(ZoomBatch* batch, const ZoomSlot& slot, Drawable target, int sw, int sh, int zx, int zy,
                       int dw, int dh, bool bottom, bool right) {
    if (!batch || !batch->scratch || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    Bank* bank = &batch->scratch->banks[batch->scratch->current];
    if (bank->job_count == bank->job_capacity) {
        bank->job_capacity = bank->job_capacity ? bank->job_capacity * 2 : 256;
        bank->jobs =
            static_cast<ZoomJob*>(QLrealloc(bank->jobs, sizeof(ZoomJob) * static_cast<size_t>(bank->job_capacity)));
    }
    bank->jobs[bank->job_count++] = {target, slot.indexed, slot.x, slot.y, sw, sh, zx, zy, dw, dh, bottom, right};
}

void free_zoom_scratch(WorkbookWindow* window) {
    ZoomScratch* s = window ? window->zoom_scratch : nullptr;
    if (!s) return;
    for (ZoomBatch* batch = g_open; batch; batch = batch->outer)
        if (batch->scratch == s) batch->scratch = nullptr;
    for (GC gc : s->indexed_gcs)
        if (gc) XFreeGC(s->display, gc);
    for (Bank& bank : s->banks) {
        free_sheet(s, &bank.full);
        free_sheet(s, &bank.indexed);
        QLfree(bank.jobs);
    }
    free_image(s->display, &s->target);
    QLfree(s);
    window->zoom_scratch = nullptr;
}

void allow_zoom_shared_memory(WorkbookWindow* window, bool allowed) {
    flush_zoom_batch();
    free_zoom_scratch(window);
    g_shared_memory_allowed = allowed;
}
