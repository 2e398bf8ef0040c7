#include "window/scale_image.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "model/qlalloc.h"

namespace {

constexpr int kMaxBoxValues = 256;

// ---- any image format, through Xlib ----

struct AnyPixels {
    XImage* image;
    unsigned long get(int x, int y) const { return XGetPixel(image, x, y); }
    void put(int x, int y, unsigned long pixel) const { XPutPixel(image, x, y, pixel); }
};

struct SamePixel {
    unsigned long operator()(unsigned long value) const { return value; }
};

// The colour of an index of a colour table.
struct TableColour {
    const uint32_t* colours;
    unsigned long operator()(unsigned long value) const { return colours[value & 0xff]; }
};

// The values of a box counted as met: the first kMaxBoxValues distinct
// ones, the one met most often winning (the first met on a tie).
template <typename T>
struct BoxTally {
    T values[kMaxBoxValues];
    int counts[kMaxBoxValues];
    int distinct = 0;
    void add(T pixel) {
        int k = 0;
        while (k < distinct && values[k] != pixel) ++k;
        if (k == distinct) {
            if (distinct == kMaxBoxValues) return;
            values[distinct] = pixel;
            counts[distinct++] = 0;
        }
        ++counts[k];
    }
    T majority() const {
        int best = 0;
        for (int k = 1; k < distinct; ++k)
            if (counts[k] > counts[best]) best = k;
        return values[best];
    }
};

// The value met most often in the source box (the first met on a tie).
template <typename Source>
unsigned long majority_in_box(const Source& source, int x1, int x2, int y1, int y2) {
    BoxTally<unsigned long> tally;
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x) tally.add(source.get(x, y));
    return tally.majority();
}

// Shrinking in at least one direction gives each target pixel the majority
// of its source box (an empty box repeats the pixel before); enlarging gives
// each source pixel its share of the target. Values are compared as read
// and coloured on the way out.
template <typename Source, typename Target, typename Colour>
void scale_pixels(const Source& source, int sx, int sy, int sw, int sh, const Target& target, int dx, int dy, int dw,
                  int dh, const Colour& colour) {
    if (dw < sw || dh < sh) {
        // Before the first box with pixels there is no pixel to repeat: 0.
        unsigned long previous = 0;
        bool met = false;
        for (int v = 0; v < dh; ++v) {
            const int y1 = sh * v / dh, y2 = sh * (v + 1) / dh;
            for (int u = 0; u < dw; ++u) {
                const int x1 = sw * u / dw, x2 = sw * (u + 1) / dw;
                if (x1 < x2 && y1 < y2) {
                    previous = majority_in_box(source, sx + x1, sx + x2, sy + y1, sy + y2);
                    met = true;
                }
                target.put(dx + u, dy + v, met ? colour(previous) : 0);
            }
        }
        return;
    }
    for (int j = 0; j < sh; ++j) {
        const int v1 = dh * j / sh, v2 = dh * (j + 1) / sh;
        for (int i = 0; i < sw; ++i) {
            const unsigned long pixel = colour(source.get(sx + i, sy + j));
            const int u1 = dw * i / sw, u2 = dw * (i + 1) / sw;
            for (int v = v1; v < v2; ++v)
                for (int u = u1; u < u2; ++u) target.put(dx + u, dy + v, pixel);
        }
    }
}

// ---- straight into the image data ----
//
// Sources of 32-bit pixels or 8-bit colour indexes and targets of 32-bit
// pixels, in the machine's byte order, are read and written directly. The
// result is the one scale_pixels gives: 32-bit pixels are compared under the
// depth's mask, as XGetPixel masks them.

bool machine_is_lsb_first() {
    const uint16_t probe = 1;
    return *reinterpret_cast<const unsigned char*>(&probe) == 1;
}

bool direct(const XImage* image, int bits) {
    return image->format == ZPixmap && image->bits_per_pixel == bits && image->data &&
           (bits == 8 || (image->byte_order == LSBFirst) == machine_is_lsb_first()) &&
           image->bytes_per_line % (bits / 8) == 0;
}

template <typename T>
T depth_mask(const XImage* image) {
    if (image->depth >= static_cast<int>(8 * sizeof(T))) return static_cast<T>(~T(0));
    return static_cast<T>((T(1) << image->depth) - 1);
}

template <typename T>
inline T* row_of(const XImage* image, int y) {
    return reinterpret_cast<T*>(image->data + static_cast<ptrdiff_t>(y) * image->bytes_per_line);
}

// The box columns of a target row: box u spans source columns
// columns[u] .. columns[u + 1] - 1; pairs[u] counts the boxes of two columns
// that follow one another from box u on. The tables of the last two widths
// are kept: the cells of a column and of a cut column take turns.
struct BoxColumns {
    int* columns;
    int* pairs;
    int capacity;
    int sw;
    int dw;
};

const BoxColumns& box_columns(int sw, int dw) {
    static BoxColumns tables[2] = {};
    static int last = 0;
    for (int k = 0; k < 2; ++k)
        if (tables[k].sw == sw && tables[k].dw == dw) {
            last = k;
            return tables[k];
        }
    BoxColumns& table = tables[last = 1 - last];
    if (dw + 1 > table.capacity) {
        table.capacity = dw + 1;
        const size_t size = sizeof(int) * static_cast<size_t>(table.capacity);
        table.columns = static_cast<int*>(QLrealloc(table.columns, size));
        table.pairs = static_cast<int*>(QLrealloc(table.pairs, size));
    }
    for (int u = 0; u <= dw; ++u) table.columns[u] = sw * u / dw;
    table.pairs[dw] = 0;
    for (int u = dw - 1; u >= 0; --u)
        table.pairs[u] = table.columns[u + 1] - table.columns[u] == 2 ? table.pairs[u + 1] + 1 : 0;
    table.sw = sw;
    table.dw = dw;
    return table;
}

// Sixteen bytes at a time (the compiler's vector extension: SSE2 and the like).
typedef uint32_t Lanes32 __attribute__((vector_size(16)));
typedef uint16_t Lanes16 __attribute__((vector_size(16)));

template <typename V>
inline V load_lanes(const void* p) {
    V lanes;
    memcpy(&lanes, p, sizeof lanes);
    return lanes;
}

template <typename V>
inline bool any_lane(V lanes) {
    uint64_t halves[2];
    memcpy(halves, &lanes, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

// How many columns from x on, at most n, hold c in every one of the rows,
// under the mask: the scan stops at the first column where any row differs.
template <typename T>
int same_columns(const T* const* rows, int count, int x, int n, T c, T mask) {
    typedef T V __attribute__((vector_size(16)));
    constexpr int kLanes = 16 / sizeof(T);
    V same, lane_mask;
    for (int k = 0; k < kLanes; ++k) same[k] = c, lane_mask[k] = mask;
    int i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        V differs = {};
        for (int r = 0; r < count; ++r) differs |= (load_lanes<V>(rows[r] + x + i) ^ same) & lane_mask;
        if (any_lane(differs)) break;
    }
    for (; i < n; ++i) {
        T differs = 0;
        for (int r = 0; r < count; ++r) differs |= (rows[r][x + i] ^ c) & mask;
        if (differs) break;
    }
    return i;
}

// majority_in_box on rows read directly.
template <typename T>
T majority_in_rows(const T* const* rows, int count, int x1, int x2, T mask) {
    const T first = rows[0][x1] & mask;
    T differs = 0;
    for (int r = 0; r < count; ++r)
        for (int x = x1; x < x2; ++x) differs |= (rows[r][x] & mask) ^ first;
    if (!differs) return first;
    BoxTally<T> tally;
    for (int r = 0; r < count; ++r)
        for (int x = x1; x < x2; ++x) tally.add(rows[r][x] & mask);
    return tally.majority();
}

// The majority of a 2 × 2 box met in the order a, b (top row), c, d: a
// when it occurs twice or more (on a 2-2 tie it is met first), else b when
// it occurs twice or more, else c when c = d, else a (all differ).
template <typename T>
inline T majority_of_four(T a, T b, T c, T d) {
    if (a == b || a == c || a == d) return a;
    if (b == c || b == d) return b;
    return c == d ? c : a;
}

// The same lane by lane.
template <typename V>
inline V majority_of_four_lanes(V a, V b, V c, V d) {
    const V take_a = V(a == b) | V(a == c) | V(a == d);
    const V b_twice = V(b == c) | V(b == d);
    const V take_b = ~take_a & b_twice;
    const V take_c = ~take_a & ~b_twice & V(c == d);
    return (a & ~(take_b | take_c)) | (b & take_b) | (c & take_c);
}

// The most rows the boxes taken several at a time may have.
constexpr int kMaxLaneRows = 4;

// The majority of boxes of 2 columns and up to four rows, lane by lane: the
// values of each box in the order met (row by row), values[0 .. n - 1].
template <typename V>
inline V majority_of_lanes(const V* values, int n) {
    if (n == 4) return majority_of_four_lanes(values[0], values[1], values[2], values[3]);
    V count[2 * kMaxLaneRows] = {};
    for (int i = 0; i < n; ++i) {
        V equal = {};
        for (int j = 0; j < n; ++j) equal += V(values[i] == values[j]);
        count[i] = V{} - equal;  // each match added all ones, that is -1
    }
    V best = values[0], best_count = count[0];
    for (int i = 1; i < n; ++i) {
        const V more = V(count[i] > best_count);
        best = (best & ~more) | (values[i] & more);
        best_count = (best_count & ~more) | (count[i] & more);
    }
    return best;
}

// Four (32-bit) or eight (8-bit) boxes of 2 columns side by side from column
// x of the rows; the boxes' values go to out[].
inline int pair_boxes(const uint32_t* const* rows, int count, int x, uint32_t mask, uint32_t* out) {
    const Lanes32 m = {mask, mask, mask, mask};
    Lanes32 values[2 * kMaxLaneRows];
    for (int r = 0; r < count; ++r) {
        const Lanes32 p0 = load_lanes<Lanes32>(rows[r] + x) & m, p1 = load_lanes<Lanes32>(rows[r] + x + 4) & m;
        values[2 * r] = __builtin_shufflevector(p0, p1, 0, 2, 4, 6);
        values[2 * r + 1] = __builtin_shufflevector(p0, p1, 1, 3, 5, 7);
    }
    const Lanes32 result = majority_of_lanes(values, 2 * count);
    memcpy(out, &result, sizeof result);
    return 4;
}

inline int pair_boxes(const uint8_t* const* rows, int count, int x, uint8_t, uint8_t* out) {
    // Each 16-bit lane holds one box's two columns: the first column in its
    // low byte on a little-endian machine, in its high byte otherwise.
    static const bool first_low = machine_is_lsb_first();
    const Lanes16 low = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    Lanes16 values[2 * kMaxLaneRows];
    for (int r = 0; r < count; ++r) {
        const Lanes16 p = load_lanes<Lanes16>(rows[r] + x);
        values[2 * r] = first_low ? p & low : p >> 8;
        values[2 * r + 1] = first_low ? p >> 8 : p & low;
    }
    const Lanes16 result = majority_of_lanes(values, 2 * count);
    for (int k = 0; k < 8; ++k) out[k] = static_cast<uint8_t>(result[k]);
    return 8;
}

// The most rows a box may have here; zooms from 10 % on need 11.
constexpr int kMaxBoxRows = 16;
// Boxes of up to this many pixels are counted straight away; in larger ones
// runs of one colour are looked for first.
constexpr int kSmallBox = 16;

// Shrinking, as scale_pixels does it. Boxes of at most 2 × 2 pixels (zooms
// from 50 % up) have a closed rule, taken several boxes at a time where
// they line up; of larger boxes whole runs of one colour are handed over
// at once, since most of a cell is its background.
template <typename T, typename Colour>
void shrink_direct(const XImage* source, int sx, int sy, int sw, int sh, const XImage* target, int dx, int dy, int dw,
                   int dh, const Colour& colour) {
    const T mask = depth_mask<T>(source);
    const BoxColumns& table = box_columns(sw, dw);
    const int* columns = table.columns;
    const int* pairs = table.pairs;
    constexpr int kPairStep = sizeof(T) == 1 ? 8 : 4;  // boxes pair_boxes takes at once
    const T* rows[kMaxBoxRows];
    // The pixel an empty box repeats; 0 before the first box with pixels.
    T previous = 0;
    bool met = false;
    auto repeated = [&] { return met ? static_cast<uint32_t>(colour(previous)) : 0u; };
    for (int v = 0; v < dh; ++v) {
        const int y1 = sh * v / dh, y2 = sh * (v + 1) / dh;
        uint32_t* out = row_of<uint32_t>(target, dy + v) + dx;
        if (y1 >= y2) {
            // Every box of the row is empty: each repeats the one before.
            const uint32_t pixel = repeated();
            for (int u = 0; u < dw; ++u) out[u] = pixel;
            continue;
        }
        const int count = y2 - y1;
        for (int r = 0; r < count; ++r) rows[r] = row_of<T>(source, sy + y1 + r) + sx;
        int u = 0;
        while (u < dw) {
            const int x1 = columns[u], x2 = columns[u + 1];
            if (x1 >= x2) {
                out[u++] = repeated();
                continue;
            }
            met = true;
            if (count >= 2 && count <= kMaxLaneRows && pairs[u] >= kPairStep) {
                const int end = u + pairs[u] / kPairStep * kPairStep;
                T values[16];
                for (int x = x1; u < end; x += 2 * kPairStep) {
                    const int n = pair_boxes(rows, count, x, mask, values);
                    for (int k = 0; k < n; ++k) out[u++] = static_cast<uint32_t>(colour(values[k]));
                    previous = values[n - 1];
                }
                continue;
            }
            if (count <= 2 && x2 - x1 <= 2) {
                // Of one or two pixels the first wins (a tie keeps it).
                const T a = rows[0][x1] & mask;
                previous = count == 2 && x2 - x1 == 2
                               ? majority_of_four<T>(a, rows[0][x1 + 1] & mask, rows[1][x1] & mask,
                                                     rows[1][x1 + 1] & mask)
                               : a;
                out[u++] = static_cast<uint32_t>(colour(previous));
                continue;
            }
            if (count * (x2 - x1) <= kSmallBox) {
                previous = majority_in_rows(rows, count, x1, x2, mask);
                out[u++] = static_cast<uint32_t>(colour(previous));
                continue;
            }
            // The boxes lying wholly within the columns of one colour from
            // x1 on take that colour.
            const T c = rows[0][x1] & mask;
            const int end = x1 + same_columns(rows, count, x1, sw - x1, c, mask);
            if (x2 <= end) {
                const uint32_t pixel = static_cast<uint32_t>(colour(c));
                while (u < dw && columns[u + 1] <= end) out[u++] = pixel;
                previous = c;
                continue;
            }
            previous = majority_in_rows(rows, count, x1, x2, mask);
            out[u++] = static_cast<uint32_t>(colour(previous));
        }
    }
}

template <typename T, typename Colour>
void enlarge_direct(const XImage* source, int sx, int sy, int sw, int sh, const XImage* target, int dx, int dy,
                    int dw, int dh, const Colour& colour) {
    const T mask = depth_mask<T>(source);
    for (int j = 0; j < sh; ++j) {
        const int v1 = dh * j / sh, v2 = dh * (j + 1) / sh;
        if (v1 >= v2) continue;
        const T* in = row_of<T>(source, sy + j) + sx;
        uint32_t* first = row_of<uint32_t>(target, dy + v1) + dx;
        for (int i = 0; i < sw; ++i) {
            const uint32_t pixel = static_cast<uint32_t>(colour(in[i] & mask));
            const int u1 = dw * i / sw, u2 = dw * (i + 1) / sw;
            for (int u = u1; u < u2; ++u) first[u] = pixel;
        }
        for (int v = v1 + 1; v < v2; ++v)
            memcpy(row_of<uint32_t>(target, dy + v) + dx, first, sizeof(uint32_t) * static_cast<size_t>(dw));
    }
}

template <typename T, typename Colour>
void scale_direct(const XImage* source, int sx, int sy, int sw, int sh, const XImage* target, int dx, int dy, int dw,
                  int dh, const Colour& colour) {
    if ((dw < sw || dh < sh) && (sh + dh - 1) / dh < kMaxBoxRows)
        shrink_direct<T>(source, sx, sy, sw, sh, target, dx, dy, dw, dh, colour);
    else if (dw < sw || dh < sh)
        scale_pixels(AnyPixels{const_cast<XImage*>(source)}, sx, sy, sw, sh, AnyPixels{const_cast<XImage*>(target)},
                     dx, dy, dw, dh, colour);
    else
        enlarge_direct<T>(source, sx, sy, sw, sh, target, dx, dy, dw, dh, colour);
}

struct Colour32 {
    uint32_t operator()(uint32_t value) const { return value; }
};

struct Colour8 {
    const uint32_t* colours;
    uint32_t operator()(uint8_t value) const { return colours[value]; }
};

bool usable(XImage* source, XImage* target, int sw, int sh, int dw, int dh) {
    return source && target && sw > 0 && sh > 0 && dw > 0 && dh > 0;
}

}  // namespace

void scale_image_region(XImage* source, int sx, int sy, int sw, int sh, XImage* target, int dx, int dy, int dw,
                        int dh) {
    if (!usable(source, target, sw, sh, dw, dh)) return;
    if (direct(source, 32) && direct(target, 32))
        scale_direct<uint32_t>(source, sx, sy, sw, sh, target, dx, dy, dw, dh, Colour32{});
    else
        scale_pixels(AnyPixels{source}, sx, sy, sw, sh, AnyPixels{target}, dx, dy, dw, dh, SamePixel{});
}

void scale_image_region_generic(XImage* source, int sx, int sy, int sw, int sh, XImage* target, int dx, int dy,
                                int dw, int dh) {
    if (!usable(source, target, sw, sh, dw, dh)) return;
    scale_pixels(AnyPixels{source}, sx, sy, sw, sh, AnyPixels{target}, dx, dy, dw, dh, SamePixel{});
}

void scale_indexed_region(XImage* source, int sx, int sy, int sw, int sh, const uint32_t* colours, XImage* target,
                          int dx, int dy, int dw, int dh) {
    if (!usable(source, target, sw, sh, dw, dh) || !colours) return;
    if (direct(source, 8) && source->depth == 8 && direct(target, 32)) {
        scale_direct<uint8_t>(source, sx, sy, sw, sh, target, dx, dy, dw, dh, Colour8{colours});
    } else {
        scale_pixels(AnyPixels{source}, sx, sy, sw, sh, AnyPixels{target}, dx, dy, dw, dh, TableColour{colours});
    }
}

namespace {

// Pixels read and written straight in the image data (formats as `direct`
// allows), compared under the depth's mask as XGetPixel gives them.
struct Direct32Pixels {
    XImage* image;
    uint32_t mask;
    unsigned long get(int x, int y) const { return row_of<uint32_t>(image, y)[x] & mask; }
};
struct Direct8Pixels {
    XImage* image;
    unsigned long get(int x, int y) const { return row_of<uint8_t>(image, y)[x]; }
};
struct Direct32Target {
    XImage* image;
    void put(int x, int y, unsigned long pixel) const { row_of<uint32_t>(image, y)[x] = static_cast<uint32_t>(pixel); }
};

// The last target row (column) from the last source row (column) alone.
template <typename Source, typename Target, typename Colour>
void keep_edges(const Source& in, int sx, int sy, int sw, int sh, const Target& out, int dx, int dy, int dw, int dh,
                bool bottom, bool right, const Colour& colour) {
    bottom = bottom && dh < sh;
    right = right && dw < sw;
    if (bottom)
        for (int u = 0; u < dw; ++u) {
            // Enlarging along the edge, a box may be empty: its one pixel.
            const int x1 = sw * u / dw, x2 = std::max(sw * (u + 1) / dw, x1 + 1);
            out.put(dx + u, dy + dh - 1, colour(majority_in_box(in, sx + x1, sx + x2, sy + sh - 1, sy + sh)));
        }
    if (right)
        for (int v = 0; v < dh; ++v) {
            const int y1 = sh * v / dh, y2 = std::max(sh * (v + 1) / dh, y1 + 1);
            // The corner of both edges is the source's own corner.
            if (bottom && v == dh - 1) {
                out.put(dx + dw - 1, dy + v, colour(in.get(sx + sw - 1, sy + sh - 1)));
                continue;
            }
            out.put(dx + dw - 1, dy + v, colour(majority_in_box(in, sx + sw - 1, sx + sw, sy + y1, sy + y2)));
        }
}

}  // namespace

void scale_edge_lines(XImage* source, int sx, int sy, int sw, int sh, const uint32_t* colours, XImage* target, int dx,
                      int dy, int dw, int dh, bool bottom, bool right) {
    if (!usable(source, target, sw, sh, dw, dh) || !((bottom && dh < sh) || (right && dw < sw))) return;
    if (direct(target, 32)) {
        const Direct32Target out{target};
        if (colours && direct(source, 8) && source->depth == 8) {
            keep_edges(Direct8Pixels{source}, sx, sy, sw, sh, out, dx, dy, dw, dh, bottom, right,
                       TableColour{colours});
            return;
        }
        if (!colours && direct(source, 32)) {
            keep_edges(Direct32Pixels{source, depth_mask<uint32_t>(source)}, sx, sy, sw, sh, out, dx, dy, dw, dh,
                       bottom, right, SamePixel{});
            return;
        }
    }
    if (colours)
        keep_edges(AnyPixels{source}, sx, sy, sw, sh, AnyPixels{target}, dx, dy, dw, dh, bottom, right,
                   TableColour{colours});
    else
        keep_edges(AnyPixels{source}, sx, sy, sw, sh, AnyPixels{target}, dx, dy, dw, dh, bottom, right, SamePixel{});
}

void scale_image_pixels(XImage* source, int sw, int sh, XImage* target, int dw, int dh) {
    scale_image_region(source, 0, 0, sw, sh, target, 0, 0, dw, dh);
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
