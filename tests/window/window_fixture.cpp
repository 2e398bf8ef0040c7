/*
 * Gives each test a freshly made workbook window and turns X errors and toolkit warnings raised
 * meanwhile into test failures. SetUp empties two static lists, installs handlers that append to
 * them, and only then creates the window. TearDown destroys window and workbook, drains the
 * remaining events and reports what the lists still hold, less the errors a test announced.
 */
#include "tests/window/window_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "tests/support/toolkit_setup.h"
#include "window/main.h"

std::vector<std::string> WindowTest::warnings;
std::vector<int> WindowTest::x_errors;

namespace {

// Xlib passes no user pointer, hence the static lists. Returning lets the test run on, where
// Xlib's default handler would exit.
int count_x_error(Display*, XErrorEvent* event) {
    WindowTest::x_errors.push_back(event->error_code);
    return 0;
}

void capture_warning(String, String, String, String message, String*, Cardinal*) {
    WindowTest::warnings.emplace_back(message ? message : "");
}
void capture_plain_warning(String message) { WindowTest::warnings.emplace_back(message ? message : ""); }

}  // namespace

void WindowTest::SetUpTestSuite() { start_test_toolkit(); }

void WindowTest::SetUp() {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    ASSERT_NE(top_level_shell(), nullptr);
    display_ = XtDisplay(top_level_shell());
    // Errors of earlier requests arrive here, before the lists are emptied.
    XSync(display_, False);
    warnings.clear();
    x_errors.clear();
    old_error_handler_ = XSetErrorHandler(count_x_error);
    old_warning_handler_ = XtAppSetWarningMsgHandler(*app_context_ref(), capture_warning);
    old_plain_warning_handler_ = XtAppSetWarningHandler(*app_context_ref(), capture_plain_warning);
    window_ = create_workbook_window(nullptr, -1, "Qllite4");
    ASSERT_NE(window_, nullptr);
    wait_until_viewable(window_->shell);
}

void WindowTest::TearDown() {
    // TearDown also runs after a skipped SetUp, which made no window.
    if (!window_) return;
    settle();
    const int workbook = window_->workbook;
    destroy_workbook_window(window_);
    free_workbook(workbook);
    window_ = nullptr;
    XSync(display_, False);
    volatile int stop = 0;
    drain_pending_events(&stop);
    // Each entry cancels one occurrence: with 3 expected and 3, 3 caught, one failure remains.
    for (int code : expected_x_errors_) {
        auto found = std::find(x_errors.begin(), x_errors.end(), code);
        if (found != x_errors.end()) x_errors.erase(found);
    }
    for (int code : x_errors) ADD_FAILURE() << "X protocol error, code " << code;
    for (const std::string& warning : warnings) ADD_FAILURE() << "toolkit warning: " << warning;
    XSetErrorHandler(old_error_handler_);
    XtAppSetWarningMsgHandler(*app_context_ref(), old_warning_handler_);
    XtAppSetWarningHandler(*app_context_ref(), old_plain_warning_handler_);
}

void WindowTest::settle(int milliseconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    volatile int stop = 0;
    // With 0 milliseconds the body still runs once.
    do {
        XSync(display_, False);
        drain_pending_events(&stop);
        if (milliseconds > 0) usleep(5000);
    } while (std::chrono::steady_clock::now() < end);
    XSync(display_, False);
    drain_pending_events(&stop);
}

void WindowTest::wait_until_viewable(Widget widget) {
    // Gives up silently after 400 rounds, at least two seconds of pauses.
    for (int i = 0; i < 400; ++i) {
        settle();
        XWindowAttributes attributes;
        if (XtIsRealized(widget) && XGetWindowAttributes(display_, XtWindow(widget), &attributes) &&
            attributes.map_state == IsViewable)
            break;
        usleep(5000);
    }
    settle(20);
}
