// The file an export writes: saved beside its target and renamed over it
// once every write has worked (the old file stays on failure), with the
// exports' reports: a file that does not open and a write that fails are
// both message 8 ("cannot write file") with the path and the system's
// reason. Texts are written in
// the locale's encoding; characters it cannot hold become "?", reported
// once when the file is complete.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

#include "fileio/safe_file.h"
#include "model/range_util.h"

class ExportFile {
public:
    // name: the reports' title; destinations: report_error's.
    ExportFile(int workbook, const char* name, int destinations)
        : workbook_(workbook), name_(name), destinations_(destinations) {}

    // The new file, or null after the report.
    FILE* open(const char* path);
    // Writes the text of the character set in the locale's encoding; false
    // (and every later write refused) once a write has failed.
    bool put(const char* text);
    bool printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Puts the file in place of the target when every write worked; false
    // after the report otherwise.
    bool finish();

private:
    int workbook_;
    const char* name_;
    int destinations_;
    const char* path_ = nullptr;
    SafeSave save_;
    FILE* file_ = nullptr;
    bool failed_ = false;
    int system_error_ = 0;   // errno of the first write that failed
    std::string converted_;  // the last text put, in the locale's encoding
    size_t replaced_ = 0;    // characters the locale's encoding could not hold
};

// Narrows an export range to the workbook's used range: false when nothing
// is left. Its sheets are normalised.
bool narrow_export_range(int workbook, RangeRef* range);
