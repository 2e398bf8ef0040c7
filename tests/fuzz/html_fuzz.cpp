// libFuzzer target: any text given to the HTML view is laid out, drawn,
// scrolled and searched without a crash, a hang or a read out of bounds.
// Built only with clang (-fsanitize=fuzzer); needs an X display.
#include <X11/Shell.h>
#include <Xm/Xm.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dialogs/htmlview.h"
#include "window/main.h"

namespace {

HtmlView* fuzz_view() {
    static HtmlView* view = nullptr;
    if (view) return view;
    // The view prints its markup warnings on standard output.
    if (!freopen("/dev/null", "w", stdout)) abort();
    static char name[] = "html_fuzz";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    initialize_toolkit(&argc, argv, "Qllite4");
    Widget top = top_level_shell();
    if (!top) {
        fprintf(stderr, "html_fuzz needs an X display\n");
        abort();
    }
    // Realized but never mapped: drawing reaches the server without a window on the screen.
    Widget shell = XtAppCreateShell("htmlFuzz", "Qllite4", topLevelShellWidgetClass, XtDisplay(top), nullptr, 0);
    XtSetMappedWhenManaged(shell, False);
    Widget scrolled = create_html_view(shell, 300, 200);
    XtManageChild(scrolled);
    XtRealizeWidget(shell);
    view = html_view_of(scrolled);
    return view;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HtmlView* view = fuzz_view();
    std::string text(reinterpret_cast<const char*>(data), size);
    set_html_text(view->scrolled_window, text.c_str());
    draw_html_view(view);
    html_scroll_to_offset(view->scrolled_window, static_cast<int>(text.size() / 2));
    draw_html_view(view);
    html_go_to_anchor(view->scrolled_window, "a");
    draw_html_view(view);
    XSync(XtDisplay(view->canvas), False);
    return 0;
}
