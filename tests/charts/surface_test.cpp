// Surface meshes: cell colours by height, level crossings, band colours,
// contour display lists (also near 1e8), the BSP node; legend pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "charts/datasets.h"
#include "charts/graph_context.h"
#include "charts/graph_desc.h"
#include "charts/graph_instance.h"
#include "charts/graph_slots.h"
#include "charts/graph_util.h"
#include "charts/legend.h"
#include "charts/shapes.h"
#include "charts/surface.h"
#include "charts/text.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "tests/support/workbook_test.h"

namespace {

// A ramp of n slots told apart by their red component (slot i has red i/100).
std::vector<ColourSlot> marked_ramp(int n) {
    std::vector<ColourSlot> ramp(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        ramp[static_cast<size_t>(i)].red = ramp[static_cast<size_t>(i)].idraw_red = i / 100.0f;
        ramp[static_cast<size_t>(i)].idraw_name = "Black";
    }
    return ramp;
}

// The ramp indexes of the cells as their idraw polygons write them, in the
// drawing order.
std::vector<int> written_cells(GraphObject* surface) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&buffer, &size);
    Matrix2D identity;
    set_identity_matrix(&identity);
    send_message(surface, OBJ_IDRAW, {&identity, 0, 0, 0, 0, file});
    fclose(file);
    std::vector<int> cells;
    const std::string text(buffer, size);
    free(buffer);
    for (size_t p = text.find("%I cbg"); p != std::string::npos; p = text.find("%I cbg", p + 1)) {
        const size_t line = text.find('\n', p) + 1;
        cells.push_back(static_cast<int>(std::stof(text.substr(line)) * 100 + 0.5f));
    }
    return cells;
}

class SurfaceTest : public WorkbookTest {
  protected:
    void SetUp() override {
        WorkbookTest::SetUp();
        graph = new_graph(book);
        d = graph_by_number(book, graph);
        set_graph_context(d);
        set_quiet_error_reporting(1);
    }
    void TearDown() override {
        for (GraphObject* o : made) obj_destroy(o);
        set_quiet_error_reporting(0);
        WorkbookTest::TearDown();
    }
    // Z heights in A1.. (rows by columns) as a data set of the kind.
    DatasetData* mesh(int kind, const std::vector<std::vector<double>>& z) {
        for (size_t r = 0; r < z.size(); ++r)
            for (size_t c = 0; c < z[r].size(); ++c)
                set_cell_number(book, 1, static_cast<int>(r) + 1, static_cast<int>(c), z[r][c], nullptr);
        d->kind = static_cast<uint32_t>(kind);
        char range[32];
        snprintf(range, sizeof range, "A1..%c%zu", 'A' + static_cast<int>(z[0].size()) - 1, z.size());
        set_dataset_z_range(book, graph, 0, range);
        GraphObject* o = create_dataset(nullptr, d, 0);
        made.push_back(o);
        return dataset_data(o);
    }
    int graph = 0;
    GraphDescription* d = nullptr;
    std::vector<GraphObject*> made;
};

TEST_F(SurfaceTest, CellsAreColouredByTheirHeight) {
    DatasetData* data = mesh(CHART_SURFACE, {{0, 0, 4}, {0, 4, 8}});
    ASSERT_FALSE(data->flags & DATASET_EMPTY);
    std::vector<ColourSlot> ramp = marked_ramp(8);
    send_message(data->plot, OBJ_HEIGHT_COLOURS, {ramp.data(), 8});
    // Two cells, drawn from the last: heights 0+4+8+4 = 16 and 0+0+4+0 = 4
    // of 4 x 8 = 32 above 4 x 0: indexes trunc(16/32 8) and trunc(4/32 8).
    EXPECT_EQ(written_cells(data->plot), (std::vector<int>{4, 1}));
}

TEST_F(SurfaceTest, AFlatSurfaceTakesTheMiddleOfTheRamp) {
    for (double height : {5.0, 1e8}) {
        DatasetData* data = mesh(CHART_SURFACE, {{height, height}, {height, height}});
        std::vector<ColourSlot> ramp = marked_ramp(10);
        send_message(data->plot, OBJ_HEIGHT_COLOURS, {ramp.data(), 10});
        EXPECT_EQ(written_cells(data->plot), (std::vector<int>{5})) << height;  // a 2 x 2 mesh: one cell
    }
}

TEST_F(SurfaceTest, ALevelThroughACornerCutsTheSmallTriangleThere) {
    void* points = make_array_3d(sizeof(float), 0, 0, 0, 2, 2, 3);
    const float corners[4][3] = {{0, 0, 2}, {1, 0, 1}, {0, 1, 1}, {1, 1, 0}};
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 3; ++c) array_3d_at<float>(points, 0, 0, 0, k / 2, k % 2, c) = corners[k][c];
    float p[3], q[3];
    GraphObject* polygon = nullptr;
    // Level 2 equals the height of (0, 0) alone: that corner is at or above.
    ASSERT_EQ(intersect_points(points, 0, 0, 1, 0, 0, 1, 2.0f, p, q, &polygon, colour_slot_by_index(3)), 1);
    EXPECT_FLOAT_EQ(p[0], 0);
    EXPECT_FLOAT_EQ(p[1], 0);
    EXPECT_FLOAT_EQ(q[0], 0);
    EXPECT_FLOAT_EQ(q[1], 0);
    obj_destroy(polygon);
    // Level 1.5: the odd corner (0, 0) above, crossings half way to the others.
    ASSERT_EQ(intersect_points(points, 0, 0, 1, 0, 0, 1, 1.5f, p, q, &polygon, colour_slot_by_index(3)), 1);
    EXPECT_FLOAT_EQ(p[0] + p[1], 0.5f);
    EXPECT_FLOAT_EQ(q[0] + q[1], 0.5f);
    EXPECT_FLOAT_EQ(p[2], 1.5f);
    EXPECT_EQ(obj_count(polygon), 4);
    obj_destroy(polygon);
    // Above everything, and on a flat triangle: no crossing.
    EXPECT_EQ(intersect_points(points, 0, 0, 1, 0, 0, 1, 3.0f, p, q, &polygon, nullptr), 0);
    array_3d_at<float>(points, 0, 0, 0, 0, 0, 2) = 1;
    EXPECT_EQ(intersect_points(points, 0, 0, 1, 0, 0, 1, 1.0f, p, q, &polygon, nullptr), 0);
    array_3d_at<float>(points, 0, 0, 0, 0, 0, 2) = NAN;
    EXPECT_EQ(intersect_points(points, 0, 0, 1, 0, 0, 1, 1.0f, p, q, &polygon, nullptr), 0);
    EXPECT_EQ(last_reported_message(), GR_STRANGE_3D_PT);
    free_array_3d(points, 0, 0, 0, 2, 2, 3);
}

TEST(ContourLevelColour, BandsOfTheRamp) {
    std::vector<ColourSlot> ramp = marked_ramp(32);
    ColourSlot fallback = {};
    const struct {
        float z, low, high;
        int levels, n;
        int slot;  // -1: the fallback
    } cases[] = {
        {5, 0, 10, 5, 2, -1},   // a ramp of 2 slots or fewer
        {5, 3, 3, 5, 32, 16},   // no height range: the middle slot
        {10, 0, 10, 5, 32, 31}, // the highest band: the last slot
        {0, 0, 10, 5, 32, 0},
        {5, 0, 10, 5, 32, 12},  // band 2 of 5: trunc(2 * 2 * 32 / 10)
        {-4, 0, 10, 5, 32, 0},  // clamped
    };
    for (const auto& c : cases) {
        ColourSlot* s = contour_level_colour(c.z, c.low, c.high, c.levels, &fallback, ramp.data(), c.n);
        EXPECT_EQ(s, c.slot < 0 ? &fallback : &ramp[static_cast<size_t>(c.slot)]) << c.z << " " << c.n;
    }
}

TEST_F(SurfaceTest, ContoursFillBandsAndDrawLevelLines) {
    DatasetData* data = mesh(CHART_CONTOUR, {{0, 1}, {2, 3}});
    ASSERT_FALSE(data->flags & DATASET_EMPTY);
    std::vector<ColourSlot> ramp = marked_ramp(8);
    GraphObject* list = data->plot->base;
    // Equal lowest and highest levels: the two base triangles and the pick area.
    send_message(data->plot, OBJ_CONTOURS, {1.0, 1.0, 2, ramp.data(), 8});
    EXPECT_EQ(obj_count(list), 3);
    send_message(list, OBJ_CLEAR);
    send_message(data->plot, OBJ_CONTOURS, {0.0, 3.0, 3, ramp.data(), 8});
    const int counted = obj_count(list);
    EXPECT_GT(counted, 3);
    EXPECT_EQ((counted - 3) % 2, 0);  // each crossing: its polygon and its line
    // Near 1e8 a float step of 2 adds nothing: the levels still end.
    DatasetData* high = mesh(CHART_CONTOUR, {{1e8, 1e8 + 16}, {1e8 + 8, 1e8 + 32}});
    send_message(high->plot, OBJ_CONTOURS, {1e8, 1e8 + 32, 16, ramp.data(), 8});
    EXPECT_LT(obj_count(high->plot->base), 200);
}

TEST_F(SurfaceTest, TheBspNodeStoresOnePolygonAndRefusesToSplit) {
    DatasetData* data = mesh(CHART_SURFACE, {{0, 1, 2}, {1, 2, 3}, {2, 3, 4}});
    GraphObject* tree = build_bsp_tree(data);
    EXPECT_EQ(last_reported_message(), GR_BAD_CMD);  // no polygon class answers message 53
    BoundingBox box;
    init_empty_box(&box);
    Matrix2D identity;
    set_identity_matrix(&identity);
    obj_bbox(tree, &box, &identity);
    EXPECT_TRUE(box.valid);  // the stored polygon
    GraphObject* copy = obj_copy(tree);
    obj_destroy(copy);
    obj_destroy(tree);
}

TEST_F(SurfaceTest, ACopiedSurfaceFollowsItsCopiedDataSet) {
    DatasetData* data = mesh(CHART_SURFACE, {{1, 2}, {3, 4}});
    GraphObject* copy = obj_copy(data->object);
    obj_destroy(made.back());
    made.pop_back();
    std::vector<ColourSlot> ramp = marked_ramp(4);
    // The light of the copied data set is read, not the freed one's (ASan).
    send_message(dataset_data(copy)->plot, OBJ_SHADE, {ramp.data(), 4});
    EXPECT_EQ(written_cells(dataset_data(copy)->plot).size(), 1u);
    obj_destroy(copy);
}

// ---- legend pieces ----

TEST(LegendPieces, AttachBelowWithoutAnObjectIsALinkOverTheOther) {
    GraphObject* other = create_point(1, 2, 0, 0);
    GraphObject* link = attach_below(nullptr, other, 0);
    EXPECT_EQ(send_message(link, OBJ_IS_LINK).i, 1);
    EXPECT_EQ(link->base, other);
    obj_destroy(link);
    // With an object: the other hangs under it, 0.2 of its own height apart.
    GraphObject* top = create_rectangle(0, 10, 4, 12, line_style_by_index(1), 1, nullptr, marker_by_index(1),
                                        fill_pattern_by_index(1), nullptr, nullptr);
    GraphObject* below = create_rectangle(0, 0, 4, 5, line_style_by_index(1), 1, nullptr, marker_by_index(1),
                                          fill_pattern_by_index(1), nullptr, nullptr);
    GraphObject* stacked = attach_below(top, below, 1);
    BoundingBox box;
    init_empty_box(&box);
    Matrix2D identity;
    set_identity_matrix(&identity);
    obj_bbox(stacked, &box, &identity);
    EXPECT_FLOAT_EQ(box.minimum.y, 10.0f - 6.0f);  // 5 high, its top 1 below 10
    EXPECT_FLOAT_EQ(box.maximum.y, 12.0f);
    obj_destroy(stacked);
    obj_destroy(below);
}

TEST(LegendPieces, SelectAtDepthReachesTheChildrenOfTheGivenLevel) {
    // outer: inner (points (1, 1) and (50, 50)) and other (point (2, 2)).
    GraphObject* outer = create_collection();
    GraphObject* inner = create_collection();
    GraphObject* other = create_collection();
    obj_add(inner, create_point(1, 1, 0, 0));
    obj_add(inner, create_point(50, 50, 0, 0));
    obj_add(other, create_point(2, 2, 0, 0));
    obj_add(outer, inner);
    obj_add(outer, other);
    BoundingBox box;
    box.minimum = {0, 0, -1, VECTOR_VALID};
    box.maximum = {10, 10, 1, VECTOR_VALID};
    box.valid = 1;
    // Depth 1: message 11 to outer itself, whose children are collections:
    // none answers a hit (each refusal is reported).
    set_quiet_error_reporting(1);
    EXPECT_EQ(select_at_depth(outer, nullptr, &box, GraphWord(), 1), nullptr);
    EXPECT_EQ(last_reported_message(), GR_BAD_CMD);
    set_quiet_error_reporting(0);
    // Depth 2: to each child: the points inside the box, in one collection.
    GraphObject* second = select_at_depth(outer, nullptr, &box, GraphWord(), 2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(obj_count(second), 2);
    send_message(second, OBJ_FREE_CONTAINER);
    obj_destroy(outer);
}

}  // namespace
