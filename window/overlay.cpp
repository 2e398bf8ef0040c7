#include "window/overlay.h"

// Overlays are created by the overlay editor; none exist yet.
void free_overlay(Overlay*) {}
