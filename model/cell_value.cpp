/*
 * Puts content into sheet cells, reads it back as values or text, and keeps the notes of a
 * workbook. The setters share one path: begin_setter checks the position and gathers the
 * attributes and the old record, that record is reused or replaced, the new content is stored, and
 * the attributes are packed before the cell is inserted or repainted. A record's form tells which
 * part of its value word is live and what it owns, so the two must change together. Formula values
 * are brought up to date on reading, through computed_cell. Notes live apart from the records, in
 * one linked list per workbook.
 */
#include "model/cell_value.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "formula/expr_eval.h"
#include "formula/expr_parser.h"
#include "formula/expr_util.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/cell_prop.h"
#include "model/qlalloc.h"
#include "model/qlstring.h"
#include "model/range_util.h"
#include "model/view_services.h"

namespace {

// The recalculation flags of a formula cell (the spill-over bits are kept).
constexpr uint8_t RECALC_FLAGS = CELL_DIRTY | CELL_VISITED | CELL_EVALUATING | CELL_VALUE_CHANGED | CELL_CIRCULAR |
                                 CELL_CONSTRAINT_VIOLATED;

// Sheets and rows count from 1, columns from 0: column 0 is valid and MAX_COLUMNS is not, while
// row MAX_ROWS is still inside.
bool position_in_limits(int sheet, int row, int column) {
    return sheet >= 1 && sheet <= MAX_SHEETS && row >= 1 && row <= MAX_ROWS && column >= 0 && column < MAX_COLUMNS;
}

// These three kinds can turn into one another in place, since constant_record takes new records
// for all of them from the same pool. Dependent formulas, objects and aliases are refused here.
bool reusable_constant(const CellRecord* record) {
    if (!record) return false;
    int kind = cell_kind(record);
    return kind == CELL_NUMBER || kind == CELL_TEXT || kind == CELL_CONSTANT_FORMULA;
}

// Frees what the value word owns (a heap string or a picture) and clears it.
void free_value_word(CellRecord* record) {
    // The form has to be read before the word is wiped, because it alone tells whether the word
    // holds a pointer to free.
    int form = cell_value_form(record);
    if (form == VALUE_HEAP_STRING) QLfree(record->value.text);
    else if (form == VALUE_PICTURE) free_cell_picture(record->value.picture);
    memset(&record->value, 0, sizeof record->value);
    // The kind stays and the form becomes VALUE_NONE, so a second call on the same record frees
    // nothing.
    set_cell_type(record, cell_kind(record), VALUE_NONE);
}

// Frees the record's compiled formula, wherever it lives, and clears the pointer.
void free_record_formula(CellRecord* record) {
    if (cell_has_extension(record)) {
        free_compiled_formula(record->extension->formula);
        record->extension->formula = nullptr;
    } else {
        free_compiled_formula(record->formula);
        record->formula = nullptr;
    }
}


// Hands the formula over to the record, in the same place where free_record_formula looks for it.
// A formula already hanging there is not freed, so it must have been cleared first.
void hang_formula(CellRecord* record, CompiledFormula* formula) {
    if (cell_has_extension(record)) record->extension->formula = formula;
    else record->formula = formula;
}

// Prepares an existing record of kind 2, 3 or 5 for new content: its aliases
// dropped, its heap string and compiled formula freed, its recalculation
// flags cleared.
void clear_reused_record(int workbook, CellRecord* record) {
    drop_spill_aliases(workbook, record);
    free_value_word(record);
    free_record_formula(record);
    record->flags &= static_cast<uint8_t>(~RECALC_FLAGS);
}

// Steps 1-3 of every setter: the position checked, the workbook marked
// modified, the attributes to apply and the record at the position found.
// False (nothing changed) for a position outside the limits or no workbook.
bool begin_setter(int workbook, int sheet, int row, int column, const CellAttributes* given,
                  CellAttributes* attributes, CellRecord** record) {
    // Both checks come before the first change, so a refused call leaves the workbook's modified
    // mark and the caller's output variables untouched.
    Workbook* book = workbook_by_number(workbook);
    if (!book || !position_in_limits(sheet, row, column)) return false;
    book->modified = 1;
    *attributes = CellAttributes{};
    // With attributes given, the cell is only looked up. Without them, the cell's present
    // attributes are read along with the record, so that new content keeps the old formatting. The
    // record may come back null for an empty position.
    if (given) {
        *attributes = *given;
        *record = find_cell(workbook, sheet, row, column);
    } else {
        *record = cell_attributes(workbook, sheet, row, column, attributes);
    }
    return true;
}

// Deletes the old record (if any) and takes a new one from the pool, placed
// at the position but not yet inserted.
CellRecord* replace_record(int workbook, CellRecord* old, CellPool* pool, int sheet, int row, int column) {
    // The kind has to be noted now, as old must not be read once delete_cell has run.
    bool alias = old && cell_kind(old) == CELL_ALIAS;
    delete_cell(workbook, old);
    // Dropping an alias puts back the format-only cell it covered, whose
    // attributes the setter has already taken.
    if (alias) delete_cell(workbook, find_cell(workbook, sheet, row, column));
    CellRecord* record = alloc_cell_record(pool);
    record->sheet = static_cast<uint32_t>(sheet);
    record->row = static_cast<uint32_t>(row);
    record->column = static_cast<uint32_t>(column);
    return record;
}

// Steps 6-8: attributes packed, the record inserted (new) or repainted and
// laid out again (reused).
void finish_setter(int workbook, CellRecord* record, bool reused, const CellAttributes* attributes) {
    // The callers have stored the value by now; with the attributes packed as well, repainting,
    // layout and insertion all work on the finished record.
    pack_cell_attributes(workbook, record, attributes, ATTR_ALL);
    // A reused record never left its place in the sheet, so it must not be inserted a second time.
    if (reused) {
        repaint_cell(workbook, record->sheet, record->row, record->column);
        layout_cell_spill(workbook, record);
        workbook_by_number(workbook)->modified = 1;
    } else {
        insert_cell(workbook, record);
    }
}

// A record of kind 2, 3 or 5 for constant content: the one at the position
// when it can be reused (reused set), else a new one of the kind in the
// constant pool.
CellRecord* constant_record(int workbook, CellRecord* old, int kind, int sheet, int row, int column, bool* reused) {
    *reused = reusable_constant(old);
    // After this call old is either the returned record or deleted, so callers go on with the
    // result only. The value word comes back empty, ready to be filled without freeing anything.
    CellRecord* record;
    if (*reused) {
        record = old;
        clear_reused_record(workbook, record);
    } else {
        record = replace_record(workbook, old, &workbook_by_number(workbook)->constant_pool, sheet, row, column);
    }
    set_cell_type(record, kind, VALUE_NONE);
    return record;
}

// Stores up to 8 bytes of text inline; an 8-byte text has no terminator.
void store_inline_text(CellRecord* record, const char* text, int form) {
    // The zero fill ends any shorter text: "abc" takes 3 bytes followed by zeros, while 8
    // characters fill the field completely. Readers must therefore bound the length by
    // CELL_INLINE_TEXT_MAX. Longer text is cut there.
    size_t length = strnlen(text, CELL_INLINE_TEXT_MAX);
    memset(record->value.inline_text, 0, sizeof record->value.inline_text);
    memcpy(record->value.inline_text, text, length);
    set_cell_type(record, cell_kind(record), form);
}

// Stores a text, inline when it has at most 8 bytes, else as a heap copy of
// at most CELL_TEXT_MAX bytes.
void store_text(CellRecord* record, const char* text) {
    // Overwrites the value word without freeing it, so the caller must have emptied it. An
    // 8-character text still goes inline; one of 9 characters takes a heap block of 10 bytes,
    // including the terminator.
    size_t length = strnlen(text, CELL_TEXT_MAX);
    if (length <= CELL_INLINE_TEXT_MAX) {
        store_inline_text(record, text, VALUE_INLINE_STRING);
        return;
    }
    char* copy = static_cast<char*>(QLmalloc(length + 1));
    memcpy(copy, text, length);
    copy[length] = '\0';
    record->value.text = copy;
    set_cell_type(record, cell_kind(record), VALUE_HEAP_STRING);
}

// Copies text into the work buffer, at most CELL_TEXT_MAX bytes, decoding
// backslash escapes when asked.
void fill_work_buffer(char* buffer, const char* text, bool decode) {
    // A null text counts as empty. The buffer must hold CELL_TEXT_BUFFER_SIZE bytes, as that is
    // the limit given to the decoder.
    if (!text) text = "";
    if (decode) {
        unescape_c_string(buffer, text, CELL_TEXT_BUFFER_SIZE);
    } else {
        size_t length = strnlen(text, CELL_TEXT_MAX);
        memcpy(buffer, text, length);
        buffer[length] = '\0';
    }
}

// Tells whether a compiled formula is nothing but a number, so that it can be kept as a number
// cell. Hexadecimal notation, a constraint, a reference list or a comment rules this out, because
// a number record has no place for them and they would be lost. The root index is checked before
// it is used on the node array.
bool is_lone_number(const CompiledFormula& formula) {
    if (formula.root < 0 || formula.root >= formula.node_count || !formula.nodes) return false;
    const FormulaNode& root = formula.nodes[formula.root];
    return root.kind == NUMBER && !(root.flags & NODE_HEXADECIMAL) && formula.constraint_root == -1 &&
           formula.reference_list_head == -1 && !formula.comment;
}

}  // namespace

// ---------------------------------------------------------------------------
// Setters

int set_cell_number(int workbook, int sheet, int row, int column, double number, const CellAttributes* attributes) {
    // An infinity or a NaN is no number a cell can show or a file keep.
    if (!std::isfinite(number)) return 0;
    // A refused number has returned before begin_setter, so neither the cell nor the modified mark
    // has changed.
    CellAttributes attrs;
    CellRecord* old;
    if (!begin_setter(workbook, sheet, row, column, attributes, &attrs, &old)) return 0;
    bool reused;
    CellRecord* record = constant_record(workbook, old, CELL_NUMBER, sheet, row, column, &reused);
    record->value.number = number;
    set_cell_type(record, CELL_NUMBER, VALUE_NUMBER);
    finish_setter(workbook, record, reused, &attrs);
    return 1;
}

// Backslash escapes are decoded unless the workbook has raw_text set, in which case the
// backslashes are stored as typed.
int set_cell_text(int workbook, int sheet, int row, int column, const char* text, const CellAttributes* attributes) {
    CellAttributes attrs;
    CellRecord* old;
    if (!begin_setter(workbook, sheet, row, column, attributes, &attrs, &old)) return 0;
    bool reused;
    CellRecord* record = constant_record(workbook, old, CELL_TEXT, sheet, row, column, &reused);
    char buffer[CELL_TEXT_BUFFER_SIZE];
    // The text is read only after constant_record has freed the old content, so it must come from
    // storage that the cell does not own.
    fill_work_buffer(buffer, text, !workbook_by_number(workbook)->raw_text);
    store_text(record, buffer);
    finish_setter(workbook, record, reused, &attrs);
    return 1;
}

// Differs from set_cell_text in two ways: escapes are decoded whatever raw_text says, and the text
// is kept inline at any length, which limits the repeated pattern to 8 bytes. The kind is still
// CELL_TEXT; the form VALUE_REPEAT_TEXT sets it apart.
int set_repeat_text_cell(int workbook, int sheet, int row, int column, const char* text,
                         const CellAttributes* attributes) {
    CellAttributes attrs;
    CellRecord* old;
    if (!begin_setter(workbook, sheet, row, column, attributes, &attrs, &old)) return 0;
    bool reused;
    CellRecord* record = constant_record(workbook, old, CELL_TEXT, sheet, row, column, &reused);
    char buffer[CELL_TEXT_BUFFER_SIZE];
    fill_work_buffer(buffer, text, true);
    store_inline_text(record, buffer, VALUE_REPEAT_TEXT);
    finish_setter(workbook, record, reused, &attrs);
    return 1;
}

// Objects are never reused in place: even a chart put over a chart gets a new record from the
// object pool, so the setter always ends with an insertion.
int set_chart_cell(int workbook, int sheet, int row, int column, int graph, const CellAttributes* attributes) {
    CellAttributes attrs;
    CellRecord* old;
    if (!begin_setter(workbook, sheet, row, column, attributes, &attrs, &old)) return 0;
    CellRecord* record =
        replace_record(workbook, old, &workbook_by_number(workbook)->object_pool, sheet, row, column);
    record->value.graph = graph;
    set_cell_type(record, CELL_OBJECT, VALUE_CHART);
    finish_setter(workbook, record, false, &attrs);
    return 1;
}

// On success the record takes over the picture itself, not a copy, and free_value_word later frees
// it. When 0 is returned the picture was neither stored nor freed and stays with the caller.
int set_picture_cell(int workbook, int sheet, int row, int column, CellPicture* picture,
                     const CellAttributes* attributes) {
    CellAttributes attrs;
    CellRecord* old;
    if (!begin_setter(workbook, sheet, row, column, attributes, &attrs, &old)) return 0;
    // The picture may be the one the old cell holds: it must not go with it.
    if (old && cell_value_form(old) == VALUE_PICTURE && old->value.picture == picture) {
        old->value.picture = nullptr;
        set_cell_type(old, cell_kind(old), VALUE_NONE);
    }
    CellRecord* record =
        replace_record(workbook, old, &workbook_by_number(workbook)->object_pool, sheet, row, column);
    record->value.picture = picture;
    set_cell_type(record, CELL_OBJECT, VALUE_PICTURE);
    finish_setter(workbook, record, false, &attrs);
    return 1;
}

// Compiles the text and stores it in one of three ways. A lone 12 becomes a number cell, 1+2 a
// constant formula computed at once, and a formula with references or built-in calls a dependent
// cell that waits for a pass or a read, unless a known value comes with it. Text that does not
// compile returns 0 and also removes the cell that was there.
int set_cell_formula(int workbook, int sheet, int row, int column, int parse_sheet, const char* text,
                     const CellAttributes* attributes, const CellValue* known_value) {
    CellAttributes attrs;
    CellRecord* old;
    if (!begin_setter(workbook, sheet, row, column, attributes, &attrs, &old)) return 0;
    Workbook* book = workbook_by_number(workbook);

    // The old formula goes whatever the new content is; the attributes were
    // read above and are packed again below.
    if (old && cell_kind(old) != CELL_ALIAS) {
        // The extension is dropped first, so that from here on the formula pointer is the one in
        // the record itself.
        drop_attribute_extension(old);
        free_compiled_formula(old->formula);
        // clear_reused_record frees whatever formula the record still holds, so the pointer is
        // cleared to keep this one from being freed twice.
        old->formula = nullptr;
    }

    CompiledFormula compiled;
    if (!compile_formula(workbook, text ? text : "", parse_sheet, &compiled)) {
        // The old formula is already gone, so the cell is removed rather than left behind without
        // its content.
        delete_cell(workbook, old);
        return 0;
    }

    bool reused;
    CellRecord* record;
    if (is_lone_number(compiled)) {
        // The number is copied out first because clearing the compiled formula gives up the nodes
        // it is stored in.
        double number = compiled.nodes[compiled.root].payload.number;
        clear_compiled_formula(&compiled);
        record = constant_record(workbook, old, CELL_NUMBER, sheet, row, column, &reused);
        record->value.number = number;
        set_cell_type(record, CELL_NUMBER, VALUE_NUMBER);
        finish_setter(workbook, record, reused, &attrs);
        return 1;
    }

    // A built-in call makes the formula dependent even when all its arguments are constants, so
    // only pure arithmetic on constants takes the other branch.
    bool dependent = formula_has_references(compiled.nodes, compiled.node_count) ||
                     formula_has_builtin_calls(compiled.nodes, compiled.node_count);
    if (dependent) {
        // Dependent formulas have a pool of their own, so only a record that is already
        // CELL_FORMULA can be reused. Changing a constant into a dependent formula, or back,
        // always takes a new record.
        reused = old && cell_kind(old) == CELL_FORMULA;
        if (reused) {
            record = old;
            clear_reused_record(workbook, record);
        } else {
            record = replace_record(workbook, old, &book->formula_pool, sheet, row, column);
        }
        set_cell_type(record, CELL_FORMULA, VALUE_NONE);
    } else {
        record = constant_record(workbook, old, CELL_CONSTANT_FORMULA, sheet, row, column, &reused);
    }

    // The structure is copied as it stands, so the heap header now owns the nodes that compiled
    // points to. The local must not be cleared after this.
    CompiledFormula* header = static_cast<CompiledFormula*>(QLmalloc(sizeof(CompiledFormula)));
    *header = compiled;
    header->generation = static_cast<uint32_t>(book->generation);
    hang_formula(record, header);
    pack_cell_attributes(workbook, record, &attrs, ATTR_ALL);

    // CELL_VISITED is what computed_cell tests: with it a known value is returned as it is, while
    // a record marked only CELL_DIRTY is evaluated on its first read.
    if (dependent) {
        if (known_value && !(known_value->form == VALUE_NUMBER && !std::isfinite(known_value->number))) {
            // The value read from a file counts as current until the next
            // recalculation pass (a number that is not finite is computed
            // again, as the evaluator never gives one).
            store_cell_value(record, known_value);
            record->flags |= CELL_VISITED | CELL_VALUE_CHANGED;
        } else {
            // Nothing computed it yet: the next pass or read computes it.
            record->flags |= CELL_DIRTY;
        }
    }

    // These are the closing steps of finish_setter, without the packing, which was done above
    // before the value was stored.
    if (reused) {
        repaint_cell(workbook, sheet, row, column);
        layout_cell_spill(workbook, record);
        book->modified = 1;
    } else {
        insert_cell(workbook, record);
    }

    // Nothing a constant formula uses can change, so it is computed here. computed_cell does not
    // evaluate this kind, which makes this call the one that gives such a cell its value.
    if (!dependent) evaluate_formula_cell(workbook, record);
    return 1;
}

// ---------------------------------------------------------------------------
// Pictures

void free_cell_picture(CellPicture* picture) {
    // Frees the image, the file name and the structure, in that order, since the first two are
    // reached through the structure. A null picture is accepted.
    if (!picture) return;
    if (picture->pixmap) free_picture_image(picture);
    QLfree(picture->file);
    QLfree(picture);
}

// Returns a picture that the caller owns and that can be freed independently of the original; null
// gives null.
CellPicture* duplicate_cell_picture(const CellPicture* picture) {
    if (!picture) return nullptr;
    CellPicture* copy = static_cast<CellPicture*>(QLmalloc(sizeof(CellPicture)));
    *copy = *picture;
    copy->file = QLstrdup(picture->file);
    // The structure copy brought over the original's image handle. It is reset before the image is
    // copied, as otherwise freeing the copy could release the image the original still uses.
    copy->pixmap = 0;
    copy->display = nullptr;
    copy_picture_image(picture, copy);
    return copy;
}

// ---------------------------------------------------------------------------
// Values

CellRecord* computed_cell(int workbook, int sheet, int row, int column) {
    // Returns the record with an up-to-date value, or null for an empty position. Constants,
    // objects and formulas marked CELL_VISITED come back without evaluation. After an evaluation
    // the position is looked up again, so callers should use the returned pointer and not one they
    // fetched earlier.
    CellRecord* record = find_cell(workbook, sheet, row, column);
    if (!record || cell_kind(record) != CELL_FORMULA || (record->flags & CELL_VISITED)) return record;
    int held = hold_cell_pools(workbook, POOLS_ALL);
    update_formula_cell(workbook, record);
    release_cell_pools(workbook, held);
    // An evaluation may replace cells (a matrix result spilling over).
    return find_cell(workbook, sheet, row, column);
}

// Fills value from the up-to-date cell and returns its record, or null with an empty value when
// there is no cell. Ownership depends on the form: text is a new copy for the caller to free,
// while a picture still belongs to the cell. Forms not listed in the switch hand back the form
// alone.
CellRecord* get_cell_value(int workbook, int sheet, int row, int column, CellValue* value) {
    *value = CellValue{};
    CellRecord* record = computed_cell(workbook, sheet, row, column);
    if (!record) return nullptr;

    int form = cell_value_form(record);
    value->form = form;
    switch (form) {
    case VALUE_NUMBER:
        value->number = record->value.number;
        break;
    case VALUE_HEAP_STRING:
        value->text = QLstrdup(record->value.text);
        break;
    case VALUE_INLINE_STRING:
        // No terminator of its own when 8 long: the copy is cut at 8 bytes.
        value->form = VALUE_HEAP_STRING;
        // Inline text is reported as VALUE_HEAP_STRING, so callers meet one text form and free it
        // in one way.
        value->text = duplicate_inline_text(record->value.inline_text);
        break;
    case VALUE_CHART:
        value->graph = record->value.graph;
        break;
    case VALUE_PICTURE:
        value->picture = record->value.picture;
        break;
    case VALUE_ERROR:
        value->error.message = record->value.error.message;
        // The record keeps the origin as a code and the value carries it as a name;
        // store_cell_value converts it back.
        value->error.context = error_context_name(record->value.error.origin);
        break;
    default:
        break;
    }
    return record;
}

// Puts a value into a record while keeping its kind. Text is copied, so the caller still owns its
// own string, but a picture pointer is taken over as it is.
void store_cell_value(CellRecord* record, const CellValue* value) {
    // A picture or heap text handed back to the cell that owns it stays.
    if ((value->form == VALUE_PICTURE && cell_value_form(record) == VALUE_PICTURE &&
         record->value.picture == value->picture) ||
        (value->form == VALUE_HEAP_STRING && cell_value_form(record) == VALUE_HEAP_STRING &&
         record->value.text == value->text)) {
        return;
    }
    // This must stay below the early return: for a value that shares the cell's own text or
    // picture, it would free the very thing about to be stored.
    free_value_word(record);
    int kind = cell_kind(record);
    switch (value->form) {
    case VALUE_NUMBER:
        record->value.number = value->number;
        set_cell_type(record, kind, VALUE_NUMBER);
        break;
    case VALUE_HEAP_STRING:
        // The text may end up inline or on the heap depending on its length, so store_text sets
        // the form and not this switch.
        store_text(record, value->text ? value->text : "");
        break;
    case VALUE_CHART:
        record->value.graph = value->graph;
        set_cell_type(record, kind, VALUE_CHART);
        break;
    case VALUE_PICTURE:
        record->value.picture = value->picture;
        set_cell_type(record, kind, VALUE_PICTURE);
        break;
    case VALUE_ERROR:
        record->value.error.message = value->error.message;
        record->value.error.origin = error_context_code(value->error.context);
        set_cell_type(record, kind, VALUE_ERROR);
        break;
    default:
        // Forms without data need no more than the form itself, as the word was zeroed above.
        set_cell_type(record, kind, value->form);
        break;
    }
}

// Copies a text cell's content into out, always terminated, and cuts what does not fit: "abcdef"
// with an out_size of 4 gives "abc". Numbers, errors, objects and empty cells give an empty
// string. The cell is not recalculated here.
char* copy_cell_text(const CellRecord* record, char* out, size_t out_size) {
    if (!out || out_size == 0) return out;
    out[0] = '\0';
    const char* text = nullptr;
    size_t length = 0;
    switch (cell_value_form(record)) {
    case VALUE_HEAP_STRING:
        text = record->value.text ? record->value.text : "";
        length = strlen(text);
        break;
    case VALUE_INLINE_STRING:
    case VALUE_REPEAT_TEXT:
        text = record->value.inline_text;
        // Eight characters leave no terminator in the field, so the length is bounded and not
        // found with strlen.
        length = strnlen(text, CELL_INLINE_TEXT_MAX);
        break;
    default:
        return out;
    }
    if (length >= out_size) length = out_size - 1;
    memcpy(out, text, length);
    out[length] = '\0';
    return out;
}

// ---------------------------------------------------------------------------
// Cell reference text

int cell_reference_text(int workbook, int current_sheet, const FormulaCellOperand* cell, char* out,
                        size_t out_size) {
    // Writes the reference with its $ marks and returns 1. On failure it returns 0 and leaves out
    // empty, never holding half a reference, provided out has room for at least one byte.
    if (!out || out_size == 0) return 0;
    out[0] = '\0';
    if (!cell) return 0;
    // The sheet field also carries the three absolute flags, so the number has to be masked out
    // before it is compared.
    int sheet = cell->sheet & RANGE_SHEET_MASK;
    if (cell->row < 1 || cell->row > MAX_ROWS || cell->column >= MAX_COLUMNS || sheet < 1 || sheet > MAX_SHEETS)
        return 0;

    size_t length = 0;
    bool sheet_absolute = cell->sheet & RANGE_SHEET_ABS;
    // The sheet prefix is left out only for a relative reference to the current sheet; an absolute
    // sheet is always written, with its $ in front.
    if (sheet != current_sheet || sheet_absolute) {
        if (sheet_absolute) {
            if (out_size < 2) return 0;
            out[length++] = '$';
        }
        if (!sheet_prefix_text(workbook, sheet, out + length, out_size - length)) {
            out[0] = '\0';
            return 0;
        }
        length += strlen(out + length);
    }
    int written = snprintf(out + length, out_size - length, "%s%s%s%d", (cell->sheet & RANGE_COL_ABS) ? "$" : "",
                           column_letters(cell->column), (cell->sheet & RANGE_ROW_ABS) ? "$" : "", cell->row);
    // snprintf returns the length it needed without the terminator, so an equal count is already
    // too long: "$B$3" needs 5 bytes, and with 4 left the result 4 >= 4 is a failure.
    if (written < 0 || static_cast<size_t>(written) >= out_size - length) {
        out[0] = '\0';
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Notes

CellNote* find_note(int workbook, int sheet, int row, int column) {
    // Walks the workbook's list from its head. set_note searches here before it adds, so a
    // position has at most one note.
    Workbook* book = workbook_by_number(workbook);
    if (!book) return nullptr;
    for (CellNote* note = book->notes; note; note = note->next)
        if (note->sheet == sheet && note->row == row && note->column == column) return note;
    return nullptr;
}

const char* set_note(int workbook, int sheet, int row, int column, const char* text, int flag) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return nullptr;
    // The copy is made before the old text is freed, so the note's own current text may be passed
    // in. The returned pointer belongs to the note and is valid until the note is changed or
    // deleted.
    char* copy = QLstrdup(text ? text : "");
    CellNote* note = find_note(workbook, sheet, row, column);
    if (note) {
        QLfree(note->text);
    } else {
        note = static_cast<CellNote*>(QLcalloc(1, sizeof(CellNote)));
        note->row = row;
        note->column = static_cast<int16_t>(column);
        note->sheet = static_cast<int16_t>(sheet);
        // A new note goes to the head of the list, so notes are met newest first.
        note->next = book->notes;
        book->notes = note;
    }
    note->flag = flag;
    note->text = copy;
    return copy;
}

void delete_note(int workbook, int sheet, int row, int column) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    // link points at the pointer leading to the current note, either the list head or the previous
    // note's next, so removing the first note needs no special case. Without a match nothing
    // happens.
    for (CellNote** link = &book->notes; *link; link = &(*link)->next) {
        CellNote* note = *link;
        if (note->sheet == sheet && note->row == row && note->column == column) {
            *link = note->next;
            QLfree(note->text);
            QLfree(note);
            return;
        }
    }
}

void free_notes(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    CellNote* note = book->notes;
    while (note) {
        // The successor is read before the note is freed, as its next field is gone afterwards.
        CellNote* next = note->next;
        QLfree(note->text);
        QLfree(note);
        note = next;
    }
    // With the head cleared, later searches find an empty list and new notes can be added again.
    book->notes = nullptr;
}
