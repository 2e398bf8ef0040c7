/*
 * Rebuilds the one GraphDefaults record from X resources, with a fixed value standing in for each
 * resource that is unset. A small reader joins a prefix and a name, looks the resource up on the
 * display and hands its text to a parser together with the default. The rebuild first releases the
 * texts of the previous round, then reads the chart-wide values, the four axes and data set 0, and
 * last copies data set 0 over the others. Some texts are shared between fields, so the releasing
 * code and the filling code must agree on which pointers are the same.
 */
#include "window/graph_defaults.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "charts/graph_desc.h"
#include "model/qlalloc.h"
#include "model/settings.h"
#include "window/settings_reader.h"
#include "window/main.h"

namespace {

// Resource lookups for the template. An unset resource reads as no text, so
// that every reader gives its own default for it.
struct GraphReader {
    Display* display;

    const char* text(const char* name) const { return resource_value(display, name, nullptr); }
    // The prefix and name are simply joined, so "defaultGraphX" and "AxisLog" look up
    // defaultGraphXAxisLog. The joined name must fit in 127 characters, as snprintf cuts off the
    // rest.
    const char* text(const char* prefix, const char* name) const {
        char full[128];
        snprintf(full, sizeof full, "%s%s", prefix, name);
        return text(full);
    }
    int boolean(const char* prefix, const char* name, int fallback) const {
        return parse_boolean_resource(text(prefix, name), fallback);
    }
    // Colour indexes accept 1..63; the default otherwise.
    int index(const char* prefix, const char* name, int fallback) const {
        return parse_color_index_resource(text(prefix, name), fallback);
    }
    int family(const char* prefix, const char* name, int fallback) const {
        return parse_font_family_resource(text(prefix, name), fallback);
    }
    int style(const char* prefix, const char* name, int fallback) const {
        return parse_font_style_resource(text(prefix, name), fallback);
    }
    int size(const char* prefix, const char* name, int fallback) const {
        return parse_font_size_resource(text(prefix, name), fallback);
    }
    // Reads leading decimal digits and ignores what follows, so "12abc" gives 12. An unset
    // resource and a text without a number both give 0.
    long number(const char* prefix, const char* name) const {
        const char* value = text(prefix, name);
        return value ? strtol(value, nullptr, 10) : 0;
    }
    float decimal(const char* prefix, const char* name) const {
        const char* value = text(prefix, name);
        return value ? static_cast<float>(strtod(value, nullptr)) : 0.0f;
    }
    // Returns a fresh allocation even for an unset resource, so the caller owns the result in
    // either case and free_template_texts can release it.
    char* copy(const char* prefix, const char* name) const {
        const char* value = text(prefix, name);
        return QLstrdup(value ? value : "");
    }
    // Gives 0 for an unset resource and for an empty text alike, which sends the callers' letter
    // comparisons to their default.
    int first_letter(const char* name) const {
        const char* value = text(name);
        return value ? *value : 0;
    }
};

// Changes only a to z, whatever the locale, and passes 0 through unchanged.
int ascii_upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// The second word must already be in capitals, since only the first is converted. Both must end
// together: "Solid" matches "SOLID", but "Solid line" does not.
bool equals_upper(const char* text, const char* upper_word) {
    for (; *text && *upper_word; ++text, ++upper_word)
        if (ascii_upper(static_cast<unsigned char>(*text)) != *upper_word) return false;
    return *text == '\0' && *upper_word == '\0';
}

// axis: the resources that begin with defaultGraph<letter> and default<letter>Label.
void read_axis(const GraphReader& r, GraphAxis* axis, char letter) {
    char graph[32];
    char label[32];
    // For the letter X the two prefixes are defaultGraphX and defaultXLabel. The label's text and
    // colour use the first, its font the second, as in defaultXLabelFontSize.
    snprintf(graph, sizeof graph, "defaultGraph%c", letter);
    snprintf(label, sizeof label, "default%cLabel", letter);
    axis->axis_f = 0;
    axis->log = r.boolean(graph, "AxisLog", 0);
    axis->axis_color = r.index(graph, "AxisColor", 0);
    axis->grid_color = r.index(graph, "GridColor", 0);
    axis->auto_tick = r.boolean(graph, "AxisAutoTick", 1);
    axis->ticks = static_cast<uint32_t>(r.number(graph, "Ticks"));          // low eight bits
    axis->minor_ticks = static_cast<uint32_t>(r.number(graph, "MinorTicks"));
    axis->tick_color = r.index(graph, "TickColor", 0);
    axis->tick_font_family = r.family(graph, "TickFontFamily", 0);
    axis->tick_font_style = r.style(graph, "TickFontStyle", 0);
    axis->tick_font_size = r.size(graph, "TickFontSize", 0);
    axis->tick_out = r.boolean(graph, "TickOut", 1);
    axis->grid_lines = r.boolean(graph, "GridLines", 0);
    axis->exploded = r.boolean(graph, "Exploded", 0);
    axis->auto_scale = r.boolean(graph, "AutoScale", 1);
    axis->scale_min = r.decimal(graph, "ScaleMin");
    axis->scale_max = r.decimal(graph, "ScaleMax");
    // Each axis gets its own copy, even when two axes read the same resource, so each label is
    // released separately.
    axis->label = r.copy(graph, "LabelString");
    axis->label_color = r.index(graph, "LabelColor", 0);
    axis->label_font_family = r.family(label, "FontFamily", 0);
    axis->label_font_style = r.style(label, "FontStyle", 0);
    axis->label_font_size = r.size(label, "FontSize", 0);
}

// The result is the position in the table plus one: "dotted" stands at index 2 and gives 3. An
// unset or unknown text gives 1, the same as "NO LINE".
int read_line_style(const char* text) {
    static const char* const styles[] = {"NO LINE", "SOLID", "DOTTED", "DASHED", "LONG DASHED", "DOT-DASHED"};
    if (text)
        for (int i = 0; i < 6; ++i)
            if (equals_upper(text, styles[i])) return i + 1;
    return 1;
}

// The codes are 1, 2 and 4, with no 3; an unset or unknown text counts as thin.
int read_line_width(const char* text) {
    if (text) {
        if (equals_upper(text, "THIN")) return 1;
        if (equals_upper(text, "MEDIUM")) return 2;
        if (equals_upper(text, "THICK")) return 4;
    }
    return 1;
}

int read_marker(const char* text) {
    if (!text) return 1;
    switch (ascii_upper(static_cast<unsigned char>(text[0]))) {
        case 'S': return 2;
        case 'C': return 3;
        case 'T': return 4;
        case 'D': return ascii_upper(static_cast<unsigned char>(text[1])) == 'I' ? 5 : 1;
        case 'I': return 6;
        case 'W': return 7;
        case 'E': return 8;
        default: return 1;
    }
}

// Only the first character counts, so "25" and "2" both give 4. The 0 of an unset resource falls
// to the default, 1.
int read_fill_style(int first) {
    switch (first) {
        case 'S':
        case 's': return 2;
        case '0': return 3;
        case '2': return 4;
        case '5': return 5;
        case '7': return 6;
        case '1': return 7;
        default: return 1;
    }
}

// The texts of the template: its name and title share one text, the data
// sets share one empty text, each axis has its own label.
void free_template_texts(GraphDefaults* d) {
    char* texts[7] = {d->name, d->title, d->x_axis.label, d->y_axis.label, d->yaux_axis.label, d->z_axis.label,
                      d->dataset_text[0][0]};
    // Pointers are compared, not contents, and each distinct one is freed once: title equals name,
    // so it is skipped at i = 1. The pointers dangle afterwards until the caller assigns new ones.
    for (int i = 0; i < 7; ++i) {
        bool seen = false;
        for (int j = 0; j < i; ++j) seen = seen || texts[j] == texts[i];
        if (!seen) QLfree(texts[i]);
    }
}

}  // namespace

void read_graph_defaults() {
    Widget top = top_level_shell();
    // Without a shell there is no display to ask. Returning before anything is freed leaves the
    // earlier template intact.
    if (!top) return;
    const GraphReader r{XtDisplay(top)};
    GraphDefaults* d = graph_defaults_record();
    free_template_texts(d);

    d->workbook = 0;
    d->number = 0;
    d->name = r.copy("defaultGraph", "Title");
    // An alias, not a copy. Giving the title a text of its own is fine for the release, but
    // freeing either field alone would leave the other dangling.
    d->title = d->name;
    d->instance = nullptr;
    // Read as a whole number before the conversion, so "6.5" becomes 6.0.
    d->width = static_cast<float>(r.number("defaultGraph", "Width"));
    d->height = static_cast<float>(r.number("defaultGraph", "Height"));
    d->kind = 0;
    d->title_font_family = r.family("defaultGraph", "TitleFontFamily", 0);
    d->title_font_style = r.style("defaultGraph", "TitleFontStyle", 0);
    d->title_font_size = r.size("defaultGraph", "TitleFontSize", 0);
    d->title_color = r.index("defaultGraph", "TitleColor", 0);
    d->live_redraw = r.boolean("defaultGraph", "LiveRedraw", 0);
    d->legend = r.boolean("defaultGraph", "Legend", 0);
    d->skew = r.boolean("defaultGraph", "Skew", 0);
    d->three_d = r.boolean("defaultGraph", "3D", 0);
    d->font_family = r.family("defaultGraph", "FontFamily", 3);
    d->font_style = r.style("defaultGraph", "FontStyle", 2);
    d->font_size = r.size("defaultGraph", "FontSize", 4);
    d->background_color = r.index("defaultGraph", "BackgroundColor", 1);
    d->foreground_color = r.index("defaultGraph", "ForegroundColor", 2);

    // The auxiliary Y axis has no resources of its own: it reads the Y ones.
    read_axis(r, &d->x_axis, 'X');
    read_axis(r, &d->y_axis, 'Y');
    read_axis(r, &d->yaux_axis, 'Y');
    read_axis(r, &d->z_axis, 'Z');
    // The angles are in radians: 45 degrees here and minus 45 degrees for phi.
    d->theta = static_cast<float>(std::numbers::pi / 4);
    d->phi = static_cast<float>(-std::numbers::pi / 4);

    // Data set 0 from the resources; every other data set is a copy of it.
    char* empty = QLstrdup("");
    // One allocation serves every text of every data set. The release looks only at
    // dataset_text[0][0], so a separate text stored in another slot would not be freed by it.
    for (int t = 0; t < DATASET_TEXT_COUNT; ++t) d->dataset_text[t][0] = empty;
    d->legend_color[0] = r.index("defaultGraph", "LegendColor", 0);
    d->legend_font_family[0] = r.family("defaultGraph", "LegendFontFamily", 0);
    d->legend_font_style[0] = r.style("defaultGraph", "LegendFontStyle", 0);
    d->legend_font_size[0] = r.size("defaultGraph", "LegendFontSize", 0);
    d->annotation_color[0] = 0;
    d->annotation_font_family[0] = r.family("defaultGraph", "AnnotFontFamily", 0);
    d->annotation_font_style[0] = r.style("defaultGraph", "AnnotFontStyle", 0);
    d->annotation_font_size[0] = r.size("defaultGraph", "AnnotFontSize", 0);
    int segment = ascii_upper(r.first_letter("defaultGraphSegmentType"));
    // The letter was raised to a capital first, so "s" and "S" both give 1; anything but S or B,
    // unset included, gives 0.
    d->segment_type[0] = segment == 'S' ? 1 : segment == 'B' ? 2 : 0;
    d->line_style[0] = read_line_style(r.text("defaultGraphLineStyle"));
    d->line_width[0] = read_line_width(r.text("defaultGraphLineWidth"));
    d->line_color[0] = r.index("defaultGraph", "LineColor", 0);
    d->disabled[0] = 0;
    d->marker[0] = read_marker(r.text("defaultGraphMarker"));
    d->fill_style[0] = read_fill_style(r.first_letter("defaultGraphFillStyle"));
    d->fill_color[0] = r.index("defaultGraph", "FillColor", 0);
    // Takes the chart's background colour, so this must stay after background_color has been read.
    d->fill_background_color[0] = static_cast<int32_t>(d->background_color);
    d->histogram[0] = 0;
    int shade = ascii_upper(r.first_letter("defaultGraphShadeType"));
    d->shade_type[0] = shade == 'D' ? 1 : shade == 'Z' ? 2 : 0;
    d->light_x[0] = 0.0f;
    d->light_y[0] = -1.0f;
    d->light_z[0] = 1.0f;
    // Starts at 1 because entry 0 is the source, and must run after all of entry 0 is set. A field
    // added to the data sets needs a line here too, or the other sets keep their old values.
    for (int i = 1; i < GRAPH_DATASETS; ++i) {
        for (int t = 0; t < DATASET_TEXT_COUNT; ++t) d->dataset_text[t][i] = empty;
        d->legend_color[i] = d->legend_color[0];
        d->legend_font_family[i] = d->legend_font_family[0];
        d->legend_font_style[i] = d->legend_font_style[0];
        d->legend_font_size[i] = d->legend_font_size[0];
        d->annotation_color[i] = d->annotation_color[0];
        d->annotation_font_family[i] = d->annotation_font_family[0];
        d->annotation_font_style[i] = d->annotation_font_style[0];
        d->annotation_font_size[i] = d->annotation_font_size[0];
        d->marker[i] = d->marker[0];
        d->line_style[i] = d->line_style[0];
        d->line_width[i] = d->line_width[0];
        d->line_color[i] = d->line_color[0];
        d->segment_type[i] = d->segment_type[0];
        d->disabled[i] = d->disabled[0];
        d->fill_style[i] = d->fill_style[0];
        d->fill_color[i] = d->fill_color[0];
        d->fill_background_color[i] = d->fill_background_color[0];
        d->histogram[i] = d->histogram[0];
        d->shade_type[i] = d->shade_type[0];
        d->light_x[i] = d->light_x[0];
        d->light_y[i] = d->light_y[0];
        d->light_z[i] = d->light_z[0];
    }
}
