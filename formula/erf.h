// The regularized lower incomplete gamma function P(a, x), the normal
// distribution built on it, and the error-function built-ins ERF and ERFC
// (installed by register_erf_builtins, formula/builtin_registry.h).
//
// The series and the continued fraction stop at a relative change of 3e-7
// or after 100 terms; they never fail: without convergence the series gives
// 0 and the fraction its last value.
#pragma once

// P(a, x): 0 when x < 0 or a <= 0; 1 for an infinite x.
double incomplete_gamma(double a, double x);
double incomplete_gamma_series(double a, double x);
double incomplete_gamma_fraction(double a, double x);
// The standard normal distribution function.
double normal_cdf(double x);
// erf(x) = 2 normal_cdf(sqrt(2) x) - 1.
double error_function(double x);
