// The overlay editor's tool pictures: 32 x 32 X bitmaps, one per tool
// (send to back, select, line, text, rectangle, filled rectangle, oval,
// filled oval).
#pragma once

constexpr int OVERLAY_TOOL_COUNT = 8;
constexpr int OVERLAY_ICON_SIZE = 32;
extern const unsigned char* const overlay_tool_bits[OVERLAY_TOOL_COUNT];
