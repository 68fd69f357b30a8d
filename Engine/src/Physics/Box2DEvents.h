#pragma once

// What the Box2D back-end hangs on its fixtures and hears from the library during a step. Internal to the
// back-end: the library's headers are included here, never from Box2DBackend.h.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include <box2d/b2_world_callbacks.h>

#include "ECS/Entity.h"

namespace Orvek::Physics {

/// One logical shape of a body (a capsule is three fixtures and one slot); fixtures carry its index + 1.
struct ShapeSlot {
    ECS::Entity entity = 0;
    uint32_t categoryBits = 0; ///< the full 32 bits; b2Filter holds only 16
    uint32_t collisionMask = 0;
    uint32_t generation = 0;
    bool isSensor = false;
    bool sensorEvents = false;  ///< a sensor may report this shape as its visitor
    bool contactEvents = false; ///< touching another shape is reported
    bool alive = false;
};

/// A slot as events name it: its index and generation, so a reused index never answers for an old shape.
struct SlotId {
    uint32_t index = 0;
    uint32_t generation = 0;
    bool operator==(const SlotId&) const = default;
};

/// Two logical shapes: for contacts the lower slot first, for sensors the sensor first.
struct ShapePair {
    SlotId first;
    SlotId second;
    bool operator==(const ShapePair&) const = default;
};

struct ShapePairHash {
    size_t operator()(const ShapePair& p) const
    {
        const uint64_t a = (uint64_t(p.first.generation) << 32) | p.first.index;
        const uint64_t b = (uint64_t(p.second.generation) << 32) | p.second.index;
        return std::hash<uint64_t>{}(a) ^ (std::hash<uint64_t>{}(b)*0x9E3779B97F4A7C15ull);
    }
};

class ShapeSlotTable {
public:
    /// A live slot for the shape; its index + 1 goes into the fixtures' user data.
    SlotId Add(const ShapeSlot& slot);
    /// The slot dies before its body goes, so the library's last end-contact calls for it are stale.
    void Kill(uint32_t index);
    /// The live slot behind a fixture's user data, or null.
    const ShapeSlot* FromUserData(uintptr_t userData, SlotId* id = nullptr) const;
    /// The live slot of an id, or null when it died or its index was reused.
    const ShapeSlot* Live(SlotId id) const;
    void Clear();

private:
    std::vector<ShapeSlot> m_Slots;
    std::vector<uint32_t> m_Free;
};

/// Begin and end events of one frame, each pair named by its logical shapes.
struct FrameEvents {
    std::vector<ShapePair> contactBegins;
    std::vector<ShapePair> contactEnds;
    std::vector<ShapePair> sensorBegins;
    std::vector<ShapePair> sensorEnds;
};

/// Records touches over a frame's sub-steps and turns them into one begin or end per pair: a pair begins when
/// the frame ends touching and did not start so, ends the reverse; a touch that comes and goes inside one frame
/// begins now and ends at the next frame, and a short gap in a lasting touch says nothing.
class Box2DEventRecorder final : public b2ContactListener, public b2ContactFilter {
public:
    explicit Box2DEventRecorder(const ShapeSlotTable& slots) : m_Slots(slots) {}

    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    /// The 32-bit category rule; a sensor meets no sensor and no visitor without sensor events.
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;

    void BeginFrame();
    void EndFrame(FrameEvents& out);
    /// Drops every pair of the slot, without an end event.
    void Forget(SlotId slot);
    void Clear();

private:
    struct PairState {
        int touching = 0;            ///< fixture contacts of the pair touching now
        bool wasTouching = false;    ///< at the frame's start
        bool touchedInFrame = false; ///< a contact began during the frame
        bool pendingEnd = false;     ///< began and ended inside the last frame: its end is due now
    };
    using PairMap = std::unordered_map<ShapePair, PairState, ShapePairHash>;

    /// Which map and key the contact belongs to; false when a side is no live shape of ours.
    bool Classify(b2Contact* contact, PairMap*& map, ShapePair& key);
    static void Collect(PairMap& map, std::vector<ShapePair>& begins, std::vector<ShapePair>& ends);

    const ShapeSlotTable& m_Slots;
    PairMap m_Contacts;
    PairMap m_Sensors;
};

} // namespace Orvek::Physics
