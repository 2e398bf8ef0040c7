// The window layer's side of the view services (model/view_services.h):
// the repaint interface, the message line and the metric services as the
// windows of a workbook carry them out.
#pragma once
#include "charts/graph_slots.h"
#include "model/view_services.h"

// Installs the window layer's view services (done when the toolkit starts
// and when a window is registered; installing again changes nothing).
void install_window_view_services();
