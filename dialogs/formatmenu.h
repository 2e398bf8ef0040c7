// The Format menu of the main window.
#pragma once
#include <X11/Intrinsic.h>

struct WorkbookWindow;

// The Format pulldown; its entries are not built yet.
struct FormatMenuRecord {
    WorkbookWindow* window;
    Widget pane;     // "formatPD"
    Widget cascade;  // "formatB"
};

// Adds the cascade "formatB" with its (so far empty) pulldown "formatPD" to
// the window's menu bar.
FormatMenuRecord* build_format_menu(WorkbookWindow* window);

struct SheetView;
struct FormatPopupRecord;

// The format popup menu "formatPU" of a view. Its entries are not built
// yet, so no view has one: the result is null.
FormatPopupRecord* build_format_popup(SheetView* view);
