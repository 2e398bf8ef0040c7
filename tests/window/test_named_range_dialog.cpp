// The named range dialog of a real window: lines typed, Set and Clear
// pressed through its own buttons, list lines picked; the workbook's names,
// the list and the refusals checked. Over-long and malformed lines run
// under AddressSanitizer.
#include "tests/window/tool_dialog_fixture.h"

#include <X11/IntrinsicP.h>
#include <X11/keysym.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/Xm.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialogs/editmenu.h"
#include "dialogs/nrdialog.h"
#include "model/range_name.h"
#include "window/motif-util.h"
#include "window/paint.h"
#include "window/selection.h"

namespace {

class NamedRanges : public ToolDialogTest {
  protected:
    NamedRangeDialog* dialog() { return static_cast<NamedRangeDialog*>(window_->dialogs[DIALOG_NAMED_RANGE]); }
    // Edit > Named Range... with the cursor on the cell.
    NamedRangeDialog* open_at(int row, int column) {
        set_view_cursor(main_view(), row, column);
        choose(window_->edit_menu->nrB);
        NamedRangeDialog* d = dialog();
        EXPECT_NE(d, nullptr);
        EXPECT_TRUE(d && XtIsManaged(d->dialog));
        return d;
    }
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        XmStringTable items = nullptr;
        int count = 0;
        XtVaGetValues(dialog()->list, XmNitems, &items, XmNitemCount, &count, nullptr);
        for (int i = 0; i < count; ++i) {
            char* plain = static_cast<char*>(
                XmStringUnparse(items[i], nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
            out.emplace_back(plain ? plain : "");
            XtFree(plain);
        }
        return out;
    }
    // Types the line and presses Set (or Clear): the message reported, 0 for none.
    int set(const std::string& line) {
        type(dialog()->text, line);
        ok(dialog()->dialog);
        return reported();
    }
    int clear(const std::string& line) {
        type(dialog()->text, line);
        apply(dialog()->dialog);
        return reported();
    }
    bool named(const char* name, RangeRef* range = nullptr) { return find_range_name(book(), name, range) != nullptr; }
};

TEST_F(NamedRanges, TotalTypedInFrontOfTheProposedRange) {
    NamedRangeDialog* d = open_at(3, 1);
    EXPECT_EQ(text(d->text), " = $Sheet1!$B$3");
    EXPECT_EQ(XmTextFieldGetInsertionPosition(d->text), 0);
    EXPECT_FALSE(window_->selection_active) << "the selection is given up once proposed";
    type(d->text, "total" + text(d->text));
    ok(d->dialog);
    EXPECT_EQ(reported(), 0);
    RangeRef range;
    ASSERT_TRUE(named("total", &range));
    EXPECT_EQ(range.row1, 3);
    EXPECT_EQ(range.col1, 1);
    EXPECT_EQ(text(d->text), "");
    EXPECT_TRUE(XtIsManaged(d->dialog)) << "Set never closes the dialog";
    EXPECT_EQ(set("Beta = A1..B2"), 0);
    EXPECT_EQ(set("alpha=C1"), 0);
    EXPECT_EQ(lines(), (std::vector<std::string>{"alpha = Sheet1!C1", "Beta = Sheet1!A1..Sheet1!B2",
                                                 "total = $Sheet1!$B$3"}));
    EXPECT_EQ(named_range_list_position(book(), "Beta"), 2);
    EXPECT_EQ(named_range_list_position(book(), "beta"), 0);
    cancel(d->dialog);
    EXPECT_FALSE(XtIsManaged(d->dialog));
}

TEST_F(NamedRanges, SetReplacesARangeAndFormulasFollow) {
    number(1, 0, 2);
    number(2, 0, 40);
    NamedRangeDialog* d = open_at(1, 0);
    EXPECT_EQ(set("total = A1"), 0);
    formula(1, 2, "=total*2");
    EXPECT_EQ(value(1, 2), 4);
    EXPECT_EQ(set("total = A2"), 0);
    EXPECT_EQ(value(1, 2), 80);
    EXPECT_EQ(lines().size(), 1u);
    // Cleared, the formula keeps its reference in place of the name.
    EXPECT_EQ(clear("total"), 0);
    EXPECT_FALSE(named("total"));
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(value(1, 2), 80);
    EXPECT_TRUE(XtIsManaged(d->dialog));
}

// Names that need quotes are listed in them; a line picked from the list
// and cleared deletes exactly its name.
TEST_F(NamedRanges, QuotedNamesRoundTripThroughTheList) {
    open_at(1, 0);
    const char* names[] = {"my name", "it's", "back\\slash", "plain"};
    EXPECT_EQ(set("'my name' = A1"), 0);
    EXPECT_EQ(set("'it\\'s' = A2"), 0);
    EXPECT_EQ(set("'back\\\\slash' = A3"), 0);
    EXPECT_EQ(set("plain = A4"), 0);
    for (const char* name : names) EXPECT_TRUE(named(name)) << name;
    EXPECT_EQ(lines(), (std::vector<std::string>{"'back\\\\slash' = Sheet1!A3", "'it\\'s' = Sheet1!A2",
                                                 "'my name' = Sheet1!A1", "plain = Sheet1!A4"}));
    for (const char* name : names) {
        const int position = named_range_list_position(book(), name);
        ASSERT_GT(position, 0) << name;
        XmListSelectPos(dialog()->list, position, True);
        settle();
        EXPECT_EQ(text(dialog()->text), lines()[static_cast<size_t>(position - 1)]);
        apply(dialog()->dialog);
        EXPECT_EQ(reported(), 0) << name;
        EXPECT_FALSE(named(name)) << name;
    }
    EXPECT_TRUE(lines().empty());
}

TEST_F(NamedRanges, RefusalsKeepTheDialogAndTheText) {
    open_at(1, 0);
    struct Case {
        const char* line;
        int message;
    } cases[] = {
        {"A1 = B2", BAD_RANGE_NAME},        {"B3..C4 = B2", BAD_RANGE_NAME}, {" = B2", BAD_RANGE_NAME},
        {" = $Sheet1!$A$1", BAD_RANGE_NAME}, {"total", BAD_RANGE_NAME},     {"total = B2..", BAD_RANGE},
        {"total = ", BAD_RANGE},            {"", BAD_RANGE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(set(c.line), c.message) << c.line;
        EXPECT_EQ(text(dialog()->text), c.line);
        EXPECT_TRUE(XtIsManaged(dialog()->dialog));
    }
    EXPECT_EQ(wb()->named_ranges, nullptr) << "nothing was defined, the empty name least of all";
    EXPECT_EQ(clear("nosuch = A1"), BAD_RANGE_NAME);
    EXPECT_EQ(text(dialog()->text), "nosuch = A1");
}

// Lines typed on the keyboard one after the other, Set and Clear clicked
// with the pointer between them: after each press the keys go on into the
// "Name = Range" line, emptied after a change and with a refused line
// selected, so that a second name typed at once is not lost (a click on Set
// once left the keys with the button, and the next Set found no line).
TEST_F(NamedRanges, TheKeysStayInTheLineAfterEachPressOfSetOrClear) {
    NamedRangeDialog* d = open_at(1, 0);
    Widget shell = XtParent(d->dialog);
    wait_until_viewable(d->dialog);
    // The focus in the dialog, as a window manager gives it to a new window.
    XSetInputFocus(display_, XtWindow(shell), RevertToPointerRoot, CurrentTime);
    settle(20);
    auto click = [&](unsigned char which) {
        Widget button = XmSelectionBoxGetChild(d->dialog, which);
        // A gadget has no window of its own: it lies in its parent's.
        const bool gadget = XmIsGadget(button);
        pointer_to(gadget ? XtParent(button) : button, (gadget ? button->core.x : 0) + button->core.width / 2,
                   (gadget ? button->core.y : 0) + button->core.height / 2);
        set_quiet_error_reporting(1);
        this->button(1, true);
        this->button(1, false);
        settle(20);
    };
    auto selected = [&]() {
        XmTextPosition left = 0, right = 0;
        if (!XmTextFieldGetSelectionPosition(d->text, &left, &right)) return std::string();
        return text(d->text).substr(static_cast<size_t>(left), static_cast<size_t>(right - left));
    };

    type_text("first");
    click(XmDIALOG_OK_BUTTON);
    EXPECT_EQ(reported(), 0);
    EXPECT_TRUE(named("first"));
    EXPECT_EQ(text(d->text), "");

    type_text("second = B2");
    EXPECT_EQ(text(d->text), "second = B2") << "the keys went to the line";
    click(XmDIALOG_OK_BUTTON);
    EXPECT_EQ(reported(), 0);
    EXPECT_TRUE(named("second"));

    type_text("bad = zz");
    click(XmDIALOG_OK_BUTTON);
    EXPECT_EQ(reported(), BAD_RANGE);
    EXPECT_EQ(selected(), "bad = zz") << "the refused line is selected";
    type_text("third = C3");
    EXPECT_EQ(text(d->text), "third = C3") << "typing replaced the refused line";
    set_quiet_error_reporting(1);
    key(XK_Return);
    EXPECT_EQ(reported(), 0);
    EXPECT_TRUE(named("third"));

    type_text("second");
    click(XmDIALOG_APPLY_BUTTON);
    EXPECT_EQ(reported(), 0);
    EXPECT_FALSE(named("second"));
    type_text("fourth = D4");
    key(XK_Return);
    EXPECT_EQ(reported(), 0);
    EXPECT_TRUE(named("fourth"));
    EXPECT_EQ(lines(), (std::vector<std::string>{"first = $Sheet1!$A$1", "fourth = Sheet1!D4", "third = Sheet1!C3"}));
}

// A refused line's message closed with its Cancel: the keys typed next go
// back to the "Name = Range" line, not into a cell of the window below.
TEST_F(NamedRanges, TheKeysGoBackToTheLineWhenARefusalsMessageCloses) {
    NamedRangeDialog* d = open_at(1, 0);
    Widget shell = XtParent(d->dialog);
    wait_until_viewable(d->dialog);
    XSetInputFocus(display_, XtWindow(shell), RevertToPointerRoot, CurrentTime);
    settle(20);
    auto click = [&](Widget object) {
        click_entry(object);
        settle(100);
    };
    type_text("bad = zz");
    // The refusal shown as a person sees it, in the message dialog.
    set_quiet_error_reporting(0);
    click(XmSelectionBoxGetChild(d->dialog, XmDIALOG_OK_BUTTON));
    ASSERT_NE(window_->messageDialog, nullptr);
    wait_until_viewable(window_->messageDialog);
    click(XmMessageBoxGetChild(window_->messageDialog, XmDIALOG_CANCEL_BUTTON));
    ASSERT_FALSE(XtIsManaged(window_->messageDialog));
    set_quiet_error_reporting(1);
    type_text("third = C3");
    EXPECT_EQ(window_->entry_mode, static_cast<unsigned>(ENTRY_READY)) << "the keys began a cell entry";
    EXPECT_EQ(text(d->text), "third = C3") << "the keys did not go to the line";
    key(XK_Return);
    EXPECT_TRUE(named("third"));
    EXPECT_EQ(find_cell(book(), 1, 1, 0), nullptr);
}

// Over-long names and range texts are cut, malformed quotes stop at the
// end of the text.
TEST_F(NamedRanges, LongAndMalformedLines) {
    open_at(1, 0);
    const std::string long_name(1000, 'n');
    EXPECT_EQ(set(long_name + " = A1"), 0);
    EXPECT_TRUE(named(long_name.substr(0, NAMED_RANGE_NAME_MAX).c_str()));
    EXPECT_EQ(set("'" + std::string(1000, 'q') + "' = A2"), 0);
    EXPECT_TRUE(named(std::string(NAMED_RANGE_NAME_MAX, 'q').c_str()));
    EXPECT_EQ(set("long = A1.." + std::string(300, 'B') + "7"), BAD_RANGE);
    for (const char* line : {"'unterminated", "'ends in a backslash\\", "'", "'\\", "'closed'"}) {
        EXPECT_EQ(set(line), BAD_RANGE_NAME) << line;
        EXPECT_EQ(clear(line), BAD_RANGE_NAME) << line;
    }
}

TEST_F(NamedRanges, NameTokens) {
    struct Case {
        const char* text;
        const char* name;
        int follows;
        size_t consumed;
    } cases[] = {
        {"total = A1", "total", 1, 6}, {"  total=A1", "total", 1, 8}, {"total", "total", 0, 5},
        {"'a b' = A1", "a b", 1, 6},   {"'a b'=A1", "a b", 1, 6},     {"'a b'", "a b", 0, 5},
        {"'a\\'b'", "a'b", 0, 6},      {"'abc", "abc", 0, 4},         {"'abc\\", "abc", 0, 5},
        {"= A1", "", 1, 1},            {"", "", 0, 0},
    };
    for (const Case& c : cases) {
        const char* cursor = c.text;
        char name[NAMED_RANGE_NAME_MAX + 1];
        EXPECT_EQ(parse_name_token(&cursor, name), c.follows) << c.text;
        EXPECT_STREQ(name, c.name) << c.text;
        EXPECT_EQ(static_cast<size_t>(cursor - c.text), c.consumed) << c.text;
        EXPECT_LE(static_cast<size_t>(cursor - c.text), strlen(c.text)) << c.text;
    }
}

// A middle click in the text inserts the reference at the insertion point.
TEST_F(NamedRanges, MiddleClickInsertsTheSelection) {
    NamedRangeDialog* d = open_at(1, 0);
    type(d->text, "");
    middle_click(d->dialog, d->text, 1, 4, 0, 6, 1);
    EXPECT_EQ(text(d->text), "A4..B6");
}

}  // namespace
