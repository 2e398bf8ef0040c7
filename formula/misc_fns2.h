// Supporting operations of the date arithmetic, matching and interpolation
// built-ins (formula/misc_fns2.cpp).
#pragma once

#include "formula/expr_eval.h"

// 1 (Sunday) .. 7 (Saturday) of a date serial.
int weekday_of(int serial);
// "*" matches any run of characters, "?" exactly one, anything else itself
// (case counts); the whole text must match.
bool wildcard_match(const char* pattern, const char* text);
// Some entry's integer part equals the serial.
bool is_holiday(const double* days, int count, int serial);
// Linear interpolation in the first interval X[i] <= x <= X[i + 1]; 293 when
// none holds x. Must run inside an evaluation.
double interpolate_linear(const double* X, const double* Y, int count, double x);
// Bilinear interpolation in a table whose top-left cell is at the position:
// x grid below it, y grid right of it, z values below and right of both.
double interpolate_bilinear(const double* X, const double* Y, int count, double x, double y, int sheet,
                            int first_row, int first_column);
// DAYS360 in the built-in entry form; no row of the table names it.
void days_360_function(Value* result, Value* arguments);
