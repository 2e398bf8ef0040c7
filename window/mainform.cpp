#include "window/mainform.h"

#include <X11/Shell.h>
#include <Xm/Form.h>
#include <Xm/MainW.h>
#include <Xm/MessageB.h>
#include <Xm/Protocols.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/SeparatoG.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "charts/patterns.h"
#include "chartwin/graph_menu.h"
#include "chartwin/graph_window.h"
#include "dialogs/dialog_fields.h"
#include "dialogs/editmenu.h"
#include "dialogs/filemenu.h"
#include "dialogs/formatmenu.h"
#include "dialogs/goalseekdialog.h"
#include "dialogs/helpbrowser.h"
#include "dialogs/helpmenu.h"
#include "dialogs/importdialog.h"
#include "dialogs/menus.h"
#include "dialogs/nrdialog.h"
#include "dialogs/opendialog.h"
#include "dialogs/prompts.h"
#include "fileio/file_probe.h"
#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/cell_size.h"
#include "model/cell_text.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/range_attr.h"
#include "model/settings.h"
#include "window/settings_reader.h"
#include "model/undo.h"
#include "model/wb_options.h"
#include "output/print_dialogs.h"
#include "window/cutpaste.h"
#include "window/edit.h"
#include "window/fileopen.h"
#include "window/headers.h"
#include "window/main.h"
#include "window/message_line.h"
#include "window/motif-util.h"
#include "window/overlay_editor.h"
#include "window/paint.h"
#include "window/repaint.h"
#include "window/scroll.h"
#include "window/selection.h"
#include "window/toolbar.h"
#include "window/view.h"
#include "window/zoom_paint.h"
#include "window/xcolor.h"
#include "window/xfonts.h"

WorkbookWindow* window_table[MAX_WINDOWS];

const char edit_line_translations[] =
    "<Key>osfUp:\t\tactivate()\n\t\t <Key>osfDown:  \tactivate()\n\t\t <Key>osfRight: \tactivate()\n"
    "\t\t <Key>osfLeft:  \tactivate()\n\t\t <Key>osfActivate:\tactivate()\n\t\t <Key>osfCancel:\tactivate()\n"
    "\t\t <Key>F4:\t\tactivate()\n\t\t <Key>Return:\tactivate()\n"
    "\t\t <Key>Tab:\t\tactivate()\n\t\t <Key>ISO_Left_Tab:\tactivate()";

namespace {

int g_window_count = 0;

// ---- pictures ----

// The window manager's icon: a small sheet with a header row and column,
// grid lines and one filled cell.
constexpr int ICON_SIZE = 48;
const unsigned char window_icon_bits[] = {
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x07, 0x40, 0x00, 0x04, 0xc0,
    0xff, 0x07, 0x40, 0x00, 0x04, 0xc0, 0xff, 0x07, 0x40, 0x00, 0x04, 0xc0,
    0xff, 0x07, 0x40, 0x00, 0x04, 0xc0, 0xff, 0x07, 0x40, 0x00, 0x04, 0xc0,
    0xff, 0x07, 0x40, 0x00, 0x04, 0xc0, 0xff, 0x07, 0x40, 0x00, 0x04, 0xc0,
    0xff, 0x07, 0x40, 0x00, 0x04, 0xc0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0x07, 0xc0, 0xff, 0x05, 0xc0, 0xff, 0x07, 0xc0, 0xff, 0x05, 0xc0,
    0xff, 0x07, 0xc0, 0xff, 0x05, 0xc0, 0xff, 0x07, 0xc0, 0xff, 0x05, 0xc0,
    0xff, 0x07, 0xc0, 0xff, 0x05, 0xc0, 0xff, 0x07, 0xc0, 0xff, 0x05, 0xc0,
    0xff, 0x07, 0xc0, 0xff, 0x05, 0xc0, 0xff, 0x07, 0x40, 0x00, 0x04, 0xc0,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x07, 0x40, 0x00, 0x04, 0xc0,
    0xff, 0x07, 0x40, 0x00, 0x04, 0xc0, 0xff, 0x07, 0x40, 0x00, 0x04, 0xc0,
    0xff, 0x07, 0x40, 0x00, 0x04, 0xc0, 0xff, 0x07, 0x40, 0x00, 0x04, 0xc0,
    0xff, 0x07, 0x40, 0x00, 0x04, 0xc0, 0xff, 0x07, 0x40, 0x00, 0x04, 0xc0,
    0xff, 0x07, 0x40, 0x00, 0x04, 0xc0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0x07, 0x40, 0x00, 0x04, 0xc0, 0xff, 0x07, 0x40, 0x00, 0x04, 0xc0,
    0xff, 0x07, 0x40, 0x00, 0x04, 0xc0, 0xff, 0x07, 0x40, 0x00, 0x04, 0xc0,
    0xff, 0x07, 0x40, 0x00, 0x04, 0xc0, 0xff, 0x07, 0x40, 0x00, 0x04, 0xc0,
    0xff, 0x07, 0x40, 0x00, 0x04, 0xc0, 0xff, 0x07, 0x40, 0x00, 0x04, 0xc0,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
};
static_assert(sizeof window_icon_bits == ICON_SIZE * ICON_SIZE / 8, "the icon is 48 by 48 bits");

// The edit line's buttons: a red cross (cancel), a green tick (accept), and
// a grey ring that both show while no entry is under way.
const char* const cancel_icon_xpm[] = {
    "22 22 3 1",
    ". c None",
    "r c #e02020",
    "d c #800000",
    "......................",
    "......................",
    "......................",
    "....dd..........dd....",
    "...drrd........drrd...",
    "...drrrd......drrrd...",
    "....drrrd....drrrd....",
    ".....drrrd..drrrd.....",
    "......drrrddrrrd......",
    ".......drrrrrrd.......",
    "........drrrrd........",
    "........drrrrd........",
    ".......drrrrrrd.......",
    "......drrrddrrrd......",
    ".....drrrd..drrrd.....",
    "....drrrd....drrrd....",
    "...drrrd......drrrd...",
    "...drrd........drrd...",
    "....dd..........dd....",
    "......................",
    "......................",
    "......................",
};
const char* const accept_icon_xpm[] = {
    "22 22 3 1",
    ". c None",
    "g c #20b020",
    "d c #006000",
    "......................",
    "......................",
    "......................",
    ".................dd...",
    "................dggd..",
    "...............dgggd..",
    "..............dgggd...",
    ".............dggggd...",
    ".............dgggd....",
    "...dd.......dgggd.....",
    "..dggd.....dgggd......",
    "..dgggd...dggggd......",
    "..dggggd.dggggd.......",
    "...dggggddgggd........",
    "....dgggggggd.........",
    ".....dgggggd..........",
    "......dggggd..........",
    ".......dggd...........",
    "........dd............",
    "......................",
    "......................",
    "......................",
};
const char* const edit_insensitive_icon_xpm[] = {
    "22 22 2 1",
    ". c None",
    "s c #a0a0a0",
    "......................",
    "......................",
    "......................",
    ".......ssssssss.......",
    "......ssssssssss......",
    ".....sss......sss.....",
    "....ss..........ss....",
    "...sss..........sss...",
    "...ss............ss...",
    "...ss............ss...",
    "...ss............ss...",
    "...ss............ss...",
    "...ss............ss...",
    "...ss............ss...",
    "...sss..........sss...",
    "....ss..........ss....",
    ".....sss......sss.....",
    "......ssssssssss......",
    ".......ssssssss.......",
    "......................",
    "......................",
    "......................",
};

ToolbarIcon g_cancel_icon = {cancel_icon_xpm, 0, 0, 0, 0, 0};
ToolbarIcon g_accept_icon = {accept_icon_xpm, 0, 0, 0, 0, 0};
ToolbarIcon g_edit_insensitive_icon = {edit_insensitive_icon_xpm, 0, 0, 0, 0, 0};



// Middle-button translations of the range fields of dialogs; %d is the
// window's slot in the window table. The fields keep them for their life,
// while the window's workbook changes with File New and every open: the
// actions take the cell or selection of the workbook the window holds when
// the button is released.
const char replace_range_translation_format[] =
    "~Shift ~Meta ~Alt<Btn2Up>: replace_range(%d)\n\t ~Shift ~Meta ~Alt<Btn2Down>: grab-focus()";
const char paste_range_translation_format[] =
    "~Shift ~Meta ~Alt<Btn2Up>:\tpaste_range(%d)\n\t ~Shift ~Meta ~Alt<Btn2Down>: grab-focus()";

XtActionsRec range_actions[] = {
    {const_cast<char*>("replace_range"), replace_range},
    {const_cast<char*>("paste_range"), paste_range},
};

// ---- helpers ----

void set_read_only(Arg* args, int* n) {
    XtSetArg(args[*n], XmNeditable, False), ++*n;
    XtSetArg(args[*n], XmNcursorPositionVisible, False), ++*n;
    XtSetArg(args[*n], XmNtraversalOn, False), ++*n;
}

void manage_if(Widget widget, int on) {
    if (!widget) return;
    if (on)
        XtManageChild(widget);
    else
        XtUnmanageChild(widget);
}

// Hangs the widget's top under another widget, or at the form's top for none.
void attach_top(Widget widget, Widget above) {
    if (!widget) return;
    if (above)
        XtVaSetValues(widget, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, above, nullptr);
    else
        XtVaSetValues(widget, XmNtopAttachment, XmATTACH_FORM, nullptr);
}

// The widget whose bottom the edit line hangs from: the tool bar while it
// is shown, else none (the form's top).
Widget edit_line_anchor(const WorkbookWindow* window) { return window->toolbarOn ? window->toolBarRC : nullptr; }

// The pattern of new sheet names with "%d" replaced by the number and "%%"
// by "%"; nothing else in it is a format. The buffer holds size bytes.
void format_sheet_name(const char* pattern, int number, char* buffer, size_t size) {
    expand_template(buffer, size, pattern, nullptr, number);
}

int clamp_int(int value, int low, int high) { return value < low ? low : value > high ? high : value; }
int max_int(int a, int b) { return a > b ? a : b; }

void font_metrics(XFontStruct* font, int* zero_width, int* line_height, int* ascent) {
    *zero_width = font ? XTextWidth(font, "0", 1) : 0;
    *line_height = font ? font->ascent + font->descent : 0;
    if (ascent) *ascent = font ? font->ascent : 0;
}

// ---- widget tree ----

// The main window's own widgets in mainForm: the tool bar area, the edit
// line with the cell address and its two buttons, the separator under it,
// the message line and the three hidden buttons whose resources colour the
// row and column headers. The first view goes between the separator and
// the message line.
void build_widget_tree(WorkbookWindow* window, const Workbook* book) {
    const Settings* settings = settings_record();
    Arg args[16];
    int n = 0;

    // The main window keeps keyboard traversal: with it off, nothing inside
    // could take the toolkit's keyboard focus (the menu bar would keep a
    // pulldown's title raised after it closed, and the focus would not stay
    // with a cell entry across a tool bar menu). Its parts that are for the
    // pointer switch traversal off themselves.
    window->mainWindow = XmCreateMainWindow(window->shell, const_cast<char*>("mainWindow"), nullptr, 0);
    set_widget_help_text(window->mainWindow, window, settings->tipUnknownLabel);
    XtManageChild(window->mainWindow);
    window->mainForm = XmCreateForm(window->mainWindow, const_cast<char*>("mainForm"), nullptr, 0);
    XtManageChild(window->mainForm);
    window->menuBar = XmCreateMenuBar(window->mainWindow, const_cast<char*>("menuBar"), nullptr, 0);
    set_widget_help_text(window->menuBar, window, settings->tipMenuBarLabel);
    XtManageChild(window->menuBar);
    XmMainWindowSetAreas(window->mainWindow, window->menuBar, nullptr, nullptr, nullptr, window->mainForm);

    n = 0;
    XtSetArg(args[n], XmNtopAttachment, XmATTACH_FORM), ++n;
    XtSetArg(args[n], XmNleftAttachment, XmATTACH_FORM), ++n;
    XtSetArg(args[n], XmNrightAttachment, XmATTACH_FORM), ++n;
    XtSetArg(args[n], XmNorientation, XmHORIZONTAL), ++n;
    XtSetArg(args[n], XmNtraversalOn, False), ++n;
    window->toolBarRC = XmCreateRowColumn(window->mainForm, const_cast<char*>("toolBarRC"), args, n);
    set_widget_help_text(window->toolBarRC, window, settings->tipToolBarLabel);
    manage_if(window->toolBarRC, window->toolbarOn);

    Widget anchor = edit_line_anchor(window);
    n = 0;
    XtSetArg(args[n], XmNtopAttachment, anchor ? XmATTACH_WIDGET : XmATTACH_FORM), ++n;
    XtSetArg(args[n], XmNtopWidget, anchor), ++n;
    XtSetArg(args[n], XmNleftAttachment, XmATTACH_FORM), ++n;
    XtSetArg(args[n], XmNcolumns, book->row_number_digits + 4), ++n;
    set_read_only(args, &n);
    window->cellAddress = XmCreateTextField(window->mainForm, const_cast<char*>("cellAddress"), args, n);
    set_widget_help_text(window->cellAddress, window, settings->tipCellAddressLabel);
    manage_if(window->cellAddress, window->editLineOn);

    n = 0;
    XtSetArg(args[n], XmNtopAttachment, XmATTACH_WIDGET), ++n;
    XtSetArg(args[n], XmNtopWidget, window->cellAddress), ++n;
    XtSetArg(args[n], XmNleftAttachment, XmATTACH_FORM), ++n;
    XtSetArg(args[n], XmNrightAttachment, XmATTACH_FORM), ++n;
    window->sep1 = XmCreateSeparatorGadget(window->mainForm, const_cast<char*>("sep1"), args, n);
    XtManageChild(window->sep1);

    // The two buttons stand between the cell address and the edit text.
    Widget before = window->cellAddress;
    Widget* buttons[] = {&window->cancelB, &window->acceptB};
    const char* names[] = {"cancelB", "acceptB"};
    ToolbarIcon* icons[] = {&g_cancel_icon, &g_accept_icon};
    XtCallbackProc callbacks[] = {cancel_button_callback, accept_button_callback};
    const char* tips[] = {settings->tipEditCancelLabel, settings->tipEditOkLabel};
    for (int i = 0; i < 2; ++i) {
        Widget button = create_toolbar_button(window->mainForm, names[i], icons[i], &g_edit_insensitive_icon,
                                              callbacks[i], window, tips[i]);
        XtVaSetValues(button, XmNtopAttachment, anchor ? XmATTACH_WIDGET : XmATTACH_FORM, XmNtopWidget, anchor,
                      XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, before, XmNbottomAttachment,
                      XmATTACH_WIDGET, XmNbottomWidget, window->sep1, nullptr);
        manage_if(button, window->editLineOn);
        *buttons[i] = button;
        before = button;
    }

    n = 0;
    XtSetArg(args[n], XmNtopAttachment, anchor ? XmATTACH_WIDGET : XmATTACH_FORM), ++n;
    XtSetArg(args[n], XmNtopWidget, anchor), ++n;
    XtSetArg(args[n], XmNleftAttachment, XmATTACH_WIDGET), ++n;
    XtSetArg(args[n], XmNleftWidget, window->acceptB), ++n;
    XtSetArg(args[n], XmNrightAttachment, XmATTACH_FORM), ++n;
    XtSetArg(args[n], XmNbottomAttachment, XmATTACH_WIDGET), ++n;
    XtSetArg(args[n], XmNbottomWidget, window->sep1), ++n;
    XtSetArg(args[n], XmNmaxLength, 4095), ++n;
    XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT), ++n;
    XtSetArg(args[n], XmNrows, 1), ++n;
    set_read_only(args, &n);
    window->editText = XmCreateText(window->mainForm, const_cast<char*>("editText"), args, n);
    XtAddCallback(window->editText, XmNactivateCallback, edit_field_activate, window);
    set_widget_help_text(window->editText, window, settings->tipEditLineLabel);
    XtOverrideTranslations(window->editText, XtParseTranslationTable(edit_line_translations));
    manage_if(window->editText, window->editLineOn);

    n = 0;
    XtSetArg(args[n], XmNleftAttachment, XmATTACH_FORM), ++n;
    XtSetArg(args[n], XmNrightAttachment, XmATTACH_FORM), ++n;
    XtSetArg(args[n], XmNbottomAttachment, XmATTACH_FORM), ++n;
    set_read_only(args, &n);
    window->messageText = XmCreateTextField(window->mainForm, const_cast<char*>("messageText"), args, n);
    set_widget_help_text(window->messageText, window, settings->tipMessageLineLabel);
    prepare_message_line(window);
    manage_if(window->messageText, window->messageLineOn);

    // Never managed: only their colours are used.
    window->borderButton = XmCreatePushButton(window->mainForm, const_cast<char*>("borderButton"), nullptr, 0);
    window->highlightButton = XmCreatePushButton(window->mainForm, const_cast<char*>("highlightButton"), nullptr, 0);
    window->titleButton = XmCreatePushButton(window->mainForm, const_cast<char*>("titleButton"), nullptr, 0);
}

void create_message_dialog(WorkbookWindow* window) {
    window->messageDialog = XmCreateMessageDialog(window->shell, const_cast<char*>("messageDialog"), nullptr, 0);
    // Only the Cancel button closes it.
    XtUnmanageChild(XmMessageBoxGetChild(window->messageDialog, XmDIALOG_OK_BUTTON));
    XtUnmanageChild(XmMessageBoxGetChild(window->messageDialog, XmDIALOG_HELP_BUTTON));
}

void build_menus(WorkbookWindow* window) {
    if (settings_record()->menuActive) {
        window->file_menu = build_file_menu(window);
        window->edit_menu = build_edit_menu(window);
        window->search_menu = build_search_menu(window);
        window->view_menu = build_view_menu(window);
        window->format_menu = build_format_menu(window);
        window->tools_menu = build_tools_menu(window);
        window->options_menu = build_options_menu(window);
        window->graph_menu = create_graph_menu(window);
        window->menu_bar_built = 1;
    }
    window->help_menu = build_help_menu(window);
}

// The colours of the header GcSets come from the hidden buttons' resources,
// their font is the header font; the GCs themselves are made on the first
// view's drawing areas.
void read_header_colors(WorkbookWindow* window) {
    read_widget_colors(&window->border_gcs, window->borderButton);
    read_widget_colors(&window->highlight_gcs, window->highlightButton);
    read_widget_colors(&window->title_gcs, window->titleButton);
    int size = 0;
    default_font_size(window->workbook, &size);
    XFontStruct* header_font = load_font(3, 2, size > 0 ? size : settings_record()->cellFontSize);
    window->border_gcs.font = header_font;
    window->highlight_gcs.font = header_font;
    window->title_gcs.font = header_font;
}

// The GCs of the four sets on the main view's drawing areas: the border set
// on the column strip, the title set on the title-column strip, the data
// set (with the border set's font and the cursor and selection GCs) on the
// data area, the highlight set on the row strip.
void create_window_gcs(WorkbookWindow* window) {
    SheetView* view = window->views[0];
    if (!view) return;
    read_widget_colors(&window->data_gcs, view->main_pane.widget);
    window->data_gcs.font = window->border_gcs.font;
    create_gc_set(&window->border_gcs, view->column_buttons);
    create_gc_set(&window->title_gcs, view->title_column_buttons);
    create_gc_set(&window->data_gcs, view->main_pane.widget);
    create_cursor_gcs(window, &window->data_gcs, view->main_pane.widget);
    create_gc_set(&window->highlight_gcs, view->row_buttons);
}

void free_window_gcs(WorkbookWindow* window, Display* display) {
    for (GcSet* set : {&window->border_gcs, &window->highlight_gcs, &window->data_gcs, &window->title_gcs}) {
        for (GC* gc : {&set->text_gc, &set->top_shadow_gc, &set->bottom_shadow_gc, &set->fill_gc, &set->highlight_gc,
                       &set->plain_gc, &set->grid_gc, &set->selection_gc, &set->cursor_gc}) {
            if (*gc) XFreeGC(display, *gc);
            *gc = nullptr;
        }
    }
}

// An undo step of kind 0: nothing to undo, and the cells that operations
// replace are no longer kept.
void record_no_undo_step(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    if (book) book->undo_recording = 0;
}

// The window of an action's first parameter, its slot in the window table;
// null for a slot without a window.
WorkbookWindow* action_window(String* parameters, Cardinal* count) {
    if (!parameters || !count || *count < 1 || !parameters[0]) return nullptr;
    char* end = nullptr;
    const long slot = strtol(parameters[0], &end, 10);
    if (end == parameters[0] || *end || slot < 0 || slot >= MAX_WINDOWS) return nullptr;
    return window_table[slot];
}

// The text a middle click puts into a range field: the selection's range,
// else the active view's cursor cell; absolute with Control held. The
// buffer holds size bytes.
void range_action_text(WorkbookWindow* window, XEvent* event, char* buffer, size_t size) {
    buffer[0] = '\0';
    unsigned state = 0;
    if (event && (event->type == ButtonPress || event->type == ButtonRelease)) state = event->xbutton.state;
    if (event && (event->type == KeyPress || event->type == KeyRelease)) state = event->xkey.state;
    bool control = (state & ControlMask) != 0;
    SheetView* view = window->active_view;
    int sheet = view ? view->sheet : window->edit_sheet;
    if (window->selection_active) {
        RangeRef range = window->selection;
        if (control) {
            range.sheet1 |= RANGE_ABS_MARKS;
            range.sheet2 |= RANGE_ABS_MARKS;
        }
        const char* text = range_text(window->workbook, range, sheet);
        snprintf(buffer, size, "%s", text ? text : "");
        return;
    }
    int row = view ? view->cursor_row : 1;
    int column = view ? view->cursor_column : 0;
    const char* letters = column_letters(column);
    snprintf(buffer, size, control ? "$%s$%d" : "%s%d", letters ? letters : "", row);
}

}  // namespace

// ---- window table ----

int register_window(WorkbookWindow* window) {
    install_window_view_services();
    for (int slot = 0; slot < MAX_WINDOWS; ++slot) {
        if (!window_table[slot]) {
            window_table[slot] = window;
            window->slot = slot;
            ++g_window_count;
            return slot;
        }
    }
    report_error(window->workbook, 50, REPORT_DIALOG, "", MAX_FORMS_ERROR, "");
    return -1;
}

void unregister_window(int slot) {
    if (slot < 0 || slot >= MAX_WINDOWS || !window_table[slot]) return;
    window_table[slot] = nullptr;
    --g_window_count;
}

int window_count() { return g_window_count; }

WorkbookWindow* window_by_workbook(int workbook) {
    for (WorkbookWindow* window : window_table)
        if (window && window->workbook == workbook) return window;
    return nullptr;
}

void title_workbook_windows(WorkbookWindow* window, const char* shown) {
    if (!window) return;
    for (int n = 0; n < MAX_VIEWS; ++n) {
        Widget shell = n == 0 ? window->shell : window->views[n] ? window->views[n]->shell : nullptr;
        if (!shell) continue;
        if (shown) set_shell_title_to_path(shell, shown);
        else if (window->file_name) set_shell_title_to_path(shell, window->file_name);
        else set_shell_title(shell, message_text(UNTITLED_MSG));
    }
}

WorkbookWindow* window_of_widget(Widget widget) {
    while (widget && !XtIsShell(widget)) widget = XtParent(widget);
    if (!widget) return nullptr;
    for (WorkbookWindow* window : window_table)
        if (window && window->shell == widget) return window;
    return nullptr;
}

// ---- creation ----

WorkbookWindow* create_workbook_window(const char* path, int start_sheet, const char* class_name) {
    Widget top = top_level_shell();
    if (!top) return nullptr;
    Display* display = XtDisplay(top);
    manage_dialog_focus(display);
    const Settings* settings = settings_record();

    // 1. The record, its slot, a new workbook, the fill patterns.
    auto* window = static_cast<WorkbookWindow*>(QLcalloc(1, sizeof(WorkbookWindow)));
    if (register_window(window) < 0) {
        QLfree(window);
        return nullptr;
    }
    window->workbook = create_workbook();
    Workbook* book = workbook_by_number(window->workbook);
    if (!book) {
        report_error(0, 50, REPORT_STDERR, "", MAX_FORMS_ERROR, "");
        unregister_window(window->slot);
        QLfree(window);
        return nullptr;
    }
    create_pattern_bitmaps(display);

    // 2. Defaults, file format, display switches.
    apply_settings_to_workbook(window);
    memset(window->note_popup, 0, sizeof window->note_popup);
    window->file_format = FORMAT_NATIVE;
    window->menuOn = settings->menuOn;
    window->toolbarOn = settings->toolbarOn;
    window->editLineOn = settings->editLineOn;
    window->rowColButtonsOn = settings->rowColButtonsOn;
    window->tabsOn = settings->tabsOn;
    window->messageLineOn = settings->messageLineOn;

    // 3. The format of the file to open.
    if (path) {
        int bits = file_type_of_name(path);
        if (!bits) bits = probe_file(path, 0x3F8);
        int code = format_code_for_file(bits);
        if (code >= 0) window->file_format = code;
    }

    // 4. Help file.
    window->help_file = settings->helpFile;

    // 5. The middle-button actions of range fields.
    XtAppAddActions(XtWidgetToApplicationContext(top), range_actions, XtNumber(range_actions));
    char translations[256];
    snprintf(translations, sizeof translations, replace_range_translation_format, window->slot);
    window->replace_range_translations = XtParseTranslationTable(translations);
    snprintf(translations, sizeof translations, paste_range_translation_format, window->slot);
    window->paste_range_translations = XtParseTranslationTable(translations);

    // 6. Icon.
    window->icon_pixmap = XCreateBitmapFromData(display, DefaultRootWindow(display),
                                                reinterpret_cast<const char*>(window_icon_bits), ICON_SIZE, ICON_SIZE);

    // 7. The shell; the window manager's close asks before anything is lost.
    Arg args[8];
    int n = 0;
    XtSetArg(args[n], XmNiconPixmap, window->icon_pixmap), ++n;
    XtSetArg(args[n], XmNx, settings->position[0]), ++n;
    XtSetArg(args[n], XmNy, settings->position[1]), ++n;
    XtSetArg(args[n], XmNdeleteResponse, XmDO_NOTHING), ++n;
    XtSetArg(args[n], XmNallowShellResize, True), ++n;
    window->shell = XtAppCreateShell(nullptr, class_name, applicationShellWidgetClass, display, args, n);
    Atom delete_window = XmInternAtom(display, const_cast<char*>("WM_DELETE_WINDOW"), False);
    XmAddWMProtocolCallback(window->shell, delete_window, quit_callback, window);

    // 8-14. Main window, menu bar, tool bar area, edit line, message line.
    build_widget_tree(window, book);

    // 15. The first view.
    for (SheetView*& view : window->views) view = nullptr;
    open_view(window, 0, 100, 1, 1, 0, settings->rows, settings->columns - 1, 0, 0, -1, -1, 1, 0, 0);
    // Without a view, the message line stands right under the separator.
    if (!window->views[0]) attach_top(window->messageText, window->sep1);

    // 16-18. Message dialog, tool bar, menus.
    create_message_dialog(window);
    build_toolbar(window);
    build_menus(window);

    // 19. Dialogs that exist from the start; graph windows and pixmaps come later.
    for (void*& dialog : window->dialogs) dialog = nullptr;
    window->dialogs[DIALOG_PRINTER_OPTIONS] = create_printer_options_dialog(window);
    create_named_range_dialog(window);
    for (GraphWindow*& graph : window->graph_editors) graph = nullptr;
    for (GraphWindow*& graph : window->graph_viewers) graph = nullptr;
    for (Pixmap& pixmap : window->graph_pixmaps) pixmap = 0;

    // 20-22. On the screen.
    XtRealizeWidget(window->shell);
    realize_view_drawables(window->views[0]);
    if (widget_depth(window->shell) <= 2) window->monochrome = 1;
    set_sensitive(window->cancelB, 0);
    set_sensitive(window->acceptB, 0);
    read_header_colors(window);
    create_window_gcs(window);
    // View 0 is the active view, its cursor drawn with the GCs just made.
    make_view_active(window->views[0]);

    // 23. Ready for entries, nothing selected, no file yet.
    window->entry_mode = ENTRY_READY;
    window->pending_file_action = PENDING_SAVE;
    window->edit_sheet = 1;
    window->selection_active = 0;
    window->file_name = nullptr;

    // The display switches lay the window out before a file is read into
    // it, so that the file's view is fitted to the finished window as File
    // > Open fits it: laid out again after it, a zoomed view or one with
    // locked titles came out otherwise than the file asks.
    apply_display_options(window->workbook, -1, 1);
    // The rows and columns the settings ask for may not fit a small screen.
    fit_view_to_screen(window->views[0]);

    // 24. The file named on the command line. The window is "Untitled"
    // until a file is read (whole, or in part up to a record it refuses),
    // which gives it its name: a file refused leaves the title as it is.
    title_workbook_windows(window);
    if (path) {
        if (window->file_format == FORMAT_XLS && start_sheet == -1 &&
            (probe_file(path, FILE_XLS | FILE_XLS_MULTI_SHEET) & FILE_XLS_MULTI_SHEET))
            open_sheet_select_dialog(window, path);
        else
            open_file_in_window(window, path, window->file_format == FORMAT_XLS ? start_sheet : 0);
    }

    // 25-26.
    if (window->menu_bar_built) copy_undo_labels(window);
    record_no_undo_step(window->workbook);
    book = workbook_by_number(window->workbook);
    if (book) book->modified = 0;
    return window;
}

void destroy_workbook_window(WorkbookWindow* window) {
    if (!window) return;
    // PRIMARY must not name a window that is gone.
    if (cell_selection_owner() == window) disown_cell_selection();
    for (int n = 1; n < MAX_VIEWS; ++n) close_view(window->views[n]);
    hide_tool_tip(window);
    hide_note_popup(window);
    free_overlay_editor(window);
    // The graph windows are top-level shells of their own.
    destroy_graph_windows(window);
    destroy_help_dialog(static_cast<HelpBrowser*>(window->dialogs[DIALOG_HELP]));
    window->dialogs[DIALOG_HELP] = nullptr;
    Display* display = top_level_shell() ? XtDisplay(top_level_shell()) : nullptr;
    if (display) free_zoom_scratch(window);
    if (display) free_window_gcs(window, display);
    // The main view's buffers go before its window does.
    if (window->views[0]) free_pane_buffers(&window->views[0]->main_pane);
    if (window->shell) {
        if (XtIsRealized(window->shell)) XtUnrealizeWidget(window->shell);
        XtDestroyWidget(window->shell);
    }
    free_view_record(window->views[0]);
    window->views[0] = nullptr;
    if (display) {
        for (Pixmap pixmap : window->graph_pixmaps)
            if (pixmap) XFreePixmap(display, pixmap);
        if (window->icon_pixmap) XFreePixmap(display, window->icon_pixmap);
    }
    free_print_dialog_records(window);
    free_goal_seek_dialog(window);
    free_named_range_dialog(window);
    free_prompt_dialogs(window);
    void* menus[] = {window->file_menu,    window->edit_menu,  window->search_menu,
                     window->format_menu,  window->tools_menu, window->view_menu,
                     window->options_menu, window->graph_menu, window->help_menu};
    for (void* menu : menus) QLfree(menu);
    QLfree(window->toolbar);
    QLfree(window->file_name);
    unregister_window(window->slot);
    QLfree(window);
}

// ---- File New ----

namespace {

// File New, or a workbook read from a file: the window's old workbook goes
// and the new one (adopted, or a fresh one for 0) takes its place.
void replace_window_workbook(WorkbookWindow* window, int adopted) {
    if (!window) return;
    const Settings* settings = settings_record();

    // 1. No entry, no selection, no extra views; the overlay editor lets go
    // of the old workbook's overlays before they are freed. An entry typed
    // or a copy waiting for its destination belongs to the old workbook: it
    // ends here, so the edit line and the menus are the new workbook's.
    close_overlay_editor(window);
    if (window->entry_mode != ENTRY_READY) cancel_cell_entry(window);
    clear_selection(window);
    for (int n = 1; n < MAX_VIEWS; ++n) close_view(window->views[n]);

    // 2. Untitled.
    QLfree(window->file_name);
    window->file_name = nullptr;
    title_workbook_windows(window);
    window->edit_view = nullptr;

    // 3. One sheet left, named by the pattern; the tabs follow.
    char sheet_name[SHEET_NAME_BUFFER_SIZE];
    format_sheet_name(settings->sheetName, 1, sheet_name, sizeof sheet_name);
    Workbook* old_book = workbook_by_number(window->workbook);
    if (old_book) {
        int old_count = old_book->sheet_count;
        for (int sheet = 2; sheet <= old_count; ++sheet) free_sheet_record(window->workbook, sheet);
        if (old_count > 1) {
            old_book->sheet_count = 1;
            delete_view_sheet_states(window->workbook, 2, old_count - 1);
            update_sheet_tabs(window->workbook, 2, -(old_count - 1));
        }
        set_sheet_name(window->workbook, 1, sheet_name);
    }

    // 4. The main view without titles, at full size.
    if (SheetView* main_view = window->views[0]) {
        if (main_view->titles_locked) unlock_titles(main_view);
        set_view_zoom(main_view, 100);
    }

    // 5. A new workbook that keeps the old one's watchers.
    WatchedRange* watched = old_book ? old_book->watched_ranges : nullptr;
    if (old_book) old_book->watched_ranges = nullptr;
    free_workbook(window->workbook);
    window->workbook = adopted ? adopted : create_workbook();
    Workbook* book = workbook_by_number(window->workbook);
    if (book) {
        book->watched_ranges = watched;
        // Whatever the naming mode, the one sheet is named by the pattern.
        if (!adopted) set_sheet_name(window->workbook, 1, sheet_name);
    }

    // 6. Graph windows and the pictures of chart cells belong to the old workbook.
    close_all_graph_windows(window);
    Display* display = XtDisplay(window->shell);
    for (int graph = 1; graph < GRAPH_PIXMAP_COUNT; ++graph) {
        if (window->graph_pixmaps[graph]) XFreePixmap(display, window->graph_pixmaps[graph]);
        window->graph_pixmaps[graph] = 0;
        window->graph_size_untold[graph] = 0;
    }

    // 7. Every dialog hidden.
    for (void* record : window->dialogs) {
        Widget dialog = record ? *static_cast<Widget*>(record) : nullptr;
        if (dialog && XtIsManaged(dialog)) XtUnmanageChild(dialog);
    }
    hide_prompt_dialogs(window);
    if (window->dialogs[DIALOG_GRAPH_SELECT] && window->graph_menu && window->graph_menu->cascade)
        XtSetSensitive(window->graph_menu->cascade, True);
    hide_note_popup(window);
    if (window->messageDialog) XtUnmanageChild(window->messageDialog);

    // 8. The settings' defaults; an adopted workbook has its own, and the
    // views get the tabs and states of its sheets.
    if (adopted) {
        derive_window_metrics(window);
    } else {
        apply_settings_to_workbook(window);
    }
    apply_default_font(window);
    if (book && book->sheet_count > 1) {
        insert_view_sheet_states(window->workbook, 2, book->sheet_count - 1);
        update_sheet_tabs(window->workbook, 2, book->sheet_count - 1);
    }
    update_sheet_tabs(window->workbook, 1, 0);
    window->edit_sheet = 1;
    go_home(window->views[0]);

    // 9. The Edit menu's Undo names the new workbook's last step: none,
    // nothing of the replaced workbook is left to undo.
    if (window->menu_bar_built) copy_undo_labels(window);
    record_no_undo_step(window->workbook);
    const int undo_kind = top_undo_kind(window->workbook);
    set_undo_label(window->workbook, undo_kind, undo_kind != UNDO_NONE);
    if (!adopted) select_printer(window->workbook, "");
    set_message_line(window, "");
    if (book) book->modified = 0;
}

}  // namespace

void reset_window_workbook(WorkbookWindow* window) { replace_window_workbook(window, 0); }

void adopt_window_workbook(WorkbookWindow* window, int workbook) { replace_window_workbook(window, workbook); }

// ---- settings and metrics ----

void apply_settings_to_workbook(WorkbookWindow* window) {
    if (window) apply_settings_to_book(window, window->workbook);
}

void apply_settings_to_book(WorkbookWindow* window, int w) {
    if (!window) return;
    window->repaint_suppressed = 0;
    copy_settings_to_book(w);
    derive_window_metrics(window);
    set_default_column_width(w, pixels_to_column_width(window, window->default_column_pixels));
    set_default_row_height(w, pixels_to_row_height(window, window->default_row_pixels));
}

void copy_settings_to_book(int w) { apply_settings_defaults(w); }

void derive_window_metrics(WorkbookWindow* window) {
    const Settings* s = settings_record();
    window->palette_color_count = clamp_int(s->DialogColors, 2, 63);
    fill_window_palette(window);
    // The window's metrics from the default cell font.
    XFontStruct* font = load_font(s->cellFontFamily, s->cellFontStyle, s->cellFontSize);
    window->last_font = -1;
    window->in_cell_editing = s->inCellEditOn;
    window->window_auto_resize = s->windowAutoResize;
    int ascent = 0;
    font_metrics(font, &window->zero_width, &window->line_height, &ascent);
    window->default_column_pixels = window->zero_width * s->columnWidth / 100 + 4;
    window->min_row_pixels = 6;
    window->default_row_pixels = window->line_height * s->rowHeight / 100 + 7;
    window->baseline_offset = ascent + 3;
    font_metrics(load_font(1, 1, 3), &window->header_zero_width, &window->header_line_height, nullptr);
    load_undo_labels();
}

void apply_default_font(WorkbookWindow* window) {
    if (!window) return;
    const int w = window->workbook;
    int family = 0, style = 0, size = 0;
    default_font_family(w, &family);
    default_font_style(w, &style);
    default_font_size(w, &size);

    // 1-2. The cell font and the header font of the same size.
    XFontStruct* font = load_font(family, style, size);
    int ascent = 0;
    font_metrics(font, &window->zero_width, &window->line_height, &ascent);
    window->baseline_offset = ascent + 3;
    XFontStruct* header_font = load_font(3, 2, size);
    Display* display = window->shell ? XtDisplay(window->shell) : nullptr;
    for (GcSet* set : {&window->border_gcs, &window->title_gcs, &window->highlight_gcs}) {
        set->font = header_font;
        if (set->text_gc && header_font && display) XSetFont(display, set->text_gc, header_font->fid);
    }

    // 3-4.
    window->last_font = -1;
    window->min_row_pixels = 6;
    if (const Workbook* book = workbook_by_number(w)) {
        window->default_row_pixels = book->default_row_height * window->line_height / 100 + 1;
        window->default_column_pixels = book->default_column_width * window->zero_width / 100;

        // 5. The header strips of the views follow the font.
        for (int n = 0; n < MAX_VIEWS; ++n) {
            SheetView* view = window->views[n];
            if (!view) continue;
            if (window->rowColButtonsOn || n != 0) {
                view->row_header_width = window->zero_width * book->row_number_digits + 8;
                view->column_header_height = window->line_height + 6;
            } else {
                view->row_header_width = 0;
                view->column_header_height = 0;
            }
            relayout_view(view, 0);
        }
    }

    // 6.
    mark_all_spill_cells(w);
    update_spill_over(w);
    repaint_workbook(w);
}

void copy_undo_labels(WorkbookWindow* window) {
    if (!window || !window->edit_menu) return;
    const Settings* settings = settings_record();
    for (int kind = 0; kind < UNDO_KIND_COUNT; ++kind) window->edit_menu->undo_labels[kind] = settings->undoLabel[kind];
}

NumberLocale* workbook_locale(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    return book ? &book->number_locale : nullptr;
}

// ---- range actions ----

void replace_range(Widget widget, XEvent* event, String* parameters, Cardinal* count) {
    WorkbookWindow* window = action_window(parameters, count);
    if (!window) return;
    char text[512];
    range_action_text(window, event, text, sizeof text);
    if (XmIsTextField(widget)) {
        set_widget_text(widget, text);
        XmTextFieldSetInsertionPosition(widget, XmTextFieldGetLastPosition(widget));
    } else if (XmIsText(widget)) {
        set_widget_text(widget, text);
        XmTextSetInsertionPosition(widget, XmTextGetLastPosition(widget));
    }
}

void paste_range(Widget widget, XEvent* event, String* parameters, Cardinal* count) {
    WorkbookWindow* window = action_window(parameters, count);
    if (!window) return;
    char text[512];
    range_action_text(window, event, text, sizeof text);
    insert_text_at_cursor(widget, text);
}

// ---- relayout by the display switches ----

void relayout_main_widgets(WorkbookWindow* window) {
    if (!window || !window->mainForm) return;

    // The menu bar may change the shell's height, nothing else may.
    XtVaSetValues(window->shell, XmNallowShellResize, True, nullptr);
    manage_if(window->menuBar, window->menuOn);
    XtVaSetValues(window->shell, XmNallowShellResize, False, nullptr);

    attach_top(window->toolBarRC, nullptr);
    manage_if(window->toolBarRC, window->toolbarOn);

    Widget anchor = edit_line_anchor(window);
    for (Widget part : {window->cellAddress, window->cancelB, window->acceptB, window->editText}) {
        attach_top(part, anchor);
        manage_if(part, window->editLineOn);
    }
    attach_top(window->sep1, window->editLineOn ? window->cellAddress : anchor);
    XtManageChild(window->sep1);

    // Without a view, the message line stands right under the separator;
    // with one, the view's relayout shows or hides it once its own parts
    // no longer hang on it.
    if (!window->views[0]) {
        attach_top(window->messageText, window->sep1);
        manage_if(window->messageText, window->messageLineOn);
    }
}

void relayout_window(SheetView* view, int, int relayout) {
    if (!view || !view->window) return;
    WorkbookWindow* window = view->window;
    const Workbook* book = workbook_by_number(window->workbook);
    bool main_view = view->number == 0;
    if (main_view) relayout_main_widgets(window);
    // The message line comes before anything hangs on it, and goes after.
    if (main_view && window->messageLineOn) manage_if(window->messageText, 1);

    // Row and column buttons. The strips take their room from the data area
    // only when they come back, and give it back when they go: their pixels
    // are the screen's, the data area's extents unzoomed.
    const int zoom = view->zoom > 0 ? view->zoom : 100;
    Widget frames[] = {view->select_all_frame, view->title_column_buttons_frame, view->title_row_buttons_frame,
                       view->column_buttons_frame, view->row_buttons_frame};
    if (window->rowColButtonsOn) {
        if (view->row_header_width == 0 && view->column_header_height == 0) {
            view->row_header_width = window->zero_width * (book ? book->row_number_digits : 5) + 8;
            view->column_header_height = window->line_height + 6;
            view->data_width = max_int(view->data_width - view->row_header_width * 100 / zoom, 1);
            view->data_height = max_int(view->data_height - view->column_header_height * 100 / zoom, 1);
        }
        for (Widget frame : frames) manage_if(frame, 1);
        // The strips of the title panes show only while their titles are locked.
        manage_if(view->title_column_buttons_frame, view->title_columns_pane.in_use);
        manage_if(view->title_row_buttons_frame, view->title_rows_pane.in_use);
    } else {
        view->data_width += view->row_header_width * 100 / zoom;
        view->data_height += view->column_header_height * 100 / zoom;
        view->row_header_width = 0;
        view->column_header_height = 0;
        for (Widget frame : frames) manage_if(frame, 0);
    }
    view->main_pane.width = view->data_width;
    view->main_pane.height = view->data_height;
    view->title_rows_pane.width = view->data_width;
    view->title_columns_pane.height = view->data_height;
    // The title panes show while in use; the panes hang under the column
    // strip and right of the row strip, or at the edges without them.
    manage_if(view->corner_frame, view->corner_pane.in_use);
    manage_if(view->title_columns_frame, view->title_columns_pane.in_use);
    manage_if(view->title_rows_frame, view->title_rows_pane.in_use);
    attach_view_frames(view);

    // Sheet tabs, and the message line below them in the main view.
    Widget scroll_bars[] = {view->vertical_scroll_bar, view->horizontal_scroll_bar};
    Widget tab_parts[] = {view->tab_frame, view->tab_form, view->sheet_tabs, view->left_arrows_form,
                          view->right_arrows_form};
    auto attach_above = [](Widget widget, Widget below) {
        if (!widget) return;
        if (below)
            XtVaSetValues(widget, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, below, nullptr);
        else
            XtVaSetValues(widget, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    };
    bool message_line = main_view && window->messageLineOn;
    if (window->tabsOn) {
        if (main_view) attach_above(view->tab_frame, message_line ? window->messageText : nullptr);
        // Inside out, so that the strip never lays out its arrows in a frame
        // that has no room for them yet.
        for (int i = static_cast<int>(XtNumber(tab_parts)) - 1; i >= 0; --i) manage_if(tab_parts[i], 1);
        for (Widget bar : scroll_bars) attach_above(bar, view->tab_frame);
        manage_if(view->horizontal_scroll_bar, 1);
    } else {
        Widget below = message_line ? window->messageText : nullptr;
        for (Widget bar : scroll_bars) attach_above(bar, below);
        for (Widget part : tab_parts) manage_if(part, 0);
    }
    if (main_view && !window->messageLineOn) manage_if(window->messageText, 0);

    if (relayout) {
        update_view_size(view);
        relayout_view(view, 1);
    }
}

void apply_display_options(int workbook, int, int relayout) {
    WorkbookWindow* window = window_by_workbook(workbook);
    if (!window) return;
    if (!window->views[0]) relayout_main_widgets(window);
    for (SheetView* view : window->views)
        if (view) relayout_window(view, 0, relayout);
}

void update_view_size(SheetView* view) {
    Widget data_area = view ? view->main_pane.widget : nullptr;
    if (!data_area || !XtWindow(data_area)) return;
    Dimension width = 0, height = 0;
    XtVaGetValues(data_area, XmNwidth, &width, XmNheight, &height, nullptr);
    // The data area's pixels show the view's extents zoomed.
    const int zoom = view->zoom > 0 ? view->zoom : 100;
    view->data_width = max_int(unzoomed_extent(width, zoom), 1);
    view->data_height = max_int(unzoomed_extent(height, zoom), 1);
    view->main_pane.width = view->data_width;
    view->main_pane.height = view->data_height;
    view->title_rows_pane.width = view->data_width;
    view->title_columns_pane.height = view->data_height;
}

// ---- edit line callbacks ----

void cancel_button_callback(Widget, XtPointer client_data, XtPointer) {
    cancel_cell_entry(static_cast<WorkbookWindow*>(client_data));
}

void accept_button_callback(Widget, XtPointer client_data, XtPointer) {
    accept_cell_entry(static_cast<WorkbookWindow*>(client_data));
}

void edit_field_activate(Widget, XtPointer client_data, XtPointer call_data) {
    auto* reason = static_cast<XmAnyCallbackStruct*>(call_data);
    XEvent* event = reason ? reason->event : nullptr;
    XKeyEvent* key = event && (event->type == KeyPress || event->type == KeyRelease) ? &event->xkey : nullptr;
    edit_field_key(static_cast<WorkbookWindow*>(client_data), key);
}

void load_undo_labels() {
    static const char* const resources[UNDO_KIND_COUNT] = {
        "undoNoneLabel",     "undoEditLabel",   "undoMoveLabel",    "undoCopyLabel",     "undoClearLabel",
        "undoSheetInsLabel", "undoRowInsLabel", "undoColInsLabel",  "undoDelSheetLabel", "undoDelRowLabel",
        "undoDelColLabel",   "undoPasteLabel",  "undoExtractLabel", "undoSortLabel",     "undoGoalSeekLabel",
        "undoFormatLabel",
    };
    Widget top = top_level_shell();
    if (!top) return;
    // The labels are read again for every workbook the settings are applied
    // to. The Edit menus of open windows point at the texts, so a text is
    // replaced only when the resource changed, and the copies made are all
    // kept for the run.
    static auto* copies = new std::vector<char*>;
    Settings* settings = settings_record();
    for (int kind = 0; kind < UNDO_KIND_COUNT; ++kind) {
        const char* text = resource_value(XtDisplay(top), resources[kind], nullptr);
        if (!text || (settings->undoLabel[kind] && strcmp(settings->undoLabel[kind], text) == 0)) continue;
        settings->undoLabel[kind] = QLstrdup(text);
        copies->push_back(settings->undoLabel[kind]);
    }
}
