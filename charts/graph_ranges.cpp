#include "charts/graph_ranges.h"

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "charts/graph_desc.h"
#include "charts/graph_slots.h"
#include "model/cell.h"
#include "model/qlalloc.h"
#include "model/undo.h"
#include "model/view_services.h"
#include "model/wb_options.h"

namespace {

int clamp(long value, long low, long high) { return static_cast<int>(value < low ? low : value > high ? high : value); }

bool inside(int low, int value, int high) { return value >= low && value <= high; }

void shift_corner(const RangeRef& block, uint16_t* sheet_word, int32_t* row, uint16_t* column, int ds, int dr,
                  int dc) {
    const int sheet = *sheet_word & RANGE_SHEET_MASK;
    if (!inside(range_sheet1(block), sheet, range_sheet2(block)) || !inside(block.row1, *row, block.row2) ||
        !inside(block.col1, *column, block.col2))
        return;
    const int new_sheet = clamp(static_cast<long>(sheet) + ds, 1, MAX_SHEETS);
    *sheet_word = static_cast<uint16_t>((*sheet_word & ~RANGE_SHEET_MASK) | new_sheet);
    *row = clamp(static_cast<long>(*row) + dr, 1, MAX_ROWS);
    *column = static_cast<uint16_t>(clamp(static_cast<long>(*column) + dc, 0, MAX_COLUMNS - 1));
}

// The description of graph n when it follows the workbook's cells: a
// workbook graph, or a scratch graph made for this workbook.
GraphDescription* graph_of_workbook(int workbook, int n) {
    GraphDescription* d = graph_by_number(workbook, n);
    if (n < 0 && d && d->workbook != workbook) return nullptr;
    return d;
}

template <typename Visit>
void visit_range_texts(int workbook, Visit visit) {
    for (int n = 1; n <= MAX_GRAPHS; ++n)
        for (int graph : {n, -n}) {
            if (graph < -SESSION_GRAPHS) continue;
            GraphDescription* d = graph_of_workbook(workbook, graph);
            if (!d) continue;
            for (int dataset = 0; dataset < GRAPH_DATASETS; ++dataset) {
                if (dataset_is_blank(d, dataset)) continue;
                for (int which = DATASET_X_RANGE; which <= DATASET_ANNOTATION_RANGE; ++which)
                    visit(graph, dataset, which, d->dataset_text[which][dataset]);
            }
        }
}

void replace_text(char*& text, const char* with) {
    char* copy = QLstrdup(with);
    QLfree(text);
    text = copy;
}

}  // namespace

struct GraphRangeUndoMemo {
    // A text as it was before the step and as the step left it; whether it
    // still read so when the step's undo began. A text that names its sheets
    // has its range noted too, by sheet number, read as the sheets stood
    // then: a sheet renamed since the step rewrites such a text, which still
    // names the same cells, and a text put back that named a sheet renamed
    // since is written with the sheet's name of now.
    struct Text {
        int graph, dataset, which;
        std::string before, after;
        bool as_left;
        bool before_named, after_named;
        RangeRef before_range, after_range;
    };
    std::vector<Text> texts;
};

namespace {

// Rewrites a range text of graph n of the workbook (with null: leaves it as
// it is); while the workbook's newest undo step saves what its operation
// changes, the text as it was goes to the step, with before_range, the
// range it named before the operation moved anything when it names its
// sheets (null when it does not). A text the operation leaves as it is goes
// there too: the reverse operation may move it.
void rewrite_range_text(int workbook, int graph, int dataset, int which, char*& text, const char* with,
                        const RangeRef* before_range) {
    const std::string before = text ? text : "";
    if (with && before != with) replace_text(text, with);
    if (!with) with = before.c_str();
    const Workbook* book = workbook_by_number(workbook);
    UndoRecord* step = book && book->undo_recording ? newest_undo_step(workbook) : nullptr;
    if (!step) return;
    if (!step->graph_memo) step->graph_memo = new GraphRangeUndoMemo;
    RangeRef after_range{};
    const bool after_named = parse_range_naming_sheets(workbook, with, &after_range) != 0;
    for (GraphRangeUndoMemo::Text& kept : step->graph_memo->texts)
        if (kept.graph == graph && kept.dataset == dataset && kept.which == which) {
            kept.after = with;
            kept.after_named = after_named;
            kept.after_range = after_range;
            return;
        }
    step->graph_memo->texts.push_back({graph, dataset, which, before, with, false, before_range != nullptr,
                                       after_named, before_range ? *before_range : RangeRef{}, after_range});
}

// The workbook whose range texts are held for a sheet insert or delete; 0
// when none.
int g_held_workbook = 0;

}  // namespace

int graph_current_sheet(int workbook) { return active_view_sheet(workbook); }

int graph_reads_shown_sheet(int workbook, int graph) {
    const GraphDescription* d = graph_of_workbook(workbook, graph);
    if (!d) return 0;
    for (int dataset = 0; dataset < GRAPH_DATASETS; ++dataset) {
        if (dataset_is_blank(d, dataset)) continue;
        for (int which = DATASET_X_RANGE; which <= DATASET_ANNOTATION_RANGE; ++which) {
            const char* text = d->dataset_text[which][dataset];
            if (!text || !text[0]) continue;
            // Read as from two different sheets, a text with a sheet part
            // (or a range name) names the same cells both times.
            RangeRef one{}, two{};
            const int first = parse_range(workbook, text, 1, &one), second = parse_range(workbook, text, 2, &two);
            if (first != second || (first && !ranges_equal(one, two))) return 1;
        }
    }
    return 0;
}

int shift_range_ref(RangeRef block, int sheet_offset, int row_offset, int column_offset, RangeRef* range) {
    shift_corner(block, &range->sheet1, &range->row1, &range->col1, sheet_offset, row_offset, column_offset);
    shift_corner(block, &range->sheet2, &range->row2, &range->col2, sheet_offset, row_offset, column_offset);
    return normalize_range(range);
}

void shift_graph_ranges(int workbook, int graph, int current_sheet, GraphDescription* description, RangeRef block,
                        int sheet_offset, int row_offset, int column_offset) {
    for (int dataset = 0; dataset < GRAPH_DATASETS; ++dataset) {
        if (dataset_is_blank(description, dataset)) continue;
        for (int which = DATASET_X_RANGE; which <= DATASET_ANNOTATION_RANGE; ++which) {
            char*& text = description->dataset_text[which][dataset];
            RangeRef range{};
            if (!text || !text[0] || !parse_range(workbook, text, current_sheet, &range)) continue;
            RangeRef named{};
            const bool names_sheets = parse_range_naming_sheets(workbook, text, &named) != 0;
            shift_range_ref(block, sheet_offset, row_offset, column_offset, &range);
            if (const char* canonical = range_text(workbook, range, 0))
                rewrite_range_text(workbook, graph, dataset, which, text, canonical, names_sheets ? &named : nullptr);
        }
    }
}

void shift_all_graph_ranges(int workbook, RangeRef block, int sheet_offset, int row_offset, int column_offset) {
    if (workbook == g_held_workbook) return;
    const int sheet = graph_current_sheet(workbook);
    for (int n = 1; n <= MAX_GRAPHS; ++n) {
        if (GraphDescription* d = graph_by_number(workbook, n))
            shift_graph_ranges(workbook, n, sheet, d, block, sheet_offset, row_offset, column_offset);
        // A scratch graph follows the cells of its own workbook only.
        if (n <= SESSION_GRAPHS)
            if (GraphDescription* d = graph_by_number(workbook, -n); d && d->workbook == workbook)
                shift_graph_ranges(workbook, -n, sheet, d, block, sheet_offset, row_offset, column_offset);
    }
}

std::vector<NotedGraphRange> note_graph_ranges_naming_sheet(int workbook, int sheet) {
    std::vector<NotedGraphRange> noted;
    const int current = graph_current_sheet(workbook);
    visit_range_texts(workbook, [&](int graph, int dataset, int which, const char* text) {
        RangeRef range{};
        if (!text || !text[0] || !parse_range(workbook, text, current, &range)) return;
        if (range_sheet1(range) <= sheet && sheet <= range_sheet2(range))
            noted.push_back({graph, dataset, which, range});
    });
    return noted;
}

void rewrite_noted_graph_ranges(int workbook, const std::vector<NotedGraphRange>& noted) {
    const int current = graph_current_sheet(workbook);
    for (const NotedGraphRange& note : noted) {
        GraphDescription* d = graph_of_workbook(workbook, note.graph);
        if (!d) continue;
        char*& text = d->dataset_text[note.which][note.dataset];
        // A text without a sheet part, or naming another sheet, reads as
        // before; one that named the sheet by its old name does not.
        RangeRef now{};
        if (text && parse_range(workbook, text, current, &now) && ranges_equal(now, note.range)) continue;
        if (const char* canonical = range_text(workbook, note.range, 0)) replace_text(text, canonical);
    }
}

HeldGraphRanges::HeldGraphRanges(int workbook) : workbook_(workbook), previous_(g_held_workbook) {
    const int current = graph_current_sheet(workbook);
    visit_range_texts(workbook, [&](int graph, int dataset, int which, const char* text) {
        RangeRef range{};
        if (text && text[0] && parse_range(workbook, text, current, &range)) {
            RangeRef named{};
            noted_.push_back({graph, dataset, which, range, parse_range_naming_sheets(workbook, text, &named) != 0});
        }
    });
    g_held_workbook = workbook;
}

HeldGraphRanges::~HeldGraphRanges() {
    if (!released_) g_held_workbook = previous_;
}

void HeldGraphRanges::release(RangeRef block, int sheet_offset, int first_deleted, int deleted_count) {
    if (released_) return;
    released_ = true;
    g_held_workbook = previous_;
    const int current = graph_current_sheet(workbook_);
    const auto deleted = [&](int sheet) {
        return deleted_count > 0 && sheet >= first_deleted && sheet < first_deleted + deleted_count;
    };
    for (const NotedGraphRange& note : noted_) {
        GraphDescription* d = graph_of_workbook(workbook_, note.graph);
        if (!d) continue;
        char*& text = d->dataset_text[note.which][note.dataset];
        const char* canonical = nullptr;
        if (!deleted(range_sheet1(note.range)) && !deleted(range_sheet2(note.range))) {
            RangeRef range = note.range;
            shift_range_ref(block, sheet_offset, 0, 0, &range);
            RangeRef now{};
            if (!text || !parse_range(workbook_, text, current, &now) || !ranges_equal(now, range))
                canonical = range_text(workbook_, range, 0);
        }
        rewrite_range_text(workbook_, note.graph, note.dataset, note.which, text, canonical,
                           note.names_sheets ? &note.range : nullptr);
    }
    // The recalculation of the move drew nothing meanwhile; a workbook that
    // recalculates by hand redraws its graphs when asked.
    const Workbook* book = workbook_by_number(workbook_);
    if (!book || book->recalc_mode == RECALC_MANUAL) return;
    for (int n = 1; n <= MAX_GRAPHS; ++n)
        for (int graph : {n, -n}) {
            if (graph < -SESSION_GRAPHS) continue;
            const GraphDescription* d = graph_of_workbook(workbook_, graph);
            if (d && d->live_redraw) redraw_graph(workbook_, graph);
        }
}

int graph_ranges_held(int workbook) { return workbook != 0 && workbook == g_held_workbook ? 1 : 0; }

void free_graph_range_undo_memo(GraphRangeUndoMemo* memo) { delete memo; }

void note_graph_ranges_as_left(int workbook, GraphRangeUndoMemo* memo) {
    if (!memo) return;
    for (GraphRangeUndoMemo::Text& kept : memo->texts) {
        const GraphDescription* d = graph_of_workbook(workbook, kept.graph);
        const char* text = d ? d->dataset_text[kept.which][kept.dataset] : nullptr;
        // A text the step left naming its sheets still holds it when it
        // names the same cells, though a rename has written it anew.
        RangeRef now{};
        kept.as_left = d && (kept.after == (text ? text : "") ||
                             (kept.after_named && parse_range_naming_sheets(workbook, text, &now) &&
                              std::memcmp(&now, &kept.after_range, sizeof now) == 0));
    }
}

void put_back_graph_ranges(int workbook, GraphRangeUndoMemo* memo) {
    if (!memo) return;
    // The newest first, for a text the step rewrote more than once.
    for (auto kept = memo->texts.rbegin(); kept != memo->texts.rend(); ++kept) {
        if (!kept->as_left) continue;
        GraphDescription* d = graph_of_workbook(workbook, kept->graph);
        if (!d) continue;
        // A text that named a sheet renamed since no longer reads as it did:
        // its range is written with the names the sheets have now, as the
        // rename wrote the graphs' texts.
        const char* text = kept->before.c_str();
        RangeRef now{};
        if (kept->before_named && (!parse_range_naming_sheets(workbook, text, &now) ||
                                   std::memcmp(&now, &kept->before_range, sizeof now) != 0))
            if (const char* canonical = range_text(workbook, kept->before_range, 0)) text = canonical;
        replace_text(d->dataset_text[kept->which][kept->dataset], text);
        kept->as_left = false;
    }
}

namespace {

// The range a text reads as when it names the sheet in a sheet part.
bool range_naming_sheet(int workbook, int current, int sheet, const char* text, RangeRef* range) {
    return text && text[0] && parse_range(workbook, text, current, range) && range_sheet1(*range) <= sheet &&
           sheet <= range_sheet2(*range);
}

struct HeldNoting {
    int workbook, current, sheet;
    std::vector<NotedHeldRange>* noted;
};

struct HeldRewriting {
    int workbook, current;
    const std::vector<NotedHeldRange>* noted;
    size_t next;
    std::string answer;
};

}  // namespace

std::vector<NotedHeldRange> note_held_ranges_naming_sheet(int workbook, int sheet) {
    std::vector<NotedHeldRange> noted;
    HeldNoting noting{workbook, graph_current_sheet(workbook), sheet, &noted};
    edit_held_range_texts(
        workbook,
        [](const char* text, void* context) -> const char* {
            auto* n = static_cast<HeldNoting*>(context);
            NotedHeldRange note{text ? text : "", 0, RangeRef{}};
            note.names_sheet = range_naming_sheet(n->workbook, n->current, n->sheet, text, &note.range);
            n->noted->push_back(note);
            return nullptr;
        },
        &noting);
    return noted;
}

void rewrite_noted_held_ranges(int workbook, const std::vector<NotedHeldRange>& noted) {
    bool any = false;
    for (const NotedHeldRange& note : noted) any = any || note.names_sheet;
    if (!any) return;
    HeldRewriting rewriting{workbook, graph_current_sheet(workbook), &noted, 0, std::string()};
    edit_held_range_texts(
        workbook,
        [](const char* text, void* context) -> const char* {
            auto* r = static_cast<HeldRewriting*>(context);
            if (r->next >= r->noted->size()) return nullptr;
            const NotedHeldRange& note = (*r->noted)[r->next++];
            // Texts are met in the order they were noted; one that is not
            // the text noted is left alone.
            if (!note.names_sheet || note.text != (text ? text : "")) return nullptr;
            RangeRef now{};
            if (text && parse_range(r->workbook, text, r->current, &now) && ranges_equal(now, note.range))
                return nullptr;
            const char* canonical = range_text(r->workbook, note.range, 0);
            if (!canonical) return nullptr;
            r->answer = canonical;
            return r->answer.c_str();
        },
        &rewriting);
}

namespace {

// What was told of one graph's refused ranges, and for which texts.
struct ToldRanges {
    const GraphDescription* description = nullptr;
    std::string texts;
    std::set<std::string> told;
};

std::map<std::pair<int, int>, ToldRanges> g_told;
// The graph being drawn (workbook 0: none) and whether a range of it was
// refused in this drawing.
int g_drawing_workbook = 0, g_drawing_graph = 0;
bool g_refused = false;

std::string range_texts_of(const GraphDescription* d) {
    std::string texts = std::to_string(d->kind);
    for (int dataset = 0; dataset < GRAPH_DATASETS; ++dataset)
        for (int which = DATASET_X_RANGE; which <= DATASET_ANNOTATION_RANGE; ++which) {
            texts += '\x1f';
            if (const char* text = d->dataset_text[which][dataset]) texts += text;
        }
    return texts;
}

}  // namespace

void begin_graph_range_reports(int workbook, int graph) {
    g_drawing_workbook = workbook;
    g_drawing_graph = graph;
    g_refused = false;
}

int graph_range_report_due(int message, const char* context) {
    if (!g_drawing_workbook) return 1;
    g_refused = true;
    const GraphDescription* d = graph_by_number(g_drawing_workbook, g_drawing_graph);
    if (!d) return 1;
    ToldRanges& told = g_told[{g_drawing_workbook, g_drawing_graph}];
    std::string texts = range_texts_of(d);
    if (told.description != d || told.texts != texts) {
        told.description = d;
        told.texts = std::move(texts);
        told.told.clear();
    }
    return told.told.insert(std::to_string(message) + '\x1f' + (context ? context : "")).second ? 1 : 0;
}

void end_graph_range_reports() {
    if (g_drawing_workbook && !g_refused) g_told.erase({g_drawing_workbook, g_drawing_graph});
    g_drawing_workbook = g_drawing_graph = 0;
    g_refused = false;
}
