#pragma once

// Collects Jolt's contact reports from the worker threads. Internal: includes Jolt.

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

    /// Hands the queued reports to the caller and leaves the queue empty.
    void TakeQueue(std::vector<QueuedContact>& out);

private:
    void Queue(const JPH::Body& body1, const JPH::Body& body2, const JPH::ContactManifold& manifold, uint8_t kind);

    const BodyLayerMap* m_Layers;
    std::mutex m_Mutex;
    std::vector<QueuedContact> m_Queue;
};

} // namespace Orvek::Physics
