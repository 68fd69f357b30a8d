/*
 * Keeps the table of live shape slots and turns Box2D's contact callbacks into begin and end
 * events per frame. Fixtures carry a slot index plus one; the recorder looks both sides up in the
 * shared table, picks the contact or sensor map and counts touching fixtures there. A frame runs
 * BeginFrame, then the world's sub-steps, which call BeginContact and EndContact, then EndFrame,
 * which compares the counts with the frame's start. A killed slot also needs Forget, because its
 * end callbacks are ignored and its count would never drop.
 */
#include "Physics/Box2DEvents.h"

#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>

namespace Orvek::Physics {

SlotId ShapeSlotTable::Add(const ShapeSlot& slot)
{
    uint32_t index = 0;
    if (!m_Free.empty()) {
        index = m_Free.back();
        m_Free.pop_back();
    } else {
        index = static_cast<uint32_t>(m_Slots.size());
        m_Slots.emplace_back();
    }
    // A new entry starts at generation 0, so its first id has 1; a reused one goes from, say, 4 to
    // 5, which makes ids of the old shape fail in Live.
    const uint32_t generation = m_Slots[index].generation + 1;
    m_Slots[index] = slot;
    m_Slots[index].generation = generation;
    m_Slots[index].alive = true;
    return {index, generation};
}

void ShapeSlotTable::Kill(uint32_t index)
{
    // The alive check keeps a second Kill from pushing the index twice, which would let two later
    // shapes share one slot.
    if (index < m_Slots.size() && m_Slots[index].alive) {
        m_Slots[index].alive = false;
        m_Free.push_back(index);
    }
}

const ShapeSlot* ShapeSlotTable::FromUserData(uintptr_t userData, SlotId* id) const
{
    if (userData == 0 || userData > m_Slots.size()) {
        return nullptr;
    }
    const uint32_t index = static_cast<uint32_t>(userData - 1);
    const ShapeSlot& slot = m_Slots[index];
    if (!slot.alive) {
        return nullptr;
    }
    if (id != nullptr) {
        *id = {index, slot.generation};
    }
    return &slot;
}

const ShapeSlot* ShapeSlotTable::Live(SlotId id) const
{
    if (id.index >= m_Slots.size()) {
        return nullptr;
    }
    const ShapeSlot& slot = m_Slots[id.index];
    return slot.alive && slot.generation == id.generation ? &slot : nullptr;
}

void ShapeSlotTable::Clear()
{
    // Generations survive, so an id kept from before never matches a new shape.
    m_Free.clear();
    for (uint32_t i = 0; i < m_Slots.size(); ++i) {
        m_Slots[i].alive = false;
        m_Free.push_back(i);
    }
}

bool Box2DEventRecorder::Classify(b2Contact* contact, PairMap*& map, ShapePair& key)
{
    SlotId a;
    SlotId b;
    const ShapeSlot* slotA = m_Slots.FromUserData(contact->GetFixtureA()->GetUserData().pointer, &a);
    const ShapeSlot* slotB = m_Slots.FromUserData(contact->GetFixtureB()->GetUserData().pointer, &b);
    // Two fixtures of one slot, such as parts of the same capsule, make no pair.
    if (slotA == nullptr || slotB == nullptr || a == b) {
        return false;
    }
    if (slotA->isSensor || slotB->isSensor) {
        map = &m_Sensors;
        key = slotA->isSensor ? ShapePair{a, b} : ShapePair{b, a};
        return true;
    }
    if (!slotA->contactEvents && !slotB->contactEvents) {
        return false;
    }
    map = &m_Contacts;
    // The two fixtures can come in either order, so slots 7 and 3 must give (3, 7) both times for
    // EndContact to find what BeginContact stored.
    key = a.index < b.index ? ShapePair{a, b} : ShapePair{b, a};
    return true;
}

void Box2DEventRecorder::BeginContact(b2Contact* contact)
{
    PairMap* map = nullptr;
    ShapePair key;
    if (!Classify(contact, map, key)) {
        return;
    }
    PairState& state = (*map)[key];
    // A capsule resting on two of its fixtures counts 2; losing one leaves 1, and the pair still
    // touches.
    ++state.touching;
    state.touchedInFrame = true;
}

void Box2DEventRecorder::EndContact(b2Contact* contact)
{
    PairMap* map = nullptr;
    ShapePair key;
    if (!Classify(contact, map, key)) {
        return;
    }
    const auto it = map->find(key);
    // The entry stays even at zero, so that Collect can still report the end.
    if (it != map->end() && it->second.touching > 0) {
        --it->second.touching;
    }
}

bool Box2DEventRecorder::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    const ShapeSlot* a = m_Slots.FromUserData(fixtureA->GetUserData().pointer);
    const ShapeSlot* b = m_Slots.FromUserData(fixtureB->GetUserData().pointer);
    if (a == nullptr || b == nullptr) {
        return false;
    }
    if ((a->categoryBits & b->collisionMask) == 0 || (b->categoryBits & a->collisionMask) == 0) {
        return false;
    }
    if (a->isSensor && b->isSensor) {
        return false;
    }
    if ((a->isSensor && !b->sensorEvents) || (b->isSensor && !a->sensorEvents)) {
        return false;
    }
    return true;
}

void Box2DEventRecorder::BeginFrame()
{
    for (PairMap* map : {&m_Contacts, &m_Sensors}) {
        for (auto& [key, state] : *map) {
            // pendingEnd is left alone here, as it carries an end still owed from the previous
            // frame.
            state.wasTouching = state.touching > 0;
            state.touchedInFrame = false;
        }
    }
}

// A tap inside frame 1 has wasTouching and now both false but touchedInFrame set, so it goes to
// begins and sets pendingEnd. Frame 2 finds pendingEnd, reports the end and erases the entry.
void Box2DEventRecorder::Collect(PairMap& map, std::vector<ShapePair>& begins, std::vector<ShapePair>& ends)
{
    for (auto it = map.begin(); it != map.end();) {
        PairState& state = it->second;
        const bool now = state.touching > 0;
        if (state.pendingEnd) {
            // Touching again at this frame's end: the pair simply stays.
            state.pendingEnd = false;
            if (!now) {
                ends.push_back(it->first);
            }
        } else if (now != state.wasTouching) {
            (now ? begins : ends).push_back(it->first);
        } else if (!now && state.touchedInFrame) {
            begins.push_back(it->first);
            state.pendingEnd = true;
        }
        if (!now && !state.pendingEnd) {
            it = map.erase(it);
        } else {
            ++it;
        }
    }
}

void Box2DEventRecorder::EndFrame(FrameEvents& out)
{
    out.contactBegins.clear();
    out.contactEnds.clear();
    out.sensorBegins.clear();
    out.sensorEnds.clear();
    Collect(m_Contacts, out.contactBegins, out.contactEnds);
    Collect(m_Sensors, out.sensorBegins, out.sensorEnds);
}

void Box2DEventRecorder::Forget(SlotId slot)
{
    for (PairMap* map : {&m_Contacts, &m_Sensors}) {
        std::erase_if(*map, [&](const auto& entry) { return entry.first.first == slot || entry.first.second == slot; });
    }
}

void Box2DEventRecorder::Clear()
{
    m_Contacts.clear();
    m_Sensors.clear();
}

} // namespace Orvek::Physics
