/*
 * Holds the table of formula built-ins and the argument operations their entry points share. A
 * lookup by name has the modules' entry points installed and then searches the sorted table; a row
 * still on the placeholder yields an error value when called. Entry points receive an argument
 * vector whose arguments start at index 1. Reads by cell position go through read_cell, which
 * hands a heap text to its caller to free. Failures leave through builtin_error, which frees the
 * argument strings before it ends the evaluation, so nothing after such a call runs.
 */
#include "formula/functions.h"

#include "formula/builtin_registry.h"

#include <algorithm>
#include <cstring>

#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"

namespace {

// Packs an argument's type and flags into one descriptor to keep the table rows short. With the
// flags left at 0 the argument is neither lazy, optional nor repeating, as in ABS; the third
// argument of IF carries ARG_LAZY | ARG_OPTIONAL.
constexpr uint32_t D(uint32_t type, uint32_t flags = 0) { return make_descriptor(type, flags); }

}  // namespace

// Every row starts out on the shared placeholder entry; the modules of the
// built-ins put their own entry points in as they are written.
// The rows are written by scripts/function_table.py from the table of names,
// result classes and arguments; keep them sorted by name in byte order, since
// find_builtin searches them by halves.
BuiltinFunction builtin_functions[BUILTIN_FUNCTION_COUNT] = {
    {"@", builtin_not_installed, {0, 0}, RESULT_REFERENCE, 1, {D(ARG_TEXT)}},
    {"ABS", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"ACOS", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"ACOSH", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"ALARM", builtin_not_installed, {0, 0}, RESULT_ANY, 2, {D(ARG_NUMBER), D(ARG_ANY, ARG_LAZY)}},
    {"AND", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_LIST, ARG_REPEATING)}},
    {"ANNOTATE", builtin_not_installed, {0, 0}, RESULT_ANNOTATION, 5, {D(ARG_TEXT), D(ARG_NUMBER), D(ARG_NUMBER), D(ARG_NUMBER, ARG_OPTIONAL), D(ARG_NUMBER, ARG_OPTIONAL)}},
    {"ASIN", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"ASINH", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"ATAN", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"ATAN2", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_NUMBER), D(ARG_NUMBER)}},
    {"ATANH", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"AVG", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_LIST, ARG_REPEATING)}},
    {"CAVG", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_RANGE, ARG_REPEATING), D(ARG_NUMBER, ARG_LAZY)}},
    {"CCOUNT", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_RANGE, ARG_REPEATING), D(ARG_NUMBER, ARG_LAZY)}},
    {"CEIL", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"CELLREF", builtin_not_installed, {0, 0}, RESULT_CELL, 2, {D(ARG_NUMBER), D(ARG_NUMBER)}},
    {"CHAR", builtin_not_installed, {0, 0}, RESULT_STRING, 1, {D(ARG_NUMBER)}},
    {"CHOOSE", builtin_not_installed, {0, 0}, RESULT_ANY, 2, {D(ARG_NUMBER), D(ARG_ANY, ARG_LAZY | ARG_REPEATING)}},
    {"CLEAN", builtin_not_installed, {0, 0}, RESULT_STRING, 1, {D(ARG_STRING)}},
    {"CMAX", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_RANGE, ARG_REPEATING), D(ARG_NUMBER, ARG_LAZY)}},
    {"CMIN", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_RANGE, ARG_REPEATING), D(ARG_NUMBER, ARG_LAZY)}},
    {"CODE", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_STRING)}},
    {"COL", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_RANGE, ARG_OPTIONAL)}},
    {"COLS", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_RANGE, ARG_OPTIONAL)}},
    {"CORR", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_RANGE), D(ARG_RANGE)}},
    {"COS", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"COSH", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"COUNT", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_ANY, ARG_REPEATING)}},
    {"CSTD", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_RANGE, ARG_REPEATING), D(ARG_NUMBER, ARG_LAZY)}},
    {"CSTDS", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_RANGE, ARG_REPEATING), D(ARG_NUMBER, ARG_LAZY)}},
    {"CSUM", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_RANGE, ARG_REPEATING), D(ARG_NUMBER, ARG_LAZY)}},
    {"CTERM", builtin_not_installed, {0, 0}, RESULT_NUMBER, 3, {D(ARG_NUMBER), D(ARG_NUMBER), D(ARG_NUMBER)}},
    {"CVAR", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_RANGE, ARG_REPEATING), D(ARG_NUMBER, ARG_LAZY)}},
    {"CVARS", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_RANGE, ARG_REPEATING), D(ARG_NUMBER, ARG_LAZY)}},
    {"DATE", builtin_not_installed, {0, 0}, RESULT_NUMBER, 3, {D(ARG_NUMBER), D(ARG_NUMBER), D(ARG_NUMBER)}},
    {"DATEVALUE", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_STRING)}},
    {"DAY", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"DDB", builtin_not_installed, {0, 0}, RESULT_NUMBER, 4, {D(ARG_NUMBER), D(ARG_NUMBER), D(ARG_NUMBER), D(ARG_NUMBER)}},
    {"DEGREES", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"DET", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_MATRIX)}},
    {"DFT", builtin_not_installed, {0, 0}, RESULT_MATRIX, 1, {D(ARG_MATRIX)}},
    {"DOT", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_MATRIX), D(ARG_MATRIX)}},
    {"EDATE", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_STRING), D(ARG_NUMBER)}},
    {"EIGEN", builtin_not_installed, {0, 0}, RESULT_MATRIX, 1, {D(ARG_MATRIX)}},
    {"EOMONTH", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_STRING), D(ARG_NUMBER)}},
    {"ERF", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_NUMBER), D(ARG_NUMBER, ARG_OPTIONAL)}},
    {"ERFC", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"EXACT", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_STRING), D(ARG_STRING)}},
    {"EXP", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"F", builtin_not_installed, {0, 0}, RESULT_NUMBER, 3, {D(ARG_NUMBER), D(ARG_NUMBER), D(ARG_NUMBER)}},
    {"FACT", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"FALSE", builtin_not_installed, {0, 0}, RESULT_NUMBER, 0, {}},
    {"FFT", builtin_not_installed, {0, 0}, RESULT_MATRIX, 1, {D(ARG_MATRIX)}},
    {"FILEEXISTS", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_STRING)}},
    {"FIND", builtin_not_installed, {0, 0}, RESULT_NUMBER, 3, {D(ARG_STRING), D(ARG_STRING), D(ARG_NUMBER)}},
    {"FLOOR", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"FORECAST", builtin_not_installed, {0, 0}, RESULT_MATRIX, 3, {D(ARG_NUMBER), D(ARG_MATRIX), D(ARG_MATRIX)}},
    {"FORMAT", builtin_not_installed, {0, 0}, RESULT_STRING, 3, {D(ARG_STRING), D(ARG_NUMBER), D(ARG_NUMBER)}},
    {"FRAC", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"FREQUENCY", builtin_not_installed, {0, 0}, RESULT_MATRIX, 2, {D(ARG_MATRIX), D(ARG_RANGE)}},
    {"FTEST", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_MATRIX), D(ARG_MATRIX)}},
    {"FV", builtin_not_installed, {0, 0}, RESULT_NUMBER, 3, {D(ARG_NUMBER), D(ARG_NUMBER), D(ARG_NUMBER)}},
    {"GAMMA", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"GMEAN", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_LIST, ARG_REPEATING)}},
    {"GRAND", builtin_not_installed, {0, 0}, RESULT_NUMBER, 0, {}},
    {"HEXTONUM", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_STRING)}},
    {"HLOOKUP", builtin_not_installed, {0, 0}, RESULT_ANY, 3, {D(ARG_ANY), D(ARG_MATRIX), D(ARG_NUMBER)}},
    {"HMEAN", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_LIST, ARG_REPEATING)}},
    {"HOUR", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"IF", builtin_not_installed, {0, 0}, RESULT_ANY, 3, {D(ARG_NUMBER), D(ARG_ANY, ARG_LAZY), D(ARG_ANY, ARG_LAZY | ARG_OPTIONAL)}},
    {"INIT", builtin_not_installed, {0, 0}, RESULT_ANY, 2, {D(ARG_ANY, ARG_LAZY), D(ARG_ANY, ARG_LAZY)}},
    {"INT", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"INTERP2D", builtin_not_installed, {0, 0}, RESULT_MATRIX, 3, {D(ARG_MATRIX), D(ARG_MATRIX), D(ARG_RANGE)}},
    {"INTERP3D", builtin_not_installed, {0, 0}, RESULT_MATRIX, 3, {D(ARG_MATRIX), D(ARG_RANGE), D(ARG_RANGE)}},
    {"INVDFT", builtin_not_installed, {0, 0}, RESULT_MATRIX, 1, {D(ARG_MATRIX)}},
    {"INVERT", builtin_not_installed, {0, 0}, RESULT_MATRIX, 1, {D(ARG_MATRIX)}},
    {"INVFFT", builtin_not_installed, {0, 0}, RESULT_MATRIX, 1, {D(ARG_MATRIX)}},
    {"IRR", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_NUMBER), D(ARG_MATRIX)}},
    {"ISERROR", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_ANY, ARG_LAZY)}},
    {"ISNUMBER", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_ANY)}},
    {"ISSTRING", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_ANY)}},
    {"LARGE", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_RANGE), D(ARG_NUMBER)}},
    {"LEFT", builtin_not_installed, {0, 0}, RESULT_STRING, 2, {D(ARG_STRING), D(ARG_NUMBER)}},
    {"LENGTH", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_STRING)}},
    {"LINCOEF", builtin_not_installed, {0, 0}, RESULT_MATRIX, 2, {D(ARG_MATRIX), D(ARG_MATRIX)}},
    {"LINFIT", builtin_not_installed, {0, 0}, RESULT_MATRIX, 2, {D(ARG_MATRIX), D(ARG_MATRIX)}},
    {"LLS", builtin_not_installed, {0, 0}, RESULT_MATRIX, 3, {D(ARG_MATRIX), D(ARG_MATRIX), D(ARG_NUMBER, ARG_OPTIONAL)}},
    {"LN", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"LNGAMMA", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"LOG", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"LOG10", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"LOG2", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"LOWER", builtin_not_installed, {0, 0}, RESULT_STRING, 1, {D(ARG_STRING)}},
    {"MATCH", builtin_not_installed, {0, 0}, RESULT_NUMBER, 3, {D(ARG_NUMBER), D(ARG_MATRIX), D(ARG_NUMBER, ARG_OPTIONAL)}},
    {"MAX", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_LIST, ARG_REPEATING)}},
    {"MEDIAN", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_LIST, ARG_REPEATING)}},
    {"MESSAGE", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_NUMBER), D(ARG_STRING)}},
    {"MID", builtin_not_installed, {0, 0}, RESULT_STRING, 3, {D(ARG_STRING), D(ARG_NUMBER), D(ARG_NUMBER)}},
    {"MIN", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_LIST, ARG_REPEATING)}},
    {"MINUTE", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"MMUL", builtin_not_installed, {0, 0}, RESULT_MATRIX, 2, {D(ARG_MATRIX), D(ARG_MATRIX)}},
    {"MOD", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_NUMBER), D(ARG_NUMBER)}},
    {"MODE", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_LIST, ARG_REPEATING)}},
    {"MODULUS", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_NUMBER), D(ARG_NUMBER)}},
    {"MONTH", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"MSQ", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_LIST, ARG_REPEATING)}},
    {"N", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_RANGE)}},
    {"NAND", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_LIST, ARG_REPEATING)}},
    {"NETWORKDAYS", builtin_not_installed, {0, 0}, RESULT_NUMBER, 3, {D(ARG_NUMBER), D(ARG_NUMBER), D(ARG_NUMBER, ARG_OPTIONAL)}},
    {"NOR", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_LIST, ARG_REPEATING)}},
    {"NOT", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"NOW", builtin_not_installed, {0, 0}, RESULT_NUMBER, 0, {}},
    {"NPV", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_NUMBER), D(ARG_MATRIX)}},
    {"NUMTOHEX", builtin_not_installed, {0, 0}, RESULT_STRING, 1, {D(ARG_NUMBER)}},
    {"OR", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_LIST, ARG_REPEATING)}},
    {"PERCENTILE", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_RANGE), D(ARG_NUMBER)}},
    {"PERCENTRANK", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_RANGE), D(ARG_NUMBER)}},
    {"PERMUT", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_NUMBER), D(ARG_NUMBER)}},
    {"PI", builtin_not_installed, {0, 0}, RESULT_NUMBER, 0, {}},
    {"PLS", builtin_not_installed, {0, 0}, RESULT_MATRIX, 4, {D(ARG_MATRIX), D(ARG_MATRIX), D(ARG_NUMBER), D(ARG_NUMBER, ARG_OPTIONAL)}},
    {"PMT", builtin_not_installed, {0, 0}, RESULT_NUMBER, 3, {D(ARG_NUMBER), D(ARG_NUMBER), D(ARG_NUMBER)}},
    {"POLY", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_NUMBER), D(ARG_LIST, ARG_REPEATING)}},
    {"POLYCOEF", builtin_not_installed, {0, 0}, RESULT_MATRIX, 3, {D(ARG_MATRIX), D(ARG_MATRIX), D(ARG_NUMBER)}},
    {"POLYFIT", builtin_not_installed, {0, 0}, RESULT_MATRIX, 3, {D(ARG_MATRIX), D(ARG_MATRIX), D(ARG_NUMBER)}},
    {"PRODUCT", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_LIST, ARG_REPEATING)}},
    {"PROPER", builtin_not_installed, {0, 0}, RESULT_STRING, 1, {D(ARG_STRING)}},
    {"PTTEST", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_MATRIX), D(ARG_MATRIX)}},
    {"PV", builtin_not_installed, {0, 0}, RESULT_NUMBER, 3, {D(ARG_NUMBER), D(ARG_NUMBER), D(ARG_NUMBER)}},
    {"QUARTILE", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_RANGE), D(ARG_NUMBER)}},
    {"RADIANS", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"RAND", builtin_not_installed, {0, 0}, RESULT_NUMBER, 0, {}},
    {"RANGEREF", builtin_not_installed, {0, 0}, RESULT_REFERENCE, 4, {D(ARG_NUMBER), D(ARG_NUMBER), D(ARG_NUMBER), D(ARG_NUMBER)}},
    {"RANK", builtin_not_installed, {0, 0}, RESULT_NUMBER, 3, {D(ARG_NUMBER), D(ARG_MATRIX), D(ARG_NUMBER, ARG_OPTIONAL)}},
    {"RATE", builtin_not_installed, {0, 0}, RESULT_NUMBER, 3, {D(ARG_NUMBER), D(ARG_NUMBER), D(ARG_NUMBER)}},
    {"REGEX", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_STRING), D(ARG_STRING)}},
    {"REPEAT", builtin_not_installed, {0, 0}, RESULT_STRING, 2, {D(ARG_STRING), D(ARG_NUMBER)}},
    {"REPLACE", builtin_not_installed, {0, 0}, RESULT_STRING, 4, {D(ARG_STRING), D(ARG_NUMBER), D(ARG_NUMBER), D(ARG_STRING)}},
    {"RIGHT", builtin_not_installed, {0, 0}, RESULT_STRING, 2, {D(ARG_STRING), D(ARG_NUMBER)}},
    {"RMS", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_LIST, ARG_REPEATING)}},
    {"ROUND", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_NUMBER), D(ARG_NUMBER)}},
    {"ROW", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_RANGE, ARG_OPTIONAL)}},
    {"ROWS", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_MATRIX)}},
    {"S", builtin_not_installed, {0, 0}, RESULT_STRING, 1, {D(ARG_RANGE)}},
    {"SALARM", builtin_not_installed, {0, 0}, RESULT_ANY, 2, {D(ARG_NUMBER), D(ARG_ANY, ARG_LAZY)}},
    {"SECOND", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"SIGMOID", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"SIN", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"SINH", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"SLN", builtin_not_installed, {0, 0}, RESULT_NUMBER, 3, {D(ARG_NUMBER), D(ARG_NUMBER), D(ARG_NUMBER)}},
    {"SMALL", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_RANGE), D(ARG_NUMBER)}},
    {"SQRT", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"SSE", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_LIST, ARG_REPEATING)}},
    {"SSQ", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_LIST, ARG_REPEATING)}},
    {"STD", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_LIST, ARG_REPEATING)}},
    {"STDS", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_LIST, ARG_REPEATING)}},
    {"STRCAT", builtin_not_installed, {0, 0}, RESULT_STRING, 1, {D(ARG_ANY, ARG_REPEATING)}},
    {"STRING", builtin_not_installed, {0, 0}, RESULT_STRING, 2, {D(ARG_NUMBER), D(ARG_NUMBER)}},
    {"STRLEN", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_ANY, ARG_REPEATING)}},
    {"SUM", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_LIST, ARG_REPEATING)}},
    {"SUMPRODUCT", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_MATRIX), D(ARG_MATRIX)}},
    {"SYD", builtin_not_installed, {0, 0}, RESULT_NUMBER, 4, {D(ARG_NUMBER), D(ARG_NUMBER), D(ARG_NUMBER), D(ARG_NUMBER)}},
    {"T", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_NUMBER), D(ARG_NUMBER)}},
    {"TAN", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"TANH", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"TERM", builtin_not_installed, {0, 0}, RESULT_NUMBER, 3, {D(ARG_NUMBER), D(ARG_NUMBER), D(ARG_NUMBER)}},
    {"TIME", builtin_not_installed, {0, 0}, RESULT_NUMBER, 3, {D(ARG_NUMBER), D(ARG_NUMBER), D(ARG_NUMBER)}},
    {"TIMEVALUE", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_STRING)}},
    {"TODAY", builtin_not_installed, {0, 0}, RESULT_NUMBER, 0, {}},
    {"TRANSPOSE", builtin_not_installed, {0, 0}, RESULT_MATRIX, 1, {D(ARG_MATRIX)}},
    {"TREND", builtin_not_installed, {0, 0}, RESULT_MATRIX, 3, {D(ARG_MATRIX), D(ARG_MATRIX), D(ARG_MATRIX)}},
    {"TRIM", builtin_not_installed, {0, 0}, RESULT_STRING, 1, {D(ARG_STRING)}},
    {"TRUE", builtin_not_installed, {0, 0}, RESULT_NUMBER, 0, {}},
    {"TTEST", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_MATRIX), D(ARG_NUMBER)}},
    {"TTEST2EV", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_MATRIX), D(ARG_MATRIX)}},
    {"TTEST2UV", builtin_not_installed, {0, 0}, RESULT_NUMBER, 2, {D(ARG_MATRIX), D(ARG_MATRIX)}},
    {"UPPER", builtin_not_installed, {0, 0}, RESULT_STRING, 1, {D(ARG_STRING)}},
    {"VALUE", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_STRING)}},
    {"VAR", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_LIST, ARG_REPEATING)}},
    {"VARS", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_LIST, ARG_REPEATING)}},
    {"VECLEN", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_LIST, ARG_REPEATING)}},
    {"VLOOKUP", builtin_not_installed, {0, 0}, RESULT_ANY, 3, {D(ARG_ANY), D(ARG_MATRIX), D(ARG_NUMBER)}},
    {"VSUM", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_LIST, ARG_REPEATING)}},
    {"WEEKDAY", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"WORKDAY", builtin_not_installed, {0, 0}, RESULT_NUMBER, 3, {D(ARG_NUMBER), D(ARG_NUMBER), D(ARG_NUMBER, ARG_OPTIONAL)}},
    {"XHLOOKUP", builtin_not_installed, {0, 0}, RESULT_ANY, 4, {D(ARG_NUMBER), D(ARG_ANY), D(ARG_ANY), D(ARG_NUMBER)}},
    {"XOR", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_LIST, ARG_REPEATING)}},
    {"XVALUE", builtin_not_installed, {0, 0}, RESULT_ANY, 2, {D(ARG_STRING), D(ARG_CELL)}},
    {"XVLOOKUP", builtin_not_installed, {0, 0}, RESULT_ANY, 4, {D(ARG_NUMBER), D(ARG_ANY), D(ARG_ANY), D(ARG_NUMBER)}},
    {"YEAR", builtin_not_installed, {0, 0}, RESULT_NUMBER, 1, {D(ARG_NUMBER)}},
    {"YEARFRAC", builtin_not_installed, {0, 0}, RESULT_NUMBER, 3, {D(ARG_NUMBER), D(ARG_NUMBER), D(ARG_NUMBER, ARG_OPTIONAL)}},
};

// Compares a call's argument count with the row: -1 means too few, 1 too many, 0 a fit. The least
// count is the number of descriptors less the optional ones; the greatest is the number of
// descriptors, with no limit when one of them repeats. IF has three descriptors, one of them
// optional, so 1 argument gives -1, 2 or 3 give 0, and 4 give 1.
int builtin_argument_count_misfit(const BuiltinFunction* row, int count) {
    int n = row->descriptor_count;
    int optional = 0;
    bool repeats = false;
    for (int d = 0; d < n; d++) {
        uint32_t flags = descriptor_flags(row->descriptors[d]);
        // A repeating descriptor does not count as optional, even with both flags set, so at least
        // one argument is needed for it: AND called with none compares 0 < 1 and gives -1.
        if (flags & ARG_REPEATING) repeats = true;
        else if (flags & ARG_OPTIONAL) optional++;
    }
    if (count < n - optional) return -1;
    // The total alone is judged, not which arguments were left out or what types they have. CSUM
    // has two descriptors, the first repeating, so 5 arguments pass: 5 > 2, but repeats is set.
    if (count > n && !repeats) return 1;
    return 0;
}

// Finds the row by exact, case-sensitive name and returns null for a null or unknown one. The
// pointer leads into the table itself, not to a copy, so it sees entry points installed later, but
// it must not be kept across sort_builtin_table, which moves the rows.
const BuiltinFunction* find_builtin(const char* name) {
    if (name == nullptr) return nullptr;
    // Formulas reach their functions through the rows found here, so the
    // modules' entry points are in place before any call is compiled.
    install_builtin_entries();
    // Both bounds belong to the part still to be searched, hence the - 1 here. The row just
    // compared is dropped in each round, so the range shrinks until low passes high.
    int low = 0;
    int high = BUILTIN_FUNCTION_COUNT - 1;
    while (low <= high) {
        // Half the distance is added to low: with low 4 and high 9 the middle is 4 + 5 / 2 = 6.
        int middle = low + (high - low) / 2;
        // The comparison has to be the one the rows are sorted by. In byte order LOG precedes
        // LOG10, and LOG10 precedes LOG2 because '1' is below '2'; a row placed in numeric order
        // instead could be missed although it is in the table.
        int order = std::strcmp(name, builtin_functions[middle].name);
        if (order == 0) return &builtin_functions[middle];
        if (order < 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return nullptr;
}

// Puts the rows into the strcmp order that find_builtin relies on. Whole rows move, entry points
// and descriptors included, so a row pointer or index taken before the sort may denote another
// function after it.
void sort_builtin_table() {
    std::sort(builtin_functions, builtin_functions + BUILTIN_FUNCTION_COUNT,
              [](const BuiltinFunction& a, const BuiltinFunction& b) {
                  return std::strcmp(a.name, b.name) < 0;
              });
}

// Leaves an error value as the result and returns normally, whereas builtin_error would end the
// whole evaluation. The arguments are not looked at, so the outcome is the same whatever the call
// was given.
void builtin_not_installed(Value* result, Value* /*arguments*/) {
    set_error_value(*result, FN_ERR_FN_NOT_INSTALLED, nullptr);
}

// ---- argument operations ----

namespace {

// The value of the cell at the position, brought up to date when it is a
// stale formula; null and form 0 when there is no cell. A text comes as a
// copy the caller frees.
CellRecord* read_cell(int sheet, int row, int column, CellValue* value) {
    CellRecord* record = get_cell_value(evaluating_workbook(), sheet, row, column, value);
    // A record that only carries a format, or an alias, counts as having no value. The record is
    // still returned, so callers have to go by the form and cannot take a non-null pointer as
    // proof of a value.
    if (record && (cell_kind(record) == CELL_FORMAT_ONLY || cell_kind(record) == CELL_ALIAS)) {
        // The text copy is freed before the form is cleared, because afterwards the form no longer
        // tells anyone that there is a text to free.
        if (value->form == VALUE_HEAP_STRING) QLfree(value->text);
        value->form = VALUE_NONE;
    }
    return record;
}

// Keeps just the sheet number's bits of the reference's sheet word; other bits stored there would
// otherwise be taken as part of the number and lead to a wrong sheet.
int cell_sheet(const Value& v) { return v.cell.sheet & RANGE_SHEET_MASK; }

}  // namespace

// Gives the argument of a built-in that takes exactly one number. A text, a missing cell or a cell
// without a number counts as 0. An error value ends the evaluation, as do an error in the cell and
// a kind of value not handled here, such as a range.
double sole_numeric_argument(Value* arguments) {
    // Checked before arguments[1] is read, since with a count of 0 there is no argument at that
    // index.
    if (argument_count(arguments) != 1) builtin_error(FN_ERR_ARG_CNT_WRONG);
    const Value& v = arguments[1];
    switch (v.tag) {
    case VAL_NUMBER:
        return v.number;
    case VAL_CELL: {
        double number = 0;
        // A result of 0 means that the cell holds no number, and the next line then supplies the
        // 0. An error in the cell does not come back here, as numeric_cell_value ends the
        // evaluation itself.
        if (numeric_cell_value(cell_sheet(v), v.cell.row, v.cell.column, &number)) return number;
        return 0;
    }
    // The text is not parsed, so a string made of the digits 12 counts as 0, not as 12.
    case VAL_STRING:
        return 0;
    case VAL_ERROR:
        // The code of the error is kept, but builtin_error reports it under the name of the
        // built-in now running; rethrow_error_value keeps the context stored in the error instead.
        builtin_error(static_cast<int>(v.error.code));
    default:
        builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    }
}

// Replaces a reference to a single cell by the cell's value, in place, so that a built-in can
// treat it like a directly given argument. Returns 0, with the value unchanged, for kinds it does
// not handle, such as a range. After a 1 the caller still has to test the tag: it may be a number,
// a string or, for a few cell forms, still the reference. Errors end the evaluation.
int dereference_argument(Value* value) {
    switch (value->tag) {
    case VAL_NUMBER:
    case VAL_STRING:
        return 1;
    case VAL_ERROR:
        builtin_error(static_cast<int>(value->error.code));
    case VAL_CELL:
        break;
    default:
        return 0;
    }
    CellValue cell_value;
    CellRecord* record = read_cell(cell_sheet(*value), value->cell.row, value->cell.column, &cell_value);
    // Without a record the form is taken as VALUE_NONE and cell_value is not consulted; the
    // default case then makes the argument 0, just as for a blank cell.
    switch (record ? cell_value.form : VALUE_NONE) {
    case VALUE_NUMBER:
        set_number_value(*value, cell_value.number);
        break;
    case VALUE_HEAP_STRING:
        // The copy made by read_cell is handed over rather than duplicated, so the argument now
        // owns it and it must not be freed here. A null text is replaced by an allocated empty
        // string, which lets the owner free the text in either case.
        set_string_value(*value, cell_value.text ? cell_value.text : QLstrdup(""));
        break;
    case VALUE_REPEAT_TEXT: {
        // This text is fetched from the record, not from cell_value. The local buffer has one byte
        // for the terminator and ends with this block, so the argument is given a heap copy that
        // can be freed like other argument strings.
        char text[CELL_INLINE_TEXT_MAX + 1];
        copy_cell_text(record, text, sizeof text);
        set_string_value(*value, QLstrdup(text));
        break;
    }
    case VALUE_ERROR:
        builtin_error(FN_ERR_CELL_ERROR);
    case VALUE_NOT_AVAILABLE:
    case VALUE_CHART:
    case VALUE_PICTURE:
        break;  // the reference stays
    default:
        // Blank cells, and forms not named above, count as the number 0.
        set_number_value(*value, 0);
        break;
    }
    return 1;
}

// Turns a number into a 32-bit operand. The test comes first, so a value that beyond_32_bits
// rejects raises an error and does not reach the conversion. This differs from whole_part, which
// quietly holds large values at the limits.
int32_t integer_operand(double value) {
    if (beyond_32_bits(value)) builtin_error(FN_INT_OUT_OF_RNG);
    return wrap_to_int32(value);
}

// Reads the cell at a position as a number. Returns 1 with *out set, or 0 with *out left as it was
// when the cell is missing, blank or a text, so a caller can preset its default. An error in the
// cell ends the evaluation.
int numeric_cell_value(int sheet, int row, int column, double* out) {
    CellValue value;
    CellRecord* record = read_cell(sheet, row, column, &value);
    if (!record) return 0;
    switch (value.form) {
    case VALUE_NUMBER:
        *out = value.number;
        return 1;
    case VALUE_ERROR:
        builtin_error(FN_ERR_CELL_ERROR);
    case VALUE_HEAP_STRING:
        // The text is of no use here, but read_cell made this copy for its caller and nobody else
        // holds it; without the free, each text cell read would leak its copy.
        QLfree(value.text);
        return 0;
    default:
        return 0;
    }
}

// Does the work of numeric_cell_value for a record already in hand, as in a walk over a range, and
// so saves the lookup by position except for a formula not marked CELL_VISITED. The results mean
// the same, and *out is again left alone on 0.
int numeric_value_of_cell(const CellRecord* cell, double* out) {
    if (!cell) return 0;
    // A stale formula is brought up to date through the position.
    if (cell_kind(cell) == CELL_FORMULA && !(cell->flags & CELL_VISITED))
        return numeric_cell_value(cell->sheet, cell->row, cell->column, out);
    // The form is read straight from the record and no text is copied, so unlike in
    // numeric_cell_value there is nothing to free for a text cell.
    switch (cell_value_form(cell)) {
    case VALUE_NUMBER:
        // Such records are ruled out just as in read_cell, so a cell gives the same answer whether
        // it is reached through its record or its position.
        if (cell_kind(cell) == CELL_FORMAT_ONLY || cell_kind(cell) == CELL_ALIAS) return 0;
        *out = cell->value.number;
        return 1;
    case VALUE_ERROR:
        builtin_error(FN_ERR_CELL_ERROR);
    default:
        return 0;
    }
}

// Copies a cell's text into the buffer and returns 1. Returns 0 with the buffer untouched when the
// cell is missing, blank or a number; numbers are not turned into text. No size is passed, so the
// buffer must have room for CELL_TEXT_MAX + 1 bytes, and for CELL_INLINE_TEXT_MAX + 1.
int string_cell_value(int sheet, int row, int column, char* buffer) {
    CellValue value;
    CellRecord* record = read_cell(sheet, row, column, &value);
    if (!record) return 0;
    switch (value.form) {
    case VALUE_HEAP_STRING: {
        size_t length = value.text ? std::strlen(value.text) : 0;
        // A longer text is cut without an error, while copy_bounded would refuse it. The limit
        // leaves the byte at index CELL_TEXT_MAX for the terminator.
        if (length > CELL_TEXT_MAX) length = CELL_TEXT_MAX;
        // The copy is skipped for length 0 because the text may then be null, which memcpy does
        // not accept even for zero bytes.
        if (length) std::memcpy(buffer, value.text, length);
        buffer[length] = '\0';
        // Safe to release only after the copy above; the buffer now holds its own bytes.
        QLfree(value.text);
        return 1;
    }
    case VALUE_REPEAT_TEXT:
        copy_cell_text(record, buffer, CELL_INLINE_TEXT_MAX + 1);
        return 1;
    case VALUE_ERROR:
        builtin_error(FN_ERR_CELL_ERROR);
    default:
        return 0;
    }
}

// Copies a whole text or fails; it never cuts. With size 10 a text of 8 characters is taken and
// one of 9 is refused. The test size < 2 comes first because a size of 0 would make size - 1
// negative, and the cast would turn that into a huge limit.
void copy_bounded(char* buffer, const char* text, int size) {
    size_t length = std::strlen(text);
    // At most size - 2 characters are taken: one byte is kept spare.
    if (size < 2 || length >= static_cast<size_t>(size - 1)) builtin_error(FN_ERR_STR_TOO_LONG);
    // The one extra byte is the terminator.
    std::memcpy(buffer, text, length + 1);
}

// Adds a text to the one already in the buffer, which must be terminated, since its length is
// measured first. On failure the buffer keeps its old content.
void append_bounded(char* buffer, const char* text, int size) {
    size_t have = std::strlen(buffer);
    size_t length = std::strlen(text);
    // Here the buffer may be filled to its last byte, unlike in copy_bounded: with size 10 and 4
    // characters present, 5 more need 4 + 5 + 1 = 10 bytes and fit, while 6 more are refused.
    if (size < 1 || have + length + 1 > static_cast<size_t>(size)) builtin_error(FN_ERR_STR_TOO_LONG);
    std::memcpy(buffer + have, text, length + 1);
}

// The common way out for a failing built-in. It does not return, which is why switch cases above
// can end with it, and why a caller must first release whatever it holds outside the argument
// vector, as read_cell's copies are.
void builtin_error(int message_number) {
    // Done before the abort because control does not come back here afterwards, and the argument
    // strings would be left behind.
    free_argument_strings();
    abort_evaluation(message_number, evaluating_builtin_name());
}

// Ends the evaluation with an error that arose earlier, keeping its code and its stored context,
// so the message does not name the built-in that merely received it. The argument strings are not
// freed here.
void rethrow_error_value(const Value& error) {
    abort_evaluation(static_cast<int>(error.error.code), error.error.context);
}

// Frees what the current argument vector owns, including texts that dereference_argument placed in
// it, and then detaches the vector from the evaluation. Strings still needed must be copied out
// before the call.
void free_argument_strings() {
    Value* arguments = builtin_arguments();
    // There is no vector outside a built-in's call or after an earlier call of this function; then
    // nothing is done.
    if (!arguments) return;
    int count = argument_count(arguments);
    // Counting starts at 1 and includes the last index, as arguments[0] is not an argument.
    for (int i = 1; i <= count; ++i) free_value(&arguments[i]);
    // Forgetting the vector keeps a second call from freeing the same strings again.
    set_builtin_arguments(nullptr);
}
