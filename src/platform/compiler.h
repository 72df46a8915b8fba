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

// Asks for a function to be inlined where the compiler's own estimate would not do it: kept for
// the few small functions that run once per relocation entry.
#if defined(__GNUC__) || defined(__clang__)
#define K2_ALWAYS_INLINE inline __attribute__((always_inline))
#elif defined(_MSC_VER)
#define K2_ALWAYS_INLINE __forceinline
#else
#define K2_ALWAYS_INLINE inline
#endif
