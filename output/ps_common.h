// What the PostScript driver's modules share: writing numbers the same in
// every locale, hexadecimal data, the driver's tables and the names of the
// fonts in a document.
#pragma once
#include <cstddef>

struct GraphicsContext;
struct OutputFont;

// Writes to the context's output file as printf does in the C locale, so
// that numbers keep their decimal point whatever the user's locale.
void ps_emit(GraphicsContext* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Writes the text as it stands.
void ps_put(GraphicsContext* context, const char* text);
// Bytes as two hexadecimal digits each, 37 bytes to a line; the last,
// shorter line gets no newline.
void ps_write_hex(GraphicsContext* context, const unsigned char* bytes, size_t count);

// " r g b grey SetColor" of a colour 0xRRGGBB.
void ps_write_color(GraphicsContext* context, int rgb);

constexpr int PS_LINE_STYLE_COUNT = 12;
struct PsLineStyle {
    const char* name;
    const char* dashes;
};
extern const PsLineStyle ps_line_styles[PS_LINE_STYLE_COUNT];

constexpr int PS_PATTERN_COUNT = 70;
// The name of driver pattern 2..69; null for 0, 1 and numbers outside.
const char* ps_pattern_name(int number);
// The 32 bytes of a pattern as written to the document: rows top to bottom,
// most significant bit leftmost.
void ps_pattern_bytes(int number, unsigned char bytes[32]);
constexpr int PS_PATTERN_SIZE = 16;  // width and height of every pattern

// The font id, metrics and key of an item (driver slot 7).
void ps_register_font(OutputFont* font);
// The PostScript name the document uses for the item's font: its metrics'
// name, or Courier for a font without one.
const char* ps_font_name(const OutputFont* font);
// Whether the item's font is re-encoded to ISO Latin-1 (all but Symbol).
bool ps_font_reencoded(const OutputFont* font);

// The SetPageSize definitions written in the setup of the first page.
extern const char ps_page_size_definitions[];

// Driver slot 5: the document header and prolog.
void ps_begin_document(GraphicsContext* context);
