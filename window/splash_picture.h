// The start-up picture, an XPM image of 300 x 200 pixels in six colours
// (black, white, grey, blue, dark blue, dark red).
#pragma once

extern const char* const splash_xpm[];
