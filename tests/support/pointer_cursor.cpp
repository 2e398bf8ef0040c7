/*
 * Fetches the pointer's current cursor through an Xfixes function looked up at run time, and
 * prints such an image as rows of characters. The caller's CursorImage is written only once the
 * server has answered, so a false return leaves it as it was.
 */
#include "tests/support/pointer_cursor.h"

#include <dlfcn.h>

#ifdef QELL_TEST_XFIXES
#include <X11/extensions/Xfixes.h>
#endif

std::ostream& operator<<(std::ostream& out, const CursorImage& image) {
    out << image.width << "x" << image.height << " hot " << image.xhot << "," << image.yhot << "\n";
    for (int row = 0; row < image.height; ++row) {
        for (int column = 0; column < image.width; ++column) {
            unsigned long pixel = image.pixels[static_cast<size_t>(row * image.width + column)];
            // Just three exact values have a character: 0 is fully transparent, then opaque black
            // and opaque white. A half-transparent edge shows as '?'.
            out << (pixel == 0 ? ' ' : pixel == 0xff000000ul ? '#' : pixel == 0xfffffffful ? '.' : '?');
        }
        out << "\n";
    }
    return out;
}

bool pointer_cursor(Display* display, CursorImage* image) {
#ifdef QELL_TEST_XFIXES
    // Loaded when first needed, so that the test programs do not depend on it.
    static void* library = dlopen("libXfixes.so.3", RTLD_NOW);
    if (!library) return false;
    auto get = reinterpret_cast<XFixesCursorImage* (*)(Display*)>(dlsym(library, "XFixesGetCursorImage"));
    if (!get) return false;
    XSync(display, False);
    XFixesCursorImage* shown = get(display);
    if (!shown) return false;
    image->width = shown->width;
    image->height = shown->height;
    image->xhot = shown->xhot;
    image->yhot = shown->yhot;
    // 32-bit ARGB values, whatever the width of the word that holds them.
    image->pixels.clear();
    // The library hands out unsigned longs, 64 bits wide on many platforms; the mask keeps stray
    // upper bits from upsetting comparisons.
    for (int i = 0; i < shown->width * shown->height; ++i) image->pixels.push_back(shown->pixels[i] & 0xfffffffful);
    XFree(shown);
    return true;
#else
    (void)display;
    (void)image;
    return false;
#endif
}
