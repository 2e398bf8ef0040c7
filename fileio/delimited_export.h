// A range of one sheet written as tab-separated or comma-separated values,
// or as an HTML table, for the export dialog. Each is saved beside the
// target and renamed over it; 1 when written, 0 after a report.
//
// TSV and CSV carry values: "N/A", "Error!", numbers as "%.15g", texts with
// backslash escapes (in CSV inside double quotes, a quote inside preceded by
// a backslash), which the CSV and TSV import reads back. HTML carries the
// display texts with their justification, style and size.
#pragma once
#include <cstdint>

int export_range_tsv(int workbook, const char* path, int32_t row1, int32_t row2, uint32_t columns, uint32_t sheets);
int export_range_csv(int workbook, const char* path, int32_t row1, int32_t row2, uint32_t columns, uint32_t sheets);
int export_range_html(int workbook, const char* path, int32_t row1, int32_t row2, uint32_t columns, uint32_t sheets);
