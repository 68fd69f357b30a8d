#pragma once

// strtod and strtol in the "C" locale, whatever locale the process runs in: the decimal point is always '.'.
namespace Orvek::Platform {

/// As strtod(text, nullptr) in the "C" locale.
double ParseDoubleInCLocale(const char* text);
/// As strtol(text, nullptr, base) in the "C" locale.
long ParseLongInCLocale(const char* text, int base);

} // namespace Orvek::Platform
