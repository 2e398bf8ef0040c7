// Class and instance records of QlwTabs, for subclasses.
#pragma once
#include <Xm/PrimitiveP.h>

#include "window/Tabs.h"

#define QlwInheritTabsDraw ((XtWidgetProc)_XtInherit)
#define QlwInheritTabsSelect ((XtActionProc)_XtInherit)

struct QlwTabsClassPart {
    XtWidgetProc draw;      // paints the strip; inherited when QlwInheritTabsDraw
    XtWidgetProc layout;    // computes topItem and visibleItemCount
    XtActionProc select;    // button press: select the tab under the pointer; inherited when QlwInheritTabsSelect
    XtPointer extension;
};

typedef struct _QlwTabsClassRec {
    CoreClassPart core_class;
    XmPrimitiveClassPart primitive_class;
    QlwTabsClassPart tabs_class;
} QlwTabsClassRec;

extern QlwTabsClassRec qlwTabsClassRec;

struct QlwTabsPart {
    unsigned char alignment;
    XmFontList font_list;
    int item_count;
    XmStringTable items;
    unsigned char orientation;
    unsigned char packing;
    unsigned char resize_policy;
    Pixel selected_color;
    XmString selected_item;  // the selected tab's string, owned by the items
    int selected_position;
    XtCallbackList selection_changed_callback;
    unsigned char string_direction;
    Dimension margin_height;
    Dimension margin_width;
    int top_item;
    int visible_item_count;

    Dimension pref_width;
    Dimension pref_height;
    Boolean redraw_needed;  // a redraw was held back while auto_redraw was off
    Boolean auto_redraw;
    int item_capacity;      // grows in steps of 16
    GC gc;                  // foreground, background and the "fixed" font
};

typedef struct _QlwTabsRec {
    CorePart core;
    XmPrimitivePart primitive;
    QlwTabsPart tabs;
} QlwTabsRec;
