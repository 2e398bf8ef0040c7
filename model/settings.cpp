#include "model/settings.h"

#include <X11/Xresource.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "model/cell.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "output/ps_driver.h"
#include "window/main.h"

namespace {
Settings g_settings;

bool only_blanks(const char* text) {
    for (; *text; ++text)
        if (!isspace(static_cast<unsigned char>(*text))) return false;
    return true;
}

int clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }
}  // namespace

Settings* settings_record() { return &g_settings; }

const char* resource_value(Display* display, const char* name, const char* fallback) {
    XrmDatabase database = XrmGetDatabase(display);
    if (!database) return fallback;
    // Looked up under the fixed program name whatever class the command line chose.
    char full_name[256];
    char full_class[256];
    snprintf(full_name, sizeof full_name, "Qllite4.%s", name);
    snprintf(full_class, sizeof full_class, "Qllite4.%s", name);
    char* type = nullptr;
    XrmValue value;
    if (XrmGetResource(database, full_name, full_class, &type, &value) && value.addr)
        return value.addr;
    return fallback;
}

int parse_boolean_resource(const char* text, int fallback) {
    if (!text) return fallback;
    if (*text == 'T' || *text == 't') return 1;
    if (*text == 'F' || *text == 'f') return 0;
    return fallback;
}

void read_settings() {
    Display* display = XtDisplay(top_level_shell());
    open_print_driver();

    const char* message_file = resource_value(display, "messageFile", "");
    if (!only_blanks(message_file)) load_message_file(message_file);

    Settings& s = g_settings;
    s.gridEnabled = parse_boolean_resource(resource_value(display, "gridEnabled", ""), 1);
    s.menuOn = parse_boolean_resource(resource_value(display, "menuOn", ""), 1);
    s.toolbarOn = parse_boolean_resource(resource_value(display, "toolbarOn", ""), 1);
    s.rowColButtonsOn = parse_boolean_resource(resource_value(display, "rowColButtonsOn", ""), 1);
    s.editLineOn = parse_boolean_resource(resource_value(display, "editLineOn", ""), 1);
    s.messageLineOn = parse_boolean_resource(resource_value(display, "messageLineOn", ""), 1);
    s.tabsOn = parse_boolean_resource(resource_value(display, "tabsOn", ""), 1);
    s.sunKeyboard = parse_boolean_resource(resource_value(display, "sunKeyboard", ""), 0);
    s.sheetName = QLstrdup(resource_value(display, "sheetName", "Sheet%d"));
    const char* naming = resource_value(display, "defaultSheetNameFormat", "N");
    s.defaultSheetNameFormat = (*naming == 'A' || *naming == 'a') ? 1 : 2;
    s.allowNamedRangePeriod = parse_boolean_resource(resource_value(display, "allowNamedRangePeriod", ""), 0);
    s.maximumRowNumber = clamp(atoi(resource_value(display, "maximumRowNumber", "")), 24, MAX_ROWS);
    s.maximumColumnNumber = clamp(atoi(resource_value(display, "maximumColumnNumber", "")), 16, MAX_COLUMNS - 1);
    s.maximumSheetNumber = clamp(atoi(resource_value(display, "maximumSheetNumber", "")), 1, MAX_SHEETS);
    s.compareTrailingBlanks = parse_boolean_resource(resource_value(display, "compareTrailingBlanks", ""), 0);
}
