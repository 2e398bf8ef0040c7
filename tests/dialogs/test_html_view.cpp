// The HTML view on the test X server: layout, drawing, links, scrolling and
// malformed input.
#include <gtest/gtest.h>

#include <X11/Shell.h>
#include <X11/keysym.h>
#include <Xm/ScrollBar.h>
#include <Xm/Xm.h>
#include <sys/stat.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/htmlview.h"
#include "model/text_encoding.h"
#include "tests/dialogs/help_fixture.h"
#include "tests/support/toolkit_setup.h"
#include "window/main.h"
#include "window/xfonts.h"

namespace {

// Exercises the HTML view inside a real shell on the test X server. The fixture builds a new shell
// and view for a test; the test shows a text, lets the pending events settle, and then reads line
// records, link and anchor tables, the scroll position or grabbed pixels. Lines, links and anchors
// are placed in document coordinates, which match window pixels only while the view stands at the
// top. Input comes as faked pointer events through the server or as key events dispatched
// directly.
struct HeadingSeen {
    std::string tag, text;
};

// The data pointer is the vector registered with set_html_heading_callback, which has to live for
// as long as texts are being shown. Tag and text are copied into strings, so nothing refers to the
// heading after the call.
void note_heading(Widget, XtPointer data, const HtmlHeading* heading) {
    static_cast<std::vector<HeadingSeen>*>(data)->push_back({heading->tag, heading->text});
}

// The characters a line shows: tags dropped, references decoded, blanks
// collapsed and trimmed.
std::string visible_text(const char* text, int start, int end) {
    // Gives the tests a readable key for a line, which line_showing compares. It decodes
    // references with decode_entity, so the result is in bytes of the current character set.
    std::string shown;
    for (const char* p = text + start; p < text + end;) {
        if (*p == '<') {
            while (p < text + end && *p != '>') ++p;
            // Steps over the ">". For a tag that does not close within the line this puts p beyond
            // the end, which finishes the loop.
            ++p;
            continue;
        }
        // Without the unsigned cast, letters above 127 could be negative and would be dropped by
        // the test for references that stand for nothing.
        int c = static_cast<unsigned char>(*p);
        const char* next = p + 1;
        // decode_entity moves next behind the whole reference, or by one character when the "&" is
        // only text, as in "&bogus;".
        if (*p == '&') c = decode_entity(p, &next);
        p = next;
        if (c < 0) continue;
        if (c == ' ' || c == '\n' || c == '\t') {
            // A blank is added only after a visible character, so leading blanks disappear and
            // runs collapse even across tags: "a <B> b" shows as "a b".
            if (!shown.empty() && shown.back() != ' ') shown += ' ';
        } else {
            shown += static_cast<char>(c);
        }
    }
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    return shown;
}

// Owns the shell, the view and a scratch folder for pictures. Tests read the view's record through
// v_ directly, so they depend on its fields as well as on its functions.
class HtmlViewTest : public ToolkitTest {
  protected:
    void SetUp() override {
        // The pages are laid out and drawn in the C locale, whatever an
        // earlier test of the program (a workbook made in the environment's
        // locale) left behind; the locale is put back afterwards.
        saved_locale_ = setlocale(LC_ALL, nullptr);
        ASSERT_NE(setlocale(LC_ALL, "C"), nullptr);
        ToolkitTest::SetUp();
        // A fatal failure or skip in the base SetUp only returns from that function, so it has to
        // be checked here before the display is used.
        if (IsSkipped() || HasFatalFailure()) return;
        Arg args[4];
        int n = 0;
        // The counter is raised outside the macro because XtSetArg may evaluate its first argument
        // more than once.
        XtSetArg(args[n], XmNx, 20), ++n;
        XtSetArg(args[n], XmNy, 20), ++n;
        shell_ = XtAppCreateShell("htmlTest", "Qllite4", topLevelShellWidgetClass, display, args, n);
        view_ = create_html_view(shell_, kWidth, kHeight);
        XtManageChild(view_);
        XtRealizeWidget(shell_);
        v_ = html_view_of(view_);
        ASSERT_NE(v_, nullptr);
        // Reading pixels from a window that is not viewable is an X error, and faked pointer
        // events need the canvas on the screen.
        ASSERT_TRUE(wait_until_viewable(v_->canvas));
    }
    // Runs even when SetUp stopped half way, so each thing is tested before it is undone. The
    // events left by destroying the shell are handled here so that they do not reach the next
    // test.
    void TearDown() override {
        if (shell_) XtDestroyWidget(shell_);
        if (display) settle_events(display);
        if (!saved_locale_.empty()) setlocale(LC_ALL, saved_locale_.c_str());
    }
    // Setting the text can leave events pending; settling them here lets the tests read positions
    // and pixels right after the call.
    void show(const std::string& text) {
        set_html_text(view_, text.c_str());
        settle_events(display);
    }
    std::vector<HtmlLineInfo> lines() {
        std::vector<HtmlLineInfo> result(2000);
        int count = html_line_breaks(view_, result.data(), static_cast<int>(result.size()));
        // The count is held to the 2000 records there is room for, so the result never claims more
        // lines than were stored.
        result.resize(static_cast<size_t>(count < 2000 ? count : 2000));
        return result;
    }
    // The first line showing the text, or null.
    const HtmlLineInfo* line_showing(const std::vector<HtmlLineInfo>& all, const std::string& shown) {
        // The result points into the caller's vector, so that vector has to stay alive and
        // unchanged while the line is used. Start and end are offsets into the view's current
        // text; records taken before another show() no longer fit.
        for (const HtmlLineInfo& line : all)
            if (visible_text(v_->text, line.start, line.end) == shown) return &line;
        return nullptr;
    }
    XImage* grab() {
        // Drawing requests may still be on their way; the sync makes the server carry them out
        // before the pixels are read. The image covers the canvas alone, and the caller frees it
        // with XDestroyImage.
        XSync(display, False);
        return XGetImage(display, XtWindow(v_->canvas), 0, 0, static_cast<unsigned>(v_->width),
                         static_cast<unsigned>(v_->height), AllPlanes, ZPixmap);
    }
    void resize(int width, int height) {
        // Sizes the shell and leaves the view to follow, so the canvas ends up narrower than the
        // width given here.
        XtVaSetValues(shell_, XmNwidth, width, XmNheight, height, nullptr);
        settle_events(display);
    }

    // The fixture page's link has to wrap onto exactly two lines at this width, and several
    // scrolling tests need pages taller than this height.
    static constexpr int kWidth = 560;
    static constexpr int kHeight = 260;
    Widget shell_ = nullptr;
    Widget view_ = nullptr;
    HtmlView* v_ = nullptr;
    ScratchFolder folder_;
    std::string saved_locale_;
};

const char* const kFixturePage =
    "<BODY>\n"
    "<H1 ALIGN=CENTER>Centred Title</H1>\n"
    "<H2 ALIGN=RIGHT>Right Heading</H2>\n"
    "<P>Kinds &amp; &lt;B&gt; &bogus; &copy and &#65;&#0;Z with <FONT COLOR=red>red</FONT>"
    " <FONT COLOR=#00ff00>green</FONT> <FONT COLOR=nosuchcolour>black</FONT>.</P>\n"
    "<UL>\n<LI>Outer item\n<UL TYPE=SQUARE><LI>Inner item</UL>\n"
    "<OL TYPE=I START=4><LI>Fourth<LI>Fifth</OL>\n</UL>\n"
    "<DL COMPACT><DT>Term <DD>Meaning</DL>\n"
    "<PRE>\nfirst  line\n  second line\n</PRE>\n"
    "<HR>\n"
    "<P>Pictures <IMG SRC=\"red.xpm\" ALIGN=TOP> <IMG SRC=\"red.xpm\" ALIGN=CENTER>"
    " <IMG SRC=\"red.xpm\" ALIGN=BOTTOM> end</P>\n"
    "<P>Before <A HREF=\"#target\">a link whose words run past the right edge of this narrow"
    " view and so wrap onto the line below it</A> after.</P>\n"
    "<P>Some more text to push the target down.</P><P>And more.</P><P>And more still.</P>\n"
    "<H3><A NAME=\"target\">Target</A></H3>\n<P>The end.</P>\n"
    "</BODY>\n";

TEST_F(HtmlViewTest, FixturePageLaysOutHeadingsMarkersBreaksAndLinks) {
    // The picture is 12 by 30 pixels; the last argument makes one of its columns transparent, as
    // the drawing test's count of red columns shows.
    folder_.write_xpm("red.xpm", 12, 30, "#ff0000", true);
    set_html_base_directory(view_, folder_.path().c_str());
    std::vector<HeadingSeen> headings;
    // Folder and callback are set before the text, because pictures are looked up and headings
    // reported while the text is being taken in.
    set_html_heading_callback(view_, note_heading, &headings);
    // Captured to prove that a page with properly closed elements prints no warning.
    testing::internal::CaptureStdout();
    show(kFixturePage);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    ASSERT_EQ(headings.size(), 3u);
    EXPECT_EQ(headings[0].tag + " " + headings[0].text, "H1 Centred Title");
    EXPECT_EQ(headings[1].tag + " " + headings[1].text, "H2 Right Heading");
    EXPECT_EQ(headings[2].tag + " " + headings[2].text, "H3 Target");

    std::vector<HtmlLineInfo> all = lines();
    struct Expected {
        const char* shown;
        const char* marker;
    };
    // COMPACT puts the term and its meaning on one line. The outer list has the default bullet 0
    // and TYPE=SQUARE gives bullet 1. "first line" has two blanks in the source, which
    // visible_text collapses, so the kept blanks are checked on the raw text further down.
    const Expected expected[] = {
        {"Centred Title", ""},
        {"Right Heading", ""},
        {"Kinds & <B> &bogus; &copy and AZ with red green black.", ""},
        {"Outer item", "bullet 0"},
        {"Inner item", "bullet 1"},
        {"Fourth", "IV. "},
        {"Fifth", "V. "},
        {"Term Meaning", ""},
        {"first line", ""},
        {"second line", ""},
        {"The end.", ""},
    };
    for (const Expected& e : expected) {
        const HtmlLineInfo* line = line_showing(all, e.shown);
        ASSERT_NE(line, nullptr) << e.shown;
        EXPECT_STREQ(line->marker, e.marker) << e.shown;
    }
    // PRE keeps its blanks: each white-space character is one blank.
    const HtmlLineInfo* pre = line_showing(all, "second line");
    std::string raw(v_->text + pre->start, v_->text + pre->end);
    // The offsets of a preformatted line take in its leading blanks and the newline that ends it.
    EXPECT_EQ(raw, "  second line\n");
    // The item text stands right of its marker and indent.
    EXPECT_GT(line_showing(all, "Inner item")->end_x, HTML_MARGIN + 2 * HTML_LIST_INDENT);

    // One anchor, on the line of its heading.
    ASSERT_EQ(v_->anchor_count, 1);
    // Anchor names and link targets are offsets into the pool's text, so the pool's base is added
    // at each read.
    EXPECT_STREQ(v_->pool.text + v_->anchors[0].name, "target");
    EXPECT_EQ(v_->anchors[0].y, line_showing(all, "Target")->y);

    // The link covers two lines: the first up to the right margin, the
    // second from the left margin on.
    ASSERT_EQ(v_->link_count, 2);
    const HtmlLinkRect& first = v_->links[0];
    const HtmlLinkRect& second = v_->links[1];
    EXPECT_STREQ(v_->pool.text + first.target, "#target");
    EXPECT_STREQ(v_->pool.text + second.target, "#target");
    EXPECT_LE(first.x2, v_->width - HTML_MARGIN);
    EXPECT_EQ(second.x1, HTML_MARGIN);
    // The two rectangles touch, which leaves no gap between the lines where a click would miss the
    // link.
    EXPECT_EQ(second.y1, first.y2);
    EXPECT_GT(first.x2, first.x1);
    EXPECT_GT(second.x2, second.x1);
}

TEST_F(HtmlViewTest, DrawsImagesLinkColourRuleBulletsAndAlignment) {
    folder_.write_xpm("red.xpm", 12, 30, "#ff0000", true);
    set_html_base_directory(view_, folder_.path().c_str());
    // Made tall enough for the lines checked below to be on the screen without scrolling, since
    // their document positions are used as pixel rows.
    resize(kWidth, 700);
    show(kFixturePage);
    std::vector<HtmlLineInfo> all = lines();
    XImage* image = grab();
    ASSERT_NE(image, nullptr);

    // The centred heading starts right of the left margin by half the room
    // left over, the right-aligned one ends at the right margin.
    const HtmlLineInfo* centred = line_showing(all, "Centred Title");
    // The line record gives the end as laid out from the left margin, before alignment. With 200
    // pixels left over, a centred line is drawn 100 further right.
    int shift = (v_->width - HTML_MARGIN - centred->end_x) / 2;
    EXPECT_FALSE(rectangle_has(image, 0, centred->y, HTML_MARGIN + shift - 1, centred->y + centred->height, 0x000000));
    EXPECT_TRUE(rectangle_has(image, HTML_MARGIN + shift, centred->y, centred->end_x + shift, centred->y + centred->height,
                              0x000000));
    const HtmlLineInfo* right = line_showing(all, "Right Heading");
    // One pixel is taken off as tolerance. The check that more than 100 remain makes sure the
    // strip expected to be empty is wide enough to mean something.
    int right_shift = v_->width - HTML_MARGIN - right->end_x - 1;
    EXPECT_GT(right_shift, 100);
    EXPECT_FALSE(rectangle_has(image, 0, right->y, right_shift + HTML_MARGIN - 1, right->y + right->height, 0x000000));

    // FONT COLOR by name and by #hex; an unknown name is black.
    const HtmlLineInfo* kinds = line_showing(all, "Kinds & <B> &bogus; &copy and AZ with red green black.");
    EXPECT_TRUE(rectangle_has(image, 0, kinds->y, v_->width, kinds->y + kinds->height, 0xff0000));
    EXPECT_TRUE(rectangle_has(image, 0, kinds->y, v_->width, kinds->y + kinds->height, 0x00ff00));

    // The three pictures: red, the transparent column left as background.
    const HtmlLineInfo* pictures = line_showing(all, "Pictures end");
    ASSERT_NE(pictures, nullptr);
    // The line has to be at least as high as its tallest picture, 30 pixels.
    EXPECT_GE(pictures->height, 30);
    int red_columns = 0;
    for (int x = 0; x < v_->width; ++x)
        if (rectangle_has(image, x, pictures->y, x + 1, pictures->y + pictures->height, 0xff0000)) ++red_columns;
    // Each picture shows 11 of its 12 columns, so three side by side give 33. An overlap or a
    // painted transparent column would change the sum.
    EXPECT_EQ(red_columns, 3 * 11);

    // The link's text is drawn in the link colour and in nothing else.
    const HtmlLinkRect& link = v_->links[0];
    EXPECT_TRUE(rectangle_has(image, link.x1, link.y1, link.x2, link.y2, 0x0000ff));
    // Black inside the rectangle would mean that part of the link was drawn in the text colour, or
    // that the rectangle reaches over neighbouring words.
    EXPECT_FALSE(rectangle_has(image, link.x1, link.y1, link.x2, link.y2, 0x000000));

    // The rule runs across the middle; the bullets stand left of their items.
    int rule_rows = 0;
    // A row counts only when it is black in the middle and close to both margins, so a letter that
    // crosses one of the three columns is not taken for the rule.
    for (int y = 0; y < v_->height; ++y)
        if (pixel_rgb(image, v_->width / 2, y) == 0x000000 && pixel_rgb(image, HTML_MARGIN + 2, y) == 0x000000 &&
            pixel_rgb(image, v_->width - HTML_MARGIN - 2, y) == 0x000000)
            ++rule_rows;
    EXPECT_EQ(rule_rows, 1);
    const HtmlLineInfo* outer = line_showing(all, "Outer item");
    int outer_x = HTML_MARGIN + HTML_LIST_INDENT;
    // A bullet lies between 15 and 5 pixels left of its item's indent. For the inner item the
    // outer list's strip has to be empty, which shows that the bullet moved with the nesting.
    EXPECT_TRUE(rectangle_has(image, outer_x - 15, outer->y, outer_x - 5, outer->y + outer->height, 0x000000));
    const HtmlLineInfo* inner = line_showing(all, "Inner item");
    int inner_x = HTML_MARGIN + 2 * HTML_LIST_INDENT;
    EXPECT_TRUE(rectangle_has(image, inner_x - 15, inner->y, inner_x - 5, inner->y + inner->height, 0x000000));
    EXPECT_FALSE(rectangle_has(image, outer_x - 15, inner->y, outer_x - 5, inner->y + inner->height, 0x000000));
    XDestroyImage(image);
}

// A link near the top and its target far below.
std::string link_page() {
    std::string page = "<P>Before <A HREF=\"#target\">a link whose words run past the right edge of this"
                       " view and so wrap onto the line below it, as long links do</A> after.</P>\n";
    // The filler makes the page taller than the window; without it the view could not scroll and a
    // followed link would change nothing.
    for (int i = 0; i < 30; ++i) page += "<P>Filler paragraph " + std::to_string(i) + ".</P>\n";
    return page + "<H3><A NAME=\"target\">Target</A></H3>\n<P>The end.</P>\n";
}

TEST_F(HtmlViewTest, ClickOnEitherLineOfAWrappedLinkFollowsIt) {
    show(link_page());
    ASSERT_EQ(v_->link_count, 2);
    ASSERT_EQ(v_->anchor_count, 1);
    int maximum = 0, slider = 0;
    XtVaGetValues(v_->scrollbar, XmNmaximum, &maximum, XmNsliderSize, &slider, nullptr);
    // The view cannot scroll beyond maximum minus slider. With a maximum of 1000 and a slider of
    // 260, an anchor at 900 ends with the top at 740.
    int expected_top = v_->anchors[0].y < maximum - slider ? v_->anchors[0].y : maximum - slider;
    ASSERT_GT(expected_top, 0);
    for (int i = 0; i < 2; ++i) {
        // The previous round left the view at the target. Back at 0, the link's document
        // coordinates are window coordinates again and can be clicked.
        scroll_html_to_y(v_, 0);
        settle_events(display);
        const HtmlLinkRect rect = v_->links[i];
        ASSERT_LT(rect.y2, v_->height) << "the link must be on the first screen";
        // Outside the link nothing happens; on it the view jumps.
        click_at(v_->canvas, rect.x1 > 2 ? rect.x1 - 2 : rect.x2 + 2, rect.y2 + 40);
        EXPECT_EQ(v_->top, 0);
        click_at(v_->canvas, (rect.x1 + rect.x2) / 2, (rect.y1 + rect.y2) / 2);
        EXPECT_EQ(v_->top, expected_top) << "line " << i;
    }
}

TEST_F(HtmlViewTest, PointerOverALinkShowsTheHandCursor) {
    show(link_page());
    ASSERT_GE(v_->link_count, 1);
    const HtmlLinkRect rect = v_->links[0];
    Position root_x = 0, root_y = 0;
    // Faked motion is given in root window coordinates, so the link's middle is translated from
    // the canvas first.
    XtTranslateCoords(v_->canvas, static_cast<Position>((rect.x1 + rect.x2) / 2),
                      static_cast<Position>((rect.y1 + rect.y2) / 2), &root_x, &root_y);
    XTestFakeMotionEvent(display, DefaultScreen(display), root_x, root_y, CurrentTime);
    settle_events(display);
    EXPECT_EQ(v_->defined_cursor, v_->hand_cursor);
    // 150 pixels further down the pointer is over the filler text. None in the record means that
    // the canvas has no cursor of its own set.
    XTestFakeMotionEvent(display, DefaultScreen(display), root_x, root_y + 150, CurrentTime);
    settle_events(display);
    EXPECT_EQ(v_->defined_cursor, static_cast<Cursor>(None));
}

TEST_F(HtmlViewTest, KeysScrollTallDocumentsAndShortOnesFillTheSlider) {
    std::string tall;
    for (int i = 0; i < 60; ++i) tall += "<P>Paragraph " + std::to_string(i) + "</P>\n";
    show(tall);
    int increment = 0, page = 0, maximum = 0, slider = 0;
    XtVaGetValues(v_->scrollbar, XmNincrement, &increment, XmNpageIncrement, &page, XmNmaximum, &maximum,
                  XmNsliderSize, &slider, nullptr);
    // The scroll bar counts in pixels: its range is the document's height and its slider the
    // window's.
    EXPECT_EQ(maximum, v_->document_height);
    EXPECT_EQ(slider, v_->height);
    EXPECT_EQ(increment, 10);
    auto press = [&](KeySym key) {
        // The event is filled in by hand and dispatched directly, so the test needs no keyboard
        // focus. It carries a keycode, not a keysym, so the key is looked up in the server's map
        // first.
        XEvent event = {};
        event.xkey.type = KeyPress;
        event.xkey.display = display;
        event.xkey.window = XtWindow(v_->canvas);
        event.xkey.keycode = XKeysymToKeycode(display, key);
        XtDispatchEvent(&event);
        settle_events(display);
    };
    press(XK_Down);
    EXPECT_EQ(v_->top, 10);
    press(XK_Next);
    EXPECT_EQ(v_->top, 10 + page);
    // One step down, one page down and one step up leave exactly a page: 10 + page - 10.
    press(XK_Up);
    EXPECT_EQ(v_->top, page);
    // Twenty pages are more than the text holds, so the last presses run against the end, and in
    // the same way against the top on the way back.
    for (int i = 0; i < 20; ++i) press(XK_Next);
    EXPECT_EQ(v_->top, maximum - slider);
    for (int i = 0; i < 20; ++i) press(XK_Prior);
    EXPECT_EQ(v_->top, 0);

    show("<P>Short</P>");
    XtVaGetValues(v_->scrollbar, XmNmaximum, &maximum, XmNsliderSize, &slider, nullptr);
    // A slider as long as the range leaves nothing to scroll, so the keys pressed next have to
    // keep the top at 0.
    EXPECT_EQ(slider, maximum);
    press(XK_Next);
    press(XK_Down);
    EXPECT_EQ(v_->top, 0);
}

// The view's text is the character set's bytes: a character reference
// draws the letter as the set's byte of it does, in a UTF-8 locale as in
// the C locale.
TEST_F(HtmlViewTest, CharacterReferencesDrawTheSetsLetterInAnyLocale) {
    // Compares the top left 200 by 40 pixels. A failed grab gives an empty list; if all of them
    // failed, the check against the plain ASCII word would catch it.
    auto image_of = [&](const std::string& page) {
        show(page);
        XImage* image = grab();
        std::vector<unsigned long> pixels;
        for (int y = 0; image && y < 40; ++y)
            for (int x = 0; x < 200; ++x) pixels.push_back(XGetPixel(image, x, y));
        if (image) XDestroyImage(image);
        return pixels;
    };
    // Kept as a string because the pointer setlocale returns may not survive the next call.
    const std::string saved = setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    // The program's idea of the encoding is set apart from the C library's locale, so both are
    // switched.
    set_locale_encoding("UTF-8");
    const auto entity = image_of("<P>Gr&uuml;&szlig;e</P>");
    const auto bytes = image_of("<P>Gr\xfc\xdf" "e</P>");
    const auto ascii = image_of("<P>Grusse</P>");
    // Both settings are put back before the comparisons, so the last one draws in the C locale and
    // matches it against the picture made under UTF-8.
    setlocale(LC_CTYPE, saved.c_str());
    set_locale_encoding(nullptr);
    EXPECT_EQ(entity, bytes);
    // Shows that the equal pictures really hold the special letters and are not both blank or both
    // replaced by ASCII.
    EXPECT_NE(entity, ascii);
    EXPECT_EQ(image_of("<P>Gr&uuml;&szlig;e</P>"), bytes);
}

// The mouse wheel: button 5 scrolls down five scroll-bar steps, button 4
// up, both held to the document's ends.
TEST_F(HtmlViewTest, TheWheelScrollsTheText) {
    std::string tall;
    for (int i = 0; i < 60; ++i) tall += "<P>Paragraph " + std::to_string(i) + "</P>\n";
    show(tall);
    auto wheel = [&](unsigned button) {
        Position root_x = 0, root_y = 0;
        XtTranslateCoords(v_->canvas, 50, 50, &root_x, &root_y);
        // The server sends button events to the window under the pointer, so the pointer is moved
        // onto the canvas first. A wheel click is a press and a release of its button.
        XTestFakeMotionEvent(display, DefaultScreen(display), root_x, root_y, CurrentTime);
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
        settle_events(display);
    };
    wheel(5);
    // Five steps of 10 pixels make 50.
    EXPECT_EQ(v_->top, 50);
    wheel(5);
    EXPECT_EQ(v_->top, 100);
    wheel(4);
    EXPECT_EQ(v_->top, 50);
    wheel(4);
    // The click before this one already reached 0; this one has to stay there.
    wheel(4);
    EXPECT_EQ(v_->top, 0);
    int maximum = 0, slider = 0;
    XtVaGetValues(v_->scrollbar, XmNmaximum, &maximum, XmNsliderSize, &slider, nullptr);
    // The limit of 100 clicks turns a view that stops moving into a failed check instead of an
    // endless loop.
    for (int i = 0; i < 100 && v_->top < maximum - slider; ++i) wheel(5);
    EXPECT_EQ(v_->top, maximum - slider);
}

TEST_F(HtmlViewTest, ScrollToAnOffsetBringsItsLineToTheTopAndDrawingReportsIt) {
    std::string text;
    // Forty parts leave enough text below heading 20 for it to reach the top; closer to the end
    // the scroll limit would stop it short.
    for (int i = 0; i < 40; ++i) text += "<H2>Heading " + std::to_string(i) + "</H2>\n<P>Text of part " +
                                         std::to_string(i) + ".</P>\n";
    show(text);
    std::vector<HtmlLineInfo> all = lines();
    const HtmlLineInfo* line = line_showing(all, "Heading 20");
    ASSERT_NE(line, nullptr);
    html_scroll_to_offset(view_, line->start);
    settle_events(display);
    EXPECT_EQ(v_->top, line->y);
    // The first line at the top may be the empty one that the heading's tag
    // ends; going to its offset shows the same place.
    int top_offset = html_top_offset(view_);
    EXPECT_LE(top_offset, line->start);
    EXPECT_EQ(visible_text(v_->text, top_offset, line->start), "");
    html_scroll_to_offset(view_, 0);
    settle_events(display);
    html_scroll_to_offset(view_, top_offset);
    settle_events(display);
    EXPECT_EQ(v_->top, line->y);
    // Offset 0 is the top of the document.
    html_scroll_to_offset(view_, 0);
    settle_events(display);
    EXPECT_EQ(v_->top, 0);
    EXPECT_EQ(html_top_offset(view_), 0);
}

TEST_F(HtmlViewTest, ResizeKeepsTheTopTextAndCollectsAnchorsAnew) {
    std::string text;
    // Names run from a0 to a29 in text order, so anchor "a20" is entry 20 of the table.
    for (int i = 0; i < 30; ++i)
        text += "<P><A NAME=\"a" + std::to_string(i) + "\">Part " + std::to_string(i) +
                "</A> has words enough to wrap when the view grows narrow, and then some more words.</P>\n";
    show(text);
    ASSERT_EQ(html_go_to_anchor(view_, "A20"), 1);  // names ignore case
    settle_events(display);
    int offset = html_top_offset(view_);
    // Kept as a number, since the resize replaces the positions in the table.
    int old_anchor = v_->anchors[20].y;
    EXPECT_EQ(v_->top, old_anchor);
    resize(300, kHeight);
    EXPECT_LT(v_->width, 300);
    // Still 30 after the second layout: anchors appended to the old ones would make 60.
    EXPECT_EQ(v_->anchor_count, 30);
    // Narrower lines wrap more often, so the twenty parts above push the anchor down. The top has
    // to move by the same amount to keep the same text in sight.
    EXPECT_GT(v_->anchors[20].y, old_anchor);
    EXPECT_EQ(v_->top, v_->anchors[20].y);
    EXPECT_EQ(html_top_offset(view_), offset);
}

TEST_F(HtmlViewTest, WarningsArePrintedOncePerText) {
    testing::internal::CaptureStdout();
    // "</I>" has no beginning and is reported at once. Elements still open at the end follow from
    // the innermost outwards: the second B, the UL, the first B. The open LI gives no warning.
    show("<B>bold</I><UL><LI><B>open");
    // The resize lays the same text out again, which must not repeat the warnings.
    resize(400, kHeight);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed,
              "Warning -- end (i) found without beginning\n"
              "Warning -- unterminated HTML element (b)\n"
              "Warning -- unterminated HTML element (ul)\n"
              "Warning -- unterminated HTML element (b)\n");
    testing::internal::CaptureStdout();
    // An unclosed P is no error either; the next P ends it.
    show("<P>one<P>two</P>");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(HtmlViewTest, FontSizeAndListCountersOfAnyValue) {
    show("<P><FONT SIZE=1>tiny</FONT></P><P><FONT SIZE=6>huge</FONT></P><P><FONT SIZE=+99>up</FONT></P>"
         "<P><FONT SIZE=+2147483647>far up</FONT></P><P><FONT SIZE=-2147483648>far down</FONT></P>"
         "<H1><FONT SIZE=1>small heading</FONT></H1>"
         "<OL START=2000000000><LI>big<LI>bigger</OL><OL TYPE=I START=4000><LI>roman</OL>"
         "<OL TYPE=a START=27><LI>letter</OL><OL TYPE=A START=-3><LI>negative</OL>");
    std::vector<HtmlLineInfo> all = lines();
    // The arguments are family, style and size, so these are the smallest and the largest plain
    // font of the default family.
    XFontStruct* tiny = load_font(2, 1, 1);
    XFontStruct* huge = load_font(2, 1, 6);
    // The recorded height of such a line is twice the font's: ascent 8 and descent 2 would give
    // 20.
    EXPECT_EQ(line_showing(all, "tiny")->height, 2 * (tiny->ascent + tiny->descent));
    EXPECT_EQ(line_showing(all, "huge")->height, 2 * (huge->ascent + huge->descent));
    EXPECT_EQ(line_showing(all, "up")->height, 2 * (huge->ascent + huge->descent));
    // Relative steps stop at their limits instead of wrapping round.
    EXPECT_EQ(line_showing(all, "far up")->height, 2 * (huge->ascent + huge->descent));
    // The steps lie at the limits of int. Added to the normal size 3, the positive one would
    // overflow and could come out as the smallest font.
    EXPECT_EQ(line_showing(all, "far down")->height, 2 * (tiny->ascent + tiny->descent));
    // SIZE=n is the size itself, whatever the heading level's size.
    EXPECT_EQ(line_showing(all, "small heading")->height, 2 * (tiny->ascent + tiny->descent));
    // START is the first item's number and the next item adds one. 4000 is beyond the Roman
    // numerals, 27 beyond the letters and -3 below both, so these markers are decimal.
    EXPECT_STREQ(line_showing(all, "big")->marker, "2000000000. ");
    EXPECT_STREQ(line_showing(all, "bigger")->marker, "2000000001. ");
    EXPECT_STREQ(line_showing(all, "roman")->marker, "4000. ");
    EXPECT_STREQ(line_showing(all, "letter")->marker, "27. ");
    EXPECT_STREQ(line_showing(all, "negative")->marker, "-3. ");
}

TEST_F(HtmlViewTest, ImagesResolveAgainstTheBaseFolderAndReadRegularFilesOnly) {
    folder_.write_xpm("pic.xpm", 10, 10, "#0000ff", false);
    folder_.write_xpm("wide.xpm", 3000, 2, "#00ff00", false);
    // Opening a FIFO for reading normally blocks until a writer appears, so a view that did not
    // check the file's type would hang here.
    ASSERT_EQ(mkfifo(folder_.file("fifo.xpm").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder_.file("folder.xpm").c_str(), 0700), 0);
    // Without the base folder the relative name is not found here.
    show("<P>a<IMG SRC=\"pic.xpm\">b</P>");
    // A picture that cannot be loaded keeps its entry, with pixmap 0 marking the failure.
    EXPECT_EQ(v_->image_count, 1);
    EXPECT_EQ(v_->images[0].pixmap, 0u);

    set_html_base_directory(view_, folder_.path().c_str());
    show("<P>a<IMG SRC=\"pic.xpm\">b<IMG SRC=\"fifo.xpm\"><IMG SRC=\"folder.xpm\"><IMG SRC=\"missing.xpm\">"
         "c<IMG SRC=\"wide.xpm\">d</P>");
    int found = 0;
    for (int i = 0; i < v_->image_count; ++i) {
        std::string path = v_->images[i].path;
        // Entries stay in the table from one text to the next, so the earlier failure under the
        // bare relative name is passed over.
        if (path == "pic.xpm") continue;  // the first text's
        bool readable = path.find("pic.xpm") != std::string::npos || path.find("wide.xpm") != std::string::npos;
        EXPECT_EQ(v_->images[i].pixmap != 0, readable) << path;
        // Searching from position 0 only makes this a test that the path begins with the base
        // folder.
        EXPECT_EQ(path.rfind(folder_.path(), 0), 0u) << path;
        found += readable;
    }
    EXPECT_EQ(found, 2);
    // The picture wider than the view stands alone on its line.
    std::vector<HtmlLineInfo> all = lines();
    // Pictures that could not be loaded do not break the line, so the letters around them still
    // stand together.
    ASSERT_NE(line_showing(all, "abc"), nullptr);
    const HtmlLineInfo* wide = line_showing(all, "");
    // An empty visible text can belong to several lines, so the right one is found by the
    // picture's name in its raw text.
    for (const HtmlLineInfo& line : all)
        if (std::string(v_->text + line.start, v_->text + line.end).find("wide.xpm") != std::string::npos) wide = &line;
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(visible_text(v_->text, wide->start, wide->end), "");
    // The picture keeps its full 3000 pixels and runs beyond the right edge; it is not scaled to
    // the view.
    EXPECT_GE(wide->end_x, 3000);
    EXPECT_NE(line_showing(all, "d"), nullptr);
}

TEST_F(HtmlViewTest, MalformedInputNeitherCrashesNorHangs) {
    folder_.write_xpm("wide.xpm", 2000, 3, "#00ff00", false);
    ASSERT_EQ(mkfifo(folder_.file("fifo").c_str(), 0600), 0);
    set_html_base_directory(view_, folder_.path().c_str());
    std::string deep_lists, deep_bold, stray, long_word(10000, 'w'), long_value(10000, 'v');
    // A thousand nested lists and two thousand nested styles are meant to outrun the style stack,
    // whose depth is checked after each input.
    for (int i = 0; i < 1000; ++i) deep_lists += "<UL><LI>item ";
    for (int i = 0; i < 1000; ++i) deep_bold += "<B><I>";
    for (int i = 0; i < 1000; ++i) stray += "</B></P></UL></A></BR>";
    // The inputs cover tags, comments, quotes and references that end too early, numbers at and
    // beyond the limits of int, words and attribute values of 10000 characters, pictures that are
    // a FIFO, a folder or an endless device, and raw control and high bytes.
    const std::string inputs[] = {
        "<",
        "</",
        "<B",
        "<!-- a comment that never ends",
        "<!-- -- without its close",
        "<A HREF=\"unterminated quote>text",
        "<A HREF=\"#x\">link that never closes",
        "&",
        "&#",
        "&#;",
        "&#0;&#0;<H2>a&#0;b</H2>",
        "&#99999999999999;&#999999999999999999999999;&#-5;&#x41;",
        "<OL START=2000000000><LI>a<LI>b</OL><OL START=99999999999999999999><LI>c</OL>",
        "<OL TYPE=I START=-2147483648><LI>a<LI>b</OL><OL TYPE=a START=2147483647><LI>c<LI>d</OL>",
        deep_lists,
        deep_bold + "x",
        stray + "text",
        long_word,
        "<P>" + long_word + " " + long_word + "</P>",
        "<A HREF=\"" + long_value + "\">x</A><A NAME=\"" + long_value + "\">y</A><" + long_value + ">",
        "<FONT SIZE=+2147483647>a<FONT SIZE=-2147483648>b<FONT SIZE=99999>c<FONT SIZE=->d</FONT>",
        "<SMALL><SMALL><SMALL><SMALL><SMALL><SMALL><SMALL><SMALL><SMALL><SMALL>s",
        "<BIG><BIG><BIG><BIG><BIG><BIG><BIG><BIG><BIG>b",
        "<HR SIZE=99999999 WIDTH=99999999><HR WIDTH=-5% SIZE=-3><HR WIDTH=150%>",
        "<IMG SRC=\"fifo\"><IMG SRC=\".\"><IMG SRC=\"/dev/zero\"><IMG SRC=\"missing\"><IMG SRC=\"wide.xpm\">",
        "x<IMG SRC=\"wide.xpm\"><IMG SRC=\"wide.xpm\">y",
        "<PRE>" + long_word + "\n\n\t\n</PRE>",
        "<H2>heading without its end tag, and a very long one at that, longer than any name should ever be, "
        "going on and on beyond one hundred and twenty seven characters",
        "<DL EXPLODED><DT>a<DD>b<DT>c<DD>d</DL><DL COMPACT><DD><DD><DT></DL>",
        "<BODY BGCOLOR=#123456 TEXT=red LINK=\"#zzzzzz\">text</BODY><BODY BGCOLOR=>",
        "<A HREF=>empty</A><A NAME=>x</A><FONT FACE=\"new century schoolbook\" COLOR=>f</FONT>",
        "\x01\x02\x7f\xff\xa0<\xff>&\xff;",
    };
    // The output is taken only to keep the expected warnings out of the test log; its content is
    // not checked.
    testing::internal::CaptureStdout();
    for (const std::string& input : inputs) {
        show(input);
        // The same input is laid out again at a narrow and then at the old width, so wrapping and
        // the rebuilding of the tables run on it too.
        resize(200, 150);
        resize(kWidth, kHeight);
        // Half the length may fall inside a tag or a reference, and most inputs have no anchor
        // "x"; both calls have to cope with that.
        html_scroll_to_offset(view_, static_cast<int>(input.size() / 2));
        html_go_to_anchor(view_, "x");
        settle_events(display);
        EXPECT_GE(v_->document_height, 0);
        // The depth is an index into the style stack, so its highest value is one below the
        // stack's size.
        EXPECT_LE(v_->state.depth, HTML_STACK_SIZE - 1);
    }
    testing::internal::GetCapturedStdout();
}

}  // namespace
