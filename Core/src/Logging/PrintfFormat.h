#pragma once

// Marks a function whose arguments follow a printf format, so the compiler checks each call. GCC checks against
// the GNU formats, which mingw's C99 printf (the one the Windows build formats with) shares; clang knows only
// "printf", the formats of the platform's own C library.
#if defined(__clang__)
#define ORVEK_PRINTF_FORMAT(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define ORVEK_PRINTF_FORMAT(formatIndex, firstArgument) __attribute__((format(gnu_printf, formatIndex, firstArgument)))
#endif
