// A main window of a fresh workbook on the test X server, made as the
// program makes it, with every X protocol error and toolkit warning caught:
// a test fails when there was any.
#pragma once
#include <gtest/gtest.h>

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "model/cell.h"
#include "window/mainform.h"
#include "window/view.h"

class WindowTest : public ::testing::Test {
  public:
    // What the handlers caught during the current test.
    static std::vector<std::string> warnings;
    static std::vector<int> x_errors;

  protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Lets the program handle what the server sent, time-outs included, for
    // at least the given time.
    void settle(int milliseconds = 0);
    // Waits until the widget's window is viewable.
    void wait_until_viewable(Widget widget);

    Workbook* wb() const { return workbook_by_number(window_->workbook); }
    int book() const { return window_->workbook; }
    SheetView* main_view() const { return window_->views[0]; }

    Display* display_ = nullptr;
    WorkbookWindow* window_ = nullptr;
    // Requests the test itself expects to fail (by X error code), which the
    // tear-down then does not count.
    std::vector<int> expected_x_errors_;

  private:
    XErrorHandler old_error_handler_ = nullptr;
    XtErrorMsgHandler old_warning_handler_ = nullptr;
    XtErrorHandler old_plain_warning_handler_ = nullptr;
};
