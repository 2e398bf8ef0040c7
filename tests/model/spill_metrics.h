// Spill-over without a display: view services that measure as a window
// would (the "0" 8 pixels wide, lines 16 pixels high, 7 pixels a character,
// the reference font of charts 8 by 16, a picture file read as 100 by 30
// pixels), so that long texts, chart cells and pictures spill over their
// neighbours in the model tests; and a check
// that the alias cells, their masters and the format-only cells they cover
// agree with each other.
#pragma once
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/cell_value.h"
#include "model/qlalloc.h"
#include "model/scan.h"
#include "model/view_services.h"

// Installs the measuring services for its lifetime and puts back the table
// it found.
class MeasuredSpillOver {
  public:
    MeasuredSpillOver() : saved_(installed_view_services()) {
        ViewServices services = saved_;
        services.window_metrics = [](int, WindowMetrics* metrics) {
            *metrics = WindowMetrics{8, 16, 13};
            return 1;
        };
        services.measure_cell_text = [](const char* text, const CellAttributes*) {
            int width = 0, lines = 1, longest = 0;
            for (const char* c = text; *c; ++c) {
                if (*c == '\n') {
                    ++lines;
                    width = 0;
                } else if ((width += 7) > longest) {
                    longest = width;
                }
            }
            return TextExtent{longest, 16 * lines, 12, 4};
        };
        // A picture file read back is 100 by 30 pixels large.
        services.load_workbook_picture = [](int workbook, int sheet, int row, int column, const char* path, int kind) {
            auto* picture = static_cast<CellPicture*>(QLcalloc(1, sizeof(CellPicture)));
            picture->kind = static_cast<int16_t>(kind);
            picture->width = 100;
            picture->height = 30;
            picture->file = QLstrdup(path);
            return set_picture_cell(workbook, sheet, row, column, picture, nullptr);
        };
        services.graph_char_width = [](int) { return 8; };
        services.graph_line_height = [](int) { return 16; };
        install_view_services(&services);
    }
    ~MeasuredSpillOver() { install_view_services(&saved_); }
    MeasuredSpillOver(const MeasuredSpillOver&) = delete;
    MeasuredSpillOver& operator=(const MeasuredSpillOver&) = delete;

  private:
    ViewServices saved_;
};

// The number of alias cells in the hash.
inline int hashed_alias_count(int book) {
    Workbook* wb = workbook_by_number(book);
    int count = 0;
    PoolIterator walk;
    init_pool_iterator(&wb->alias_pool, &walk);
    while (CellRecord* c = next_pool_cell(&walk)) count += cell_in_hash(c) ? 1 : 0;
    return count;
}

// What is wrong with the spill-over records, empty when nothing: every
// hashed record is the one the hash finds at its position; every alias has
// a master at the position it names, which knows it has aliases; every
// covered format-only cell lies under a hashed alias at its own position
// and is out of the hash itself.
inline std::string spill_faults(int book) {
    Workbook* wb = workbook_by_number(book);
    std::ostringstream faults;
    std::set<std::tuple<int, int, int>> seen;
    for (int bit : {POOL_CONSTANT, POOL_FORMULA, POOL_OBJECT, POOL_ALIAS, POOL_FORMAT}) {
        PoolIterator walk;
        init_pool_iterator(cell_pool_by_bit(wb, bit), &walk);
        while (CellRecord* c = next_pool_cell(&walk)) {
            if (!cell_in_hash(c)) continue;
            const int s = static_cast<int>(c->sheet), r = static_cast<int>(c->row), col = static_cast<int>(c->column);
            if (!seen.insert({s, r, col}).second) faults << "two records at " << s << ":" << r << ":" << col << "\n";
            if (find_cell(book, s, r, col) != c) faults << "record at " << s << ":" << r << ":" << col << " not found\n";
            if (bit != POOL_ALIAS) continue;
            const CellRecord* master = find_cell(book, s, c->value.alias.row, c->value.alias.column);
            if (!master || master == c || cell_kind(master) == CELL_ALIAS || cell_kind(master) == CELL_FORMAT_ONLY)
                faults << "alias at " << s << ":" << r << ":" << col << " without its master\n";
            else if (!(master->flags & CELL_HAS_ALIASES))
                faults << "alias at " << s << ":" << r << ":" << col << " of a master that knows none\n";
        }
    }
    int slot = 0;
    CellRecord* alias = nullptr;
    while (CellRecord* covered = next_covered_format_cell(book, &slot, &alias)) {
        if (cell_in_hash(covered) || cell_kind(covered) != CELL_FORMAT_ONLY)
            faults << "covered cell at " << covered->sheet << ":" << covered->row << ":" << covered->column
                   << " is no format-only cell out of the hash\n";
        if (!alias || !cell_in_hash(alias) || cell_kind(alias) != CELL_ALIAS || alias->sheet != covered->sheet ||
            alias->row != covered->row || alias->column != covered->column)
            faults << "covered cell at " << covered->sheet << ":" << covered->row << ":" << covered->column
                   << " under no alias of its own position\n";
    }
    return faults.str();
}
