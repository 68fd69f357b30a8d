#pragma once

// The short ray a dynamic body casts below itself after each step to tell whether it stands on something.

#include <cstdint>

#include "Math/Vector3.h"

namespace JPH {
class NarrowPhaseQuery;
class BodyLockInterfaceNoLock;
} // namespace JPH

namespace Orvek::Physics {

class BodyLayerMap;

/// One body's ground probe: where it was last cast from, what it found, and the body that held it up.
class GroundProbe {
public:
    static constexpr uint32_t kNoBody = 0xFFFFFFFFu;
    /// Length of the ray, cast straight down.
    static constexpr float kLength = 0.17f;

    /// Casts the probe from origin and keeps the result: true when it hits any body but self (a full
    /// Jolt body id). Only reads the bodies, so probes of different bodies may run side by side.
    bool Cast(const JPH::NarrowPhaseQuery& query, const JPH::BodyLockInterfaceNoLock& bodies,
              const BodyLayerMap& layers, const Math::Vector3& origin, uint32_t self);

    /// A probe was cast from exactly this origin last time.
    bool WasCastFrom(const Math::Vector3& origin) const { return m_Cast && origin == m_Origin; }
    /// The result of the last cast; false before the first.
    bool Grounded() const { return m_Grounded; }

private:
    Math::Vector3 m_Origin;
    bool m_Cast = false;
    bool m_Grounded = false;
    /// The body the last hit landed on, tried before the broad phase is searched.
    uint32_t m_Support = kNoBody;
};

} // namespace Orvek::Physics
