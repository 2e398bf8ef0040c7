// The cursor the pointer shows on the test X server, read through the XFIXES
// extension when the server and the library have it.
#pragma once
#include <X11/Xlib.h>

#include <ostream>
#include <vector>

#if __has_include(<X11/extensions/Xfixes.h>)
#define QELL_TEST_XFIXES 1
#endif

struct CursorImage {
    int width = 0, height = 0, xhot = 0, yhot = 0;
    std::vector<unsigned long> pixels;  // 32-bit ARGB
    bool operator==(const CursorImage&) const = default;
};

// A picture of the image for a failure message: '#' black, '.' white.
std::ostream& operator<<(std::ostream& out, const CursorImage& image);
// The cursor shown now; false without XFIXES.
bool pointer_cursor(Display* display, CursorImage* image);
