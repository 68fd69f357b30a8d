// Turns the listener's raw reports into enter and exit events on the main thread.

#include <vector>

#include <Jolt/Jolt.h>

#include <Jolt/Physics/Body/BodyInterface.h>
#include <Jolt/Physics/PhysicsSystem.h>

#include "ECS/World.h"
#include "Physics/ColliderLookup.h"
#include "Physics/JoltBackend.h"
#include "Physics/JoltContactListener.h"

namespace Orvek::Physics {

void JoltBackend::DispatchContacts()
{
    m_ContactListener->TakeQueue(m_Reports);
    m_Pairs.BeginStep();
    for (const QueuedContact& record : m_Reports) {
        if (record.kind == QueuedContact::Removed) {
            continue;
        }
        // The owner table holds each entity's present body, so a body rebuilt since the report no longer
        // counts, and one no entity owns is skipped.
        const BodyOwner first = OwnerOf(JPH::BodyID(record.body1).GetIndex());
        const BodyOwner second = OwnerOf(JPH::BodyID(record.body2).GetIndex());
        if (first.bodyId != record.body1 || second.bodyId != record.body2 || first.entity == ECS::kNullEntity ||
            second.entity == ECS::kNullEntity) {
            continue;
        }
        const Entity a = first.entity;
        const Entity b = second.entity;
        const bool touched = m_Pairs.Report(ContactPair::Of(a, b));
        if (record.kind == QueuedContact::Added && !touched) {
            m_Contacts.push_back({a, b, record.point, record.normal, false, record.isSensor});
        }
    }
    m_Pairs.EndStep(
        // Sleeping bodies report nothing, yet they still touch.
        [&](const ContactPair& pair) { return IsBodyAsleep(pair.low) && IsBodyAsleep(pair.high); },
        [&](const ContactPair& pair) {
            const bool trigger = IsTriggerEntity(pair.low) || IsTriggerEntity(pair.high);
            m_Contacts.push_back({pair.low, pair.high, {}, {}, true, trigger});
        });
}

bool JoltBackend::IsBodyAsleep(Entity entity) const
{
    const uint32_t id = BodyOf(entity);
    // The write-back's workers only read the bodies meanwhile.
    return id != kNoBody && !m_PhysicsSystem->GetBodyInterfaceNoLock().IsActive(JPH::BodyID(id));
}

bool JoltBackend::IsTriggerEntity(Entity entity) const
{
    if (m_World == nullptr || !m_World->IsValid(entity)) {
        return false;
    }
    return FindFirstCollider(*m_World, entity).isTrigger;
}

} // namespace Orvek::Physics
