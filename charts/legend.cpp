/*
 * Builds legend pieces out of existing drawing objects and walks object trees to select what lies
 * at one level. The swatch and line sample hang their corners on another object through relative
 * points, so they follow its size instead of holding coordinates. The line sample is built on a
 * swatch, and both come back as display lists.
 */
#include "charts/legend.h"

#include "charts/graph_context.h"
#include "charts/shapes.h"
#include "charts/text.h"

GraphObject* create_legend_swatch(const LineStyle* style, int width, ColourSlot* line_colour,
                                  const MarkerStyle* marker, const FillPattern* pattern, ColourSlot* fill_colour,
                                  int family, int font_style, int size) {
    GraphObject* list = create_display_list();
    GraphObject* text =
        create_text_block(0.0f, 0.0f, 1.0f, 0.0f, "     ", current_graph_background(), family, font_style, size);
    GraphObject* box = create_polygon(style, width, line_colour, marker, pattern, fill_colour, nullptr);
    // Corners are fractions of the text's box: -0.1 and 1.1 lie a tenth outside it. They run round
    // the edge, so the outline does not cross itself.
    obj_add(box, create_relative_point(text, -0.1f, -0.1f, 0, 0));
    obj_add(box, create_relative_point(text, -0.1f, 1.1f, 0, 0));
    obj_add(box, create_relative_point(text, 1.1f, 1.1f, 0, 0));
    obj_add(box, create_relative_point(text, 1.1f, -0.1f, 0, 0));
    obj_add(list, text);
    obj_add(list, box);
    return list;
}

GraphObject* create_legend_line_sample(const LineStyle* style, int width, ColourSlot* line_colour,
                                       const MarkerStyle* marker, int family, int font_style, int size) {
    ColourSlot* background = current_graph_background();
    GraphObject* list = create_display_list();
    // The swatch gives the line its extent; the line's ends sit on its left and right edges.
    GraphObject* swatch = create_legend_swatch(line_style_by_index(1), 1, background, marker_by_index(1),
                                               fill_pattern_by_index(1), background, family, font_style, size);
    GraphObject* line = create_line(style, width, line_colour, marker, 0);
    obj_add(line, create_relative_point(swatch, 0.0f, 0.5f, 0, 0));
    obj_add(line, create_relative_point(swatch, 1.0f, 0.5f, 0, 0));
    obj_add(list, swatch);
    obj_add(list, line);
    return list;
}

GraphObject* attach_below(GraphObject* object, GraphObject* other, int copy) {
    // The copy is made before the null test, so a lone object is copied too.
    if (copy) other = obj_copy(other);
    if (!object) return create_link(other);
    // The link is made first, so that the attachment goes into it.
    GraphObject* link = create_link(object);
    send_message(link, OBJ_ATTACH, {other, 0.0, 0.0, 0.0, 1.2});
    return link;
}

GraphObject* select_at_depth(GraphObject* object, GraphObject* collection, const BoundingBox* box, GraphWord word,
                             int depth) {
    if (depth <= 1) {
        Matrix2D identity;
        set_identity_matrix(&identity);
        GraphObject* selection = send_message(object, OBJ_SELECT, {collection, box, word, &identity}).as<GraphObject>();
        // A refused message answers nothing: what was selected so far stays.
        return selection ? selection : collection;
    }
    // Depth 2 selects among the children, depth 3 among the grandchildren. The collection passes
    // from child to child, gathering each one's selections.
    const int count = obj_count(object);
    for (int i = 0; i < count; ++i)
        collection = select_at_depth(obj_nth(object, i), collection, box, word, depth - 1);
    return collection;
}
