/*
 * Draws the parts of one PostScript page in separate passes: cell contents, grid, borders, heading
 * frame and overlays. The first three go through walk_page, which takes the page's regions from
 * page_regions and calls one cell operation for each row and column of non-zero size; the overlays
 * walk the same regions themselves. Positions in the job and in a Region grow downwards from the
 * top of the page content, while y in the output layer grows upwards, so the passes negate y as
 * they draw. The passes share the graphics context and its current font, colours, line and clip,
 * so each sets what it needs. Fonts and patterns are looked up in the job and so must be
 * registered there beforehand.
 */
#include "output/print_render.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "charts/graph_draw.h"
#include "charts/graph_print.h"
#include "charts/graph_slots.h"
#include "dialogs/attribute_menus.h"
#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/cell_prop.h"
#include "model/cell_size.h"
#include "model/cell_value.h"
#include "model/settings.h"
#include "model/wb_options.h"
#include "output/graphics_output.h"
#include "output/print_engine.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/overlay.h"
#include "window/pixmaps.h"

namespace {

// Rows count from 1 and columns from 0, so a sheet holds 16383 rows and 1024 columns. The loops
// and clamps below depend on these two different starting points.
constexpr int LAST_ROW = 16383;
constexpr int LAST_COLUMN = 1023;
constexpr int WHITE = 0xffffff;
// The border style made of two parallel lines. It is drawn by draw_double_line and not from its
// table entry, and it outweighs the other styles in border_weight.
constexpr int DOUBLE_STYLE = 6;

struct BorderStyleEntry {
    int line_style;
    int width;
};
// Indexed by a cell's border style, 0 to 13. Styles 0 and 1 have no line style and no width, which
// the code below takes as no border, hence its many tests for a style above 1.
constexpr BorderStyleEntry kBorderStyles[14] = {
    {0, 0}, {0, 0}, {2, 3}, {1, 4}, {1, 7}, {1, 9}, {1, 9}, {5, 3}, {6, 4}, {7, 4}, {8, 4}, {9, 4}, {4, 4}, {11, 4},
};
// Indexed by line style and added to 1000 times the width, so it decides only between borders of
// equal width. Line style 1 has the highest value, 200, and therefore wins over the others of its
// width.
constexpr int kLineStyleWeights[12] = {0, 200, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};

// One region of a page: its rows and columns with their positions and sizes.
struct Region {
    // Both ends are inclusive, and index 0 of each array belongs to the first row or column. A
    // last below its first means an empty region, whose arrays must not be read.
    int first_row, last_row, first_column, last_column;
    // These pointers borrow the storage of the job's vectors, so a Region is good only until one
    // of those vectors is resized or refilled.
    const double* row_positions;
    const double* row_heights;
    const double* column_positions;
    const double* column_widths;

    // The accessors below do not check their argument, so a row or column that may lie outside the
    // region has to pass this test first.
    bool has(int row, int column) const {
        return row >= first_row && row <= last_row && column >= first_column && column <= last_column;
    }
    double x(int column) const { return column_positions[column - first_column]; }
    double w(int column) const { return column_widths[column - first_column]; }
    double top(int row) const { return row_positions[row - first_row]; }
    double h(int row) const { return row_heights[row - first_row]; }
};

// The regions of the page in drawing order: corner, title rows, title
// columns, body.
int page_regions(const PrintJob* job, Region regions[4]) {
    int n = 0;
    // These two hold the row half of a region only. The column half stays null until with_columns
    // fills it in, and neither may be used for drawing before that.
    const Region title_rows_by = {job->title_rows.row1, job->title_rows.row2, 0, 0, job->title_row_positions.data(),
                                  job->title_row_heights.data(), nullptr, nullptr};
    const Region body_rows_by = {job->first_row, job->last_row, 0, 0, job->row_positions.data(),
                                 job->row_heights.data(), nullptr, nullptr};
    // Takes the region by value, so one row half can be combined with the title columns and again
    // with the body columns.
    auto with_columns = [&](Region r, bool titles) {
        if (titles) {
            r.first_column = job->title_columns.col1;
            r.last_column = job->title_columns.col2;
            r.column_positions = job->title_column_positions.data();
            r.column_widths = job->title_column_widths.data();
        } else {
            r.first_column = job->first_column;
            r.last_column = job->last_column;
            r.column_positions = job->column_positions.data();
            r.column_widths = job->column_widths.data();
        }
        return r;
    };
    // The corner exists only when both kinds of titles do. A page with title rows alone gives two
    // regions, a page with both gives four.
    if (job->has_title_rows && job->has_title_columns) regions[n++] = with_columns(title_rows_by, true);
    if (job->has_title_rows) regions[n++] = with_columns(title_rows_by, false);
    if (job->has_title_columns) regions[n++] = with_columns(body_rows_by, true);
    // The body is added unconditionally and last, so it is at index n - 1; draw_page_overlays
    // finds it there.
    regions[n++] = with_columns(body_rows_by, false);
    return n;
}

// The room from the content's start to the right margin, in unscaled content units, because the
// drawing is scaled afterwards. With a page 612 wide, a right margin and page_x of 36 and a scale
// of 0.5 it is 540 / 0.5 = 1080 units. The scale must not be zero.
double printable_width(const PrintJob* job) {
    return (job->page_width - job->right_margin - job->page_x) / job->scale;
}
double printable_height(const PrintJob* job) {
    return (job->page_height - job->bottom_margin - job->page_y) / job->scale;
}

// Widths are stored in hundredths of a character: 900 is nine times char_unit. A hidden column has
// extent 0, so sums over a run of columns pass over it without a special case.
double column_extent(const PrintJob* job, int sheet, int column) {
    if (hidden_column_edge(job->workbook, sheet, column, nullptr, 0)) return 0;
    return column_width(job->workbook, sheet, column) / 100.0 * job->char_unit;
}
double row_extent(const PrintJob* job, int sheet, int row) {
    if (hidden_row_edge(job->workbook, sheet, row, nullptr, 0)) return 0;
    return row_height(job->workbook, sheet, row) / 100.0 * job->line_unit;
}

// The x of a column outside (or inside) the region, from the region's first column.
double column_x(const PrintJob* job, int sheet, const Region& r, int column) {
    // Inside the region the position is already known. Outside it the columns between are added up
    // one by one, so the cost grows with the distance.
    if (column >= r.first_column && column <= r.last_column) return r.x(column);
    double x = r.x(r.first_column);
    if (column < r.first_column) {
        // Steps back over the columns before the region. The result can be negative, which places
        // a cell that begins on an earlier page to the left of this one, where the clip removes
        // that part.
        for (int c = column; c < r.first_column; ++c) x -= column_extent(job, sheet, c);
    } else {
        // Right of the region the sum starts from the far edge of the last column, replacing the
        // starting value set above.
        x = r.x(r.last_column) + r.w(r.last_column);
        for (int c = r.last_column + 1; c < column; ++c) x += column_extent(job, sheet, c);
    }
    return x;
}
// The counterpart of column_x for rows. The result still grows downwards; callers negate it when
// they draw.
double row_top(const PrintJob* job, int sheet, const Region& r, int row) {
    if (row >= r.first_row && row <= r.last_row) return r.top(row);
    double y = r.top(r.first_row);
    if (row < r.first_row) {
        for (int i = row; i < r.first_row; ++i) y -= row_extent(job, sheet, i);
    } else {
        y = r.top(r.last_row) + r.h(r.last_row);
        for (int i = r.last_row + 1; i < row; ++i) y += row_extent(job, sheet, i);
    }
    return y;
}

// How far a chart's pixels reach on paper from its master cell's line on:
// the screen lays them over the lines (columns or rows) at each line's size
// in pixels, and each line's share of them takes that share of the line's
// size on paper. Hidden lines take none; past the sheet's last line the
// screen shows nothing either.
template <typename Pixels, typename Paper>
double chart_paper_extent(int pixels, int first, int last, Pixels pixels_of, Paper paper_of) {
    // For example, 150 pixels over columns of 100 pixels that are each 60 units wide on paper
    // reach 60 + 60 * 50 / 100 = 90 units.
    double extent = 0;
    for (int line = first; pixels > 0 && line <= last; ++line) {
        const int size = pixels_of(line);
        // Skipping lines without pixels also keeps the division below from dividing by zero.
        if (size <= 0) continue;
        // The chart ends within this line, so it takes only a share of the line's paper size. The
        // product is formed in floating point before the division, so the share is not rounded
        // down.
        if (size >= pixels) return extent + paper_of(line) * pixels / size;
        extent += paper_of(line);
        pixels -= size;
    }
    return extent;
}

void select_cell_font(GraphicsContext* c, const PrintJob* job, const CellAttributes& a) {
    // Orientations 3 and 4 are the turned ones and need fonts of their own direction. Stacked
    // text, orientation 2, uses the upright font because its characters are placed one at a time.
    const int direction = a.orientation == 3 ? 1 : a.orientation == 4 ? 2 : 0;
    // The clamps keep each attribute within the range that the font table is built for, so a stray
    // value cannot index outside it.
    output_set_font(c, print_font_index(job, std::clamp(a.font_family, 1, 15), std::clamp(a.font_style, 1, 4),
                                        std::clamp(a.font_size, 1, 8), std::clamp(a.underline, 1, 3),
                                        std::clamp(a.strikethrough, 1, 2), direction));
}

// Selects the cell's fill pattern; an unregistered one counts as solid.
void select_cell_pattern(GraphicsContext* c, const PrintJob* job, CellAttributes* a) {
    // Writes the outcome back into the attributes, because fill_cell_box chooses between solid and
    // pattern by a.pattern. This therefore has to run before the box is filled.
    if (a->pattern <= 1) {
        a->pattern = 1;
        return;
    }
    const int index = print_pattern_index(job, print_fill_pattern(pattern_stipple_index(a->pattern)));
    if (index < 0)
        a->pattern = 1;
    else
        output_set_fill_pattern(c, index);
}

// Returns at least one line: empty text gives one empty line, and "a" followed by a newline gives
// "a" and an empty line. draw_cell_text relies on this when it reads the first line without a
// check.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

void draw_stacked_text(GraphicsContext* c, const std::string& line, double x, double y, double column_width,
                       double column_height) {
    const double ascent = output_font_ascent(c), descent = output_font_descent(c);
    // y is the foot of the column, so the first character starts from y + column_height and each
    // further one lies lower.
    double cy = y + column_height;
    char one[2] = {0, 0};
    for (char ch : line) {
        one[0] = ch;
        // Centres each character on its own, so narrow and wide ones share one axis.
        const double shift = (column_width - output_char_width(c, static_cast<unsigned char>(ch))) / 2;
        cy -= ascent;
        output_move_to(c, x + shift, cy);
        output_draw_text(c, one);
        cy -= descent;
    }
}

// Line i (1-based) of n placed by justification and orientation.
void draw_cell_text_line(GraphicsContext* c, const std::string& line, int i, int n, const CellAttributes& a,
                         double x, double y, double w, double h, double widest) {
    // W is the line's width in the current font, A and D are the ascent and descent, and L is the
    // height of one line. The box has its lower left corner at (x, y), with y growing upwards.
    const double W = output_text_width(c, line.c_str());
    const double A = output_font_ascent(c), D = output_font_descent(c), L = A + D;
    // Line offsets for the three justifications: j counts the lines before this one, k those after
    // it, and cc is the distance from the middle. For three lines, cc is 1, 0 and -1.
    const double cc = (n + 1) / 2.0 - i, k = n - i, j = i - 1;
    const int just = a.justification, vjust = a.vertical_justification;
    double px = x, py = y;
    switch (a.orientation) {
        // Stacked text: each line becomes a column of width T, and the columns run from left to
        // right. With right justification the last column ends at x + w, since its k is 0.
        case 2: {
            const double T = widest, G = A * static_cast<double>(line.size());
            px = just == 2 ? x - k * T + w - T : just == 3 ? x - cc * T + (w - T) / 2 : x + j * T;
            py = vjust == 2 ? y : vjust == 3 ? y + (h - G) / 2 : y + h - G;
            draw_stacked_text(c, line, px, py, T, G);
            return;
        }
        // The turned line runs along the height, so W is compared with h and the lines step across
        // the width by L, the first one leftmost.
        case 3:
            px = just == 2 ? x - k * L + w - L : just == 3 ? x - cc * L + (w - L) / 2 : x + j * L;
            py = vjust == 2 ? y : vjust == 3 ? y + (h - W) / 2 : y + h - W;
            break;
        // Turned the other way, the lines run from right to left. j and k swap roles compared with
        // case 3, and cc changes its sign.
        case 4:
            px = just == 2 ? x - j * L + w - L : just == 3 ? x + cc * L + (w - L) / 2 : x + k * L;
            py = vjust == 2 ? y : vjust == 3 ? y + (h - W) / 2 : y + h - W;
            break;
        // Upright text sets the baseline. Two lines with A = 8 and D = 2 in a box with y = 0 and h
        // = 30 get baselines 22 and 12 at the top, 17 and 7 centred, and 12 and 2 at the bottom.
        default:
            px = just == 2 ? x + w - W : just == 3 ? x + (w - W) / 2 : x;
            py = vjust == 2 ? y + D + k * L : vjust == 3 ? y + D + cc * L + (h - A - D) / 2 : y + h - A - j * L;
            break;
    }
    output_move_to(c, px, py);
    output_draw_text(c, line.c_str());
}

void fill_cell_box(GraphicsContext* c, const CellAttributes& a, double x, double y, double w, double h) {
    // A plain white box leaves the white paper as it is.
    if (a.pattern <= 1 && palette_rgb24(a.background) == 0xFFFFFF) return;
    // Mode 1 fills with the plain colour and mode 2 with the pattern last selected in the context.
    // A caller with a pattern above 1 must therefore have selected it already.
    output_set_fill_mode(c, a.pattern <= 1 ? 1 : 2);
    output_set_pattern_color(c, palette_rgb24(a.pattern_color));
    output_set_fill_color(c, palette_rgb24(a.background));
    output_move_to(c, x, y);
    output_fill_rectangle_to(c, x + w, y + h);
}

// Whether a text laid out in its box needs more width or height than the
// box has (what does not fit is clipped).
struct TextOverflow {
    bool width = false, height = false;
};

// Lengths summed in floating point: what fits exactly is not cut.
constexpr double kFitSlack = 1e-6;

// The width and height the lines take in the orientation: side by side
// lines of the font's height (turned text), stacked characters of the
// widest character's width, or lines one under the other.
void measure_text_lines(GraphicsContext* c, const std::vector<std::string>& lines, const std::string& body,
                        int orientation, double* width, double* height) {
    // Measures with the font selected in the context, so the cell's font must be set first. Three
    // lines, the longest 40 wide, in a font 10 high need 40 by 30 upright and 30 by 40 turned.
    const double line = output_font_ascent(c) + output_font_descent(c);
    const double n = static_cast<double>(lines.size());
    double longest = 0;
    if (orientation == 2) {
        double widest = 0;
        for (unsigned char ch : body)
            if (ch != '\n') widest = std::max(widest, output_char_width(c, ch));
        for (const std::string& l : lines)
            longest = std::max(longest, output_font_ascent(c) * static_cast<double>(l.size()));
        *width = n * widest;
        *height = longest;
        return;
    }
    for (const std::string& l : lines) longest = std::max(longest, output_text_width(c, l.c_str()));
    if (orientation == 3 || orientation == 4) {
        *width = n * line;
        *height = longest;
    } else {
        *width = longest;
        *height = n * line;
    }
}

// The text in the box shrunk by 2 units on every side, clipped to that and
// to the clip box (x1, y1)-(x2, y2). With overflow, says whether the text
// needed more of the box than it has.
void draw_cell_text(GraphicsContext* c, const char* text, const CellAttributes& a, double x, double y, double w,
                    double h, double x1, double y1, double x2, double y2, TextOverflow* overflow = nullptr) {
    // Without text there is nothing to cut, so the overflow flags keep their initial false.
    if (!text || !*text) return;
    x += 2;
    y += 2;
    w -= 4;
    h -= 4;
    // The given clip box is narrowed to the shrunken text box. It can be much smaller than that
    // box when a spilled cell began on an earlier page.
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
    x2 = std::min(x2, x + w);
    y2 = std::min(y2, y + h);
    if (w <= 0 || h <= 0 || x2 <= x1 || y2 <= y1) {
        // No room: none of it shows.
        if (overflow) overflow->width = overflow->height = true;
        return;
    }
    output_set_color(c, palette_rgb24(a.foreground));
    // A copy, because wrap_cell_text turns spaces into newlines in place. It does not change the
    // length, so writing through data() stays within the string.
    std::string body = text;
    // Upright lines run along the width, so that is the limit for wrapping; turned and stacked
    // ones run along the height.
    if (a.wrap == 2) wrap_cell_text(c, body.data(), a.orientation == 1 ? w : h, a.orientation);
    const std::vector<std::string> lines = split_lines(body);
    // Measured after wrapping, since wrapping trades width for height, and against the whole text
    // box, not against the clip.
    if (overflow) {
        double needed_width = 0, needed_height = 0;
        measure_text_lines(c, lines, body, a.orientation, &needed_width, &needed_height);
        overflow->width = needed_width > w + kFitSlack;
        overflow->height = needed_height > h + kFitSlack;
    }
    // One horizontal line as wide as the text box at most, and no taller
    // than the cell, stays inside the cell without a clip (most cells of a
    // sheet): the pages stay small.
    bool clip = a.orientation != 1 || lines.size() != 1 || x1 > x || y1 > y || x2 < x + w || y2 < y + h;
    if (!clip) {
        // The 4 gives back the units taken off above, so the line's height is compared with the
        // full height of the box passed in.
        const double width = output_text_width(c, lines[0].c_str());
        clip = width > w || output_font_ascent(c) + output_font_descent(c) > h + 4;
    }
    if (clip) output_set_clip_rectangle(c, x1, y1, x2, y2);
    // Only stacked text uses this. All columns get the width of the widest character of the whole
    // text, so that they line up evenly.
    double widest = 0;
    if (a.orientation == 2)
        for (unsigned char ch : body)
            if (ch != '\n') widest = std::max(widest, output_char_width(c, ch));
    const int n = static_cast<int>(lines.size());
    for (int i = 1; i <= n; ++i) draw_cell_text_line(c, lines[static_cast<size_t>(i - 1)], i, n, a, x, y, w, h, widest);
    if (clip) output_remove_clip(c);
}

// The pixel values of an X image numbered in order of appearance; past 256
// distinct values each further one takes the nearest colour already numbered.
void print_color_picture(GraphicsContext* c, const CellPicture* picture, double x, double y, double w, double h) {
    Display* display = static_cast<Display*>(picture->display);
    if (!display || !picture->pixmap) return;
    XImage* image = XGetImage(display, picture->pixmap, 0, 0, picture->width, picture->height, AllPlanes, ZPixmap);
    if (!image) return;
    const Colormap colormap = DefaultColormap(display, DefaultScreen(display));
    std::vector<unsigned long> values;
    std::vector<int> rgbs;
    // One byte per pixel holds the pixel's number in the colour list, which is why the list stops
    // at 256 entries.
    std::vector<char> pixels(static_cast<size_t>(picture->width) * picture->height);
    // Asks the X server for the colour. This happens once for each numbered value, but again for
    // each pixel whose value did not get a number, because such values are not remembered.
    auto rgb_of = [&](unsigned long pixel) {
        XColor color = {};
        color.pixel = pixel;
        XQueryColor(display, colormap, &color);
        return ((color.red >> 8) << 16) | ((color.green >> 8) << 8) | (color.blue >> 8);
    };
    for (int row = 0; row < picture->height; ++row)
        for (int column = 0; column < picture->width; ++column) {
            const unsigned long pixel = XGetPixel(image, column, row);
            size_t number = std::find(values.begin(), values.end(), pixel) - values.begin();
            if (number == values.size()) {
                const int rgb = rgb_of(pixel);
                if (values.size() < 256) {
                    values.push_back(pixel);
                    rgbs.push_back(rgb);
                } else {
                    // The list is full here, so the loop has 256 candidates and is certain to set
                    // the number. Nearness is the sum of the squared differences in red, green and
                    // blue.
                    long best = -1;
                    for (size_t i = 0; i < rgbs.size(); ++i) {
                        const long dr = ((rgbs[i] >> 16) & 255) - ((rgb >> 16) & 255);
                        const long dg = ((rgbs[i] >> 8) & 255) - ((rgb >> 8) & 255);
                        const long db = (rgbs[i] & 255) - (rgb & 255);
                        const long d = dr * dr + dg * dg + db * db;
                        if (best < 0 || d < best) {
                            best = d;
                            number = i;
                        }
                    }
                }
            }
            pixels[static_cast<size_t>(row) * picture->width + column] = static_cast<char>(number);
        }
    XDestroyImage(image);
    // Each colour's character is its own number, so the bytes in pixels can be passed on as they
    // are.
    char chars[256];
    for (int i = 0; i < 256; ++i) chars[i] = static_cast<char>(i);
    // The caller passes the picture's top edge as y. As y grows upwards, y - h is the lower edge
    // from which the image is placed.
    output_draw_pixmap(c, x, y - h, w, h, picture->width, picture->height, pixels.data(),
                       static_cast<int>(rgbs.size()), chars, rgbs.data());
}

void print_bitmap_picture(GraphicsContext* c, const CellPicture* picture, const CellAttributes& a, double x,
                          double y, double w, double h) {
    Display* display = static_cast<Display*>(picture->display);
    if (!display || !picture->pixmap) return;
    XImage* image = XGetImage(display, picture->pixmap, 0, 0, picture->width, picture->height, 1, XYPixmap);
    if (!image) return;
    // Rows are padded to whole bytes: a picture 10 pixels wide takes 2 bytes for each row.
    const int stride = (picture->width + 7) / 8;
    std::vector<unsigned char> bits(static_cast<size_t>(stride) * picture->height);
    // The buffer starts out zeroed, so only set pixels are written. Column 0 goes to the lowest
    // bit of a row's first byte, column 8 to the lowest bit of the second.
    for (int row = 0; row < picture->height; ++row)
        for (int column = 0; column < picture->width; ++column)
            if (XGetPixel(image, column, row) & 1)
                bits[static_cast<size_t>(row) * stride + column / 8] |= static_cast<unsigned char>(1 << (column % 8));
    XDestroyImage(image);
    output_draw_bitmap(c, x, y - h, w, h, picture->width, picture->height, bits.data(), 1, 1,
                       palette_rgb24(a.pattern_color), palette_rgb24(a.background));
}

void print_cell_contents(int workbook, PrintJob* job, int sheet, const Region& r, int row, int column) {
    GraphicsContext* c = job->context;
    CellRecord* cell = find_cell(workbook, sheet, row, column);
    int master_row = row, master_column = column;
    RangeRef cut = {};
    bool spilled = false;
    // A cell covered by another one shows that cell's contents, so the drawing goes on with the
    // master's record and position. If the master is missing or is itself an alias, nothing is
    // drawn.
    if (cell && cell_kind(cell) == CELL_ALIAS) {
        alias_master_position(cell, &master_row, &master_column);
        cell = find_cell(workbook, sheet, master_row, master_column);
        if (!cell || cell_kind(cell) == CELL_ALIAS) return;
    }
    if (cell && cell_kind(cell) != CELL_FORMAT_ONLY) {
        RangeRef span;
        // A range of several cells is cut to this region and drawn once, from its first cell in
        // the region. If B2:D3 meets a page that starts at column C, C2 draws it, although the
        // master in B2 lies on another page.
        if (spill_range_of_cell(workbook, cell, &span) && (span.row1 != span.row2 || span.col1 != span.col2)) {
            cut = span;
            cut.row1 = std::max<int>(cut.row1, r.first_row);
            cut.row2 = std::min<int>(cut.row2, r.last_row);
            cut.col1 = static_cast<uint16_t>(std::max<int>(cut.col1, r.first_column));
            cut.col2 = static_cast<uint16_t>(std::min<int>(cut.col2, r.last_column));
            // Only the first cell of the cut spill range draws.
            if (row != cut.row1 || column != cut.col1) return;
            spilled = true;
        }
    }
    // The box: from the master's place to the end of the cut spill range;
    // the clip: the cut spill range.
    const double pw = printable_width(job), ph = printable_height(job);
    // Measured from the master, which may lie before the region. The text is thus laid out in the
    // whole box, and each page shows its own part of it.
    double left = column_x(job, sheet, r, master_column), top = row_top(job, sheet, r, master_row);
    double right, bottom;
    // The clip starts at the walked cell and not at the master, so nothing is drawn over
    // neighbouring regions or headings.
    double clip_left = r.x(column), clip_top = r.top(row);
    if (spilled) {
        right = r.x(cut.col2) + r.w(cut.col2);
        bottom = r.top(cut.row2) + r.h(cut.row2);
    } else {
        right = left + r.w(column);
        bottom = top + r.h(row);
    }
    const double clip_right = std::min(right, pw), clip_bottom = std::min(bottom, ph);
    if (clip_right <= clip_left || clip_bottom <= clip_top) return;
    // The box reaches past the printable edge (a column wider or a row
    // taller than the room the page leaves it): what the cell draws there
    // no page prints. Noted with the column or row that reaches past it.
    const bool past_right = right > pw + kFitSlack, past_foot = bottom > ph + kFitSlack;
    // Notes a cut when the contents overrun in a direction and the box itself passes the printable
    // edge there. Text that is merely too long for a column lying within the page is not noted.
    auto note_cut = [&](bool across, bool down, bool chart) {
        across = across && past_right;
        down = down && past_foot;
        if (!across && !down) return;
        const int edge_column = spilled ? cut.col2 : column, edge_row = spilled ? cut.row2 : row;
        // Starts with the values that mean no cut, column -1 and row 0, and fills in the
        // directions that apply.
        PrintCut noted{sheet, -1, 0, 0, 0, chart ? 1 : 0, {}};
        if (across) {
            noted.column = edge_column;
            // Multiplying by the scale turns content units back into points. If the column starts
            // at 1000 of 1080 units and the scale is 0.5, the room is 40 points.
            noted.column_room = (pw - r.x(edge_column)) * job->scale;
        }
        if (down) {
            noted.row = edge_row;
            noted.row_room = (ph - r.top(edge_row)) * job->scale;
        }
        // A chart that does not spill covers just its master cell.
        if (chart && !spill_range_of_cell(workbook, cell, &noted.covered))
            make_cell_range(&noted.covered, sheet, master_row, master_column, 0);
        job->cuts.push_back(noted);
    };

    const int form = cell ? cell_value_form(cell) : VALUE_NONE;
    const bool has_value = cell && cell_kind(cell) != CELL_FORMAT_ONLY && form != VALUE_NONE;
    // Read at the master's position, so a range of several cells prints with the master's format
    // on each page that it reaches.
    CellAttributes a = {};
    cell_attributes(workbook, sheet, master_row, master_column, &a);
    apply_default_attributes(workbook, &a);

    // Charts and pictures return from this branch without a cell fill, so the code for fill and
    // text below never runs for them.
    if (has_value && (form == VALUE_CHART || form == VALUE_PICTURE)) {
        // The two vertical edges swap when negated: the lower one on the page, clip_bottom,
        // becomes the smaller y.
        output_set_clip_rectangle(c, clip_left, -clip_bottom, clip_right, -clip_top);
        if (form == VALUE_CHART) {
            // A chart cell naming no graph prints as an empty box. A chart is
            // printed as the screen shows it: without a window it never was.
            const int graph = cell->value.graph;
            WorkbookWindow* window = window_by_workbook(workbook);
            // The order of these tests matters: the number is checked against GRAPH_PIXMAP_COUNT
            // before it indexes the pixmaps, and the pixmap is prepared before it is read.
            if (window && graph_by_number(workbook, graph) && graph >= 1 && graph < GRAPH_PIXMAP_COUNT &&
                prepare_graph_pixmap(window, graph) && window->graph_pixmaps[graph]) {
                // The chart covers on paper the cells it covers on the
                // screen, in the same shares of them.
                int pixel_width = 1, pixel_height = 1;
                graph_pixel_size(workbook, graph, &pixel_width, &pixel_height);
                // Columns with no extent on paper are given 0 pixels, so the chart's pixels pass
                // on to the next visible column.
                const double width = chart_paper_extent(
                    pixel_width, master_column, LAST_COLUMN,
                    [&](int c) {
                        return column_extent(job, sheet, c) > 0
                                   ? column_width_to_pixels(window, column_width(workbook, sheet, c))
                                   : 0;
                    },
                    [&](int c) { return column_extent(job, sheet, c); });
                const double height = chart_paper_extent(
                    pixel_height, master_row, LAST_ROW,
                    [&](int r) {
                        return row_extent(job, sheet, r) > 0 ? row_height_to_pixels(window, row_height(workbook, sheet, r))
                                                             : 0;
                    },
                    [&](int r) { return row_extent(job, sheet, r); });
                print_graph(workbook, graph, XtDisplay(window->shell), window->graph_pixmaps[graph], job,
                            static_cast<float>(left), static_cast<float>(-top), 0, width, height);
                note_cut(left + width > pw + kFitSlack, top + height > ph + kFitSlack, true);
            }
        } else if (const CellPicture* picture = cell->value.picture) {
            WorkbookWindow* window = window_by_workbook(workbook);
            // Without the window's character and line sizes, each pixel counts as one content
            // unit. With them the pixels are converted to hundredths of a character or line and
            // then to paper units.
            double w = picture->width, h = picture->height;
            if (window && window->zero_width > 0 && window->line_height > 0) {
                w = pixels_to_column_width(window, picture->width) * job->char_unit / 100;
                h = pixels_to_row_height(window, picture->height) * job->line_unit / 100;
            }
            if (picture->kind == PICTURE_BITMAP)
                print_bitmap_picture(c, picture, a, left, -top, w, h);
            else
                print_color_picture(c, picture, left, -top, w, h);
            note_cut(left + w > pw + kFitSlack, top + h > ph + kFitSlack, false);
        }
        // The clip stays in the context until it is removed and would otherwise cut the cells that
        // follow.
        output_remove_clip(c);
        return;
    }

    const char* text = has_value ? cell_display_text(workbook, cell, &a) : "";
    select_cell_pattern(c, job, &a);
    // Tested after select_cell_pattern, which resets an unregistered pattern to 1, so such a cell
    // can still count as plain. Skipping plain empty cells avoids a box and a font change for each
    // of them.
    if (!has_value && a.background == 1 && a.pattern == 1 && a.top_border_style == 1 && a.left_border_style == 1 &&
        a.right_border_style == 1 && a.bottom_border_style == 1)
        return;
    select_cell_font(c, job, a);
    // The fill covers the part on this page, the text is clipped to it. A
    // cell that reaches past the page's printable edge (a column wider than
    // the page) lays its text out in its part on the page: its contents
    // print there, cut at the edge as any cell's, not beyond it unseen.
    fill_cell_box(c, a, clip_left, -clip_bottom, clip_right - clip_left, clip_bottom - clip_top);
    // The text box ends at the printable edge, so right-justified and centred text lines up within
    // the visible part. The left and top sides may still lie on an earlier page.
    const double text_right = std::min(right, pw), text_bottom = std::min(bottom, ph);
    TextOverflow overflow;
    draw_cell_text(c, text, a, left, -text_bottom, text_right - left, text_bottom - top, clip_left, -clip_bottom,
                   clip_right, -clip_top, &overflow);
    // Wrapped in a narrowed box, a text takes more lines, which the cell's
    // height may not hold.
    note_cut(overflow.width || (a.wrap == 2 && overflow.height), overflow.height, false);
}

void print_cell_grid(int workbook, PrintJob* job, int sheet, const Region& r, int row, int column) {
    GraphicsContext* c = job->context;
    const double pw = printable_width(job), ph = printable_height(job);
    const double x = r.x(column), w = r.w(column), top = r.top(row), h = r.h(row);
    const double x2 = std::min(x + w, pw), y2 = std::min(top + h, ph);
    if (x >= pw || top >= ph) return;
    CellRecord* cell = find_cell(workbook, sheet, row, column);
    // For a covered cell the master's record is used, because it knows which positions the range
    // spans.
    if (cell && cell_kind(cell) == CELL_ALIAS) {
        int mr = row, mc = column;
        alias_master_position(cell, &mr, &mc);
        cell = find_cell(workbook, sheet, mr, mc);
    }
    const bool master = cell && cell_kind(cell) != CELL_FORMAT_ONLY && cell_kind(cell) != CELL_ALIAS;
    auto line = [&](double ax, double ay, double bx, double by) {
        output_move_to(c, ax, -ay);
        output_line_to(c, bx, -by);
    };
    // Each cell draws its right and lower lines, unless the next position belongs to the same
    // spanning cell; a range B2:C2 thus gets no line between B and C. An edge beyond the printable
    // area is left out.
    if (x + w <= pw && !(master && cell_spans_position(workbook, cell, row, column + 1))) line(x + w, top, x + w, y2);
    if (top + h <= ph && !(master && cell_spans_position(workbook, cell, row + 1, column))) line(x, top + h, x2, top + h);
    // Left and top lines are drawn only at the start of the region. Elsewhere the line already
    // comes from the cell before.
    if (column == r.first_column) line(x, top, x, y2);
    if (row == r.first_row) line(x, top, x2, top);
}

CellAttributes attributes_at(int workbook, int sheet, int row, int column) {
    CellAttributes a = {};
    cell_attributes(workbook, sheet, row, column, &a);
    apply_default_attributes(workbook, &a);
    return a;
}

bool has_border(const CellAttributes& a) {
    return a.top_border_style > 1 || a.left_border_style > 1 || a.right_border_style > 1 || a.bottom_border_style > 1;
}

void print_cell_borders(int workbook, PrintJob* job, int sheet, const Region& r, int row, int column) {
    CellRecord* cell = find_cell(workbook, sheet, row, column);
    // A cell holding a chart or picture draws no borders of its own.
    if (cell && cell_kind(cell) != CELL_ALIAS && cell_kind(cell) != CELL_FORMAT_ONLY) {
        const int form = cell_value_form(cell);
        if (form == VALUE_CHART || form == VALUE_PICTURE) return;
    }
    // Uses the cell's own position and not its master's, unlike the contents pass. A cell without
    // a border can return early, because a neighbour's border on the shared edge is drawn when the
    // walk reaches that neighbour.
    const CellAttributes a = attributes_at(workbook, sheet, row, column);
    if (!has_border(a)) return;
    CellAttributes around[8];
    const CellAttributes* neighbours[8] = {};
    // This order of the eight neighbours (upper left, upper, upper right, left, right, lower left,
    // lower, lower right) is what draw_cell_borders expects in its array.
    static const int dr[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
    static const int dc[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
    for (int i = 0; i < 8; ++i) {
        const int nr = row + dr[i], nc = column + dc[i];
        // A neighbour outside the region stays null, which counts as having no border. At the rim
        // of a region the cell therefore draws its own border and does not leave it to a cell that
        // may not be on the page.
        if (!r.has(nr, nc)) continue;
        around[i] = attributes_at(workbook, sheet, nr, nc);
        neighbours[i] = &around[i];
    }
    const double x = r.x(column), top = r.top(row);
    draw_cell_borders(job->context, &a, x, -(top + r.h(row)), r.w(column), r.h(row), neighbours);
}

using CellOperation = void (*)(int, PrintJob*, int, const Region&, int, int);

// Calls the operation with each cell that has a size, region by region and row by row. Hidden rows
// and columns have size 0 and are skipped, so operations need not test for them; an empty region
// runs no loop.
void walk_page(int workbook, PrintJob* job, int sheet, CellOperation operation) {
    Region regions[4];
    const int n = page_regions(job, regions);
    for (int i = 0; i < n; ++i) {
        const Region& r = regions[i];
        for (int row = r.first_row; row <= r.last_row; ++row) {
            if (row < 1 || row > LAST_ROW || r.h(row) == 0) continue;
            for (int column = r.first_column; column <= r.last_column; ++column) {
                if (column < 0 || column > LAST_COLUMN || r.w(column) == 0) continue;
                operation(workbook, job, sheet, r, row, column);
            }
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Tables

int palette_rgb24(int index) {
    // Keeps the high byte of each 16-bit component: 0x8080, 0xFFFF and 0 give 0x80FF00.
    int red = 0, green = 0, blue = 0;
    palette_color(0, index, &red, &green, &blue);
    return (((red >> 8) & 255) << 16) | (((green >> 8) & 255) << 8) | ((blue >> 8) & 255);
}

// Styles outside 0 to 13 give 0, which the callers treat as nothing to draw.
int border_line_style(int style) { return style >= 0 && style <= 13 ? kBorderStyles[style].line_style : 0; }
int border_line_width(int style) { return style >= 0 && style <= 13 ? kBorderStyles[style].width : 0; }

// Decides which of two borders on a shared edge wins. Style 3 has width 4 and line style 1, giving
// 4000 + 200 = 4200, and beats style 8 of the same width at 4000 + 50. The widest plain style
// reaches 9200, well below the double's 20000.
int border_weight(int style) {
    if (style < 2 || style > 13) return 0;
    if (style == DOUBLE_STYLE) return 20000;
    const int line_style = kBorderStyles[style].line_style;
    return 1000 * kBorderStyles[style].width + (line_style >= 0 && line_style < 12 ? kLineStyleWeights[line_style] : 0);
}

// ---------------------------------------------------------------------------
// Cells

void wrap_cell_text(GraphicsContext* c, char* text, double limit, int orientation) {
    const double font_height = output_font_height(c);
    double sum = 0;
    // The last space that still fitted on the current line, the place where the line can break. It
    // is null at the start of a line, so a word longer than the limit is not split.
    char* candidate = nullptr;
    for (char* p = text; *p; ++p) {
        if (*p == '\n') {
            sum = 0;
            candidate = nullptr;
            continue;
        }
        // Stacked characters each take one font height along the line, whatever their width.
        sum += orientation == 2 ? font_height : output_char_width(c, static_cast<unsigned char>(*p));
        if (sum > limit && candidate) {
            *candidate = '\n';
            // Goes back to the break, so the characters after it are measured again for the new
            // line. With characters 5 wide and a limit of 25, "aa bb cc" overflows at the second
            // space, breaks at the first, and then "bb cc" fits exactly.
            p = candidate;
            candidate = nullptr;
            sum = 0;
            continue;
        }
        if (*p == ' ' && sum <= limit) candidate = p;
    }
}

// Draws a cell box on its own, without a page region: (x, y) is the lower left corner, the box is
// also the clip, and text that does not fit is cut without a report.
void print_cell_text(GraphicsContext* c, const char* text, const CellAttributes* a, double x, double y, double w,
                     double h) {
    fill_cell_box(c, *a, x, y, w, h);
    draw_cell_text(c, text, *a, x, y, w, h, x, y, x + w, y + h);
}

void print_page_contents(int workbook, PrintJob* job, int sheet) {
    walk_page(workbook, job, sheet, print_cell_contents);
}

void print_page_grid(int workbook, PrintJob* job, int sheet) {
    if (!sheet_print_grid(workbook, sheet)) return;
    GraphicsContext* c = job->context;
    // Colour and line settings are made once for the whole page, because print_cell_grid only
    // moves and draws and does not change them.
    output_set_color(c, palette_rgb24(sheet_grid_color(workbook, sheet)));
    output_set_line_width(c, 3);
    output_set_line_style(c, 1);
    output_set_line_cap(c, 2);
    walk_page(workbook, job, sheet, print_cell_grid);
}

void print_page_borders(int workbook, PrintJob* job, int sheet) {
    // The grid and the heading frame set a different cap in the same context, so it is set again
    // before the borders.
    output_set_line_cap(job->context, 0);
    walk_page(workbook, job, sheet, print_cell_borders);
}

// ---------------------------------------------------------------------------
// Borders

void resolve_border_edge(ResolvedEdge* e, int side, int own_style, int own_color, int neighbour_style,
                         int neighbour_color) {
    *e = ResolvedEdge{};
    // Starts from an empty edge, which is also the result when neither side has a border.
    e->side = side;
    const int mine = border_weight(own_style), theirs = border_weight(neighbour_style);
    if (mine == 0 && theirs == 0) return;
    // At equal weight the top and left sides win and the bottom and right sides yield. Two cells
    // with the same border on a shared edge thus draw it once: the lower one as its top, or the
    // right one as its left.
    if (mine > theirs || (mine == theirs && (side == 0 || side == 2))) {
        e->style = own_style;
        e->color = own_color;
        e->weight = mine;
        e->own = 1;
        e->drawn = mine > theirs || side == 0 || side == 2;
    } else {
        // The neighbour's border is recorded but not marked as drawn here. draw_cell_borders still
        // needs its style and weight to work out where crossing lines end.
        e->style = neighbour_style;
        e->color = neighbour_color;
        e->weight = theirs;
    }
}

// Each arm holds two styles, because the line along it can come from the cell on either side. An
// arm counts as double if one of them is.
int border_junction_code(const int up[2], const int down[2], const int left[2], const int right[2]) {
    auto is_double = [](const int s[2]) { return s[0] == DOUBLE_STYLE || s[1] == DOUBLE_STYLE; };
    auto is_single = [](const int s[2]) {
        return (s[0] > 1 && s[0] != DOUBLE_STYLE && s[0] <= 13) || (s[1] > 1 && s[1] != DOUBLE_STYLE && s[1] <= 13);
    };
    const bool u = is_double(up), d = is_double(down), l = is_double(left), r = is_double(right);
    const int mask = (u ? 1 : 0) | (d ? 2 : 0) | (l ? 4 : 0) | (r ? 8 : 0);
    // Codes 1 to 4 are corners, 5 to 8 are junctions of three arms and 9 is a crossing. Down and
    // right together, mask 2 | 8 = 10, is the upper left corner of a box and gives 1. A double
    // line running straight through needs no patch and ends up as 0.
    switch (mask) {
        case 2 | 8: return 1;
        case 1 | 8: return 2;
        case 2 | 4: return 3;
        case 1 | 4: return 4;
        case 1 | 2 | 8: return 5;
        case 2 | 4 | 8: return 6;
        case 1 | 4 | 8: return 7;
        case 1 | 2 | 4: return 8;
        case 15: return 9;
        default: break;
    }
    // A lone double arm needs a patch only where a plain line meets its end. Without a plain line
    // the end stays as drawn.
    const bool single = is_single(up) || is_single(down) || is_single(left) || is_single(right);
    if (!single) return 0;
    if (mask == 8) return 10;
    if (mask == 2) return 11;
    if (mask == 1) return 12;
    if (mask == 4) return 13;
    return 0;
}

// Draws a wide line in the colour and a narrower white one over its middle, which leaves two
// stripes with a gap. The caller's line style, width and colour are put back afterwards.
void draw_double_line(GraphicsContext* c, double x1, double y1, double x2, double y2, int rgb) {
    const int style = output_line_style(c), width = output_line_width(c), color = output_color(c);
    output_set_line_style(c, 1);
    output_set_line_width(c, 9);
    output_set_color(c, rgb);
    output_move_to(c, x1, y1);
    output_line_to(c, x2, y2);
    output_set_line_width(c, 5);
    output_set_color(c, WHITE);
    output_move_to(c, x1, y1);
    output_line_to(c, x2, y2);
    output_set_line_style(c, style);
    output_set_line_width(c, width);
    output_set_color(c, color);
}

void patch_double_junction(GraphicsContext* c, int code, double X, double Y, int horizontal, int vertical) {
    if (code <= 0) return;
    // U and V are half the full width of a double line across x and y, and R and S are half of its
    // white gap. P and Q are then the thickness of one stripe.
    const double U = output_line_width_x(c, 9) / 2, V = output_line_width_y(c, 9) / 2;
    const double R = output_line_width_x(c, 5) / 2, S = output_line_width_y(c, 5) / 2;
    const double P = U - R, Q = V - S;
    // Saved here and restored at the end, since the boxes below change the fill mode and colour.
    const int fill_mode = output_fill_mode(c), fill_color = output_fill_color(c);
    output_set_fill_mode(c, 1);
    auto box = [&](double x1, double y1, double x2, double y2, int rgb) {
        output_set_fill_color(c, rgb);
        output_move_to(c, x1, y1);
        output_fill_rectangle_to(c, x2, y2);
    };
    auto top_band = [&] { box(X - U, Y + V - Q, X + U, Y + V, horizontal); };
    auto bottom_band = [&] { box(X - U, Y - V, X + U, Y - V + Q, horizontal); };
    auto left_band = [&] { box(X - U, Y - V, X - U + P, Y + V, vertical); };
    auto right_band = [&] { box(X + U - P, Y - V, X + U, Y + V, vertical); };
    auto white_right = [&] { box(X - R, Y - S, X + R + P, Y + S, WHITE); };
    auto white_left = [&] { box(X - R - P, Y - S, X + R, Y + S, WHITE); };
    auto white_both = [&] { box(X - R - P, Y - S, X + R + P, Y + S, WHITE); };
    auto white_up = [&] { box(X - R, Y - S, X + R, Y + S + Q, WHITE); };
    auto white_down = [&] { box(X - R, Y - S - P, X + R, Y + S, WHITE); };
    // Within a case the coloured bands come first and the white boxes after them, because the
    // white has to reopen the gap through the bands. Reversing the order would close it again.
    switch (code) {
        case 1: top_band(); left_band(); white_right(); white_down(); break;
        case 2: bottom_band(); left_band(); white_right(); white_up(); break;
        case 3: top_band(); right_band(); white_left(); break;
        case 4: bottom_band(); right_band(); white_left(); break;
        case 5: white_right(); white_up(); break;
        case 6:
        case 7: white_both(); break;
        case 8: white_left(); white_up(); break;
        case 9: white_both(); white_up(); break;
        // One double line ends at a plain one: a single bar, one stripe thick, closes its end.
        case 10:
        case 13: box(X - P / 2, Y - V, X + P / 2, Y + V, horizontal); break;
        case 11:
        case 12: box(X - U, Y - Q / 2, X + U, Y + Q / 2, vertical); break;
        default: break;
    }
    output_set_fill_color(c, fill_color);
    output_set_fill_mode(c, fill_mode);
}

namespace {

// Sides are numbered 0 top, 1 bottom, 2 left and 3 right throughout the border code. A missing
// neighbour answers 0, which weighs nothing.
int side_style(const CellAttributes* a, int side) {
    if (!a) return 0;
    switch (side) {
        case 0: return a->top_border_style;
        case 1: return a->bottom_border_style;
        case 2: return a->left_border_style;
        default: return a->right_border_style;
    }
}
int side_color(const CellAttributes* a, int side) {
    if (!a) return 0;
    switch (side) {
        case 0: return a->top_border_color;
        case 1: return a->bottom_border_color;
        case 2: return a->left_border_color;
        default: return a->right_border_color;
    }
}

// Half the width of a resolved edge, across x (vertical edges) or y.
double half_width(GraphicsContext* c, const ResolvedEdge& e, bool across_x) {
    // A width number can have different sizes across x and y, so the direction in which the edge
    // is crossed has to be given. An edge without a border gives 0 and leaves line ends where they
    // are.
    const int width = e.style == DOUBLE_STYLE ? 9 : border_line_width(e.style);
    if (width == 0) return 0;
    return (across_x ? output_line_width_x(c, width) : output_line_width_y(c, width)) / 2;
}

}  // namespace

void draw_cell_borders(GraphicsContext* c, const CellAttributes* a, double x, double y, double w, double h,
                       const CellAttributes* const n[8]) {
    // 1. Against the neighbour across each side: above, below, left, right.
    static const int across[4] = {1, 6, 3, 4};
    // The side of the neighbour that lies on the same edge: this cell's top meets the upper cell's
    // bottom, its left meets the left cell's right.
    static const int opposite[4] = {1, 0, 3, 2};
    ResolvedEdge edges[4];
    for (int side = 0; side < 4; ++side) {
        const CellAttributes* other = n[across[side]];
        resolve_border_edge(&edges[side], side, side_style(a, side), side_color(a, side),
                            side_style(other, opposite[side]), side_color(other, opposite[side]));
    }
    // 2. Lightest first; horizontal before vertical at equal weight.
    int order[4] = {0, 1, 2, 3};
    // Heavier edges are drawn later and so lie on top at the corners. The sort must be stable,
    // because at equal weight it is the starting order that puts horizontal edges before vertical
    // ones.
    std::stable_sort(order, order + 4, [&](int p, int q) { return edges[p].weight < edges[q].weight; });
    // 3.
    const int saved_style = output_line_style(c), saved_width = output_line_width(c), saved_color = output_color(c);
    for (int k = 0; k < 4; ++k) {
        ResolvedEdge& e = edges[order[k]];
        // Skips edges left to the neighbour, so no shared edge is drawn from both sides.
        if (!e.drawn || e.style <= 1) continue;
        const bool horizontal = e.side < 2;
        double x1, y1, x2, y2;
        if (horizontal) {
            // The box's y is its lower edge, so the top side lies at y + h.
            y1 = y2 = e.side == 0 ? y + h : y;
            x1 = x;
            x2 = x + w;
        } else {
            x1 = x2 = e.side == 2 ? x : x + w;
            y1 = y;
            y2 = y + h;
        }
        const int rgb = palette_rgb24(e.color);
        // Double lines run the plain length of the side. Their corners are put right by the
        // junction patches after all edges are drawn.
        if (e.style == DOUBLE_STYLE) {
            draw_double_line(c, x1, y1, x2, y2, rgb);
            continue;
        }
        const int line_style = border_line_style(e.style), width = border_line_width(e.style);
        if (line_style == 0 || width == 0) continue;
        if (horizontal) {
            // Ends at the left (2) and right (3) edges.
            const ResolvedEdge& l = edges[2];
            const ResolvedEdge& r = edges[3];
            // A horizontal line reaches across a lighter vertical edge by half that edge's width,
            // and stops short by the same amount when the edge is as heavy or heavier.
            x1 += l.weight < e.weight ? -half_width(c, l, true) : half_width(c, l, true);
            x2 += r.weight < e.weight ? half_width(c, r, true) : -half_width(c, r, true);
        } else {
            // Ends at the bottom (1) and top (0) edges.
            const ResolvedEdge& b = edges[1];
            const ResolvedEdge& t = edges[0];
            // Here equal weight extends the line, the opposite of the horizontal case. Where two
            // equal borders meet, the vertical one therefore fills the corner and the horizontal
            // one stops at its side.
            y1 += b.weight > e.weight ? half_width(c, b, false) : -half_width(c, b, false);
            y2 += t.weight > e.weight ? -half_width(c, t, false) : half_width(c, t, false);
        }
        e.start_x = x1;
        e.start_y = y1;
        e.end_x = x2;
        e.end_y = y2;
        output_set_line_style(c, line_style);
        output_set_line_width(c, width);
        output_set_color(c, rgb);
        output_move_to(c, x1, y1);
        output_line_to(c, x2, y2);
    }
    // Put back before the corners, which change only the fill settings and restore those
    // themselves.
    output_set_line_style(c, saved_style);
    output_set_line_width(c, saved_width);
    output_set_color(c, saved_color);

    // 4-5. Corners where double lines meet: top-left, top-right, bottom-left,
    // bottom-right. Each arm lists the two cell sides lying along it.
    const CellAttributes* ul = n[0]; const CellAttributes* u = n[1]; const CellAttributes* ur = n[2];
    const CellAttributes* l = n[3]; const CellAttributes* r = n[4];
    const CellAttributes* dl = n[5]; const CellAttributes* d = n[6]; const CellAttributes* dr = n[7];
    // The position of one corner and the four arms leaving it. horizontal and vertical are palette
    // indexes and are turned into colours when the patch is drawn.
    struct Corner { double X, Y; int up[2], down[2], left[2], right[2]; int horizontal, vertical; };
    const Corner corners[4] = {
        {x, y + h, {side_style(u, 2), side_style(ul, 3)}, {side_style(a, 2), side_style(l, 3)},
         {side_style(l, 0), side_style(ul, 1)}, {side_style(a, 0), side_style(u, 1)}, edges[0].color, edges[2].color},
        {x + w, y + h, {side_style(u, 3), side_style(ur, 2)}, {side_style(a, 3), side_style(r, 2)},
         {side_style(a, 0), side_style(u, 1)}, {side_style(r, 0), side_style(ur, 1)}, edges[0].color, edges[3].color},
        {x, y, {side_style(a, 2), side_style(l, 3)}, {side_style(d, 2), side_style(dl, 3)},
         {side_style(l, 1), side_style(dl, 0)}, {side_style(a, 1), side_style(d, 0)}, edges[1].color, edges[2].color},
        {x + w, y, {side_style(a, 3), side_style(r, 2)}, {side_style(d, 3), side_style(dr, 2)},
         {side_style(a, 1), side_style(d, 0)}, {side_style(r, 1), side_style(dr, 0)}, edges[1].color, edges[3].color},
    };
    // Comes after the edges, because the patches paint over the places where they cross. Corners
    // with code 0 are left as the lines made them.
    for (const Corner& k : corners) {
        const int code = border_junction_code(k.up, k.down, k.left, k.right);
        if (code) patch_double_junction(c, code, k.X, k.Y, palette_rgb24(k.horizontal), palette_rgb24(k.vertical));
    }
}

// ---------------------------------------------------------------------------
// Headings and overlays

namespace {

void print_row_headings(PrintJob* job, const std::vector<double>& positions, const std::vector<double>& heights,
                        int first_row, bool* first_drawn) {
    GraphicsContext* c = job->context;
    for (size_t i = 0; i < heights.size(); ++i) {
        // Hidden rows get no heading, but the index still advances, so the numbers skip them:
        // after row 4 with row 5 hidden comes 6.
        if (heights[i] == 0) continue;
        const double p = positions[i];
        // The separating line goes above each heading except the first, whose upper edge the frame
        // already draws. The caller passes the same flag for title and body rows, which gives a
        // line between those two groups.
        if (*first_drawn) {
            output_move_to(c, 0, -p);
            output_line_to(c, job->left_heading, -p);
        }
        *first_drawn = true;
        char number[16];
        snprintf(number, sizeof number, "%d", first_row + static_cast<int>(i));
        const double ascent = output_text_ascent(c, number);
        // Centred in the part of the row on the page (a row taller than
        // the page is cut at its edge).
        const double height = std::min(heights[i], printable_height(job) - p);
        if (ascent <= height) {
            // Right-aligned, ending 2 units before the band's edge. In a row 12 high with an
            // ascent of 8, the baseline lies 10 below the row's top, leaving 2 above and 2 below.
            output_move_to(c, job->left_heading - 2 - output_text_width(c, number), -(p + (height + ascent) / 2));
            output_draw_text(c, number);
        }
    }
}

void print_column_headings(PrintJob* job, const std::vector<double>& positions, const std::vector<double>& widths,
                           int first_column, bool* first_drawn) {
    GraphicsContext* c = job->context;
    for (size_t i = 0; i < widths.size(); ++i) {
        if (widths[i] == 0) continue;
        const double p = positions[i];
        if (*first_drawn) {
            output_move_to(c, p, 0);
            output_line_to(c, p, -job->top_heading);
        }
        *first_drawn = true;
        const char* letters = column_letters(first_column + static_cast<int>(i));
        const double width = output_text_width(c, letters);
        const double ascent = output_text_ascent(c, letters);
        // Centred in the part of the column on the page.
        const double room = std::min(widths[i], printable_width(job) - p);
        // Letters wider than the visible part of the column are left out, not clipped, so they
        // cannot run into the next heading.
        if (width <= room) {
            output_move_to(c, p + (room - width) / 2, -(job->top_heading + ascent) / 2);
            output_draw_text(c, letters);
        }
    }
}

}  // namespace

void print_page_frame(int, PrintJob* job, int) {
    GraphicsContext* c = job->context;
    // The heading font must be current before the headings are drawn, since their text is measured
    // with it to be placed.
    output_set_font(c, job->heading_font);
    // No fill, so the two bands below are drawn as outlines.
    output_set_fill_mode(c, 0);
    output_set_line_width(c, 4);
    output_set_line_style(c, 1);
    output_set_line_cap(c, 2);
    output_set_color(c, 0);
    // The bands end with the page's last column and row, cut at the
    // printable area as the grid is.
    const double right =
        job->column_positions.empty()
            ? job->left_heading
            : std::min(job->column_positions.back() + job->column_widths.back(), printable_width(job));
    const double bottom =
        job->row_positions.empty()
            ? job->top_heading
            : std::min(job->row_positions.back() + job->row_heights.back(), printable_height(job));
    output_move_to(c, job->left_heading, 0);
    output_rectangle_to(c, right, -job->top_heading);
    output_move_to(c, 0, -job->top_heading);
    output_rectangle_to(c, job->left_heading, -bottom);
    // One flag serves the title rows and then the body rows. It is reset before the columns, whose
    // first heading again needs no separating line.
    bool drawn = false;
    if (job->has_title_rows) print_row_headings(job, job->title_row_positions, job->title_row_heights, job->title_rows.row1, &drawn);
    print_row_headings(job, job->row_positions, job->row_heights, job->first_row, &drawn);
    drawn = false;
    if (job->has_title_columns)
        print_column_headings(job, job->title_column_positions, job->title_column_widths, job->title_columns.col1, &drawn);
    print_column_headings(job, job->column_positions, job->column_widths, job->first_column, &drawn);
}

namespace {

// Where an overlay's corners lie on the page, in world units: an anchored
// corner from its anchor column's left edge (row's top edge) in the region,
// as the screen puts it beside its cells; an unanchored one from the
// origin of the data area, right of and below the headings.
struct PageOverlayBox {
    double x1, y1, x2, y2;
};

PageOverlayBox page_overlay_box(const PrintJob* job, const WorkbookWindow* window, int sheet, const Region* r,
                                const Overlay* o) {
    // The stored offsets are the window's pixels: in characters of its "0"
    // and in its lines, those are the page's character and line units.
    const double x_unit = window->zero_width > 0 ? job->char_unit / window->zero_width : 0;
    // A window whose line is 20 pixels high and a page with a line_unit of 12 give 0.6 units for
    // each pixel, so an offset of 10 pixels becomes 6 units. A window without a line height gives
    // 0, and the offsets vanish.
    const double y_unit = window->line_height > 0 ? job->line_unit / window->line_height : 0;
    auto x_of = [&](int corner) {
        const bool anchored = o->flags & (corner == 1 ? OVERLAY_ANCHOR_COLUMN1 : OVERLAY_ANCHOR_COLUMN2);
        // The stored column is brought into the sheet's range, which bounds the sum that column_x
        // makes for an anchor far from the region.
        const int column = std::clamp<int>(corner == 1 ? o->col1 : o->col2, 0, LAST_COLUMN);
        const double base = anchored && r ? column_x(job, sheet, *r, column) : job->left_heading;
        return base + (corner == 1 ? o->x1 : o->x2) * x_unit;
    };
    auto y_of = [&](int corner) {
        const bool anchored = o->flags & (corner == 1 ? OVERLAY_ANCHOR_ROW1 : OVERLAY_ANCHOR_ROW2);
        const int row = std::clamp<int>(corner == 1 ? o->row1 : o->row2, 1, LAST_ROW);
        const double base = anchored && r ? row_top(job, sheet, *r, row) : job->top_heading;
        // Negated here, so the box is already in output coordinates. The corners are not sorted:
        // the second may lie left of or above the first.
        return -(base + (corner == 1 ? o->y1 : o->y2) * y_unit);
    };
    return {x_of(1), y_of(1), x_of(2), y_of(2)};
}

// A rectangle's or oval's fill as the screen paints it: the pattern's set
// bits in the fill foreground colour, the rest in the fill background
// colour; pattern 1 ("None", the empty stipple), like a pattern the page
// does not hold, is all fill background colour. Pattern 0 fills nothing.
void fill_page_overlay(GraphicsContext* c, const PrintJob* job, const Overlay* o, const PageOverlayBox& b) {
    const int pattern = o->shape.pattern;
    if (pattern == 0) return;
    // Stays solid unless the pattern is found among the job's patterns.
    int mode = 1;
    if (pattern >= 2) {
        const int index = print_pattern_index(job, print_fill_pattern(pattern_stipple_index(pattern)));
        if (index >= 0) {
            output_set_fill_pattern(c, index);
            mode = 2;
        }
    }
    output_set_fill_mode(c, mode);
    // The fill value packs three fields: bits 0 to 5 are the foreground colour, bits 6 to 11 the
    // background colour, and bits 12 to 15 the outline's width. 0x2083 gives foreground 3,
    // background 2 and width 2.
    output_set_pattern_color(c, palette_rgb24(o->shape.fill & 0x3f));
    output_set_fill_color(c, palette_rgb24((o->shape.fill >> 6) & 0x3f));
    if (o->kind == OVERLAY_OVAL) {
        // The radii use the absolute difference, because the corners can come in either order.
        output_fill_ellipse(c, (b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2, std::fabs(b.x2 - b.x1) / 2,
                            std::fabs(b.y2 - b.y1) / 2);
    } else {
        output_move_to(c, b.x1, b.y1);
        output_fill_rectangle_to(c, b.x2, b.y2);
    }
}

void draw_page_overlay(GraphicsContext* c, const PrintJob* job, const Overlay* o, const PageOverlayBox& b) {
    if (o->kind == OVERLAY_RECTANGLE || o->kind == OVERLAY_OVAL) {
        // The fill goes first, so that the outline stays visible on top of it. An outline colour
        // of 0 means no outline.
        fill_page_overlay(c, job, o, b);
        if (o->shape.outline & 0x3f) {
            output_set_color(c, palette_rgb24(o->shape.outline & 0x3f));
            output_set_line_width(c, print_line_width((o->shape.fill >> 12) & 0x0f));
            output_set_line_style(c, 1);
            output_set_line_join(c, 0);
            if (o->kind == OVERLAY_OVAL) {
                output_ellipse(c, (b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2, std::fabs(b.x2 - b.x1) / 2,
                               std::fabs(b.y2 - b.y1) / 2);
            } else {
                output_move_to(c, b.x1, b.y1);
                output_rectangle_to(c, b.x2, b.y2);
            }
        }
    } else if (o->kind == OVERLAY_LINE) {
        output_set_color(c, palette_rgb24(o->line.color & 0x3f));
        output_set_line_width(c, print_line_width(o->line.width));
        output_set_line_style(c, 1);
        output_move_to(c, b.x1, b.y1);
        output_line_to(c, b.x2, b.y2);
    } else if (o->kind == OVERLAY_TEXT && o->text.text && *o->text.text) {
        output_set_color(c, palette_rgb24(o->text.color & 0x3f));
        // The font value holds the family in its low four bits and the size above them: 0x43 is
        // family 3, size 4. Underline, strike-through and direction are fixed, so the combination
        // must be registered with these values or the default font is used.
        output_set_font(c, print_font_index(job, std::clamp(o->text.font & 0x0f, 1, 15),
                                            std::clamp(o->text.style & 0x07, 1, 4),
                                            std::clamp(o->text.font >> 4, 1, 8), 1, 1, 0));
        output_move_to(c, b.x1, b.y1);
        output_draw_text(c, o->text.text);
    }
}

// The overlays are drawn as the panes of a view draw them: one whose
// corners are anchored to cells in every region of the page (corner, title
// rows, title columns, body) beside that region's cells and clipped to it,
// so that a shape over B2..C4 lies over those cells wherever they print and
// is cut where they end; an unanchored one once, at the same place on every
// page, clipped to the page's cells. Nothing is drawn over the headings or
// past the printable width and height.
void draw_page_overlays(int workbook, PrintJob* job, int sheet) {
    Workbook* book = workbook_by_number(workbook);
    // Overlay offsets are in window pixels and need the window's character and line sizes, so
    // without a window no overlays are printed.
    WorkbookWindow* window = window_by_workbook(workbook);
    if (!book || !window || !book->overlays) return;
    GraphicsContext* c = job->context;
    const double pw = printable_width(job), ph = printable_height(job);
    Region regions[4];
    const int region_count = page_regions(job, regions);
    // Drawn in list order, so a later overlay covers an earlier one where they overlap.
    for (const Overlay* o = book->overlays; o; o = o->next) {
        if (o->sheet != sheet && !(o->flags & OVERLAY_ALL_SHEETS)) continue;
        if (o->flags & OVERLAY_TEMPORARY) continue;
        if (o->kind < OVERLAY_RECTANGLE || o->kind > OVERLAY_OVAL) continue;
        if (!(o->flags & OVERLAY_ANCHOR_FLAGS)) {
            // The regions together span the headings' corner to the body's
            // last column and row.
            const Region& body = regions[region_count - 1];
            // The edges come from the body's last column and row, limited to the printable area,
            // so a short last page clips the overlay where its cells end.
            const double right = std::min(body.x(body.last_column) + body.w(body.last_column), pw);
            const double bottom = std::min(body.top(body.last_row) + body.h(body.last_row), ph);
            if (right <= job->left_heading || bottom <= job->top_heading) continue;
            output_set_clip_rectangle(c, job->left_heading, -bottom, right, -job->top_heading);
            // The null region makes both corners count from the inner corner of the headings,
            // which gives the same place on each page.
            draw_page_overlay(c, job, o, page_overlay_box(job, window, sheet, nullptr, o));
            output_remove_clip(c);
            continue;
        }
        for (int i = 0; i < region_count; ++i) {
            const Region& r = regions[i];
            // An empty region has no first or last entry, so this must come before the positions
            // are read.
            if (r.last_row < r.first_row || r.last_column < r.first_column) continue;
            const double left = r.x(r.first_column), top = r.top(r.first_row);
            const double right = std::min(r.x(r.last_column) + r.w(r.last_column), pw);
            const double bottom = std::min(r.top(r.last_row) + r.h(r.last_row), ph);
            if (right <= left || bottom <= top) continue;
            output_set_clip_rectangle(c, left, -bottom, right, -top);
            // The box is worked out anew for each region, because the same anchor cell lies at a
            // different distance from each region's first cell. An overlay reaching into a region
            // from outside still appears there, cut by the clip.
            draw_page_overlay(c, job, o, page_overlay_box(job, window, sheet, &r, o));
            output_remove_clip(c);
        }
    }
}

}  // namespace

void print_page_overlays(int workbook, PrintJob* job, int sheet) { draw_page_overlays(workbook, job, sheet); }
