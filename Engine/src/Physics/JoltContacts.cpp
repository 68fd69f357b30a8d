// Turns the listener's raw reports into enter and exit events on the main thread.

#include <algorithm>
#include <cstddef>
#include <vector>

#include <Jolt/Jolt.h>

#include <Jolt/Physics/Body/BodyInterface.h>
#include <Jolt/Physics/PhysicsSystem.h>

#include "ECS/World.h"
#include "Physics/ColliderLookup.h"
#include "Physics/JoltBackend.h"
#include "Physics/JoltContactListener.h"

namespace Orvek::Physics {

namespace {

bool Holds(const std::vector<ContactPair>& sorted, const ContactPair& pair)
{
    return std::binary_search(sorted.begin(), sorted.end(), pair);
}

} // namespace

void JoltBackend::DispatchContacts()
{
    m_ContactListener->TakeQueue(m_Reports);
    m_CurrentPairs.clear();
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
        const ContactPair pair = ContactPair::Of(a, b);
        m_CurrentPairs.push_back(pair);
        if (record.kind == QueuedContact::Added && !Holds(m_PreviousPairs, pair)) {
            m_Contacts.push_back({a, b, record.point, record.normal, false, record.isSensor});
        }
    }
    std::sort(m_CurrentPairs.begin(), m_CurrentPairs.end());
    m_CurrentPairs.erase(std::unique(m_CurrentPairs.begin(), m_CurrentPairs.end()), m_CurrentPairs.end());
    const size_t reported = m_CurrentPairs.size();
    // Both lists are sorted, so one walk finds the pairs no longer reported.
    size_t next = 0;
    for (const ContactPair& pair : m_PreviousPairs) {
        while (next < reported && m_CurrentPairs[next] < pair) {
            ++next;
        }
        if (next < reported && m_CurrentPairs[next] == pair) {
            continue;
        }
        // Sleeping bodies report nothing, yet they still touch.
        if (IsBodyAsleep(pair.low) && IsBodyAsleep(pair.high)) {
            m_CurrentPairs.push_back(pair);
            continue;
        }
        const bool trigger = IsTriggerEntity(pair.low) || IsTriggerEntity(pair.high);
        m_Contacts.push_back({pair.low, pair.high, {}, {}, true, trigger});
    }
    // The sleeping pairs were appended in order, none of them among the reported ones.
    std::inplace_merge(m_CurrentPairs.begin(), m_CurrentPairs.begin() + static_cast<std::ptrdiff_t>(reported),
                       m_CurrentPairs.end());
    m_PreviousPairs.swap(m_CurrentPairs);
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
