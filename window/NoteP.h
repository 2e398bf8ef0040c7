// Class and instance records of QlwNote, for subclasses.
#pragma once
#include <Xm/PrimitiveP.h>

#include "window/Note.h"

#define QlwInheritNoteDraw ((XtWidgetProc)_XtInherit)

struct QlwNoteClassPart {
    XtWidgetProc draw;  // inherited when QlwInheritNoteDraw
    XtPointer extension;
};

typedef struct _QlwNoteClassRec {
    CoreClassPart core_class;
    XmPrimitiveClassPart primitive_class;
    QlwNoteClassPart note_class;
} QlwNoteClassRec;

extern QlwNoteClassRec qlwNoteClassRec;

struct QlwNotePart {
    unsigned char alignment;
    XmFontList font_list;
    unsigned char string_direction;
    Dimension margin_height;
    Dimension margin_width;
    char* value;  // the widget's own copy

    Dimension pref_width;
    Dimension pref_height;
    Boolean has_text;       // the value holds at least one character
    Boolean redraw_needed;  // set_values asked for a redisplay not yet done
    GC gc;
};

typedef struct _QlwNoteRec {
    CorePart core;
    XmPrimitivePart primitive;
    QlwNotePart note;
} QlwNoteRec;
