// OLE2 compound documents and plain files behind one stream handle, the
// record framing of BIFF and WK3 files, and the little-endian codecs of
// their fields.
//
// Reading: a compound document is checked against the file before a stream
// is opened (sector sizes, FAT, DIFAT, mini FAT and directory: every sector
// number inside the file, no chain that loops or ends before its stream
// does); a stream shorter than the header's cutoff is read from the mini
// stream. A file without the compound signature is one plain stream.
//
// Writing: a plain file, or a compound document of four directory entries
// (Root Entry, the stream written by the caller and two empty summary
// streams). The file is written beside its target and renamed over it on a
// successful close, so that a failed write keeps the old file.
#pragma once
#include <cstddef>
#include <cstdint>

#include "fileio/lotus_codecs.h"

// ---- little-endian codecs: the worksheet library's, and wider words ----

inline unsigned read_u16_le(const uint8_t* p) { return read_lotus_int16(p); }
inline int read_i16_le(const uint8_t* p) { return static_cast<int16_t>(read_lotus_int16(p)); }
inline unsigned read_u24_le(const uint8_t* p) { return static_cast<unsigned>(p[0] | (p[1] << 8) | (p[2] << 16)); }
inline uint32_t read_u32_le(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline void write_u16_le(uint8_t* p, unsigned v) { write_lotus_int16(p, v); }
inline void write_u24_le(uint8_t* p, unsigned v) {
    write_u16_le(p, v);
    p[2] = static_cast<uint8_t>(v >> 16);
}
inline void write_u32_le(uint8_t* p, uint32_t v) {
    write_u16_le(p, v & 0xffff);
    write_u16_le(p + 2, v >> 16);
}
// An IEEE double stored least significant byte first (BIFF numbers).
inline double read_double_le(const uint8_t* p) { return read_lotus_double(p); }
inline void write_double_le(uint8_t* p, double value) { write_lotus_double(p, value); }

// ---- the handle ----

struct CompoundFile;

// Entry kinds of add_compound_entry.
enum CompoundEntryKind : int {
    COMPOUND_ROOT = 0,
    COMPOUND_SUMMARY = 1,           // "\005SummaryInformation"
    COMPOUND_DOCUMENT_SUMMARY = 2,  // "\005DocumentSummaryInformation"
    COMPOUND_STREAM = 3,            // a stream of the caller's name
};

// Opens the named stream of a compound document, or the whole of a plain
// file, positioned at 0. Null when the path is not a regular file that
// opens, when a compound document fails its checks or holds no stream of
// that name (an entry whose name begins with the name matches).
CompoundFile* open_compound_stream(const char* path, const char* stream_name);
// 1 when the handle reads a stream of a compound document, 0 for a plain file.
int compound_is_document(const CompoundFile* file);
// The size of the stream read.
long compound_stream_size(const CompoundFile* file);
// The new position (clamped to the stream), or -1 for an unknown whence
// (0 start, 1 current, 2 end).
long seek_compound(CompoundFile* file, long offset, int whence);
// Bytes read: fewer at the end of the stream or when the file fails.
long read_compound(CompoundFile* file, void* buffer, long count);

// Creates the file for writing (beside its target until the close); null
// when it cannot be made. A compound one has its Root Entry.
CompoundFile* create_compound_file(const char* path, int compound);
// Adds a directory entry (numbered from 1, the Root Entry being 1) and
// makes it the stream that the next writes go to; -1 in a plain file or
// when the four entries are made.
int add_compound_entry(CompoundFile* file, const char* name, int kind);
// 1, or -1 when a write failed (the bytes go to the stream being written;
// the entry argument is not consulted).
int write_compound(CompoundFile* file, int entry, const void* bytes, long count);
// Ends the stream being written: a stream shorter than 4096 bytes is padded
// with zeros to 4096 (peers read shorter streams from a mini stream, which
// is not written), its last sector is filled up and its size stored.
int finish_compound_stream(CompoundFile* file, int entry);
// Closes and frees the handle: a compound document gets its summary
// streams, directory, FAT (DIFAT sectors past 109 FAT sectors) and header,
// and a written file replaces its target. 1, or -1 when anything failed
// (the target is then left as it was).
int close_compound_file(CompoundFile* file);
// The system's error (errno) of the last open, create, write or close that
// failed on the system, 0 when that failure was none of the system's.
int compound_file_system_error();

// ---- record framing ----

// A record: 16-bit id, 16-bit body length, body. The buffer holds the head
// and at most BIFF_MAX_BODY bytes of body.
constexpr int BIFF_MAX_BODY = 2080;
constexpr int BIFF_RECORD_BUFFER = BIFF_MAX_BODY + 4;

// Reads the next record into the buffer (BIFF_RECORD_BUFFER bytes): 1, or 0
// when the head is short, the body longer than BIFF_MAX_BODY or short. The
// stream position of the record's head is kept for the trace.
int read_biff_record(CompoundFile* file, uint8_t* buffer);
// The stream position of the last record read.
long last_record_position(const CompoundFile* file);
// Stores the body length into bytes 2-3 (the id is in bytes 0-1) and writes
// head and body: 0, or 1 after reporting "writing file".
int write_biff_record(CompoundFile* file, uint8_t* buffer, int length);
