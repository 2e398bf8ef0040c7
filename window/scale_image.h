// The image scaler: a rectangle of one drawable copied into a rectangle of
// another of a different size. Shrinking gives each target pixel the value
// that occurs most often in its source box (the first met on a tie), so that
// thin lines and text survive; enlarging repeats each source pixel.
#pragma once
#include <X11/Xlib.h>

// Copies (sx, sy, sw, sh) of src scaled to (dx, dy, dw, dh) of dst with the
// GC. The source is read from the server; the target image is made here at
// the source's depth, so the target may be partly off the screen. Nothing
// happens when the source cannot be read.
void scale_image(Display* display, Drawable src, Drawable dst, GC gc, int sx, int sy, int sw, int sh, int dx,
                 int dy, int dw, int dh);
// The same on images in memory: the target image (dw × dh) gets the scaled
// copy of the source image's (0, 0, sw, sh).
void scale_image_pixels(XImage* source, int sw, int sh, XImage* target, int dw, int dh);
