// Range attributes and workbook defaults: the cut-and-merge lists checked
// against a per-position reference under random sequences of settings,
// shifts and moves; the setters' effect on cells; the defaults; protection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "model/cell.h"
#include "model/cell_prop.h"
#include "model/range_attr.h"
#include "model/scan.h"
#include "tests/support/workbook_test.h"

namespace {

using CA = CellAttributes;
using Pos = std::tuple<int, int, int>;  // sheet, row, column
using Reference = std::map<Pos, int>;    // the value set over each covered position

// A record as (sheets, rows, columns) bounds, for comparisons.
using BoxTuple = std::tuple<int, int, int, int, int, int>;

// The three dimensions are numbered 0 for sheet, 1 for row and 2 for column, and dim_of, with_dim,
// shift_reference and move_reference share that numbering. Sheets and rows start at 1 but columns
// at 0, so a lower bound has to be looked up by dimension.
constexpr int kDimLow[3] = {1, 1, 0};
// The sheet limit of 3 ties these tests to a workbook with three sheets; rows end at 16383 and
// columns at 1023, both inclusive.
constexpr int kDimHigh[3] = {3, 16383, 1023};

int dim_of(const Pos& p, int d) { return d == 0 ? std::get<0>(p) : d == 1 ? std::get<1>(p) : std::get<2>(p); }
// Takes the position by value and returns the changed copy, so callers can derive a neighbour from
// a map key without touching the key.
Pos with_dim(Pos p, int d, int v) {
    if (d == 0) std::get<0>(p) = v;
    else if (d == 1) std::get<1>(p) = v;
    else std::get<2>(p) = v;
    return p;
}

// The bounds are ordered sheets, rows, columns. Expected lists in the tests are written in this
// order and must also be sorted by it, because boxes() sorts its result.
BoxTuple box_tuple(const RangeAttributes* r) {
    return {r->range.sheet1, r->range.sheet2, r->range.row1, r->range.row2, r->range.col1, r->range.col2};
}

// Collects the pointers by following next from head. They point into the live list, so take a new
// snapshot after a call that changes the list.
std::vector<RangeAttributes*> records_of(const RangeAttributeList* list) {
    std::vector<RangeAttributes*> out;
    for (RangeAttributes* r = list->head; r; r = r->next) out.push_back(r);
    return out;
}

// Copies the bytes out with memcpy because the payload is a byte buffer, which gives no promise of
// alignment for a direct 32-bit read.
int32_t payload32(const RangeAttributes* r) {
    int32_t v;
    memcpy(&v, r->payload, 4);
    return v;
}

// The index counts 16-bit halves, not bytes: index 1 reads payload bytes 2 and 3.
int payload16(const RangeAttributes* r, int index) {
    uint16_t v;
    memcpy(&v, r->payload + 2 * index, 2);
    return v;
}

// Calls f once for each position of the record, with both ends of every bound included, so a
// record with row1 equal to row2 still yields one row.
template <typename F>
void for_each_position(const RangeAttributes* r, F f) {
    for (int s = r->range.sheet1; s <= r->range.sheet2; ++s)
        for (int row = r->range.row1; row <= r->range.row2; ++row)
            for (int c = r->range.col1; c <= r->range.col2; ++c) f(Pos{s, row, c});
}

struct RangeAttributeTest : WorkbookTest {
    CellRecord* put_alias(int sheet, int row, int column) {
        CellRecord* r = new_alias_record(book, sheet, row, column, sheet, 1, 0);
        insert_cell(book, r);
        return r;
    }

    // Sorting makes the comparison independent of the order in which cutting and merging leave the
    // records. Only the bounds are returned, so a test that cares about the stored value has to
    // read it separately.
    std::vector<BoxTuple> boxes(int list) {
        std::vector<BoxTuple> out;
        for (RangeAttributes* r : records_of(&wb->range_attributes[list])) out.push_back(box_tuple(r));
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Packs inclusive first and last columns into the single word the range setters take; sheets()
// does the same for sheets.
uint32_t cols(int a, int b) { return make_columns_word(a, b); }
uint32_t sheets(int a, int b) { return make_sheets_word(a, b); }

// v has no initial value here, so the result depends on range_font_size_at storing something for
// an uncovered position too; the tests expect 0 there.
int size_at(int book, int s, int r, int c) {
    int v;
    range_font_size_at(book, s, r, c, &v);
    return v;
}

// ---------------------------------------------------------------------------
// The cut and merge cases

TEST_F(RangeAttributeTest, NewerBoxCutsOlderAndKeepsTheUnion) {
    set_range_font_size(book, 1, 3, cols(0, 2), sheets(1, 1), 4, 0);  // A1..C3
    set_range_font_size(book, 2, 4, cols(1, 3), sheets(1, 1), 4, 0);  // B2..D4
    // The two 3 by 3 boxes share four positions, so the union has 9 + 9 - 4 = 14. The older box is
    // cut to row 1 (3 positions) and column 0 of rows 2 to 3 (2 positions), while the newer one
    // stays whole (9). The values are equal, yet nothing merges, because no two of these pieces
    // form a box together.
    std::vector<BoxTuple> expected = {{1, 1, 1, 1, 0, 2}, {1, 1, 2, 3, 0, 0}, {1, 1, 2, 4, 1, 3}};
    EXPECT_EQ(expected, boxes(RANGE_FONT_SIZE));
    for (int r = 1; r <= 4; ++r)
        for (int c = 0; c <= 3; ++c) {
            // Restates the union directly from the two settings, so the reads are checked without
            // relying on how the list was cut. The loop also covers the two corners that belong to
            // neither box, where 0 is expected.
            bool in_union = (r <= 3 && c <= 2) || (r >= 2 && c >= 1);
            EXPECT_EQ(in_union ? 4 : 0, size_at(book, 1, r, c)) << r << "," << c;
        }
}

TEST_F(RangeAttributeTest, EqualNeighboursMergeAndSameBoxReplaces) {
    struct Case {
        const char* name;
        std::vector<std::tuple<int, int, int, int, int, int, int>> sets;  // rows, cols, sheets, value
        std::vector<BoxTuple> expected;
    };
    // Each setting is first row, last row, first column, last column, first sheet, last sheet,
    // value. Merging needs equal values, bounds that touch or overlap in one dimension, and equal
    // bounds in the other two. In the hole case the older box is cut by sheets first, then rows,
    // then columns, and the seven pieces still add up to 90 + 30 + 6 + 4 + 10 + 40 + 90 = 270
    // positions.
    const Case cases[] = {
        {"rows touch", {{1, 5, 0, 0, 1, 1, 4}, {6, 10, 0, 0, 1, 1, 4}}, {{1, 1, 1, 10, 0, 0}}},
        {"columns overlap", {{1, 5, 0, 3, 1, 1, 4}, {1, 5, 2, 9, 1, 1, 4}}, {{1, 1, 1, 5, 0, 9}}},
        {"sheets touch", {{1, 5, 0, 3, 1, 1, 4}, {1, 5, 0, 3, 2, 3, 4}}, {{1, 3, 1, 5, 0, 3}}},
        {"inside an equal box", {{1, 10, 0, 9, 1, 3, 4}, {3, 4, 2, 2, 2, 2, 4}}, {{1, 3, 1, 10, 0, 9}}},
        {"same box new value", {{1, 10, 0, 0, 1, 1, 4}, {1, 10, 0, 0, 1, 1, 5}}, {{1, 1, 1, 10, 0, 0}}},
        {"touching, other value", {{1, 5, 0, 0, 1, 1, 4}, {6, 10, 0, 0, 1, 1, 5}}, {{1, 1, 1, 5, 0, 0}, {1, 1, 6, 10, 0, 0}}},
        {"apart by one row", {{1, 5, 0, 0, 1, 1, 4}, {7, 10, 0, 0, 1, 1, 4}}, {{1, 1, 1, 5, 0, 0}, {1, 1, 7, 10, 0, 0}}},
        // The third box bridges the first two, which then merge through it.
        {"chain", {{1, 2, 0, 0, 1, 1, 4}, {5, 6, 0, 0, 1, 1, 4}, {3, 4, 0, 0, 1, 1, 4}}, {{1, 1, 1, 6, 0, 0}}},
        // Cut on every side: a hole punched into the middle of a box.
        {"hole",
         {{1, 9, 0, 9, 1, 3, 4}, {4, 5, 3, 4, 2, 2, 5}},
         {{1, 1, 1, 9, 0, 9}, {2, 2, 1, 3, 0, 9}, {2, 2, 4, 5, 0, 2}, {2, 2, 4, 5, 3, 4}, {2, 2, 4, 5, 5, 9},
          {2, 2, 6, 9, 0, 9}, {3, 3, 1, 9, 0, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty list; otherwise records left by the previous case would
        // be cut or merged with the new ones.
        free_attribute_list(&wb->range_attributes[RANGE_FONT_SIZE]);
        for (auto [r1, r2, c1, c2, s1, s2, v] : c.sets) set_range_font_size(book, r1, r2, cols(c1, c2), sheets(s1, s2), v, 0);
        EXPECT_EQ(c.expected, boxes(RANGE_FONT_SIZE));
    }
    // The last value of the "same box" case wins.
    free_attribute_list(&wb->range_attributes[RANGE_FONT_SIZE]);
    set_range_font_size(book, 1, 10, cols(0, 0), sheets(1, 1), 4, 0);
    set_range_font_size(book, 1, 10, cols(0, 0), sheets(1, 1), 5, 0);
    // The table above compares bounds only and could not tell a kept 4 from a new 5, so the value
    // is read here from a position in the middle of the box.
    EXPECT_EQ(5, size_at(book, 1, 7, 0));
}

// With load set to 1 a setting fills only positions that no record covers yet, and cells keep
// their own attributes. With load 0 the newer setting wins and is also written to the cells inside
// the box.
TEST_F(RangeAttributeTest, LoadFlagAddsOnlyWhereUncoveredAndLeavesCells) {
    CellRecord* b2 = put_number(1, 2, 1);
    CellRecord* d4 = put_number(1, 4, 3);
    set_range_font_size(book, 1, 3, cols(0, 2), sheets(1, 1), 4, 0);
    EXPECT_EQ(4, cell_font_size(b2));
    // This box overlaps the first one in rows 2 to 3, columns 1 to 2. Those four positions must
    // keep 4, and the remaining five must read 5.
    set_range_font_size(book, 2, 4, cols(1, 3), sheets(1, 1), 5, 1);
    EXPECT_EQ(4, size_at(book, 1, 2, 1));
    EXPECT_EQ(4, size_at(book, 1, 3, 2));
    EXPECT_EQ(5, size_at(book, 1, 4, 3));
    EXPECT_EQ(5, size_at(book, 1, 2, 3));
    EXPECT_EQ(5, size_at(book, 1, 4, 1));
    EXPECT_EQ(4, cell_font_size(b2));
    // D4 lies inside the loaded box, so its position reads 5 from the range while the cell itself
    // still holds 0.
    EXPECT_EQ(0, cell_font_size(d4));
    // A box covered already adds nothing.
    size_t before = records_of(&wb->range_attributes[RANGE_FONT_SIZE]).size();
    // The box lies wholly inside the first one, so no uncovered piece is left to add and the
    // record count must not change.
    set_range_font_size(book, 2, 3, cols(1, 2), sheets(1, 1), 7, 1);
    EXPECT_EQ(before, records_of(&wb->range_attributes[RANGE_FONT_SIZE]).size());
    EXPECT_EQ(4, size_at(book, 1, 3, 2));
}

// ---------------------------------------------------------------------------
// Random sequences against a per-position reference

struct Kind {
    // One random test drives several attribute lists through this table. Every value is a single
    // integer from 0 to values - 1, and set, decode and of_cell must agree on how that integer is
    // split into parts.
    const char* name;
    int list;
    int values;  // values 0..values-1
    // Plain function pointers suffice because the table's lambdas capture nothing.
    void (*set)(int book, int r1, int r2, uint32_t c, uint32_t s, int value, int load);
    int (*decode)(const RangeAttributes* r);
    int (*of_cell)(const CellRecord* cell);
};

const Kind kKinds[] = {
    {"font size", RANGE_FONT_SIZE, 4,
     [](int b, int r1, int r2, uint32_t c, uint32_t s, int v, int load) { set_range_font_size(b, r1, r2, c, s, v, load); },
     [](const RangeAttributes* r) { return static_cast<int>(payload32(r)); },
     [](const CellRecord* cell) { return cell_font_size(cell); }},
    // value = style * 2 + colour: a two-part payload kept in the extension.
    {"top border", RANGE_TOP_BORDER, 6,
     [](int b, int r1, int r2, uint32_t c, uint32_t s, int v, int load) {
         // The setter takes colour before style, so value 5 is passed as colour 1 and style 2. In
         // the record the style comes first: halves 2 and 1 decode to 2 * 2 + 1 = 5. Six values
         // thus give styles 0 to 2 with colours 0 and 1.
         set_range_top_border(b, r1, r2, c, s, v % 2, v / 2, load);
     },
     [](const RangeAttributes* r) { return payload16(r, 0) * 2 + payload16(r, 1); },
     [](const CellRecord* cell) {
         // Cleared first, so a field that unpacking leaves alone reads as 0 and not as leftover
         // stack contents.
         CA a;
         memset(&a, 0, sizeof(a));
         unpack_cell_attributes(cell, &a);
         return a.top_border_style * 2 + a.top_border_color;
     }},
};

// The top left corner of the window in which a sequence places its boxes; the window is
// kRegionRows by kRegionCols.
struct Region {
    const char* name;
    int row0;
    int col0;
};
// Both windows touch the edges of the grid. The second covers rows 16370 to 16383 and columns 1014
// to 1023, so small shifts and moves already push records over the last row or column and exercise
// the clipping. The 13 and 9 are kRegionRows - 1 and kRegionCols - 1 and must follow those
// constants.
const Region kRegions[] = {{"top left", 1, 0}, {"bottom right", 16383 - 13, 1023 - 9}};
constexpr int kRegionRows = 14;
constexpr int kRegionCols = 10;

// The parameters are an index into kKinds, an index into kRegions and a random seed. ref models
// what the list should hold: a missing key means uncovered, whereas a key with value 0 means
// covered by a record that stores 0.
struct RandomSequence : RangeAttributeTest, ::testing::WithParamInterface<std::tuple<int, int, int>> {
    const Kind* kind = nullptr;
    RangeAttributeList* list = nullptr;
    Reference ref;

    // Compares the list with ref in three steps: the records are disjoint, their total volume
    // equals the size of ref, and every position in ref is found with its value. Together these
    // prove exact coverage: with disjoint records, a stray covered position would make the volume
    // larger than ref. The ASSERT macros leave only this function, so the caller has to test
    // HasFatalFailure.
    void check(const std::string& step) {
        SCOPED_TRACE(step);
        std::vector<RangeAttributes*> recs = records_of(list);
        // The tail must be the last record reached from head, and null for an empty list, or later
        // appends would go astray.
        ASSERT_EQ(recs.empty() ? nullptr : recs.back(), list->tail);
        long long volume = 0;
        for (size_t i = 0; i < recs.size(); ++i) {
            const RangeRef& g = recs[i]->range;
            ASSERT_TRUE(g.sheet1 >= 1 && g.sheet1 <= g.sheet2 && g.sheet2 <= 3) << g.sheet1 << " " << g.sheet2;
            ASSERT_TRUE(g.row1 >= 1 && g.row1 <= g.row2 && g.row2 <= 16383);
            ASSERT_TRUE(g.col1 <= g.col2 && g.col2 <= 1023);
            volume += static_cast<long long>(g.sheet2 - g.sheet1 + 1) * (g.row2 - g.row1 + 1) * (g.col2 - g.col1 + 1);
            for (size_t j = i + 1; j < recs.size(); ++j) {
                const RangeRef& h = recs[j]->range;
                // Two boxes overlap only if their intervals overlap in all three dimensions; being
                // apart in a single one is enough to pass. Bounds are inclusive, hence <=.
                bool overlap = g.sheet1 <= h.sheet2 && h.sheet1 <= g.sheet2 && g.row1 <= h.row2 && h.row1 <= g.row2 &&
                               g.col1 <= h.col2 && h.col1 <= g.col2;
                ASSERT_FALSE(overlap) << "records " << i << " and " << j << " overlap";
            }
        }
        ASSERT_EQ(static_cast<long long>(ref.size()), volume);
        for (const auto& [p, v] : ref) {
            RangeAttributes* r = find_range_attributes(list, std::get<0>(p), std::get<1>(p), std::get<2>(p));
            ASSERT_NE(nullptr, r) << std::get<0>(p) << "/" << std::get<1>(p) << "/" << std::get<2>(p);
            ASSERT_EQ(v, kind->decode(r)) << std::get<0>(p) << "/" << std::get<1>(p) << "/" << std::get<2>(p);
        }
    }

    // Rows (d 1) or columns (d 2) of one sheet, or sheets (d 0), from first by count.
    void shift_reference(int d, int sheet, int first, int count) {
        // Builds the shifted reference in a separate map, since moving keys in place could
        // overwrite positions not yet visited. Must run before the real shift, because the
        // insertion step looks up records in the unshifted list.
        Reference out;
        const int limit = kDimHigh[d];
        if (count > 0) {
            // Inserted places take the value of a record reaching over both
            // neighbours of the insertion point.
            for (const auto& [p, v] : ref) {
                // Only positions directly before the insertion point matter here. For a sheet
                // shift (d 0) the sheet argument is ignored and every row and column takes part.
                if ((d != 0 && std::get<0>(p) != sheet) || dim_of(p, d) != first - 1) continue;
                Pos after = with_dim(p, d, first);
                RangeAttributes* a = find_range_attributes(list, std::get<0>(p), std::get<1>(p), std::get<2>(p));
                RangeAttributes* b = find_range_attributes(list, std::get<0>(after), std::get<1>(after), std::get<2>(after));
                // Equal values on both sides are not enough; the same record must cover both
                // neighbours. With one record over rows 3 to 8 and 2 rows inserted at 5, rows 4
                // and 5 share it, so new rows 5 and 6 are filled and the record becomes 3 to 10.
                // Two separate records meeting at that point leave a gap.
                if (a && a == b)
                    for (int k = 0; k < count && first + k <= limit; ++k) out[with_dim(p, d, first + k)] = v;
            }
        }
        for (const auto& [p, v] : ref) {
            int x = dim_of(p, d);
            // Positions on other sheets, or before the first shifted place, stay where they are.
            if ((d != 0 && std::get<0>(p) != sheet) || x < first) {
                out[p] = v;
            } else if (count > 0) {
                // A position pushed past the last sheet, row or column is dropped.
                if (x + count <= limit) out[with_dim(p, d, x + count)] = v;
            } else if (x >= first - count) {
                // With a negative count the places from first to first - count - 1 vanish and the
                // later ones close up. For first 5 and count -5, rows 5 to 9 match no branch and
                // are lost, while row 10 moves to 5.
                out[with_dim(p, d, x + count)] = v;
            }
        }
        ref.swap(out);
    }

    // A record moves only if it lies entirely inside the block; one that merely overlaps it stays
    // whole. Like shift_reference, this reads the live list and must run before the real move.
    void move_reference(const RangeRef& block, const int offsets[3]) {
        std::vector<std::pair<RangeAttributes, int>> moving;
        for (RangeAttributes* r : records_of(list)) {
            const RangeRef& g = r->range;
            if (g.sheet1 >= block.sheet1 && g.sheet2 <= block.sheet2 && g.row1 >= block.row1 && g.row2 <= block.row2 &&
                g.col1 >= block.col1 && g.col2 <= block.col2)
                moving.push_back({*r, kind->decode(r)});
        }
        // Erasing every source before writing any destination matters when they overlap. With
        // records on rows 1 to 2 and 3 to 4 both moving down by 2, erasing the second after
        // writing the first would remove the values just placed on rows 3 to 4.
        for (auto& [r, v] : moving) for_each_position(&r, [&](const Pos& p) { ref.erase(p); });
        for (auto& [r, v] : moving)
            for_each_position(&r, [&](const Pos& p) {
                Pos q = p;
                for (int d = 0; d < 3; ++d) q = with_dim(q, d, dim_of(p, d) + offsets[d]);
                bool inside = true;
                // The grid limits are tested per position, so a record that leaves the grid in
                // part keeps the part that still fits.
                for (int d = 0; d < 3; ++d) inside = inside && dim_of(q, d) >= kDimLow[d] && dim_of(q, d) <= kDimHigh[d];
                // Plain assignment lets a moved value replace whatever a stationary record had at
                // the destination.
                if (inside) ref[q] = v;
            });
    }
};

// Applies 250 random operations to both the list and the reference and compares them after every
// step, so a failure names the first operation after which they differ.
TEST_P(RandomSequence, ListsMatchThePositionReference) {
    auto [kind_index, region_index, seed] = GetParam();
    kind = &kKinds[kind_index];
    const Region& region = kRegions[region_index];
    list = &wb->range_attributes[kind->list];
    // A fixed seed makes a failing sequence repeatable. The mapping done by
    // uniform_int_distribution is left to the standard library, so another library may produce a
    // different sequence from the same seed.
    std::mt19937 rng(seed);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

    // A few cells follow the settings made without the load flag.
    std::map<Pos, std::pair<CellRecord*, int>> cells;
    // Draws twelve positions but skips repeats, so there may be fewer cells. The number beside
    // each cell is the attribute value it should hold, starting at 0.
    for (int i = 0; i < 12; ++i) {
        Pos p{uniform(1, 3), region.row0 + uniform(0, kRegionRows - 1), region.col0 + uniform(0, kRegionCols - 1)};
        if (!cells.count(p)) cells[p] = {put_number(std::get<0>(p), std::get<1>(p), std::get<2>(p)), 0};
    }

    for (int step = 0; step < 250; ++step) {
        // Out of 100 draws, 60 are settings, 25 row or column shifts, 5 sheet shifts and 10 block
        // moves. Sheet shifts are kept rare, and settings are frequent enough to refill what
        // shifts and moves push off the grid.
        int op = uniform(0, 99);
        std::string what;
        if (op < 60) {
            // The last row and column are cut at the window's edge, so a setting stays inside the
            // grid and is not refused; the reference below assumes that it was applied.
            int r1 = region.row0 + uniform(0, kRegionRows - 1), r2 = std::min(region.row0 + kRegionRows - 1, r1 + uniform(0, 6));
            int c1 = region.col0 + uniform(0, kRegionCols - 1), c2 = std::min(region.col0 + kRegionCols - 1, c1 + uniform(0, 5));
            int s1 = uniform(1, 3), s2 = uniform(s1, 3);
            int value = uniform(0, kind->values - 1);
            // About one setting in five uses the load flag; for those the reference changes only
            // keys it does not hold yet.
            int load = uniform(0, 4) == 0;
            what = "set " + std::to_string(value) + (load ? " load" : "");
            kind->set(book, r1, r2, cols(c1, c2), sheets(s1, s2), value, load);
            for (int s = s1; s <= s2; ++s)
                for (int r = r1; r <= r2; ++r)
                    for (int c = c1; c <= c2; ++c)
                        if (!load || !ref.count({s, r, c})) ref[{s, r, c}] = value;
            // Only settings without the load flag reach the cells. Shifts and moves leave this map
            // alone because they act on range records, not on cells.
            if (!load)
                for (auto& [p, cell] : cells)
                    if (std::get<0>(p) >= s1 && std::get<0>(p) <= s2 && std::get<1>(p) >= r1 && std::get<1>(p) <= r2 &&
                        std::get<2>(p) >= c1 && std::get<2>(p) <= c2)
                        cell.second = value;
        } else if (op < 85) {
            int d = uniform(1, 2);
            int origin = d == 1 ? region.row0 : region.col0;
            int extent = d == 1 ? kRegionRows : kRegionCols;
            // The point may fall one place outside the window on either side and is then brought
            // back into the grid: in the top left window a drawn row 0 becomes 1 and column -1
            // becomes 0, in the bottom right one row 16384 becomes 16383.
            int first = std::clamp(origin + uniform(-1, extent), kDimLow[d] + (d == 1 ? 0 : 0), kDimHigh[d]);
            int count = uniform(1, 4) * (uniform(0, 1) ? 1 : -1);
            int sheet = uniform(1, 3);
            what = std::string(d == 1 ? "rows " : "columns ") + std::to_string(first) + " by " + std::to_string(count);
            // The reference goes first because it needs the records as they were before the shift.
            shift_reference(d, sheet, first, count);
            if (d == 1) shift_row_attributes(book, sheet, first, count);
            else shift_column_attributes(book, sheet, first, count);
        } else if (op < 90) {
            int first = uniform(1, 3), count = uniform(1, 2) * (uniform(0, 1) ? 1 : -1);
            what = "sheets " + std::to_string(first) + " by " + std::to_string(count);
            // The second argument is a sheet number that shift_reference ignores for dimension 0.
            shift_reference(0, 0, first, count);
            shift_sheet_attributes(book, first, count);
        } else {
            RangeRef block = {};
            block.row1 = region.row0 + uniform(0, kRegionRows - 1);
            block.row2 = std::min(region.row0 + kRegionRows - 1, block.row1 + uniform(0, 8));
            block.col1 = static_cast<uint16_t>(region.col0 + uniform(0, kRegionCols - 1));
            block.col2 = static_cast<uint16_t>(std::min(region.col0 + kRegionCols - 1, block.col1 + uniform(0, 6)));
            block.sheet1 = static_cast<uint16_t>(uniform(1, 3));
            block.sheet2 = static_cast<uint16_t>(uniform(block.sheet1, 3));
            // The offsets reach past the window, and often past the sheets too: with three sheets,
            // an offset of 2 keeps only what came from sheet 1.
            int offsets[3] = {uniform(-2, 2), uniform(-5, 5), uniform(-5, 5)};
            what = "move by " + std::to_string(offsets[0]) + "," + std::to_string(offsets[1]) + "," +
                   std::to_string(offsets[2]);
            // The reference has to pick the moving records before the real move cuts and relocates
            // them.
            move_reference(block, offsets);
            move_range_attributes(book, block, offsets[0], offsets[1], offsets[2]);
        }
        check("step " + std::to_string(step) + ": " + what);
        // Checked after every kind of step, so this also proves that shifts, moves and loaded
        // settings leave the attributes stored in the cells unchanged.
        for (auto& [p, cell] : cells) ASSERT_EQ(cell.second, kind->of_cell(cell.first)) << "step " << step;
        // A fatal failure inside check() returns only from check(), so the loop has to be stopped
        // here or every later step would report the same damage.
        if (HasFatalFailure()) return;
    }
    // Reading through cell_attributes agrees for empty positions too.
    for (const auto& [p, v] : ref) {
        // A position with a cell answers from the cell, whose value can differ from the range
        // after a load, shift or move, so only empty positions are compared.
        if (cells.count(p)) continue;
        CA a;
        memset(&a, 0, sizeof(a));
        // The null result says that there is no cell, yet the attributes are still filled in from
        // the ranges.
        EXPECT_EQ(nullptr, cell_attributes(book, std::get<0>(p), std::get<1>(p), std::get<2>(p), &a));
        int got = kind->list == RANGE_FONT_SIZE ? a.font_size : a.top_border_style * 2 + a.top_border_color;
        EXPECT_EQ(v, got);
    }
}

// Two kinds, two windows and seeds 1 to 6 (the end of Range is excluded) give 24 sequences. A new
// entry in kKinds or kRegions runs only if its index is added here.
INSTANTIATE_TEST_SUITE_P(Sequences, RandomSequence,
                         ::testing::Combine(::testing::Values(0, 1), ::testing::Values(0, 1),
                                            ::testing::Range(1, 7)));

// ---------------------------------------------------------------------------
// Shifts and moves, the documented cases

TEST_F(RangeAttributeTest, RowShiftsSplitSheetsAndStretchOrShrink) {
    // The record spans two sheets but only sheet 1 is shifted, so it has to split: on sheet 1 it
    // stretches over the inserted rows to 3..10, on sheet 2 it remains 3..8.
    set_range_font_size(book, 3, 8, cols(0, 0), sheets(1, 2), 4, 0);
    wb->modified = 0;
    shift_row_attributes(book, 1, 5, 2);
    EXPECT_EQ(1, wb->modified);
    std::vector<BoxTuple> expected = {{1, 1, 3, 10, 0, 0}, {2, 2, 3, 8, 0, 0}};
    EXPECT_EQ(expected, boxes(RANGE_FONT_SIZE));

    free_attribute_list(&wb->range_attributes[RANGE_FONT_SIZE]);
    set_range_font_size(book, 6, 8, cols(0, 0), sheets(1, 1), 4, 0);
    set_range_font_size(book, 3, 20, cols(2, 2), sheets(1, 1), 5, 0);
    // Removes rows 5 to 9. The record on rows 6 to 8 disappears, and the one on rows 3 to 20 loses
    // five rows and ends at 15.
    shift_row_attributes(book, 1, 5, -5);
    expected = {{1, 1, 3, 15, 2, 2}};
    EXPECT_EQ(expected, boxes(RANGE_FONT_SIZE));

    free_attribute_list(&wb->range_attributes[RANGE_FONT_SIZE]);
    set_range_font_size(book, 16383, 16383, cols(0, 0), sheets(1, 1), 4, 0);
    set_range_font_size(book, 16000, 16383, cols(1, 1), sheets(1, 1), 4, 0);
    // The record in column 0 is pushed from the last row off the grid. The one in column 1 begins
    // exactly at the insertion point, so it moves instead of stretching, and its end is held at
    // 16383.
    shift_row_attributes(book, 1, 16000, 1);
    expected = {{1, 1, 16001, 16383, 1, 1}};
    EXPECT_EQ(expected, boxes(RANGE_FONT_SIZE));
}

TEST_F(RangeAttributeTest, ColumnAndSheetShifts) {
    set_range_font_size(book, 1, 1, cols(1020, 1023), sheets(1, 1), 4, 0);
    set_range_font_size(book, 2, 2, cols(3, 5), sheets(1, 1), 4, 0);
    // Column 1020 lies before the insertion point, so the first record stretches to 1026 and is
    // clipped back to 1023, which leaves it looking unchanged. The next shift starts at the
    // record's own first column and therefore moves it to 1021.
    shift_column_attributes(book, 1, 1021, 3);
    std::vector<BoxTuple> expected = {{1, 1, 1, 1, 1020, 1023}, {1, 1, 2, 2, 3, 5}};
    EXPECT_EQ(expected, boxes(RANGE_FONT_SIZE));
    shift_column_attributes(book, 1, 1020, 1);
    EXPECT_EQ(BoxTuple(1, 1, 1, 1, 1021, 1023), boxes(RANGE_FONT_SIZE)[0]);
    shift_column_attributes(book, 1, 1021, 3);  // pushes the first record off the grid
    shift_column_attributes(book, 1, 0, 2);
    expected = {{1, 1, 2, 2, 5, 7}};
    EXPECT_EQ(expected, boxes(RANGE_FONT_SIZE));

    free_attribute_list(&wb->range_attributes[RANGE_FONT_SIZE]);
    set_range_font_size(book, 1, 1, cols(0, 0), sheets(2, 3), 4, 0);
    set_range_font_size(book, 2, 2, cols(0, 0), sheets(3, 3), 5, 0);
    set_range_font_size(book, 3, 3, cols(0, 0), sheets(1, 2), 6, 0);
    // Inserting a sheet at 2 moves sheets 2..3 to 3..4, clipped to 3. The record on sheet 3 alone
    // falls off, and the one over sheets 1..2 reaches across the insertion point and stretches to
    // 1..3.
    shift_sheet_attributes(book, 2, 1);
    expected = {{1, 3, 3, 3, 0, 0}, {3, 3, 1, 1, 0, 0}};
    EXPECT_EQ(expected, boxes(RANGE_FONT_SIZE));
    // Removing sheet 2 does not undo the insertion completely: the record dropped from sheet 3
    // does not come back, and the clipped one returns as sheet 2 only.
    shift_sheet_attributes(book, 2, -1);
    expected = {{1, 2, 3, 3, 0, 0}, {2, 2, 1, 1, 0, 0}};
    EXPECT_EQ(expected, boxes(RANGE_FONT_SIZE));
}

TEST_F(RangeAttributeTest, MovedRecordsWinAtTheDestination) {
    set_range_font_size(book, 1, 2, cols(0, 1), sheets(1, 1), 4, 0);    // inside the block
    set_range_font_size(book, 2, 6, cols(3, 3), sheets(1, 1), 5, 0);    // partly inside: stays
    set_range_font_size(book, 10, 12, cols(0, 3), sheets(1, 1), 6, 0);  // at the destination
    RangeRef block = {};
    block.row1 = 1;
    block.row2 = 3;
    block.col1 = 0;
    block.col2 = 3;
    block.sheet1 = block.sheet2 = 1;
    wb->modified = 0;
    // The first record moves from rows 1..2, columns 0..1 to rows 11..12, columns 1..2. There it
    // cuts the record on rows 10..12 into row 10 and the side columns 0 and 3.
    move_range_attributes(book, block, 0, 10, 1);
    EXPECT_EQ(1, wb->modified);
    std::vector<BoxTuple> expected = {{1, 1, 2, 6, 3, 3},
                                      {1, 1, 10, 10, 0, 3},
                                      {1, 1, 11, 12, 0, 0},
                                      {1, 1, 11, 12, 1, 2},
                                      {1, 1, 11, 12, 3, 3}};
    EXPECT_EQ(expected, boxes(RANGE_FONT_SIZE));
    EXPECT_EQ(4, size_at(book, 1, 11, 1));
    EXPECT_EQ(4, size_at(book, 1, 12, 2));
    EXPECT_EQ(6, size_at(book, 1, 11, 0));
    EXPECT_EQ(6, size_at(book, 1, 11, 3));
    EXPECT_EQ(6, size_at(book, 1, 10, 2));
    EXPECT_EQ(0, size_at(book, 1, 1, 0));
    EXPECT_EQ(5, size_at(book, 1, 3, 3));
    // Off the grid: the part that would leave it is dropped.
    RangeRef all = {};
    all.row1 = 1;
    all.row2 = 16383;
    all.col1 = 0;
    all.col2 = 1023;
    all.sheet1 = 1;
    all.sheet2 = 3;
    // Moves every record one sheet on and 16380 rows down. Rows 2..6 become 16382..16386 and are
    // clipped to 16383; the records from row 10 on land wholly outside and vanish.
    move_range_attributes(book, all, 1, 16380, 0);
    EXPECT_EQ(0, size_at(book, 1, 16383, 3));
    EXPECT_EQ(5, size_at(book, 2, 16383, 3));  // rows 2..6 moved to 16382..16383 on sheet 2
    EXPECT_EQ(5, size_at(book, 2, 16382, 3));
    EXPECT_EQ(nullptr, find_range_attributes(&wb->range_attributes[RANGE_FONT_SIZE], 2, 16381, 3));
}

// ---------------------------------------------------------------------------
// Setters: values, refusals, cells

struct SetterCase {
    // Gives every range setter a common shape with two values, a and b, so that one test body can
    // run them all. One-value setters ignore b and leave field_b null.
    const char* name;
    int list;
    void (*set)(int book, int r1, int r2, uint32_t c, uint32_t s, int a, int b, int load);
    void (*get)(int book, int s, int r, int c, int* a, int* b);
    // Pointers to members tell the test where unpack_cell_attributes puts each value.
    int32_t CA::*field_a;
    int32_t CA::*field_b;  // null for one-value setters
    // The largest accepted values. The test stores exactly these and expects max + 1 to be
    // refused, so a wider range in a setter needs a new number here.
    int max_a;
    int max_b;
    // True when a cell needs an extension to hold the attribute; the test compares this with
    // cell_has_extension after a setting.
    bool extended;
};

// Expands to two initialisers joined by a comma, filling both set and get of a SetterCase row. The
// getter reports 0 for b, which matches the b_max of 0 used for one-value setters.
#define SINGLE(setter, getter)                                                                                      \
    [](int bk, int r1, int r2, uint32_t c, uint32_t s, int a, int, int load) { setter(bk, r1, r2, c, s, a, load); }, \
        [](int bk, int s, int r, int c, int* a, int* b) {                                                           \
            getter(bk, s, r, c, a);                                                                                 \
            *b = 0;                                                                                                 \
        }

// For patterns and borders a is the colour and b the pattern or style. Their setters take the
// colour first but their getters return it last, hence the swapped b and a in those getter
// lambdas.
const SetterCase kSetters[] = {
    {"font family", RANGE_FONT_FAMILY, SINGLE(set_range_font_family, range_font_family_at), &CA::font_family, nullptr, 15, 0, false},
    {"font size", RANGE_FONT_SIZE, SINGLE(set_range_font_size, range_font_size_at), &CA::font_size, nullptr, 8, 0, false},
    {"font style", RANGE_FONT_STYLE, SINGLE(set_range_font_style, range_font_style_at), &CA::font_style, nullptr, 4, 0, false},
    {"justification", RANGE_JUSTIFICATION, SINGLE(set_range_justification, range_justification_at), &CA::justification, nullptr, 5, 0, false},
    {"protection", RANGE_PROTECTION, SINGLE(set_range_protection, range_protection_at), &CA::protection, nullptr, 3, 0, false},
    {"wrap", RANGE_WRAP, SINGLE(set_range_wrap, range_wrap_at), &CA::wrap, nullptr, 2, 0, false},
    {"underline", RANGE_UNDERLINE, SINGLE(set_range_underline, range_underline_at), &CA::underline, nullptr, 3, 0, true},
    {"strike-through", RANGE_STRIKETHROUGH, SINGLE(set_range_strikethrough, range_strikethrough_at), &CA::strikethrough, nullptr, 2, 0, true},
    {"vertical justification", RANGE_VERTICAL_JUSTIFICATION, SINGLE(set_range_vertical_justification, range_vertical_justification_at), &CA::vertical_justification, nullptr, 3, 0, true},
    {"orientation", RANGE_ORIENTATION, SINGLE(set_range_orientation, range_orientation_at), &CA::orientation, nullptr, 4, 0, true},
    {"shadow", RANGE_SHADOW, SINGLE(set_range_shadow, range_shadow_at), &CA::shadow, nullptr, 2, 0, true},
    {"colours", RANGE_COLORS,
     [](int bk, int r1, int r2, uint32_t c, uint32_t s, int a, int b, int load) { set_range_colors(bk, r1, r2, c, s, a, b, load); },
     [](int bk, int s, int r, int c, int* a, int* b) { range_colors_at(bk, s, r, c, a, b); },
     &CA::foreground, &CA::background, 63, 63, false},
    {"pattern", RANGE_PATTERN,
     [](int bk, int r1, int r2, uint32_t c, uint32_t s, int a, int b, int load) { set_range_pattern(bk, r1, r2, c, s, a, b, load); },
     [](int bk, int s, int r, int c, int* a, int* b) { range_pattern_at(bk, s, r, c, b, a); },
     &CA::pattern_color, &CA::pattern, 63, 67, true},
    {"format", RANGE_FORMAT,
     [](int bk, int r1, int r2, uint32_t c, uint32_t s, int a, int b, int load) { set_range_format(bk, r1, r2, c, s, a, b, load); },
     [](int bk, int s, int r, int c, int* a, int* b) { range_format_at(bk, s, r, c, a, b, nullptr); },
     &CA::format, &CA::places, 22, 15, false},
#define BORDER(setter, getter)                                                                                        \
    [](int bk, int r1, int r2, uint32_t c, uint32_t s, int a, int b, int load) { setter(bk, r1, r2, c, s, a, b, load); }, \
        [](int bk, int s, int r, int c, int* a, int* b) { getter(bk, s, r, c, b, a); }
    {"top border", RANGE_TOP_BORDER, BORDER(set_range_top_border, range_top_border_at), &CA::top_border_color, &CA::top_border_style, 63, 13, true},
    {"left border", RANGE_LEFT_BORDER, BORDER(set_range_left_border, range_left_border_at), &CA::left_border_color, &CA::left_border_style, 63, 13, true},
    {"right border", RANGE_RIGHT_BORDER, BORDER(set_range_right_border, range_right_border_at), &CA::right_border_color, &CA::right_border_style, 63, 13, true},
    {"bottom border", RANGE_BOTTOM_BORDER, BORDER(set_range_bottom_border, range_bottom_border_at), &CA::bottom_border_color, &CA::bottom_border_style, 63, 13, true},
#undef BORDER
};
#undef SINGLE

// Runs each setter through the same stages: refusal, storing at the upper limit, reading back,
// effect on cells, and clearing. Each pass has to leave the workbook empty, because the next one
// expects a null list head and an empty extension pool.
TEST_F(RangeAttributeTest, EverySetterStoresReadsAndReachesTheCells) {
    for (const SetterCase& sc : kSetters) {
        SCOPED_TRACE(sc.name);
        RangeAttributeList* list = &wb->range_attributes[sc.list];
        // Sheet 2, row 5, column 5 lies within the box set below; column 7 lies just beyond its
        // last column, 6.
        CellRecord* inside = put_number(2, 5, 5);
        CellRecord* outside = put_number(2, 5, 7);
        const int b_max = sc.field_b ? sc.max_b : 0;

        // Out of range: refused, nothing changes.
        wb->modified = 0;
        // Each refused call breaks a single limit while its other arguments are valid, so no other
        // limit can hide a missing check.
        sc.set(book, 4, 6, cols(4, 6), sheets(2, 3), sc.max_a + 1, b_max, 0);
        sc.set(book, 4, 6, cols(4, 6), sheets(2, 3), -1, b_max, 0);
        if (sc.field_b) {
            sc.set(book, 4, 6, cols(4, 6), sheets(2, 3), sc.max_a, sc.max_b + 1, 0);
            sc.set(book, 4, 6, cols(4, 6), sheets(2, 3), sc.max_a, -1, 0);
        }
        // A box leaving the grid is refused too.
        sc.set(book, 4, 16384, cols(4, 6), sheets(2, 3), sc.max_a, b_max, 0);
        // One column, and below one sheet, past the end: column 1024 after 1023, sheet 4 after 3.
        sc.set(book, 4, 6, cols(4, 1024), sheets(2, 3), sc.max_a, b_max, 0);
        sc.set(book, 4, 6, cols(4, 6), sheets(2, 4), sc.max_a, b_max, 0);
        EXPECT_EQ(nullptr, list->head);
        EXPECT_EQ(0, wb->modified);

        sc.set(book, 4, 6, cols(4, 6), sheets(2, 3), sc.max_a, b_max, 0);
        EXPECT_EQ(1, wb->modified);
        // Starting from -1 shows whether the getter really stores a result, including the 0
        // expected outside the box.
        int a = -1, b = -1;
        sc.get(book, 3, 6, 4, &a, &b);
        EXPECT_EQ(sc.max_a, a);
        EXPECT_EQ(b_max, b);
        sc.get(book, 1, 6, 4, &a, &b);
        EXPECT_EQ(0, a);
        EXPECT_EQ(0, b);
        // The payload bytes the list does not use are zero.
        for (int i = 4; i < RANGE_PAYLOAD_SIZE; ++i) EXPECT_EQ(0, list->head->payload[i]) << i;

        CA got;
        memset(&got, 0, sizeof(got));
        unpack_cell_attributes(inside, &got);
        EXPECT_EQ(sc.max_a, got.*sc.field_a);
        if (sc.field_b) {
            EXPECT_EQ(sc.max_b, got.*sc.field_b);
        }
        // Attributes marked as extended must create an extension on the cell, and the others must
        // not.
        EXPECT_EQ(sc.extended ? 1 : 0, cell_has_extension(inside));
        memset(&got, 0, sizeof(got));
        unpack_cell_attributes(outside, &got);
        EXPECT_EQ(0, got.*sc.field_a);

        // Setting 0 clears the cells and drops an extension no longer needed.
        sc.set(book, 1, 16383, cols(0, 1023), sheets(1, 3), 0, 0, 0);
        memset(&got, 0, sizeof(got));
        unpack_cell_attributes(inside, &got);
        EXPECT_EQ(0, got.*sc.field_a);
        EXPECT_EQ(0, cell_has_extension(inside));
        // The pool count covers the whole workbook, so an extension left behind by this setter
        // would show up here.
        EXPECT_EQ(0, wb->extension_pool.count);
        // Setting 0 still leaves a record that covers the grid, so the lists have to be emptied
        // before the next setter is tried.
        clear_range_attributes(book, -1);
        delete_cell(book, inside);
        delete_cell(book, outside);
    }
}

// Follows the currency list and the format list together. The currency record covers rows 1 to 2,
// columns 0 to 1, which includes A1 but not C3, so the two cells show the behaviour with and
// without a currency.
TEST_F(RangeAttributeTest, FormatAndCustomCurrency) {
    NumberLocale currency;
    // Cleared as a whole because the structure is later compared with memcmp, which also sees the
    // bytes after the strings' terminators and any padding.
    memset(&currency, 0, sizeof(currency));
    strcpy(currency.currency_symbol, "Kr");
    strcpy(currency.int_curr_symbol, "NOK ");
    currency.frac_digits = 2;
    CellRecord* a1 = put_number(1, 1, 0);
    CellRecord* c3 = put_number(1, 3, 2);

    wb->modified = 0;
    set_range_custom_currency(book, 1, 2, cols(0, 1), sheets(1, 1), &currency, 21, 0);
    // Unlike the setters in kSetters, this one is expected to leave the modified flag alone.
    EXPECT_EQ(0, wb->modified);
    RangeAttributes* record = wb->range_attributes[RANGE_CUSTOM_CURRENCY].head;
    ASSERT_NE(nullptr, record);
    // The locale is stored from payload byte 2 on; bytes 0, 1, 30 and 31 around it must be zero.
    EXPECT_EQ(0, record->payload[0]);
    EXPECT_EQ(0, record->payload[1]);
    EXPECT_EQ(0, memcmp(record->payload + 2, &currency, sizeof(currency)));
    EXPECT_EQ(0, record->payload[30]);
    EXPECT_EQ(0, record->payload[31]);
    ASSERT_EQ(1, cell_has_extension(a1));
    EXPECT_EQ(21, cell_format(a1));
    EXPECT_EQ(0, memcmp(&a1->extension->custom_currency, &currency, sizeof(currency)));

    set_range_format(book, 1, 3, cols(0, 2), sheets(1, 1), 21, 2, 0);
    ASSERT_EQ(1, cell_has_extension(c3));  // created for format 21 with an empty currency
    EXPECT_EQ(21, cell_format(c3));
    EXPECT_EQ(2, cell_places(c3));
    NumberLocale zero;
    memset(&zero, 0, sizeof(zero));
    EXPECT_EQ(0, memcmp(&c3->extension->custom_currency, &zero, sizeof(zero)));
    // A1 already had format 21 with a currency, and setting the format again must not blank it.
    EXPECT_EQ(0, memcmp(&a1->extension->custom_currency, &currency, sizeof(currency)));

    // Format 20 over a currency record reads as 21, with the currency.
    set_range_format(book, 1, 3, cols(0, 2), sheets(1, 1), 20, 4, 0);
    // Leaving format 21 drops A1's extension and its currency with it. The currency list keeps its
    // record, which is why the range read below still finds one.
    EXPECT_EQ(0, cell_has_extension(a1));
    EXPECT_EQ(20, cell_format(a1));
    EXPECT_EQ(4, cell_places(a1));
    int format, places;
    NumberLocale out;
    // Filled with a nonzero pattern so that a currency that was not copied out cannot pass the
    // comparison.
    memset(&out, 0xee, sizeof(out));
    EXPECT_EQ(1, range_format_at(book, 1, 2, 1, &format, &places, &out));
    EXPECT_EQ(21, format);
    EXPECT_EQ(4, places);
    EXPECT_EQ(0, memcmp(&out, &currency, sizeof(currency)));
    // Row 3, column 2 has no currency record, so format 20 is reported as it is and the result is
    // 0.
    EXPECT_EQ(0, range_format_at(book, 1, 3, 2, &format, &places, &out));
    EXPECT_EQ(20, format);

    // An empty position reads the currency through cell_attributes.
    CA attrs;
    memset(&attrs, 0, sizeof(attrs));
    cell_attributes(book, 1, 2, 1, &attrs);
    EXPECT_EQ(21, attrs.format);
    EXPECT_EQ(0, memcmp(&attrs.custom_currency, &currency, sizeof(currency)));

    // With the load flag the cells are left alone.
    NumberLocale other = currency;
    // Differs from the first currency only in this field, so the final check tells which record
    // answered.
    other.frac_digits = 0;
    set_range_custom_currency(book, 3, 3, cols(2, 2), sheets(1, 1), &other, 21, 1);
    EXPECT_EQ(20, cell_format(c3));
    EXPECT_EQ(1, range_format_at(book, 1, 3, 2, &format, &places, &out));
    EXPECT_EQ(0, out.frac_digits);
}

TEST_F(RangeAttributeTest, ClearingByMaskDropsTheNamedLists) {
    struct Case {
        int mask;
        std::vector<int> lists;
    };
    // A list that stores two values is dropped as a whole when one of them is named, as with
    // ATTR_BACKGROUND and the colours. ATTR_FORMAT takes the currency list along, whereas
    // ATTR_PLACES alone drops nothing.
    const Case cases[] = {
        {ATTR_FONT_FAMILY, {RANGE_FONT_FAMILY}},
        {ATTR_BACKGROUND, {RANGE_COLORS}},
        {ATTR_FORMAT, {RANGE_FORMAT, RANGE_CUSTOM_CURRENCY}},
        {ATTR_PLACES, {}},
        {ATTR_PATTERN_COLOR, {RANGE_PATTERN}},
        {ATTR_TOP_BORDER_STYLE, {RANGE_TOP_BORDER}},
        {ATTR_BOTTOM_BORDER_COLOR, {RANGE_BOTTOM_BORDER}},
        {ATTR_VERTICAL_JUSTIFICATION | ATTR_SHADOW, {RANGE_VERTICAL_JUSTIFICATION, RANGE_SHADOW}},
        {-1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
    };
    NumberLocale currency;
    memset(&currency, 1, sizeof(currency));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        // The 18 rows of kSetters and the currency call fill lists 0 to 18 again for each case, so
        // a list found empty afterwards was emptied by this mask. The value 1 is within every
        // setter's limits.
        for (const SetterCase& sc : kSetters) sc.set(book, 1, 1, cols(0, 0), sheets(1, 1), 1, 1, 0);
        set_range_custom_currency(book, 1, 1, cols(0, 0), sheets(1, 1), &currency, 21, 0);
        wb->modified = 0;
        clear_range_attributes(book, c.mask);
        // Expected for each mask, including ATTR_PLACES, which removes no list.
        EXPECT_EQ(1, wb->modified);
        for (int list = 0; list < RANGE_ATTRIBUTE_LISTS; ++list) {
            bool cleared = std::find(c.lists.begin(), c.lists.end(), list) != c.lists.end();
            EXPECT_EQ(cleared, wb->range_attributes[list].head == nullptr) << "list " << list;
            if (cleared) {
                EXPECT_EQ(nullptr, wb->range_attributes[list].tail);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Defaults

TEST_F(RangeAttributeTest, DefaultSettersRefuseOutOfRange) {
    struct Case {
        const char* name;
        void (*set)(int book, int v);
        int (*get)(int book);
        int low;
        int high;
    };
    // Where a setter takes a pair, the half not under test is fixed at a valid value, so a refusal
    // can come only from the tested half. default_protection both returns and stores its result;
    // the lambda yields -9, which no case expects, if the two differ.
    const Case cases[] = {
        {"font family", set_default_font_family, [](int b) { int v; default_font_family(b, &v); return v; }, 1, 15},
        {"font size", set_default_font_size, [](int b) { int v; default_font_size(b, &v); return v; }, 1, 8},
        {"font style", set_default_font_style, [](int b) { int v; default_font_style(b, &v); return v; }, 1, 4},
        {"foreground", [](int b, int v) { set_default_colors(b, v, 1); },
         [](int b) { int f, g; default_colors(b, &f, &g); return f; }, 0, 63},
        {"background", [](int b, int v) { set_default_colors(b, 1, v); },
         [](int b) { int f, g; default_colors(b, &f, &g); return g; }, 0, 63},
        {"unprotected foreground", [](int b, int v) { set_unprotected_colors(b, v, 1); },
         [](int b) { int f, g; unprotected_colors(b, &f, &g); return f; }, 0, 63},
        {"unprotected background", [](int b, int v) { set_unprotected_colors(b, 1, v); },
         [](int b) { int f, g; unprotected_colors(b, &f, &g); return g; }, 0, 63},
        {"justification", set_default_justification, [](int b) { int v; default_justification(b, &v); return v; }, 1, 5},
        {"protection", set_default_protection, [](int b) { int v; int r = default_protection(b, &v); return r == v ? v : -9; }, 0, 3},
        {"wrap", set_default_wrap, [](int b) { int v; default_wrap(b, &v); return v; }, 0, 2},
        {"underline", set_default_underline, [](int b) { int v; default_underline(b, &v); return v; }, 0, 3},
        {"format", [](int b, int v) { set_default_format(b, v, 2); },
         [](int b) { int f, p; default_format(b, &f, &p); return f; }, 1, 22},
        {"places", [](int b, int v) { set_default_format(b, 3, v); },
         [](int b) { int f, p; default_format(b, &f, &p); return p; }, 0, 15},
        {"strike-through", set_default_strikethrough, [](int b) { int v; default_strikethrough(b, &v); return v; }, 0, 2},
        {"orientation", set_default_orientation, [](int b) { int v; default_orientation(b, &v); return v; }, 0, 4},
        {"vertical justification", set_default_vertical_justification,
         [](int b) { int v; default_vertical_justification(b, &v); return v; }, 0, 3},
        {"shadow", set_default_shadow, [](int b) { int v; default_shadow(b, &v); return v; }, 0, 2},
        {"pattern colour", [](int b, int v) { set_default_pattern(b, v, 1); },
         [](int b) { int c, p; default_pattern(b, &c, &p); return c; }, 0, 63},
        {"pattern", [](int b, int v) { set_default_pattern(b, 1, v); },
         [](int b) { int c, p; default_pattern(b, &c, &p); return p; }, 1, 67},
        {"top border colour", [](int b, int v) { set_default_top_border(b, v, 1); },
         [](int b) { int c, s; default_top_border(b, &c, &s); return c; }, 0, 63},
        {"top border style", [](int b, int v) { set_default_top_border(b, 1, v); },
         [](int b) { int c, s; default_top_border(b, &c, &s); return s; }, 1, 13},
        {"left border style", [](int b, int v) { set_default_left_border(b, 1, v); },
         [](int b) { int c, s; default_left_border(b, &c, &s); return s; }, 1, 13},
        {"right border colour", [](int b, int v) { set_default_right_border(b, v, 1); },
         [](int b) { int c, s; default_right_border(b, &c, &s); return c; }, 0, 63},
        {"bottom border style", [](int b, int v) { set_default_bottom_border(b, 1, v); },
         [](int b) { int c, s; default_bottom_border(b, &c, &s); return s; }, 1, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Storing the upper limit first gives the refused calls a value to preserve. They try low
        // - 1 and high + 1, and neither may change the value or mark the workbook as modified.
        c.set(book, c.high);
        EXPECT_EQ(c.high, c.get(book));
        wb->modified = 0;
        c.set(book, c.low - 1);
        c.set(book, c.high + 1);
        EXPECT_EQ(c.high, c.get(book));
        EXPECT_EQ(0, wb->modified);
        c.set(book, c.low);
        EXPECT_EQ(c.low, c.get(book));
        EXPECT_EQ(1, wb->modified);
    }
    // A refused pair stores neither half.
    set_default_colors(book, 5, 6);
    // 64 is one over the limit, so the valid 7 beside it must not be stored either.
    set_default_colors(book, 7, 64);
    int f, g;
    default_colors(book, &f, &g);
    EXPECT_EQ(5, f);
    EXPECT_EQ(6, g);
}

// ---------------------------------------------------------------------------
// Protection

TEST_F(RangeAttributeTest, UnprotectedRangesWidenTheUnprotectedBox) {
    // Left uninitialised because it is read only after unprotected_box has returned 1.
    RangeRef box;
    EXPECT_EQ(0, unprotected_box(book, &box));
    // Level 2 is not unprotected, so there is still no box after this call.
    set_range_protection(book, 30, 40, cols(0, 0), sheets(1, 1), 2, 0);
    EXPECT_EQ(0, unprotected_box(book, &box));
    set_range_protection(book, 5, 9, cols(2, 3), sheets(1, 1), 1, 0);
    set_default_protection(book, 1);
    // Stored value 0 widens the box here because the default was just set to 1, so the order of
    // these two calls matters. The load flag does not prevent the widening. The result spans rows
    // 5 to 22, columns 1 to 3 and sheets 1 to 2, more than either range alone.
    set_range_protection(book, 20, 22, cols(1, 1), sheets(2, 2), 0, 1);
    ASSERT_EQ(1, unprotected_box(book, &box));
    EXPECT_EQ(5, box.row1);
    EXPECT_EQ(22, box.row2);
    EXPECT_EQ(1, box.col1);
    EXPECT_EQ(3, box.col2);
    // Sheet fields can carry flag bits such as RANGE_SINGLE_CELL, so the number is masked out
    // before comparing.
    EXPECT_EQ(1, box.sheet1 & RANGE_SHEET_MASK);
    EXPECT_EQ(2, box.sheet2 & RANGE_SHEET_MASK);
}

// Starts with hand-made cases, then checks both protection queries against a model in 60 random
// rounds on a grid of 3 sheets, 6 rows and 5 columns.
TEST_F(RangeAttributeTest, ProtectionQueriesMatchEveryPosition) {
    set_default_protection(book, 2);
    EXPECT_EQ(1, cell_protection_at_least(book, 1, 100, 100, 2));
    set_default_protection(book, 0);
    EXPECT_EQ(0, cell_protection_at_least(book, 1, 100, 100, 2));
    int family = -1;
    range_font_family_at(book, 1, 100, 100, &family);
    EXPECT_EQ(0, family);

    // A protected range whose positions all hold unprotected cells is not
    // protected; one empty position left makes it so.
    set_range_protection(book, 20, 20, cols(5, 6), sheets(1, 1), 2, 0);
    CellRecord* left = put_number(1, 20, 5);
    CellRecord* right = put_number(1, 20, 6);
    // The cells' own level 1 overrides the level 2 of the range below them.
    set_cell_protection(left, 1);
    set_cell_protection(right, 1);
    RangeRef pair = {};
    pair.row1 = pair.row2 = 20;
    pair.col1 = 4;
    pair.col2 = 7;
    pair.sheet1 = pair.sheet2 = 1;
    EXPECT_EQ(0, range_has_protection(book, pair, 2));
    // With the cell gone, column 6 falls back to the range's level 2, and one such position is
    // enough.
    delete_cell(book, right);
    EXPECT_EQ(1, range_has_protection(book, pair, 2));
    // Single-cell ranges cover corner 1 only.
    RangeRef single = pair;
    single.col1 = 5;
    // col2 is still 7, so if the flag were ignored, the emptied column 6 would make the answer 1.
    // Only row 20, column 5 counts, and its cell has level 1.
    single.sheet1 |= RANGE_SINGLE_CELL;
    EXPECT_EQ(0, range_has_protection(book, single, 2));
    delete_cell(book, left);
    clear_range_attributes(book, -1);

    std::mt19937 rng(1105);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        clear_range_attributes(book, -1);
        // Each round starts without cells or ranges, so own and range_value, rebuilt below,
        // describe the whole grid.
        for (int s = 1; s <= 3; ++s)
            for (int r = 1; r <= 6; ++r)
                for (int c = 0; c <= 4; ++c) {
                    CellRecord* cell = find_cell(book, s, r, c);
                    if (cell && cell_kind(cell) == CELL_ALIAS) delete_alias_cell(book, cell);
                    else delete_cell(book, cell);
                }
        std::map<Pos, int> range_value;
        // Ranges are set before any cell exists. A later setting without the load flag would
        // overwrite the protection of cells already recorded in own.
        for (int i = uniform(0, 5); i > 0; --i) {
            int r1 = uniform(1, 6), r2 = uniform(r1, 6), c1 = uniform(0, 4), c2 = uniform(c1, 4), s1 = uniform(1, 3),
                s2 = uniform(s1, 3), v = uniform(0, 3);
            set_range_protection(book, r1, r2, cols(c1, c2), sheets(s1, s2), v, 0);
            for (int s = s1; s <= s2; ++s)
                for (int r = r1; r <= r2; ++r)
                    for (int c = c1; c <= c2; ++c) range_value[{s, r, c}] = v;
        }
        std::map<Pos, int> own;  // protection of the non-alias cells
        for (int i = uniform(0, 25); i > 0; --i) {
            Pos p{uniform(1, 3), uniform(1, 6), uniform(0, 4)};
            if (find_cell(book, std::get<0>(p), std::get<1>(p), std::get<2>(p))) continue;
            int kind = uniform(0, 2);
            CellRecord* cell = nullptr;
            if (kind == 0) {
                cell = put_alias(std::get<0>(p), std::get<1>(p), std::get<2>(p));
                // The alias is deliberately not entered in own, so passes() expects its position
                // to answer from the range or the default.
                set_cell_protection(cell, 3);  // an alias's bits are not its own protection
            } else if (kind == 1) {
                CA a;
                memset(&a, 0, sizeof(a));
                a.protection = uniform(0, 3);
                cell = create_format_only_cell(book, std::get<0>(p), std::get<1>(p), std::get<2>(p), &a);
                own[p] = a.protection;
            } else {
                cell = put_number(std::get<0>(p), std::get<1>(p), std::get<2>(p));
                int v = uniform(0, 3);
                set_cell_protection(cell, v);
                own[p] = v;
            }
        }
        int default_level = uniform(0, 3);
        set_default_protection(book, default_level);
        auto passes = [&](const Pos& p, int level) {
            // A cell's own level hides the range even when it is 0, and the default steps in only
            // for a result of 0. With default 3, a cell of level 1 fails level 2, while a cell of
            // level 0 passes it, whatever range lies beneath.
            int v = own.count(p) ? own[p] : range_value.count(p) ? range_value[p] : 0;
            return v >= level || (v == 0 && default_level >= level);
        };
        // Level 0 is left out because every position would pass it.
        for (int level = 1; level <= 3; ++level)
            for (int s = 1; s <= 3; ++s)
                for (int r = 1; r <= 6; ++r)
                    for (int c = 0; c <= 4; ++c)
                        ASSERT_EQ(passes({s, r, c}, level), cell_protection_at_least(book, s, r, c, level) == 1);
        for (int q = 0; q < 20; ++q) {
            RangeRef range = {};
            range.row1 = uniform(1, 6);
            range.row2 = uniform(range.row1, 6);
            range.col1 = static_cast<uint16_t>(uniform(0, 4));
            range.col2 = static_cast<uint16_t>(uniform(range.col1, 4));
            range.sheet1 = static_cast<uint16_t>(uniform(1, 3));
            range.sheet2 = static_cast<uint16_t>(uniform(range.sheet1, 3));
            int level = uniform(1, 3);
            // A range counts as protected as soon as one of its positions passes, which is what
            // the loop below gathers from the model.
            bool expected = false;
            for (int s = range.sheet1; s <= range.sheet2; ++s)
                for (int r = range.row1; r <= range.row2; ++r)
                    for (int c = range.col1; c <= range.col2; ++c) expected = expected || passes({s, r, c}, level);
            ASSERT_EQ(expected, range_has_protection(book, range, level) == 1)
                << "rows " << range.row1 << ".." << range.row2 << " cols " << range.col1 << ".." << range.col2
                << " sheets " << range.sheet1 << ".." << range.sheet2 << " level " << level;
        }
    }
}

}  // namespace
