// Settings read once at start-up from the X resource database into one
// process-wide record.
#pragma once
#include <X11/Intrinsic.h>

// Every field bears the name of its resource. The initial values are those
// the built-in fallback resources give, so code that runs without a display
// (tests, tools) sees the usual defaults.
struct Settings {
    int gridEnabled = 1;
    int sunKeyboard = 0;
    int menuOn = 1, toolbarOn = 1, editLineOn = 1, rowColButtonsOn = 1, tabsOn = 1, messageLineOn = 1;
    char* sheetName = nullptr;            // pattern of new sheet names; null reads as "Sheet%d"
    int defaultSheetNameFormat = 2;       // 1 letters, 2 numbers
    int allowNamedRangePeriod = 0;
    int maximumRowNumber = 16383;
    int maximumColumnNumber = 1023;
    int maximumSheetNumber = 3;
    int compareTrailingBlanks = 0;
    int position[2] = {50, 100};          // x and y of the main window
};

void read_settings();
Settings* settings_record();
// Looks the resource up under the program name "Qllite4"; the default when unset.
const char* resource_value(Display* display, const char* name, const char* fallback);
int parse_boolean_resource(const char* text, int fallback);
