/*
 * Supports tests of PostScript output by writing a document to a temporary file through the output
 * calls and judging it afterwards. One check runs the file through Ghostscript, a second walks its
 * structure comments line by line, and a third renders a page to pixels that can be looked up by
 * position. The page count Ghostscript reports is fed into the structure check, so the two must
 * agree. A document has to be finished before it is judged, because closing the output completes
 * the file.
 */
#include "tests/output/ps_fixture.h"

#include <png.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/program_runner.h"

// mkstemps overwrites the six X's in place, so it needs a writable, terminated copy and the length
// of the suffix that follows them. On failure the path stays empty, which the destructor takes as
// nothing to delete.
TempFile::TempFile(const char* suffix) {
    std::string pattern = std::string("/tmp/qell-output-XXXXXX") + suffix;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemps(name.data(), static_cast<int>(strlen(suffix)));
    if (fd >= 0) {
        close(fd);
        path = name.data();
    } else {
        ADD_FAILURE() << "no temporary file";
    }
}

TempFile::~TempFile() {
    if (!path.empty()) unlink(path.c_str());
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Matches do not overlap: "aa" is found twice in "aaaa". The needle must not be empty, as the
// search advances by its length.
int count_of(const std::string& haystack, const std::string& needle) {
    int count = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + needle.size()))
        ++count;
    return count;
}

// ---- documents ----

PsDocument::PsDocument(const std::vector<FontSpec>& fonts, const std::vector<int>& patterns, int color_model,
                       const char* creator) {
    fonts_ = new_output_font_list(static_cast<int>(fonts.size()));
    for (size_t i = 0; i < fonts.size(); ++i) {
        OutputFont& item = fonts_->items[i];
        item.family = fonts[i].family;
        item.size = fonts[i].size;
        item.weight = fonts[i].weight;
        item.slant = fonts[i].slant;
        item.direction = fonts[i].direction;
        item.underline = fonts[i].underline;
        item.strike_through = fonts[i].strike_through;
    }
    patterns_ = new_output_pattern_list(static_cast<int>(patterns.size()));
    for (size_t i = 0; i < patterns.size(); ++i) patterns_->entries[i] = patterns[i];
    if (!output_open(&context_, "PostScript", color_model, file_.path.c_str(), fonts_, patterns_, 0, 0, creator))
        ADD_FAILURE() << "the output did not open";
}

// The context is closed before the lists it was opened with are freed.
PsDocument::~PsDocument() {
    output_close(context_);
    free_output_font_list(fonts_);
    free_output_pattern_list(patterns_);
}

// Flushing first is needed because the file is read back by its path, past the output stream's
// buffer. After finish() there is no context and the file is read as it stands.
std::string PsDocument::text_so_far() const {
    if (context_) fflush(context_->output_file);
    return read_file(file_.path);
}

std::string PsDocument::finish() {
    output_close(context_);
    // Cleared so that the destructor does not pass on the context that was just closed.
    context_ = nullptr;
    return read_file(file_.path);
}

void PsPageTest::SetUp() {
    ASSERT_NE(doc.context(), nullptr);
    c = doc.context();
    output_begin_page(c);
    // Taken after the page has begun, so the first written() leaves out the header and the page's
    // opening.
    mark = doc.text_so_far().size();
}

// Returns what was added since the last call and moves the mark: with the mark at 900 and 950
// bytes in the file it gives the last 50, and a second call with nothing drawn gives an empty
// string.
std::string PsPageTest::written() {
    std::string text = doc.text_so_far();
    std::string part = text.substr(mark);
    mark = text.size();
    return part;
}

void PsPageTest::finish_page() {
    output_end_page(c);
    doc.finish();
    EXPECT_TRUE(prints_cleanly(doc.path()));
}

// ---- Ghostscript ----

namespace {

// EndPage receives a page count and a reason code. The count is dropped, and any reason but 2 (the
// device being deactivated) prints the marker. The duplicated boolean stays on the stack as the
// procedure's required result.
const char kCountPages[] = "<< /EndPage { exch pop 2 ne dup { (QELL-PAGE) = flush } if } >> setpagedevice";

bool has_error_text(const std::string& output) {
    return output.find("Error") != std::string::npos || output.find("error:") != std::string::npos;
}

// A final newline adds no empty line, so the last element is the last written line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

GsRun run_document(const std::string& path, const std::string& after) {
    std::vector<std::string> command = {"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=nullpage",
                                        "-c", kCountPages, "-f", path};
    // Declared at function level so that the file still exists when Ghostscript runs. It follows
    // the document on the command line and therefore sees the state the document leaves behind.
    TempFile program;
    if (!after.empty()) {
        FILE* file = fopen(program.path.c_str(), "w");
        if (file) {
            fputs(after.c_str(), file);
            fclose(file);
        }
        command.push_back(program.path);
    }
    ProgramRun run = run_command(command);
    GsRun result;
    result.status = run.status;
    result.output = run.out + run.err;
    result.pages = count_of(run.out, "QELL-PAGE");
    return result;
}

::testing::AssertionResult follows_dsc(const std::string& text, int pages_printed) {
    std::vector<std::string> lines = lines_of(text);
    if (lines.empty() || lines[0] != "%!PS-Adobe-3.0") return ::testing::AssertionFailure() << "no %!PS-Adobe-3.0";
    size_t i = 1;
    bool bounding_box = false, pages = false, page_order = false;
    // Leaves i at %%EndComments, so the prolog must start at i + 1.
    for (; i < lines.size() && lines[i] != "%%EndComments"; ++i) {
        if (!starts_with(lines[i], "%%"))
            return ::testing::AssertionFailure() << "the header ends early at line " << i + 1 << ": \"" << lines[i]
                                                 << "\"";
        bounding_box = bounding_box || lines[i] == "%%BoundingBox: (atend)";
        pages = pages || lines[i] == "%%Pages: (atend)";
        page_order = page_order || lines[i] == "%%PageOrder: Ascend";
    }
    if (i == lines.size()) return ::testing::AssertionFailure() << "no %%EndComments";
    if (!bounding_box || !pages || !page_order)
        return ::testing::AssertionFailure() << "the header lacks %%BoundingBox, %%Pages or %%PageOrder";
    if (i + 1 >= lines.size() || lines[i + 1] != "%%BeginProlog")
        return ::testing::AssertionFailure() << "no %%BeginProlog after the header";
    size_t prolog_end = i;
    while (prolog_end < lines.size() && lines[prolog_end] != "%%EndProlog") ++prolog_end;
    if (prolog_end == lines.size()) return ::testing::AssertionFailure() << "no %%EndProlog";
    int page = 0;
    // The line count stands for "no trailer yet", which is also how a page after the trailer is
    // noticed.
    size_t trailer = lines.size();
    for (size_t k = prolog_end; k < lines.size(); ++k) {
        if (starts_with(lines[k], "%%Page: ")) {
            ++page;
            // Label and ordinal must both count up from 1, so the third page reads "%%Page: 3 3".
            std::string expected = "%%Page: " + std::to_string(page) + " " + std::to_string(page);
            if (lines[k] != expected)
                return ::testing::AssertionFailure() << "\"" << lines[k] << "\" where \"" << expected << "\" belongs";
            if (trailer != lines.size()) return ::testing::AssertionFailure() << "a page after the trailer";
        }
        if (lines[k] == "%%Trailer") trailer = k;
    }
    if (trailer == lines.size()) return ::testing::AssertionFailure() << "no %%Trailer";
    // Searching from the trailer skips the header's "(atend)" line. Without a count the value
    // stays -1, which no page count equals.
    int trailer_pages = -1;
    for (size_t k = trailer; k < lines.size(); ++k)
        if (starts_with(lines[k], "%%Pages: ")) trailer_pages = atoi(lines[k].c_str() + 9);
    if (trailer_pages != page || trailer_pages != pages_printed)
        return ::testing::AssertionFailure() << "the trailer counts " << trailer_pages << " pages, the document has "
                                             << page << " and prints " << pages_printed;
    if (lines.back() != "%%EOF") return ::testing::AssertionFailure() << "the last line is not %%EOF";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult prints_cleanly(const std::string& path) {
    GsRun run = run_document(path);
    if (run.status != 0 || has_error_text(run.output))
        return ::testing::AssertionFailure() << "Ghostscript ends with status " << run.status << ":\n" << run.output;
    return follows_dsc(read_file(path), run.pages);
}

// ---- pictures ----

int Picture::at(double x, double y) const {
    // y counts upwards while rows are stored from the top: at height 792, y = 0.5 is row 791.
    // floor puts -0.5 in column -1, outside the picture, where a plain cast would give 0.
    int column = static_cast<int>(floor(x));
    int row = height - 1 - static_cast<int>(floor(y));
    if (column < 0 || column >= width || row < 0 || row >= height) return -1;
    const unsigned char* p = &rgb[(static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column)) * 3];
    // Packed as 0xRRGGBB, so no colour can be mistaken for the -1 returned outside the picture.
    return p[0] << 16 | p[1] << 8 | p[2];
}

// At 72 dpi one pixel is one default PostScript unit, so page coordinates can be passed to
// Picture::at unchanged. The text in before runs ahead of the document.
bool render_page(const std::string& path, int page, Picture* picture, const std::string& before) {
    TempFile png(".png");
    std::vector<std::string> command = {"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=png16m", "-r72",
                                        "-dFirstPage=" + std::to_string(page), "-dLastPage=" + std::to_string(page),
                                        "-sOutputFile=" + png.path};
    if (!before.empty()) command.insert(command.end(), {"-c", before});
    command.insert(command.end(), {"-f", path});
    ProgramRun run = run_command(command);
    if (run.status != 0 || has_error_text(run.out + run.err)) {
        ADD_FAILURE() << "Ghostscript could not render page " << page << ":\n" << run.out << run.err;
        return false;
    }
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, png.path.c_str())) return false;
    // Must be set before the buffer is sized, since PNG_IMAGE_SIZE depends on it; at() relies on
    // its three bytes per pixel.
    image.format = PNG_FORMAT_RGB;
    picture->width = static_cast<int>(image.width);
    picture->height = static_cast<int>(image.height);
    picture->rgb.assign(PNG_IMAGE_SIZE(image), 0);
    bool read = png_image_finish_read(&image, nullptr, picture->rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return read;
}

std::string read_back_text(const std::string& path) {
    ProgramRun run = run_command({"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=txtwrite",
                                  "-dFirstPage=1", "-dLastPage=1", "-sOutputFile=-", path});
    // A failed run is recorded, but whatever text was printed is still returned.
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}
