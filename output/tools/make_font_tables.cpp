// Writes the built-in font metrics of the PostScript driver as C++ source,
// from the AFM files of the URW base-35 fonts (metric clones of the standard
// PostScript fonts), read with the driver's own AFM reader:
//
//     make_font_tables /usr/share/fonts/type1/urw-base35 > output/ps_font_tables.cpp
//
// Widths go by glyph name to the codes of the re-encoding vector, except for
// Symbol, which is printed in its own encoding. Souvenir and LubalinGraph,
// which the base 35 lack, take the metrics of the Bookman and AvantGarde
// faces of the same weights under their own names.
#include <cstdio>
#include <string>

#include "output/font_metrics.h"

namespace {

struct BuiltinFont {
    const char* name;  // PostScript name printed in documents
    const char* afm;   // base-35 file
    int ascent, descent;  // published values where given, else 0 (from the file)
};

const BuiltinFont kFonts[BUILTIN_FONT_COUNT] = {
    {"Courier", "NimbusMonoPS-Regular", 624, -207},
    {"Courier-Bold", "NimbusMonoPS-Bold", 0, 0},
    {"Courier-Oblique", "NimbusMonoPS-Italic", 0, 0},
    {"Courier-BoldOblique", "NimbusMonoPS-BoldItalic", 0, 0},
    {"Times-Roman", "NimbusRoman-Regular", 682, -217},
    {"Times-Bold", "NimbusRoman-Bold", 0, 0},
    {"Times-Italic", "NimbusRoman-Italic", 0, 0},
    {"Times-BoldItalic", "NimbusRoman-BoldItalic", 0, 0},
    {"Helvetica", "NimbusSans-Regular", 729, -219},
    {"Helvetica-Bold", "NimbusSans-Bold", 0, 0},
    {"Helvetica-Oblique", "NimbusSans-Italic", 0, 0},
    {"Helvetica-BoldOblique", "NimbusSans-BoldItalic", 0, 0},
    {"Souvenir-Light", "URWBookman-Light", 0, 0},
    {"Souvenir-Demi", "URWBookman-Demi", 0, 0},
    {"Souvenir-LightItalic", "URWBookman-LightItalic", 0, 0},
    {"Souvenir-DemiItalic", "URWBookman-DemiItalic", 0, 0},
    {"LubalinGraph-Book", "URWGothic-Book", 0, 0},
    {"LubalinGraph-Demi", "URWGothic-Demi", 0, 0},
    {"LubalinGraph-BookOblique", "URWGothic-BookOblique", 0, 0},
    {"LubalinGraph-DemiOblique", "URWGothic-DemiOblique", 0, 0},
    {"NewCenturySchlbk-Roman", "C059-Roman", 0, 0},
    {"NewCenturySchlbk-Bold", "C059-Bold", 0, 0},
    {"NewCenturySchlbk-Italic", "C059-Italic", 0, 0},
    {"NewCenturySchlbk-BoldItalic", "C059-BdIta", 0, 0},
    {"AvantGarde-Book", "URWGothic-Book", 0, 0},
    {"AvantGarde-Demi", "URWGothic-Demi", 0, 0},
    {"AvantGarde-BookOblique", "URWGothic-BookOblique", 0, 0},
    {"AvantGarde-DemiOblique", "URWGothic-DemiOblique", 0, 0},
    {"Symbol", "StandardSymbolsPS", 1010, -293},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s AFM-DIRECTORY\n", argv[0]);
        return 2;
    }
    printf("// The built-in font metrics of the PostScript driver, written by\n"
           "// output/tools/make_font_tables from the URW base-35 AFM files. Do not edit.\n"
           "#include \"output/font_metrics.h\"\n\n"
           "const FontMetrics builtin_font_metrics[BUILTIN_FONT_COUNT] = {\n");
    for (int i = 0; i < BUILTIN_FONT_COUNT; ++i) {
        const BuiltinFont& font = kFonts[i];
        std::string path = std::string(argv[1]) + "/" + font.afm + ".afm";
        FILE* file = fopen(path.c_str(), "r");
        if (!file) {
            fprintf(stderr, "%s: cannot read %s\n", argv[0], path.c_str());
            return 1;
        }
        AfmMetrics metrics;
        parse_afm(file, i + 1 == SYMBOL_FONT_ID ? AfmCodes::by_file_code : AfmCodes::by_glyph_name, &metrics);
        fclose(file);
        int ascent = font.ascent ? font.ascent : metrics.ascent;
        int descent = font.descent ? font.descent : metrics.descent;
        printf("    {\"%s\", %d, %d, {  // %d, from %s\n", font.name, ascent, descent, i + 1, font.afm);
        for (int c = 0; c < 256; c += 16) {
            printf("        ");
            for (int k = c; k < c + 16; ++k) printf("%d,%s", metrics.widths[k], k == c + 15 ? "" : " ");
            printf("\n");
        }
        printf("    }},\n");
    }
    printf("};\n");
    return 0;
}
