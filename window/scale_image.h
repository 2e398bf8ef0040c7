// The image scaler: a rectangle of one drawable copied into a rectangle of
// another of a different size. Shrinking gives each target pixel the value
// that occurs most often in its source box (the first met on a tie), so that
// thin lines and text survive; enlarging repeats each source pixel.
#pragma once
#include <X11/Xlib.h>

#include <cstdint>

// Copies (sx, sy, sw, sh) of src scaled to (dx, dy, dw, dh) of dst with the
// GC. The source is read from the server; the target image is made here at
// the source's depth, so the target may be partly off the screen. Nothing
// happens when the source cannot be read.
void scale_image(Display* display, Drawable src, Drawable dst, GC gc, int sx, int sy, int sw, int sh, int dx,
                 int dy, int dw, int dh);
// The same on images in memory: the target image (dw × dh) gets the scaled
// copy of the source image's (0, 0, sw, sh).
void scale_image_pixels(XImage* source, int sw, int sh, XImage* target, int dw, int dh);
// The same between rectangles of two images in memory. Images of 32-bit
// pixels in the machine's byte order are read and written directly, others
// through XGetPixel and XPutPixel.
void scale_image_region(XImage* source, int sx, int sy, int sw, int sh, XImage* target, int dx, int dy, int dw,
                        int dh);
// The same from an image of 8-bit colour indexes: the majority is taken
// over the indexes, each of which stands for its own colour (colours[index],
// 256 entries, all different where used).
void scale_indexed_region(XImage* source, int sx, int sy, int sw, int sh, const uint32_t* colours, XImage* target,
                          int dx, int dy, int dw, int dh);
// The same always through XGetPixel and XPutPixel (the reference the direct
// path must agree with).
void scale_image_region_generic(XImage* source, int sx, int sy, int sw, int sh, XImage* target, int dx, int dy,
                                int dw, int dh);
// After a region was shrunk: its last target row (bottom) and last target
// column (right) taken again from the source's last row and column alone,
// each pixel the majority of its stretch of that line. A cell's bottom and
// right edges (grid lines, borders) are drawn on its last pixel lines, which
// the majority of a box would lose to the cell's inside. Colours as in
// scale_indexed_region when given, else the source's own pixels.
void scale_edge_lines(XImage* source, int sx, int sy, int sw, int sh, const uint32_t* colours, XImage* target, int dx,
                      int dy, int dw, int dh, bool bottom, bool right);
