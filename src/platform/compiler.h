// Compiler-specific annotations, so that the rest of the code stays portable.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
// Lets the compiler check printf-style calls: `f` is the format's argument position, `a` the
// first variadic one, or 0 for a function that takes a va_list (positions count `this` as 1 in
// member functions).
#define K2_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
#define K2_PRINTF_FORMAT(f, a)
#endif
