/*
 * Names the part a process plays in a session.
 */
#pragma once

#include <cstdint>

namespace Orvek::Networking {

enum class NetworkRole : uint8_t { None = 0, Host = 1, Client = 2 };

} // namespace Orvek::Networking
