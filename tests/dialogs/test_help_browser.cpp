// The help browser, the Help menu and the About box of a main window, and
// the help file that ships with the program.
#include <gtest/gtest.h>

#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/SelectioB.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/helpbrowser.h"
#include "dialogs/helpmenu.h"
#include "dialogs/htmlview.h"
#include "formula/functions.h"
#include "model/cell.h"
#include "model/qlg_error.h"
#include "model/settings.h"
#include "tests/dialogs/help_fixture.h"
#include "tests/support/toolkit_setup.h"
#include "window/main.h"
#include "window/mainform.h"
#include "window/sysinfo.h"
#include "window/toolbar.h"

namespace {

// The page leaves its BODY open because filler_topics() ends with the closing tag, so the tests
// join the two. It carries the odd cases on purpose: a doubled space in a title, a title that
// comes twice, an H3 under an H2, a link to another file and a link to an anchor that does not
// exist.
const char* const kHelpPage =
    "<BODY>\n<H1>Fixture Help</H1>\n"
    "<H2>Overview</H2>\n<P>What the program is. See <A HREF=\"#Find Dialog\">finding</A>,"
    " <A HREF=\"other.html#Overview\">another file</A> and <A HREF=\"#nowhere\">nothing</A>.</P>\n"
    "<H2>Help</H2>\n<P>How to use help.</P>\n"
    "<H2>Sort  Dialog</H2>\n<P>Sorting.</P>\n<H3>Keys</H3>\n<P>Sort keys.</P>\n"
    "<H2>Sort Dialog</H2>\n<P>The same title again.</P>\n";

// Forty paragraphs, Topic 0 to Topic 39, make the document much taller than the view, so that
// jumps to different topics give different tops. "Find Dialog" comes last, near the end of the
// scroll range.
std::string filler_topics() {
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "<H2>Topic " + std::to_string(i) + "</H2>\n<P>Words of topic " + std::to_string(i) +
                ", enough of them to fill a line or two of the help view at its width.</P>\n";
    return text + "<H2>Find Dialog</H2>\n<P>Finding.</P>\n</BODY>\n";
}

// The text of a compound string, its line separators as newlines.
std::string xm_text(XmString text) {
    // A separator is a component of a compound string, not a character. The parse mapping ties it
    // to "\n", and without the mapping the lines would run together in the unparsed text.
    XmString separator = XmStringSeparatorCreate();
    Arg args[4];
    int n = 0;
    XtSetArg(args[n], XmNpattern, const_cast<char*>("\n")), ++n;
    XtSetArg(args[n], XmNpatternType, XmCHARSET_TEXT), ++n;
    XtSetArg(args[n], XmNsubstitute, separator), ++n;
    XtSetArg(args[n], XmNincludeStatus, XmINSERT), ++n;
    XmParseMapping mapping = XmParseMappingCreate(args, n);
    char* plain = static_cast<char*>(XmStringUnparse(text, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, &mapping, 1,
                                                     XmOUTPUT_ALL));
    std::string result = plain ? plain : "";
    // XmStringUnparse hands over memory the caller must free, and XtFree accepts null. The string
    // passed in stays the caller's.
    XtFree(plain);
    XmParseMappingFree(mapping);
    XmStringFree(separator);
    return result;
}

std::string label_of(Widget widget) {
    XmString label = nullptr;
    XtVaGetValues(widget, XmNlabelString, &label, nullptr);
    std::string text = label ? xm_text(label) : "";
    // Motif gives back a copy of a label string, so each query has to free its own.
    if (label) XmStringFree(label);
    return text;
}

class HelpBrowserTest : public HelpWindowTest {
  protected:
    // Points the window at a help file with the text.
    void use_help_text(const std::string& text) {
        help_path_ = folder_.write("help.html", text);
        // The window gets a bare pointer into help_path_, not a string of its own making here. The
        // path is therefore a member of the fixture, and a change to it must be followed by
        // setting help_file again.
        window_->help_file = help_path_.data();
    }
    // Read from the window's slot at each call, so it is null until a topic has been asked for,
    // and a test that destroys the browser must clear the slot itself.
    HelpBrowser* browser() { return static_cast<HelpBrowser*>(window_->dialogs[DIALOG_HELP]); }
    HtmlView* view() { return html_view_of(browser()->view); }
    // Anchor names are offsets into the view's text pool. The comparison ignores case and the
    // first match wins, so a repeated title gives the y of its first heading; an unknown name
    // gives -1.
    int anchor_y(const char* name) {
        HtmlView* v = view();
        for (int i = 0; i < v->anchor_count; ++i)
            if (strcasecmp(v->pool.text + v->anchors[i].name, name) == 0) return v->anchors[i].y;
        return -1;
    }
    // Where a jump to the anchor puts the top: its y, within the scroll range.
    int expected_top(const char* name) {
        // With a document 1000 high and a view of 300 the limit is 700: an anchor at y 400 gives
        // 400, one at 850 gives 700. This holds only for a document taller than the view and for
        // an anchor that exists, as -1 would pass through.
        HtmlView* v = view();
        int limit = v->document_height - v->height;
        int y = anchor_y(name);
        return y < limit ? y : limit;
    }
    // Calls the dialog's callback directly with a hand-made record, as if a button had been
    // pressed. Buttons that need no selection leave item null. The string lives only for the
    // length of the call, and the events it caused are worked off before the test looks at the
    // view.
    void press(int reason, const char* item = nullptr) {
        XmSelectionBoxCallbackStruct call = {};
        call.reason = reason;
        XmString value = item ? XmStringCreateLocalized(const_cast<char*>(item)) : nullptr;
        call.value = value;
        help_dialog_callback(browser()->topicList, browser(), &call);
        if (value) XmStringFree(value);
        settle_events(display_);
    }
    void open_at(const char* topic) {
        set_quiet_error_reporting(1);
        show_help_topic(window_, topic);
        // A failed ASSERT leaves only this helper, not the test that called it. The wait matters
        // because the positions compared later depend on a view that is really on the screen.
        ASSERT_NE(browser(), nullptr);
        ASSERT_TRUE(wait_until_viewable(html_view_of(browser()->view)->canvas));
    }

    ScratchFolder folder_;
    std::string help_path_;
};

TEST_F(HelpBrowserTest, TopicsAreTheH2AndH3HeadingsInTheListOnce) {
    use_help_text(std::string(kHelpPage) + filler_topics());
    // Lower case and a single space here, against "Sort  Dialog" in the page, so the lookup has to
    // ignore case and use the title with its spaces collapsed.
    open_at("sort dialog");
    EXPECT_FALSE(error_was_reported());
    EXPECT_TRUE(XtIsManaged(browser()->dialog));
    std::vector<std::string> topics;
    for (int i = 0; i < browser()->topicCount; ++i) topics.push_back(help_topic_name(browser(), i));
    // Guards begin() + 4 below, which would run past the end of a shorter list.
    ASSERT_GE(topics.size(), 5u);
    // The H1 title is missing from the list, and the H3 stands under its H2 with four spaces of
    // indent.
    EXPECT_EQ(std::vector<std::string>(topics.begin(), topics.begin() + 4),
              (std::vector<std::string>{"Overview", "Help", "Sort Dialog", "    Keys"}));
    EXPECT_EQ(topics.back(), "Find Dialog");
    EXPECT_EQ(std::count(topics.begin(), topics.end(), "Sort Dialog"), 1);

    Widget list = XmSelectionBoxGetChild(browser()->topicList, XmDIALOG_LIST);
    int items = 0;
    XtVaGetValues(list, XmNitemCount, &items, nullptr);
    EXPECT_EQ(items, static_cast<int>(topics.size()));
    EXPECT_EQ(label_of(XmSelectionBoxGetChild(browser()->topicList, XmDIALOG_APPLY_BUTTON)), "Back");
    EXPECT_FALSE(XtIsManaged(XmSelectionBoxGetChild(browser()->topicList, XmDIALOG_TEXT)));

    // The first of the two "Sort Dialog" headings is the one jumped to.
    EXPECT_EQ(view()->top, expected_top("Sort Dialog"));
    // The H3 anchor is looked up with its indent. Were it stored without, anchor_y would give -1
    // and the comparison would fail.
    EXPECT_LT(anchor_y("Sort Dialog"), anchor_y("    Keys"));
    show_help_topic(window_, "Find Dialog");
    settle_events(display_);
    EXPECT_EQ(view()->top, expected_top("Find Dialog"));
}

// A help file written in UTF-8 is kept in the set: its topics read as the
// set's letters and are found by them, through the list's OK as by name.
TEST_F(HelpBrowserTest, UtfEightHelpFileTopicsAreTheSetsText) {
    // Thirty paragraphs push the last heading well down the page, so that reaching it needs a real
    // scroll.
    std::string page = "<BODY>\n<H2>Overview</H2>\n";
    for (int i = 0; i < 30; ++i) page += "<P>Words enough to fill a line of the view, paragraph by paragraph.</P>\n";
    // The literals are split because a hex escape swallows every hex digit that follows:
    // "\x9Cbersicht" would take the b and the e into the number.
    use_help_text(page + "<H2>\xC3\x9C" "bersicht &amp; Gr\xC3\xB6\xC3\x9F" "e</H2>\n<P>Sizes.</P>\n</BODY>\n");
    open_at("Overview");
    // The same title in one byte per letter: C3 9C becomes DC, C3 B6 becomes F6, C3 9F becomes DF,
    // and the entity becomes a plain ampersand.
    const std::string topic = "\xDC" "bersicht & Gr\xF6\xDF" "e";
    EXPECT_EQ(help_topic_name(browser(), browser()->topicCount - 1), topic);
    ASSERT_GE(anchor_y(topic.c_str()), 0);
    // OK with the list's last item, as a click on it gives.
    Widget list = XmSelectionBoxGetChild(browser()->topicList, XmDIALOG_LIST);
    // XmNitems gives the list's own table, not a copy, so neither it nor its strings may be freed
    // here.
    XmStringTable items = nullptr;
    int count = 0;
    XtVaGetValues(list, XmNitems, &items, XmNitemCount, &count, nullptr);
    ASSERT_GT(count, 0);
    XmSelectionBoxCallbackStruct call = {};
    call.reason = XmCR_OK;
    call.value = items[count - 1];
    help_dialog_callback(browser()->topicList, browser(), &call);
    settle_events(display_);
    EXPECT_FALSE(error_was_reported());
    EXPECT_EQ(view()->top, expected_top(topic.c_str()));
}

TEST_F(HelpBrowserTest, UnknownTopicIsReportedAndTheViewStays) {
    use_help_text(std::string(kHelpPage) + filler_topics());
    open_at("Find Dialog");
    // Opened far down the page, so a view that wrongly went back to the start would show.
    int top = view()->top;
    set_quiet_error_reporting(1);
    show_help_topic(window_, "No Such Dialog");
    EXPECT_EQ(last_reported_message(), NO_HELP_TOPIC);
    EXPECT_EQ(view()->top, top);
    // Both attempts expect the same message, so reporting is set up afresh between them; otherwise
    // the first report could pass for the second.
    set_quiet_error_reporting(1);
    press(XmCR_OK, "Nothing Like It");
    EXPECT_EQ(last_reported_message(), NO_HELP_TOPIC);
    EXPECT_EQ(view()->top, top);
}

TEST_F(HelpBrowserTest, AFileWithoutTopicsOrNoFileReportsEveryTime) {
    // H1 and H4 headings do not count as topics, so this file has none and is treated like a
    // missing one.
    use_help_text("<H1>Only a title</H1><H4>and a small heading</H4><P>text</P>");
    // Asked twice, because the browser record stays after the first failure and must not make the
    // second request silent or bring up an empty dialog.
    for (int i = 0; i < 2; ++i) {
        set_quiet_error_reporting(1);
        show_help_topic(window_, "Overview");
        EXPECT_EQ(last_reported_message(), NO_HELP_FILE);
        ASSERT_NE(browser(), nullptr);
        EXPECT_FALSE(XtIsManaged(browser()->dialog));
    }
    destroy_help_dialog(browser());
    // The slot still points to the destroyed browser; it must be empty before the next request,
    // which then has to start anew.
    window_->dialogs[DIALOG_HELP] = nullptr;
    std::string missing = folder_.file("missing.html");
    window_->help_file = missing.data();
    set_quiet_error_reporting(1);
    show_help_topic(window_, "Overview");
    EXPECT_EQ(last_reported_message(), NO_HELP_FILE);
    EXPECT_EQ(browser()->topicCount, 0);
}

TEST_F(HelpBrowserTest, HistoryKeepsExactPositionsAndBackReturnsToThem) {
    use_help_text(std::string(kHelpPage) + filler_topics());
    open_at("Overview");
    int start = html_top_offset(browser()->view);
    int start_top = view()->top;
    press(XmCR_OK, "Topic 20");
    press(XmCR_OK, "Topic 20");  // the same place is not pushed twice
    // Entry 0 is the oldest place, the one the browser opened at, and Back takes from the other
    // end.
    EXPECT_EQ(browser()->historyDepth, 2);
    EXPECT_EQ(browser()->history[0], start);
    int at_20 = html_top_offset(browser()->view);
    EXPECT_EQ(view()->top, expected_top("Topic 20"));
    press(XmCR_OK, "Topic 30");
    // Back arrives as XmCR_APPLY. This one undoes the jump to Topic 30; the two further down must
    // empty the history and end at the starting place.
    press(XmCR_APPLY);
    EXPECT_EQ(html_top_offset(browser()->view), at_20);
    EXPECT_EQ(view()->top, expected_top("Topic 20"));
    press(XmCR_APPLY);
    press(XmCR_APPLY);
    EXPECT_EQ(html_top_offset(browser()->view), start);
    EXPECT_EQ(view()->top, start_top);
    EXPECT_EQ(browser()->historyDepth, 0);
    press(XmCR_APPLY);  // nothing left: nothing happens
    EXPECT_EQ(view()->top, start_top);

    // 33 jumps keep the newest 32 positions.
    for (int i = 0; i < 34; ++i) press(XmCR_OK, ("Topic " + std::to_string(i)).c_str());
    // The loop presses 34 times, Topic 0 to Topic 33, which is more than the history holds; the
    // depth has to stop at the array's size.
    EXPECT_EQ(browser()->historyDepth, HELP_HISTORY_SIZE);
}

TEST_F(HelpBrowserTest, LinksJumpWithinTheFileOnlyAndHelpShowsTheHelpTopic) {
    use_help_text(std::string(kHelpPage) + filler_topics());
    open_at("Overview");
    int top = view()->top;
    set_quiet_error_reporting(1);
    // A link that cannot be followed is ignored without a message, unlike an unknown topic asked
    // for by name.
    follow_help_link(html_view_of(browser()->view)->canvas, browser(), "other.html#Overview");
    follow_help_link(html_view_of(browser()->view)->canvas, browser(), "#nowhere");
    settle_events(display_);
    EXPECT_FALSE(error_was_reported());
    EXPECT_EQ(view()->top, top);
    follow_help_link(html_view_of(browser()->view)->canvas, browser(), "#Find Dialog");
    settle_events(display_);
    EXPECT_EQ(view()->top, expected_top("Find Dialog"));
    int depth = browser()->historyDepth;
    // The Help button's jump goes through the history like any other, so Back can undo it.
    press(XmCR_HELP);
    EXPECT_EQ(view()->top, expected_top("Help"));
    EXPECT_EQ(browser()->historyDepth, depth + 1);
    press(XmCR_CANCEL);
    EXPECT_FALSE(XtIsManaged(browser()->dialog));
}

TEST_F(HelpBrowserTest, HelpMenuHoldsAboutHelpOnAndIndex) {
    use_help_text(std::string(kHelpPage) + filler_topics());
    HelpMenuRecord* menu = window_->help_menu;
    ASSERT_NE(menu, nullptr);
    Widget help_widget = nullptr;
    // Motif sets the menu bar's help widget apart from the other entries, so the cascade must be
    // registered there besides being created.
    XtVaGetValues(window_->menuBar, XmNmenuHelpWidget, &help_widget, nullptr);
    EXPECT_EQ(help_widget, menu->cascade);
    EXPECT_EQ(label_of(menu->aboutB), "About");
    EXPECT_EQ(label_of(menu->helpOnB), "Help on...");
    EXPECT_EQ(label_of(menu->ovB), "Index...");
    // The callbacks run with null call data, so the handler must work from its client data alone.
    XtCallCallbacks(menu->ovB, XmNactivateCallback, nullptr);
    settle_events(display_);
    ASSERT_NE(browser(), nullptr);
    EXPECT_TRUE(XtIsManaged(browser()->dialog));
    EXPECT_EQ(view()->top, expected_top("Overview"));
}

TEST_F(HelpBrowserTest, AboutBoxShowsVersionKernelAndProcessor) {
    XtCallCallbacks(window_->help_menu->aboutB, XmNactivateCallback, nullptr);
    settle_events(display_);
    Widget about = window_->help_menu->aboutDialog;
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(XtIsManaged(about));
    XmString message = nullptr;
    Pixmap symbol = 0;
    // The message string is a copy to be freed, while the pixmap stays the dialog's and is only
    // looked at.
    XtVaGetValues(about, XmNmessageString, &message, XmNsymbolPixmap, &symbol, nullptr);
    std::string text = xm_text(message);
    XmStringFree(message);
    KernelVersion kernel;
    // The expected line is built from the running kernel, so the test holds on any machine; for
    // the processor only the captions are checked.
    kernel_version(&kernel);
    char kernel_line[64];
    snprintf(kernel_line, sizeof kernel_line, "Linux Version: %d.%d.%d\n", kernel.major, kernel.minor, kernel.patch);
    // rfind with position 0 can match only at the very start, which makes this a test of the
    // text's beginning.
    EXPECT_EQ(text.rfind("\nQellLite version 4.0.6\n\n", 0), 0u) << text;
    EXPECT_NE(text.find(kernel_line), std::string::npos) << text;
    for (const char* line : {"CPU Type: ", "CPU Vendor ID: ", "FPU Available: ", "FDIV Bug Present: "})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_FALSE(XtIsManaged(XmMessageBoxGetChild(about, XmDIALOG_CANCEL_BUTTON)));
    EXPECT_FALSE(XtIsManaged(XmMessageBoxGetChild(about, XmDIALOG_HELP_BUTTON)));
    EXPECT_TRUE(XtIsManaged(XmMessageBoxGetChild(about, XmDIALOG_OK_BUTTON)));
    char* title = nullptr;
    // The title belongs to the shell around the message box, hence the parent.
    XtVaGetValues(XtParent(about), XmNtitle, &title, nullptr);
    EXPECT_STREQ(title, "QellLite Version 4.0.6");
    // The symbol: the program's 48 x 48 picture in the dialog's colours.
    ASSERT_NE(symbol, 0u);
    Window root;
    int x, y;
    unsigned width, height, border, depth;
    XGetGeometry(display_, symbol, &root, &x, &y, &width, &height, &border, &depth);
    EXPECT_EQ(width, 48u);
    EXPECT_EQ(height, 48u);
    XImage* image = XGetImage(display_, symbol, 0, 0, 48, 48, AllPlanes, ZPixmap);
    Pixel foreground = 0, background = 0;
    XtVaGetValues(about, XmNforeground, &foreground, XmNbackground, &background, nullptr);
    // One point from the picture's ink and one from its ground show that the bitmap was coloured
    // with the dialog's own pixels, not with fixed ones.
    EXPECT_EQ(XGetPixel(image, 0, 0), foreground);
    EXPECT_EQ(XGetPixel(image, 20, 20), background);
    XDestroyImage(image);
}

TEST_F(HelpBrowserTest, HelpOnPicksAWidgetAndRunsItsHelpCallback) {
    ASSERT_NE(window_->toolbar, nullptr);
    // The pick waits for a click under the question-arrow cursor; the click
    // comes from a second connection, delayed until the pointer is grabbed.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    Position root_x = 0, root_y = 0;
    // Faked pointer events take root window coordinates, so a point just inside the message text
    // is translated first.
    XtTranslateCoords(window_->messageText, 10, 5, &root_x, &root_y);
    XTestFakeMotionEvent(other, -1, root_x, root_y, CurrentTime);
    // The server holds the press back for 400 ms and the release for another 50. They are queued
    // beforehand because help_on_callback does not return until a widget has been picked.
    XTestFakeButtonEvent(other, 1, True, 400);
    XTestFakeButtonEvent(other, 1, False, 50);
    // Nothing else would send this connection's requests, and without them the pick would wait
    // forever.
    XFlush(other);
    help_on_callback(window_->help_menu->helpOnB, window_, nullptr);
    XSync(other, False);
    XCloseDisplay(other);
    settle_events(display_);
    ASSERT_NE(window_->toolbar->tip_shell, nullptr);
    EXPECT_EQ(window_->toolbar->tip_widget, window_->messageText);
    EXPECT_EQ(label_of(window_->toolbar->tip_label), settings_record()->tipMessageLineLabel);
    hide_tool_tip(window_);
}

// ---- the shipped help file ----

const char* const kDialogTitles[] = {
    "Help", "Overview", "Open Dialog", "Open Image Dialog", "Save Dialog", "Over Write", "Lose Data Dialog",
    "Import Dialog", "Import Options Dialog", "Export Dialog", "Find Dialog", "Extract Dialog", "Sort Dialog",
    "Goal Seek Dialog", "Named Range Dialog", "Select Dialog", "Sheet Name Dialog", "Custom Zoom Dialog",
    "Goto Dialog", "Column Width Dialog", "Row Height Dialog", "Recalc Options Dialog", "Cell Defaults Dialog",
    "Cell Border Defaults Dialog", "Cell Color Dialog", "Cell Border Dialog", "Cell Note Dialog",
    "Cell Format Dialog", "Locale Dialog", "Copy Options Dialog", "Display Options Dialog",
    "Highlight Options Dialog", "Sheet Defaults Dialog", "Page Options Dialog", "Print Dialog",
    "Printer Options Dialog", "Print Sheet Dialog", "New Graph Options Dialog", "Overlay-Dialog", "View Windows",
    "Graph Axis Dialog", "Graph Dataset Dialog", "Graph Export Dialog", "Graph Options", "Graph Save Dialog",
    "Graph Viewer", "Graph Editor", "Graph Select Dialog", "Graph Rotate Dialog",
};

TEST_F(HelpBrowserTest, ShippedFileLoadsCleanlyWithEveryTopicFunctionAndLink) {
    help_path_ = std::string(QELL_SOURCE_DIR) + "/help/qllite4-help.html";
    window_->help_file = help_path_.data();
    std::ifstream file(help_path_, std::ios::binary);
    ASSERT_TRUE(file.good()) << help_path_;
    std::stringstream content;
    content << file.rdbuf();
    const std::string text = content.str();
    // Newline is the one control character allowed, so a tab or a carriage return fails too, as
    // does any byte from 127 up. The code is printed as a number because the character may not be
    // visible.
    for (char c : text) ASSERT_TRUE(c == '\n' || (c >= ' ' && c < 127)) << "only plain ASCII: " << int(c);

    // Capture has to start before the file is loaded, since loading is when warnings would be
    // printed.
    testing::internal::CaptureStdout();
    open_at("Overview");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the file loads without warnings";
    EXPECT_FALSE(error_was_reported());
    for (const char* title : kDialogTitles) EXPECT_EQ(html_go_to_anchor(browser()->view, title), 1) << title;
    // Ties the help file to the function table: a built-in added without an anchor of its name in
    // the help fails here.
    for (const BuiltinFunction& function : builtin_functions)
        EXPECT_EQ(html_go_to_anchor(browser()->view, function.name), 1) << function.name;
    HtmlView* v = view();
    ASSERT_GT(v->link_count, 0);
    for (int i = 0; i < v->link_count; ++i) {
        const char* target = v->pool.text + v->links[i].target;
        // Only links within the file are allowed. The ASSERT stops the test before target + 1 is
        // used as an anchor name for something that does not begin with "#".
        ASSERT_EQ(target[0], '#') << target;
        EXPECT_EQ(html_go_to_anchor(browser()->view, target + 1), 1) << target;
    }
    // Every topic is reachable from the list.
    for (int i = 0; i < browser()->topicCount; ++i)
        EXPECT_EQ(html_go_to_anchor(browser()->view, help_topic_name(browser(), i)), 1);
    EXPECT_LT(browser()->topicCount, 200) << "the topic list stays usable";
}

}  // namespace
