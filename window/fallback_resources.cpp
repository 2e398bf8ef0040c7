#include "window/fallback_resources.h"

// Grouped by the part of the program they configure, in this order: global
// look, menu bar and the dialogs of each menu, display options, message
// dialog, sheet areas, chart windows, settings, tool tips, fonts and graph
// defaults, miscellaneous settings.
const char* const fallback_resources[] = {
    // Global look.
    "*messageFile: ",
    "*foreground: black",
    "*background: LightGray",
    "*XmText.foreground: black",
    "*XmText.background: white",
    "*XmTextField.foreground: black",
    "*XmTextField.background: white",
    "*XmList.foreground: black",
    "*XmList.background: white",
    "*fontList: -*-helvetica-bold-r-*-*-14-*-*-*-*-*-*-*",
    "*defaultCharset: 1",

    // File menu: the save-or-discard question.
    "*saveOrNot_popup.title: Warning!!!",
    "*saveOrNot.messageString: Data has been modified, save changes?",
    "*saveOrNot.okLabelString: Save",
    "*saveOrNot.helpLabelString: Discard",

    // Display switches.
    "*menuOn: T",
    "*toolbarOn: T ",
    "*rowColButtonsOn: T",
    "*editLineOn: T",
    "*messageLineOn: T",
    "*tabsOn: T",
    "*defaultSheetNameFormat: N",

    // Message dialog.
    "*messageDialog_popup.title: QellLite Message",
    "*messageDialog_popup.x: 400",
    "*messageDialog_popup.y: 400",

    // Sheet areas.
    "*dataArea.background: white",
    "*borderButton.background: blue",
    "*borderButton.foreground: white",
    "*highlightButton.background: red",
    "*highlightButton.foreground: white",
    "*columnFrame.shadowThickness: 2",
    "*rowFrame.shadowThickness: 2",
    "*titleButton.background: black",
    "*titleButton.foreground: white",

    // Settings.
    "*position: 50,100",

    // Miscellaneous settings.
    "*sunKeyboard: False",
    "*sheetName: Sheet%d",
    "*allowNamedRangePeriod: False",
    "*maximumRowNumber: 65535",
    "*maximumColumnNumber: 4095",
    "*maximumSheetNumber: 4095",
    "*compareTrailingBlanks: False",

    nullptr,
};
