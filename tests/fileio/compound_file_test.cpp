// Compound documents and plain files behind one stream: reading whole
// plain files, streams in regular and mini sectors, directories of several
// sectors, the refusal of documents whose tables do not fit the file; the
// documents written here as xlrd's compdoc reads them, with a DIFAT past 109
// FAT sectors and the old file kept when a write fails.
#include "tests/fileio/xls_fixture.h"

#include <sys/resource.h>
#include <unistd.h>

#include "fileio/xls_reader.h"
#include "tests/support/file_text.h"

namespace {

// Closes a chain of sectors in the FAT. It also stands for "no sector at all", as when a stream is
// empty or a document has no mini FAT.
constexpr uint32_t END = 0xFFFFFFFE;
// Marks an unused FAT entry or an unused FAT sector slot in the header. In directory entries it
// means no sibling or no child.
constexpr uint32_t FREE = 0xFFFFFFFF;

// How a hand-built document differs from a sound one.
struct Shape {
    bool mini = false;          // the stream in the mini stream
    // Four 128-byte entries fill a directory sector, so with the root in front, three or more
    // fillers push the stream's entry into the second sector. At most six fit, since document()
    // cuts the directory to eight entries.
    int fillers = 0;            // directory entries before the stream's
    const char* name = "Book";
    bool loop = false;          // the stream's chain comes back to its start
    uint32_t fat_sector = 0;    // the FAT sector number the header gives (0: the real one)
    // The sector size the header claims, as a power of two. document() lays out 512-byte sectors
    // whatever this says, so only 9 agrees with the file.
    int shift = 9;
    long extra_size = 0;        // size claimed beyond the chain
};

// A directory entry; right is its right sibling (the entries form a chain
// of right siblings under the root).
std::string entry(const std::string& name, int type, uint32_t start, uint32_t size, uint32_t right = FREE,
                  uint32_t child = FREE) {
    std::string out(128, '\0');
    // Names are stored as 16-bit characters, low byte first, and the high bytes stay zero from the
    // fill. The name field ends at byte 64, so a name must stay under 32 characters.
    for (size_t i = 0; i < name.size(); ++i) out[2 * i] = name[i];
    // The length counts bytes and includes the terminating null character: "Book" gives 2 * (4 +
    // 1) = 10.
    out[64] = static_cast<char>(2 * (name.size() + 1));
    out[66] = static_cast<char>(type);
    out[67] = 1;
    std::string words;
    XlsTest::put32(&words, FREE);
    XlsTest::put32(&words, right);
    XlsTest::put32(&words, child);
    // Left sibling, right sibling and child, in that order, at bytes 68, 72 and 76. The left link
    // stays free because the entries are chained to the right only.
    out.replace(68, 12, words);
    words.clear();
    XlsTest::put32(&words, start);
    XlsTest::put32(&words, size);
    out.replace(116, 8, words);
    return out;
}

// Builds the file in memory as a list of sectors and a FAT that grow together, so that a sector's
// index is also its FAT index. The FAT and directory sectors are reserved first and filled last,
// once the chains they describe are known. There is one FAT sector, so the document may have no
// more than 128 sectors.
std::string document(const std::string& stream, const Shape& shape) {
    std::vector<std::string> sectors;
    std::vector<uint32_t> fat;
    // Pads the data to a full sector and marks it as the end of a chain. Callers that continue the
    // chain overwrite that FAT entry afterwards.
    auto add = [&](std::string data) {
        data.resize(512, '\0');
        sectors.push_back(data);
        fat.push_back(END);
        return static_cast<uint32_t>(sectors.size() - 1);
    };
    // Stores the bytes in consecutive sectors, links each to the next and returns the first. Empty
    // input adds nothing and returns END.
    auto chain = [&](const std::string& bytes) {
        uint32_t first = END, previous = END;
        for (size_t at = 0; at < bytes.size(); at += 512) {
            const uint32_t s = add(bytes.substr(at, 512));
            if (previous == END) first = s;
            else fat[previous] = s;
            previous = s;
        }
        // A loop back to the start from the third sector, within the stream.
        if (shape.loop && bytes.size() > 3 * 512) fat[first + 2] = first;
        return first;
    };
    const uint32_t fat_sector = add("");
    // The FAT marks its own sector with this reserved value, so that it belongs to no chain.
    fat[fat_sector] = 0xFFFFFFFD;
    const uint32_t dir1 = add(""), dir2 = add("");
    fat[dir1] = dir2;
    uint32_t root_start = END, root_size = 0, mini_fat = END, mini_fat_count = 0, start;
    if (shape.mini) {
        // Rounds up to whole mini sectors of 64 bytes: 300 bytes give (300 + 63) / 64 = 5, and a
        // container of 320 bytes.
        const size_t n = (stream.size() + 63) / 64;
        std::string container = stream;
        container.resize(n * 64, '\0');
        // The mini stream's container is an ordinary chain of regular sectors that hangs from the
        // root entry, which is why the root gets a start and a size only here.
        root_start = chain(container);
        root_size = static_cast<uint32_t>(n * 64);
        std::string table;
        // The mini FAT links mini sectors as the FAT links sectors. Five of them give 1, 2, 3, 4,
        // END.
        for (size_t i = 0; i < n; ++i) XlsTest::put32(&table, i + 1 < n ? static_cast<uint32_t>(i + 1) : END);
        mini_fat = add(table);
        mini_fat_count = 1;
        // Counted in mini sectors within the root's container, not in sectors of the file.
        start = 0;
    } else {
        start = chain(stream);
    }
    std::string directory = entry("Root Entry", 5, root_start, root_size, FREE, 1);
    // Filler i is entry i + 1 and points right to entry i + 2, so the last filler leads to the
    // stream's entry. With no fillers, the root's child 1 is the stream itself.
    for (int i = 0; i < shape.fillers; ++i)
        directory += entry("Filler" + std::to_string(i), 2, END, 0, static_cast<uint32_t>(i + 2));
    directory += entry(shape.name, 2, start, static_cast<uint32_t>(stream.size() + shape.extra_size));
    directory.resize(1024, '\0');
    sectors[dir1] = directory.substr(0, 512);
    sectors[dir2] = directory.substr(512);
    std::string table;
    for (size_t i = 0; i < 128; ++i) XlsTest::put32(&table, i < fat.size() ? fat[i] : FREE);
    // Written only now, because each sector added above also added an entry to the table.
    sectors[fat_sector] = table;

    std::string header = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(16, '\0');
    // Minor version, major version 3, byte order mark, sector shift, and mini sector shift 6 for
    // 64 bytes.
    header += XlsTest::words({0x3E, 3, 0xFFFE, static_cast<unsigned>(shape.shift), 6}) + std::string(6, '\0');
    XlsTest::put32(&header, 0);
    XlsTest::put32(&header, 1);
    XlsTest::put32(&header, dir1);
    XlsTest::put32(&header, 0);
    // Streams smaller than this size belong in the mini stream, so the cases use 5000 bytes for
    // regular sectors and 300 for mini ones.
    XlsTest::put32(&header, 4096);
    XlsTest::put32(&header, mini_fat);
    XlsTest::put32(&header, mini_fat_count);
    XlsTest::put32(&header, END);
    XlsTest::put32(&header, 0);
    XlsTest::put32(&header, shape.fat_sector ? shape.fat_sector : fat_sector);
    // The header holds 109 FAT sector numbers. Filling the unused ones brings it to 76 + 109 * 4 =
    // 512 bytes, so that sector 0 starts right behind it.
    for (int i = 1; i < 109; ++i) XlsTest::put32(&header, FREE);
    std::string out = header;
    for (const std::string& s : sectors) out += s;
    return out;
}

struct CompoundFileTest : XlsTest {
    // Reads a whole stream by the size it reports. A failed open gives a marker text and a short
    // read a shorter string, so either shows up as a mismatch in the caller's comparison.
    std::string read_stream(const std::string& file, const char* name = "Book") {
        CompoundFile* in = open_compound_stream(file.c_str(), name);
        if (!in) return "<not opened>";
        std::string out(static_cast<size_t>(compound_stream_size(in)), '\0');
        const long got = read_compound(in, &out[0], static_cast<long>(out.size()));
        close_compound_file(in);
        out.resize(got < 0 ? 0 : static_cast<size_t>(got));
        return out;
    }
    static std::string pattern(size_t size) {
        std::string out(size, '\0');
        // i * 7 alone repeats every 256 bytes and would make all 512-byte sectors equal. The i /
        // 511 term shifts each sector's values, so sectors read in the wrong order are noticed.
        for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 7 + i / 511) & 0xFF);
        return out;
    }
};

TEST_F(CompoundFileTest, PlainFileIsOneStream) {
    const std::string bytes = pattern(1500);
    write_file(path("plain.bin"), bytes);
    CompoundFile* in = open_compound_stream(path("plain.bin").c_str(), "Book");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(compound_is_document(in), 0);
    EXPECT_EQ(compound_stream_size(in), 1500);
    char block[600];
    // Seeks from the end: 1500 - 100 = 1400. The 600-byte read that follows gets just the 100
    // bytes left, and the next one gets 0 rather than an error.
    EXPECT_EQ(seek_compound(in, -100, 2), 1400);
    EXPECT_EQ(read_compound(in, block, sizeof block), 100);
    EXPECT_EQ(std::string(block, 100), bytes.substr(1400));
    EXPECT_EQ(read_compound(in, block, sizeof block), 0);
    EXPECT_EQ(seek_compound(in, 10, 0), 10);
    EXPECT_EQ(read_compound(in, block, 5), 5);
    EXPECT_EQ(std::string(block, 5), bytes.substr(10, 5));
    EXPECT_EQ(close_compound_file(in), 1);
    EXPECT_EQ(open_compound_stream(path("missing.bin").c_str(), "Book"), nullptr);
    EXPECT_EQ(open_compound_stream(dir.c_str(), "Book"), nullptr);
}

TEST_F(CompoundFileTest, DocumentsBuiltByHandReadAsCompdocReadsThem) {
    const std::string big = pattern(5000), small = pattern(300);
    Shape regular, mini, second_sector, prefixed;
    mini.mini = true;
    // Root, five fillers, then the stream as entry 6, which lies in the second directory sector.
    second_sector.fillers = 5;
    // read_stream() still asks for "Book", so this case shows that the beginning of an entry's
    // name is enough. The peer is given the full name.
    prefixed.name = "Bookkeeping";
    const struct {
        const char* name;
        std::string stream;
        Shape shape;
    } cases[] = {
        {"regular", big, regular},
        {"mini", small, mini},
        {"second directory sector", big, second_sector},
        {"longer name", big, prefixed},
    };
    for (const auto& c : cases) {
        const std::string file = path("doc.xls");
        write_file(file, document(c.stream, c.shape));
        EXPECT_EQ(read_stream(file), c.stream) << c.name;
        write_file(path("expected.bin"), c.stream);
        EXPECT_EQ(peer("stream '" + file + "' '" + c.shape.name + "'"), peer("md5 '" + path("expected.bin") + "'"))
            << c.name;
    }
    // Seeking back within a chain of regular sectors walks it again.
    write_file(path("doc.xls"), document(big, regular));
    CompoundFile* in = open_compound_stream(path("doc.xls").c_str(), "Book");
    ASSERT_NE(in, nullptr);
    char block[20];
    seek_compound(in, 4000, 0);
    ASSERT_EQ(read_compound(in, block, 20), 20);
    EXPECT_EQ(std::string(block, 20), big.substr(4000, 20));
    // The last read ended at 4020, so going back 3990 from there lands at 30.
    seek_compound(in, -3990, 1);
    ASSERT_EQ(read_compound(in, block, 20), 20);
    EXPECT_EQ(std::string(block, 20), big.substr(30, 20));
    close_compound_file(in);
}

TEST_F(CompoundFileTest, DocumentsWhoseTablesDoNotFitAreRefused) {
    const std::string big = pattern(5000);
    Shape loop, outside, shift, short_chain, other_name, mini_short, huge;
    // Makes the claimed size exactly 0xFFFFFF00. Rounding that up to whole sectors in 32 bits
    // would wrap around to a tiny count.
    huge.extra_size = 0xFFFFFF00L - 5000;
    loop.loop = true;
    outside.fat_sector = 999;
    shift.shift = 12;
    // 5000 bytes fill 10 sectors, while the claimed 6024 bytes need 12.
    short_chain.extra_size = 1024;
    other_name.name = "Boo";
    mini_short.mini = true;
    // 300 bytes fill 5 mini sectors, while the claimed 500 bytes need 8.
    mini_short.extra_size = 200;
    const struct {
        const char* name;
        Shape shape;
        std::string stream;
    } cases[] = {
        {"looping chain", loop, big},
        {"FAT sector outside the file", outside, big},
        {"sector shift 12", shift, big},
        {"chain shorter than the stream", short_chain, big},
        {"size near 4 GB", huge, big},
        {"no stream of the name", other_name, big},
        {"mini chain shorter than the stream", mini_short, pattern(300)},
    };
    for (const auto& c : cases) {
        write_file(path("bad.xls"), document(c.stream, c.shape));
        EXPECT_EQ(open_compound_stream(path("bad.xls").c_str(), "Book"), nullptr) << c.name;
    }
    // Cut inside the header, a document is no stream at all.
    std::string cut = document(big, Shape());
    cut.resize(300);
    write_file(path("cut.xls"), cut);
    EXPECT_EQ(open_compound_stream(path("cut.xls").c_str(), "Book"), nullptr);
}

TEST_F(CompoundFileTest, WrittenDocumentReadsHereAndInXlrd) {
    // A short workbook stream, padded to 4096 bytes so that no peer looks
    // for it in a mini stream: header, 8 stream sectors, 16 summary
    // sectors, the directory and one FAT sector.
    const std::string book = biff5_workbook({{"Only", number(0x0203, 0, 0, 4.25) + label(0x0204, 1, 0, "short")}});
    // Makes sure that the resize below only adds zeros and cuts nothing off.
    ASSERT_LT(book.size(), 4096u);
    write_book_stream(path("written.xls"), book);
    EXPECT_EQ(read_file(path("written.xls")).size(), 512u * (1 + 8 + 16 + 1 + 1));
    std::string padded = book;
    padded.resize(4096, '\0');
    EXPECT_EQ(read_stream(path("written.xls")), padded);
    write_file(path("expected.bin"), padded);
    EXPECT_EQ(peer("stream '" + path("written.xls") + "' Book"), peer("md5 '" + path("expected.bin") + "'"));
    const Cells cells = peer_cells(path("written.xls"));
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells.at({1, 1, 0}).number, 4.25);
    EXPECT_EQ(cells.at({1, 2, 0}).text, "short");
    EXPECT_EQ(read_stream(path("written.xls"), "\005SummaryInformation"), std::string(4096, '\0'));
}

TEST_F(CompoundFileTest, LargeDocumentNeedsDifatSectors) {
    // More than 109 FAT sectors of 128 entries.
    const std::string big = pattern(110 * 128 * 512 + 1000);
    write_book_stream(path("large.xls"), big);
    EXPECT_EQ(read_stream(path("large.xls")), big);
    write_file(path("expected.bin"), big);
    EXPECT_EQ(peer("stream '" + path("large.xls") + "' Book"), peer("md5 '" + path("expected.bin") + "'"));
}

TEST_F(CompoundFileTest, FailedWriteKeepsTheOldFile) {
    write_file(path("kept.xls"), "old contents");
    const std::string target = path("kept.xls");
    const int status = status_of_child([&] {
        // The limit lies well below the 100000 bytes written, so the write fails part way. It is
        // set in the child because it holds for the whole process.
        struct rlimit limit = {20000, 20000};
        setrlimit(RLIMIT_FSIZE, &limit);
        CompoundFile* out = create_compound_file(target.c_str(), 1);
        if (!out) _exit(2);
        const int entry = add_compound_entry(out, "Book", COMPOUND_STREAM);
        const std::string data = pattern(100000);
        const int wrote = write_compound(out, entry, data.data(), static_cast<long>(data.size()));
        finish_compound_stream(out, entry);
        // Both the write and the close must report the failure. Exit status 2 means the file could
        // not be created, 1 that a failure went unreported.
        _exit(wrote == -1 && close_compound_file(out) == -1 ? 0 : 1);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(target), "old contents");
    // A plain file too.
    CompoundFile* plain = create_compound_file(path("plain.xls").c_str(), 0);
    ASSERT_NE(plain, nullptr);
    // A plain file has no directory, so it takes no entries, and records go straight into the
    // file.
    EXPECT_EQ(add_compound_entry(plain, "Book", COMPOUND_STREAM), -1);
    uint8_t record[BIFF_RECORD_BUFFER] = {0x0A, 0x00};
    EXPECT_EQ(write_biff_record(plain, record, 0), 0);
    EXPECT_EQ(close_compound_file(plain), 1);
    // The explicit length is needed because the expected bytes, a record type and a zero length,
    // contain nulls.
    EXPECT_EQ(read_file(path("plain.xls")), std::string("\x0A\x00\x00\x00", 4));
}

}  // namespace
