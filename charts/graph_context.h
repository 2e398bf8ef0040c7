// The current graph context: the values every chart object reads while one
// graph is built, drawn or printed (its workbook, default colours and font,
// whether boxes count markers and texts, the idraw text size, whether an
// error was reported), and the three reporters every error of the chart
// library goes through. One set for the whole process: no graph is built or
// drawn while another is in progress.
#pragma once

struct ColourSlot;

int current_graph_workbook();
ColourSlot* current_graph_background();
ColourSlot* current_graph_foreground();
int current_graph_font_family();
int current_graph_font_style();
int current_graph_font_size();
// The graph entries store the context directly before they build, draw or
// print a graph.
void set_current_graph_workbook(int workbook);
void set_current_graph_colours(ColourSlot* background, ColourSlot* foreground);
void set_current_graph_font(int family, int style, int size);

// Whether bounding boxes include the extents of markers and texts (1 at
// start-up).
void set_bbox_with_decorations(int on);
int bbox_with_decorations();
// The text size idraw output scales by (size / 14); 14 points at start-up.
void set_idraw_text_size(float size);
float idraw_text_size();

void clear_graph_error();
int graph_error_happened();
// Sets the switch to a value kept from before a step that cleared it.
void restore_graph_error(int on);

// Sets the graph-error switch and reports to the current graph workbook's
// message dialog with the severity, the context text as the report's name
// and the detail; the word is not used. Returns report_error's result.
int report_graph_error(int severity, const char* word, const char* context, int message, const char* detail);
// The same report without touching the graph-error switch.
int report_graph_warning(int severity, const char* word, const char* context, int message, const char* detail);
// report_graph_error with severity 1000 and the context "Cell <address> "
// (row 12, column 1 gives "Cell B12 "); the sheet is not used.
int report_graph_cell_error(int sheet, int row, int column, int message);
// The same report without touching the graph-error switch: for a cell whose
// value is replaced and still plotted (too large, too small), which leaves
// the chart to be drawn.
int report_graph_cell_warning(int sheet, int row, int column, int message);
// Tells that a chart is too small to draw ("graph window is too small",
// severity 1000) with the bell on the message line of the workbook's
// window: the report speaks of the room the chart is given, not of its
// data, and must not hold up the command the user types next as a dialog
// would. The graph-error switch is left as it is.
int report_graph_size(int workbook);
