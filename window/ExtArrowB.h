// QlwExtArrowButton: an arrow button with extra glyphs (double arrows and
// arrows against a bar) for the buttons beside the sheet-tab strip.
#pragma once
#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

// Directions of "arrowDirection". 0..3 are numbered as Motif's arrow
// directions; of the extended ones only the double left and right arrows
// and the two bar arrows have glyphs, the others show the bevel alone.
enum {
    QlwARROW_UP = 0,
    QlwARROW_DOWN = 1,
    QlwARROW_LEFT = 2,
    QlwARROW_RIGHT = 3,
    QlwARROW_DOUBLE_UP = 4,
    QlwARROW_DOUBLE_DOWN = 5,
    QlwARROW_DOUBLE_LEFT = 6,
    QlwARROW_DOUBLE_RIGHT = 7,
    QlwARROW_BAR_UP = 8,
    QlwARROW_BAR_DOWN = 9,
    QlwARROW_BAR_LEFT = 10,   // bar then left arrow: to the first
    QlwARROW_BAR_RIGHT = 11,  // right arrow then bar: to the last
};
constexpr int QlwARROW_MAX_DIRECTION = 11;

// Resource names of the class ("arrowDirection" is Motif's XmNarrowDirection).
#define QlwNarrowDirection ((char*)"arrowDirection")
#define QlwCArrowDirection ((char*)"ArrowDirection")
#define QlwNactivate ((char*)"activate")
#define QlwNarm ((char*)"arm")
#define QlwNdisarm ((char*)"disarm")

typedef struct _QlwExtArrowButtonClassRec* QlwExtArrowButtonWidgetClass;
typedef struct _QlwExtArrowButtonRec* QlwExtArrowButtonWidget;
extern WidgetClass qlwExtArrowButtonWidgetClass;

// Creates (unmanaged) an arrow button with XtCreateWidget.
Widget create_ext_arrow_button(Widget parent, const char* name, ArgList args, Cardinal count);
