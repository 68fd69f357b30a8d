/*
 * Number parsing through the POSIX calls that take a locale argument, leaving the process locale
 * untouched.
 */
#include "Platform/CLocaleNumbers.h"

#include <locale.h>

#include <cstdlib>

namespace Orvek::Platform {

namespace {

locale_t CLocale()
{
    // Made once, on the first call, and kept until the process ends.
    static const locale_t sLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return sLocale;
}

} // namespace

double ParseDoubleInCLocale(const char* text) { return strtod_l(text, nullptr, CLocale()); }

long ParseLongInCLocale(const char* text, int base) { return strtol_l(text, nullptr, base, CLocale()); }

} // namespace Orvek::Platform
