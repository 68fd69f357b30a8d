#pragma once

// Collects Jolt's contact reports from the worker threads. Internal: includes Jolt.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

#include <Jolt/Jolt.h>

#include <Jolt/Physics/Collision/ContactListener.h>

#include "Physics/JoltLayers.h"

namespace Orvek::Physics {

/// One raw contact report, turned into events on the main thread after the update.
struct QueuedContact {
    enum Kind : uint8_t { Added = 0, Persisted = 1, Removed = 2 };

    uint32_t body1 = 0; ///< full Jolt body id
    uint32_t body2 = 0;
    Math::Vector3 point;
    Math::Vector3 normal;
    uint8_t kind = Added;
    bool isSensor = false;
};

class JoltContactListener final : public JPH::ContactListener {
public:
    /// layers is read (never written) from the worker threads; null accepts every pair.
    explicit JoltContactListener(const BodyLayerMap* layers) : m_Layers(layers) {}

    JPH::ValidateResult OnContactValidate(const JPH::Body& body1, const JPH::Body& body2, JPH::RVec3Arg baseOffset,
                                          const JPH::CollideShapeResult& result) override;
    void OnContactAdded(const JPH::Body& body1, const JPH::Body& body2, const JPH::ContactManifold& manifold,
                        JPH::ContactSettings& settings) override;
    void OnContactPersisted(const JPH::Body& body1, const JPH::Body& body2, const JPH::ContactManifold& manifold,
                            JPH::ContactSettings& settings) override;
    void OnContactRemoved(const JPH::SubShapeIDPair& pair) override;

    /// Hands the queued reports to the caller, in the order they were queued, and leaves the queue empty. Not
    /// while the physics update runs.
    void TakeQueue(std::vector<QueuedContact>& out);

private:
    void Queue(const JPH::Body& body1, const JPH::Body& body2, const JPH::ContactManifold& manifold, uint8_t kind);
    void Push(const QueuedContact& record);

    const BodyLayerMap* m_Layers;
    /// Reports take slots of m_Slots by counting m_Used up, so the worker threads do not queue behind each other
    /// for a lock on every contact; the reports past its end wait under m_Mutex in m_Overflow, and the next
    /// step has room for as many as this one had.
    std::vector<QueuedContact> m_Slots = std::vector<QueuedContact>(256);
    std::atomic<size_t> m_Used{0};
    std::mutex m_Mutex;
    std::vector<QueuedContact> m_Overflow;
};

} // namespace Orvek::Physics
