// Cell attributes: packing into the record bits and the attribute extension
// and back, the extension appearing and disappearing, the attributes in force
// at a position, and the workbook defaults filling what is unset.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "model/cell.h"
#include "model/cell_prop.h"
#include "model/range_attr.h"
#include "model/scan.h"
#include "tests/support/workbook_test.h"

namespace {

using CA = CellAttributes;

// Ties one attribute to its mask bit and to the struct member that holds it, so that a single loop
// can set, draw or print the attributes by pointer to member. An attribute missing from the table
// would go untested by the loops below.
struct Field {
    const char* name;
    int mask;
    int32_t CA::*member;
    int max;
};

// Every attribute field with its mask bit and highest value. The span goes
// with the justification bit.
const Field kFields[] = {
    {"font_family", ATTR_FONT_FAMILY, &CA::font_family, 15},
    {"font_size", ATTR_FONT_SIZE, &CA::font_size, 8},
    {"font_style", ATTR_FONT_STYLE, &CA::font_style, 4},
    {"foreground", ATTR_FOREGROUND, &CA::foreground, 63},
    {"background", ATTR_BACKGROUND, &CA::background, 63},
    {"justification", ATTR_JUSTIFICATION, &CA::justification, 5},
    {"protection", ATTR_PROTECTION, &CA::protection, 3},
    {"format", ATTR_FORMAT, &CA::format, 22},
    {"places", ATTR_PLACES, &CA::places, 15},
    {"wrap", ATTR_WRAP, &CA::wrap, 2},
    {"underline", ATTR_UNDERLINE, &CA::underline, 3},
    {"strikethrough", ATTR_STRIKETHROUGH, &CA::strikethrough, 2},
    {"orientation", ATTR_ORIENTATION, &CA::orientation, 4},
    {"pattern_color", ATTR_PATTERN_COLOR, &CA::pattern_color, 63},
    {"pattern", ATTR_PATTERN, &CA::pattern, 67},
    {"top_border_color", ATTR_TOP_BORDER_COLOR, &CA::top_border_color, 63},
    {"top_border_style", ATTR_TOP_BORDER_STYLE, &CA::top_border_style, 13},
    {"left_border_color", ATTR_LEFT_BORDER_COLOR, &CA::left_border_color, 63},
    {"left_border_style", ATTR_LEFT_BORDER_STYLE, &CA::left_border_style, 13},
    {"right_border_color", ATTR_RIGHT_BORDER_COLOR, &CA::right_border_color, 63},
    {"right_border_style", ATTR_RIGHT_BORDER_STYLE, &CA::right_border_style, 13},
    {"bottom_border_color", ATTR_BOTTOM_BORDER_COLOR, &CA::bottom_border_color, 63},
    {"bottom_border_style", ATTR_BOTTOM_BORDER_STYLE, &CA::bottom_border_style, 13},
    {"vertical_justification", ATTR_VERTICAL_JUSTIFICATION, &CA::vertical_justification, 3},
    {"shadow", ATTR_SHADOW, &CA::shadow, 2},
    {"span", ATTR_JUSTIFICATION, &CA::span, 4095},
};

// The whole struct is cleared with memset, not field by field, because expect_same compares raw
// memory and the reserved words and currency bytes must start out equal too.
CA zero_attributes() {
    CA a;
    memset(&a, 0, sizeof(a));
    return a;
}

// Writes a pattern over the raw bytes of the locale: seed 3 gives 4, 11, 18 and so on, wrapping at
// 256. Neighbouring bytes differ, so a shifted or cut-off copy shows up in the comparison.
void fill_currency(NumberLocale* locale, uint8_t seed) {
    uint8_t* bytes = reinterpret_cast<uint8_t*>(locale);
    for (size_t i = 0; i < sizeof(NumberLocale); ++i) bytes[i] = static_cast<uint8_t>(seed + 7 * i + 1);
}

// The table covers only the masked fields and the span, so the reserved words and the currency are
// filled by hand. One reserved word is negative, to show that the sign survives. The format ends
// at 22, not at the custom currency format 21.
CA max_attributes() {
    CA a = zero_attributes();
    for (const Field& f : kFields) a.*f.member = f.max;
    a.reserved[0] = 0x12345678;
    a.reserved[1] = -5;
    fill_currency(&a.custom_currency, 3);
    return a;
}

// With nonzero set, the draws start at 1, so that no field is left unset and the extended
// attributes alone already call for an extension. The reserved words take full 32-bit values,
// negative ones included.
CA random_attributes(std::mt19937& rng, bool nonzero) {
    CA a = zero_attributes();
    for (const Field& f : kFields) a.*f.member = std::uniform_int_distribution<int>(nonzero ? 1 : 0, f.max)(rng);
    a.reserved[0] = static_cast<int32_t>(rng());
    a.reserved[1] = static_cast<int32_t>(rng());
    fill_currency(&a.custom_currency, static_cast<uint8_t>(rng()));
    return a;
}

// Text for failure messages only. The currency is printed as decimal byte values, since the
// pattern need not be printable.
std::string describe(const CA& a) {
    std::string text;
    for (const Field& f : kFields) text += std::string(f.name) + "=" + std::to_string(a.*f.member) + " ";
    text += "reserved=" + std::to_string(a.reserved[0]) + "," + std::to_string(a.reserved[1]) + " currency=";
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&a.custom_currency);
    for (size_t i = 0; i < sizeof(NumberLocale); ++i) text += std::to_string(bytes[i]) + ".";
    return text;
}

// Compares all bytes at once, so the reserved words, the currency and the span count as much as
// the named fields. Both sides should therefore start from zero_attributes or be copied from a set
// that did.
void expect_same(const CA& expected, const CA& actual) {
    EXPECT_EQ(0, memcmp(&expected, &actual, sizeof(CA))) << "expected " << describe(expected) << "\nactual   "
                                                          << describe(actual);
}

struct CellAttributeTest : WorkbookTest {
    // Packs with mask -1 into a fresh hashed cell and reads back.
    CA round_trip(const CA& a, CellRecord** out = nullptr) {
        CellRecord* cell = put_number(1, 7, 3);
        // The slot is noted before packing because packing must work in place: the record keeps
        // its slot, stays hashed and is still the one found at its position, whether or not an
        // extension is added.
        int slot = cell_slot(cell);
        pack_cell_attributes(book, cell, &a, ATTR_ALL);
        EXPECT_EQ(slot, cell_slot(cell));
        EXPECT_EQ(1, cell_in_hash(cell));
        EXPECT_EQ(cell, find_cell(book, 1, 7, 3));
        CA b = zero_attributes();
        b.custom_currency = a.custom_currency;  // kept as it was when there is no extension
        unpack_cell_attributes(cell, &b);
        // A caller that passes out takes over the cell and must delete it before the next round
        // trip, which uses the same position again. Otherwise the cell goes here.
        if (out) *out = cell;
        else delete_cell(book, cell);
        return b;
    }
};

// Whether a set of attributes keeps an extension once packed.
bool needs_extension(const CA& a) {
    // States the rule the tests expect of the packing code. Span and currency are left out on
    // purpose: they do not keep an extension by themselves, so a span of 9 under justification 3
    // with nothing else extended reads back as 0.
    return a.format == 21 || a.justification == 5 || a.underline || a.strikethrough || a.orientation ||
           a.pattern_color || a.pattern || a.top_border_color || a.top_border_style || a.left_border_color ||
           a.left_border_style || a.right_border_color || a.right_border_style || a.bottom_border_color ||
           a.bottom_border_style || a.vertical_justification || a.shadow || a.reserved[0] || a.reserved[1];
}

// The first pass changes one field of an empty set, the second one field of a full set, where a
// value spilling into neighbouring bits would alter them.
TEST_F(CellAttributeTest, EveryFieldRoundTripsAloneAndAmongFullNeighbours) {
    for (bool full : {false, true}) {
        for (const Field& f : kFields) {
            std::vector<int> values;
            // Small ranges are tried in full; the span goes in steps of 97, that is 0, 97, up to
            // 4074. The loop stops short of the maximum, which is then added once, here 4095.
            for (int v = 0; v < f.max; v += (f.max > 100 ? 97 : 1)) values.push_back(v);
            values.push_back(f.max);
            for (int value : values) {
                CA a = full ? max_attributes() : zero_attributes();
                a.*f.member = value;
                CA expected = a;
                // The span alone keeps no extension.
                if (!needs_extension(a)) expected.span = 0;
                SCOPED_TRACE(std::string(f.name) + "=" + std::to_string(value) + (full ? " among max" : " alone"));
                expect_same(expected, round_trip(a));
            }
        }
    }
}

TEST_F(CellAttributeTest, RandomSetsRoundTripWithoutCrossTalk) {
    std::mt19937 rng(104);
    for (int i = 0; i < 2000; ++i) {
        CA a = random_attributes(rng, false);
        // One set in three loses its extended fields, so that cells without an extension are met
        // often enough. A drawn format 21 or justification 5 can still ask for one, which is why
        // needs_extension is consulted again below.
        if (i % 3 == 0) {  // sets without any extended attribute
            for (const Field& f : kFields)
                if (f.mask & ATTR_EXTENDED_MASK) a.*f.member = 0;
            a.reserved[0] = a.reserved[1] = 0;
        }
        CA expected = a;
        if (!needs_extension(a)) expected.span = 0;
        CellRecord* cell = nullptr;
        CA b = round_trip(a, &cell);
        expect_same(expected, b);
        EXPECT_EQ(needs_extension(a) ? 1 : 0, cell_has_extension(cell));
        // Deleted before the failure check, so that leaving the loop early does not leave an
        // extension behind and upset the pool checks after it.
        delete_cell(book, cell);
        if (HasFailure()) break;
    }
    // Deleting a cell must also release its extension: after all the rounds the pool holds no
    // extension and no block.
    EXPECT_EQ(0, wb->extension_pool.count);
    EXPECT_EQ(nullptr, wb->extension_pool.first);
}

// Packing with one mask bit changes exactly the attributes of that bit;
// copy_attributes_by_mask copies them too, without span and reserved words.
TEST_F(CellAttributeTest, MaskSelectsExactlyItsAttributes) {
    std::mt19937 rng(7);
    std::vector<int> bits;
    // Doubling gives masks with a single bit, from the lowest up to the one for the reserved
    // words.
    for (int bit = 1; bit <= ATTR_RESERVED; bit <<= 1) bits.push_back(bit);
    for (int round = 0; round < 30; ++round)
    for (int bit : bits) {
        SCOPED_TRACE("round " + std::to_string(round) + " mask " + std::to_string(bit));
        // Both sets have all fields nonzero, so the extension exists before and after the second
        // pack, and an attribute wrongly cleared cannot pass for an unset one.
        CA a = random_attributes(rng, true);
        CA b = random_attributes(rng, true);
        // Custom currency and centring across, to and from, and neither.
        if (round % 4 == 0) b.format = 21;
        // The rounds repeat in fours: format 21 in the new set, format 21 in the old,
        // justification 5 in the new, then nothing forced. Random draws can still give 21 or 5 in
        // any round, so the expectation below is worked out from the values and not from the
        // round.
        if (round % 4 == 1) a.format = 21;
        if (round % 4 == 2) b.justification = 5;
        CA expected = a;
        for (const Field& f : kFields)
            if (f.mask == bit) expected.*f.member = b.*f.member;
        // Without an extended attribute in the mask the extension (currency,
        // span) is rewritten only while the format is or was 21 or the
        // justification is or was 5.
        bool rewritten = expected.format == 21 || expected.justification == 5 || a.format == 21 || a.justification == 5;
        // The table loop has already taken the new span along with the justification; this takes
        // it back. Going from justification 2 to 3 with spans 10 and 20 leaves 10, while going
        // from 2 to 5 stores 20.
        if (bit == ATTR_JUSTIFICATION && !rewritten) expected.span = a.span;
        // Leaving format 21 counts as well: from 21 to 4 the extension is rewritten and ends up
        // with the new set's currency, although format 4 is not the custom one.
        if (bit == ATTR_FORMAT && rewritten) expected.custom_currency = b.custom_currency;
        if (bit == ATTR_RESERVED) {
            expected.reserved[0] = b.reserved[0];
            expected.reserved[1] = b.reserved[1];
        }
        CellRecord* cell = put_number(2, 100, 200);
        pack_cell_attributes(book, cell, &a, ATTR_ALL);
        // The first pack stored the old set whole; this one passes the complete new set but a
        // single bit, so any other attribute that changes was taken against the mask.
        pack_cell_attributes(book, cell, &b, bit);
        CA got = zero_attributes();
        unpack_cell_attributes(cell, &got);
        {
            SCOPED_TRACE("packed");
            expect_same(expected, got);
        }
        delete_cell(book, cell);

        SCOPED_TRACE("copied");
        // Unlike packing, the plain copy takes the currency whenever the format bit is set,
        // whatever the two formats are.
        if (bit == ATTR_FORMAT) expected.custom_currency = b.custom_currency;
        CA copied = a;
        copy_attributes_by_mask(&copied, &b, bit);
        // The expectation was built for packing, which does carry span and reserved words. It is
        // turned back here, after the packed comparison, because the same variable serves both
        // checks.
        expected.span = a.span;
        expected.reserved[0] = a.reserved[0];
        expected.reserved[1] = a.reserved[1];
        expect_same(expected, copied);
    }
}

TEST_F(CellAttributeTest, ExtensionAppearsAndDisappears) {
    // A formula word that must survive the extension coming and going (a
    // number cell, so that nothing frees it).
    static int formula_stand_in;
    // Only the address matters: the test compares the pointer and does not look behind it.
    CompiledFormula* formula = reinterpret_cast<CompiledFormula*>(&formula_stand_in);

    // One way to make an extension necessary and the way to undo it. The mask must cover what both
    // functions change, since it is all that the two packs are given.
    struct Case {
        const char* name;
        int mask;
        void (*set)(CA*);
        void (*clear)(CA*);
    };
    const Case cases[] = {
        {"underline", ATTR_UNDERLINE, [](CA* a) { a->underline = 2; }, [](CA* a) { a->underline = 0; }},
        {"custom currency", ATTR_FORMAT, [](CA* a) { a->format = 21; fill_currency(&a->custom_currency, 9); },
         [](CA* a) { a->format = 2; }},
        {"centre across", ATTR_JUSTIFICATION, [](CA* a) { a->justification = 5; a->span = 3; },
         [](CA* a) { a->justification = 3; }},
        {"bottom border", ATTR_BOTTOM_BORDER_STYLE, [](CA* a) { a->bottom_border_style = 13; },
         [](CA* a) { a->bottom_border_style = 0; }},
        {"reserved", ATTR_RESERVED, [](CA* a) { a->reserved[1] = 1; }, [](CA* a) { a->reserved[1] = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CellRecord* cell = put_number(1, 2, 2);
        // The formula is placed before the first pack, so it has to pass through both changes. It
        // is read back through cell_formula while the extension exists and straight from the
        // record once that is gone.
        cell->formula = formula;
        CA a = zero_attributes();
        // A plain attribute that needs no extension. It must still be 5 at the end, which shows
        // that removing the extension leaves the record's own bits alone.
        a.font_size = 5;
        pack_cell_attributes(book, cell, &a, ATTR_ALL);
        EXPECT_EQ(0, cell_has_extension(cell));

        c.set(&a);
        pack_cell_attributes(book, cell, &a, c.mask);
        // Has to stop the test on failure, because the next lines reach through the extension
        // pointer.
        ASSERT_EQ(1, cell_has_extension(cell));
        EXPECT_EQ(formula, cell_formula(cell));
        EXPECT_EQ(book, cell->extension->workbook);
        EXPECT_EQ(1, wb->extension_pool.count);
        CA got = zero_attributes();
        unpack_cell_attributes(cell, &got);
        expect_same(a, got);

        c.clear(&a);
        pack_cell_attributes(book, cell, &a, c.mask);
        EXPECT_EQ(0, cell_has_extension(cell));
        EXPECT_EQ(formula, cell->formula);
        EXPECT_EQ(0, wb->extension_pool.count);
        EXPECT_EQ(nullptr, wb->extension_pool.first);
        got = zero_attributes();
        unpack_cell_attributes(cell, &got);
        // The whole set is not compared here: after clearing, it may still hold currency bytes or
        // a span of 3, and without an extension these have nowhere to be kept. The span must read
        // as 0.
        EXPECT_EQ(5, got.font_size);
        EXPECT_EQ(0, got.span);
        // Taken out before the delete, so that the cell is not released while it points to
        // something that is not a formula.
        cell->formula = nullptr;
        delete_cell(book, cell);
    }
}

TEST_F(CellAttributeTest, ExtensionPoolGrowsByBlocksAndShrinks) {
    std::vector<CellRecord*> cells;
    CA a = zero_attributes();
    a.shadow = 2;
    // One cell more than a block has room for, which forces a second block. Each takes a row of
    // its own in the first column.
    for (int i = 0; i < EXTENSIONS_PER_BLOCK + 1; ++i) {
        CellRecord* cell = put_number(1, i + 1, 0);
        pack_cell_attributes(book, cell, &a, ATTR_SHADOW);
        cells.push_back(cell);
    }
    EXPECT_EQ(EXTENSIONS_PER_BLOCK + 1, wb->extension_pool.count);
    ASSERT_NE(nullptr, wb->extension_pool.first);
    EXPECT_NE(wb->extension_pool.first, wb->extension_pool.last);
    // The 33rd extension started a block at the front; the full one went back.
    EXPECT_EQ(extension_block_of(cells.back()->extension), wb->extension_pool.first);
    // The mask has one bit per slot, so 32 set bits mean a full block. The next line shows that
    // there are exactly two blocks.
    EXPECT_EQ(0xffffffffu, wb->extension_pool.last->mask);
    EXPECT_EQ(nullptr, wb->extension_pool.first->next->next);

    // Freeing the lone extension of the front block frees that block.
    delete_cell(book, cells.back());
    cells.pop_back();
    EXPECT_EQ(wb->extension_pool.first, wb->extension_pool.last);
    // A freed slot in the full block is found again by the next extension.
    AttributeExtension* freed = cells[5]->extension;
    // The slot number is copied while the extension is still alive; after the delete, the old
    // pointer serves only for comparing addresses.
    int freed_slot = freed->slot;
    delete_cell(book, cells[5]);
    CellRecord* cell = put_number(3, 1, 1);
    pack_cell_attributes(book, cell, &a, ATTR_SHADOW);
    EXPECT_EQ(freed_slot, cell->extension->slot);
    EXPECT_EQ(freed, cell->extension);
    // Back at a full single block: one extension went with the sixth cell and the new cell took
    // its place without a new block.
    EXPECT_EQ(EXTENSIONS_PER_BLOCK, wb->extension_pool.count);
}

// The copied record lives in the other workbook's pool, but its extension is a separate one
// counted in the source workbook: two there, none in the other.
TEST_F(CellAttributeTest, CopiedCellTakesExtensionFromTheSourceWorkbook) {
    int other = create_workbook();
    ASSERT_GT(other, 0);
    Workbook* ob = workbook_by_number(other);
    CellRecord* cell = put_number(1, 4, 4);
    CA a = max_attributes();
    pack_cell_attributes(book, cell, &a, ATTR_ALL);
    ASSERT_EQ(1, cell_has_extension(cell));

    CellRecord* copy = duplicate_cell_in_pool(&ob->constant_pool, cell);
    ASSERT_EQ(1, cell_has_extension(copy));
    EXPECT_NE(cell->extension, copy->extension);
    EXPECT_EQ(book, copy->extension->workbook);
    EXPECT_EQ(2, wb->extension_pool.count);
    EXPECT_EQ(0, ob->extension_pool.count);
    CA got = zero_attributes();
    unpack_cell_attributes(copy, &got);
    expect_same(a, got);

    // The copy was only made in a pool and not inserted at a position, so its record is freed
    // directly. This comes before the other workbook goes, since that owns the pool the record
    // stands in.
    free_cell_record(copy);
    EXPECT_EQ(1, wb->extension_pool.count);
    free_workbook(other);
}

TEST_F(CellAttributeTest, FormatOnlyCellCarriesEveryAttribute) {
    CA a = max_attributes();
    // A high row and column, so that a position losing its upper bits in the record would not be
    // found again by the lookup that follows.
    CellRecord* cell = create_format_only_cell(book, 2, 16383, 1023, &a);
    ASSERT_EQ(cell, find_cell(book, 2, 16383, 1023));
    EXPECT_EQ(CELL_FORMAT_ONLY, cell_kind(cell));
    EXPECT_EQ(&wb->format_pool, cell_block_of(cell)->pool);
    EXPECT_EQ(1, wb->cell_count);
    CA got = zero_attributes();
    EXPECT_EQ(cell, cell_attributes(book, 2, 16383, 1023, &got));
    expect_same(a, got);
}

TEST_F(CellAttributeTest, EmptyAndAliasPositionsReadTheRangeAttributes) {
    set_range_font_size(book, 1, 3, make_columns_word(0, 2), make_sheets_word(1, 1), 4, 0);
    // Row 2, column 1 lies in both ranges, so the position read below must combine the font size
    // of one with the border of the other.
    set_range_top_border(book, 2, 2, make_columns_word(1, 1), make_sheets_word(1, 1), 7, 9, 0);

    // Starts from a full set to prove that the call overwrites what the ranges leave unset,
    // reserved words and currency included. Only the span is kept, and 17 tells it apart from the
    // maximum.
    CA got = max_attributes();
    got.span = 17;
    EXPECT_EQ(nullptr, cell_attributes(book, 1, 2, 1, &got));
    CA expected = zero_attributes();
    expected.font_size = 4;
    expected.top_border_color = 7;
    expected.top_border_style = 9;
    expected.span = 17;  // left as the caller had it
    expect_same(expected, got);

    // An alias cell (spill-over of the master at A1) with bits of its own.
    CellRecord* master = put_number(1, 1, 0);
    CellRecord* alias = new_alias_record(book, 1, 2, 1, 1, 1, 0);
    // This 7 and the master's 2 must both be ignored: the alias is returned as the cell found, yet
    // the font size read at its position is still the range's 4.
    set_cell_font_size(alias, 7);
    insert_cell(book, alias);
    set_cell_font_size(master, 2);

    got = zero_attributes();
    EXPECT_EQ(alias, cell_attributes(book, 1, 2, 1, &got));
    expected.span = 0;
    expect_same(expected, got);
    // The master's own attributes are its own.
    EXPECT_EQ(master, cell_attributes(book, 1, 1, 0, &got));
    // A1 lies inside the font size range as well, but a real cell's own 2 wins over the range's 4.
    EXPECT_EQ(2, got.font_size);
}

TEST_F(CellAttributeTest, DefaultsFillOnlyUnsetFields) {
    set_default_font_family(book, 3);
    set_default_font_size(book, 4);
    set_default_font_style(book, 2);
    set_default_colors(book, 11, 12);
    // Set so that a wrong choice would show: the expected colours are 11 and 12, not these.
    set_unprotected_colors(book, 21, 22);
    set_default_justification(book, 4);
    set_default_protection(book, 2);
    set_default_wrap(book, 1);
    set_default_underline(book, 1);
    set_default_format(book, 6, 2);
    set_default_strikethrough(book, 1);
    set_default_orientation(book, 1);
    set_default_vertical_justification(book, 2);
    set_default_shadow(book, 1);
    set_default_pattern(book, 30, 40);
    set_default_top_border(book, 31, 2);
    set_default_left_border(book, 32, 3);
    set_default_right_border(book, 33, 4);
    set_default_bottom_border(book, 34, 5);

    CA a = zero_attributes();
    // Places without a format of its own do not count as set, so this 3 must give way to the
    // default 2. Span and reserved words have no default and pass through.
    a.places = 3;
    a.span = 9;
    a.reserved[0] = 4;
    apply_default_attributes(book, &a);
    CA expected = zero_attributes();
    expected.font_family = 3;
    expected.font_size = 4;
    expected.font_style = 2;
    expected.foreground = 11;
    expected.background = 12;
    expected.justification = 4;
    expected.protection = 2;
    expected.format = 6;
    expected.places = 2;  // an unset format brings the default places
    expected.wrap = 1;
    expected.underline = 1;
    expected.strikethrough = 1;
    expected.orientation = 1;
    expected.pattern_color = 30;
    expected.pattern = 40;
    expected.top_border_color = 31;
    expected.top_border_style = 2;
    expected.left_border_color = 32;
    expected.left_border_style = 3;
    expected.right_border_color = 33;
    expected.right_border_style = 4;
    expected.bottom_border_color = 34;
    expected.bottom_border_style = 5;
    expected.vertical_justification = 2;
    expected.shadow = 1;
    expected.span = 9;
    expected.reserved[0] = 4;
    expect_same(expected, a);

    // Set fields stay, including places 0 under a format of the cell's own.
    CA own = max_attributes();
    // Zero normally means unset, but here the format is the cell's own 22, so 0 places is a real
    // choice and the default 2 must not replace it.
    own.places = 0;
    CA before = own;
    apply_default_attributes(book, &own);
    expect_same(before, own);
}

TEST_F(CellAttributeTest, UnprotectedCellsTakeTheirColoursOnlyUnderProtection) {
    set_default_colors(book, 11, 12);
    set_unprotected_colors(book, 21, 22);
    struct Case {
        int level;
        int own_protection;
        int default_protection;
        int foreground;
        int background;
    };
    // The cell's own protection decides, or the default where it is 0, and 1 means unprotected. In
    // the third case level 3 is on and 0 falls back to 1, giving 21 and 22; in the last it falls
    // back to 2, giving 11 and 12.
    const Case cases[] = {
        {0, 1, 2, 11, 12},  // protection off: default colours
        {1, 1, 2, 21, 22},  // on, the cell unprotected
        {3, 0, 1, 21, 22},  // on, unprotected through the default
        {2, 2, 1, 11, 12},  // on, the cell protected
        {2, 0, 2, 11, 12},
    };
    for (const Case& c : cases) {
        wb->protection_level = c.level;
        set_default_protection(book, c.default_protection);
        CA a = zero_attributes();
        a.protection = c.own_protection;
        apply_default_attributes(book, &a);
        EXPECT_EQ(c.foreground, a.foreground) << "level " << c.level << " own " << c.own_protection;
        EXPECT_EQ(c.background, a.background) << "level " << c.level << " own " << c.own_protection;
        // Colours of the cell's own are never replaced.
        a = zero_attributes();
        // Run for the same levels and protections, so a foreground of the cell's own is checked
        // against both pairs of colours.
        a.protection = c.own_protection;
        a.foreground = 5;
        apply_default_attributes(book, &a);
        EXPECT_EQ(5, a.foreground);
    }
}

}  // namespace
