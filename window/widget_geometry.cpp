/*
 * Two stateless helpers for Xt geometry negotiation: one turns the parent's counter-offer into the
 * widget's next request, the other rates a proposed size against the preferred one.
 */
#include "window/widget_geometry.h"

#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>

void accept_geometry_compromise(Widget, Widget, XtWidgetGeometry* request, XtWidgetGeometry* reply) {
    if (reply->request_mode == 0) {
        request->request_mode = 0;
        return;
    }
    *request = *reply;
}

XtGeometryResult answer_preferred_geometry(Widget widget, Dimension preferred_width, Dimension preferred_height,
                                           XtWidgetGeometry* proposed, XtWidgetGeometry* answer) {
    answer->request_mode = CWWidth | CWHeight;
    answer->width = preferred_width;
    answer->height = preferred_height;
    // Both dimensions must be proposed: a matching width without a height still falls through to
    // No or Almost.
    if ((proposed->request_mode & (CWWidth | CWHeight)) == (CWWidth | CWHeight) &&
        proposed->width == answer->width && proposed->height == answer->height)
        return XtGeometryYes;
    if (answer->width == widget->core.width && answer->height == widget->core.height) return XtGeometryNo;
    return XtGeometryAlmost;
}
