/*
 * Pins down when events reach their handlers. Emit calls the handlers registered for the event's
 * name before it returns, while Queue stores the event until Flush delivers the stored batch in
 * order. Handlers may add handlers, queue events or emit from inside a delivery, and the tests fix
 * what becomes of each: new handlers and newly queued events wait, nested emits run at once. The
 * handlers append to a shared list, so its contents give the exact order of the calls.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Gameplay/GameEventQueue.h"

namespace Orvek::Gameplay {
namespace {

GameEvent Named(const std::string& name, ECS::Entity source = 0)
{
    GameEvent event;
    event.name = name;
    event.source = source;
    return event;
}

TEST(GameEventQueueTest, EmitDeliversAtOnceInHandlerOrderAndQueuedEventsWaitForFlush)
{
    GameEventQueue queue;
    std::vector<std::string> seen;
    // The prefix tells the two handlers of the same name apart, so the list shows the order of
    // registration.
    const uint32_t first = queue.AddHandler("Hit", [&](const GameEvent& e) { seen.push_back("a" + e.name); });
    const uint32_t second = queue.AddHandler("Hit", [&](const GameEvent& e) { seen.push_back("b" + e.name); });
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);

    queue.Emit(Named("Nobody")); // no handlers: nothing
    queue.Emit(Named("Hit"));
    EXPECT_EQ(seen, (std::vector<std::string>{"aHit", "bHit"}));

    seen.clear();
    queue.AddHandler("Open", [&](const GameEvent& e) { seen.push_back("open " + std::to_string(e.source)); });
    queue.Queue(Named("Open", 7));
    queue.Queue(Named("Hit"));
    EXPECT_TRUE(seen.empty());
    queue.Flush();
    EXPECT_EQ(seen, (std::vector<std::string>{"open 7", "aHit", "bHit"}));
    EXPECT_EQ(queue.QueuedCount(), 0u);
    queue.Flush(); // empty: nothing
    EXPECT_EQ(seen.size(), 3u);

    EXPECT_TRUE(queue.RemoveHandler(first));
    // An id works once: removing it again reports false and leaves the other handler in place.
    EXPECT_FALSE(queue.RemoveHandler(first));
    seen.clear();
    queue.Emit(Named("Hit"));
    EXPECT_EQ(seen, (std::vector<std::string>{"bHit"}));
}

TEST(GameEventQueueTest, HandlersChangingTheQueueWhileTheyRun)
{
    GameEventQueue queue;
    std::vector<std::string> seen;
    // Registered during delivery of its own name: not called for that delivery, only for the next.
    queue.AddHandler("Ping", [&](const GameEvent&) {
        seen.push_back("ping");
        // True only for the first ping; without this guard the later Ping would register one more
        // handler and queue another Pong.
        if (seen.size() == 1) {
            queue.AddHandler("Ping", [&](const GameEvent&) { seen.push_back("late"); });
            queue.Queue(Named("Pong")); // during the flush: delivered by the next one
            // A nested emit finishes before this handler goes on, even in the middle of a flush,
            // so "nested" is recorded ahead of the queued "pong".
            queue.Emit(Named("Nested"));
        }
    });
    queue.AddHandler("Pong", [&](const GameEvent&) { seen.push_back("pong"); });
    queue.AddHandler("Nested", [&](const GameEvent&) { seen.push_back("nested"); });

    queue.Queue(Named("Ping"));
    queue.Flush();
    EXPECT_EQ(seen, (std::vector<std::string>{"ping", "nested"}));
    queue.Flush();
    EXPECT_EQ(seen, (std::vector<std::string>{"ping", "nested", "pong"}));
    queue.Emit(Named("Ping"));
    // Both Ping handlers run this time, the original first and the one added during the flush
    // after it.
    EXPECT_EQ(seen.back(), "late");
}

TEST(GameEventQueueTest, AThrowingHandlerDropsOnlyTheRestOfItsBatch)
{
    GameEventQueue queue;
    std::vector<std::string> seen;
    queue.AddHandler("Bad", [&](const GameEvent&) {
        // Queued before the throw so that the event belongs to the next batch and can outlive the
        // failure of this one.
        queue.Queue(Named("Later"));
        throw std::runtime_error("broken handler");
    });
    queue.AddHandler("Good", [&](const GameEvent&) { seen.push_back("good"); });
    queue.AddHandler("Later", [&](const GameEvent&) { seen.push_back("later"); });

    queue.Queue(Named("Bad"));
    queue.Queue(Named("Good"));
    EXPECT_THROW(queue.Flush(), std::runtime_error);
    EXPECT_TRUE(seen.empty()) << "the rest of the batch is dropped";
    EXPECT_EQ(queue.QueuedCount(), 1u) << "what the handler queued stays";
    // The queue still works after the exception, and neither Bad nor Good is delivered again.
    queue.Flush();
    EXPECT_EQ(seen, (std::vector<std::string>{"later"}));
}

} // namespace
} // namespace Orvek::Gameplay
