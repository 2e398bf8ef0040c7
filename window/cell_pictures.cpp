#include "window/cell_pictures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include <X11/xpm.h>

#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlalloc.h"
#include "model/qlstring.h"
#include "window/main.h"
#include "window/mainform.h"

namespace {

bool position_in_limits(int sheet, int row, int column) {
    return sheet >= 1 && sheet <= MAX_SHEETS && row >= 1 && row <= MAX_ROWS && column >= 0 && column < MAX_COLUMNS;
}

Display* picture_display(const CellPicture* picture) {
    if (picture->display) return static_cast<Display*>(picture->display);
    Widget shell = top_level_shell();
    return shell ? XtDisplay(shell) : nullptr;
}

// The first part of an XPM file its values line is looked for in; a file
// whose comments and declaration run past it is read on, twice as much at
// a time, until the values line is decided, but not past the limit (a large
// file of another kind is left to the XPM reader to refuse).
constexpr size_t XPM_HEAD_BYTES = 65536;
constexpr size_t XPM_HEAD_LIMIT = 16 * 1024 * 1024;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// A decimal number at *at (blanks before it skipped), ULONG_MAX when it is
// too large; false without a digit, and false when the digits run to the
// end of the bytes: the number may go on past them (a file's head cut in
// the values line), and reading its start would give too small a size.
// *cut tells that the bytes ended first.
bool read_count(const char*& at, const char* end, unsigned long* value, bool* cut) {
    while (at < end && (*at == ' ' || *at == '\t')) ++at;
    if (at == end) *cut = true;
    if (at == end || *at < '0' || *at > '9') return false;
    unsigned long v = 0;
    for (; at < end && *at >= '0' && *at <= '9'; ++at) {
        const unsigned long digit = static_cast<unsigned long>(*at - '0');
        v = v > (ULONG_MAX - digit) / 10 ? ULONG_MAX : v * 10 + digit;
    }
    if (at == end) {
        *cut = true;
        return false;
    }
    *value = v;
    return true;
}

bool read_width_and_height(const char* at, const char* end, unsigned long* width, unsigned long* height,
                           bool* cut) {
    return read_count(at, end, width, cut) && read_count(at, end, height, cut);
}

// Reads on from the descriptor until the text holds limit bytes or the
// file ends; false when it ended.
bool read_more(int fd, std::string* text, size_t limit) {
    size_t used = text->size();
    text->resize(limit);
    while (used < limit) {
        const ssize_t got = read(fd, &(*text)[used], limit - used);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        used += static_cast<size_t>(got);
    }
    text->resize(used);
    return used == limit;
}

}  // namespace

int xpm_header_size(const char* text, size_t length, unsigned long* width, unsigned long* height, bool* cut) {
    bool ignored_cut;
    if (!cut) cut = &ignored_cut;
    *cut = length == 0;
    if (!text || !width || !height) return 0;
    const char* at = text;
    const char* end = text + length;
    while (at < end && is_blank(*at)) ++at;
    static const char xpm2[] = "! XPM2";
    const size_t xpm2_length = sizeof xpm2 - 1;
    if (static_cast<size_t>(end - at) < xpm2_length && std::memcmp(at, xpm2, static_cast<size_t>(end - at)) == 0) {
        *cut = true;
        return 0;
    }
    if (static_cast<size_t>(end - at) >= xpm2_length && std::memcmp(at, xpm2, xpm2_length) == 0) {
        // XPM 2: the values are the next line.
        at = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
        if (!at) *cut = true;
        return at && read_width_and_height(at + 1, end, width, height, cut) ? 1 : 0;
    }
    // XPM 3: the first string after the array's opening brace, comments
    // skipped.
    bool in_array = false;
    while (at < end) {
        if (end - at >= 2 && at[0] == '/' && at[1] == '*') {
            const char* close = nullptr;
            for (const char* p = at + 2; p + 1 < end; ++p)
                if (p[0] == '*' && p[1] == '/') {
                    close = p;
                    break;
                }
            if (!close) {
                *cut = true;
                return 0;
            }
            at = close + 2;
        } else if (*at == '{') {
            in_array = true;
            ++at;
        } else if (*at == '"') {
            return in_array && read_width_and_height(at + 1, end, width, height, cut) ? 1 : 0;
        } else {
            ++at;
        }
    }
    *cut = true;
    return 0;
}

int load_picture_cell(Widget widget, int workbook, int sheet, int row, int column, const char* path, int kind,
                      PictureFailure* why, int* system_error, PictureSize* claimed,
                      const CellAttributes* attributes) {
    PictureFailure ignored_why;
    int ignored_error;
    if (!why) why = &ignored_why;
    if (!system_error) system_error = &ignored_error;
    *why = PICTURE_NOT_STORED;
    *system_error = 0;
    if (!widget || !path || (kind != PICTURE_BITMAP && kind != PICTURE_XPM)) return 0;
    if (!workbook_by_number(workbook) || !position_in_limits(sheet, row, column)) return 0;
    // Pictures come from regular files only: a FIFO or a device would hold
    // the reader up or never end. A regular file is opened once here so
    // that a file that cannot be read is told by the system's reason.
    struct stat status;
    if (stat(path, &status) != 0) {
        *why = PICTURE_NOT_OPENED;
        *system_error = errno;
        return 0;
    }
    if (!S_ISREG(status.st_mode)) {
        *why = PICTURE_NOT_REGULAR;
        return 0;
    }
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *why = PICTURE_NOT_OPENED;
        *system_error = errno;
        return 0;
    }
    if (kind == PICTURE_XPM) {
        // The XPM reader allocates what the header asks before it reads the
        // pixels: a size no picture may have is refused here, as too large,
        // not as the memory the reader then lacks.
        std::string head;
        unsigned long width = 0, height = 0;
        bool found = false, cut = true;
        for (size_t limit = XPM_HEAD_BYTES; cut && limit <= XPM_HEAD_LIMIT; limit *= 2) {
            const bool more = read_more(fd, &head, limit);
            found = xpm_header_size(head.data(), head.size(), &width, &height, &cut);
            if (!more) break;
        }
        if (found &&
            (width > PICTURE_MAX_SIDE || height > PICTURE_MAX_SIDE || width * height > PICTURE_MAX_PIXELS)) {
            close(fd);
            if (claimed) *claimed = PictureSize{width, height};
            *why = PICTURE_TOO_LARGE;
            return 0;
        }
    }
    close(fd);
    Display* display = XtDisplay(widget);
    // An unrealized widget has no window yet: its screen's root stands in.
    Window window = XtIsRealized(widget) ? XtWindow(widget) : RootWindowOfScreen(XtScreen(widget));

    Pixmap pixmap = 0;
    unsigned width = 0, height = 0;
    if (kind == PICTURE_BITMAP) {
        int hot_x, hot_y;
        errno = 0;
        const int read = XReadBitmapFile(display, window, path, &width, &height, &pixmap, &hot_x, &hot_y);
        if (read != BitmapSuccess) {
            *system_error = errno;
            *why = read == BitmapOpenFailed ? PICTURE_NOT_OPENED
                   : read == BitmapNoMemory ? PICTURE_NO_MEMORY
                                            : PICTURE_NOT_OF_KIND;
            return 0;
        }
    } else {
        XpmAttributes xpm{};
        xpm.valuemask = XpmExactColors | XpmCloseness;
        xpm.exactColors = 0;
        xpm.closeness = 40000;
        Pixmap mask = 0;
        errno = 0;
        int status = XpmReadFileToPixmap(display, window, const_cast<char*>(path), &pixmap, &mask, &xpm);
        const int read_error = errno;
        if (mask) XFreePixmap(display, mask);
        if (status == XpmSuccess) {
            width = xpm.width;
            height = xpm.height;
        }
        XpmFreeAttributes(&xpm);
        if (status != XpmSuccess) {
            if (pixmap) XFreePixmap(display, pixmap);
            *system_error = read_error;
            *why = status == XpmOpenFailed  ? PICTURE_NOT_OPENED
                   : status == XpmNoMemory  ? PICTURE_NO_MEMORY
                   : status == XpmColorFailed || status == XpmColorError ? PICTURE_NO_COLORS
                                             : PICTURE_NOT_OF_KIND;
            return 0;
        }
    }

    CellPicture* picture = static_cast<CellPicture*>(QLcalloc(1, sizeof(CellPicture)));
    picture->kind = static_cast<int16_t>(kind);
    picture->width = static_cast<uint16_t>(width);
    picture->height = static_cast<uint16_t>(height);
    picture->file = QLstrdup(path);
    picture->pixmap = pixmap;
    picture->display = display;
    if (!set_picture_cell(workbook, sheet, row, column, picture, attributes)) {
        free_cell_picture(picture);
        return 0;
    }
    *why = PICTURE_READ;
    return 1;
}

int window_load_workbook_picture(int workbook, int sheet, int row, int column, const char* path, int kind) {
    WorkbookWindow* window = window_by_workbook(workbook);
    Widget widget = window && window->shell ? window->shell : top_level_shell();
    return load_picture_cell(widget, workbook, sheet, row, column, path, kind);
}

void window_free_picture_image(CellPicture* picture) {
    if (!picture || !picture->pixmap) return;
    if (Display* display = picture_display(picture)) XFreePixmap(display, picture->pixmap);
}

void window_copy_picture_image(const CellPicture* picture, CellPicture* copy) {
    Display* display = picture_display(picture);
    copy->display = display;
    if (picture->pixmap && display && picture->width && picture->height) {
        Screen* screen = DefaultScreenOfDisplay(display);
        unsigned depth = picture->kind == PICTURE_BITMAP ? 1u : static_cast<unsigned>(DefaultDepthOfScreen(screen));
        copy->pixmap = XCreatePixmap(display, RootWindowOfScreen(screen), picture->width, picture->height, depth);
        GC gc = XCreateGC(display, copy->pixmap, 0, nullptr);
        XCopyArea(display, picture->pixmap, copy->pixmap, gc, 0, 0, picture->width, picture->height, 0, 0);
        XFreeGC(display, gc);
    }
}
