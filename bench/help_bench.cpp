// The help browser's HTML view on the shipped help file and on a copy ten
// times as long: formatting the whole text, jumping to the last topic, and
// redrawing the page shown there. Needs an X display.
#include <benchmark/benchmark.h>

#include <X11/Shell.h>
#include <Xm/Xm.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "dialogs/htmlview.h"
#include "window/main.h"

namespace {

// The view in a realized shell of its own, made once.
HtmlView* bench_view() {
    static HtmlView* view = nullptr;
    if (view || !getenv("DISPLAY")) return view;
    if (!top_level_shell()) {
        static char name[] = "qell_bench";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        initialize_toolkit(&argc, argv, "Qllite4");
    }
    Widget top = top_level_shell();
    if (!top) return nullptr;
    Widget shell = XtAppCreateShell("helpBench", "Qllite4", topLevelShellWidgetClass, XtDisplay(top), nullptr, 0);
    Widget scrolled = create_html_view(shell, 600, 300);
    XtManageChild(scrolled);
    XtRealizeWidget(shell);
    XSync(XtDisplay(shell), False);
    view = html_view_of(scrolled);
    return view;
}

constexpr const char* END_ANCHOR = "bench-end";

// The shipped file repeated the given number of times, then one topic whose
// name occurs nowhere else, so that jumping to it goes to the very end.
const std::string& help_text(int copies) {
    static std::string texts[11];
    std::string& text = texts[copies];
    if (text.empty()) {
        std::ifstream file(std::string(QELL_SOURCE_DIR) + "/help/qllite4-help.html");
        std::stringstream content;
        content << file.rdbuf();
        for (int i = 0; i < copies; ++i) text += content.str();
        text += "<H2><A NAME=\"" + std::string(END_ANCHOR) + "\">End</A></H2><P>The end.</P>\n";
    }
    return text;
}

void BM_FormatHelpFile(benchmark::State& state) {
    HtmlView* view = bench_view();
    if (!view) {
        state.SkipWithError("no X display");
        return;
    }
    const std::string& text = help_text(static_cast<int>(state.range(0)));
    for (auto _ : state) set_html_text(view->scrolled_window, text.c_str());
    state.counters["bytes"] = static_cast<double>(text.size());
    state.counters["height_px"] = view->document_height;
}
BENCHMARK(BM_FormatHelpFile)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_GoToLastTopic(benchmark::State& state) {
    HtmlView* view = bench_view();
    if (!view) {
        state.SkipWithError("no X display");
        return;
    }
    set_html_text(view->scrolled_window, help_text(static_cast<int>(state.range(0))).c_str());
    for (auto _ : state) {
        scroll_html_to_y(view, 0);
        benchmark::DoNotOptimize(html_go_to_anchor(view->scrolled_window, END_ANCHOR));
    }
}
BENCHMARK(BM_GoToLastTopic)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

void BM_RedrawPageAtEnd(benchmark::State& state) {
    HtmlView* view = bench_view();
    if (!view) {
        state.SkipWithError("no X display");
        return;
    }
    set_html_text(view->scrolled_window, help_text(static_cast<int>(state.range(0))).c_str());
    html_go_to_anchor(view->scrolled_window, END_ANCHOR);
    Display* display = XtDisplay(view->canvas);
    for (auto _ : state) {
        draw_html_view(view);
        XSync(display, False);
    }
    state.counters["top_px"] = view->top;
}
BENCHMARK(BM_RedrawPageAtEnd)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

}  // namespace
