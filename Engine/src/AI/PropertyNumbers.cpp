/*
 * Hands node parameter text to the platform's C-locale number parsers, reading whole numbers in
 * base 10.
 */
#include "AI/PropertyNumbers.h"

#include "Platform/CLocaleNumbers.h"

namespace Orvek::AI {

double ParsePropertyFloat(const std::string& text) { return Platform::ParseDoubleInCLocale(text.c_str()); }

long ParsePropertyLong(const std::string& text) { return Platform::ParseLongInCLocale(text.c_str(), 10); }

} // namespace Orvek::AI
