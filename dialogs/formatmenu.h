// The Format menu of the main window and the views' cell popup menus.
#pragma once
#include <X11/Intrinsic.h>

#include "dialogs/option_menus.h"

struct WorkbookWindow;
struct EditMenuRecord;
struct SheetView;

// The Format pulldown, or a view's popup menu "formatPU" (the Edit range
// block first, then the Format entries); entries in menu order.
struct FormatMenuRecord {
    WorkbookWindow* window;
    Widget pane;                 // "formatPD", or the popup "formatPU"
    Widget cascade;              // "formatB"; null in a popup
    EditMenuRecord* edit_popup;  // the popup's range block; null in the menu bar
    Widget columnWidthB;         // cascade of the column width entries
    Widget column_entries[5];    // columnWidthDefB, columnWidthSnapB, columnHideB, columnUnhideB, columnWidthDialB
    Widget rowHeightB;
    Widget row_entries[5];       // rowHeightDefB, rowHeightSnapB, rowHideB, rowUnhideB, rowHeightDialB
    Widget cellFormatB;
    Widget fontFamilyB;
    FontFamilyMenu font_family;
    Widget fontStyleB;
    FontStyleMenu font_style;
    Widget fontSizeB;
    FontSizeMenu font_size;
    Widget underlineB;
    Widget underline[4];         // Default, Off, On, Double
    Widget strikethruB;
    Widget strikethru[3];        // Default, Off, On
    Widget justB;
    JustificationMenu justification;
    Widget vertJustB;
    Widget vert_just[4];         // Default, Top, Bottom, Center
    Widget orientationB;
    Widget orientation[5];       // Default, Horizontal, Vertical, Up, Down
    Widget wrapB;
    Widget wrap[3];              // Default, Off, On
    Widget cellColorB;
    Widget cellBorderB;
    Widget cellNoteB;
};
struct FormatPopupRecord : FormatMenuRecord {};

// Adds the cascade "formatB" with its pulldown "formatPD", filled by
// add_format_entries, to the window's menu bar.
FormatMenuRecord* build_format_menu(WorkbookWindow* window);
// The popup menu "formatPU" on the view's main cell pane: the Edit range
// block, then the Format entries. Button 3 in the pane pops it up.
FormatPopupRecord* build_format_popup(SheetView* view);
// Frees a popup record with its edit record.
void free_format_popup(FormatPopupRecord* popup);
// The Format entries into the record's pane (callbacks get the record).
void add_format_entries(WorkbookWindow* window, FormatMenuRecord* record);
// The attribute code of a pressed entry of one of the record's cascades
// (font family, style, size, underline, strikethrough, justification,
// vertical justification, orientation, wrap) applied to the command range;
// the whole three-sheet grid changes the workbook default instead.
void format_choice_callback(Widget widget, XtPointer client_data, XtPointer call_data);
