#include "window/widget_text.h"

#include <X11/StringDefs.h>
#include <Xm/DialogS.h>
#include <Xm/FileSB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/TransferP.h>

#include <clocale>
#include <cstring>
#include <unordered_map>

#include "chartwin/graph_window.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/text_encoding.h"
#include "window/mainform.h"

namespace {

// The main window whose graph window has this shell, or null.
WorkbookWindow* owner_of_graph_shell(Widget shell) {
    for (WorkbookWindow* window : window_table) {
        if (!window) continue;
        for (int i = 0; i < MAX_GRAPH_WINDOWS; ++i)
            for (const GraphWindow* graph : {window->graph_editors[i], window->graph_viewers[i]})
                if (graph && graph->shell == shell) return window;
    }
    return nullptr;
}

// The workbook of the main window that the widget belongs to: the first
// shell on its way up that is a main window's shell (dialogs are shells of
// their own under it) or one of its graph windows' shells; 0 when there is
// none.
int workbook_of_widget(Widget widget) {
    for (Widget w = widget; w; w = XtParent(w)) {
        if (!XtIsShell(w)) continue;
        if (WorkbookWindow* window = window_of_widget(w)) return window->workbook;
        if (WorkbookWindow* window = owner_of_graph_shell(w)) return window->workbook;
    }
    return 0;
}

bool in_file_selection_box(Widget widget) {
    for (Widget w = XtParent(widget); w; w = XtParent(w))
        if (XmIsFileSelectionBox(w)) return true;
    return false;
}

// A field of a dialog: its nearest shell is a dialog shell. The cell
// editors ("editText": the edit line, and a view's in-cell editor, which
// lies in a dialog shell for the extra views) are not dialog fields: cell
// entry has rules of its own.
bool is_dialog_field(Widget widget) {
    if (strcmp(XtName(widget), "editText") == 0) return false;
    Widget shell = XtParent(widget);
    while (shell && !XtIsShell(shell)) shell = XtParent(shell);
    return shell && XmIsDialogShell(shell);
}

// Motif counts, stores and draws a widget's text by the calling thread's
// character conversions, while a file is read or written in the "C"
// conventions (a save recalculates, which redraws the cursor's cell and so
// the edit line): every call that hands text to the toolkit or takes it
// back runs in the program's own locale.
class ToolkitLocale {
  public:
    ToolkitLocale() : previous_(uselocale(LC_GLOBAL_LOCALE)) {}
    ~ToolkitLocale() { uselocale(previous_); }
    ToolkitLocale(const ToolkitLocale&) = delete;
    ToolkitLocale& operator=(const ToolkitLocale&) = delete;

  private:
    locale_t previous_;
};

void watch_created_text_widget(Widget, XtPointer, XtPointer call_data) {
    auto* data = static_cast<XtCreateHookDataRec*>(call_data);
    if (!data || !data->widget || (data->type && strcmp(data->type, XtHcreate) != 0)) return;
    Widget widget = data->widget;
    if (!XmIsText(widget) && !XmIsTextField(widget)) return;
    if (in_file_selection_box(widget)) return;
    XtAddCallback(widget, XmNmodifyVerifyCallback, refuse_unmappable_text, nullptr);
}

// The dialog fields that a transfer is putting text into, with the number
// of such transfers under way. A paste of PRIMARY (the middle button), of
// CLIPBOARD (Shift+Insert) and a drop each call the field's destination
// callbacks first, then, when the owner's answer has arrived, change the
// text through the modify-verify callbacks without an event, as a text the
// program sets comes, and last the transfer's done procedures. Between the
// first and the last the field's changes are the pasted text.
std::unordered_map<Widget, int> fields_receiving;

void transfer_into_field_done(Widget widget, XtEnum, XmTransferDoneCallbackStruct*) {
    auto found = fields_receiving.find(widget);
    if (found != fields_receiving.end() && --found->second <= 0) fields_receiving.erase(found);
}

void transfer_into_field_begins(Widget widget, XtPointer, XtPointer call_data) {
    auto* destination = static_cast<XmDestinationCallbackStruct*>(call_data);
    if (!destination || !destination->transfer_id) return;
    ++fields_receiving[widget];
    XmeTransferAddDoneProc(destination->transfer_id, transfer_into_field_done);
}

void forget_field(Widget widget, XtPointer, XtPointer) { fields_receiving.erase(widget); }

bool receiving_transfer(Widget widget) { return fields_receiving.count(widget) != 0; }

void watch_created_dialog_field(Widget, XtPointer, XtPointer call_data) {
    auto* data = static_cast<XtCreateHookDataRec*>(call_data);
    if (!data || !data->widget || (data->type && strcmp(data->type, XtHcreate) != 0)) return;
    Widget widget = data->widget;
    if (!(XmIsText(widget) || XmIsTextField(widget)) || !is_dialog_field(widget)) return;
    XtAddCallback(widget, XmNmodifyVerifyCallback, refuse_control_characters, nullptr);
    XtAddCallback(widget, XmNdestinationCallback, transfer_into_field_begins, nullptr);
    XtAddCallback(widget, XmNdestroyCallback, forget_field, nullptr);
}

}  // namespace

std::string text_for_widget(std::string_view text) {
    std::string out;
    charset_to_locale(text, &out);
    return out;
}

bool text_from_widget(std::string_view text, std::string* out, UnmappableCharacter* bad) {
    return locale_to_charset(text, out, bad);
}

std::string text_from_widget_replacing(std::string_view text) {
    std::string out;
    locale_to_charset_replacing(text, &out);
    return out;
}

void report_unmappable_character(int workbook, const UnmappableCharacter& bad) {
    std::string detail = bad.code_point ? code_point_text(bad.code_point) + " (" : "(";
    detail += charset_display_name(current_charset());
    detail += ")";
    report_error(workbook, 1000, REPORT_MESSAGE_LINE, nullptr, CHARSET_UNMAPPABLE, detail.c_str());
}

bool typed_key_text(int workbook, const char* text, std::string* typed) {
    UnmappableCharacter bad;
    if (!text_from_widget(text ? text : "", typed, &bad)) {
        report_unmappable_character(workbook, bad);
        return false;
    }
    return !typed->empty();
}

XmString compound_string_of(const char* text) {
    const ToolkitLocale toolkit_locale;
    const std::string shown = text_for_widget(text ? text : "");
    return XmStringCreateLocalized(const_cast<char*>(shown.c_str()));
}

std::string text_of_compound_string(XmString string) {
    const ToolkitLocale toolkit_locale;
    if (!string) return "";
    auto* text = static_cast<char*>(
        XmStringUnparse(string, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
    std::string out = text_from_widget_replacing(text ? text : "");
    XtFree(text);
    return out;
}

std::string widget_text(Widget widget) {
    const ToolkitLocale toolkit_locale;
    if (!widget) return "";
    char* text = XmIsTextField(widget) ? XmTextFieldGetString(widget) : XmTextGetString(widget);
    std::string out = text_from_widget_replacing(text ? text : "");
    XtFree(text);
    return out;
}

void set_widget_text(Widget widget, const char* text) {
    const ToolkitLocale toolkit_locale;
    if (!widget) return;
    const std::string shown = text_for_widget(text ? text : "");
    if (XmIsTextField(widget)) XmTextFieldSetString(widget, const_cast<char*>(shown.c_str()));
    else XmTextSetString(widget, const_cast<char*>(shown.c_str()));
}

void insert_widget_text(Widget widget, XmTextPosition position, const char* text) {
    const ToolkitLocale toolkit_locale;
    if (!widget || !text) return;
    const std::string shown = text_for_widget(text);
    if (XmIsTextField(widget)) XmTextFieldInsert(widget, position, const_cast<char*>(shown.c_str()));
    else XmTextInsert(widget, position, const_cast<char*>(shown.c_str()));
}

void replace_widget_text(Widget widget, XmTextPosition from, XmTextPosition to, const char* text) {
    const ToolkitLocale toolkit_locale;
    if (!widget || !text) return;
    const std::string shown = text_for_widget(text);
    if (XmIsTextField(widget)) XmTextFieldReplace(widget, from, to, const_cast<char*>(shown.c_str()));
    else XmTextReplace(widget, from, to, const_cast<char*>(shown.c_str()));
}

void refuse_unmappable_text(Widget widget, XtPointer, XtPointer call_data) {
    auto* verify = static_cast<XmTextVerifyCallbackStruct*>(call_data);
    if (!verify || !verify->doit || !verify->text || !verify->text->ptr || verify->text->length <= 0) return;
    std::string inside;
    UnmappableCharacter bad;
    if (text_from_widget(std::string_view(verify->text->ptr, static_cast<size_t>(verify->text->length)), &inside,
                         &bad))
        return;
    verify->doit = False;
    report_unmappable_character(workbook_of_widget(widget), bad);
}

void refuse_control_characters(Widget widget, XtPointer, XtPointer call_data) {
    auto* verify = static_cast<XmTextVerifyCallbackStruct*>(call_data);
    // Only what the user typed (it comes with its key event) or pasted,
    // PRIMARY, CLIPBOARD or dropped (no event, but a transfer into the field
    // is under way): a text the program sets comes without either.
    if (!verify || !verify->doit || !verify->text || !verify->text->ptr || verify->text->length <= 0) return;
    if (!verify->event && !receiving_transfer(widget)) return;
    int mode = XmSINGLE_LINE_EDIT;  // an int resource
    if (XmIsText(widget)) XtVaGetValues(widget, XmNeditMode, &mode, nullptr);
    const bool keep_line_breaks = mode == XmMULTI_LINE_EDIT;
    // The text is the locale's.
    std::string text(verify->text->ptr, static_cast<size_t>(verify->text->length));
    const int first = drop_locale_control_characters(&text, keep_line_breaks);
    if (first < 0) return;
    // The rest goes in, shortened in place.
    memcpy(verify->text->ptr, text.data(), text.size());
    verify->text->length = static_cast<int>(text.size());
    if (text.empty()) verify->doit = False;
    report_refused_control_character(workbook_of_widget(widget), static_cast<unsigned char>(first));
}

std::string visible_text(std::string_view text, bool keep_line_breaks) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (!is_control_byte(c)) {
            out += ch;
        } else if (c == '\n' || c == '\r') {
            out += keep_line_breaks ? ch : ' ';
        } else if (c == '\t') {
            out += ' ';
        } else {
            out += '^';
            out += static_cast<char>(c ^ 0x40);
        }
    }
    return out;
}

void refuse_control_typing(Display* display) {
    if (!display) return;
    Widget hooks = XtHooksOfDisplay(display);
    XtRemoveCallback(hooks, XtNcreateHook, watch_created_dialog_field, nullptr);
    XtAddCallback(hooks, XtNcreateHook, watch_created_dialog_field, nullptr);
}

void refuse_unmappable_typing(Display* display) {
    if (!display) return;
    Widget hooks = XtHooksOfDisplay(display);
    // Removed first, so that a second call does not watch twice.
    XtRemoveCallback(hooks, XtNcreateHook, watch_created_text_widget, nullptr);
    XtAddCallback(hooks, XtNcreateHook, watch_created_text_widget, nullptr);
}
