/*
 * Delivers named events to registered callbacks, at once or in batches. Emit goes straight to
 * Dispatch, while Queue stores a copy that Flush later sends through the same Dispatch. Handlers
 * are listed per event name and run in the order they were added.
 */
#include "Gameplay/GameEventQueue.h"

#include <algorithm>
#include <utility>

namespace Orvek::Gameplay {

uint32_t GameEventQueue::AddHandler(const std::string& eventName, std::function<void(const GameEvent&)> callback,
                                    std::string label, uint64_t owner)
{
    // Ids are shared by all event names, so RemoveHandler needs no name.
    const uint32_t id = m_NextHandlerId++;
    m_Handlers[eventName].push_back(GameEventHandler{id, std::move(label), std::move(callback), owner});
    return id;
}

bool GameEventQueue::RemoveHandler(uint32_t handlerId)
{
    for (auto& [name, handlers] : m_Handlers) {
        const auto found = std::find_if(handlers.begin(), handlers.end(),
                                        [handlerId](const GameEventHandler& h) { return h.id == handlerId; });
        if (found != handlers.end()) {
            handlers.erase(found);
            return true;
        }
    }
    return false;
}

std::size_t GameEventQueue::RemoveHandlersOf(uint64_t owner)
{
    std::size_t removed = 0;
    for (auto& [name, handlers] : m_Handlers) {
        // Owner 0 is the default, so passing 0 removes the handlers that were registered without
        // an owner.
        removed += std::erase_if(handlers, [owner](const GameEventHandler& h) { return h.owner == owner; });
    }
    return removed;
}

void GameEventQueue::Emit(const GameEvent& event) { Dispatch(event.name, event); }

void GameEventQueue::Queue(const GameEvent& event) { m_Queue.push_back(QueuedGameEvent{event.name, event}); }

void GameEventQueue::Flush()
{
    // Moved out first: what handlers queue now waits for the next flush. The local copy goes on a throw too.
    std::vector<QueuedGameEvent> batch = std::exchange(m_Queue, {});
    for (const QueuedGameEvent& entry : batch) {
        Dispatch(entry.name, entry.event);
    }
}

void GameEventQueue::Dispatch(const std::string& eventName, const GameEvent& event)
{
    // A lookup with find adds no empty entry for names nobody listens to.
    const auto found = m_Handlers.find(eventName);
    if (found == m_Handlers.end()) {
        return;
    }
    // A copy, so handlers may add or remove handlers of this very name while it runs.
    const std::vector<GameEventHandler> handlers = found->second;
    // Because of the copy, a handler removed during this delivery is still called, and one added
    // during it is not.
    for (const GameEventHandler& handler : handlers) {
        // Calling an empty std::function would throw.
        if (handler.callback) {
            handler.callback(event);
        }
    }
}

} // namespace Orvek::Gameplay
