#include "Physics/GroundProbe.h"

#include <Jolt/Jolt.h>

#include <Jolt/Physics/Body/Body.h>
#include <Jolt/Physics/Body/BodyLockInterface.h>
#include <Jolt/Physics/Collision/CastResult.h>
#include <Jolt/Physics/Collision/NarrowPhaseQuery.h>
#include <Jolt/Physics/Collision/RayCast.h>
#include <Jolt/Physics/Collision/TransformedShape.h>

#include "Physics/JoltConversions.h"
#include "Physics/JoltLayers.h"

namespace Orvek::Physics {

bool GroundProbe::Cast(const JPH::NarrowPhaseQuery& query, const JPH::BodyLockInterfaceNoLock& bodies,
                       const BodyLayerMap& layers, const Math::Vector3& origin, uint32_t self)
{
    m_Origin = origin;
    m_Cast = true;
    const JPH::RRayCast ray(JPH::RVec3(ToJolt(origin)), JPH::Vec3(0.0f, -kLength, 0.0f));
    // Any body but self will do, so the one that held this body up last time is asked first: while it
    // still does, one shape test answers instead of a walk of the broad phase. It must be a body the full
    // query would meet, one that is in the broad phase.
    if (m_Support != kNoBody && m_Support != self) {
        const JPH::Body* support = bodies.TryGetBody(JPH::BodyID(m_Support));
        JPH::RayCastResult hit;
        if (support != nullptr && support->IsInBroadPhase() && support->GetTransformedShape().CastRay(ray, hit)) {
            m_Grounded = true;
            return true;
        }
    }
    // The probe starts just inside the body's bottom, so the body itself must not count as ground.
    const OrvekBodyFilter filter(&layers, kAllLayers, self);
    JPH::RayCastResult hit;
    m_Grounded = query.CastRay(ray, hit, {}, {}, filter) && hit.mBodyID.GetIndexAndSequenceNumber() != self;
    m_Support = m_Grounded ? hit.mBodyID.GetIndexAndSequenceNumber() : kNoBody;
    return m_Grounded;
}

} // namespace Orvek::Physics
