// Geometry negotiation shared by the own widget classes.
#pragma once
#include <X11/Intrinsic.h>

// set_values_almost: accept the parent's compromise; a refusal ends the
// negotiation.
void accept_geometry_compromise(Widget old_widget, Widget new_widget, XtWidgetGeometry* request,
                                XtWidgetGeometry* reply);

// query_geometry: answers the widget's preferred size; Yes when the proposal
// is that size, No when the widget already has it, else Almost.
XtGeometryResult answer_preferred_geometry(Widget widget, Dimension preferred_width, Dimension preferred_height,
                                           XtWidgetGeometry* proposed, XtWidgetGeometry* answer);
