/*
 * Brings up the X toolkit for a test process and turns Motif strings into plain text.
 * start_test_toolkit goes through initialize_test_toolkit, which keeps the connection from
 * hold_test_display open across the program's own start. ToolkitTest::SetUp then needs the shell
 * that start left behind. label_text only fetches a widget's string; compound_text walks it.
 */
#include "tests/support/toolkit_setup.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <chrono>
#include <thread>

#include "window/fallback_resources.h"
#include "window/main.h"

Widget start_test_toolkit() {
    if (!getenv("DISPLAY")) return nullptr;
    // The shell doubles as the mark that the start was done: a later call finds it and skips the
    // start.
    if (!top_level_shell()) {
        // The toolkit keeps the words for the life of the process.
        static char name[64];
        static char* argv[] = {name, nullptr};
        snprintf(name, sizeof name, "%s", program_invocation_short_name);
        int argc = 1;
        initialize_test_toolkit(&argc, argv, "Qllite4");
    }
    return top_level_shell();
}

Display* hold_test_display() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (Display* display = XOpenDisplay(nullptr)) return display;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return nullptr;
}

Widget initialize_test_toolkit(int* argc, char** argv, const char* class_name) {
    Display* held = hold_test_display();
    Widget shell = initialize_toolkit(argc, argv, class_name);
    // Let go only once the start has returned. When no connection came, the start is tried all the
    // same.
    if (held) XCloseDisplay(held);
    return shell;
}

XrmDatabase make_resource_database(const std::vector<std::string>& lines, bool with_fallbacks) {
    XrmDatabase database = nullptr;
    if (with_fallbacks)
        for (const char* const* row = fallback_resources; *row; ++row) XrmPutLineResource(&database, *row);
    // Put after the fallback rows, a line with the same specifier replaces that row's value.
    for (const std::string& line : lines) XrmPutLineResource(&database, line.c_str());
    if (!database) database = XrmGetStringDatabase("");
    return database;
}

void ToolkitTest::SetUp() {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    ASSERT_NE(top_level_shell(), nullptr);
    display = XtDisplay(top_level_shell());
}

std::string compound_text(XmString string) {
    std::string result;
    XmStringContext context = nullptr;
    if (!string || !XmStringInitContext(&context, string)) return result;
    unsigned int length = 0;
    XtPointer value = nullptr;
    for (;;) {
        // Components other than text and separators, such as directions, add nothing: "ab", a
        // separator and "c" give "ab\nc".
        XmStringComponentType type = XmStringGetNextTriple(context, &length, &value);
        if (type == XmSTRING_COMPONENT_END) break;
        if (type == XmSTRING_COMPONENT_SEPARATOR)
            result += '\n';
        else if ((type == XmSTRING_COMPONENT_TEXT || type == XmSTRING_COMPONENT_LOCALE_TEXT) && value)
            result.append(static_cast<char*>(value), length);
        // The value of each triple is the caller's to free; XtFree accepts null, as a separator
        // has no value.
        XtFree(static_cast<char*>(value));
        value = nullptr;
    }
    XmStringFreeContext(context);
    return result;
}

std::string label_text(Widget widget) {
    XmString label = nullptr;
    XtVaGetValues(widget, XmNlabelString, &label, nullptr);
    if (!label) return "";
    std::string text = compound_text(label);
    XmStringFree(label);
    return text;
}
