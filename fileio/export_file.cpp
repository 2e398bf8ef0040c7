#include "fileio/export_file.h"

#include <cstdarg>

#include "model/qlg_error.h"
#include "model/scan.h"

FILE* ExportFile::open(const char* path) {
    path_ = path;
    file_ = save_.open(path);
    if (!file_) report_error(workbook_, 50, destinations_, name_, BAD_FILE_WRITE, path);
    return file_;
}

bool ExportFile::put(const char* text) {
    if (failed_ || !file_) return false;
    if (fputs(text, file_) < 0) failed_ = true;
    return !failed_;
}

bool ExportFile::printf(const char* format, ...) {
    if (failed_ || !file_) return false;
    va_list arguments;
    va_start(arguments, format);
    if (vfprintf(file_, format, arguments) < 0) failed_ = true;
    va_end(arguments);
    return !failed_;
}

bool ExportFile::finish() {
    if (!file_) return false;
    file_ = nullptr;
    if (save_.commit(!failed_)) return true;
    report_error(workbook_, 50, destinations_, name_, BAD_FILE_WRITE, path_);
    return false;
}

bool narrow_export_range(int workbook, RangeRef* range) {
    return normalize_range(range) && clip_to_used_range(workbook, range);
}
