/*
 * Queues Jolt's contact reports from the threads that run the physics update, so they can be
 * handled later in one place. Validation accepts or rejects a body pair by its layers; added,
 * persisted and removed contacts become plain records in a queue owned by the reporting thread. A
 * thread-local shortcut finds that queue without locking after the first report. TakeQueue then
 * gathers the queues into one list, between updates.
 */
#include "Physics/JoltContactListener.h"

#include <atomic>

#include <Jolt/Physics/Body/Body.h>
#include <Jolt/Physics/Collision/ContactListener.h>

namespace Orvek::Physics {

namespace {

// Starts at 1 so that serial 0 in a fresh RememberedQueue matches no listener. Relaxed order is
// enough, as the numbers only need to be unique.
std::atomic<uint64_t> sNextSerial{1};

/// The queue this thread last reported to, and the listener it belongs to.
struct RememberedQueue {
    uint64_t listener = 0;
    void* queue = nullptr;
};
thread_local RememberedQueue tRemembered;

BodyLayerInfo LayersOf(const BodyLayerMap& layers, const JPH::Body& body)
{
    const BodyLayerInfo* found = layers.Find(body.GetID().GetIndex());
    // A body missing from the map is judged by a default BodyLayerInfo.
    return found != nullptr ? *found : BodyLayerInfo{};
}

} // namespace

JoltContactListener::JoltContactListener(const BodyLayerMap* layers)
    : m_Layers(layers), m_Serial(sNextSerial.fetch_add(1, std::memory_order_relaxed))
{
}

JoltContactListener::~JoltContactListener() = default;

JPH::ValidateResult JoltContactListener::OnContactValidate(const JPH::Body& body1, const JPH::Body& body2,
                                                           JPH::RVec3Arg, const JPH::CollideShapeResult&)
{
    if (m_Layers == nullptr || LayersCollide(LayersOf(*m_Layers, body1), LayersOf(*m_Layers, body2))) {
        // The answer covers the whole body pair, since layers belong to bodies and not to their
        // sub-shapes.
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
    // Jolt gives only ids here because the bodies may already be gone, so point, normal and
    // isSensor keep their defaults.
    QueuedContact record;
    record.body1 = pair.GetBody1ID().GetIndexAndSequenceNumber();
    record.body2 = pair.GetBody2ID().GetIndexAndSequenceNumber();
    record.kind = QueuedContact::Removed;
    Push(record);
}

JoltContactListener::ThreadQueue& JoltContactListener::QueueOfThisThread()
{
    // The fast path takes no lock. The remembered pointer stays good because the queues are held
    // by unique_ptr, so growth of m_Queues doesn't move them, and none is dropped while the
    // listener lives.
    if (tRemembered.listener == m_Serial) {
        return *static_cast<ThreadQueue*>(tRemembered.queue);
    }
    std::lock_guard lock(m_Mutex);
    const std::thread::id self = std::this_thread::get_id();
    ThreadQueue* found = nullptr;
    // A thread that reported to another listener in between has lost its shortcut, so its existing
    // queue is looked up before a new one is made.
    for (const std::unique_ptr<ThreadQueue>& queue : m_Queues) {
        if (queue->owner == self) {
            found = queue.get();
            break;
        }
    }
    if (found == nullptr) {
        m_Queues.push_back(std::make_unique<ThreadQueue>());
        found = m_Queues.back().get();
        found->owner = self;
    }
    tRemembered = {m_Serial, found};
    return *found;
}

void JoltContactListener::Push(const QueuedContact& record) { QueueOfThisThread().records.push_back(record); }

void JoltContactListener::Queue(const JPH::Body& body1, const JPH::Body& body2, const JPH::ContactManifold& manifold,
                                uint8_t kind)
{
    QueuedContact record;
    record.body1 = body1.GetID().GetIndexAndSequenceNumber();
    record.body2 = body2.GetID().GetIndexAndSequenceNumber();
    // Contact points are relative to the base offset: offset (10, 0, 0) and first point (0.5, 0,
    // 0) give (10.5, 0, 0). Only the first point is kept, and a manifold without points yields the
    // offset itself.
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
    out.clear();
    for (const std::unique_ptr<ThreadQueue>& queue : m_Queues) {
        out.insert(out.end(), queue->records.begin(), queue->records.end());
        // clear keeps the capacity, so later steps can usually append without allocating.
        queue->records.clear();
    }
}

} // namespace Orvek::Physics
