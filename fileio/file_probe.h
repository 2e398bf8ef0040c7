// What a file is: from its name's extension alone, or from the file itself.
#pragma once

// File type bits, shared by both services.
enum FileTypeBit : int {
    FILE_IS_DIRECTORY = 0x1,
    FILE_READABLE = 0x2,
    FILE_WRITABLE = 0x4,
    FILE_NATIVE = 0x8,            // native workbook file, ".ql4"
    FILE_NATIVE_SHEET = 0x10,     // native one-sheet file, ".ql3"
    FILE_LEGACY = 0x20,           // legacy file, ".ql"
    FILE_WKS = 0x40,
    FILE_WK1 = 0x80,
    FILE_XLS = 0x100,
    FILE_WK3 = 0x200,
    FILE_XLS_MULTI_SHEET = 0x400, // given with FILE_XLS
};

// The bit of the name's extension, letters in any case, or 0.
int file_type_of_name(const char* name);
// The bits found for the file at the path among those wanted; 0 when the
// path does not exist. A directory always gives FILE_IS_DIRECTORY and is
// never writable. Readable and writable come from the user's permissions,
// asked without opening the file (an open of a FIFO would wait for its
// peer); the contents are read from regular files only, for the formats
// wanted, in the order native, legacy (either ends the probe when it
// matches), Lotus (either Lotus bit asks for both), Excel (with
// FILE_XLS_MULTI_SHEET for a BIFF5 workbook of several sheets) and WK3.
int probe_file(const char* path, int wanted);
