#include "window/motif-util.h"

#include <Xm/MessageB.h>
#include <Xm/TextF.h>

#include <cstdio>
#include <cstring>

#include "model/cell.h"
#include "model/qlalloc.h"
#include "model/qlstring.h"
#include "model/settings.h"
#include "window/main.h"
#include "window/mainform.h"

void ring_bell() {
    Widget shell = top_level_shell();
    if (shell) XBell(XtDisplay(shell), 0);
}

void set_message_line(WorkbookWindow* window, const char* text) {
    if (!window || !window->messageText) return;
    XmTextFieldSetString(window->messageText, const_cast<char*>(text ? text : ""));
}

void show_message_dialog(WorkbookWindow* window, const char* text, int dialog_type) {
    if (!window || !window->shell) return;
    if (!window->messageDialog) {
        window->messageDialog = XmCreateMessageDialog(window->shell, const_cast<char*>("messageDialog"), nullptr, 0);
        // Only the Cancel button closes it.
        XtUnmanageChild(XmMessageBoxGetChild(window->messageDialog, XmDIALOG_OK_BUTTON));
        XtUnmanageChild(XmMessageBoxGetChild(window->messageDialog, XmDIALOG_HELP_BUTTON));
    }
    XmString message = text_to_compound_string(text ? text : "");
    XtVaSetValues(window->messageDialog, XmNmessageString, message, XmNdialogType, dialog_type, nullptr);
    XmStringFree(message);
    XtManageChild(window->messageDialog);
}

void print_message_to_stderr(const char* text) {
    fputs(text ? text : "", stderr);
    fputc('\n', stderr);
}

void extra_report_hook(WorkbookWindow*, const char*) {}

void set_shell_title(Widget shell, const char* text) {
    if (!shell) return;
    XtVaSetValues(shell, XmNtitle, text, XmNiconName, text, nullptr);
}

XmString text_to_compound_string(const char* text) {
    XmString result = nullptr;
    const char* line = text;
    for (;;) {
        const char* end = line + strcspn(line, "\n\r");
        if (end > line) {
            size_t length = static_cast<size_t>(end - line);
            char* copy = static_cast<char*>(QLmalloc(length + 1));
            memcpy(copy, line, length);
            copy[length] = '\0';
            XmString part = XmStringCreateLocalized(copy);
            QLfree(copy);
            result = result ? XmStringConcatAndFree(result, part) : part;
        }
        if (*end == '\0') break;
        // A line break starts a new line only when something other than
        // blanks follows it.
        const char* rest = end + 1;
        if (rest[strspn(rest, " ")] != '\0') {
            XmString separator = XmStringSeparatorCreate();
            result = result ? XmStringConcatAndFree(result, separator) : separator;
        }
        line = rest;
    }
    return result ? result : XmStringCreateLocalized(const_cast<char*>(""));
}

namespace {

// Writes the sheet name pattern with n in place of "%d" ("%%" gives "%");
// every other character, "%" included, is copied as it stands, so a pattern
// from the resources can never act as a format of its own.
void format_sheet_name(char* buffer, size_t size, const char* pattern, int n) {
    size_t used = 0;
    auto put = [&](const char* text, size_t length) {
        for (size_t i = 0; i < length && used + 1 < size; ++i) buffer[used++] = text[i];
    };
    for (const char* p = pattern; *p; ++p) {
        if (p[0] == '%' && p[1] == 'd') {
            char number[16];
            int length = snprintf(number, sizeof number, "%d", n);
            put(number, static_cast<size_t>(length));
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            put("%", 1);
            ++p;
        } else {
            put(p, 1);
        }
    }
    buffer[used] = '\0';
}

bool sheet_name_taken(const Workbook* book, const char* name) {
    for (int i = 0; i < book->sheet_count; ++i) {
        const char* existing = book->sheets[i].name;
        if (existing && compare_ignoring_case(existing, name) == 0) return true;
    }
    return false;
}

}  // namespace

char* make_default_sheet_name(int workbook, char* buffer, int start) {
    buffer[0] = '\0';
    const Workbook* book = workbook_by_number(workbook);
    if (!book) return buffer;
    const char* pattern = settings_record()->sheetName;
    if (!pattern) pattern = "Sheet%d";
    int n = start != 0 ? start : book->sheet_count;
    for (;; ++n) {
        if (book->sheet_naming == 2) {
            format_sheet_name(buffer, SHEET_NAME_BUFFER_SIZE, pattern, n);
        } else {
            // Letters name sheets 1..3 only; past them every candidate is
            // empty, so there is no point in searching further.
            if (n < 1 || n > 3) {
                buffer[0] = '\0';
                return buffer;
            }
            buffer[0] = static_cast<char>('A' + n - 1);
            buffer[1] = '\0';
        }
        if (!sheet_name_taken(book, buffer)) return buffer;
    }
}

// Sheet tabs live in the views, and there are no views yet.
void update_sheet_tabs(int, int, int) {}
