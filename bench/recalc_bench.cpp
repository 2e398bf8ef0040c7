// Benchmarks of recalculation: a workbook of 100,000 numbers and 100,000
// formulas over them; the time to enter the formulas, to recalculate
// everything, and to recalculate after one number at the top changed, and
// the heap bytes each cell takes.
//
// Three shapes of formula, each 100,000 strong, laid out down the columns
// (16383 rows per column) to the right of the numbers:
//   chain    =A5+K4       the number beside it plus the formula above it, so
//                         one change at the top recomputes every formula;
//   window   =A1+A2+...+A10   ten numbers of the column ending at its row,
//                         operators only;
//   sum      =SUM(A1..A10)    the same window through SUM.
// Run: see README.md (Development, Benchmarks).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <clocale>
#include <string>
#include <vector>

#include "bench/bench_sheet.h"
#include "formula/builtin_registry.h"
#include "formula/functions.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_value.h"

namespace {

constexpr int kRows = 16383;
constexpr int kCells = 100000;
constexpr int kFirstFormulaColumn = 10;  // numbers in columns 0..6, formulas from K on
constexpr int kWindow = 10;

enum Shape { CHAIN = 0, WINDOW = 1, SUM = 2 };
const char* const kShapeNames[] = {"chain", "window", "sum"};

int row_of(int i) { return 1 + i % kRows; }
int number_column(int i) { return i / kRows; }
int formula_column(int i) { return kFirstFormulaColumn + i / kRows; }

// The text of formula i of the shape.
std::string formula_text(Shape shape, int i) {
    int row = row_of(i), column = number_column(i);
    int first = row - kWindow + 1 < 1 ? 1 : row - kWindow + 1;
    std::string text = "=";
    switch (shape) {
    case CHAIN:
        text.append(address_text(row, column));
        text.append("+");
        text.append(i == 0 ? std::string("0") : address_text(row_of(i - 1), formula_column(i - 1)));
        break;
    case WINDOW:
        for (int r = first; r <= row; ++r) {
            if (r > first) text.append("+");
            text.append(address_text(r, column));
        }
        break;
    case SUM:
        text.append("SUM(");
        text.append(address_text(first, column));
        text.append("..");
        text.append(address_text(row, column));
        text.append(")");
        break;
    }
    return text;
}

size_t heap_in_use() { return mallinfo2().uordblks; }

int new_book() {
    std::setlocale(LC_NUMERIC, "C");
    install_builtin_entries();
    int book = create_workbook();
    Workbook* wb = workbook_by_number(book);
    wb->recalc_mode = 0;
    wb->recalc_method = 1;  // natural order: every formula is computed
    wb->iteration_limit = 0;
    wb->constraint_checking = 0;
    return book;
}

void fill_numbers(int book) {
    for (int i = 0; i < kCells; ++i) set_cell_number(book, 1, row_of(i), number_column(i), i % 97, nullptr);
}

void fill_formulas(int book, const std::vector<std::string>& texts) {
    for (int i = 0; i < kCells; ++i)
        set_cell_formula(book, 1, row_of(i), formula_column(i), 1, texts[i].c_str(), nullptr, nullptr);
}

std::vector<std::string> all_texts(Shape shape) {
    std::vector<std::string> texts(kCells);
    for (int i = 0; i < kCells; ++i) texts[i] = formula_text(shape, i);
    return texts;
}

void label(benchmark::State& state, Shape shape) {
    std::string text = kShapeNames[shape];
    if (shape == SUM && find_builtin("SUM")->entry == builtin_not_installed) text += " (SUM not installed yet)";
    state.SetLabel(text);
}

// Entering 100,000 numbers through the value setter (as typing or a file
// reader does).
void BM_SetNumbers(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        int book = new_book();
        state.ResumeTiming();
        fill_numbers(book);
        state.PauseTiming();
        free_workbook(book);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCells);
}
BENCHMARK(BM_SetNumbers)->Unit(benchmark::kMillisecond);

// Entering 100,000 formulas (compiling and storing; dependent formulas are
// not evaluated on entry) into a workbook that holds the numbers.
void BM_FillFormulas(benchmark::State& state) {
    Shape shape = static_cast<Shape>(state.range(0));
    std::vector<std::string> texts = all_texts(shape);
    double number_bytes = 0, formula_bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        size_t start = heap_in_use();
        int book = new_book();
        fill_numbers(book);
        size_t after_numbers = heap_in_use();
        state.ResumeTiming();
        fill_formulas(book, texts);
        state.PauseTiming();
        size_t after_formulas = heap_in_use();
        number_bytes = static_cast<double>(after_numbers - start) / kCells;
        formula_bytes = static_cast<double>(after_formulas - after_numbers) / kCells;
        free_workbook(book);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCells);
    state.counters["bytes_per_number"] = number_bytes;
    state.counters["bytes_per_formula"] = formula_bytes;
    label(state, shape);
}
BENCHMARK(BM_FillFormulas)->Arg(CHAIN)->Arg(WINDOW)->Arg(SUM)->Unit(benchmark::kMillisecond);

// A full recalculation: every formula evaluated.
void BM_FullRecalc(benchmark::State& state) {
    Shape shape = static_cast<Shape>(state.range(0));
    int book = new_book();
    fill_numbers(book);
    fill_formulas(book, all_texts(shape));
    for (auto _ : state) recalc_workbook(book);
    state.SetItemsProcessed(state.iterations() * kCells);
    label(state, shape);
    free_workbook(book);
}
BENCHMARK(BM_FullRecalc)->Arg(CHAIN)->Arg(WINDOW)->Arg(SUM)->Unit(benchmark::kMillisecond);

// One number at the top (A1) changes, as after typing it, and the workbook
// recalculates: the chain recomputes all 100,000 formulas, the windows only
// the ten that read A1, but every pass still looks at every formula.
void BM_RecalcAfterTopChange(benchmark::State& state) {
    Shape shape = static_cast<Shape>(state.range(0));
    int book = new_book();
    fill_numbers(book);
    fill_formulas(book, all_texts(shape));
    recalc_workbook(book);
    RangeRef a1;
    make_cell_range(&a1, 1, 1, 0, 0);
    double value = 1000;
    for (auto _ : state) {
        set_cell_number(book, 1, 1, 0, ++value, nullptr);
        add_changed_range(book, a1);
        recalc_workbook(book);
    }
    CellRecord* last = find_cell(book, 1, row_of(kCells - 1), formula_column(kCells - 1));
    state.counters["last_value"] = last && cell_value_form(last) == VALUE_NUMBER ? last->value.number : -1;
    label(state, shape);
    free_workbook(book);
}
BENCHMARK(BM_RecalcAfterTopChange)->Arg(CHAIN)->Arg(WINDOW)->Arg(SUM)->Unit(benchmark::kMillisecond);

}  // namespace
