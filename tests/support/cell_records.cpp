/*
 * Builds cell records step by step: a record is taken from the pool of its kind, given its
 * position and typed, and the put functions then store a value and link it into the hash.
 */
#include "tests/support/cell_records.h"

CellPool* pool_for_kind(Workbook* wb, int kind) {
    switch (kind) {
    case CELL_FORMULA: return &wb->formula_pool;
    case CELL_OBJECT: return &wb->object_pool;
    case CELL_ALIAS: return &wb->alias_pool;
    case CELL_FORMAT_ONLY: return &wb->format_pool;
    // Number cells land here too, as does any kind not named above.
    default: return &wb->constant_pool;
    }
}

CellRecord* new_cell_record(int book, int sheet, int row, int column, int kind, int value_form) {
    CellRecord* r = alloc_cell_record(pool_for_kind(workbook_by_number(book), kind));
    r->sheet = sheet;
    r->row = row;
    r->column = column;
    set_cell_type(r, kind, value_form);
    return r;
}

CellRecord* new_alias_record(int book, int sheet, int row, int column, int master_sheet, int master_row,
                             int master_column) {
    CellRecord* r = new_cell_record(book, sheet, row, column, CELL_ALIAS, VALUE_NONE);
    // The master's position is narrowed to the field types, so the column must fit in 16 signed
    // bits.
    r->value.alias.sheet = static_cast<uint16_t>(master_sheet);
    r->value.alias.row = master_row;
    r->value.alias.column = static_cast<int16_t>(master_column);
    return r;
}

CellRecord* put_cell(int book, int sheet, int row, int column, int kind, double value) {
    CellRecord* r = new_cell_record(book, sheet, row, column, kind, kind == CELL_NUMBER ? VALUE_NUMBER : VALUE_NONE);
    r->value.number = value;
    // Linked last, when position, type and value are all in place.
    insert_cell(book, r);
    return r;
}

CellRecord* put_number_cell(int book, int sheet, int row, int column, double value) {
    return put_cell(book, sheet, row, column, CELL_NUMBER, value);
}
