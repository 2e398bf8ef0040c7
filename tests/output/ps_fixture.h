// Documents of the PostScript driver written to temporary files and checked
// the way a printer takes them: Ghostscript runs them, the document
// structuring comments are read, pages are rendered and their pixels read.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/graphics_output.h"

// A temporary file made with mkstemps, removed when it goes.
struct TempFile {
    explicit TempFile(const char* suffix = ".ps");
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    std::string path;
};

std::string read_file(const std::string& path);

// One font item of a list to be opened.
struct FontSpec {
    const char* family;
    int size;
    int weight = 4;
    int slant = 0;
    int direction = 1;
    int underline = 0;
    int strike_through = 0;
};

// An output opened on a temporary file with the PostScript driver; the
// document is closed by finish(), which answers its text.
class PsDocument {
  public:
    explicit PsDocument(const std::vector<FontSpec>& fonts, const std::vector<int>& patterns = {},
                        int color_model = 2, const char* creator = "QellLite test");
    ~PsDocument();
    PsDocument(const PsDocument&) = delete;
    PsDocument& operator=(const PsDocument&) = delete;

    GraphicsContext* context() const { return context_; }
    // The text written so far (the output file is flushed).
    std::string text_so_far() const;
    // Closes the output; the whole document.
    std::string finish();
    const std::string& path() const { return file_.path; }

  private:
    TempFile file_;
    OutputFontList* fonts_ = nullptr;
    OutputPatternList* patterns_ = nullptr;
    GraphicsContext* context_ = nullptr;
};

// A test drawing on the first page of a document in Times 12 and
// Helvetica 10 with the patterns Gray50 and Hhash (list indexes 0 and 1).
class PsPageTest : public ::testing::Test {
  protected:
    void SetUp() override;
    // What was written since the last call.
    std::string written();
    // Ends the page and the document, which must print.
    void finish_page();

    PsDocument doc{{{"Times", 12}, {"Helvetica", 10}}, {4, 37}};
    GraphicsContext* c = nullptr;
    size_t mark = 0;
};

// Ghostscript on the document (null device): exit status 0, no error text,
// and the pages it printed; extra PostScript runs after the document.
struct GsRun {
    int status = -1;
    std::string output;
    int pages = 0;
};
GsRun run_document(const std::string& path, const std::string& after = "");

// The document's structuring comments: one run of %% lines up to
// %%EndComments, a prolog, pages numbered 1, 2, ... and a trailer whose
// %%Pages equals the pages printed.
::testing::AssertionResult follows_dsc(const std::string& text, int pages_printed);
// The document renders without error and follows the conventions.
::testing::AssertionResult prints_cleanly(const std::string& path);

// A page rendered to PNG at 72 dots per inch and read back.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // rows from the top
    // 0xRRGGBB of the pixel at device point (x, y), y up from the bottom.
    int at(double x, double y) const;
};
// PostScript in before runs ahead of the document.
bool render_page(const std::string& path, int page, Picture* picture, const std::string& before = "");

// The text Ghostscript reads back from the document's first page.
std::string read_back_text(const std::string& path);

// The count of non-overlapping occurrences of the needle.
int count_of(const std::string& haystack, const std::string& needle);
