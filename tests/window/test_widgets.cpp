// The own widget classes (sheet-tab strip, extended arrow button, note),
// created in shells on the test X server and driven by actions and by
// button events dispatched through the toolkit.
#include <gtest/gtest.h>

#include <X11/IntrinsicP.h>
#include <X11/Shell.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <Xm/Form.h>
#include <Xm/Xm.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/toolkit_setup.h"
#include "window/ExtArrowB.h"
#include "window/Note.h"
#include "window/Tabs.h"

namespace {

// ---- the toolkit, on an application context of the tests' own ----

// The widgets are tested without the program's fallback resources, so that
// their own defaults (the "fixed" font list, for one) are what is seen.
XtAppContext g_app = nullptr;
// Opened once by SetUpTestSuite() and shared by the tests from then on. It stays null when there
// is no DISPLAY or the connection fails; SetUp() tells the two cases apart, skipping in the first
// and failing in the second.
Display* g_display = nullptr;
// Filled by both handlers below and emptied by SetUp(). A test that checks the warnings of one
// step clears the list itself just before that step.
std::vector<std::string> g_warnings;

// Motif reports through either of the toolkit's two warning handlers.
void capture_warning(String, String, String, String message, String*, Cardinal*) {
    // This is the default message as the toolkit hands it over; the parameters are not substituted
    // into it. A null message is still recorded, as an empty string, so the number of warnings
    // stays right.
    g_warnings.emplace_back(message ? message : "");
}
void capture_plain_warning(String message) { g_warnings.emplace_back(message ? message : ""); }

// Matches by substring, so whatever the toolkit puts around the text does not matter. A warning
// counts once even if it holds the text twice.
int count_warnings(const char* text) {
    int count = 0;
    for (const std::string& warning : g_warnings)
        if (warning.find(text) != std::string::npos) ++count;
    return count;
}

// A copy of a window's pixels, row after row. The default, 0 by 0, is also what grab() returns on
// failure, which is why tests assert the width before they look at pixels.
struct Image {
    int width = 0, height = 0;
    std::vector<unsigned long> pixels;
    // There is no bounds check here; near() and any_in() clip their coordinates before they call
    // it.
    unsigned long at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// Reads the core record directly, so the result is in pixels whatever unit type the widget has.
// XtVaGetValues could convert it.
int width_of(Widget w) { return w->core.width; }
int height_of(Widget w) { return w->core.height; }

// The caller owns the result and must release it with XmStringFree.
XmString make_string(const std::string& text) { return XmStringCreateLocalized(const_cast<char*>(text.c_str())); }

// ---- a small PNG writer (stored deflate blocks) for the screenshot ----

uint32_t crc32_of(const unsigned char* data, size_t length, uint32_t crc = 0) {
    // Inverting on entry and again on return lets a result be passed back in as `crc` to continue
    // over more data. With the default of 0 the register starts as all ones.
    crc = ~crc;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        // `0u - (crc & 1u)` is all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is applied only for a set bit without a branch. Bits are taken lowest first,
        // the order PNG's checksum uses.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes the highest byte first, as PNG and the zlib trailer need: 0x01020304 becomes the bytes 1,
// 2, 3, 4.
void put32(std::vector<unsigned char>* out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<unsigned char>(value >> shift));
}

// The length field counts the data alone, while the checksum covers the four type letters and the
// data. For that reason both are joined in `body` first. With empty data, as for IEND, the length
// is 0 and the checksum covers just the type.
void put_chunk(std::vector<unsigned char>* out, const char* type, const std::vector<unsigned char>& data) {
    put32(out, static_cast<uint32_t>(data.size()));
    std::vector<unsigned char> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out->insert(out->end(), body.begin(), body.end());
    put32(out, crc32_of(body.data(), body.size()));
}

// `format` supplies only the colour masks; the pixels come from `image`. The picture is packed
// into stored blocks, so no compressor is needed. False means that the file could not be opened,
// written in full or closed.
bool write_png(const std::string& path, const Image& image, const XImage* format) {
    // Moves the mask down to bit 0 and scales the field to 0..255. With mask 0xF800 the shift is
    // 11 and the mask becomes 31, so a field of 31 gives 255 and one of 16 gives 16 * 255 / 31 =
    // 131. A zero mask gives 0 and avoids the division.
    auto component = [](unsigned long pixel, unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return static_cast<unsigned char>(mask ? ((pixel >> shift) & mask) * 255 / mask : 0);
    };
    std::vector<unsigned char> raw;
    for (int y = 0; y < image.height; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < image.width; ++x) {
            unsigned long pixel = image.at(x, y);
            raw.push_back(component(pixel, format->red_mask));
            raw.push_back(component(pixel, format->green_mask));
            raw.push_back(component(pixel, format->blue_mask));
        }
    }
    // The two-byte zlib header. Read as one number, 0x7801 is 30721 = 31 * 991, and zlib requires
    // it to be a multiple of 31.
    std::vector<unsigned char> z = {0x78, 0x01};
    // The Adler-32 sums run over the uncompressed bytes, not over the blocks in `z`. Since `a`
    // starts at 1, leading zero bytes still change `b`: after a single 0 byte both are 1.
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block has a 16-bit length, so longer data is split: 70000 bytes become blocks of
    // 65535 and 4465. The test for offset 0 lets empty data through once, since the stream needs a
    // final block even then.
    for (size_t offset = 0; offset < raw.size() || offset == 0;) {
        size_t length = std::min<size_t>(65535, raw.size() - offset);
        bool last = offset + length == raw.size();
        z.push_back(last ? 1 : 0);
        // Deflate stores the length low byte first, the opposite of put32(), and follows it with
        // its complement, which a decoder compares with it.
        z.push_back(static_cast<unsigned char>(length & 0xff));
        z.push_back(static_cast<unsigned char>(length >> 8));
        z.push_back(static_cast<unsigned char>(~length & 0xff));
        z.push_back(static_cast<unsigned char>((~length >> 8) & 0xff));
        z.insert(z.end(), raw.begin() + static_cast<long>(offset), raw.begin() + static_cast<long>(offset + length));
        offset += length;
        if (last) break;
    }
    put32(&z, (b << 16) | a);

    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<unsigned char> header;
    put32(&header, static_cast<uint32_t>(image.width));
    put32(&header, static_cast<uint32_t>(image.height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    put_chunk(&png, "IHDR", header);
    put_chunk(&png, "IDAT", z);
    put_chunk(&png, "IEND", {});
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = fwrite(png.data(), 1, png.size(), file) == png.size();
    // fclose() stands first so that the file is closed even after a short write. Its result counts
    // too, because buffered bytes may be written only at that point.
    return fclose(file) == 0 && ok;
}

// ---- fixture ----

class Widgets : public ::testing::Test {
  protected:
    // Runs before the first test and does its work once: a set g_app makes a repeated run keep the
    // context and display it has. Nothing here closes them again. Without DISPLAY both stay null
    // and SetUp() skips.
    static void SetUpTestSuite() {
        if (!getenv("DISPLAY") || g_app) return;
        XtToolkitInitialize();
        g_app = XtCreateApplicationContext();
        static char name[] = "qlwtest";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        Display* held = hold_test_display();
        g_display = XtOpenDisplay(g_app, nullptr, name, "QlwWidgetTest", nullptr, 0, &argc, argv);
        // The held connection is closed only after the tests' own has been opened, so the two
        // overlap. An X server may reset itself when its last client leaves, and the overlap
        // avoids such a moment.
        if (held) XCloseDisplay(held);
    }
    void SetUp() override {
        // A skip here keeps the test body from running, but googletest still calls TearDown(),
        // which therefore checks g_app itself.
        if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        ASSERT_NE(g_display, nullptr) << "cannot open the X display";
        // The previous handlers are kept so that TearDown() can put them back. Both must be
        // replaced, or warnings that arrive by the other route would be missed by the tests that
        // expect an empty list.
        old_handler_ = XtAppSetWarningMsgHandler(g_app, capture_warning);
        old_plain_handler_ = XtAppSetWarningHandler(g_app, capture_plain_warning);
        g_warnings.clear();
    }
    void TearDown() override {
        if (!g_app) return;
        // Destroying a shell takes its children with it, so tests need not destroy their widgets.
        // The events this causes are handled by settle() before the old warning handlers return.
        for (Widget shell : shells_) XtDestroyWidget(shell);
        shells_.clear();
        settle();
        XtAppSetWarningMsgHandler(g_app, old_handler_);
        XtAppSetWarningHandler(g_app, old_plain_handler_);
    }

    // Each shell is recorded in shells_ for TearDown(); a test that destroys one earlier must take
    // it out of the list. Shell resizing is allowed because some tests need a child's request for
    // a new size to be granted, as when a note grows.
    Widget make_shell(int x = 0, int y = 0) {
        Arg args[3];
        XtSetArg(args[0], XmNx, x);
        XtSetArg(args[1], XmNy, y);
        XtSetArg(args[2], XmNallowShellResize, True);
        Widget shell = XtAppCreateShell("widgetTest", "QlwWidgetTest", topLevelShellWidgetClass, g_display, args, 3);
        shells_.push_back(shell);
        return shell;
    }

    static void settle() {
        // The round trip makes the server finish the requests sent so far, so the events they
        // cause are already queued when the loop looks. Only X events are handled; timers are left
        // alone.
        XSync(g_display, False);
        while (XtAppPending(g_app) & XtIMXEvent) XtAppProcessEvent(g_app, XtIMXEvent);
    }

    // Realizes the shell, waits until it is on the screen and has handled
    // its exposures.
    static void show(Widget shell) {
        XtRealizeWidget(shell);
        // Mapping may depend on a window manager, which answers in its own time, so this polls up
        // to 200 times with 10 ms between tries, about two seconds. After that it goes on anyway,
        // and a later check has to notice.
        for (int i = 0; i < 200; ++i) {
            settle();
            XWindowAttributes attributes;
            if (XGetWindowAttributes(g_display, XtWindow(shell), &attributes) && attributes.map_state == IsViewable)
                break;
            usleep(10000);
        }
        settle();
        // The second round picks up events caused by handling the first, such as those that follow
        // a resize.
        settle();
    }

    // The window must be viewable and lie within the screen, or XGetImage reports an X error, so
    // call show() first. With `format` given, the caller receives the XImage and must destroy it;
    // without it, the image is destroyed here. A null XImage gives an empty Image and leaves
    // `*format` untouched.
    static Image grab(Widget w, XImage** format = nullptr) {
        Image image;
        image.width = width_of(w);
        image.height = height_of(w);
        XImage* x_image = XGetImage(g_display, XtWindow(w), 0, 0, static_cast<unsigned>(image.width),
                                    static_cast<unsigned>(image.height), AllPlanes, ZPixmap);
        if (!x_image) return Image{};
        image.pixels.resize(static_cast<size_t>(image.width * image.height));
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                image.pixels[static_cast<size_t>(y * image.width + x)] = XGetPixel(x_image, x, y);
        if (format)
            *format = x_image;
        else
            XDestroyImage(x_image);
        return image;
    }

    // Returns the pixel of the colour the screen can really show, not the exact one from the
    // database. That is the value grab() reads back, so the two can be compared directly.
    static Pixel color(const char* name) {
        XColor exact, screen;
        Colormap colormap = DefaultColormap(g_display, DefaultScreen(g_display));
        EXPECT_TRUE(XAllocNamedColor(g_display, colormap, name, &screen, &exact)) << name;
        return screen.pixel;
    }

    static XEvent button_event(Widget w, int type, unsigned button, int x, int y, Time time);

    XtErrorMsgHandler old_handler_ = nullptr;
    XtErrorHandler old_plain_handler_ = nullptr;
    std::vector<Widget> shells_;
};

// Builds the event in memory only; the server never sees it. XtDispatchEvent finds the widget by
// the window, so the widget must be realized. The root coordinates are simply copies of x and y,
// not a real position on the screen.
XEvent Widgets::button_event(Widget w, int type, unsigned button, int x, int y, Time time) {
    XEvent event = {};
    event.xbutton.type = type;
    event.xbutton.serial = NextRequest(g_display);
    event.xbutton.send_event = False;
    event.xbutton.display = g_display;
    event.xbutton.window = XtWindow(w);
    event.xbutton.root = RootWindowOfScreen(XtScreen(w));
    event.xbutton.subwindow = None;
    event.xbutton.time = time;
    event.xbutton.x = x;
    event.xbutton.y = y;
    event.xbutton.x_root = x;
    event.xbutton.y_root = y;
    // X reports the buttons as they were just before the event. A press therefore has none set,
    // while a release still shows its own button. Buttons other than 1 are treated as button 3.
    event.xbutton.state = type == ButtonRelease ? (button == 1 ? Button1Mask : Button3Mask) : 0;
    event.xbutton.button = button;
    event.xbutton.same_screen = True;
    return event;
}

// Items of a strip as texts.
std::vector<std::string> tab_labels(Widget tabs) {
    XmStringTable items = nullptr;
    // Starts at -1 so that a count the widget did not fill in gives an empty vector instead of
    // reading `items`.
    int count = -1;
    XtVaGetValues(tabs, XmNitems, &items, XmNitemCount, &count, nullptr);
    std::vector<std::string> labels;
    for (int i = 0; i < count; ++i) labels.push_back(compound_text(items[i]));
    return labels;
}

// For resources stored as int. Xt writes as many bytes as the resource has, so the variable must
// have exactly its type; Dimension and unsigned char resources need variables of their own. The
// odd start value shows up in a failed check when nothing was written.
int int_resource(Widget w, const char* name) {
    int value = -12345;
    XtVaGetValues(w, name, &value, nullptr);
    return value;
}

int dimension_resource(Widget w, const char* name) {
    Dimension value = 0;
    XtVaGetValues(w, name, &value, nullptr);
    return value;
}

// The caller's arguments come first and the item list is added behind them. The strings are freed
// as soon as the strip exists, so the tests using it also depend on the strip keeping copies. With
// no labels the item count is 0.
Widget make_tabs(Widget parent, const std::vector<std::string>& labels, std::vector<Arg> args = {}) {
    std::vector<XmString> items;
    for (const std::string& label : labels) items.push_back(make_string(label));
    Arg arg;
    XtSetArg(arg, XmNitems, items.data());
    args.push_back(arg);
    XtSetArg(arg, XmNitemCount, static_cast<int>(items.size()));
    args.push_back(arg);
    Widget tabs = create_tabs(parent, "tabArea", args.data(), static_cast<Cardinal>(args.size()));
    for (XmString item : items) XmStringFree(item);
    return tabs;
}

// Numbered from 1 like the strip's positions, so the tab at position p is called "Sheet p".
std::vector<std::string> sheet_names(int count) {
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i) names.push_back("Sheet " + std::to_string(i));
    return names;
}

XmFontList font_list_of(Widget w) {
    XmFontList list = nullptr;
    XtVaGetValues(w, XmNfontList, &list, nullptr);
    return list;
}

// The layout rule, written out: from the first visible tab on, tabs are
// counted until the available width is used up (the overflowing tab
// included); when all of them fit with room left, earlier tabs come in.
struct Layout {
    // A position counted from 1, like the strip's topItem.
    int top;
    int visible;
};
// Works out top item and visible count apart from the widget, using its real font, so the expected
// numbers hold for whatever font is loaded. For five tabs of 60 pixels and 200 available, top 1
// gives 60, 120, 180, 240: four visible. Top 5 gives 60, then pulls in tabs 4 and 3 to reach 180
// and stops, since 240 is too much: top 3, three visible.
Layout expected_layout(Widget tabs, int top, int packing) {
    XmFontList list = font_list_of(tabs);
    std::vector<std::string> labels = tab_labels(tabs);
    int slant = height_of(tabs) / 4;
    int margin = dimension_resource(tabs, QlwNtabsMarginWidth);
    // Packing 0 gives up one slant, packing 2 gives up two and packing 1 none. In a strip 360 wide
    // and 32 high the slant is 8, leaving 352, 344 and 360.
    int available = width_of(tabs) - (packing == 0 ? slant : packing == 2 ? 2 * slant : 0);
    auto width = [&](int position) {
        XmString s = make_string(labels[static_cast<size_t>(position - 1)]);
        // A tab takes its text, a margin on both sides and one slant; the slant is the part that
        // neighbouring tabs share.
        int w = XmStringWidth(list, s) + 2 * margin + slant;
        XmStringFree(s);
        return w;
    };
    int n = static_cast<int>(labels.size());
    int used = 0, visible = 0;
    for (int p = top; p <= n; ++p) {
        used += width(p);
        ++visible;
        // A tab that ends exactly at the limit stops the count as well, and then no earlier tab is
        // pulled in. The loop below uses <=, so a tab pulled in may fill the room exactly.
        if (used >= available) return {top, visible};
    }
    while (top > 1 && used + width(top - 1) <= available) {
        used += width(top - 1);
        --top;
        ++visible;
    }
    return {top, visible};
}

// Start and end of each tab's label area from the first visible one on.
std::vector<std::pair<int, int>> label_areas(Widget tabs, int packing) {
    XmFontList list = font_list_of(tabs);
    std::vector<std::string> labels = tab_labels(tabs);
    int slant = height_of(tabs) / 4;
    int margin = dimension_resource(tabs, QlwNtabsMarginWidth);
    // The start comes from the widget itself, so index 0 stands for the tab at topItem, not for
    // tab 1. Callers must fetch the areas again after scrolling.
    int top = int_resource(tabs, QlwNtopItem);
    // With packing 0 the first tab's left slant lies before its label, so the label starts one
    // slant in.
    int x = packing == 0 ? slant : 0;
    std::vector<std::pair<int, int>> areas;
    for (size_t i = static_cast<size_t>(top - 1); i < labels.size(); ++i) {
        XmString s = make_string(labels[i]);
        int end = x + XmStringWidth(list, s) + 2 * margin;
        XmStringFree(s);
        areas.emplace_back(x, end);
        // The gap between two labels is one slant. With slant 8, margin 6 and a text 42 wide, the
        // first area is 8 to 62 and the next starts at 70. The end is exclusive, and areas go on
        // to the last tab even beyond the strip's right edge.
        x = end + slant;
    }
    return areas;
}

// ---- QlwExtArrowButton ----

TEST_F(Widgets, ArrowButtonSizeRules) {
    Widget shell = make_shell();
    Widget probe = create_ext_arrow_button(shell, "probe", nullptr, 0);
    Dimension shadow = 0, highlight = 0;
    XtVaGetValues(probe, XmNshadowThickness, &shadow, XmNhighlightThickness, &highlight, nullptr);
    // The border takes the highlight and the shadow on both sides. Without a given size the button
    // adds a 15-pixel glyph square to it.
    int least = 2 * (shadow + highlight);
    ASSERT_GT(least, 0);
    EXPECT_EQ(width_of(probe), least + 15);
    EXPECT_EQ(height_of(probe), least + 15);

    struct Case {
        int given, expected;
    } cases[] = {{1, least + 2}, {least + 1, least + 2}, {least + 2, least + 2}, {40, 40}};
    // A given size is raised to leave at least 2 pixels inside the border and is otherwise kept.
    // With a border of 8 in total, 1 and 9 both become 10, while 10 and 40 stay. The shell is
    // never realized, so these sizes are settled at creation.
    for (const Case& c : cases) {
        Arg args[2];
        XtSetArg(args[0], XmNwidth, c.given);
        XtSetArg(args[1], XmNheight, c.given);
        Widget arrow = create_ext_arrow_button(shell, "sized", args, 2);
        EXPECT_EQ(width_of(arrow), c.expected) << c.given;
        EXPECT_EQ(height_of(arrow), c.expected) << c.given;
    }
    EXPECT_TRUE(g_warnings.empty());
}

TEST_F(Widgets, EveryClassAnswersGeometryQueriesWithItsPreferredSize) {
    using Create = Widget (*)(Widget, const char*, ArgList, Cardinal);
    // The three create functions share one signature, so one loop can put the same questions to
    // each class.
    const Create creators[] = {create_ext_arrow_button, create_tabs, create_note_widget};
    for (Create create : creators) {
        Widget shell = make_shell();
        Widget w = create(shell, "probe", nullptr, 0);
        Dimension width = width_of(w), height = height_of(w);
        XtWidgetGeometry proposed = {}, answer = {};
        // An empty proposal asks for no change, and the widget already has its preferred size, so
        // the answer is XtGeometryNo. Xt fills in fields missing from an answer with the current
        // size, so the width and height checked here do not yet prove much.
        EXPECT_EQ(XtQueryGeometry(w, &proposed, &answer), XtGeometryNo) << XtClass(w)->core_class.class_name;
        EXPECT_EQ(answer.width, width);
        EXPECT_EQ(answer.height, height);
        proposed.request_mode = CWWidth | CWHeight;
        proposed.width = width;
        proposed.height = height;
        EXPECT_EQ(XtQueryGeometry(w, &proposed, &answer), XtGeometryYes);
        // Makes the current width 7 more than preferred, and the proposal below is 3 more. All
        // three widths now differ, so the final checks pass only if the widget answers with its
        // own preferred width and not with the current or proposed one.
        XtResizeWidget(w, static_cast<Dimension>(width + 7), height, 0);
        proposed.width = static_cast<Dimension>(width + 3);
        EXPECT_EQ(XtQueryGeometry(w, &proposed, &answer), XtGeometryAlmost);
        EXPECT_EQ(answer.width, width);
        EXPECT_EQ(answer.height, height);
    }
}

// Runs of columns holding foreground pixels inside the glyph square: for
// each run, its width and the foreground counts of its first and last column.
struct GlyphRun {
    // The first and last counts show which way a shape points: a triangle pointing left starts
    // with a short column and ends with a tall one.
    int width, first, last;
};
// `inset` cuts the border off on all sides. Column counts of 0, 1, 3, 5, 0 give one run with width
// 3, first 1 and last 5; a column without foreground ends the run, so separate shapes give
// separate runs.
std::vector<GlyphRun> glyph_runs(const Image& image, Pixel foreground, int inset) {
    std::vector<GlyphRun> runs;
    bool in_run = false;
    for (int x = inset; x < image.width - inset; ++x) {
        int count = 0;
        for (int y = inset; y < image.height - inset; ++y) count += image.at(x, y) == foreground;
        // The new run starts with width 0, because the next block counts this same column.
        if (count && !in_run) runs.push_back({0, count, count});
        if (count) {
            runs.back().width++;
            runs.back().last = count;
        }
        in_run = count > 0;
    }
    return runs;
}

TEST_F(Widgets, ArrowButtonDrawsTheGlyphOfItsDirection) {
    Pixel foreground = color("blue"), background = color("gray80");
    enum Shape { NONE, POINT_LEFT, POINT_RIGHT, DOUBLE_LEFT, DOUBLE_RIGHT, BAR_LEFT, BAR_RIGHT };
    // Indexed by the direction's number. Directions marked NONE are valid, yet draw only the
    // button's face.
    const Shape shapes[12] = {NONE, NONE, POINT_LEFT, POINT_RIGHT, NONE,     NONE,
                              DOUBLE_LEFT, DOUBLE_RIGHT, NONE, NONE, BAR_LEFT, BAR_RIGHT};
    Widget shell = make_shell();
    Widget form = XtVaCreateManagedWidget("form", xmFormWidgetClass, shell, nullptr);
    std::vector<Widget> arrows;
    for (int direction = 0; direction < 12; ++direction) {
        Arg args[6];
        XtSetArg(args[0], QlwNarrowDirection, direction);
        XtSetArg(args[1], XmNwidth, 40);
        XtSetArg(args[2], XmNheight, 40);
        XtSetArg(args[3], XmNforeground, foreground);
        XtSetArg(args[4], XmNbackground, background);
        // Buttons are 40 wide, so steps of 44 leave gaps of 4 and none covers another when its
        // window is read. The offset works once the left side is attached to the form below.
        XtSetArg(args[5], XmNleftOffset, direction * 44);
        Widget arrow = create_ext_arrow_button(form, "arrow", args, 6);
        XtVaSetValues(arrow, XmNleftAttachment, XmATTACH_FORM, XmNtopAttachment, XmATTACH_FORM, nullptr);
        XtManageChild(arrow);
        arrows.push_back(arrow);
    }
    show(shell);
    for (int direction = 0; direction < 12; ++direction) {
        Widget arrow = arrows[static_cast<size_t>(direction)];
        Dimension shadow = 0, highlight = 0;
        Pixel top_shadow = 0, bottom_shadow = 0;
        XtVaGetValues(arrow, XmNshadowThickness, &shadow, XmNhighlightThickness, &highlight, XmNtopShadowColor,
                      &top_shadow, XmNbottomShadowColor, &bottom_shadow, nullptr);
        ASSERT_EQ(width_of(arrow), 40);
        Image image = grab(arrow);
        ASSERT_EQ(image.width, 40);
        // A raised bevel inside the highlight border.
        EXPECT_EQ(image.at(highlight, highlight), top_shadow) << direction;
        // The first bevel pixels lie just inside the highlight border, at `highlight` from the top
        // left and 39 - `highlight` from the bottom right. Light above and dark below makes the
        // button look raised.
        EXPECT_EQ(image.at(39 - highlight, 39 - highlight), bottom_shadow) << direction;

        int inset = shadow + highlight;
        // The side of the square left for the glyph, used below as the measure for widths and
        // heights.
        int side = 40 - 2 * inset;
        std::vector<GlyphRun> runs = glyph_runs(image, foreground, inset);
        switch (shapes[direction]) {
            case NONE:
                EXPECT_TRUE(runs.empty()) << direction;
                EXPECT_EQ(image.at(20, 20), background) << direction;
                break;
            case POINT_LEFT:
            case POINT_RIGHT:
                ASSERT_EQ(runs.size(), 1u) << direction;
                EXPECT_GT(runs[0].width, side / 2) << direction;
                // The tip's column must have less than a quarter of the foreground pixels of the
                // base. This fixes the direction without demanding an exact outline.
                if (shapes[direction] == POINT_LEFT)
                    EXPECT_LT(runs[0].first * 4, runs[0].last) << direction;
                else
                    EXPECT_GT(runs[0].first, runs[0].last * 4) << direction;
                break;
            case DOUBLE_LEFT:
            case DOUBLE_RIGHT:
                ASSERT_EQ(runs.size(), 2u) << direction;
                for (const GlyphRun& run : runs) {
                    // Two triangles share the square, so each may take at most half its width.
                    // They are smaller than the single one, and the tip is therefore compared by a
                    // factor of 3 instead of 4.
                    EXPECT_LE(run.width, side / 2) << direction;
                    if (shapes[direction] == DOUBLE_LEFT)
                        EXPECT_LT(run.first * 3, run.last) << direction;
                    else
                        EXPECT_GT(run.first, run.last * 3) << direction;
                }
                break;
            case BAR_LEFT:
            case BAR_RIGHT: {
                ASSERT_EQ(runs.size(), 2u) << direction;
                // The bar stands on the side the arrow points to, so it is the first run for the
                // left and the second for the right. It is told from a triangle by being no wider
                // than the shadow and taller than half the square.
                const GlyphRun& bar = shapes[direction] == BAR_LEFT ? runs[0] : runs[1];
                const GlyphRun& arrow_run = shapes[direction] == BAR_LEFT ? runs[1] : runs[0];
                EXPECT_LE(bar.width, shadow) << direction;
                EXPECT_GT(bar.first, side / 2) << direction;
                if (shapes[direction] == BAR_LEFT)
                    EXPECT_LT(arrow_run.first * 3, arrow_run.last) << direction;
                else
                    EXPECT_GT(arrow_run.first, arrow_run.last * 3) << direction;
                break;
            }
        }
    }
}

TEST_F(Widgets, ArrowButtonWithInvalidDirectionWarnsOnceAndShowsNoGlyph) {
    Pixel foreground = color("blue");
    Widget shell = make_shell();
    Arg args[4];
    // The table of shapes above ends at 11, so 12 is the first value outside the range.
    XtSetArg(args[0], QlwNarrowDirection, 12);
    XtSetArg(args[1], XmNforeground, foreground);
    XtSetArg(args[2], XmNwidth, 30);
    XtSetArg(args[3], XmNheight, 30);
    Widget arrow = create_ext_arrow_button(shell, "bad", args, 4);
    XtManageChild(arrow);
    EXPECT_EQ(count_warnings("Invalid Arrow Direction, defaulting to QlwARROW_UP"), 1);
    // The resource is one byte wide, so it needs an unsigned char. It starts at 99 so that a value
    // never written cannot pass for a direction.
    unsigned char direction = 99;
    XtVaGetValues(arrow, QlwNarrowDirection, &direction, nullptr);
    EXPECT_EQ(direction, QlwARROW_UP);
    show(shell);
    Image image = grab(arrow);
    ASSERT_EQ(image.width, 30);
    // QlwARROW_UP has no glyph, so the whole button is searched, with inset 0, and must hold no
    // foreground at all.
    EXPECT_TRUE(glyph_runs(image, foreground, 0).empty());

    // The largest valid direction is taken as it is.
    g_warnings.clear();
    XtSetArg(args[0], QlwNarrowDirection, QlwARROW_BAR_RIGHT);
    Widget last = create_ext_arrow_button(shell, "last", args, 1);
    XtVaGetValues(last, QlwNarrowDirection, &direction, nullptr);
    EXPECT_EQ(direction, QlwARROW_BAR_RIGHT);
    EXPECT_TRUE(g_warnings.empty());
}

struct CallbackRecord {
    std::string list;
    int reason;
    // Kept only to compare addresses with the event a test passed in. The type is copied
    // separately during the call, so checks on it need not follow the pointer later.
    XEvent* event;
    int event_type;
};
std::vector<CallbackRecord> g_calls;

// One function serves all three lists: the list's name was registered as client data and tells
// which one called. An event type of 0 stands for a call without an event.
void record_arrow_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* data = static_cast<XmAnyCallbackStruct*>(call_data);
    g_calls.push_back({static_cast<const char*>(client_data), data->reason, data->event,
                       data->event ? data->event->type : 0});
}

TEST_F(Widgets, ArrowButtonActionsAndClicksCallTheirCallbacks) {
    Widget shell = make_shell();
    Arg args[2];
    XtSetArg(args[0], XmNwidth, 30);
    XtSetArg(args[1], XmNheight, 30);
    Widget arrow = create_ext_arrow_button(shell, "arrow", args, 2);
    XtManageChild(arrow);
    for (const char* list : {QlwNactivate, QlwNarm, QlwNdisarm})
        XtAddCallback(arrow, const_cast<String>(list), record_arrow_callback, const_cast<char*>(list));
    show(shell);
    g_calls.clear();

    // Each action calls its own list with its reason and the event.
    XEvent press = button_event(arrow, ButtonPress, 1, 10, 10, 1000);
    struct ActionCase {
        const char* action;
        const char* list;
        int reason;
    } actions[] = {{"arm", QlwNarm, XmCR_ARM}, {"activate", QlwNactivate, XmCR_ACTIVATE},
                   {"disarm", QlwNdisarm, XmCR_DISARM}};
    for (const ActionCase& c : actions) {
        g_calls.clear();
        // Calls the action by name, past the translation table. That tests each action alone; the
        // same press event serves for all three, and the callback must receive that very pointer.
        XtCallActionProc(arrow, const_cast<String>(c.action), &press, nullptr, 0);
        ASSERT_EQ(g_calls.size(), 1u) << c.action;
        EXPECT_EQ(g_calls[0].list, c.list);
        EXPECT_EQ(g_calls[0].reason, c.reason);
        EXPECT_EQ(g_calls[0].event, &press);
    }

    // A click through the toolkit's event dispatch: arm on the press, then
    // activate and disarm on the release. The bevel is sunken while armed.
    Dimension highlight = 0;
    Pixel top_shadow = 0, bottom_shadow = 0;
    XtVaGetValues(arrow, XmNhighlightThickness, &highlight, XmNtopShadowColor, &top_shadow, XmNbottomShadowColor,
                  &bottom_shadow, nullptr);
    g_calls.clear();
    XEvent down = button_event(arrow, ButtonPress, 1, 10, 10, 2000);
    // Now the event goes through the translations, so this also tests that button 1 is bound to
    // the actions. The widget has to be managed and realized for it.
    XtDispatchEvent(&down);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].list, QlwNarm);
    EXPECT_EQ(g_calls[0].event_type, ButtonPress);
    XSync(g_display, False);
    // While armed, the top left bevel pixel has the bottom shadow colour: the two shadow colours
    // have changed places.
    EXPECT_EQ(grab(arrow).at(highlight, highlight), bottom_shadow);
    XEvent up = button_event(arrow, ButtonRelease, 1, 10, 10, 2050);
    XtDispatchEvent(&up);
    // The press made one call and the release adds two. Activate must come before disarm.
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[1].list, QlwNactivate);
    EXPECT_EQ(g_calls[1].reason, XmCR_ACTIVATE);
    EXPECT_EQ(g_calls[1].event_type, ButtonRelease);
    EXPECT_EQ(g_calls[2].list, QlwNdisarm);
    XSync(g_display, False);
    EXPECT_EQ(grab(arrow).at(highlight, highlight), top_shadow);

    // enter() and leave() reach the primitive's crossing actions.
    XEvent crossing = {};
    crossing.xcrossing.type = EnterNotify;
    crossing.xcrossing.display = g_display;
    crossing.xcrossing.window = XtWindow(arrow);
    crossing.xcrossing.mode = NotifyNormal;
    crossing.xcrossing.detail = NotifyAncestor;
    crossing.xcrossing.focus = False;
    g_warnings.clear();
    // The strip and the note are never realized here, so the crossing actions must also work on
    // widgets without a window.
    Widget others[] = {arrow, create_tabs(shell, "tabs", nullptr, 0), create_note_widget(shell, "note", nullptr, 0)};
    for (Widget w : others) {
        XtCallActionProc(w, const_cast<String>("enter"), &crossing, nullptr, 0);
        crossing.xcrossing.type = LeaveNotify;
        XtCallActionProc(w, const_cast<String>("leave"), &crossing, nullptr, 0);
        // Set back to EnterNotify, since the next widget begins with "enter" again.
        crossing.xcrossing.type = EnterNotify;
    }
    // The streamed part is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(g_warnings.empty()) << g_warnings.front();

    // Button 3 does nothing.
    g_calls.clear();
    XEvent other_down = button_event(arrow, ButtonPress, 3, 10, 10, 3000);
    XEvent other_up = button_event(arrow, ButtonRelease, 3, 10, 10, 3050);
    XtDispatchEvent(&other_down);
    XtDispatchEvent(&other_up);
    EXPECT_TRUE(g_calls.empty());
}

// ---- QlwTabs ----

TEST_F(Widgets, TabsDefaultsAndSizeFromTheFixedFont) {
    Widget shell = make_shell();
    Widget tabs = create_tabs(shell, "tabArea", nullptr, 0);
    EXPECT_TRUE(g_warnings.empty());
    EXPECT_EQ(int_resource(tabs, XmNitemCount), 0);
    EXPECT_EQ(int_resource(tabs, XmNvisibleItemCount), 0);
    EXPECT_EQ(int_resource(tabs, QlwNtopItem), 1);
    EXPECT_EQ(int_resource(tabs, XmNselectedPosition), 0);
    // Start values differ from the expected defaults, so a value that was not written fails its
    // check. The margin height starts at 99 because 0 is the right answer.
    Dimension margin_width = 0, margin_height = 99, highlight = 0;
    unsigned char orientation = 9, packing = 9, policy = 9, alignment = 9;
    XtVaGetValues(tabs, QlwNtabsMarginWidth, &margin_width, QlwNtabsMarginHeight, &margin_height,
                  XmNhighlightThickness, &highlight, XmNorientation, &orientation, XmNpacking, &packing,
                  XmNresizePolicy, &policy, XmNalignment, &alignment, nullptr);
    EXPECT_EQ(margin_width, 6);
    EXPECT_EQ(margin_height, 0);
    EXPECT_EQ(orientation, QlwORIENTATION_BOTTOM);
    EXPECT_EQ(packing, QlwPACKING_OVERLAP);
    EXPECT_EQ(policy, QlwRESIZE_CONSTANT);
    EXPECT_EQ(alignment, XmALIGNMENT_BEGINNING);

    // The default font list holds the "fixed" font; the size follows from "W".
    XFontStruct* fixed = XLoadQueryFont(g_display, "fixed");
    ASSERT_NE(fixed, nullptr);
    XmString w_string = make_string("W");
    Dimension w_width = 0, w_height = 0;
    XmStringExtent(font_list_of(tabs), w_string, &w_width, &w_height);
    EXPECT_EQ(w_width, XTextWidth(fixed, "W", 1));
    EXPECT_EQ(w_height, fixed->ascent + fixed->descent);
    XFreeFont(g_display, fixed);
    // The default width has room for two "W" with margin and highlight on both sides. For a "W" of
    // 6 by 13 and a highlight of 2, that is 2 * (6 + 2 * 8) = 44 wide and 2 * 2 + 13 = 17 high.
    EXPECT_EQ(width_of(tabs), 2 * (w_width + 2 * (6 + highlight)));
    EXPECT_EQ(height_of(tabs), 2 * highlight + w_height);

    // A width too small for "W" grows to it; a given margin height counts twice.
    Arg args[2];
    XtSetArg(args[0], XmNwidth, 3);
    XtSetArg(args[1], QlwNtabsMarginHeight, 5);
    Widget small = create_tabs(shell, "small", args, 2);
    // Only one "W" is the minimum, 22 in the same example. With a margin height of 5 the height
    // becomes 2 * (2 + 5) + 13 = 27.
    EXPECT_EQ(width_of(small), w_width + 2 * (6 + highlight));
    EXPECT_EQ(height_of(small), 2 * (highlight + 5) + w_height);
    XmStringFree(w_string);
}

TEST_F(Widgets, TabsResetInvalidEnumerationsWithAWarning) {
    struct Case {
        String resource;
        // One past the largest valid value, so value - 1 is tried below as the upper limit.
        int value;
        const char* warning;
    } cases[] = {
        {XmNorientation, 4, "Invalid Orientation, defaulting to QlwORIENTATION_BOTTOM"},
        {XmNpacking, 3, "Invalid Packing, defaulting to QlwPACKING_OVERLAP"},
        {XmNresizePolicy, 3, "Invalid ResizePolicy, defaulting to QlwRESIZE_CONSTANT"},
    };
    Widget shell = make_shell();
    for (const Case& c : cases) {
        g_warnings.clear();
        Arg arg;
        XtSetArg(arg, c.resource, c.value);
        Widget tabs = create_tabs(shell, "tabArea", &arg, 1);
        EXPECT_EQ(count_warnings(c.warning), 1) << c.resource;
        // Together with the count above, this rules out a second, different warning.
        EXPECT_EQ(g_warnings.size(), 1u) << c.resource;
        unsigned char value = 9;
        XtVaGetValues(tabs, c.resource, &value, nullptr);
        // In all three enumerations the default that the warning names has the value 0.
        EXPECT_EQ(value, 0) << c.resource;
        // The largest valid value stays.
        g_warnings.clear();
        XtSetArg(arg, c.resource, c.value - 1);
        tabs = create_tabs(shell, "tabArea", &arg, 1);
        XtVaGetValues(tabs, c.resource, &value, nullptr);
        EXPECT_EQ(value, c.value - 1) << c.resource;
        EXPECT_TRUE(g_warnings.empty()) << c.resource;
    }
}

TEST_F(Widgets, TabsItemOperations) {
    using Strings = std::vector<std::string>;
    // Both helpers free their strings right after the operation and before the labels are read
    // back, so the strip must hold copies of its own by then.
    auto one = [](const char* text, const std::function<void(XmString)>& action) {
        XmString item = make_string(text);
        action(item);
        XmStringFree(item);
    };
    auto many = [](const Strings& texts, const std::function<void(XmString*, int)>& action) {
        std::vector<XmString> items;
        for (const std::string& text : texts) items.push_back(make_string(text));
        action(items.data(), static_cast<int>(items.size()));
        for (XmString item : items) XmStringFree(item);
    };
    struct Case {
        const char* name;
        std::function<void(Widget)> operation;
        Strings expected;
    } cases[] = {
        {"add at 0 appends", [&](Widget t) { one("D", [&](XmString s) { tabs_add_item(t, s, 0); }); },
         {"A", "B", "C", "D"}},
        {"add at 2 shifts", [&](Widget t) { one("D", [&](XmString s) { tabs_add_item(t, s, 2); }); },
         {"A", "D", "B", "C"}},
        {"add past the end appends", [&](Widget t) { one("D", [&](XmString s) { tabs_add_item(t, s, 9); }); },
         {"A", "B", "C", "D"}},
        {"add two at 1", [&](Widget t) { many({"D", "E"}, [&](XmString* s, int n) { tabs_add_items(t, s, n, 1); }); },
         {"D", "E", "A", "B", "C"}},
        {"replace at count + 1 appends",
         [&](Widget t) { one("D", [&](XmString s) { tabs_replace_item(t, s, 4); }); }, {"A", "B", "C", "D"}},
        {"replace at 0 appends", [&](Widget t) { one("D", [&](XmString s) { tabs_replace_item(t, s, 0); }); },
         {"A", "B", "C", "D"}},
        {"replace at 2", [&](Widget t) { one("D", [&](XmString s) { tabs_replace_item(t, s, 2); }); },
         {"A", "D", "C"}},
        {"replace running past the end extends",
         [&](Widget t) { many({"D", "E"}, [&](XmString* s, int n) { tabs_replace_items(t, s, n, 3); }); },
         {"A", "B", "D", "E"}},
        {"delete 5 from 2 is clipped", [](Widget t) { tabs_delete_items_at(t, 5, 2); }, {"A"}},
        {"delete at 0 takes the last", [](Widget t) { tabs_delete_items_at(t, 1, 0); }, {"A", "B"}},
        {"delete past the end", [](Widget t) { tabs_delete_items_at(t, 1, 4); }, {"A", "B", "C"}},
        {"delete at a negative position", [](Widget t) { tabs_delete_items_at(t, 1, -1); }, {"A", "B", "C"}},
        {"delete no items", [](Widget t) { tabs_delete_items_at(t, 0, 1); }, {"A", "B", "C"}},
        {"delete position", [](Widget t) { tabs_delete_position(t, 2); }, {"A", "C"}},
        {"delete positions in turn",
         [](Widget t) {
             // Each position refers to the list left by the deletion before it: position 1 removes
             // A, then position 1 again removes B, and C remains. Taken against the original list,
             // the result would have been B and C.
             const int positions[] = {1, 1};
             tabs_delete_positions(t, positions, 2);
         },
         {"C"}},
        {"delete matching items",
         [&](Widget t) { many({"C", "X", "A"}, [&](XmString* s, int n) { tabs_delete_matching_items(t, s, n); }); },
         {"B"}},
        {"delete item", [&](Widget t) { one("B", [&](XmString s) { tabs_delete_item(t, s); }); }, {"A", "C"}},
        {"delete all", [](Widget t) { tabs_delete_all_items(t); }, {}},
    };
    Widget shell = make_shell();
    Arg arg;
    // Wide enough to show the few tabs used here completely, so the visible count must equal the
    // item count after each operation.
    XtSetArg(arg, XmNwidth, 600);
    for (const Case& c : cases) {
        // Every case starts from a fresh A, B, C, so the cases do not depend on each other's
        // order.
        Widget tabs = make_tabs(shell, {"A", "B", "C"}, {arg});
        c.operation(tabs);
        EXPECT_EQ(tab_labels(tabs), c.expected) << c.name;
        EXPECT_EQ(int_resource(tabs, XmNvisibleItemCount), static_cast<int>(c.expected.size())) << c.name;
        XtDestroyWidget(tabs);
    }
    // The item list as a resource: replaced by copies, cut short by a
    // smaller count, never extended by a larger one.
    Widget tabs = make_tabs(shell, {"A", "B", "C"}, {arg});
    many({"P", "Q"}, [&](XmString* s, int n) { XtVaSetValues(tabs, XmNitems, s, XmNitemCount, n, nullptr); });
    EXPECT_EQ(tab_labels(tabs), (Strings{"P", "Q"}));
    XtVaSetValues(tabs, XmNitemCount, 1, nullptr);
    EXPECT_EQ(tab_labels(tabs), (Strings{"P"}));
    // The strings behind position 1 are gone after the cut, so a larger count cannot bring them
    // back.
    XtVaSetValues(tabs, XmNitemCount, 5, nullptr);
    EXPECT_EQ(tab_labels(tabs), (Strings{"P"}));

    // An empty strip ignores deletions.
    Widget empty = create_tabs(shell, "empty", nullptr, 0);
    // On a strip with items, position 0 means the last one; here there is no last one to take.
    tabs_delete_items_at(empty, 1, 0);
    tabs_delete_position(empty, 1);
    EXPECT_EQ(int_resource(empty, XmNitemCount), 0);
    EXPECT_EQ(int_resource(empty, XmNvisibleItemCount), 0);
}

TEST_F(Widgets, TabsSelectionAndTopItemPositions) {
    Widget shell = make_shell();
    Arg arg;
    XtSetArg(arg, XmNwidth, 800);
    Widget tabs = make_tabs(shell, sheet_names(5), {arg});
    EXPECT_EQ(int_resource(tabs, XmNselectedPosition), 1);  // 0 becomes 1 when items exist
    struct Case {
        int position, selected;
    } cases[] = {{3, 3}, {0, 5}, {6, 5}, {-1, 5}, {1, 1}};
    // The cases run one after another on the same strip. 0 selects the last tab, and 6 and -1 then
    // find tab 5 selected and must end there too, so the order of the cases matters.
    for (const Case& c : cases) {
        tabs_select_position(tabs, c.position);
        EXPECT_EQ(int_resource(tabs, XmNselectedPosition), c.selected) << c.position;
        XmString selected = nullptr;
        XtVaGetValues(tabs, XmNselectedItem, &selected, nullptr);
        ASSERT_NE(selected, nullptr);
        EXPECT_EQ(compound_text(selected), "Sheet " + std::to_string(c.selected));
    }
    // Setting "selectedItem" selects the tab with that string.
    XmString third = make_string("Sheet 3");
    // No position is given: the strip looks the string up among its items. The string is freed
    // before the check.
    XtVaSetValues(tabs, XmNselectedItem, third, nullptr);
    XmStringFree(third);
    EXPECT_EQ(int_resource(tabs, XmNselectedPosition), 3);
    // All five fit in 800 pixels, so any top item is pulled back to 1.
    tabs_set_top_item(tabs, 4);
    EXPECT_EQ(int_resource(tabs, QlwNtopItem), 1);
    EXPECT_EQ(int_resource(tabs, XmNvisibleItemCount), 5);
}

TEST_F(Widgets, TabsLayoutOfManyTabs) {
    Widget shell = make_shell();
    Arg args[2];
    // The width is small enough to overflow with 40 tabs, and the height of 32 makes the slant 8.
    XtSetArg(args[0], XmNwidth, 360);
    XtSetArg(args[1], XmNheight, 32);
    Widget tabs = make_tabs(shell, {}, {args[0], args[1]});
    // Grown one by one well past the first steps of the item array.
    for (const std::string& name : sheet_names(40)) {
        XmString item = make_string(name);
        tabs_add_item(tabs, item, 0);
        XmStringFree(item);
    }
    ASSERT_EQ(tab_labels(tabs), sheet_names(40));
    XtManageChild(tabs);
    show(shell);
    ASSERT_EQ(width_of(tabs), 360);

    Layout first = expected_layout(tabs, 1, 0);
    ASSERT_GT(first.visible, 1);
    // With the check above, this makes sure that the strip really overflows. If all 40 tabs
    // fitted, the checks on scrolling would prove nothing.
    ASSERT_LT(first.visible, 40);
    EXPECT_EQ(int_resource(tabs, QlwNtopItem), 1);
    EXPECT_EQ(int_resource(tabs, XmNvisibleItemCount), first.visible);

    tabs_set_top_item(tabs, 10);
    Layout middle = expected_layout(tabs, 10, 0);
    EXPECT_EQ(int_resource(tabs, QlwNtopItem), 10);
    EXPECT_EQ(int_resource(tabs, XmNvisibleItemCount), middle.visible);

    // The last tab alone leaves room: earlier tabs are pulled into view.
    tabs_set_top_item(tabs, 0);
    Layout end = expected_layout(tabs, 40, 0);
    EXPECT_LT(end.top, 40);
    // Tab 40 is the last one shown, with no empty room counted: top 35, for example, would need 6
    // visible tabs.
    EXPECT_EQ(end.top + end.visible - 1, 40);
    EXPECT_EQ(int_resource(tabs, QlwNtopItem), end.top);
    EXPECT_EQ(int_resource(tabs, XmNvisibleItemCount), end.visible);
    tabs_set_top_item(tabs, 41);  // outside the list: ignored
    EXPECT_EQ(int_resource(tabs, QlwNtopItem), end.top);

    // Each packing leaves its own width to the tabs.
    tabs_set_top_item(tabs, 10);
    // Packing 0 comes last so that the strip is back at its default for the checks that follow.
    for (int packing : {1, 2, 0}) {
        XtVaSetValues(tabs, XmNpacking, packing, nullptr);
        EXPECT_EQ(int_resource(tabs, XmNvisibleItemCount), expected_layout(tabs, 10, packing).visible) << packing;
    }

    // A wider strip shows more tabs.
    XtVaSetValues(tabs, XmNwidth, 700, nullptr);
    // The new width is a request that passes through the shell, and the resulting events must be
    // handled before the size is final.
    settle();
    ASSERT_EQ(width_of(tabs), 700);
    Layout wide = expected_layout(tabs, 10, 0);
    EXPECT_GT(wide.visible, middle.visible);
    EXPECT_EQ(int_resource(tabs, XmNvisibleItemCount), wide.visible);

    // The vertical orientations lay out no tabs.
    XtVaSetValues(tabs, XmNorientation, QlwORIENTATION_LEFT, nullptr);
    // The items themselves are kept; only the layout is empty.
    EXPECT_EQ(int_resource(tabs, XmNvisibleItemCount), 0);
    EXPECT_EQ(int_resource(tabs, XmNitemCount), 40);
}

struct Selection {
    int reason;
    XEvent* event;
    int event_type;
    int position;
    // The text is copied during the callback, so it stays readable whatever happens to the string
    // passed in. "(none)" stands for a null item.
    std::string item;
};
std::vector<Selection> g_selections;

void record_selection(Widget, XtPointer, XtPointer call_data) {
    auto* data = static_cast<QlwTabsCallbackStruct*>(call_data);
    g_selections.push_back({data->reason, data->event, data->event ? data->event->type : 0, data->position,
                            data->item ? compound_text(data->item) : std::string("(none)")});
}

TEST_F(Widgets, TabsClicksSelectTheTabUnderThePointer) {
    Widget shell = make_shell();
    Arg args[2];
    XtSetArg(args[0], XmNwidth, 400);
    XtSetArg(args[1], XmNheight, 32);
    Widget tabs = make_tabs(shell, sheet_names(12), {args[0], args[1]});
    XtAddCallback(tabs, const_cast<String>(QlwNselectionChangedCallback), record_selection, nullptr);
    XtManageChild(tabs);
    show(shell);
    g_selections.clear();

    std::vector<std::pair<int, int>> areas = label_areas(tabs, 0);
    int mid_y = height_of(tabs) / 2;
    // change-select called as an action, on the third tab's label.
    XEvent press = button_event(tabs, ButtonPress, 1, areas[2].first + 2, mid_y, 100);
    XtCallActionProc(tabs, const_cast<String>("change-select"), &press, nullptr, 0);
    ASSERT_EQ(g_selections.size(), 1u);
    EXPECT_EQ(g_selections[0].reason, 0);
    EXPECT_EQ(g_selections[0].event, &press);
    EXPECT_EQ(g_selections[0].position, 3);
    EXPECT_EQ(g_selections[0].item, "Sheet 3");
    EXPECT_EQ(int_resource(tabs, XmNselectedPosition), 3);

    // Again on the selected tab, or between two label areas: no callback.
    press = button_event(tabs, ButtonPress, 1, areas[2].second - 1, mid_y, 200);
    XtCallActionProc(tabs, const_cast<String>("change-select"), &press, nullptr, 0);
    // One pixel past the end lies in the slant between tabs 1 and 2, which is 8 wide at this
    // height and belongs to neither label.
    press = button_event(tabs, ButtonPress, 1, areas[0].second + 1, mid_y, 300);
    XtCallActionProc(tabs, const_cast<String>("change-select"), &press, nullptr, 0);
    EXPECT_EQ(g_selections.size(), 1u);

    // A real press through the toolkit on the second tab; button 3 does nothing.
    XEvent other = button_event(tabs, ButtonPress, 3, areas[0].first + 2, mid_y, 400);
    XtDispatchEvent(&other);
    XEvent release = button_event(tabs, ButtonRelease, 3, areas[0].first + 2, mid_y, 450);
    XtDispatchEvent(&release);
    EXPECT_EQ(g_selections.size(), 1u);
    // Only here does button 1 pass through the translations. Tab 3 is still selected, so a press
    // on tab 2 is a real change and must call back once, on the press and not on the release.
    XEvent down = button_event(tabs, ButtonPress, 1, areas[1].first + 1, mid_y, 500);
    XtDispatchEvent(&down);
    ASSERT_EQ(g_selections.size(), 2u);
    EXPECT_EQ(g_selections[1].position, 2);
    EXPECT_EQ(g_selections[1].event_type, ButtonPress);
    EXPECT_EQ(g_selections[1].item, "Sheet 2");

    // Scrolled: the first tab drawn is topItem, the hit test follows it.
    tabs_set_top_item(tabs, 7);
    ASSERT_EQ(int_resource(tabs, QlwNtopItem), 7);
    areas = label_areas(tabs, 0);
    // areas was read again after scrolling and now begins with tab 7, so index 1 is tab 8. A hit
    // test that still counted from tab 1 would report position 2.
    down = button_event(tabs, ButtonPress, 1, areas[1].first + 1, mid_y, 600);
    XtDispatchEvent(&down);
    ASSERT_EQ(g_selections.size(), 3u);
    EXPECT_EQ(g_selections[2].position, 8);
    EXPECT_EQ(g_selections[2].item, "Sheet 8");

    // Selecting by program calls no callback.
    tabs_select_position(tabs, 9);
    EXPECT_EQ(g_selections.size(), 3u);
    EXPECT_EQ(int_resource(tabs, XmNselectedPosition), 9);
}

// True when some pixel within `radius` of (x, y) has the colour.
bool near(const Image& image, int x, int y, Pixel pixel, int radius = 1) {
    // Searches a square, 3 by 3 for the default radius, and skips what falls outside the image.
    // The leeway covers rounding in how the server draws a slanted line.
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            int px = x + dx, py = y + dy;
            if (px >= 0 && py >= 0 && px < image.width && py < image.height && image.at(px, py) == pixel) return true;
        }
    return false;
}

bool any_in(const Image& image, int x0, int y0, int x1, int y1, Pixel pixel) {
    // x1 and y1 are exclusive, and the rectangle is clipped to the image. A rectangle wholly
    // outside gives false.
    for (int y = std::max(0, y0); y < std::min(image.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(image.width, x1); ++x)
            if (image.at(x, y) == pixel) return true;
    return false;
}

TEST_F(Widgets, TabsDrawTheSelectedTabInFrontOfItsNeighbours) {
    Pixel red = color("red"), black = color("black"), white = color("white");
    for (int orientation : {QlwORIENTATION_BOTTOM, QlwORIENTATION_TOP}) {
        Widget shell = make_shell();
        std::vector<Arg> args(6);
        XtSetArg(args[0], XmNwidth, 400);
        XtSetArg(args[1], XmNheight, 40);
        XtSetArg(args[2], QlwNselectedColor, red);
        XtSetArg(args[3], XmNforeground, black);
        XtSetArg(args[4], XmNbackground, white);
        XtSetArg(args[5], XmNorientation, orientation);
        Widget tabs = make_tabs(shell, sheet_names(4), args);
        XtManageChild(tabs);
        tabs_select_position(tabs, 2);
        show(shell);

        int height = height_of(tabs);
        int slant = height / 4;
        // The wide edge of a tab is row 0 for the bottom orientation and the last row for the top
        // one; the narrow edge is opposite. For a height of 40 these are 0 and 39, or 39 and 0.
        // Taking rows from them lets the same checks serve both orientations.
        int wide_y = orientation == QlwORIENTATION_BOTTOM ? 0 : height - 1;
        int narrow_y = height - 1 - wide_y;
        int mid_y = height / 2;
        // A row between the wide edge and the middle.
        int upper_y = orientation == QlwORIENTATION_BOTTOM ? height / 4 : height - 1 - height / 4;
        std::vector<std::pair<int, int>> areas = label_areas(tabs, 0);
        Image image = grab(tabs);
        ASSERT_EQ(image.width, 400);

        // The selected tab's face (its left margin, beside the label) is in
        // the selected colour, the others' in the background.
        EXPECT_EQ(image.at(areas[1].first + 2, mid_y), red) << orientation;
        EXPECT_EQ(image.at(areas[0].first + 2, mid_y), white) << orientation;
        EXPECT_EQ(image.at(areas[2].first + 2, mid_y), white) << orientation;
        // Labels in the foreground.
        EXPECT_TRUE(any_in(image, areas[0].first + 6, 0, areas[0].second - 6, height, black)) << orientation;
        EXPECT_TRUE(any_in(image, areas[1].first + 6, 0, areas[1].second - 6, height, black)) << orientation;
        // Between unselected tabs 3 and 4: the slant of tab 4 shows in full,
        // tab 3's right slant only from the middle to the narrow edge.
        int end3 = areas[2].second;
        // How far a slant has moved sideways at upper_y. For height 40 the slant is 10, and (10 -
        // 0) * 10 / (39 - 0) = 2; in the top orientation it is (29 - 39) * 10 / (0 - 39), again 2,
        // because the signs cancel.
        int quarter = (upper_y - wide_y) * slant / (narrow_y - wide_y);
        EXPECT_TRUE(near(image, end3 + quarter, upper_y, black)) << orientation;
        // Here tab 3's right slant would run, 8 pixels after its label in the example. Tab 4 lies
        // in front near the wide edge, so it must not show.
        EXPECT_FALSE(near(image, end3 + slant - quarter, upper_y, black)) << orientation;
        // The mirror row near the narrow edge: 29 for the bottom orientation and 10 for the top.
        // Here the slants have crossed, and both must be visible.
        int lower_y = narrow_y - (upper_y - wide_y);
        EXPECT_TRUE(near(image, end3 + quarter, lower_y, black)) << orientation;
        EXPECT_TRUE(near(image, end3 + slant - quarter, lower_y, black)) << orientation;

        // Moving the selection redraws both tabs.
        tabs_select_position(tabs, 3);
        XSync(g_display, False);
        image = grab(tabs);
        EXPECT_EQ(image.at(areas[1].first + 2, mid_y), white) << orientation;
        EXPECT_EQ(image.at(areas[2].first + 2, mid_y), red) << orientation;
        XtDestroyWidget(shell);
        // This shell was the last one recorded. It has to leave the list, or TearDown() would
        // destroy it a second time.
        shells_.pop_back();
        settle();
    }
}

TEST_F(Widgets, EmptyTabsDrawOnlyTheirBackground) {
    Pixel white = color("white");
    Widget shell = make_shell();
    Arg args[3];
    XtSetArg(args[0], XmNwidth, 200);
    XtSetArg(args[1], XmNheight, 30);
    XtSetArg(args[2], XmNbackground, white);
    Widget tabs = create_tabs(shell, "tabArea", args, 3);
    XtManageChild(tabs);
    show(shell);
    EXPECT_EQ(int_resource(tabs, XmNitemCount), 0);
    EXPECT_EQ(int_resource(tabs, XmNvisibleItemCount), 0);
    Dimension highlight = 0;
    XtVaGetValues(tabs, XmNhighlightThickness, &highlight, nullptr);
    Image image = grab(tabs);
    ASSERT_EQ(image.width, 200);
    // The highlight border is left out, since this test is about the area inside it.
    for (int y = highlight; y < image.height - highlight; ++y)
        for (int x = highlight; x < image.width - highlight; ++x) ASSERT_EQ(image.at(x, y), white) << x << "," << y;
    // Items deleted down to none leave the same picture.
    XmString item = make_string("Sheet 1");
    tabs_add_item(tabs, item, 0);
    XmStringFree(item);
    EXPECT_EQ(int_resource(tabs, XmNvisibleItemCount), 1);
    // Position 0 deletes the last tab, here the only one. The strip must clear the drawn tab
    // itself, because no part of the window is newly exposed.
    tabs_delete_items_at(tabs, 1, 0);
    XSync(g_display, False);
    EXPECT_EQ(int_resource(tabs, XmNvisibleItemCount), 0);
    Image after = grab(tabs);
    for (int y = highlight; y < after.height - highlight; ++y)
        for (int x = highlight; x < after.width - highlight; ++x) ASSERT_EQ(after.at(x, y), white) << x << "," << y;
}

TEST_F(Widgets, TabsMarginsFollowTheUnitType) {
    Widget shell = make_shell();
    // No highlight border: its thickness would be in the unit type as well.
    Arg args[3];
    XtSetArg(args[0], XmNunitType, Xm1000TH_INCHES);
    XtSetArg(args[1], QlwNtabsMarginWidth, 250);
    XtSetArg(args[2], XmNhighlightThickness, 0);
    Widget tabs = create_tabs(shell, "tabArea", args, 3);
    int pixels = XmConvertUnits(tabs, XmHORIZONTAL, Xm1000TH_INCHES, 250, XmPIXELS);
    // Makes sure that the margin in pixels differs from the default of 6, so a strip that ignored
    // the setting would fail below.
    ASSERT_GT(pixels, 6);
    // Read back in the unit type, used in pixels.
    EXPECT_EQ(dimension_resource(tabs, QlwNtabsMarginWidth),
              XmConvertUnits(tabs, XmHORIZONTAL, XmPIXELS, pixels, Xm1000TH_INCHES));
    XmString w_string = make_string("W");
    int w_width = XmStringWidth(font_list_of(tabs), w_string);
    XmStringFree(w_string);
    // The default width rule with a highlight of 0. It shows that the layout uses the converted
    // pixels and not the number 250.
    EXPECT_EQ(width_of(tabs), 2 * (w_width + 2 * pixels));
    XtVaSetValues(tabs, QlwNtabsMarginWidth, 500, nullptr);
    EXPECT_EQ(dimension_resource(tabs, QlwNtabsMarginWidth),
              XmConvertUnits(tabs, XmHORIZONTAL, XmPIXELS,
                             XmConvertUnits(tabs, XmHORIZONTAL, Xm1000TH_INCHES, 500, XmPIXELS), Xm1000TH_INCHES));
}

// ---- QlwNote ----

std::vector<std::string> note_lines(const char* text) {
    std::vector<std::string> lines;
    const char* line = text;
    while (line) {
        size_t length = 0;
        // Returns the start of the following line, or null after the last one, and puts the length
        // of the current line, without its break, into `length`. The text itself is not changed or
        // copied.
        const char* next = next_note_line(line, &length);
        lines.emplace_back(line, length);
        line = next;
    }
    return lines;
}

// Needs no widget, so it is a plain test outside the fixture and runs without a display too.
TEST(NoteLines, EveryKindOfLineBreakEndsALine) {
    using Strings = std::vector<std::string>;
    // A carriage return and a line feed next to each other, in either order, make one break; two
    // of the same kind make two. So "a\n\r\nb" splits after "\n\r" and again after "\n", leaving
    // an empty line between. A break at the very end opens no further line, while one at the start
    // gives an empty first line.
    struct Case {
        const char* text;
        Strings lines;
    } cases[] = {
        {"one", {"one"}},
        {"a\nb", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\n\rb", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\n\r\nb", {"a", "", "b"}},
        {"abc\n", {"abc"}},
        {"\nx", {"", "x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(note_lines(c.text), c.lines) << c.text;
}

TEST_F(Widgets, NoteKeepsItsOwnTextAndGrowsToFitIt) {
    Widget shell = make_shell();
    char text[] = "first\nsecond";
    Arg arg;
    XtSetArg(arg, XmNvalue, text);
    Widget note = create_note_widget(shell, "note", &arg, 1);
    // Changing the caller's buffer after creation shows whether the note kept a copy; the checks
    // below look at both the address and the text.
    text[0] = 'X';
    char* value = nullptr;
    XtVaGetValues(note, XmNvalue, &value, nullptr);
    ASSERT_NE(value, nullptr);
    EXPECT_NE(value, text);
    EXPECT_STREQ(value, "first\nsecond");

    Dimension margin_width = 0, margin_height = 0, highlight = 0;
    XtVaGetValues(note, XmNmarginWidth, &margin_width, XmNmarginHeight, &margin_height, XmNhighlightThickness,
                  &highlight, nullptr);
    EXPECT_EQ(margin_width, 6);
    EXPECT_EQ(margin_height, 4);

    XmFontList list = font_list_of(note);
    // Measures a line with the note's own font list, so the expected sizes hold for whatever font
    // is loaded.
    auto extent = [list](const char* line) {
        XmString s = make_string(line);
        Dimension w = 0, h = 0;
        XmStringExtent(list, s, &w, &h);
        XmStringFree(s);
        return std::pair<int, int>(w, h);
    };
    int line_height = extent("W").second;
    // Without a text, the size follows the "W" rule.
    Widget plain = create_note_widget(shell, "plain", nullptr, 0);
    // The same rule as for the tab strip: two "W" wide, each with margin and highlight on both
    // sides, and one line high with its margins.
    int base_width = 2 * (extent("W").first + 2 * (6 + highlight));
    int base_height = 2 * (highlight + 4) + line_height;
    EXPECT_EQ(width_of(plain), base_width);
    EXPECT_EQ(height_of(plain), base_height);

    XtManageChild(plain);
    show(shell);
    // Four breaks in three forms, but only three lines: the leading break is skipped when the note
    // is measured, and "\r\n" counts once.
    const char* long_text = "\na rather long first line of the note\nsecond\r\nthird";
    XtVaSetValues(plain, XmNvalue, long_text, nullptr);
    settle();
    // The text needs its longest line plus a margin of 6 on both sides; the note takes this only
    // if it exceeds the size it already has.
    EXPECT_EQ(width_of(plain), std::max(base_width, extent("a rather long first line of the note").first + 12));
    EXPECT_EQ(height_of(plain), std::max(base_height, 3 * line_height + 8));
    Dimension grown_width = width_of(plain), grown_height = height_of(plain);

    // A shorter text, or a zero size, does not shrink it.
    XtVaSetValues(plain, XmNvalue, "x", nullptr);
    // Asking for zero width and height does not make the note recompute a smaller size for "x". It
    // keeps what it grew to.
    XtVaSetValues(plain, XmNwidth, 0, XmNheight, 0, nullptr);
    settle();
    EXPECT_EQ(width_of(plain), grown_width);
    EXPECT_EQ(height_of(plain), grown_height);
    XtVaGetValues(plain, XmNvalue, &value, nullptr);
    EXPECT_STREQ(value, "x");
}

TEST_F(Widgets, NoteDrawsItsLinesInTheForeground) {
    Pixel black = color("black"), white = color("white"), red = color("red");
    Widget shell = make_shell();
    Arg args[4];
    XtSetArg(args[0], XmNvalue, "\nfirst\nsecond line");
    XtSetArg(args[1], XmNforeground, black);
    XtSetArg(args[2], XmNbackground, white);
    XtSetArg(args[3], XmNwidth, 300);
    Widget note = create_note_widget(shell, "note", args, 4);
    XtManageChild(note);
    show(shell);
    XmFontList list = font_list_of(note);
    // The longer of the two lines, so its width bounds the whole text on the right.
    XmString probe = make_string("second line");
    int line_height = XmStringHeight(list, probe);
    int second_width = XmStringWidth(list, probe);
    XmStringFree(probe);

    Image image = grab(note);
    ASSERT_GT(image.width, 0);
    // The leading line break is skipped: the first line sits at the top margin.
    EXPECT_TRUE(any_in(image, 6, 4, 6 + second_width, 4 + line_height, black));
    EXPECT_TRUE(any_in(image, 6, 4 + line_height, 6 + second_width, 4 + 2 * line_height, black));
    // Had the leading break taken up a line, the second line would have been drawn down here.
    EXPECT_FALSE(any_in(image, 0, 4 + 2 * line_height, image.width, image.height, black));
    EXPECT_FALSE(any_in(image, 6 + second_width, 0, image.width, image.height, black));

    // A new foreground redraws the text in it.
    XtVaSetValues(note, XmNforeground, red, nullptr);
    settle();
    image = grab(note);
    // No black may remain, so the old text must be cleared or fully covered when the new colour is
    // drawn.
    EXPECT_FALSE(any_in(image, 0, 0, image.width, image.height, black));
    EXPECT_TRUE(any_in(image, 6, 4 + line_height, 6 + second_width, 4 + 2 * line_height, red));
}

// ---- all three together, as beside a sheet view, for a person to look at ----

TEST_F(Widgets, ScreenshotOfATabStripWithArrowsAndANote) {
    Widget shell = make_shell(20, 20);
    Widget form = XtVaCreateManagedWidget("tabForm", xmFormWidgetClass, shell, nullptr);
    Pixel white = color("white");
    const int directions[] = {QlwARROW_BAR_LEFT, QlwARROW_DOUBLE_LEFT, QlwARROW_LEFT,
                              QlwARROW_RIGHT, QlwARROW_DOUBLE_RIGHT, QlwARROW_BAR_RIGHT};
    Widget previous = nullptr;
    for (int direction : directions) {
        Arg args[3];
        XtSetArg(args[0], QlwNarrowDirection, direction);
        XtSetArg(args[1], XmNwidth, 24);
        XtSetArg(args[2], XmNheight, 24);
        Widget arrow = create_ext_arrow_button(form, "tabArrow", args, 3);
        // Chains the arrows from left to right: the first is attached to the form, each later one
        // to the arrow before it.
        XtVaSetValues(arrow, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment,
                      previous ? XmATTACH_WIDGET : XmATTACH_FORM, XmNleftWidget, previous, nullptr);
        XtManageChild(arrow);
        previous = arrow;
    }
    std::vector<Arg> args(3);
    XtSetArg(args[0], XmNwidth, 460);
    XtSetArg(args[1], XmNheight, 24);
    XtSetArg(args[2], QlwNselectedColor, white);
    std::vector<std::string> names = sheet_names(3);
    names.push_back("New Sheet");
    Widget tabs = make_tabs(form, names, args);
    // Attached on both sides, the strip takes the room between the last arrow and the form's right
    // edge, so its final width may differ from the 460 asked for.
    XtVaSetValues(tabs, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, previous,
                  XmNrightAttachment, XmATTACH_FORM, nullptr);
    XtManageChild(tabs);
    Arg note_arg;
    XtSetArg(note_arg, XmNvalue, "A note of two lines\nbelow the sheet tabs");
    Widget note = create_note_widget(form, "note", &note_arg, 1);
    XtVaSetValues(note, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, tabs, XmNleftAttachment, XmATTACH_FORM,
                  nullptr);
    XtManageChild(note);
    tabs_select_position(tabs, 2);
    show(shell);

    XImage* format = nullptr;
    // Reading the form's window also includes its visible children, so one grab holds the arrows,
    // the strip and the note. The XImage is kept for its colour masks and destroyed after writing.
    Image image = grab(form, &format);
    ASSERT_NE(format, nullptr);
    std::string path = std::string(QELL_BINARY_DIR) + "/qlw_widgets.png";
    EXPECT_TRUE(write_png(path, image, format));
    XDestroyImage(format);
    FILE* file = fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    unsigned char signature[8] = {};
    // Reads the file back to see that it reached the disk; the second byte of a PNG signature is
    // 'P'.
    EXPECT_EQ(fread(signature, 1, 8, file), 8u);
    fclose(file);
    EXPECT_EQ(signature[1], 'P');
    // The selected sheet tab shows in white inside the form.
    std::vector<std::pair<int, int>> areas = label_areas(tabs, 0);
    Image strip = grab(tabs);
    // Tab 2 was selected before the shell was shown, so the first drawing must already use the
    // selected colour. The point lies in the margin beside its label.
    EXPECT_EQ(strip.at(areas[1].first + 2, height_of(tabs) / 2), white);
}

}  // namespace
