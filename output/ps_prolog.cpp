/*
 * Writes the opening of a PostScript document: header comments, then a prolog that defines the
 * colour, drawing, symbol, image, line style, pattern and font procedures for the pages to call.
 * ps_begin_document drives it, taking fixed PostScript text from the constants here and building
 * the rest from the fonts, patterns and colour model in the GraphicsContext. Those lists must be
 * complete before the call, as a font or pattern added later gets no definition here. The
 * definitions go into a dictionary that is still open when the function returns, so the pages that
 * follow find them by name.
 */
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "output/font_metrics.h"
#include "output/graphics_output.h"
#include "output/ps_common.h"

// The procedures every document defines in its prolog, inside the program's
// own dictionary.

namespace {

const char kSetColorGrey[] = "/SetColor { setgray pop pop pop } bind def\n";
const char kSetColorRgb[] = "/SetColor { pop setrgbcolor } bind def\n";

// width height n pattern ExtendPattern -> a string of the pattern's rows,
// each row's bytes repeated n times.
const char kDrawing[] =
    "/BitsPerByte 8 def\n"
    "/ExtPatDict 8 dict def\n"
    "/ExtendPattern {\n"
    "  ExtPatDict begin\n"
    "  /pat exch def /ncopies exch def /nrows exch def /nbits exch def\n"
    "  /rowbytes nbits BitsPerByte add 1 sub BitsPerByte idiv def\n"
    "  /result rowbytes ncopies mul nrows mul string def\n"
    "  0 1 nrows 1 sub {\n"
    "    /row exch def\n"
    "    0 1 ncopies 1 sub {\n"
    "      rowbytes mul row rowbytes ncopies mul mul add result exch\n"
    "      pat row rowbytes mul rowbytes getinterval putinterval\n"
    "    } for\n"
    "  } for\n"
    "  result\n"
    "  end\n"
    "} bind def\n"
    "% width x2 y2 x1 y1 LineWithWidthAt\n"
    "/LineWithWidthAt {\n"
    "  gsave newpath moveto lineto setlinewidth 2 setlinecap [] 0 setdash stroke grestore\n"
    "} bind def\n";

// x y rx ry start end EArc (counter-clockwise) / EArcN (clockwise): an
// elliptical arc whose line width is not scaled.
const char kMoreDrawing[] =
    "/EArcDict 9 dict def\n"
    "EArcDict /mtrx matrix put\n"
    "/EArcBase {\n"
    "  EArcDict begin\n"
    "  /ccw exch def /a2 exch def /a1 exch def /ry exch def /rx exch def /yc exch def /xc exch def\n"
    "  /saved mtrx currentmatrix def\n"
    "  xc yc translate rx ry scale\n"
    "  ccw { 0 0 1 a1 a2 arc } { 0 0 1 a1 a2 arcn } ifelse\n"
    "  saved setmatrix\n"
    "  end\n"
    "} bind def\n"
    "/EArc { true EArcBase } bind def\n"
    "/EArcN { false EArcBase } bind def\n";

// Symbol paths around the origin.
const char kSymbols[] =
    "/SymRadius 3 def\n"
    "/SmallRadius SymRadius 3 div def\n"
    "/TriDescend SymRadius 3 sqrt div def\n"
    "/TriAscend 2 TriDescend mul def\n"
    "/SymCircle { newpath SymRadius 0 moveto 0 0 SymRadius 0 360 arc closepath } bind def\n"
    "/SymSquare { newpath SymRadius neg dup moveto SymRadius 2 mul 0 rlineto\n"
    "  0 SymRadius 2 mul rlineto SymRadius -2 mul 0 rlineto closepath } bind def\n"
    "/SymDiamond { 45 rotate 1 2 sqrt div dup scale currentlinewidth 2 sqrt mul setlinewidth SymSquare } bind def\n"
    "/SymTriangle { newpath 0 TriAscend moveto SymRadius neg TriDescend neg lineto\n"
    "  SymRadius TriDescend neg lineto closepath } bind def\n"
    "/SymInvTriangle { 180 rotate SymTriangle } bind def\n"
    "/SymPlus { newpath SmallRadius neg SymRadius moveto SmallRadius SymRadius lineto\n"
    "  SmallRadius SmallRadius lineto SymRadius SmallRadius lineto\n"
    "  SymRadius SmallRadius neg lineto SmallRadius SmallRadius neg lineto\n"
    "  SmallRadius SymRadius neg lineto SmallRadius neg SymRadius neg lineto\n"
    "  SmallRadius neg SmallRadius neg lineto SymRadius neg SmallRadius neg lineto\n"
    "  SymRadius neg SmallRadius lineto SmallRadius neg SmallRadius lineto closepath } bind def\n"
    "/SymX { 45 rotate SymPlus } bind def\n";

// Axis ticks: a tick runs from the point along the x axis, turned for the
// side it stands on.
const char kMoreSymbols[] =
    "/TickWidth 2 def\n"
    "/TickLength 8 def\n"
    "/HalfTickLength 4 def\n"
    "/SymTick { TickWidth setlinewidth newpath 0 0 moveto TickLength 0 lineto } bind def\n"
    "/SymTickYRight { 0 TickWidth 2 div translate SymTick } bind def\n"
    "/SymTickXTop { 90 rotate 0 TickWidth 2 div translate SymTick } bind def\n"
    "/SymTickYLeft { 180 rotate 0 TickWidth 2 div translate SymTick } bind def\n"
    "/SymTickXBottom { 270 rotate 0 TickWidth 2 div translate SymTick } bind def\n"
    "/SymTickYCenter { HalfTickLength neg 0 translate SymTick } bind def\n"
    "/SymTickXCenter { 90 rotate HalfTickLength neg 0 translate SymTick } bind def\n"
    "/SymHalfTick { TickWidth setlinewidth newpath 0 0 moveto HalfTickLength 0 lineto } bind def\n"
    "/SymHalfTickYRight { SymHalfTick } bind def\n"
    "/SymHalfTickXTop { 90 rotate SymHalfTick } bind def\n"
    "/SymHalfTickYLeft { 180 rotate SymHalfTick } bind def\n"
    "/SymHalfTickXBottom { 270 rotate SymHalfTick } bind def\n";

// /name x y DrawSymAt, FillSymAt; /name x y red green blue grey OpenSymAt
// fills the symbol in that colour and strokes it in the current one.
const char kSymbolDrawing[] =
    "/DoSymAt { 0 setlinecap 0 setlinejoin 0.75 setlinewidth [] 0 setdash translate load exec } bind def\n"
    "/DrawSymAt { gsave DoSymAt stroke grestore } bind def\n"
    "/FillSymAt { gsave DoSymAt fill grestore } bind def\n"
    "/OpenSymDict 7 dict def\n"
    "/OpenSymAt {\n"
    "  OpenSymDict begin\n"
    "  /sk exch def /sb exch def /sg exch def /sr exch def /sy exch def /sx exch def /sname exch def\n"
    "  gsave sname sx sy DoSymAt gsave sr sg sb sk SetColor fill grestore stroke grestore\n"
    "  end\n"
    "} bind def\n";

// Images read from the document; interpreters without colorimage get one
// that paints grey levels. The definition's last line is the next section.
const char kImagePainting[] =
    "/Bits 1 string def\n"
    "/BitsPerColor 8 def\n"
    "/NumColorComponents 3 def\n"
    "/Pixel 3 string def\n"
    "/ColImgDict 20 dict def\n"
    "/colorimage where { pop } {\n"
    "  /colorimage {\n"
    "    ColImgDict begin\n"
    "    /ncomp exch def /multi exch def /dataproc exch def /imgmatrix exch def\n"
    "    /bpc exch def /imgrows exch def /imgcols exch def\n"
    "    /greypixel 1 string def\n"
    "    imgcols imgrows bpc imgmatrix\n"
    "    { dataproc dup 0 get 20 mul exch dup 1 get 32 mul exch 2 get 12 mul add add 64 idiv\n"
    "      greypixel exch 0 exch put greypixel }\n"
    "    image\n"
    "    end\n"
    "  } bind def\n";
// Closes the branch that kImagePainting leaves open. The end and begin comment lines written
// between the two sections fall inside that open procedure, where the interpreter skips them.
const char kMoreImagePainting[] = "} ifelse\n";

// /name reencodeISO: the font under the same name, re-encoded to
// ISOLatin1Encoding and registered with definefont so that findfont finds
// it; name and font stay on the stack for the def that follows.
const char kReencode[] =
    "/reencodeISO {\n"
    "  dup findfont dup length dict begin\n"
    "    { 1 index /FID ne { def } { pop pop } ifelse } forall\n"
    "    /Encoding ISOLatin1Encoding def\n"
    "    currentdict\n"
    "  end\n"
    "  1 index exch definefont\n"
    "} bind def\n";

// The title goes only into the "% begin" and "% end" comments around the section; the text is
// copied as it stands.
struct Section {
    const char* title;
    const char* text;
};
// Written in this order. The two image painting entries must stay adjacent and in sequence, since
// the second completes the ifelse begun in the first.
const Section kSections[] = {
    {"drawing definitions", kDrawing},
    {"more drawing definitions", kMoreDrawing},
    {"symbol definitions", kSymbols},
    {"more symbol definitions", kMoreSymbols},
    {"symbol drawing definitions", kSymbolDrawing},
    {"image painting definitions", kImagePainting},
    {"more image painting definitions", kMoreImagePainting},
};

// A header comment value on one line: control characters would end the
// comment and with it the header.
std::string comment_text(const char* text) {
    // The text must not be null, as std::string cannot be built from a null pointer.
    std::string value = text;
    for (char& c : value)
        if (static_cast<unsigned char>(c) < 32) c = '?';
    return value;
}

// Writes 32 lines of eight names in code order, since a name's position in the array is its
// character code. The array is defined in the program's dictionary, so reencodeISO finds this
// vector before one of the same name built into the interpreter.
void write_encoding(GraphicsContext* c) {
    ps_put(c, "/ISOLatin1Encoding [\n");
    for (int code = 0; code < 256; code += 8) {
        for (int k = code; k < code + 8; ++k) ps_emit(c, "/%s%s", iso_latin1_glyph(k), k == code + 7 ? "\n" : " ");
    }
    ps_put(c, "] def\n");
}

}  // namespace

// Takes width and height in points. Each row gives a paper name with its lowest and highest width,
// then lowest and highest height; 612 792 falls within 607..617 and 787..797 and so runs letter.
// The paper operator runs only if "where" finds it, so an interpreter without it carries on, and a
// size that matches no row changes nothing. ps_begin_document does not write this text.
const char ps_page_size_definitions[] =
    "/SetPageDict 2 dict def\n"
    "/SetPageSize {\n"
    "  SetPageDict begin\n"
    "  /ph exch def /pw exch def\n"
    "  [ [/letter 607 617 787 797] [/legal 607 617 1003 1013] [/ledger 787 797 1219 1229]\n"
    "    [/a4 590 600 837 847] [/a5 416 426 590 600] [/a3 837 847 1185 1195] ] {\n"
    "    aload pop\n"
    "    ph ge exch ph le and exch pw ge and exch pw le and {\n"
    "      dup where { exch get exec } { pop } ifelse\n"
    "    } { pop } ifelse\n"
    "  } forall\n"
    "  end\n"
    "} bind def\n";

void ps_begin_document(GraphicsContext* c) {
    ps_put(c, "%!PS-Adobe-3.0\n");
    // ps_emit formats like printf, so four percent signs give the two that a header comment starts
    // with. ps_put copies its text as is and needs just two. The output path must be set, while
    // the creator may be null.
    ps_emit(c, "%%%%Title: %s\n", comment_text(c->output_path).c_str());
    if (c->creator) ps_emit(c, "%%%%Creator: %s\n", comment_text(c->creator).c_str());
    time_t now = time(nullptr);
    // The text from ctime already ends in a newline, so the format adds none.
    ps_emit(c, "%%%%CreationDate: %s", ctime(&now));

    // The fonts, each PostScript name once, in list order.
    std::vector<std::string> names;
    for (int i = 0; i < c->fonts->count; ++i) {
        std::string name = ps_font_name(&c->fonts->items[i]);
        bool seen = false;
        for (const std::string& other : names) seen = seen || other == name;
        if (!seen) names.push_back(name);
    }
    ps_put(c, "%%DocumentNeededResources:\n");
    for (const std::string& name : names) ps_emit(c, "%%%%+font %s\n", name.c_str());
    // "(atend)" defers the bounding box and page count to the trailer, which must then supply
    // both.
    ps_put(c, "%%BoundingBox: (atend)\n%%Pages: (atend)\n%%PageOrder: Ascend\n%%EndComments\n%%BeginProlog\n");

    // The matching "end" is not written here: the dictionary has to stay current while the pages
    // run.
    ps_put(c, "\n% Create and begin using a dictionary for Qell command definitions.\n500 dict begin\n");
    ps_put(c, "\n% begin setcolor definitions\n");
    // Models 0 and 1 share the grey version; a value other than 0, 1 or 2 leaves this section
    // without a definition.
    if (c->color_model == 0 || c->color_model == 1) ps_put(c, kSetColorGrey);
    if (c->color_model == 2) ps_put(c, kSetColorRgb);
    ps_put(c, "% end setcolor definitions\n");

    for (const Section& section : kSections) {
        if (!*section.text) continue;
        ps_emit(c, "\n%% begin %s\n", section.title);
        // Must be ps_put: the section texts contain PostScript comments, whose percent signs
        // ps_emit would read as conversions.
        ps_put(c, section.text);
        ps_emit(c, "%% end %s\n", section.title);
    }

    ps_put(c, "\n% begin linestyle definitions\n");
    // The dashes text has to hold both operands of setdash, the array and the offset.
    for (const PsLineStyle& style : ps_line_styles)
        ps_emit(c, " /%s%s { %s setdash } bind def\n", "LineStyle", style.name, style.dashes);
    ps_put(c, "% end linestyle definitions\n");

    ps_put(c, "\n% begin pattern definitions\n");
    if (c->patterns)
        for (int i = 0; i < c->patterns->count; ++i) {
            int number = c->patterns->entries[i];
            const char* name = ps_pattern_name(number);
            bool defined = false;
            // Looks back over the earlier entries, so the list 3, 5, 3 defines 3 and 5 once each.
            // A number without a name is skipped.
            for (int k = 0; k < i; ++k) defined = defined || c->patterns->entries[k] == number;
            if (!name || defined) continue;
            unsigned char bytes[32];
            ps_pattern_bytes(number, bytes);
            // Running the name pushes the 32 pattern bytes as a string, the form ExtendPattern
            // takes on top of the stack.
            ps_emit(c, " /%s%s { <", "Pattern", name);
            ps_write_hex(c, bytes, sizeof bytes);
            ps_put(c, "> } def\n");
        }
    ps_put(c, "% end pattern definitions\n");

    ps_put(c, "\n% begin font definitions\n");
    // reencodeISO may come before the vector it uses: bind replaces only operator names, so
    // ISOLatin1Encoding is looked up when the procedure runs, and the first call comes after
    // write_encoding.
    ps_put(c, kReencode);
    write_encoding(c);
    std::vector<std::string> reencoded;
    for (int i = 0; i < c->fonts->count; ++i) {
        const OutputFont* font = &c->fonts->items[i];
        std::string name = ps_font_name(font);
        bool seen = false;
        for (const std::string& other : reencoded) seen = seen || other == name;
        // Re-encoding goes by font name, not by size: Times-Roman at 12 and at 14 points needs one
        // reencodeISO line at most. A font for which ps_font_reencoded is false keeps its own
        // encoding.
        if (seen || !ps_font_reencoded(font)) continue;
        reencoded.push_back(name);
        ps_emit(c, " /%s reencodeISO def\n", name.c_str());
    }
    for (int i = 0; i < c->fonts->count; ++i) {
        const OutputFont* font = &c->fonts->items[i];
        // One definition per key, that is per font and size.
        bool seen = false;
        for (int k = 0; k < i; ++k) seen = seen || strcmp(c->fonts->items[k].key, font->key) == 0;
        if (seen) continue;
        // findfont sits inside the procedure and runs at each font selection, by which time the
        // re-encoded font is registered under the name. The size is written as a whole number.
        ps_emit(c, " /%s%s {/%s findfont %d scalefont setfont} bind def\n", "Fnt", font->key, ps_font_name(font),
                font->size);
    }
    ps_put(c, "% end font definitions\n");
    ps_put(c, "\n%%EndProlog\n\n");
}
