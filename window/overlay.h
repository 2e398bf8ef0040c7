// Overlays: drawing objects anchored to cells.
#pragma once

struct Overlay;

void free_overlay(Overlay* overlay);
