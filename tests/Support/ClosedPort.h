#pragma once

#include <cstdint>

namespace Orvek::Testing {

/// A loopback TCP port with nobody listening: bound, noted and let go.
uint16_t ClosedTcpPort();

} // namespace Orvek::Testing
