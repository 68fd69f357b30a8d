/*
 * Checks how contacts travel from Jolt's callbacks to the events a game reads. The first two tests
 * call the listener directly and drain it with TakeQueue, covering reports from several threads
 * and from several listeners. The others run whole scenes and read the back-end's event list,
 * which grows over the steps until ClearContacts. They expect one enter when a pair starts
 * touching, one exit when it parts, and silence in between.
 */
#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

#include <Jolt/Jolt.h>

#include <Jolt/Physics/Body/BodyID.h>
#include <Jolt/Physics/Collision/Shape/SubShapeIDPair.h>

#include "Physics/JoltContactListener.h"
#include "PhysicsTestWorld.h"

namespace Orvek::Physics::Test {
namespace {

using JoltContactTest = PhysicsTestWorld;

// Counts the exits when exits is true, otherwise the enters.
int CountEvents(const std::vector<Contact3D>& events, bool exits)
{
    return static_cast<int>(
        std::count_if(events.begin(), events.end(), [&](const Contact3D& c) { return c.isExit == exits; }));
}

// Accepts the pair in either order, because these tests assume no order of the entities in an
// enter event.
bool Names(const Contact3D& c, Entity a, Entity b)
{
    return (c.entityA == a && c.entityB == b) || (c.entityA == b && c.entityB == a);
}

TEST(JoltContactListenerTest, ReportsFromManyThreadsBeyondItsRoomAllArriveOnceEachStep)
{
    // Four threads report far more contacts than the listener first has room for; the second round runs in
    // the room the first one made.
    JoltContactListener listener(nullptr);
    constexpr uint32_t kThreads = 4;
    constexpr uint32_t kEach = 700;
    for (int round = 0; round < 2; ++round) {
        std::vector<std::thread> threads;
        for (uint32_t t = 0; t < kThreads; ++t) {
            threads.emplace_back([&listener, t] {
                for (uint32_t i = 0; i < kEach; ++i) {
                    // The ids run from 0 to 4 * 700 - 1 = 2799 without gaps or repeats, so thread
                    // 1 starts at 700. After sorting, each id must therefore equal its index, and
                    // a lost or doubled report shows up at once.
                    const JPH::BodyID first(t * kEach + i);
                    listener.OnContactRemoved(
                        JPH::SubShapeIDPair(first, JPH::SubShapeID(), JPH::BodyID(7), JPH::SubShapeID()));
                }
            });
        }
        // Every thread must have finished before the queue is taken, or late reports would be
        // missing from this round and turn up in the next.
        for (std::thread& thread : threads) {
            thread.join();
        }
        std::vector<QueuedContact> queue;
        listener.TakeQueue(queue);
        std::vector<uint32_t> bodies;
        for (const QueuedContact& record : queue) {
            bodies.push_back(JPH::BodyID(record.body1).GetIndex());
        }
        // The threads interleave freely, so the order of arrival means nothing and is removed
        // before comparing.
        std::sort(bodies.begin(), bodies.end());
        ASSERT_EQ(bodies.size(), kThreads * kEach) << "round " << round;
        for (uint32_t i = 0; i < bodies.size(); ++i) {
            ASSERT_EQ(bodies[i], i) << "round " << round;
        }
        // The vector still holds the 2800 records of the first call. Finding it empty shows both
        // that the listener was drained and that TakeQueue replaces old contents instead of
        // appending to them.
        listener.TakeQueue(queue);
        EXPECT_TRUE(queue.empty()) << "round " << round;
    }
}

TEST(JoltContactListenerTest, EachListenerKeepsItsOwnReports)
{
    // One thread reports to two listeners in turn, then to a third made in the storage of the first: every
    // report reaches the listener it was made for.
    const auto report = [](JoltContactListener& listener, uint32_t body) {
        listener.OnContactRemoved(
            JPH::SubShapeIDPair(JPH::BodyID(body), JPH::SubShapeID(), JPH::BodyID(7), JPH::SubShapeID()));
    };
    const auto bodiesOf = [](JoltContactListener& listener) {
        std::vector<QueuedContact> queue;
        listener.TakeQueue(queue);
        std::vector<uint32_t> bodies;
        for (const QueuedContact& record : queue) {
            bodies.push_back(JPH::BodyID(record.body1).GetIndex());
        }
        return bodies;
    };
    // The optional allows the first listener to be destroyed and another built at the same address
    // further down.
    std::optional<JoltContactListener> first(std::in_place, nullptr);
    JoltContactListener second(nullptr);
    for (uint32_t i = 0; i < 3; ++i) {
        report(*first, 10 + i);
        report(second, 20 + i);
    }
    EXPECT_EQ(bodiesOf(*first), (std::vector<uint32_t>{10, 11, 12}));
    EXPECT_EQ(bodiesOf(second), (std::vector<uint32_t>{20, 21, 22}));

    // The new listener has the address of the old one. Anything the reporting thread remembered by
    // address alone would now send report 30 to the wrong place.
    first.reset();
    first.emplace(nullptr);
    report(*first, 30);
    report(second, 40);
    EXPECT_EQ(bodiesOf(*first), (std::vector<uint32_t>{30}));
    EXPECT_EQ(bodiesOf(second), (std::vector<uint32_t>{40}));
}

TEST_F(JoltContactTest, LandingGivesOneEnterAndLeavingOneExit)
{
    const Entity ground = Ground();
    const Entity ball = DynamicSphere({0.0f, 1.0f, 0.0f});
    int step = 0;
    // Waits for the landing instead of assuming a step number. It gives up after 120 steps, and
    // the size check below then fails.
    while (backend->GetContacts().empty() && step++ < 120) {
        Steps(1);
    }
    ASSERT_EQ(backend->GetContacts().size(), 1u);
    const Contact3D enter = backend->GetContacts().front();
    EXPECT_FALSE(enter.isExit);
    EXPECT_FALSE(enter.isTrigger);
    EXPECT_TRUE(Names(enter, ground, ball));
    EXPECT_NEAR(enter.point.y, 0.0f, 0.1f);
    // The sign of the normal depends on which body comes first, so its size along y is what
    // counts.
    EXPECT_NEAR(std::abs(enter.normal.y), 1.0f, 1e-3f);
    backend->ClearContacts();

    // A resting ball touches the ground in every step, yet a contact that merely goes on must add
    // no event.
    Steps(30);
    EXPECT_TRUE(backend->GetContacts().empty());

    // Thrown up and away: exactly one exit, with zero point and normal, ordered by id.
    RigidbodyOf(ball)->velocity = {0.0f, 8.0f, 0.0f};
    Steps(10);
    ASSERT_EQ(backend->GetContacts().size(), 1u);
    const Contact3D exit = backend->GetContacts().front();
    EXPECT_TRUE(exit.isExit);
    EXPECT_EQ(exit.entityA, std::min(ground, ball));
    EXPECT_EQ(exit.entityB, std::max(ground, ball));
    EXPECT_EQ(exit.point, Vector3{});
    EXPECT_EQ(exit.normal, Vector3{});
}

TEST_F(JoltContactTest, SleepingBodiesKeepTheirContact)
{
    Ground();
    const Entity box = DynamicBox({0.0f, 0.5f, 0.0f});
    int step = 0;
    // Allows up to 600 steps, about ten seconds, for the box to fall asleep.
    while (!RigidbodyOf(box)->isSleeping && step++ < 600) {
        Steps(1);
    }
    ASSERT_TRUE(RigidbodyOf(box)->isSleeping);
    Steps(60);
    // Nothing has been cleared since the start, so these counts cover the landing, falling asleep
    // and 60 steps of sleep.
    EXPECT_EQ(CountEvents(backend->GetContacts(), false), 1);
    EXPECT_EQ(CountEvents(backend->GetContacts(), true), 0);
    backend->ClearContacts();

    // Woken by a nudge along the ground: still touching, so no new enter and no exit.
    RigidbodyOf(box)->velocity = {0.5f, 0.0f, 0.0f};
    Steps(20);
    EXPECT_FALSE(RigidbodyOf(box)->isSleeping);
    EXPECT_TRUE(backend->GetContacts().empty());
}

TEST_F(JoltContactTest, TriggerReportsEnterAndExitAndPushesNothing)
{
    const Entity zone = StaticBox({0.0f, 0.0f, 0.0f}, {2.0f, 0.2f, 2.0f});
    // Set before the first step, so the zone is already a trigger when its body is made.
    world.GetComponent<ECS::BoxColliderComponent>(zone)->isTrigger = true;
    const Entity ball = DynamicSphere({0.0f, 1.0f, 0.0f}, 0.25f);
    Steps(90);
    // The zone lies between y = -0.1 and 0.1. In 90 steps a free ball falls about 11 m, so ending
    // below -2 shows that the zone did not hold it.
    EXPECT_LT(PositionOf(ball).y, -2.0f);
    const auto& events = backend->GetContacts();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_FALSE(events[0].isExit);
    EXPECT_TRUE(events[0].isTrigger);
    EXPECT_TRUE(Names(events[0], zone, ball));
    EXPECT_TRUE(events[1].isExit);
    EXPECT_TRUE(events[1].isTrigger);
}

TEST_F(JoltContactTest, ManyPairsEnterOnceAndLeaveOnce)
{
    // Many boxes land on the ground together, rest there and are thrown up together: one enter and one exit
    // per box, and nothing in between.
    const Entity ground = Ground();
    std::vector<Entity> boxes;
    for (int i = 0; i < 160; ++i) {
        // Places 16 columns by 10 rows at a spacing of 1.5, so box 17 sits at x = -10.5, z = -5.5.
        // The boxes must stay clear of each other, since contacts between them would add to the
        // 160 expected.
        boxes.push_back(
            DynamicBox({static_cast<float>(i % 16) * 1.5f - 12.0f, 0.6f, static_cast<float>(i / 16) * 1.5f - 7.0f}));
    }
    // A reference to the back-end's own list, so it follows each later step and clear without
    // being fetched again.
    const auto& events = backend->GetContacts();
    // The total alone could hide one box reported twice and another missed, so each box is looked
    // up by itself.
    const auto eachBoxOnce = [&](bool exits) {
        for (const Entity box : boxes) {
            EXPECT_EQ(std::count_if(events.begin(), events.end(),
                                    [&](const Contact3D& c) { return c.isExit == exits && Names(c, ground, box); }),
                      1)
                << (exits ? "exits of box " : "enters of box ") << box;
        }
    };
    Steps(20);
    ASSERT_EQ(CountEvents(events, false), 160);
    EXPECT_EQ(CountEvents(events, true), 0);
    eachBoxOnce(false);
    backend->ClearContacts();

    Steps(30);
    EXPECT_TRUE(events.empty());

    for (const Entity box : boxes) {
        RigidbodyOf(box)->velocity = {0.0f, 8.0f, 0.0f};
    }
    Steps(10);
    ASSERT_EQ(CountEvents(events, true), 160);
    EXPECT_EQ(CountEvents(events, false), 0);
    eachBoxOnce(true);
    for (const Contact3D& exit : events) {
        // Exits name the lower entity id first. The strict comparison also rules out a pair of an
        // entity with itself.
        EXPECT_LT(exit.entityA, exit.entityB);
    }
}

TEST_F(JoltContactTest, DestroyedEntityStillGetsItsExit)
{
    Ground();
    const Entity ball = DynamicSphere({0.0f, 0.5f, 0.0f});
    Steps(5);
    ASSERT_EQ(CountEvents(backend->GetContacts(), false), 1);
    backend->ClearContacts();
    // The ball's components go with it, so the exit and its trigger flag must come from what was
    // kept about the pair while it touched.
    world.DestroyEntity(ball);
    world.Update(0.0f);
    Steps(1);
    ASSERT_EQ(backend->GetContacts().size(), 1u);
    EXPECT_TRUE(backend->GetContacts()[0].isExit);
    EXPECT_FALSE(backend->GetContacts()[0].isTrigger);
}

TEST_F(JoltContactTest, FilteredPairsReportNothing)
{
    const Entity ground = Ground();
    // The ball keeps its default mask: a zero mask on one side is enough to suppress the pair.
    world.GetComponent<ECS::BoxColliderComponent>(ground)->collisionMask = 0;
    DynamicSphere({0.0f, 0.6f, 0.0f});
    Steps(30);
    EXPECT_TRUE(backend->GetContacts().empty());
}

TEST_F(JoltContactTest, EventsAccumulateUntilCleared)
{
    Ground();
    DynamicSphere({-2.0f, 0.6f, 0.0f});
    Steps(10);
    // The second ball lands during later steps, so a count of two shows that the first ball's
    // enter survived them. The balls are 4 m apart and do not touch each other.
    DynamicSphere({2.0f, 0.6f, 0.0f});
    Steps(10);
    EXPECT_EQ(CountEvents(backend->GetContacts(), false), 2);
    backend->ClearContacts();
    EXPECT_TRUE(backend->GetContacts().empty());
}

} // namespace
} // namespace Orvek::Physics::Test
