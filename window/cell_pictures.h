// The images of picture cells: X bitmap and XPM files read into pixmaps on
// the display, freed and copied with their cells (the view services the
// model calls for a picture's image).
#pragma once
#include <X11/Intrinsic.h>

#include <cstddef>

struct CellAttributes;
struct CellPicture;

// Why a picture file was not read.
enum PictureFailure {
    PICTURE_READ = 0,          // read and stored
    PICTURE_NOT_OPENED,        // the file cannot be opened: the system's error number goes with it
    PICTURE_NOT_REGULAR,       // not a regular file (a directory, a FIFO, a device)
    PICTURE_NOT_OF_KIND,       // not a file of the kind asked for
    PICTURE_NO_COLORS,         // the picture's colours cannot be allocated
    PICTURE_NO_MEMORY,         // no memory for the image
    PICTURE_TOO_LARGE,         // the XPM header gives a size no picture may have
    PICTURE_NOT_STORED,        // another kind, no such workbook or a position outside the limits
};

// The largest picture an XPM file may give: X pixmaps are at most 32767
// pixels wide and high, and the reader of XPM files keeps an index of four
// bytes a pixel that must fit into a signed 32-bit size.
constexpr unsigned long PICTURE_MAX_SIDE = 32767;
constexpr unsigned long PICTURE_MAX_PIXELS = 0x7FFFFFFFUL / 4;
// The width and height in the values line of XPM text (XPM 3, or XPM 2 after
// its "! XPM2" line) at the start of the bytes: 1 when found, 0 when the
// start holds no values line (the XPM reader tells what is wrong) or the
// bytes end inside its width or height, which could go on past them. A
// number too large for an unsigned long is read as ULONG_MAX. When given,
// *cut tells whether the bytes ended before the values line was decided
// (more of the file may hold it).
int xpm_header_size(const char* text, size_t length, unsigned long* width, unsigned long* height,
                    bool* cut = nullptr);

// The size a picture file gives for itself.
struct PictureSize {
    unsigned long width, height;
};

// Reads an X bitmap (kind 0) or XPM (kind 1) file on the widget's display and
// stores it as a picture cell. 1 when stored; 0 for another kind, a file that
// cannot be read or a position outside the limits. When why is given it gets
// the reason, and system_error the errno of a file that cannot be opened. An
// XPM file whose header gives more than the largest picture is refused
// before any of it is read into memory; claimed then gets that size. The
// cell takes the attributes given, else those of the position.
int load_picture_cell(Widget widget, int workbook, int sheet, int row, int column, const char* path, int kind,
                      PictureFailure* why = nullptr, int* system_error = nullptr, PictureSize* claimed = nullptr,
                      const CellAttributes* attributes = nullptr);
// The window layer's picture services (load_workbook_picture,
// free_picture_image and copy_picture_image in model/view_services.h):
// load_picture_cell on the workbook window's shell (the top-level shell
// without a window).
int window_load_workbook_picture(int workbook, int sheet, int row, int column, const char* path, int kind);
// The picture's pixmap freed; a copy of it (same size and depth) made for the
// copy of the record.
void window_free_picture_image(CellPicture* picture);
void window_copy_picture_image(const CellPicture* picture, CellPicture* copy);
