// A workbook written out as text, for comparing it before an editing step
// with what the step's undo leaves: cells (formulas as printed) with every
// attribute, sheets with their sizes and page breaks, names, print range,
// range attributes, notes, the default attributes and the unprotected box,
// the graphs' range texts and the overlays in drawing order with their
// sheets, anchors and offsets.
#pragma once
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "charts/graph_desc.h"
#include "charts/graph_slots.h"
#include "formula/expr_print.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_prop.h"
#include "model/cell_overflow.h"
#include "model/cell_size.h"
#include "model/cell_value.h"
#include "model/overlay_list.h"
#include "model/range_attr.h"
#include "model/range_name.h"
#include "model/range_util.h"

// The lines of b that a lacks and those of a that b lacks.
inline std::string difference(const std::string& a, const std::string& b) {
    auto lines = [](const std::string& text) {
        std::multiset<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) out.insert(line);
        return out;
    };
    const auto x = lines(a), y = lines(b);
    std::string out;
    for (const auto& line : x)
        if (!y.count(line)) out += "- " + line + "\n";
    for (const auto& line : y)
        if (!x.count(line)) out += "+ " + line + "\n";
    return out;
}

// Every attribute of a cell, the custom currency's bytes included.
inline std::string attributes_text(const CellRecord* cell) {
    CellAttributes a;
    std::memset(&a, 0, sizeof a);
    unpack_cell_attributes(cell, &a);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&a);
    std::ostringstream out;
    out << std::hex;
    for (size_t i = 0; i < sizeof a; ++i) out << static_cast<int>(bytes[i]) << ".";
    return out.str();
}

// Everything an editing operation may change, as text.
inline std::string snapshot(int book) {
    Workbook* wb = workbook_by_number(book);
    recalc_now(book);
    std::map<std::string, std::string> cells;
    for (int bit : {POOL_CONSTANT, POOL_FORMULA, POOL_OBJECT, POOL_FORMAT}) {
        PoolIterator walk;
        init_pool_iterator(cell_pool_by_bit(wb, bit), &walk);
        while (CellRecord* c = next_pool_cell(&walk)) {
            if (!cell_in_hash(c)) continue;
            std::ostringstream key, value;
            key << c->sheet << ":" << c->row << ":" << c->column;
            value << cell_kind(c) << "/" << static_cast<int>(cell_format(c)) << "/";
            // Formula results are left out: the random formulas may be
            // circular and grow with every recalculation. So is the number a
            // matrix result wrote into a cell beside its formula (a number
            // and the formula's cell as reference list), and the formula it
            // came from: where two results overlap, the one evaluated last
            // holds the cell.
            const CompiledFormula* f = cell_formula(c);
            if (f && f->node_count == 2 && f->reference_list_head == 1 && f->nodes[0].kind == NUMBER &&
                f->nodes[1].kind == CELL) {
                value << "spilled";
            } else if (f) {
                char out[512];
                print_formula(book, c->sheet, f, out, sizeof out);
                value << out;
            } else if (cell_value_form(c) == VALUE_NUMBER) {
                value << c->value.number;
            } else if (cell_value_form(c) == VALUE_CHART) {
                value << "chart " << c->value.graph;
            } else if (cell_value_form(c) == VALUE_PICTURE) {
                const CellPicture* p = c->value.picture;
                value << "picture " << (p && p->file ? p->file : "-") << " " << (p ? p->width : 0) << "x"
                      << (p ? p->height : 0);
            } else {
                char text[256];
                value << copy_cell_text(c, text, sizeof text);
            }
            value << " " << attributes_text(c);
            cells[key.str()] = value.str();
        }
    }
    // The format-only cells under spill-over are the sheet's as much as
    // those in the hash.
    int slot = 0;
    while (const CellRecord* c = next_covered_format_cell(book, &slot, nullptr)) {
        std::ostringstream key, value;
        key << c->sheet << ":" << c->row << ":" << c->column;
        value << cell_kind(c) << "/" << static_cast<int>(cell_format(c)) << "/ " << attributes_text(c);
        cells[key.str()] = value.str();
    }
    std::ostringstream out;
    out << "sheets " << wb->sheet_count << "\n";
    for (int s = 1; s <= wb->sheet_count; ++s) {
        out << "sheet " << s << " " << (wb->sheets[s - 1].name ? wb->sheets[s - 1].name : "-") << ":";
        for (int i = 1; i <= 30; ++i)
            out << " " << stored_row_height(book, s, i) << "/" << row_page_break(book, s, i) << "/"
                << stored_column_width(book, s, i - 1) << "/" << column_page_break(book, s, i - 1);
        out << "\n";
    }
    for (auto& [k, v] : cells) out << k << " " << v << "\n";
    for (NamedRange* n = wb->named_ranges; n; n = n->next) {
        const char* text = range_text(book, n->range, 1);
        out << "name " << n->name << " " << (text ? text : "(no range)") << "\n";
    }
    out << "print " << std::string(wb->printer_settings.print_area, strnlen(wb->printer_settings.print_area, 128))
        << "\n";
    for (int l = 0; l < RANGE_ATTRIBUTE_LISTS; ++l)
        for (RangeAttributes* a = wb->range_attributes[l].head; a; a = a->next) {
            out << "attr " << l << " " << range_sheet1(a->range) << ":" << a->range.row1 << ".." << a->range.row2 << ":"
                << a->range.col1 << ".." << a->range.col2 << ":" << range_sheet2(a->range) << std::hex;
            for (uint8_t byte : a->payload) out << " " << static_cast<int>(byte);
            out << std::dec << "\n";
        }
    for (const CellNote* n = wb->notes; n; n = n->next)
        out << "note " << n->sheet << ":" << n->row << ":" << n->column << " " << n->flag << " "
            << (n->text ? n->text : "") << "\n";
    out << "defaults";
    for (int32_t value : wb->default_attributes) out << " " << value;
    out << "\nunprotected " << wb->unprotected_box_set;
    if (wb->unprotected_box_set)
        out << " " << range_sheet1(wb->unprotected_range) << ":" << wb->unprotected_range.row1 << ".."
            << wb->unprotected_range.row2 << ":" << wb->unprotected_range.col1 << ".." << wb->unprotected_range.col2
            << ":" << range_sheet2(wb->unprotected_range);
    out << "\n";
    for (int g = 1; g <= MAX_GRAPHS; ++g) {
        const GraphDescription* d = graph_by_number(book, g);
        if (!d) continue;
        for (int set = 0; set < GRAPH_DATASETS; ++set)
            for (int which = DATASET_X_RANGE; which <= DATASET_ANNOTATION_RANGE; ++which)
                if (const char* text = d->dataset_text[which][set]; text && text[0])
                    out << "graph " << g << " set " << set << " range " << which << " " << text << "\n";
    }
    for (const Overlay* o = wb->overlays; o; o = o->next)
        out << "overlay " << o->id << " kind " << o->kind << " sheet " << o->sheet << " flags " << o->flags << " at "
            << o->row1 << "/" << o->col1 << "+" << o->x1 << "," << o->y1 << " " << o->row2 << "/" << o->col2 << "+"
            << o->x2 << "," << o->y2 << "\n";
    return out.str();
}
