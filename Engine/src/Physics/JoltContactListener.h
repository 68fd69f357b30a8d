#pragma once

// Collects Jolt's contact reports from the worker threads. Internal: includes Jolt.

#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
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
    explicit JoltContactListener(const BodyLayerMap* layers);
    ~JoltContactListener() override;
    JoltContactListener(const JoltContactListener&) = delete;
    JoltContactListener& operator=(const JoltContactListener&) = delete;

    JPH::ValidateResult OnContactValidate(const JPH::Body& body1, const JPH::Body& body2, JPH::RVec3Arg baseOffset,
                                          const JPH::CollideShapeResult& result) override;
    void OnContactAdded(const JPH::Body& body1, const JPH::Body& body2, const JPH::ContactManifold& manifold,
                        JPH::ContactSettings& settings) override;
    void OnContactPersisted(const JPH::Body& body1, const JPH::Body& body2, const JPH::ContactManifold& manifold,
                            JPH::ContactSettings& settings) override;
    void OnContactRemoved(const JPH::SubShapeIDPair& pair) override;

    /// Hands the queued reports to the caller, each thread's in the order that thread queued them, and leaves
    /// the queue empty. Not while the physics update runs.
    void TakeQueue(std::vector<QueuedContact>& out);

private:
    void Queue(const JPH::Body& body1, const JPH::Body& body2, const JPH::ContactManifold& manifold, uint8_t kind);
    void Push(const QueuedContact& record);

    /// The reports of one thread, on cache lines of its own.
    struct alignas(64) ThreadQueue {
        std::thread::id owner;
        std::vector<QueuedContact> records;
    };
    /// The calling thread's queue, made on its first report to this listener.
    ThreadQueue& QueueOfThisThread();

    const BodyLayerMap* m_Layers;
    /// Every listener of the process gets its own number, so a thread's remembered queue is never one of a
    /// listener gone since, even one at the same address.
    const uint64_t m_Serial;
    /// Each reporting thread appends to a queue of its own, so the worker threads neither wait for each other
    /// nor pull one cache line between them on every contact. The lock guards only the list of queues.
    std::mutex m_Mutex;
    std::vector<std::unique_ptr<ThreadQueue>> m_Queues;
};

} // namespace Orvek::Physics
