#include "Platform/RangeReadInOneCall.h"

namespace Orvek {

// Windows has no submission ring for open, read and close together: the caller reads the plain way.
bool ReadRangeInOneCall(const std::string&, uint64_t, void*, std::size_t) { return false; }

} // namespace Orvek
