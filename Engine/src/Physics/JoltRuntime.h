#pragma once

// Jolt's process-wide set-up (allocation hooks, factory, registered types), shared by every live back-end.

namespace Orvek::Physics {

/// While any handle lives, Jolt's factory and types stay registered. A level restart creates the new
/// back-end before the old one is destroyed, so the last handle, not the first shutdown, tears them down.
class JoltRuntimeHandle {
public:
    JoltRuntimeHandle();
    ~JoltRuntimeHandle();
    JoltRuntimeHandle(const JoltRuntimeHandle&) = delete;
    JoltRuntimeHandle& operator=(const JoltRuntimeHandle&) = delete;

    /// Live handles in the process.
    static int LiveCount();
};

} // namespace Orvek::Physics
