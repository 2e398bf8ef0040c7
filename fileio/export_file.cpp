/*
 * Carries an export from open through put and printf to finish, converting texts to the locale's
 * encoding on the way. The first failure is remembered, later writes do nothing, and finish alone
 * reports it, so callers may ignore the results of single writes.
 */
#include "fileio/export_file.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "model/qlg_error.h"
#include "model/scan.h"
#include "model/text_encoding.h"

FILE* ExportFile::open(const char* path) {
    // Only the pointer is kept, so the path must stay valid until finish has used it in its
    // reports.
    path_ = path;
    file_ = save_.open(path);
    if (!file_)
        report_error(workbook_, 50, destinations_, name_, BAD_FILE_WRITE,
                     path_with_reason(path, save_.system_error()).c_str());
    return file_;
}

bool ExportFile::put(const char* text) {
    if (failed_ || !file_) return false;
    replaced_ += charset_to_locale(text, &converted_);
    // Cleared so that a short write that sets no errno is not blamed on an older error.
    errno = 0;
    if (fwrite(converted_.data(), 1, converted_.size(), file_) != converted_.size()) {
        failed_ = true;
        system_error_ = errno;
    }
    return !failed_;
}

bool ExportFile::printf(const char* format, ...) {
    if (failed_ || !file_) return false;
    va_list arguments;
    va_start(arguments, format);
    char* text = nullptr;
    const int length = vasprintf(&text, format, arguments);
    va_end(arguments);
    // After a failure text is undefined, so it must not be freed.
    if (length < 0) {
        failed_ = true;
        return false;
    }
    put(text);
    free(text);
    return !failed_;
}

bool ExportFile::finish() {
    if (!file_) return false;
    file_ = nullptr;
    if (save_.commit(!failed_)) {
        report_replaced_characters(workbook_, path_, replaced_);
        return true;
    }
    const int reason = system_error_ ? system_error_ : save_.system_error();
    report_error(workbook_, 50, destinations_, name_, BAD_FILE_WRITE, path_with_reason(path_, reason).c_str());
    return false;
}

bool narrow_export_range(int workbook, RangeRef* range) {
    return normalize_range(range) && clip_to_used_range(workbook, range);
}
