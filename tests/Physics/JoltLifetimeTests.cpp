/*
 * Covers the life of the Jolt back-end and the factories that choose a back-end from two manifest
 * values. The lifetime tests count live runtime handles while back-ends overlap, end and start
 * again on one world. The factory tests run tables of type and mode pairs and check both the
 * returned pointer and the log. LinesLoggedBy makes the latter possible by reading the part of the
 * logger's ring that a call has filled.
 */
#include <algorithm>
#include <filesystem>
#include <string>

#include "Logging/LoggerClass.h"
#include "Physics/IPhysicsBackend2D.h"
#include "Physics/JoltRuntime.h"
#include "Physics/PhysicsBackendFactory.h"
#include "PhysicsTestWorld.h"

namespace Orvek::Physics::Test {
namespace {

TEST(JoltLifetimeTest, WorkerThreads)
{
    // One thread is left for the caller, but the result is at least 1: 8 gives 7, while 0, 1 and 2
    // all give 1. An unsigned 0 - 1 would wrap to a huge count.
    EXPECT_EQ(JoltBackend::WorkerThreadCount(0), 1u);
    EXPECT_EQ(JoltBackend::WorkerThreadCount(1), 1u);
    EXPECT_EQ(JoltBackend::WorkerThreadCount(2), 1u);
    EXPECT_EQ(JoltBackend::WorkerThreadCount(8), 7u);
}

TEST(JoltLifetimeTest, SmallAccessorsInEveryState)
{
    // No world is set and no step is run, so name and gravity must work on a bare back-end.
    JoltBackend backend;
    EXPECT_STREQ(backend.GetName(), "Jolt Physics");
    EXPECT_EQ(backend.ReservedSlot21(), 0);
    EXPECT_EQ(backend.GetGravity(), (Vector3{0.0f, -9.81f, 0.0f}));
    backend.SetGravity({0.0f, -1.0f, 0.0f});
    EXPECT_EQ(backend.GetGravity(), (Vector3{0.0f, -1.0f, 0.0f}));
}

// A level restart makes the new back-end before the old one goes.
TEST(JoltLifetimeTest, RestartWithTwoBackendsAlive)
{
    // Counts are compared with this starting value, so handles already alive elsewhere do not
    // matter.
    const int before = JoltRuntimeHandle::LiveCount();
    // Declared before the back-ends that are given its address, so it is destroyed after them.
    ECS::World world;
    auto makeBall = [&]() {
        const Entity e = world.CreateEntity();
        ECS::TransformComponent transform;
        transform.position = {0.0f, 5.0f, 0.0f};
        world.AddComponent(e, transform);
        world.AddComponent(e, ECS::SphereColliderComponent{});
        world.AddComponent(e, ECS::RigidbodyComponent{});
        return e;
    };
    auto old = std::make_unique<JoltBackend>();
    old->SetWorld(&world);
    const Entity first = makeBall();
    old->Step(kStep);

    auto fresh = std::make_unique<JoltBackend>();
    EXPECT_EQ(JoltRuntimeHandle::LiveCount(), before + 2);
    // The old back-end goes while the new one lives, so its end must not take down the Jolt state
    // they share.
    old.reset();
    EXPECT_EQ(JoltRuntimeHandle::LiveCount(), before + 1);

    fresh->SetWorld(&world);
    // The old back-end has already moved the ball in the shared world, so the fall starts afresh
    // here. Thirty steps take it about 1.2 m down from 5, to below 4.
    world.GetComponent<ECS::TransformComponent>(first)->position = {0.0f, 5.0f, 0.0f};
    world.GetComponent<ECS::RigidbodyComponent>(first)->velocity = {};
    for (int i = 0; i < 30; ++i) {
        fresh->Step(kStep);
    }
    EXPECT_TRUE(fresh->HasBody(first));
    EXPECT_LT(world.GetComponent<ECS::TransformComponent>(first)->position.y, 4.0f);
    fresh.reset();
    EXPECT_EQ(JoltRuntimeHandle::LiveCount(), before);

    // Jolt starts again from nothing afterwards.
    JoltBackend again;
    again.SetWorld(&world);
    again.Step(kStep);
    EXPECT_TRUE(again.HasBody(first));
}

struct FactoryCase {
    uint8_t backendType;
    uint8_t projectMode;
    bool expectJolt;
};

TEST(PhysicsBackendFactoryTest, ChoosesFromTheManifestValues)
{
    // Type 1 gives Jolt in both modes tried. Type 0 leaves the choice to the mode: 1 and 2 give
    // Jolt, 0 and the unknown 7 give null. Types 2 and 3 give null even in mode 1.
    for (const FactoryCase& c :
         {FactoryCase{1, 0, true}, FactoryCase{1, 1, true}, FactoryCase{0, 1, true}, FactoryCase{0, 2, true},
          FactoryCase{0, 0, false}, FactoryCase{2, 1, false}, FactoryCase{3, 1, false}, FactoryCase{0, 7, false}}) {
        const auto backend = CreatePhysicsBackend(c.backendType, c.projectMode);
        // The casts make the values print as numbers, since a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(backend != nullptr, c.expectJolt) << "type " << int(c.backendType) << " mode " << int(c.projectMode);
        if (backend) {
            EXPECT_STREQ(backend->GetName(), "Jolt Physics");
        }
    }
}

/// The log lines written while fn runs, oldest first.
template <typename Fn>
std::vector<std::string> LinesLoggedBy(Fn&& fn)
{
    Logger& logger = Logger::Get();
    logger.Initialize((std::filesystem::temp_directory_path() / "orvek-physics-tests.log").string());
    uint64_t count = 0;
    uint64_t head = 0;
    logger.GetRecentEntries(count, head);
    // head is the slot the next line goes to, so the lines of fn lie from here up to the head read
    // afterwards.
    const uint64_t before = head;
    fn();
    const LogEntry* entries = logger.GetRecentEntries(count, head);
    std::vector<std::string> lines;
    // Walks the ring with wrap-around: with a size of 8, going from 6 to 1 reads slots 6, 7 and 0.
    // fn must write fewer than kRingSize lines, because a full round brings head back to before
    // and looks like silence.
    for (uint64_t i = before; i != head; i = (i + 1) % Logger::kRingSize) {
        // Copies the text, as the slot is reused once the ring comes round.
        lines.emplace_back(entries[i].text);
    }
    return lines;
}

bool AnyContains(const std::vector<std::string>& lines, const std::string& text)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != l.npos; });
}

TEST(PhysicsBackendFactoryTest, ExplainsWhyThereIsNo3DBackend)
{
    const auto box2d = LinesLoggedBy([] { EXPECT_EQ(CreatePhysicsBackend(2, 1), nullptr); });
    // A refusal writes two lines: the reason for this type, then the general result.
    EXPECT_TRUE(AnyContains(box2d, "Box2D is a 2D backend"));
    EXPECT_TRUE(AnyContains(box2d, "No 3D physics backend available"));

    const auto jolt = LinesLoggedBy([] { EXPECT_NE(CreatePhysicsBackend(0, 2), nullptr); });
    // The text stops before the number, which depends on the machine.
    EXPECT_TRUE(AnyContains(jolt, "Jolt Physics initialized (threads: "));
    EXPECT_TRUE(AnyContains(jolt, "Created physics backend: Jolt Physics"));
}

struct Factory2DCase {
    uint8_t backendType;
    uint8_t projectMode;
    bool expectBox2D;
    const char* logged; ///< a line the 2D factory must write, or null for silence
};

TEST(PhysicsBackendFactoryTest, Chooses2DFromTheManifestValues)
{
    const Factory2DCase cases[] = {
        {2, 1, true, "Created 2D physics backend: Box2D"},
        {0, 0, true, "Created 2D physics backend: Box2D"},
        {0, 2, true, "Created 2D physics backend: Box2D"},
        {0, 1, false, nullptr}, // a 3D-only project: no word from the 2D factory
        {1, 0, false, "Jolt is a 3D backend"},
        {3, 0, false, "No 2D physics backend available"},
        {0, 7, false, nullptr},
    };
    for (const Factory2DCase& c : cases) {
        std::unique_ptr<IPhysicsBackend2D> backend;
        // The back-end is kept outside the lambda, so it is still alive for the checks below and
        // its end adds nothing to the captured lines.
        const auto lines = LinesLoggedBy([&] { backend = CreatePhysicsBackend2D(c.backendType, c.projectMode); });
        EXPECT_EQ(backend != nullptr, c.expectBox2D) << "type " << int(c.backendType) << " mode " << int(c.projectMode);
        if (c.logged != nullptr) {
            EXPECT_TRUE(AnyContains(lines, c.logged)) << c.logged;
        } else {
            // The message is evaluated when the check fails, and then lines has a first element.
            EXPECT_TRUE(lines.empty()) << lines.front();
        }
        // Type 1 must log the general result as well as the reason given in the table.
        if (c.backendType == 1) {
            EXPECT_TRUE(AnyContains(lines, "No 2D physics backend available"));
        }
        if (backend) {
            EXPECT_STREQ(backend->GetName(), "Box2D");
        }
    }
}

} // namespace
} // namespace Orvek::Physics::Test
