#include "Physics/JoltContactListener.h"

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
    std::lock_guard lock(m_Mutex);
    m_Queue.push_back(record);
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
    std::lock_guard lock(m_Mutex);
    m_Queue.push_back(record);
}

void JoltContactListener::TakeQueue(std::vector<QueuedContact>& out)
{
    out.clear();
    std::lock_guard lock(m_Mutex);
    out.swap(m_Queue);
}

} // namespace Orvek::Physics
