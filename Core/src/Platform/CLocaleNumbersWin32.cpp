/*
 * Number parsing through the Windows runtime calls that take a locale argument, leaving the
 * process locale untouched.
 */
#include "Platform/CLocaleNumbers.h"

#include <locale.h>

#include <cstdlib>

namespace Orvek::Platform {

namespace {

_locale_t CLocale()
{
    // Made once, on the first call, then shared by both parsers.
    static const _locale_t sLocale = _create_locale(LC_ALL, "C");
    return sLocale;
}

} // namespace

double ParseDoubleInCLocale(const char* text) { return _strtod_l(text, nullptr, CLocale()); }

long ParseLongInCLocale(const char* text, int base) { return _strtol_l(text, nullptr, base, CLocale()); }

} // namespace Orvek::Platform
