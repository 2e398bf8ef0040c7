// Stand-ins for the Excel reader's stream functions: no file opens as an
// Excel stream, so the probe never finds the Excel bits and opening such a
// file is refused as not of that format.
#include "fileio/xls_hooks.h"

CompoundFile* open_xls_stream(const char*, const char*) { return nullptr; }

int read_biff_record(CompoundFile*, unsigned char*) { return 0; }

int close_compound_file(CompoundFile*) { return 1; }
