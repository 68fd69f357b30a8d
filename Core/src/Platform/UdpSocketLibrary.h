#pragma once

// The socket library's start and stop, each system's own; the reference count around them is shared.
namespace Orvek::Platform::UdpSocketLibrary {

/// False when the library cannot start.
bool Start();
void Stop();

} // namespace Orvek::Platform::UdpSocketLibrary
