// The toolkit in a test program, started as the program starts it: the
// fallback resources under the class "Qllite4", with the test program's own
// name as the application name; and resource databases made of the fallback
// rows and a test's own lines.
#pragma once
#include <gtest/gtest.h>

#include <X11/Intrinsic.h>
#include <X11/Xresource.h>
#include <Xm/Xm.h>

#include <string>
#include <vector>

// Starts the toolkit once for the test program; the top-level shell, or null
// without a display.
Widget start_test_toolkit();

// A connection to the display, waited for (up to 10 s; null when none
// comes). The shared test server resets whenever its last client leaves and
// drops a client that connects at that moment, which the toolkit takes as
// no display at all; while this connection is held the server cannot reset.
Display* hold_test_display();

// The program's toolkit start (initialize_toolkit) with the display held
// meanwhile.
Widget initialize_test_toolkit(int* argc, char** argv, const char* class_name);

// A new database of the lines, after the fallback rows when asked; empty
// (but made) when there is nothing to put in. The caller destroys it.
XrmDatabase make_resource_database(const std::vector<std::string>& lines, bool with_fallbacks);

// The text of a compound string, a newline for each separator.
std::string compound_text(XmString string);
// The text of a label's or button's labelString.
std::string label_text(Widget widget);

// A test on the display of the started toolkit; skipped without a display.
class ToolkitTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { start_test_toolkit(); }
    // A fixture that adds to this returns when the test is skipped or failed
    // here (IsSkipped, HasFatalFailure).
    void SetUp() override;

    Display* display = nullptr;
};
