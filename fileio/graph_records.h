// The chart records of the native format: every field of the graph
// descriptions in a workbook's slots 1..100, read and written through the
// description accessors. One chart is a set of G records with its number as
// data ("%x"): t title block, g general block, x, y, yaux and z axes, r view
// angles and d one data set ("%x/%x" with the data set index), written in
// that order. read_graph_record and write_graph_records are the entries of
// the record readers and writers (fileio/native_records.h).
#pragma once
#include "fileio/record_stream.h"

// Each reader walks the options of the split record in file order and calls
// the setter of each: 1 to go on; 0 (the record refused, reading stops) for
// a value that does not decode or lies outside the range its field takes.
// An option of another letter is warned (186) and skipped.
int read_graph_title_record(int workbook, RecordStream* stream, int graph);
int read_graph_general_record(int workbook, RecordStream* stream, int graph);
int read_graph_x_axis_record(int workbook, RecordStream* stream, int graph);
int read_graph_y_axis_record(int workbook, RecordStream* stream, int graph);
int read_graph_yaux_axis_record(int workbook, RecordStream* stream, int graph);
int read_graph_z_axis_record(int workbook, RecordStream* stream, int graph);
int read_graph_view_record(int workbook, RecordStream* stream, int graph);
int read_graph_dataset_record(int workbook, RecordStream* stream, int graph, int dataset);

// Each writes one record of graph n (which must exist): 1, or 0 when the
// write failed.
int write_graph_title_record(int workbook, RecordStream* stream, int graph);
int write_graph_general_record(int workbook, RecordStream* stream, int graph);
int write_graph_x_axis_record(int workbook, RecordStream* stream, int graph);
int write_graph_y_axis_record(int workbook, RecordStream* stream, int graph);
int write_graph_yaux_axis_record(int workbook, RecordStream* stream, int graph);
int write_graph_z_axis_record(int workbook, RecordStream* stream, int graph);
int write_graph_view_record(int workbook, RecordStream* stream, int graph);
int write_graph_dataset_record(int workbook, RecordStream* stream, int graph, int dataset);
