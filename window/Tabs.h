// QlwTabs: the strip of sheet tabs under a sheet view.
#pragma once
#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

// "orientation": where the strip sits against the sheet. The tabs of a
// bottom strip hang down (narrow at the bottom edge), those of a top strip
// stand up; the two vertical orientations lay out no tabs.
enum {
    QlwORIENTATION_BOTTOM = 0,
    QlwORIENTATION_TOP = 1,
    QlwORIENTATION_LEFT = 2,
    QlwORIENTATION_RIGHT = 3,
};
// "packing": overlapping trapezoids, tabs side by side with one slanted
// separator between them, or labels only.
enum {
    QlwPACKING_OVERLAP = 0,
    QlwPACKING_ADJACENT = 1,
    QlwPACKING_LABELS = 2,
};
// "resizePolicy".
enum {
    QlwRESIZE_CONSTANT = 0,
    QlwRESIZE_GROW = 1,
    QlwRESIZE_ANY = 2,
};

// Resource names of the class besides Motif's own (XmNalignment,
// XmNfontList, XmNitemCount, XmNitems, XmNorientation, XmNpacking,
// XmNresizePolicy, XmNselectedItem, XmNselectedPosition, XmNstringDirection,
// XmNvisibleItemCount).
#define QlwNselectedColor ((char*)"selectedColor")
#define QlwCSelectedColor ((char*)"SelectedColor")
#define QlwNselectionChangedCallback ((char*)"selectionChangedCallback")
#define QlwNtabsMarginHeight ((char*)"tabsMarginHeight")
#define QlwCTabsMarginHeight ((char*)"TabsMarginHeight")
#define QlwNtabsMarginWidth ((char*)"tabsMarginWidth")
#define QlwCTabsMarginWidth ((char*)"TabsMarginWidth")
#define QlwNtopItem ((char*)"topItem")
#define QlwCTopItem ((char*)"TopItem")

// Data of selectionChangedCallback: reason 0, the event, the compound
// string of the selected tab (owned by the widget) and its 1-based position.
struct QlwTabsCallbackStruct {
    int reason;
    XEvent* event;
    XmString item;
    int position;
};

typedef struct _QlwTabsClassRec* QlwTabsWidgetClass;
typedef struct _QlwTabsRec* QlwTabsWidget;
extern WidgetClass qlwTabsWidgetClass;

// Creates (unmanaged) a tab strip with XtCreateWidget.
Widget create_tabs(Widget parent, const char* name, ArgList args, Cardinal count);

// Item operations. Positions are 1-based; 0 means after the end for the
// additions and replacements and the last item elsewhere. The strip keeps
// its own copies of the strings it is given.
void tabs_add_item(Widget tabs, XmString item, int position);
void tabs_add_items(Widget tabs, XmString* items, int count, int position);
void tabs_replace_item(Widget tabs, XmString item, int position);
void tabs_replace_items(Widget tabs, XmString* items, int count, int position);
void tabs_delete_items_at(Widget tabs, int count, int position);
void tabs_delete_position(Widget tabs, int position);
void tabs_delete_all_items(Widget tabs);
void tabs_delete_item(Widget tabs, XmString item);
void tabs_delete_matching_items(Widget tabs, XmString* items, int count);
void tabs_delete_positions(Widget tabs, const int* positions, int count);
// Selects without calling selectionChangedCallback.
void tabs_select_position(Widget tabs, int position);
void tabs_set_top_item(Widget tabs, int position);
