#include "output/print_dialogs.h"

#include <cstdio>
#include <cstring>

#include "model/qlalloc.h"
#include "model/settings.h"
#include "model/wb_options.h"
#include "window/mainform.h"

namespace {

char* copy_span(const char* start, size_t length) {
    auto* text = static_cast<char*>(QLmalloc(length + 1));
    memcpy(text, start, length);
    text[length] = '\0';
    return text;
}

PrinterOptionsDialog* printer_dialog_of(WorkbookWindow* window) {
    return window ? static_cast<PrinterOptionsDialog*>(window->dialogs[DIALOG_PRINTER_OPTIONS]) : nullptr;
}

}  // namespace

PrinterOptionsDialog* create_printer_options_dialog(WorkbookWindow* window) {
    auto* record = static_cast<PrinterOptionsDialog*>(QLcalloc(1, sizeof(PrinterOptionsDialog)));
    const char* list = settings_record()->printers;
    int count = 0;
    for (const char* line = list ? list : ""; *line && count < MAX_PRINTERS;) {
        const char* end = strchr(line, '\n');
        size_t length = end ? static_cast<size_t>(end - line) : strlen(line);
        if (length > 0) {
            const char* colon = static_cast<const char*>(memchr(line, ':', length));
            size_t name_length = colon ? static_cast<size_t>(colon - line) : length;
            record->printer_names[count] = copy_span(line, name_length);
            record->print_commands[count] =
                colon ? copy_span(colon + 1, length - name_length - 1) : copy_span("", 0);
            ++count;
        }
        line += length;
        if (*line == '\n') ++line;
    }
    if (window && record->print_commands[0]) {
        PrinterSettings printer;
        get_print_setup(window->workbook, &printer);
        snprintf(printer.print_command, sizeof printer.print_command, "%s", record->print_commands[0]);
        set_print_setup(window->workbook, &printer);
    }
    return record;
}

// The dialog's fields are built with the dialog itself; while it does not
// exist there is nothing to show the settings in.
void fill_printer_options_dialog(WorkbookWindow*) {}

void select_printer(int workbook, const char* name) {
    WorkbookWindow* window = window_by_workbook(workbook);
    PrinterOptionsDialog* record = printer_dialog_of(window);
    if (!record) return;
    int chosen = 0;
    for (int i = 0; i < MAX_PRINTERS; ++i) {
        if (record->printer_names[i] && name && strcmp(record->printer_names[i], name) == 0) {
            chosen = i;
            break;
        }
    }
    PrinterSettings printer;
    get_print_setup(workbook, &printer);
    const char* chosen_name = record->printer_names[chosen];
    const char* chosen_command = record->print_commands[chosen];
    snprintf(printer.printer_name, sizeof printer.printer_name, "%s", chosen_name ? chosen_name : "");
    snprintf(printer.print_command, sizeof printer.print_command, "%s", chosen_command ? chosen_command : "");
    record->selected = chosen;
    set_print_setup(workbook, &printer);
    fill_printer_options_dialog(window);
}
