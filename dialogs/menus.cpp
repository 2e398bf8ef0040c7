/*
 * Builds the Search, View, Tools and Options pulldowns of a workbook window and carries out
 * several of their entries. Each build function allocates a record, hangs its cascade on the
 * window's menu bar, registers callbacks with the window as client data and returns the record
 * without storing it. Callbacks that must know which entry fired compare the widget with the
 * record found through the window, so search_menu, view_menu and tools_menu have to be set before
 * an entry is used. Commands on a sheet go to the window's active view or its selection.
 */
#include "dialogs/menus.h"

#include <Xm/RowColumn.h>
#include <Xm/ToggleBG.h>


#include "chartwin/series_menus.h"
#include "dialogs/defaultsdialog.h"
#include "dialogs/finddialog.h"
#include "dialogs/formatdialog.h"
#include "dialogs/goalseekdialog.h"
#include "dialogs/importdialog.h"
#include "dialogs/prompts.h"
#include "dialogs/recalcdialog.h"
#include "dialogs/sortdialog.h"
#include "formula/recalc.h"
#include "model/cell_overflow.h"
#include "model/find.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/range_attr.h"
#include "model/cell.h"
#include "model/undo.h"
#include "dialogs/displaydialog.h"
#include "dialogs/highlightdialog.h"
#include "dialogs/workbookdialog.h"
#include "output/print_dialogs.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/overlay_editor.h"
#include "window/paint.h"
#include "window/repaint.h"
#include "window/scroll.h"
#include "window/selection.h"
#include "window/view.h"

namespace {

// A zeroed record whose first three words are window, pane and cascade.
template <typename Record>
Record* build_menu(WorkbookWindow* window, const char* name) {
    // The members are set by name, so a record type fits when it has window, pane and cascade; the
    // entry widgets stay null until the caller creates them.
    auto* record = static_cast<Record*>(QLcalloc(1, sizeof(Record)));
    record->window = window;
    // The pane comes back as the result and the cascade through the pointer, so one call fills
    // both.
    record->pane = create_cascade_menu(window->menuBar, &record->cascade, name);
    return record;
}

// ---- View ----

void top_callback(Widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    if (window->active_view) go_home(window->active_view);
}

void bottom_callback(Widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    // The row is the constant MAX_ROWS, not the last filled one; columns count from 0, so 0 is
    // column A.
    if (window->active_view) goto_cell(window->active_view, MAX_ROWS, 0);
}

void lock_titles_callback(Widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    if (window->active_view) lock_titles(window->active_view);
}

void unlock_titles_callback(Widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    if (window->active_view) unlock_titles(window->active_view);
}

// Runs parallel to ZOOM_NAMES and to zoom_toggles: one index means the same choice in all three.
// The 0 marks Custom and must stay last, because zoom_menu_mapped takes the last index for it.
const int ZOOM_PERCENTS[ZOOM_CHOICES] = {200, 150, 100, 75, 50, 25, 0};
const char* const ZOOM_NAMES[ZOOM_CHOICES] = {"zoom200B", "zoom150B", "zoom100B", "zoom75B",
                                              "zoom50B",  "zoom25B",  "zoomCustomB"};

// Each time the Zoom pulldown maps, the toggle of the active view's zoom is
// the one set (Custom for any other percent).
void zoom_menu_mapped(Widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    ViewMenuRecord* menu = window->view_menu;
    // Without an active view the menu shows 100.
    const int zoom = window->active_view ? window->active_view->zoom : 100;
    // Starts at Custom and lets the loop, which leaves out the last entry, find a better one. A
    // zoom of 75 ends with index 3; a zoom of 120 matches nothing and stays at index 6.
    int shown = ZOOM_CHOICES - 1;
    for (int i = 0; i < ZOOM_CHOICES - 1; ++i)
        if (ZOOM_PERCENTS[i] == zoom) shown = i;
    // The final False keeps the toggles from calling zoom_callback. With True, merely opening the
    // menu could change the zoom or bring up the Custom dialog.
    for (int i = 0; i < ZOOM_CHOICES; ++i)
        XmToggleButtonGadgetSetState(menu->zoom_toggles[i], i == shown ? True : False, False);
}

void zoom_callback(Widget widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    auto* change = static_cast<XmToggleButtonCallbackStruct*>(call_data);
    // In a radio group the toggle that goes off reports a change as well as the one that goes on;
    // the one going off is ignored here.
    if (change && !change->set) return;
    ViewMenuRecord* menu = window->view_menu;
    for (int i = 0; i < ZOOM_CHOICES; ++i) {
        if (menu->zoom_toggles[i] != widget) continue;
        // Custom has no percent of its own to set, so the dialog is opened, whether or not a view
        // is active.
        if (ZOOM_PERCENTS[i] == 0) {
            open_custom_zoom_dialog(window);
        } else if (SheetView* view = window->active_view; view && view->zoom != ZOOM_PERCENTS[i]) {
            // Reached when the percent differs from the view's, so choosing the present zoom costs
            // no work.
            set_view_zoom(view, ZOOM_PERCENTS[i]);
        }
    }
}

// ---- Tools ----

void protection_callback(Widget widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    ToolsMenuRecord* menu = window->tools_menu;
    // The index of the pressed button is itself the protection level, 0 to 2.
    int level = 0;
    for (int i = 0; i < 3; ++i)
        if (menu->protLevelB[i] == widget) level = i;
    RangeRef range;
    // An active selection wins over the cursor cell; with neither a selection nor a view there is
    // nothing to protect. The range is a copy, so clearing the selection further down does not
    // change what is repainted.
    if (window->selection_active) {
        range = window->selection;
    } else if (SheetView* view = window->active_view) {
        make_cell_range(&range, view->sheet, view->cursor_row, view->cursor_column, 0);
    } else {
        return;
    }
    const uint32_t sheets = range_sheets_word(range);
    // The lambda holds references to locals of this function, so it must have run by the time
    // run_format_command returns.
    run_format_command(window->workbook, range, [&] {
        set_range_protection(window->workbook, range.row1, range.row2, range_columns_word(range), sheets, level, 0);
    });
    clear_selection(window);
    repaint_range(window->workbook, range.row1, range.row2, range_columns_word(range), sheets);
    // The cursor is set again on its own cell, after the range has been repainted.
    if (SheetView* view = window->active_view) set_view_cursor(view, view->cursor_row, view->cursor_column);
}

// ---- Options ----

void page_options_entry(Widget, XtPointer client_data, XtPointer) {
    // These small entries give the dialog openers the signature of an Xt callback, so that they
    // fit the table in build_options_menu.
    open_page_options_dialog(static_cast<WorkbookWindow*>(client_data));
}

void printer_options_entry(Widget, XtPointer client_data, XtPointer) {
    open_printer_options_dialog(static_cast<WorkbookWindow*>(client_data));
}

void cell_defaults_entry(Widget, XtPointer client_data, XtPointer) {
    open_cell_defaults_dialog(static_cast<WorkbookWindow*>(client_data));
}

void border_defaults_entry(Widget, XtPointer client_data, XtPointer) {
    open_border_defaults_dialog(static_cast<WorkbookWindow*>(client_data));
}

void import_options_entry(Widget, XtPointer client_data, XtPointer) {
    open_import_options_dialog(static_cast<WorkbookWindow*>(client_data));
}

void locale_entry(Widget, XtPointer client_data, XtPointer) {
    open_locale_dialog(static_cast<WorkbookWindow*>(client_data));
}

void quick_graph_options_entry(Widget, XtPointer client_data, XtPointer) {
    open_quick_graph_options(static_cast<WorkbookWindow*>(client_data));
}

}  // namespace

bool take_selection_or_cursor(WorkbookWindow* window, RangeRef* range) {
    if (!window || !window->active_view) return false;
    if (!window->selection_active) {
        // Selecting the cursor cell is a means to record its range and should not flash on the
        // screen, so repainting is held back around the call. Both calls must stay paired, or the
        // workbook is left with repainting suppressed.
        set_repaint_suppressed(window->workbook, 1);
        select_cursor_cell(window);
        set_repaint_suppressed(window->workbook, 0);
        // The flag is reset directly, which leaves the range just recorded in window->selection
        // for the copy below.
        window->selection_active = 0;
    } else {
        // The range is read after this call, so clear_selection has to leave the recorded range in
        // place.
        clear_selection(window);
    }
    *range = window->selection;
    return true;
}

SearchMenuRecord* build_search_menu(WorkbookWindow* window) {
    auto* menu = build_menu<SearchMenuRecord>(window, "search");
    menu->findB = create_push_gadget(menu->pane, "findB", find_entry_callback, window);
    menu->findNextB = create_push_gadget(menu->pane, "findNextB", find_next_callback, window);
    // Shares its callback with findNextB; continue_find tells the two apart by the widget.
    menu->findPrevB = create_push_gadget(menu->pane, "findPrevB", find_next_callback, window);
    return menu;
}

void find_next_callback(Widget widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    // Before any find there is nothing to continue.
    if (!search_state(window->workbook)) return;
    continue_find(window, widget);
}

void continue_find(WorkbookWindow* window, Widget entry) {
    SearchState* state = search_state(window->workbook);
    // Tested again although find_next_callback has done so, because this function can be called on
    // its own.
    if (!state) return;
    // Any widget other than findPrevB searches forwards.
    const bool backwards = entry == window->search_menu->findPrevB;
    // The direction is kept in the state, where find_next_match gets it.
    state->backwards = backwards ? 1 : 0;
    set_busy_cursor(window, 1);
    const int found = find_next_match(window->workbook, state);
    set_busy_cursor(window, 0);
    show_find_outcome(window, found, backwards ? MSG_GS_FIND_PREV : MSG_GS_FIND_NEXT);
}

ViewMenuRecord* build_view_menu(WorkbookWindow* window) {
    auto* menu = build_menu<ViewMenuRecord>(window, "view");
    menu->topB = create_push_gadget(menu->pane, "topB", top_callback, window);
    menu->bottomB = create_push_gadget(menu->pane, "bottomB", bottom_callback, window);
    menu->gotoB = create_push_gadget(menu->pane, "gotoB", goto_callback, window);
    create_separator_gadget(menu->pane);
    menu->setTitlesB = create_push_gadget(menu->pane, "setTitlesB", lock_titles_callback, window);
    menu->clearTitlesB = create_push_gadget(menu->pane, "clearTitlesB", unlock_titles_callback, window);
    create_separator_gadget(menu->pane);
    menu->newViewB = create_push_gadget(menu->pane, "newViewB", new_view_callback, window);
    menu->zoomPD = create_cascade_menu(menu->pane, &menu->zoomB, "zoom");
    XtVaSetValues(menu->zoomPD, XmNradioBehavior, True, XmNradioAlwaysOne, True, nullptr);
    // The toggles are refreshed at each mapping, since another view may have become active or its
    // zoom may have changed in the meantime.
    XtAddCallback(menu->zoomPD, XmNmapCallback, zoom_menu_mapped, window);
    for (int i = 0; i < ZOOM_CHOICES; ++i)
        menu->zoom_toggles[i] = create_toggle_gadget(menu->zoomPD, ZOOM_NAMES[i], zoom_callback, window);
    return menu;
}

void new_view_callback(Widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    // Slot 0 is not offered, so a window can gain at most MAX_VIEWS - 1 views here.
    for (int n = 1; n < MAX_VIEWS; ++n) {
        if (window->views[n]) continue;
        // A new view shows rows 1..8 of columns A..F, a window beside the
        // main one rather than over it.
        SheetView* view = open_view(window, n, 100, 1, 1, 0, 8, 5, 0, 0, -1, -1, 1, 0, 0);
        // A view that cannot be opened ends the command; the later slots are not tried.
        if (!view) return;
        relayout_window(view, 0, 1);
        // The new view is the one to work in.
        set_view_cursor(view, 1, 0);
        make_view_active(view);
        return;
    }
    // Reached when every slot from 1 up is taken.
    report_error(window->workbook, 50, REPORT_DIALOG, "", MAX_VIEWS_ERROR, "");
}

ToolsMenuRecord* build_tools_menu(WorkbookWindow* window) {
    auto* menu = build_menu<ToolsMenuRecord>(window, "tool");
    menu->recalcB = create_push_gadget(menu->pane, "recalcB", recalc_callback, window);
    create_separator_gadget(menu->pane);
    // The pane of the protection cascade is needed just for creating its buttons and is not kept
    // in the record.
    Widget protect = create_cascade_menu(menu->pane, &menu->protectB, "protect");
    // The order matters: position i becomes protLevelB[i], from which protection_callback reads
    // the level.
    static const char* const levels[3] = {"protLevel0B", "protLevel1B", "protLevel2B"};
    for (int i = 0; i < 3; ++i) menu->protLevelB[i] = create_push_gadget(protect, levels[i], protection_callback, window);
    create_separator_gadget(menu->pane);
    menu->goalB = create_push_gadget(menu->pane, "goalB", goal_seek_entry, window);
    menu->sortB = create_push_gadget(menu->pane, "sortB", sort_entry_callback, window);
    menu->extractB = create_push_gadget(menu->pane, "extractB", extract_entry_callback, window);
    menu->overlayEditB = create_push_gadget(menu->pane, "overlayEditB", overlay_editor_menu_callback, window);
    return menu;
}

void recalc_callback(Widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    set_busy_cursor(window, 1);
    recalc_now(window->workbook);
    set_busy_cursor(window, 0);
}

OptionsMenuRecord* build_options_menu(WorkbookWindow* window) {
    auto* menu = build_menu<OptionsMenuRecord>(window, "options");
    // Names and callbacks are paired by position: index 4 joins "localeB" with locale_entry. A new
    // entry goes to the same place in both tables, and OPTIONS_ENTRIES grows with them; a table
    // left short would end in null pointers.
    static const char* const names[OPTIONS_ENTRIES] = {
        "cellDefaultsB", "cellBorderDefaultsB", "sheetDefaultsB", "workbookDefaultsB", "localeB",
        "displayOptsB",  "prtPagOptsB",         "prtPrtOptsB",    "impOptsB",          "copyOptsB",
        "recalcOptsB",   "highlightOptsB",      "qgraphOptsB",
    };
    static const XtCallbackProc callbacks[OPTIONS_ENTRIES] = {
        cell_defaults_entry,    border_defaults_entry,         sheet_defaults_entry,    workbook_defaults_entry,
        locale_entry,           display_options_entry,         page_options_entry,      printer_options_entry,
        import_options_entry,   copy_options_entry,            recalc_options_entry_callback,
        highlight_options_entry, quick_graph_options_entry,
    };
    for (int i = 0; i < OPTIONS_ENTRIES; ++i)
        menu->entries[i] = create_push_gadget(menu->pane, names[i], callbacks[i], window);
    return menu;
}
