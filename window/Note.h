// QlwNote: a framed label showing a text of several lines.
#pragma once
#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

#include <cstddef>

// Resources: XmNalignment, XmNfontList, XmNstringDirection, XmNmarginHeight
// and XmNmarginWidth (in the widget's unit type) and the text XmNvalue,
// which the widget copies.

typedef struct _QlwNoteClassRec* QlwNoteWidgetClass;
typedef struct _QlwNoteRec* QlwNoteWidget;
extern WidgetClass qlwNoteWidgetClass;

// Creates (unmanaged) a note widget with XtCreateWidget.
Widget create_note_widget(Widget parent, const char* name, ArgList args, Cardinal count);

// Splits a text into lines. Given the start of a line, stores the line's
// length and returns the start of the line after it, or null when this is
// the last line. A line ends at a line feed, a carriage return, or either
// one followed by the other.
const char* next_note_line(const char* line, size_t* length);
