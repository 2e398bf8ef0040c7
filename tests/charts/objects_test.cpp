// The object system's send rule and the classes' answers that need no X
// display: delegation, destruction and copies, collections, links, points,
// markers, polygons and wedges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "charts/graph_context.h"
#include "charts/graph_instance.h"
#include "charts/graph_util.h"
#include "charts/shapes.h"
#include "model/qlg_error.h"
#include "tests/support/file_text.h"

namespace {

// Sends messages to chart objects and checks their answers, their boxes and the errors they
// report. The helpers measure(), vertices() and dump() only read an object and leave it alive, so
// a test destroys what it built. Quiet reporting, the recorded error and the switch for
// decorations in boxes are shared by the program; SetUp puts them in a known state, so that one
// test does not depend on another. Coordinates are read through the identity matrix unless a test
// passes a device matrix.
struct ObjectTest : ::testing::Test {
    void SetUp() override {
        set_quiet_error_reporting(1);
        clear_graph_error();
        set_bbox_with_decorations(1);
        set_identity_matrix(&identity);
    }
    void TearDown() override { set_quiet_error_reporting(0); }

    ColourSlot* colour(int i) { return colour_slot_by_index(i); }
    GraphObject* square(float x1, float y1, float x2, float y2) {
        return create_rectangle(x1, y1, x2, y2, line_style_by_index(2), 1, colour(1), marker_by_index(1),
                                fill_pattern_by_index(2), colour(3), nullptr);
    }
    // The box starts out empty and stays invalid if the object adds nothing to it, as the root
    // object and a clip without common area show. A null device means the identity.
    BoundingBox measure(GraphObject* o, const Matrix2D* device = nullptr) {
        BoundingBox box;
        init_empty_box(&box);
        obj_bbox(o, &box, device ? device : &identity);
        return box;
    }
    // Reads the children in list order, so the indexes used by the tests follow the order in which
    // the vertices were made. Each child must answer obj_coords.
    std::vector<Vector3> vertices(GraphObject* o) {
        std::vector<Vector3> points;
        for (ListNode* n = container_children(o); n; n = n->next) {
            Vector3 v;
            obj_coords(static_cast<GraphObject*>(n->data), &v, &identity);
            points.push_back(v);
        }
        return points;
    }
    std::string dump(GraphObject* o) {
        char* text = nullptr;
        size_t size = 0;
        FILE* file = open_memstream(&text, &size);
        send_message(o, OBJ_DUMP, {file});
        // Closing the stream brings the text pointer and the size up to date, so it comes before
        // the copy.
        fclose(file);
        std::string result(text, size);
        free(text);
        return result;
    }

    Matrix2D identity;
};

TEST_F(ObjectTest, AMessageTheClassDoesNotAnswerGoesToTheBase) {
    GraphObject* polygon = square(0, 0, 1, 1);  // rectangle over a filled polygon over a polyline ...
    GraphObject* receiver = nullptr;
    // The search walks down the base chain and stores in receiver the object whose class answers.
    // The method must then be called with that receiver and not with the polygon, since it works
    // on the receiver's own data.
    GraphMethod count = find_method(polygon, OBJ_COUNT, &receiver);
    // ... over a point list over the collection that answers.
    GraphObject* collection = polygon;
    while (collection->base) collection = collection->base;
    EXPECT_EQ(receiver, collection);
    EXPECT_EQ(count(receiver, nullptr).i, 4);
    // The returned method is not needed; the point is where the search stops.
    find_method(polygon, OBJ_SET_STIPPLE_BG, &receiver);
    EXPECT_EQ(receiver, polygon->base);  // the filled polygon
    EXPECT_EQ(find_method(polygon, OBJ_COPY, &receiver), find_method(polygon, OBJ_COPY, &receiver));
    EXPECT_EQ(receiver, polygon);
    EXPECT_FALSE(error_was_reported());
    obj_destroy(polygon);
}

TEST_F(ObjectTest, UnansweredMessagesAndNullObjectsAreReportedAndTheProgramGoesOn) {
    // In a child, so that a report ending the program would show as its
    // exit status.
    const int status = status_of_child([] {
        set_quiet_error_reporting(1);
        clear_graph_error();
        GraphObject* collection = create_collection();
        const GraphWord answer = send_message(collection, OBJ_DRAW_X, {nullptr});
        // The answer to a refused message is zero, so a caller that reads it as a count or a
        // pointer gets 0 or null. The recorded message is read before the next send can replace
        // it.
        const bool bad_command = last_reported_message() == GR_BAD_CMD && answer.i == 0 && graph_error_happened();
        GraphObject* root = create_null_object();
        send_message(root, OBJ_SPLIT, {nullptr, nullptr, nullptr});
        const bool root_refused = last_reported_message() == GR_BAD_CMD;
        // A null receiver has its own message, GR_NON_OBJECT, and also answers zero.
        const GraphWord from_null = send_message(nullptr, OBJ_COUNT);
        const bool null_refused = last_reported_message() == GR_NON_OBJECT && from_null.i == 0;
        obj_destroy(root);
        obj_destroy(collection);
        // A failed expectation in the child would not reach the parent's test run, so the results
        // are folded into the exit status. _exit leaves at once, without running the exit handlers
        // inherited from the test program.
        _exit(bad_command && root_refused && null_refused ? 0 : 1);
    });
    EXPECT_EQ(status, 0);
    EXPECT_NE(access("QELL.SAVE", F_OK), 0);
}

TEST_F(ObjectTest, TheRootClassAnswersItsPlaceholderMessages) {
    GraphObject* root = create_null_object();
    EXPECT_EQ(obj_count(root), 0);
    EXPECT_EQ(send_message(root, OBJ_NTH, {0}).i, 0);
    int marker = 0;
    // Select on the root hands back its first argument unchanged, here the address of a local.
    EXPECT_EQ(send_message(root, OBJ_SELECT, {&marker}).p, &marker);
    EXPECT_EQ(measure(root).valid, 0);
    GraphObject* copy = obj_copy(root);
    EXPECT_EQ(copy->dispatch, nullobj_func);
    EXPECT_FALSE(error_was_reported());
    obj_destroy(copy);
    obj_destroy(root);
    using Constructor = GraphObject* (*)();
    GraphObject* collection = create_collection();
    // The constructor travels as a generic function pointer and must be cast back to its real type
    // before it is compared or called.
    EXPECT_EQ(reinterpret_cast<Constructor>(send_message(collection, OBJ_CREATE).fn), &create_collection);
    obj_destroy(collection);
}

TEST_F(ObjectTest, CollectionsWalkTheirCursorAndSelectByBox) {
    GraphObject* c = create_collection();
    EXPECT_EQ(obj_nth(c, 0), nullptr);
    EXPECT_EQ(dump(c), "(  )\n");
    GraphObject* points[3];
    for (int i = 0; i < 3; ++i) obj_add(c, points[i] = create_point(static_cast<float>(i), 0, 0, 0));
    EXPECT_EQ(obj_count(c), 3);
    // obj_nth also places the cursor that obj_next and OBJ_PREV move, so the order of these calls
    // matters.
    EXPECT_EQ(obj_nth(c, 0), points[0]);
    EXPECT_EQ(obj_next(c), points[1]);
    EXPECT_EQ(obj_next(c), points[2]);
    // A step past the end answers null but leaves the cursor on the last child: the following
    // OBJ_PREV gives points[1], not points[2].
    EXPECT_EQ(obj_next(c), nullptr);
    EXPECT_EQ(send_message(c, OBJ_PREV).p, points[1]);
    EXPECT_EQ(obj_nth(c, 5), nullptr);
    EXPECT_EQ(obj_nth(c, -1), nullptr);
    // The initialiser lists the maximum corner first, then the minimum. The box covers x from -1
    // to 1.5, so the points at 0 and 1 are taken and the one at 2 is not.
    const BoundingBox box = {{1.5f, 1, 0, VECTOR_VALID}, {-1, -1, 0, VECTOR_VALID}, 1};
    GraphObject* picked = send_message(c, OBJ_SELECT, {nullptr, &box, 0, &identity}).as<GraphObject>();
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(obj_count(picked), 2);
    // The selection is a second container over the same children, so only the container may be
    // freed here; c still uses the points below.
    send_message(picked, OBJ_FREE_CONTAINER);  // the children stay with c
    const BoundingBox nowhere = {{9, 9, 0, VECTOR_VALID}, {8, 8, 0, VECTOR_VALID}, 1};
    // A selection that finds nothing answers null, not an empty collection.
    EXPECT_EQ(send_message(c, OBJ_SELECT, {nullptr, &nowhere, 0, &identity}).p, nullptr);
    send_message(c, OBJ_CLEAR);
    EXPECT_EQ(obj_count(c), 0);
    obj_destroy(c);
}

TEST_F(ObjectTest, ADisplayListMeasuresItsChildrenThroughItsMatrix) {
    GraphObject* list = create_display_list();
    obj_add(list, create_point(1, 2, 0, 0));
    obj_add(list, create_tack(-1, 4, 0, 0));  // a tack counts for the box
    Matrix2D scale;
    // With the scale of 10 the point (1, 2) counts as (10, 20) and the tack (-1, 4) as (-10, 40).
    obj_transform(list, set_scale_matrix(10, 10, &scale));
    const BoundingBox box = measure(list);
    EXPECT_EQ(box.minimum.x, -10);
    EXPECT_EQ(box.maximum.x, 10);
    EXPECT_EQ(box.maximum.y, 40);
    // This box spans x -5..0 and y 25..30. Neither child lies in it, but it overlaps the list's
    // joint box of -10..10 by 20..40, and that is enough for a hit.
    const BoundingBox inside = {{0, 30, 0, VECTOR_VALID}, {-5, 25, 0, VECTOR_VALID}, 1};
    const BoundingBox outside = {{100, 100, 0, VECTOR_VALID}, {50, 50, 0, VECTOR_VALID}, 1};
    EXPECT_EQ(obj_hit(list, &inside, &identity), 1);
    EXPECT_EQ(obj_hit(list, &outside, &identity), 0);
    GraphObject* copy = obj_copy(list);
    // The original goes first, so the copy must hold its own children and matrix to still give 4 *
    // 10 = 40.
    obj_destroy(list);
    EXPECT_EQ(measure(copy).maximum.y, 40);
    obj_destroy(copy);
}

TEST_F(ObjectTest, LinksPlaceAttachmentsAtTheirAnchors) {
    GraphObject* link = create_link(square(0, 0, 10, 10));
    // Right of the linked box, centred on its height.
    send_message(link, OBJ_ATTACH, {square(0, 0, 4, 2), 1.0, 0.5, 0.0, 0.5});
    // Below it with its own vertical position kept.
    send_message(link, OBJ_ATTACH_FIXED, {square(0, 30, 2, 32), 0.0, 0.0, 1.0, 0, 1.0, 1});
    EXPECT_EQ(send_message(link, OBJ_IS_LINK).i, 1);
    const BoundingBox box = measure(link);
    EXPECT_EQ(box.maximum.x, 14);  // 10 + the attachment's width 4
    EXPECT_EQ(box.maximum.y, 32);  // the fixed attachment stayed at 30..32
    EXPECT_EQ(box.minimum.x, -2);  // its right edge on the linked box's left
    BoundingBox core;
    init_empty_box(&core);
    // The core box leaves the attachments out, hence 10 here against 14 for the whole link.
    send_message(link, OBJ_CORE_BBOX, {&core, &identity});
    EXPECT_EQ(core.maximum.x, 10);
    // A copy is whole on its own.
    GraphObject* copy = obj_copy(link);
    // Destroying the original before measuring the copy would expose a linked object or an
    // attachment that the two still shared.
    obj_destroy(link);
    const BoundingBox copied = measure(copy);
    EXPECT_EQ(copied.maximum.x, 14);
    EXPECT_NE(dump(copy).find("( LINK [ 1.000 0.000 0.000 1.000 0.000 0.000 ]"), std::string::npos);
    obj_destroy(copy);
    EXPECT_FALSE(error_was_reported());
}

TEST_F(ObjectTest, ALinkWithoutAttachmentsHasItsObjectsBoxThroughItsMatrix) {
    GraphObject* link = create_link(square(0, 0, 2, 3));
    Matrix2D move;
    // The box 0..2 by 0..3 moves by 5 in x only.
    obj_transform(link, set_translation_matrix(5, 0, &move));
    const BoundingBox box = measure(link);
    EXPECT_EQ(box.minimum.x, 5);
    EXPECT_EQ(box.maximum.x, 7);
    EXPECT_EQ(box.maximum.y, 3);
    obj_destroy(link);
}

TEST_F(ObjectTest, AClipMeasuresTheCommonPartOfShapeAndContent) {
    // The content spans x 5..20 and y -5..5, the shape 0..10 both ways; x 5..10 and y 0..5 are
    // common to them.
    GraphObject* clip = create_clip(square(0, 0, 10, 10), square(5, -5, 20, 5));
    BoundingBox box = measure(clip);
    EXPECT_EQ(box.minimum.x, 5);
    EXPECT_EQ(box.maximum.y, 5);
    EXPECT_EQ(box.minimum.y, 0);
    obj_destroy(clip);
    GraphObject* apart = create_clip(square(0, 0, 1, 1), square(5, 5, 6, 6));
    // Shapes that do not meet give an invalid box rather than one whose minimum exceeds its
    // maximum.
    EXPECT_EQ(measure(apart).valid, 0);
    obj_destroy(apart);
}

TEST_F(ObjectTest, PointsKeepFixedCoordinatesAndClampPixels) {
    // The third and fourth arguments fix x and y separately. Only x is fixed here, so the scale of
    // 10 leaves x at 3 and takes y from 4 to 40.
    GraphObject* p = create_point(3, 4, 1, 0);
    Matrix2D scale;
    obj_transform(p, set_scale_matrix(10, 10, &scale));
    Vector3 v;
    obj_coords(p, &v, &identity);
    EXPECT_EQ(v.x, 3);
    EXPECT_EQ(v.y, 40);
    obj_destroy(p);
    GraphObject* far = create_point(5000, -5000, 0, 0);
    // Only the pixel is limited, to 4000 either way; the point keeps its 5000, as its dump shows.
    const XPoint pixel = object_pixel(far, &identity);
    EXPECT_EQ(pixel.x, 4000);
    EXPECT_EQ(pixel.y, -4000);
    EXPECT_EQ(dump(far), "( 5000.000000, -5000.000000 )");
    obj_destroy(far);
    GraphObject* hidden = create_hidden_point(1, 1, 1, 0, 0, 0);
    EXPECT_EQ(send_message(hidden, OBJ_NO_MARKER).i, 1);
    obj_destroy(hidden);
}

TEST_F(ObjectTest, ARelativePointFollowsItsReference) {
    GraphObject* reference = create_line_segment(0, 0, 10, 4, line_style_by_index(2), 1, colour(1), marker_by_index(1));
    // The position is a fraction of the reference's box: half of the width 10 and the full height
    // 4 give (5, 4).
    GraphObject* top_middle = create_relative_point(reference, 0.5f, 1.0f, 0, 0);
    Vector3 v;
    obj_coords(top_middle, &v, &identity);
    EXPECT_EQ(v.x, 5);
    EXPECT_EQ(v.y, 4);
    Matrix2D move;
    obj_transform(reference, set_translation_matrix(10, 10, &move));
    // Had the point applied the move itself as well, it would end at (25, 24) instead of (15, 14).
    obj_transform(top_middle, &move);  // a relative point follows, it is not moved
    obj_coords(top_middle, &v, &identity);
    EXPECT_EQ(v.x, 15);
    EXPECT_EQ(v.y, 14);
    // The point looks up its reference whenever its coordinates are asked for, so the reference
    // has to outlive it.
    obj_destroy(top_middle);
    obj_destroy(reference);
}

TEST_F(ObjectTest, MarkerBoxesKeepTheirPixelSize) {
    GraphObject* marker = create_marker(10, 10, marker_by_index(4), colour(1));  // 9 x 9, hot spot (4, 5)
    Matrix2D device;
    set_scale_matrix(2, 2, &device);  // two pixels a unit
    BoundingBox box = measure(marker, &device);
    // The hot spot splits the 9 pixels into 4 and 5, and at two pixels a unit these are 2 and 2.5
    // units. The box runs from 8 to 12.5 in x and from 7.5 to 12 in y.
    EXPECT_FLOAT_EQ(box.minimum.x, 10 - 4 / 2.0f);
    EXPECT_FLOAT_EQ(box.maximum.x, 10 + 5 / 2.0f);
    EXPECT_FLOAT_EQ(box.minimum.y, 10 - 5 / 2.0f);
    EXPECT_FLOAT_EQ(box.maximum.y, 10 + 4 / 2.0f);
    // Without decorations the marker's size is ignored and the box shrinks to its position.
    set_bbox_with_decorations(0);
    box = measure(marker, &device);
    EXPECT_EQ(box.minimum.x, 10);
    EXPECT_EQ(box.maximum.x, 10);
    // Decorations must count again before the next step, or the switch and not the missing inverse
    // would explain the box of a single point.
    set_bbox_with_decorations(1);
    // A device that maps everything to one point has no inverse: the marker
    // counts only its position.
    Matrix2D collapse = {0, 0, 5, 0, 0, 5};
    box = measure(marker, &collapse);
    EXPECT_EQ(box.minimum.x, 10);
    EXPECT_EQ(box.maximum.y, 10);
    EXPECT_EQ(dump(marker), "( MARKER 4 10.000 10.000 )\n");
    obj_destroy(marker);
}

TEST_F(ObjectTest, WedgesAndArcsRunEveryFiveDegreesToTheirExactEnd) {
    // Angles are passed in radians.
    const float degree = static_cast<float>(std::numbers::pi / 180);
    GraphObject* wedge = create_wedge(0, 0, 10, 350 * degree, 10 * degree, line_style_by_index(2), 1, colour(1),
                                      fill_pattern_by_index(2), colour(2), nullptr);
    std::vector<Vector3> v = vertices(wedge);
    ASSERT_EQ(v.size(), 1u + 4u + 1u);  // the centre, 350 355 0 5, and 10
    EXPECT_EQ(v[0].x, 0);
    // atan2 answers between -180 and 180 degrees, so the start at 350 reads as -10. The tolerances
    // absorb the rounding of the float steps.
    EXPECT_NEAR(std::atan2(v[1].y, v[1].x), -10 * degree, 1e-5);
    EXPECT_NEAR(v[3].y, 0, 1e-4);  // through 0 degrees
    EXPECT_NEAR(std::atan2(v[5].y, v[5].x), 10 * degree, 1e-5);
    EXPECT_EQ(send_message(wedge, OBJ_IS_CLOSED).i, 1);
    obj_destroy(wedge);
    GraphObject* arc = create_arc(0, 0, 1, 1, 1, line_style_by_index(2), 1, colour(1));
    v = vertices(arc);
    EXPECT_EQ(v.size(), 1u);  // only the end point: the start is not below the end
    EXPECT_EQ(send_message(arc, OBJ_IS_CLOSED).i, 0);
    GraphObject* copy = obj_copy(arc);
    // An arc is run by the rectangle class's function, and its copy stays with that function.
    EXPECT_EQ(copy->dispatch, rect_func);
    obj_destroy(copy);
    obj_destroy(arc);
    GraphObject* slice = create_wedge(0, 0, 1, 2, 2, line_style_by_index(2), 1, colour(1), fill_pattern_by_index(2),
                                      colour(2), nullptr);
    EXPECT_EQ(vertices(slice).size(), 2u);  // the centre and the start
    obj_destroy(slice);
}

TEST_F(ObjectTest, PolylineAttributesAreStoredByTheirMessages) {
    GraphObject* line = create_line(line_style_by_index(3), 2, colour(1), marker_by_index(3), 0);
    EXPECT_EQ(send_message(line, OBJ_GET_STYLE).p, line_style_by_index(3));
    // Widths are limited: 9 is stored as 4.
    send_message(line, OBJ_SET_WIDTH, {9});
    EXPECT_EQ(send_message(line, OBJ_GET_WIDTH).i, 4);
    send_message(line, OBJ_SET_SMOOTH, {1});
    EXPECT_EQ(send_message(line, OBJ_GET_SMOOTH).i, 1);
    send_message(line, OBJ_SET_MARKER, {marker_by_index(5)});
    EXPECT_EQ(send_message(line, OBJ_GET_MARKER).p, marker_by_index(5));
    send_message(line, OBJ_SET_ATTR_COLOUR, {colour(7)});
    EXPECT_EQ(send_message(line, OBJ_GET_ATTR_COLOUR).p, colour(7));
    EXPECT_FALSE(error_was_reported());
    // The check for no errors has to come before this send, which is refused on purpose.
    send_message(line, OBJ_SET_STIPPLE_BG, {colour(1)});  // only filled polygons keep one
    EXPECT_EQ(last_reported_message(), GR_BAD_CMD);
    obj_destroy(line);
    GraphObject* polygon = square(0, 0, 1, 1);
    send_message(polygon, OBJ_SET_STIPPLE_BG, {colour(9)});
    EXPECT_EQ(send_message(polygon, OBJ_GET_STIPPLE_BG).p, colour(9));
    obj_destroy(polygon);
}

TEST_F(ObjectTest, ASelectablePolygonIsHitInsideAndNearItsVertices) {
    GraphObject* area = square(0, 0, 10, 10);
    // The six numbers are two cells, each as valid flag, row and column: row 5, column 2 and row
    // 6, column 3. OBJ_PICK_INFO writes them back through the addresses it is given.
    GraphObject* selectable = make_selectable_polygon(area, 1, 5, 2, 1, 6, 3);
    ASSERT_NE(selectable, nullptr);
    EXPECT_EQ(send_message(selectable, OBJ_PICK_DISTANCE, {5.0, 5.0}).d, 0.0);
    // Outside the polygon the distance is the sum of the x and y differences to the nearest
    // vertex; the next corner, (10, 0), would give 3 + 12 = 15.
    EXPECT_EQ(send_message(selectable, OBJ_PICK_DISTANCE, {13.0, 12.0}).d, 5.0);  // |13-10| + |10-12|
    PickInfo info = {};
    send_message(selectable, OBJ_PICK_INFO, {&info.valid1, &info.row1, &info.column1, &info.valid2, &info.row2,
                                             &info.column2});
    EXPECT_EQ(info.valid1, 1);
    EXPECT_EQ(info.row2, 6);
    EXPECT_EQ(info.column2, 3);
    GraphObject* empty = create_selectable_polygon();
    // Without vertices the distance is a huge number, so such a polygon loses against any object
    // that is really near.
    EXPECT_EQ(send_message(empty, OBJ_PICK_DISTANCE, {0.0, 0.0}).d, 1e37);
    obj_destroy(empty);
    obj_destroy(selectable);
    GraphObject* bare = create_polygon(line_style_by_index(2), 1, colour(1), marker_by_index(1),
                                       fill_pattern_by_index(2), colour(2), nullptr);
    // A polygon without vertices cannot be made selectable, and the caller gets null.
    EXPECT_EQ(make_selectable_polygon(bare, 1, 1, 1, 1, 1, 1), nullptr);
    obj_destroy(bare);
    obj_destroy(area);
}

TEST_F(ObjectTest, ShadingATriangleFacingTheLightTakesTheLastRampSlot) {
    // The slots stay blank because the test compares only addresses. The polygon's fill colour
    // becomes a pointer into this array, so the array must last as long as that colour is in use.
    ColourSlot ramp[8] = {};
    GraphObject* triangle = create_polygon(line_style_by_index(2), 1, colour(1), marker_by_index(1),
                                           fill_pattern_by_index(2), colour(2), nullptr);
    // The plane through these points has the normal (0, 1, -1) / sqrt 2.
    obj_add(triangle, create_point_3d(0, 0, 0, 0, 0, 0));
    obj_add(triangle, create_point_3d(1, 0, 0, 0, 0, 0));
    obj_add(triangle, create_point_3d(0, 1, 1, 0, 0, 0));
    // The ramp comes with its length, so the last slot has index 7.
    send_message(triangle, OBJ_SHADE, {ramp, 8});
    EXPECT_EQ(send_message(triangle, OBJ_GET_FILL_COLOUR).p, &ramp[7]);
    GraphObject* line = create_polygon(line_style_by_index(2), 1, colour(1), marker_by_index(1),
                                       fill_pattern_by_index(2), colour(2), nullptr);
    obj_add(line, create_point(0, 0, 0, 0));
    obj_add(line, create_point(1, 1, 0, 0));
    // Two points span no plane, so there is no normal to shade by; the error is reported and the
    // fill colour stays as it was.
    send_message(line, OBJ_SHADE, {ramp, 8});
    EXPECT_EQ(last_reported_message(), GR_TOO_FEW_PLANE_POINTS);
    EXPECT_EQ(send_message(line, OBJ_GET_FILL_COLOUR).p, colour(2));
    obj_destroy(line);
    obj_destroy(triangle);
}

TEST_F(ObjectTest, APickListTakesSelectablePointsWithTheirCells) {
    GraphObject* picks = create_display_list();
    // The pick list is global: add_pick_point takes no list and registers in whichever one is
    // current.
    set_pick_list(picks);
    GraphObject* point = create_selectable_point(1, 2, 0, 0, 1, 7, 8, 0, 0, 0);
    add_pick_point(point, XPoint{30, 40});
    ASSERT_EQ(obj_count(picks), 1);
    GraphObject* registered = obj_nth(picks, 0);
    // The entry sits at the pixel (30, 40) and not at the point's own (1, 2), so distances are in
    // pixels: |30 - 30| + |41 - 40| = 1. The cell in row 7, column 8 is carried over from the
    // point.
    EXPECT_EQ(send_message(registered, OBJ_PICK_DISTANCE, {30.0, 41.0}).d, 1.0);
    PickInfo info = {};
    send_message(registered, OBJ_PICK_INFO, {&info.valid1, &info.row1, &info.column1, &info.valid2, &info.row2,
                                             &info.column2});
    EXPECT_EQ(info.row1, 7);
    EXPECT_EQ(info.column1, 8);
    // The list is detached before it is destroyed, so the global pointer does not outlast it.
    set_pick_list(nullptr);
    add_pick_point(point, XPoint{0, 0});  // nothing to register in
    EXPECT_EQ(obj_count(picks), 1);
    obj_destroy(point);
    obj_destroy(picks);
}

}  // namespace
