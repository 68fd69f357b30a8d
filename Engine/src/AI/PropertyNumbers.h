#pragma once

#include <string>

// Node parameters are strings parsed as the C library's atof and atol would in the "C" locale: the leading
// numeric text is taken, anything unparsable gives 0, and the user's locale never changes the decimal point.
namespace Orvek::AI {

double ParsePropertyFloat(const std::string& text);
long ParsePropertyLong(const std::string& text);

} // namespace Orvek::AI
