/*
 * Reads one named stream out of a compound document, or a plain file as it stands, and writes
 * either kind. Opening a document checks its tables once and turns the stream's chain into a list
 * of file offsets; later seeks and reads work from that list alone. In writing, bytes gather in a
 * one-sector buffer, each full buffer takes the next sector number, and the directory, FAT and
 * header follow at close. A document's save runs create, add entry, write, finish, close, one
 * stream at a time. A failed write sets a flag that stays set and is handed to the commit.
 */
#include "fileio/compound_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <cerrno>
#include <cstring>
#include <vector>

#include "fileio/biff_tables.h"
#include "fileio/safe_file.h"
#include "model/qlg_error.h"

namespace {

constexpr int SECTOR = 512;
constexpr int MINI_SECTOR = 64;
constexpr int FAT_ENTRIES = SECTOR / 4;     // 128 next-sector entries per FAT sector
constexpr int HEADER_DIFAT_SLOTS = 109;
constexpr int DIFAT_SECTOR_SLOTS = 127;     // the 128th word chains to the next DIFAT sector
constexpr uint32_t END_OF_CHAIN = 0xfffffffe;
constexpr uint32_t FREE_SECTOR = 0xffffffff;
constexpr uint32_t FAT_SECTOR_MARK = 0xfffffffd;
constexpr uint32_t DIFAT_SECTOR_MARK = 0xfffffffc;
constexpr long PADDED_STREAM = 4096;        // the mini stream cutoff written
// Four entries of 128 bytes fill exactly one directory sector, which is why write_tables allocates
// a single one. A larger number would need a directory chain there and other tree numbers in
// write_directory_entry.
constexpr int MAX_ENTRIES = 4;

const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
const uint8_t kRootClass[16] = {0x10, 0x08, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// The name is kept in single bytes and widened to 16 bits when written; 32 characters with the
// terminator are what the 64 name bytes of an entry take. first_sector stays END_OF_CHAIN until a
// sector is allocated, and size stays 0 until the stream is finished.
struct WrittenEntry {
    char name[32];
    int kind;
    uint32_t first_sector;
    uint32_t size;
};

}  // namespace

// One handle serves both directions: writing tells which group of fields counts, and compound
// whether bytes pass through sectors or go straight to the file. When writing, file comes from
// save and is ended by its commit; when reading, it is closed with fclose.
struct CompoundFile {
    FILE* file = nullptr;
    int compound = 0;
    int writing = 0;
    long record_position = 0;

    // Reading: the stream's size and position; for a compound stream the
    // file offset of each of its sectors (or mini sectors) in order and the
    // one last read.
    long size = 0;
    // Counts bytes within the stream, not within the file; seek_compound keeps it between 0 and
    // size.
    long position = 0;
    long file_position = -1;  // where the plain file's own position is, -1 unknown
    int unit = SECTOR;
    std::vector<long> offsets;
    long cached_unit = -1;
    long cached_length = 0;
    uint8_t cache[SECTOR];

    // Writing.
    SafeSave save;
    long write_position = -1;    // where the file is positioned, -1 unknown
    bool failed = false;
    // The index is the sector number, so the vector's size is also the number of the next free
    // sector.
    std::vector<uint32_t> fat;   // one next-sector entry per sector allocated
    int entry_count = 0;
    WrittenEntry entries[MAX_ENTRIES];
    int current = -1;            // index of the entry being written
    long previous_sector = -1;
    long stream_size = 0;
    int buffer_fill = 0;
    uint8_t buffer[SECTOR];
};

namespace {

// The system's error of the last failure of a file's open, write or close.
int g_system_error = 0;

// ---- reading a compound document ----

// What a document's checks need: the file, its size in whole sectors and
// the FAT read so far.
struct Document {
    FILE* file;
    long sectors;                // sectors after the header with at least one byte in the file
    std::vector<uint32_t> fat;
};

bool read_at(FILE* file, long offset, void* buffer, size_t count) {
    return fseek(file, offset, SEEK_SET) == 0 && fread(buffer, 1, count, file) == count;
}

// Sector 0 starts at byte 512, after the header, so sector n lies at (n + 1) * 512. All 512 bytes
// must be there: a last sector cut short by the end of the file passes the number check but fails
// the read, whereas load_unit accepts it for stream data.
bool read_sector(const Document& doc, uint32_t sector, uint8_t* out) {
    return sector < static_cast<uint32_t>(doc.sectors) && read_at(doc.file, (static_cast<long>(sector) + 1) * SECTOR, out, SECTOR);
}

// The sectors of a chain from start through the table, in order. With
// needed >= 0 the chain must hold at least that many (the rest is not
// followed); with -1 it runs to its end. False for a sector number outside
// the file or the table, a loop, or a chain that ends early.
bool follow_chain(const std::vector<uint32_t>& table, uint32_t start, long limit, long needed,
                  std::vector<uint32_t>* out) {
    out->clear();
    if (needed == 0) return true;
    std::vector<bool> seen(table.size(), false);
    uint32_t sector = start;
    while (sector != END_OF_CHAIN) {
        // The table is filled in steps of 128 entries and can be longer than the file, so both
        // bounds are needed; the table's must be tested before seen is indexed. Since no sector is
        // taken twice, the walk ends even in a damaged table.
        if (sector >= table.size() || sector >= static_cast<uint32_t>(limit) || seen[sector]) return false;
        seen[sector] = true;
        out->push_back(sector);
        if (needed > 0 && static_cast<long>(out->size()) == needed) return true;
        sector = table[sector];
    }
    // Arriving here means the chain ended: right for a walk to the end, too early for one that
    // still needed sectors.
    return needed < 0;
}

// The FAT: the header's 109 sector numbers, then the DIFAT chain.
bool load_fat(Document* doc, const uint8_t* header) {
    const uint32_t count = read_u32_le(header + 44);
    // Bounding the count by the file's own size keeps a damaged header from making the list below
    // grow without limit.
    if (count == 0 || count > static_cast<uint32_t>(doc->sectors)) return false;
    std::vector<uint32_t> list;
    for (int i = 0; i < HEADER_DIFAT_SLOTS && list.size() < count; ++i) list.push_back(read_u32_le(header + 76 + 4 * i));
    uint32_t difat = read_u32_le(header + 68);
    uint32_t difat_left = read_u32_le(header + 72);
    std::vector<bool> seen(doc->sectors, false);
    uint8_t block[SECTOR];
    while (list.size() < count) {
        // The header's count of DIFAT sectors, the file's bounds and the seen marks each stop a
        // broken chain before the block is read.
        if (difat_left-- == 0 || difat >= static_cast<uint32_t>(doc->sectors) || seen[difat]) return false;
        seen[difat] = true;
        if (!read_sector(*doc, difat, block)) return false;
        for (int i = 0; i < DIFAT_SECTOR_SLOTS && list.size() < count; ++i) list.push_back(read_u32_le(block + 4 * i));
        difat = read_u32_le(block + 4 * DIFAT_SECTOR_SLOTS);
    }
    // Entries past the file's last sector name nothing that can be read.
    for (uint32_t sector : list) {
        // One entry per sector of the file is enough. With 200 sectors, two FAT sectors give 256
        // entries and a third listed one is not read.
        if (doc->fat.size() >= static_cast<size_t>(doc->sectors)) break;
        if (!read_sector(*doc, sector, block)) return false;
        for (int i = 0; i < FAT_ENTRIES; ++i) doc->fat.push_back(read_u32_le(block + 4 * i));
    }
    return true;
}

// 1 when the directory entry's name begins with the sought name: each
// character equals the low byte of a 16-bit unit whose high byte is 0.
bool entry_name_matches(const uint8_t* entry, const char* name) {
    // The stored length is in bytes and includes the terminating zero unit, so \"Book\" has 10.
    // The comparison is case-sensitive, and an empty sought name matches nothing.
    const unsigned length = read_u16_le(entry + 64);
    if (length > 64 || length % 2) return false;
    const size_t units = length / 2;
    size_t i = 0;
    for (; name[i]; ++i) {
        if (i >= units) return false;
        if (entry[2 * i] != static_cast<uint8_t>(name[i]) || entry[2 * i + 1] != 0) return false;
    }
    return i > 0;
}

// Finds the stream and fills the file offsets of its units; false when the
// document fails a check or has no such stream.
bool open_document_stream(CompoundFile* handle, Document* doc, const uint8_t* header, const char* name) {
    // The byte order mark and the two sector sizes as powers of two: 2^9 = 512 and 2^6 = 64. Other
    // sizes are refused because SECTOR and MINI_SECTOR are fixed throughout the reader.
    if (read_u16_le(header + 28) != 0xFFFE || read_u16_le(header + 30) != 9 || read_u16_le(header + 32) != 6)
        return false;
    if (!load_fat(doc, header)) return false;

    // No length is at hand for the directory, so its chain is followed to the end, unlike the
    // others, which take just the sectors their size calls for.
    std::vector<uint32_t> directory;
    if (!follow_chain(doc->fat, read_u32_le(header + 48), doc->sectors, -1, &directory) || directory.empty())
        return false;
    uint8_t root[128] = {};
    uint8_t found[128] = {};
    bool have_root = false, have_stream = false;
    uint8_t block[SECTOR];
    for (size_t s = 0; s < directory.size() && !have_stream; ++s) {
        if (!read_sector(*doc, directory[s], block)) return false;
        for (int e = 0; e < SECTOR / 128; ++e) {
            const uint8_t* entry = block + 128 * e;
            // The first entry of the first directory sector must be the root (type 5), since its
            // chain holds the mini stream. Streams are type 2, and the first one that matches ends
            // the search; the tree links between entries are not used.
            if (s == 0 && e == 0) {
                if (entry[66] != 5) return false;
                std::memcpy(root, entry, sizeof root);
                have_root = true;
            } else if (entry[66] == 2 && entry_name_matches(entry, name)) {
                std::memcpy(found, entry, sizeof found);
                have_stream = true;
                break;
            }
        }
    }
    if (!have_root || !have_stream) return false;

    const uint32_t start = read_u32_le(found + 116);
    const long size = static_cast<long>(read_u32_le(found + 120));
    handle->size = size;
    const long cutoff = static_cast<long>(read_u32_le(header + 56));
    std::vector<uint32_t> chain;
    // The size decides which table the start number belongs to. With a cutoff of 4096, a stream of
    // 4095 bytes is chained in mini sectors and one of 4096 in regular ones.
    if (size < cutoff) {
        // The mini stream: the root entry's regular chain, cut into 64-byte
        // sectors chained by the mini FAT.
        const long root_size = static_cast<long>(read_u32_le(root + 120));
        std::vector<uint32_t> container;
        if (!follow_chain(doc->fat, read_u32_le(root + 116), doc->sectors, (root_size + SECTOR - 1) / SECTOR,
                          &container))
            return false;
        std::vector<uint32_t> mini_fat_sectors;
        const uint32_t mini_fat_count = read_u32_le(header + 64);
        if (mini_fat_count > static_cast<uint32_t>(doc->sectors) ||
            !follow_chain(doc->fat, read_u32_le(header + 60), doc->sectors, mini_fat_count, &mini_fat_sectors))
            return false;
        std::vector<uint32_t> mini_fat;
        for (uint32_t sector : mini_fat_sectors) {
            if (!read_sector(*doc, sector, block)) return false;
            for (int i = 0; i < FAT_ENTRIES; ++i) mini_fat.push_back(read_u32_le(block + 4 * i));
        }
        // Rounded down, while the container above was rounded up, so that every mini sector let
        // through lies wholly inside it. A root size of 1000 gives 2 container sectors and 15 mini
        // sectors; the last one, number 14, starts at 896 in container sector 1.
        const long mini_sectors = root_size / MINI_SECTOR;
        if (!follow_chain(mini_fat, start, mini_sectors, (size + MINI_SECTOR - 1) / MINI_SECTOR, &chain)) return false;
        handle->unit = MINI_SECTOR;
        for (uint32_t mini : chain) {
            // Mini sector 10 starts at byte 640 of the mini stream: container entry 1, 128 bytes
            // in. The container's sectors need not be neighbours in the file, hence the lookup for
            // each mini sector.
            const long at = static_cast<long>(mini) * MINI_SECTOR;
            handle->offsets.push_back((static_cast<long>(container[at / SECTOR]) + 1) * SECTOR + at % SECTOR);
        }
    } else {
        if (!follow_chain(doc->fat, start, doc->sectors, (size + SECTOR - 1) / SECTOR, &chain)) return false;
        handle->unit = SECTOR;
        for (uint32_t sector : chain) handle->offsets.push_back((static_cast<long>(sector) + 1) * SECTOR);
    }
    return true;
}

// Brings the stream's unit n into the cache; false when the file fails.
bool load_unit(CompoundFile* handle, long n) {
    if (handle->cached_unit == n) return true;
    // Cleared before the file is touched, so that a failed seek does not leave the old unit number
    // on the cache. A short read still counts as loaded; cached_length then tells read_compound
    // where the data stops.
    handle->cached_unit = -1;
    if (fseek(handle->file, handle->offsets[n], SEEK_SET) != 0) return false;
    handle->cached_length = static_cast<long>(fread(handle->cache, 1, handle->unit, handle->file));
    handle->cached_unit = n;
    return true;
}

// ---- writing ----

// Sectors mostly follow one another: the file is positioned only when the
// write goes elsewhere, so that the stream's buffer is not flushed for
// every sector.
bool write_at(CompoundFile* handle, long offset, const void* bytes, size_t count) {
    // Cleared first so that an older errno is not taken for this failure's. Only the first
    // failure's error is kept, as later ones may merely follow from it.
    errno = 0;
    if ((handle->write_position != offset && fseek(handle->file, offset, SEEK_SET) != 0) ||
        fwrite(bytes, 1, count, handle->file) != count) {
        if (!handle->failed) g_system_error = errno;
        handle->failed = true;
        handle->write_position = -1;
        return false;
    }
    handle->write_position = offset + static_cast<long>(count);
    return true;
}

// Takes the next free sector for the stream being written: chains it after
// the stream's previous sector and makes it the stream's first when it has
// none. Returns its number.
uint32_t allocate_chained_sector(CompoundFile* handle) {
    // The new sector ends its chain until a next one is linked to it. With no current entry, as
    // for the directory sector, neither a predecessor nor a first sector is set.
    const uint32_t sector = static_cast<uint32_t>(handle->fat.size());
    handle->fat.push_back(END_OF_CHAIN);
    if (handle->current >= 0) {
        if (handle->previous_sector >= 0) handle->fat[handle->previous_sector] = sector;
        WrittenEntry& entry = handle->entries[handle->current];
        if (entry.first_sector == END_OF_CHAIN) entry.first_sector = sector;
    }
    handle->previous_sector = sector;
    return sector;
}

// Writes the whole buffer, whatever its fill, so a caller with a partly filled one must clear the
// rest first. A failed write is not returned but remembered in failed, which the public calls
// report.
void flush_stream_buffer(CompoundFile* handle) {
    const uint32_t sector = allocate_chained_sector(handle);
    write_at(handle, (static_cast<long>(sector) + 1) * SECTOR, handle->buffer, SECTOR);
    handle->buffer_fill = 0;
}

// The buffer is flushed as soon as it is full, so it is never full on return and a stream of an
// exact multiple of 512 bytes gets no extra sector. From an empty buffer, 600 bytes write one
// sector and leave 88 waiting.
void append_bytes(CompoundFile* handle, const uint8_t* bytes, long count) {
    while (count > 0) {
        const long take = std::min<long>(count, SECTOR - handle->buffer_fill);
        std::memcpy(handle->buffer + handle->buffer_fill, bytes, take);
        handle->buffer_fill += static_cast<int>(take);
        handle->stream_size += take;
        bytes += take;
        count -= take;
        if (handle->buffer_fill == SECTOR) flush_stream_buffer(handle);
    }
}

void append_zeros(CompoundFile* handle, long count) {
    static const uint8_t zeros[SECTOR] = {};
    while (count > 0) {
        const long take = std::min<long>(count, SECTOR);
        append_bytes(handle, zeros, take);
        count -= take;
    }
}

// Fills one 128-byte entry. The tree links are fixed entry numbers: they hold when the root is
// entry 0, the caller has added exactly one stream as entry 1, and close_compound_file has added
// the two summaries as 2 and 3.
void write_directory_entry(uint8_t* out, const WrittenEntry& entry) {
    std::memset(out, 0, 128);
    size_t length = std::strlen(entry.name);
    for (size_t i = 0; i < length; ++i) out[2 * i] = static_cast<uint8_t>(entry.name[i]);
    // The length counts bytes with the terminator, so \"Book\" gives 2 * (4 + 1) = 10.
    write_u16_le(out + 64, static_cast<unsigned>(2 * (length + 1)));
    out[66] = entry.kind == COMPOUND_ROOT ? 5 : 2;
    out[67] = 1;  // black
    uint32_t left = FREE_SECTOR, right = FREE_SECTOR, child = FREE_SECTOR;
    // The red-black tree of the root's children, ordered by name length:
    // "Book" < "\005SummaryInformation" < "\005DocumentSummaryInformation",
    // with the summary entry (number 2) at its top.
    if (entry.kind == COMPOUND_ROOT) child = 2;
    if (entry.kind == COMPOUND_SUMMARY) {
        left = 1;
        right = 3;
    }
    write_u32_le(out + 68, left);
    write_u32_le(out + 72, right);
    write_u32_le(out + 76, child);
    if (entry.kind == COMPOUND_ROOT) std::memcpy(out + 80, kRootClass, sizeof kRootClass);
    write_u32_le(out + 116, entry.first_sector);
    write_u32_le(out + 120, entry.size);
}

// The directory sector, the FAT sectors (marked as such in the FAT), the
// DIFAT sectors when more than 109 FAT sectors are needed, and the header.
void write_tables(CompoundFile* handle) {
    // Without a current entry, the directory sector starts a chain of its own instead of being
    // linked to the last stream.
    handle->current = -1;
    handle->previous_sector = -1;
    uint8_t block[SECTOR] = {};
    for (int e = 0; e < handle->entry_count; ++e) write_directory_entry(block + 128 * e, handle->entries[e]);
    const uint32_t directory = allocate_chained_sector(handle);
    write_at(handle, (static_cast<long>(directory) + 1) * SECTOR, block, SECTOR);

    // The FAT must also describe its own sectors and the DIFAT's, so its size is searched upwards
    // until everything fits. With 127 sectors used, one FAT sector does (128 entries for 127 + 1);
    // with 128 used it takes two. The 110th FAT sector brings the first DIFAT sector.
    const long used = static_cast<long>(handle->fat.size());
    long fat_sectors = 1, difat_sectors = 0;
    for (;;) {
        difat_sectors = fat_sectors > HEADER_DIFAT_SLOTS
                            ? (fat_sectors - HEADER_DIFAT_SLOTS + DIFAT_SECTOR_SLOTS - 1) / DIFAT_SECTOR_SLOTS
                            : 0;
        if (fat_sectors * FAT_ENTRIES >= used + fat_sectors + difat_sectors) break;
        ++fat_sectors;
    }
    const uint32_t first_fat = static_cast<uint32_t>(used);
    const uint32_t first_difat = first_fat + static_cast<uint32_t>(fat_sectors);
    // The marks go in before any FAT sector is written, so that the table on disk covers itself.
    // FAT sectors come first and DIFAT sectors right after them, which makes their numbers plain
    // sums below.
    for (long i = 0; i < fat_sectors; ++i) handle->fat.push_back(FAT_SECTOR_MARK);
    for (long i = 0; i < difat_sectors; ++i) handle->fat.push_back(DIFAT_SECTOR_MARK);

    for (long f = 0; f < fat_sectors; ++f) {
        for (int i = 0; i < FAT_ENTRIES; ++i) {
            const size_t n = static_cast<size_t>(f) * FAT_ENTRIES + i;
            // Entries past the last allocated sector are filled as free, so every word of the
            // reused block is overwritten.
            write_u32_le(block + 4 * i, n < handle->fat.size() ? handle->fat[n] : FREE_SECTOR);
        }
        write_at(handle, (static_cast<long>(first_fat + f) + 1) * SECTOR, block, SECTOR);
    }
    for (long d = 0; d < difat_sectors; ++d) {
        for (int i = 0; i < DIFAT_SECTOR_SLOTS; ++i) {
            // The header lists FAT sectors 0 to 108; DIFAT sector 0 goes on with 109 to 235, the
            // next one from 236.
            const long f = HEADER_DIFAT_SLOTS + d * DIFAT_SECTOR_SLOTS + i;
            write_u32_le(block + 4 * i, f < fat_sectors ? first_fat + static_cast<uint32_t>(f) : FREE_SECTOR);
        }
        write_u32_le(block + 4 * DIFAT_SECTOR_SLOTS,
                     d + 1 < difat_sectors ? first_difat + static_cast<uint32_t>(d + 1) : END_OF_CHAIN);
        write_at(handle, (static_cast<long>(first_difat + d) + 1) * SECTOR, block, SECTOR);
    }

    // The header comes last because it names the sectors settled above. The mini FAT is given as
    // an empty chain, its count left 0: streams are padded to the cutoff, so none needs mini
    // sectors.
    uint8_t header[SECTOR] = {};
    std::memcpy(header, kSignature, sizeof kSignature);
    write_u16_le(header + 24, 0x003E);
    write_u16_le(header + 26, 3);
    write_u16_le(header + 28, 0xFFFE);
    write_u16_le(header + 30, 9);
    write_u16_le(header + 32, 6);
    write_u32_le(header + 44, static_cast<uint32_t>(fat_sectors));
    write_u32_le(header + 48, directory);
    write_u32_le(header + 56, PADDED_STREAM);
    write_u32_le(header + 60, END_OF_CHAIN);
    write_u32_le(header + 68, difat_sectors ? first_difat : END_OF_CHAIN);
    write_u32_le(header + 72, static_cast<uint32_t>(difat_sectors));
    for (int i = 0; i < HEADER_DIFAT_SLOTS; ++i)
        write_u32_le(header + 76 + 4 * i, i < fat_sectors ? first_fat + static_cast<uint32_t>(i) : FREE_SECTOR);
    write_at(handle, 0, header, SECTOR);
}

}  // namespace

CompoundFile* open_compound_stream(const char* path, const char* stream_name) {
    int error = 0;
    g_system_error = 0;
    FILE* file = open_regular_input(path, &error, &g_system_error);
    if (!file) return nullptr;
    struct stat status;
    if (fstat(fileno(file), &status) != 0) {
        fclose(file);
        return nullptr;
    }
    auto* handle = new CompoundFile;
    handle->file = file;
    uint8_t header[SECTOR];
    // Anything without the signature, even an empty file, is served as a plain file whose one
    // stream is the whole of it; stream_name then plays no part. The header read has moved the
    // file, so file_position records how far and the first read goes back to 0.
    const size_t got = fread(header, 1, SECTOR, file);
    if (got < sizeof kSignature || std::memcmp(header, kSignature, sizeof kSignature) != 0) {
        handle->size = static_cast<long>(status.st_size);
        handle->file_position = static_cast<long>(got);
        return handle;
    }
    handle->compound = 1;
    // Rounds up what follows the header: 512 bytes give 0 sectors, 513 give 1 and 1024 still 1.
    Document doc{file, static_cast<long>((status.st_size - SECTOR + SECTOR - 1) / SECTOR), {}};
    // The test for a full header must come first, as open_document_stream reads fields from all
    // over it.
    if (got < SECTOR || !stream_name || !open_document_stream(handle, &doc, header, stream_name)) {
        fclose(file);
        delete handle;
        return nullptr;
    }
    return handle;
}

int compound_file_system_error() { return g_system_error; }

int compound_is_document(const CompoundFile* file) { return file ? file->compound : 0; }

long compound_stream_size(const CompoundFile* file) { return file ? file->size : 0; }

// Moves the stream position without touching the file; the next read positions it. Targets outside
// the stream are clamped: in one of 100 bytes, 50 on from 80 gives 100. An unknown whence returns
// -1 and leaves the position alone.
long seek_compound(CompoundFile* file, long offset, int whence) {
    long base;
    switch (whence) {
        case 0: base = 0; break;
        case 1: base = file->position; break;
        case 2: base = file->size; break;
        default: return -1;
    }
    long target = base + offset;
    if (target < 0) target = 0;
    if (target > file->size) target = file->size;
    file->position = target;
    return target;
}

// Returns the bytes delivered, which may be fewer than asked, and 0 at the end of the stream or
// when the file fails at once. The position advances by just that number.
long read_compound(CompoundFile* file, void* buffer, long count) {
    auto* out = static_cast<uint8_t*>(buffer);
    long done = 0;
    if (count > file->size - file->position) count = file->size - file->position;
    if (count <= 0) return 0;
    if (!file->compound) {
        // Seeks are skipped while reads follow one another, which keeps the file's buffer in use.
        if (file->file_position != file->position && fseek(file->file, file->position, SEEK_SET) != 0) {
            file->file_position = -1;
            return 0;
        }
        done = static_cast<long>(fread(out, 1, count, file->file));
        file->position += done;
        file->file_position = file->position;
        return done;
    }
    while (done < count) {
        // With units of 64, position 130 is byte 2 of unit 2. The loop stops, keeping what it has,
        // past the last unit or where the file ended inside one.
        const long n = file->position / file->unit;
        const long within = file->position % file->unit;
        if (n >= static_cast<long>(file->offsets.size()) || !load_unit(file, n) || within >= file->cached_length) break;
        const long take = std::min(count - done, file->cached_length - within);
        std::memcpy(out + done, file->cache + within, take);
        done += take;
        file->position += take;
    }
    return done;
}

CompoundFile* create_compound_file(const char* path, int compound) {
    g_system_error = 0;
    auto* handle = new CompoundFile;
    handle->file = handle->save.open(path);
    if (!handle->file) {
        g_system_error = handle->save.system_error();
        delete handle;
        return nullptr;
    }
    handle->writing = 1;
    handle->compound = compound ? 1 : 0;
    if (handle->compound) {
        // The root must be entry 0, so it is added before the caller can add anything. Finished at
        // once, it keeps size 0 and no first sector, which is an empty mini stream.
        const int root = add_compound_entry(handle, "Root Entry", COMPOUND_ROOT);
        finish_compound_stream(handle, root);
    }
    return handle;
}

// Makes the new entry the current one and returns its number counted from 1, or -1 when refused.
// The stream before it must be finished first, because the buffer and the stream size are reset
// here. The two summary kinds bring their own names, so name may be null for them.
int add_compound_entry(CompoundFile* file, const char* name, int kind) {
    if (!file || !file->writing || !file->compound || file->entry_count >= MAX_ENTRIES) return -1;
    WrittenEntry& entry = file->entries[file->entry_count];
    const char* fixed = kind == COMPOUND_SUMMARY            ? "\005SummaryInformation"
                        : kind == COMPOUND_DOCUMENT_SUMMARY ? "\005DocumentSummaryInformation"
                                                            : name;
    snprintf(entry.name, sizeof entry.name, "%s", fixed ? fixed : "");
    entry.kind = kind;
    entry.first_sector = END_OF_CHAIN;
    entry.size = 0;
    file->current = file->entry_count++;
    file->previous_sector = -1;
    file->stream_size = 0;
    file->buffer_fill = 0;
    return file->entry_count;
}

// Bytes go to the current stream whatever entry is passed. For a document, data handed over when
// no stream is current is dropped without an error. The result reflects any failure since the file
// was created, not just this call's.
int write_compound(CompoundFile* file, int entry, const void* bytes, long count) {
    (void)entry;
    if (!file || !file->writing) return -1;
    if (!file->compound) {
        errno = 0;
        if (count > 0 && fwrite(bytes, 1, count, file->file) != static_cast<size_t>(count)) {
            if (!file->failed) g_system_error = errno;
            file->failed = true;
        }
    } else if (file->current >= 0) {
        append_bytes(file, static_cast<const uint8_t*>(bytes), count);
    }
    return file->failed ? -1 : 1;
}

int finish_compound_stream(CompoundFile* file, int entry) {
    (void)entry;
    if (!file || !file->writing) return -1;
    if (file->compound && file->current >= 0) {
        WrittenEntry& written = file->entries[file->current];
        // Padding counts in the recorded size, so a stream of 1000 bytes is stored as one of 4096.
        // Were it left shorter than the cutoff, a reader would look for it in the mini stream,
        // which is not written.
        if (written.kind == COMPOUND_STREAM && file->stream_size < PADDED_STREAM)
            append_zeros(file, PADDED_STREAM - file->stream_size);
        if (file->buffer_fill > 0) {
            // Filling the last sector is not counted in the size: 5000 bytes take 10 sectors and
            // the size stays 5000.
            std::memset(file->buffer + file->buffer_fill, 0, SECTOR - file->buffer_fill);
            flush_stream_buffer(file);
        }
        written.size = static_cast<uint32_t>(file->stream_size);
        file->current = -1;
    }
    return file->failed ? -1 : 1;
}

// Ends either direction and frees the handle even on failure, so it must not be used afterwards.
// The caller's stream must be finished before, as adding the summaries resets the buffer.
int close_compound_file(CompoundFile* file) {
    if (!file) return -1;
    int result = 1;
    if (file->writing) {
        if (file->compound) {
            // The order gives the summaries entry numbers 2 and 3, which the tree links rely on.
            // Each is 4096 zero bytes, enough to stay out of the mini stream.
            for (int kind : {COMPOUND_SUMMARY, COMPOUND_DOCUMENT_SUMMARY}) {
                const int entry = add_compound_entry(file, nullptr, kind);
                if (entry < 0) {
                    file->failed = true;
                    break;
                }
                append_zeros(file, PADDED_STREAM);
                finish_compound_stream(file, entry);
            }
            if (!file->failed) write_tables(file);
        }
        // The commit is told whether all writes went well. Its own error is taken over only when
        // no write failed, so that the first cause is the one reported.
        if (!file->save.commit(!file->failed)) {
            result = -1;
            if (!file->failed) g_system_error = file->save.system_error();
        }
    } else if (file->file) {
        if (fclose(file->file) != 0) result = -1;
    }
    delete file;
    return result;
}

// Reads a 4-byte head, whose second half is the body length, then the body behind it; the buffer
// needs room for 4 + BIFF_MAX_BODY bytes. Returns 0 alike for the end of the stream, a body cut
// short and one too long. The record's start is noted before reading, so last_record_position
// holds even for a failed read.
int read_biff_record(CompoundFile* file, uint8_t* buffer) {
    file->record_position = file->position;
    if (read_compound(file, buffer, 4) != 4) return 0;
    const long length = read_u16_le(buffer + 2);
    if (length > BIFF_MAX_BODY) return 0;
    return read_compound(file, buffer + 4, length) == length ? 1 : 0;
}

long last_record_position(const CompoundFile* file) { return file ? file->record_position : 0; }

// The caller leaves the first 4 bytes for the head and fills in the first two; length counts the
// body alone. Unlike the calls it rests on, it returns 0 for success and 1 for failure, after
// reporting the message.
int write_biff_record(CompoundFile* file, uint8_t* buffer, int length) {
    write_u16_le(buffer + 2, static_cast<unsigned>(length));
    if (write_compound(file, 0, buffer, length + 4) < 0) {
        report_biff_message(XLS_WRITING_FILE);
        return 1;
    }
    return 0;
}
