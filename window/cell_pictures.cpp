#include "window/cell_pictures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace

int load_picture_cell(Widget widget, int workbook, int sheet, int row, int column, const char* path, int kind,
                      PictureFailure* why, int* system_error) {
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
    if (!set_picture_cell(workbook, sheet, row, column, picture, nullptr)) {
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
