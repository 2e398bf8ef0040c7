// Class and instance records of QlwExtArrowButton, for subclasses.
#pragma once
#include <Xm/PrimitiveP.h>

#include "window/ExtArrowB.h"

// Class procedures a subclass may leave to be inherited.
#define QlwInheritArrowDraw ((XtWidgetProc)_XtInherit)
#define QlwInheritArrowAction ((XtActionProc)_XtInherit)

struct QlwExtArrowButtonClassPart {
    XtWidgetProc draw_glyph;  // draws background, bevel and glyph
    XtActionProc activate;
    XtActionProc arm;
    XtActionProc disarm;
    XtPointer extension;
};

typedef struct _QlwExtArrowButtonClassRec {
    CoreClassPart core_class;
    XmPrimitiveClassPart primitive_class;
    QlwExtArrowButtonClassPart arrow_class;
} QlwExtArrowButtonClassRec;

extern QlwExtArrowButtonClassRec qlwExtArrowButtonClassRec;

struct QlwExtArrowButtonPart {
    unsigned char direction;
    XtCallbackList activate_callback;
    XtCallbackList arm_callback;
    XtCallbackList disarm_callback;
    Dimension pref_width;
    Dimension pref_height;
    Boolean armed;
    GC gc;  // foreground and background of the widget
};

typedef struct _QlwExtArrowButtonRec {
    CorePart core;
    XmPrimitivePart primitive;
    QlwExtArrowButtonPart arrow;
} QlwExtArrowButtonRec;
