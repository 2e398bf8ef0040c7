/*
 * Writes chart pieces as idraw text to a FILE the caller has already opened. Polylines and markers
 * share one scheme: a Begin line, brush, foreground and background colour, fill pattern, a
 * transformation, the points, then an End line, so the writers must run in that order.
 * write_idraw_polyline sends the idraw message on to its vertices for the points and afterwards
 * makes a temporary marker object at each vertex. The font lookups read two tables of equal shape,
 * and the last three functions write plain PostScript definitions and settings.
 */
#include "charts/idraw.h"

#include "charts/graph_context.h"
#include "charts/graph_util.h"
#include "charts/shapes.h"
#include "model/qlg_error.h"

namespace {

// Rows are families 1 to 8 and columns styles 1 to 4: normal, bold, italic or oblique, and both.
// Symbol has one face here, so its row repeats it and a style cannot lead to a missing name.
const char* const kPostScriptNames[8][4] = {
    {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"},
    {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"},
    {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"},
    {"Souvenir-Light", "Souvenir-Demi", "Souvenir-LightItalic", "Souvenir-DemiItalic"},
    {"Lubalingraph-Book", "Lubalingraph-Demi", "Lubalingraph-BookOblique", "Lubalingraph-DemiOblique"},
    {"NewCenturySchlbk-Roman", "NewCenturySchlbk-Bold", "NewCenturySchlbk-Italic", "NewCenturySchlbk-BoldItalic"},
    {"Avantgarde-Book", "Avantgarde-Demi", "Avantgarde-BookOblique", "Avantgarde-DemiOblique"},
    {"Symbol", "Symbol", "Symbol", "Symbol"},
};

// Must stay above kFontPatterns, whose initialiser reads these entries.
const char* const kHelveticaPatterns[4] = {"*-helvetica-medium-r-*-140-*", "*-helvetica-bold-r-*-140-*",
                                           "*-helvetica-medium-o-*-140-*", "*-helvetica-bold-o-*-140-*"};

// Same rows and columns as kPostScriptNames. Families 4 to 7 borrow the Helvetica patterns, so
// their screen font differs from the PostScript name written for them.
const char* const kFontPatterns[8][4] = {
    {"*-courier-medium-r-*-140-*", "*-courier-bold-r-*-140-*", "*-courier-medium-o-*-140-*",
     "*-courier-bold-o-*-140-*"},
    {"*-times-medium-r-*-140-*", "*-times-bold-r-*-140-*", "*-times-medium-i-*-140-*", "*-times-bold-i-*-140-*"},
    {kHelveticaPatterns[0], kHelveticaPatterns[1], kHelveticaPatterns[2], kHelveticaPatterns[3]},
    {kHelveticaPatterns[0], kHelveticaPatterns[1], kHelveticaPatterns[2], kHelveticaPatterns[3]},
    {kHelveticaPatterns[0], kHelveticaPatterns[1], kHelveticaPatterns[2], kHelveticaPatterns[3]},
    {kHelveticaPatterns[0], kHelveticaPatterns[1], kHelveticaPatterns[2], kHelveticaPatterns[3]},
    {kHelveticaPatterns[0], kHelveticaPatterns[1], kHelveticaPatterns[2], kHelveticaPatterns[3]},
    {"*-symbol-medium-r-*-140-*", "*-symbol-medium-r-*-140-*", "*-symbol-medium-r-*-140-*",
     "*-symbol-medium-r-*-140-*"},
};

// Family 1 gives row 0 and family 8 row 7; anything else, such as 0 or 9, gives row 2, Helvetica.
// Both tables are indexed through this, so no family reads outside them.
int font_row(int family) { return family >= 1 && family <= 8 ? family - 1 : 2; }
int font_column(int style) { return style >= 1 && style <= 4 ? style - 1 : 0; }

}  // namespace

const char* idraw_font_name(int family, int style) { return kPostScriptNames[font_row(family)][font_column(style)]; }
const char* idraw_font_pattern(int family, int style) { return kFontPatterns[font_row(family)][font_column(style)]; }

// A null slot is written as Black with components 0 0 0. A slot without an idraw name is also
// called Black but keeps its own components.
void set_idraw_color(FILE* file, const ColourSlot* slot, int kind) {
    const char* name = slot && slot->idraw_name ? slot->idraw_name : "Black";
    const float red = slot ? slot->idraw_red : 0.0f, green = slot ? slot->idraw_green : 0.0f,
                blue = slot ? slot->idraw_blue : 0.0f;
    switch (kind) {
    case 0:
        fprintf(file, "%%I cfg %s\n", name);
        fprintf(file, "%.3f %.3f %.3f SetCFg\n", red, green, blue);
        break;
    case 1:
        fprintf(file, "%%I cbg %s\n", name);
        fprintf(file, "%.3f %.3f %.3f SetCBg\n", red, green, blue);
        break;
    default: report_graph_error(1000, nullptr, "set_idraw_color", GR_UNKNOWN_IDRAW, nullptr); break;
    }
}

// The width is held to 1..4: a width of 0 is written as 1 and a width of 7 as 4. A style without
// idraw dashes gets the empty array, which PostScript draws as a solid line.
void write_idraw_brush(FILE* file, const LineAttributes* line) {
    if (style_not_drawn(line)) {
        fputs("none SetB %I b n\n", file);
        return;
    }
    const LineStyle* style = line->style;
    int width = get_line_width(line);
    if (width <= 0) width = 1;
    if (width > 4) width = 4;
    fprintf(file, "%%I b %d\n%d 0 0 %s %d SetB\n", style->idraw_brush, width, style->idraw_dash ? style->idraw_dash : "[]",
            style->idraw_offset);
}

// Opens a group that write_idraw_marker_trailer must close. The brush is fixed at width 1 without
// dashes, so a marker does not take on the dashes of its line.
void write_idraw_marker_header(FILE* file, const MarkerStyle* marker) {
    fprintf(file, "Begin %%I %s\n", marker->idraw_kind);
    fputs("%I b 65535\n1 0 0 [] 0 SetB\n", file);
}

void write_idraw_marker_trailer(FILE* file, const MarkerStyle* marker) {
    // The points are ready-made text, written with fputs so that a percent sign in them is not
    // read as a format.
    fputs(marker->idraw_points, file);
    fprintf(file, "%s\nEnd\n\n", marker->idraw_kind);
}

void write_idraw_marker(const MarkerStyle* marker, ColourSlot* colour, const Vector3* position,
                        const Vector3* direction, const Matrix2D* m, FILE* file) {
    if (marker_is_invisible(marker)) return;
    write_idraw_marker_header(file, marker);
    set_idraw_color(file, colour, 0);
    set_idraw_color(file, current_graph_background(), 1);
    fputs("%I p\n1 SetP\n", file);
    fputs("%I t\n", file);
    Vector3 p;
    transform_vector(m, position, &p);
    // Both matrices only move the marker to its mapped position; the first also turns it by 90
    // degrees. Coordinates are rounded to whole units, so (10.4, 20.6) is written as 10 21.
    if (is_vertical(m, position, direction))
        fprintf(file, "[ 0 1 -1 0 %.0f %.0f ] concat\n", p.x, p.y);
    else
        fprintf(file, "[ 1 0 0 1 %.0f %.0f ] concat\n", p.x, p.y);
    write_idraw_marker_trailer(file, marker);
}

void write_idraw_polyline(const LineAttributes* line, ColourSlot* colour, ColourSlot* fill_colour,
                          const FillPattern* pattern, ListNode* vertices, const GraphWord* a) {
    FILE* file = a[5].as<FILE>();
    const Matrix2D* m = a[0].as<Matrix2D>();
    const bool closed = get_line_closed(line) != 0;
    // A closed shape is written even when its outline is not drawn, because its fill may still
    // show; the brush is then none.
    if (!style_not_drawn(line) || closed) {
        const char* kind = closed ? "Poly" : "MLine";
        // The count stands before the points in the fragment, so the list is walked once just to
        // count.
        int count = 0;
        for (ListNode* n = vertices; n; n = n->next) ++count;
        fprintf(file, "Begin %%I %s\n", kind);
        write_idraw_brush(file, line);
        set_idraw_color(file, colour, 0);
        set_idraw_color(file, fill_colour, 1);
        if (closed && pattern && pattern_is_solid(pattern))
            fputs("%I p\n1 SetP\n", file);
        else
            fputs("none SetP %I p n\n", file);
        fputs("%I t\n[ 1 0 0 1 0 0 ] concat\n", file);
        fprintf(file, "%%I %d\n", count);
        for (ListNode* n = vertices; n; n = n->next) {
            GraphObject* receiver = nullptr;
            find_method(static_cast<GraphObject*>(n->data), OBJ_IDRAW, &receiver)(receiver, a);
        }
        fprintf(file, "%d %s\nEnd\n\n", count, kind);
    }
    // Markers do not depend on the style, so a line that is not drawn can still show them. Each is
    // a separate fragment after the line's End, made from a temporary object destroyed at once.
    if (line_has_marker(line)) {
        for (ListNode* n = vertices; n; n = n->next) {
            Vector3 v;
            init_vector(&v);
            obj_coords(static_cast<GraphObject*>(n->data), &v, m);
            GraphObject* marker = create_marker(v.x, v.y, line->marker, colour);
            send_message(marker, OBJ_IDRAW, {a[0], a[1], a[2], a[3], a[4], a[5]});
            obj_destroy(marker);
        }
    }
}

void write_dash_definitions(FILE* file, double scale) {
    for (int i = 0; i < LINE_STYLE_COUNT; ++i) {
        const LineStyle* style = line_style_by_index(i);
        fprintf(file, "/%s {", style->name);
        fputs("[", file);
        // A solid style gets an empty array. Dashes 4 and 2 at scale 0.5 come out as [2.000 1.000
        // ]. The cast keeps lengths above 127 from turning negative where char is signed.
        if (!(style->flags & LINE_STYLE_SOLID))
            for (int k = 0; k < style->dash_count; ++k)
                fprintf(file, "%.3f ", static_cast<unsigned char>(style->dashes[k]) * scale);
        fputs("] 0 setdash", file);
        fputs("} bind def\n", file);
    }
}

void write_line_width(FILE* file, int width, const LineStyle* style) {
    fprintf(file, "%d setlinewidth\n", width);
    // The name calls the procedure write_dash_definitions defines, so those definitions must come
    // earlier in the document. A null style falls back to LS2.
    fprintf(file, "%s\n", style ? style->name : "LS2");
}

void write_rgb_colour(FILE* file, const ColourSlot* slot) {
    fprintf(file, "%.3f %.3f %.3f setrgbcolor\n", slot ? slot->red : 0.0f, slot ? slot->green : 0.0f,
            slot ? slot->blue : 0.0f);
}
