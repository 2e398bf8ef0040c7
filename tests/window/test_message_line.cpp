// The message line read whole under real pointer and key events: a click
// gives it the keys that move through its text, the wheel scrolls it, a
// click into the sheet gives the keys back, and its tip shows the whole
// text when the line is too narrow for it.
#include "tests/window/sheet_fixture.h"

#include <X11/keysym.h>
#include <Xm/TextF.h>

#include <algorithm>
#include <string>

#include "model/cell_value.h"
#include "model/settings.h"
#include "tests/support/test_waits.h"
#include "tests/support/toolkit_setup.h"
#include "window/message_line.h"
#include "window/motif-util.h"
#include "window/toolbar.h"

namespace {

class MessageLine : public SheetTest {
  protected:
    int saved_delay = 0, saved_persist = 0;

    void SetUp() override {
        SheetTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        saved_delay = settings_record()->tipDelay;
        saved_persist = settings_record()->tipPersist;
        wait_until_viewable(line());
    }
    void TearDown() override {
        if (window_) hide_tool_tip(window_);
        settings_record()->tipDelay = saved_delay;
        settings_record()->tipPersist = saved_persist;
        SheetTest::TearDown();
    }

    Widget line() const { return window_->messageText; }
    int line_height() const { return size_of(line()).height; }
    static XtWidgetGeometry size_of(Widget widget) {
        XtWidgetGeometry size = {};
        XtVaGetValues(widget, XmNwidth, &size.width, XmNheight, &size.height, nullptr);
        return size;
    }

    // A message of a save that left much out: far wider than the line.
    static std::string long_message() {
        std::string text = "sheet saved to /tmp/multi.wks; 3 cells differ in the file, the first: Cell B2,"
                           " formula saved as text: unsupported function referenced in formula: @REGEX";
        for (int sheet = 2; sheet <= 9; ++sheet) text += "; sheet " + std::to_string(sheet) + " of 9 not saved";
        return text + "; sheet name left out";
    }

    // The first and last character positions the line shows.
    void shown(XmTextPosition* first, XmTextPosition* last) {
        settle();
        Dimension margin = 0, shadow = 0, highlight = 0;
        XtVaGetValues(line(), XmNmarginWidth, &margin, XmNshadowThickness, &shadow, XmNhighlightThickness,
                      &highlight, nullptr);
        const Position inset = static_cast<Position>(margin + shadow + highlight);
        const Position middle = static_cast<Position>(line_height() / 2);
        *first = XmTextFieldXYToPos(line(), inset, middle);
        *last = XmTextFieldXYToPos(line(), static_cast<Position>(size_of(line()).width - inset - 1), middle);
    }

    bool line_has_focus() {
        settle();
        return XmGetFocusWidget(window_->shell) == line();
    }

    Boolean traversal_on() {
        Boolean on = False;
        XtVaGetValues(line(), XmNtraversalOn, &on, nullptr);
        return on;
    }

    // The pointer away from the line and the tool bar.
    void leave() {
        pointer_to(main_view()->main_pane.widget, 40, 40);
        settle(20);
    }

    // The tip's text, a line break for each of its separators.
    std::string tip_text() {
        XmString label = nullptr;
        XtVaGetValues(window_->toolbar->tip_label, XmNlabelString, &label, nullptr);
        std::string result = compound_text(label);
        XmStringFree(label);
        return result;
    }
};

TEST_F(MessageLine, AClickGivesItTheKeysThatMoveThroughItsTextAndTheWheelScrollsIt) {
    const std::string message = long_message();
    set_message_line(window_, message.c_str());
    EXPECT_FALSE(message_line_fits(window_));
    XmTextPosition first = 0, last = 0;
    shown(&first, &last);
    const XmTextPosition end = XmTextFieldGetLastPosition(line());
    EXPECT_EQ(first, 0);
    EXPECT_LT(last, end - 20) << "the message's end is past the line's edge";
    // Nothing but a click takes the keys there.
    EXPECT_FALSE(traversal_on());

    // The keyboard focus to the window, as a window manager gives it.
    XSetInputFocus(display_, XtWindow(window_->shell), RevertToPointerRoot, CurrentTime);
    pointer_to(line(), 30, line_height() / 2);
    button(1, true);
    button(1, false);
    ASSERT_TRUE(wait_until([&] { return line_has_focus(); }, 10)) << "a click puts the keys into the line";
    key(XK_End);
    shown(&first, &last);
    EXPECT_GE(last, end - 1) << "End shows the message's end";
    EXPECT_GT(first, 0);
    key(XK_Home);
    shown(&first, &last);
    EXPECT_EQ(first, 0);

    // The wheel: down moves the text to the left, up back.
    button(5, true);
    button(5, false);
    button(5, true);
    button(5, false);
    XmTextPosition scrolled = 0;
    shown(&scrolled, &last);
    EXPECT_GT(scrolled, 0);
    button(4, true);
    button(4, false);
    shown(&first, &last);
    EXPECT_LT(first, scrolled);
    EXPECT_EQ(widget_text(line()), message) << "the text itself is untouched";

    // A click into the sheet gives the keys back to it.
    click_cell(3, 2);
    ASSERT_TRUE(wait_until([&] { return !line_has_focus(); }, 10));
    type_text("7");
    key(XK_Return);
    CellValue value;
    ASSERT_NE(get_cell_value(book(), 1, 3, 2, &value), nullptr);
    EXPECT_EQ(value.number, 7.0);
    EXPECT_TRUE(wait_until([&] {
        settle();
        return !traversal_on();
    }, 10)) << "the line takes the keys only when clicked again";
}

TEST_F(MessageLine, ItsTipShowsTheWholeTextOnlyWhenTheLineIsTooNarrow) {
    settings_record()->tipDelay = 100;
    settings_record()->tipPersist = 20000;
    leave();
    set_message_line(window_, "sheet saved to /tmp/short.ql4");
    ASSERT_TRUE(message_line_fits(window_));
    pointer_to(line(), 30, line_height() / 2);
    settle(400);
    EXPECT_EQ(window_->toolbar->tip_shell, nullptr) << "no tip for a message the line shows whole";

    leave();
    const std::string message = long_message();
    set_message_line(window_, message.c_str());
    pointer_to(line(), 30, line_height() / 2);
    ASSERT_TRUE(wait_until([&] {
        settle();
        return window_->toolbar->tip_shell != nullptr;
    }, 10));
    std::string text = tip_text();
    EXPECT_NE(text.find('\n'), std::string::npos) << "the message is wrapped over lines";
    std::replace(text.begin(), text.end(), '\n', ' ');
    EXPECT_EQ(text, message);
    wait_until_viewable(window_->toolbar->tip_shell);
    XWindowAttributes tip = {};
    ASSERT_TRUE(XGetWindowAttributes(display_, XtWindow(window_->toolbar->tip_shell), &tip));
    Screen* screen = XtScreen(window_->shell);
    EXPECT_GE(tip.x, 0);
    EXPECT_GE(tip.y, 0);
    EXPECT_LE(tip.x + tip.width, WidthOfScreen(screen));
    EXPECT_LE(tip.y + tip.height, HeightOfScreen(screen));
}

}  // namespace
