// Numerical routines shared by the statistical built-ins: the logarithm of
// the gamma function, the regularized incomplete beta function, the Student
// t and F tail probabilities, and running moments of a sample.
//
// The incomplete beta routines do not stop the evaluation when they fail to
// converge or are handed an x outside 0..1: they set the evaluation's shared
// failure flag (set_formula_failed) and return 0, and the calling built-in
// turns a set flag into FN_ERR_FLOAT. A range error of the exponential in
// incomplete_beta (overflow) ends the evaluation with FN_ERR_FLOAT at once.
#pragma once

#include "model/range_util.h"

struct CellRecord;

// ln Γ(x) by the six-term Lanczos series; below 1 through the reflection
// formula, so every positive x is valid.
double log_gamma(double x);

// The continued fraction of the incomplete beta function (even and odd
// recurrences, at most 200 terms, relative tolerance 1e-12).
double incomplete_beta_fraction(double a, double b, double x);
// The regularized incomplete beta function I_x(a, b).
double incomplete_beta(double a, double b, double x);

// P(|T| > |t|) for Student's t with df degrees of freedom (df capped at
// 1000000).
double student_t_two_tail(double df, double t);
// P(F > x) for the F distribution with df1 and df2 degrees of freedom (each
// capped at 1000000); 1 for x = 0.
double f_distribution_upper_tail(double df1, double df2, double x);

// Running moments of a sample. The sum and the sum of squares are kept as
// plain sums (SUM, SSQ and the means use them); the sum of squared
// deviations from the mean is kept by Welford's update, which stays exact
// for equal values and does not lose the variance of large numbers that
// differ little, as Q - S*S/n does.
struct SampleMoments {
    double count;        // n
    double sum;          // S
    double sum_squares;  // Q
    double mean;         // running mean (Welford)
    double deviations;   // sum of squared deviations from the mean: Q - S*S/n in exact arithmetic
};

void clear_sample_moments(SampleMoments* moments);
void add_sample(SampleMoments* moments, double x);

// Calls visit with every value cell of the range (constants and formulas,
// PoolMask 3) in the order of next_range_cell; positions without a cell are
// not visited. Only during an evaluation. The two pools are held for the
// walk and released however it ends (an abort passes through).
void for_each_range_cell(const RangeRef& range, void (*visit)(CellRecord* cell, void* data), void* data);

// Calls visit with every number cell of the range: the value cells
// (constants and formulas) in the order of next_range_cell; text and empty
// positions are skipped, a cell holding an error ends the evaluation with
// FN_ERR_CELL_ERROR.
void for_each_range_number(const RangeRef& range, void (*visit)(double x, void* data), void* data);

// Adds every number cell of the range (the value cells, constants and
// formulas, in the order of next_range_cell) to the moments; text and empty
// positions add nothing, a cell holding an error ends the evaluation with
// FN_ERR_CELL_ERROR. Only during an evaluation.
void accumulate_range_moments(const RangeRef& range, SampleMoments* moments);

// Calls visit with every number the arguments 1 .. count of a built-in's
// argument vector contribute: numbers themselves, cells holding a number,
// the number cells of ranges; strings and empty or text cells add nothing;
// an error value ends the call with its own code.
struct Value;
void for_each_argument_number(Value* arguments, void (*visit)(double x, void* data), void* data);
