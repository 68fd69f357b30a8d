#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ECS/Entity.h"

namespace Orvek::Gameplay {

/// A named gameplay event with the entity that raised it and typed properties.
struct GameEvent {
    std::string name;
    ECS::Entity source = 0;
    ECS::Entity target = 0; ///< a second entity; no emitter sets it yet
    std::unordered_map<std::string, float> floatProperties;
    std::unordered_map<std::string, int32_t> intProperties;
    std::unordered_map<std::string, std::string> stringProperties; ///< dialogue events hold their name at "event"
    std::unordered_map<std::string, uint64_t> entityProperties;
};

struct GameEventHandler {
    uint32_t id = 0;
    std::string label;
    std::function<void(const GameEvent&)> callback;
    uint64_t owner = 0;
};

/// The engine-side bus of named gameplay events: emitted events reach their handlers at once, queued ones at
/// the next Flush. Main thread only. A handler may add or remove handlers (the delivery under way keeps its
/// copy), emit (delivered nested) or queue (delivered by the next Flush, never the running one).
class GameEventQueue {
public:
    /// Registers callback under the event name and returns its id (counting from 1).
    uint32_t AddHandler(const std::string& eventName, std::function<void(const GameEvent&)> callback,
                        std::string label = {}, uint64_t owner = 0);
    /// False when no handler has that id.
    bool RemoveHandler(uint32_t handlerId);
    /// Removes every handler registered with that owner value; returns how many went.
    std::size_t RemoveHandlersOf(uint64_t owner);

    /// Delivers the event under its own name now.
    void Emit(const GameEvent& event);
    /// Holds the event for the next Flush, delivered under its own name.
    void Queue(const GameEvent& event);
    /// Delivers every queued event, oldest first. A throwing handler leaves at once: the batch's undelivered
    /// events are dropped, events queued meanwhile stay for the next Flush.
    void Flush();
    /// Delivers one event to the handlers of one name.
    void Dispatch(const std::string& eventName, const GameEvent& event);

    std::size_t QueuedCount() const { return m_Queue.size(); }

private:
    struct QueuedGameEvent {
        std::string name;
        GameEvent event;
    };

    std::unordered_map<std::string, std::vector<GameEventHandler>> m_Handlers;
    std::vector<QueuedGameEvent> m_Queue;
    uint32_t m_NextHandlerId = 1;
};

} // namespace Orvek::Gameplay
