// The entry points of the Excel reader that the file type probe and the
// open dialogs call: the workbook stream of an Excel file and its records.
// Until the reader is part of the program these stand-ins answer that no
// file is an Excel file (xls_hooks.cpp); the reader's own definitions take
// their place, and this header and its source go with them.
#pragma once

struct CompoundFile;

// The stream of the name in an Excel file (a compound document or a plain
// BIFF file), positioned at 0 when its first record is a BIFF3, BIFF4 or
// BIFF5 beginning of file; null otherwise.
CompoundFile* open_xls_stream(const char* path, const char* stream_name);
// The next record (4-byte head and body) into the buffer of 2084 bytes: 1,
// or 0 at the end of the stream or for a short or oversized record.
int read_biff_record(CompoundFile* file, unsigned char* buffer);
// Closes the stream and frees the handle: 1, or -1 when the close failed.
int close_compound_file(CompoundFile* file);
