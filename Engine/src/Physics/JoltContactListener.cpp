#include "Physics/JoltContactListener.h"

#include <algorithm>

#include <Jolt/Physics/Body/Body.h>
#include <Jolt/Physics/Collision/ContactListener.h>

namespace Orvek::Physics {

namespace {

BodyLayerInfo LayersOf(const BodyLayerMap& layers, const JPH::Body& body)
{
    const BodyLayerInfo* found = layers.Find(body.GetID().GetIndex());
    return found != nullptr ? *found : BodyLayerInfo{};
}

} // namespace

JPH::ValidateResult JoltContactListener::OnContactValidate(const JPH::Body& body1, const JPH::Body& body2,
                                                           JPH::RVec3Arg, const JPH::CollideShapeResult&)
{
    if (m_Layers == nullptr || LayersCollide(LayersOf(*m_Layers, body1), LayersOf(*m_Layers, body2))) {
        return JPH::ValidateResult::AcceptAllContactsForThisBodyPair;
    }
    return JPH::ValidateResult::RejectAllContactsForThisBodyPair;
}

void JoltContactListener::OnContactAdded(const JPH::Body& body1, const JPH::Body& body2,
                                         const JPH::ContactManifold& manifold, JPH::ContactSettings&)
{
    Queue(body1, body2, manifold, QueuedContact::Added);
}

void JoltContactListener::OnContactPersisted(const JPH::Body& body1, const JPH::Body& body2,
                                             const JPH::ContactManifold& manifold, JPH::ContactSettings&)
{
    Queue(body1, body2, manifold, QueuedContact::Persisted);
}

void JoltContactListener::OnContactRemoved(const JPH::SubShapeIDPair& pair)
{
    QueuedContact record;
    record.body1 = pair.GetBody1ID().GetIndexAndSequenceNumber();
    record.body2 = pair.GetBody2ID().GetIndexAndSequenceNumber();
    record.kind = QueuedContact::Removed;
    Push(record);
}

void JoltContactListener::Push(const QueuedContact& record)
{
    const size_t slot = m_Used.fetch_add(1, std::memory_order_relaxed);
    if (slot < m_Slots.size()) {
        m_Slots[slot] = record;
        return;
    }
    std::lock_guard lock(m_Mutex);
    m_Overflow.push_back(record);
}

void JoltContactListener::Queue(const JPH::Body& body1, const JPH::Body& body2, const JPH::ContactManifold& manifold,
                                uint8_t kind)
{
    QueuedContact record;
    record.body1 = body1.GetID().GetIndexAndSequenceNumber();
    record.body2 = body2.GetID().GetIndexAndSequenceNumber();
    JPH::RVec3 point = manifold.mBaseOffset;
    if (!manifold.mRelativeContactPointsOn1.empty()) {
        point += manifold.mRelativeContactPointsOn1[0];
    }
    record.point = {static_cast<float>(point.GetX()), static_cast<float>(point.GetY()),
                    static_cast<float>(point.GetZ())};
    record.normal = {manifold.mWorldSpaceNormal.GetX(), manifold.mWorldSpaceNormal.GetY(),
                     manifold.mWorldSpaceNormal.GetZ()};
    record.kind = kind;
    record.isSensor = body1.IsSensor() || body2.IsSensor();
    Push(record);
}

void JoltContactListener::TakeQueue(std::vector<QueuedContact>& out)
{
    // The update has returned: its job barrier orders every report's write before this read.
    std::lock_guard lock(m_Mutex);
    const size_t used = m_Used.load(std::memory_order_relaxed);
    const size_t inSlots = std::min(used, m_Slots.size());
    out.assign(m_Slots.begin(), m_Slots.begin() + static_cast<std::ptrdiff_t>(inSlots));
    // Slots are taken in report order, and only once they ran out did reports go to the overflow list.
    out.insert(out.end(), m_Overflow.begin(), m_Overflow.end());
    m_Overflow.clear();
    if (used > m_Slots.size()) {
        m_Slots.resize(used + used / 2);
    }
    m_Used.store(0, std::memory_order_relaxed);
}

} // namespace Orvek::Physics
