#include "model/page_setup.h"

namespace {
struct PageSize { int height; int width; };
// Portrait sizes by page size code 0..15; code 16 is the custom size.
constexpr PageSize kPageSizes[16] = {
    {792, 612}, {1008, 612}, {1224, 792}, {792, 612}, {648, 504}, {504, 756},
    {595, 420}, {842, 595}, {1191, 842}, {709, 499}, {1001, 709}, {459, 323},
    {649, 459}, {918, 649}, {459, 230}, {459, 312},
};
}  // namespace

void page_size_points(const PageSettings* settings, int* height, int* width) {
    int code = settings->size_code;
    if (code == 16) {
        *height = settings->custom_height;
        *width = settings->custom_width;
        return;
    }
    if (code < 0 || code > 15) code = 0;
    *height = kPageSizes[code].height;
    *width = kPageSizes[code].width;
}
