// libFuzzer target: text with tabs pasted from the X selection, placed
// field by field into a workbook with content as one paste step, then
// undone. The first byte picks the first cell (near the sheet's far corner
// too) and whether protection is on; the rest is the text, NUL bytes
// included (the selection's length is what counts).
//
// What must hold, besides no crash or sanitizer report: only the cells the
// fields can cover change (a line of the text per row, CR LF, CR or LF
// ending it; on a row, as many cells as the line has tabs, one more when
// its last piece holds more than blanks), a piece a tab ends empties its
// cell when it holds only blanks and control characters and fills it when
// it holds anything else, and the undo gives every cell back. A refused
// paste changes nothing and leaves no step.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "fileio/file_import.h"
#include "fileio/text_import.h"
#include "model/cell.h"
#include "model/cell_text.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/range_util.h"
#include "model/scan.h"
#include "model/undo.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using Position = std::tuple<int, int, int>;  // sheet, row, column
using Cells = std::map<Position, std::string>;

// Every cell with a value: its kind and the text a user edits.
Cells cells_of(int book) {
    Cells cells;
    RangeIterator it;
    init_range_iterator(book, 1, MAX_ROWS, make_columns_word(0, MAX_COLUMNS - 1),
                        make_sheets_word(1, workbook_by_number(book)->sheet_count), &it, POOLS_WITH_VALUES);
    while (CellRecord* c = next_range_cell(&it))
        cells[Position{static_cast<int>(c->sheet), static_cast<int>(c->row), static_cast<int>(c->column)}] =
            std::to_string(cell_kind(c)) + " " + cell_edit_text(book, c);
    return cells;
}

// One line of the text split at its tabs.
struct Line {
    std::vector<std::string> pieces;
};

std::vector<Line> lines_of(const std::string& text) {
    std::vector<Line> lines(1);
    lines.back().pieces.emplace_back();
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.emplace_back();
            lines.back().pieces.emplace_back();
        } else if (c == '\t') {
            lines.back().pieces.emplace_back();
        } else {
            lines.back().pieces.back() += c;
        }
    }
    return lines;
}

// A piece with a character other than a space or a control character: the
// last piece of a line is a field only then.
bool starts_field(const std::string& piece) {
    for (unsigned char c : piece)
        if (c != ' ' && !is_control_char(c)) return true;
    return false;
}

// Whether the field's cell gets a value: its text without control
// characters and leading spaces, cut to the longest field and the longest
// cell text, must keep more than blanks at its end.
bool fills_cell(const std::string& piece) {
    std::string kept;
    for (unsigned char c : piece)
        if (!is_control_char(c) && (c != ' ' || !kept.empty())) kept += static_cast<char>(c);
    kept.resize(std::min({kept.size(), DELIMITED_FIELD_MAX, static_cast<size_t>(TEXT_CELL_BUFFER_SIZE - 1)}));
    for (unsigned char c : kept)
        if (!is_blank_char(c)) return true;
    return false;
}

std::string where(const Position& p) {
    return std::to_string(std::get<0>(p)) + "/" + std::to_string(std::get<1>(p)) + "/" + std::to_string(std::get<2>(p));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz_setup();
    const uint8_t how = data[0];
    const FuzzPlace place = fuzz_place(how);
    const int sheet = place.sheet, row = place.row, column = place.column;
    const bool protect = (how >> 3) & 1;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    set_quiet_error_reporting(1);
    int book = fuzz_content_workbook();
    Workbook* wb = workbook_by_number(book);
    if (protect) wb->protection_level = 1;
    const Cells before = cells_of(book);

    // As the middle-button paste does it: a paste step for the first cell,
    // then the fields.
    RangeRef destination;
    make_cell_range(&destination, sheet, row, column, 0);
    record_undo_step(UndoRequest{book, UNDO_PASTE, destination, destination});
    const int placed = place_tab_separated_text(book, text.data(), text.size(), destination);
    const Cells after = cells_of(book);

    if (!placed) {
        if (after != before) fuzz_fail("a paste that placed nothing changed cells", text);
        if (top_undo_kind(book) == UNDO_PASTE) fuzz_fail("a paste that placed nothing left its step", text);
    } else {
        const std::vector<Line> lines = lines_of(text);
        // Cells that changed, appeared or went: each under a field.
        auto covered = [&](const Position& p) {
            const auto [s, r, c] = p;
            if (s != sheet || r < row || c < column) return false;
            const size_t line = static_cast<size_t>(r - row), piece = static_cast<size_t>(c - column);
            if (line >= lines.size() || piece >= lines[line].pieces.size()) return false;
            return piece + 1 < lines[line].pieces.size() || starts_field(lines[line].pieces[piece]);
        };
        for (const auto& [p, cell] : after) {
            const auto old = before.find(p);
            if ((old == before.end() || old->second != cell) && !covered(p))
                fuzz_fail("a cell no field covers changed", where(p) + " " + cell + "\n" + text);
        }
        for (const auto& [p, cell] : before)
            if (!after.count(p) && !covered(p)) fuzz_fail("a cell no field covers went", where(p) + "\n" + text);
        // Each field in the sheet: filled when it holds text, else empty.
        for (size_t line = 0; line < lines.size() && row + static_cast<int>(line) <= MAX_ROWS; ++line) {
            const auto& pieces = lines[line].pieces;
            for (size_t k = 0; k < pieces.size() && column + static_cast<int>(k) < MAX_COLUMNS; ++k) {
                const Position p{sheet, row + static_cast<int>(line), column + static_cast<int>(k)};
                if (k + 1 == pieces.size() && !starts_field(pieces[k])) continue;  // the line's end, no field
                const bool filled = fills_cell(pieces[k]);
                if (filled != (after.count(p) != 0))
                    fuzz_fail(filled ? "a field with text left its cell empty" : "an empty field left a value",
                              where(p) + "\n" + text);
            }
        }
        if (top_undo_kind(book) != UNDO_PASTE) fuzz_fail("a paste left no paste step", text);
        undo_last_step(book, 0);
        if (cells_of(book) != before) fuzz_fail("the undo of a paste did not give the cells back", text);
    }
    free_workbook(book);
    set_quiet_error_reporting(0);
    return 0;
}
