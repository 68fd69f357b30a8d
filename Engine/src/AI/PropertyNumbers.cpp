#include "AI/PropertyNumbers.h"

#include <locale.h>

#include <cstdlib>

namespace Orvek::AI {

namespace {

locale_t CLocale()
{
    static const locale_t sLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return sLocale;
}

} // namespace

double ParsePropertyFloat(const std::string& text) { return strtod_l(text.c_str(), nullptr, CLocale()); }

long ParsePropertyLong(const std::string& text) { return strtol_l(text.c_str(), nullptr, 10, CLocale()); }

} // namespace Orvek::AI
