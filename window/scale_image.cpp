#include "window/scale_image.h"

#include <X11/Xutil.h>

#include <cstdlib>

namespace {

constexpr int kMaxBoxValues = 256;

// The value met most often in the source box (the first met on a tie).
unsigned long majority_in_box(XImage* source, int x1, int x2, int y1, int y2) {
    unsigned long values[kMaxBoxValues];
    int counts[kMaxBoxValues];
    int distinct = 0;
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x) {
            const unsigned long pixel = XGetPixel(source, x, y);
            int k = 0;
            while (k < distinct && values[k] != pixel) ++k;
            if (k == distinct) {
                if (distinct == kMaxBoxValues) continue;
                values[distinct] = pixel;
                counts[distinct++] = 0;
            }
            ++counts[k];
        }
    int best = 0;
    for (int k = 1; k < distinct; ++k)
        if (counts[k] > counts[best]) best = k;
    return values[best];
}

}  // namespace

void scale_image_pixels(XImage* source, int sw, int sh, XImage* target, int dw, int dh) {
    if (!source || !target || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    if (dw < sw || dh < sh) {
        unsigned long previous = 0;
        for (int v = 0; v < dh; ++v) {
            const int y1 = sh * v / dh, y2 = sh * (v + 1) / dh;
            for (int u = 0; u < dw; ++u) {
                const int x1 = sw * u / dw, x2 = sw * (u + 1) / dw;
                if (x1 < x2 && y1 < y2) previous = majority_in_box(source, x1, x2, y1, y2);
                XPutPixel(target, u, v, previous);
            }
        }
        return;
    }
    for (int j = 0; j < sh; ++j) {
        const int v1 = dh * j / sh, v2 = dh * (j + 1) / sh;
        for (int i = 0; i < sw; ++i) {
            const unsigned long pixel = XGetPixel(source, i, j);
            const int u1 = dw * i / sw, u2 = dw * (i + 1) / sw;
            for (int v = v1; v < v2; ++v)
                for (int u = u1; u < u2; ++u) XPutPixel(target, u, v, pixel);
        }
    }
}

void scale_image(Display* display, Drawable src, Drawable dst, GC gc, int sx, int sy, int sw, int sh, int dx,
                 int dy, int dw, int dh) {
    if (!display || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    XImage* source = XGetImage(display, src, sx, sy, static_cast<unsigned>(sw), static_cast<unsigned>(sh), AllPlanes,
                               ZPixmap);
    if (!source) return;
    // The target image is made, not read back from the target: a window
    // partly off the screen cannot be read.
    XImage* target = XCreateImage(display, DefaultVisual(display, DefaultScreen(display)),
                                  static_cast<unsigned>(source->depth), ZPixmap, 0, nullptr,
                                  static_cast<unsigned>(dw), static_cast<unsigned>(dh), source->bitmap_pad, 0);
    if (!target) {
        XDestroyImage(source);
        return;
    }
    target->data = static_cast<char*>(calloc(static_cast<size_t>(target->bytes_per_line), static_cast<size_t>(dh)));
    if (target->data) {
        scale_image_pixels(source, sw, sh, target, dw, dh);
        XPutImage(display, dst, gc, target, 0, 0, dx, dy, static_cast<unsigned>(dw), static_cast<unsigned>(dh));
    }
    XDestroyImage(target);
    XDestroyImage(source);
}
