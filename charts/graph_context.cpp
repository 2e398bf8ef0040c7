/*
 * Keeps one process-wide record that the setters overwrite and the getters read back by value. The
 * colour pointers are kept as given and nothing here copies or frees them. The cell reporters
 * build a context text and hand it to the error or warning reporter, and both of those end in
 * report_error with the stored workbook, so the workbook must be set before anything is reported.
 */
#include "charts/graph_context.h"

#include <cstdio>

#include "model/qlg_error.h"
#include "model/range_util.h"

namespace {

struct GraphContext {
    int workbook = 0;
    ColourSlot* background = nullptr;
    ColourSlot* foreground = nullptr;
    int font_family = 0, font_style = 0, font_size = 0;
    int decorations = 1;
    float idraw_text_size = 14.0f;
    int error = 0;
};

GraphContext g_context;

}  // namespace

int current_graph_workbook() { return g_context.workbook; }
ColourSlot* current_graph_background() { return g_context.background; }
ColourSlot* current_graph_foreground() { return g_context.foreground; }
int current_graph_font_family() { return g_context.font_family; }
int current_graph_font_style() { return g_context.font_style; }
int current_graph_font_size() { return g_context.font_size; }

void set_current_graph_workbook(int workbook) { g_context.workbook = workbook; }

void set_current_graph_colours(ColourSlot* background, ColourSlot* foreground) {
    g_context.background = background;
    g_context.foreground = foreground;
}

void set_current_graph_font(int family, int style, int size) {
    g_context.font_family = family;
    g_context.font_style = style;
    g_context.font_size = size;
}

void set_bbox_with_decorations(int on) { g_context.decorations = on ? 1 : 0; }
int bbox_with_decorations() { return g_context.decorations; }
void set_idraw_text_size(float size) { g_context.idraw_text_size = size; }
float idraw_text_size() { return g_context.idraw_text_size; }

void clear_graph_error() { g_context.error = 0; }
int graph_error_happened() { return g_context.error; }
void restore_graph_error(int on) { g_context.error = on ? 1 : 0; }

// The switch is set before the report goes out, so it is on whatever report_error returns. It
// stays on until clear_graph_error or a restore with 0.
int report_graph_error(int severity, const char* word, const char* context, int message, const char* detail) {
    g_context.error = 1;
    return report_graph_warning(severity, word, context, message, detail);
}

int report_graph_warning(int severity, const char*, const char* context, int message, const char* detail) {
    return report_error(g_context.workbook, severity, REPORT_DIALOG, context, message, detail);
}

namespace {

// A null address leaves the word Cell followed by two spaces. snprintf cuts a text longer than the
// buffer and still terminates it.
void cell_context(int row, int column, char* context, size_t size) {
    const char* address = cell_address_text(row, column);
    snprintf(context, size, "Cell %s ", address ? address : "");
}

}  // namespace

int report_graph_cell_error(int, int row, int column, int message) {
    char context[64];
    cell_context(row, column, context, sizeof context);
    return report_graph_error(1000, nullptr, context, message, nullptr);
}

int report_graph_cell_warning(int, int row, int column, int message) {
    char context[64];
    cell_context(row, column, context, sizeof context);
    return report_graph_warning(1000, nullptr, context, message, nullptr);
}

// Takes its workbook from the argument, not from the stored context, so it does not depend on the
// setters having run.
int report_graph_size(int workbook) {
    return report_error(workbook, 1000, REPORT_MESSAGE_LINE, nullptr, GR_WINDOW_TOO_SMALL, nullptr);
}
