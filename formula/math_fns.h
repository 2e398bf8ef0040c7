// The mathematical built-ins: elementary functions, rounding and remainders,
// random numbers, the gamma function and factorials, vector length, the dot
// product of two ranges and polynomial evaluation. Their entry points are
// installed into the built-in table by register_math_builtins
// (formula/builtin_registry.h); nothing else calls them directly.
#pragma once

// RAND and GRAND seed the platform's 48-bit generator (srand48) with the
// current time on their first call in the process and never again. This
// puts the generator back into its not-yet-seeded state, as at start-up, so
// that the next RAND or GRAND seeds it afresh.
void mark_random_generator_unseeded();
