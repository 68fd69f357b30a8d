/*
 * Checks how entities are carried from one system's World to the others: spawn, snapshot, change
 * of owner, destruction and rejoin. The host assigns network ids and announces entities; an owner
 * sends snapshots of what changed; receivers buffer these by id and show them a little late,
 * between two entries. Some tests run real hosts and clients over the in-memory network, others
 * put a keyed peer in the host's place so that they can send chosen payloads. Network ids, not
 * entity handles, link the Worlds, so a test looks an entity up by id in each system before
 * touching its components.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/World.h"
#include "Networking/NetworkSystem.h"
#include "SessionFixture.h"
#include "Support/LogCapture.h"

namespace Orvek::Networking {
namespace {

using ECS::Entity;
using ECS::NetworkIdentityComponent;
using ECS::NetworkTransformComponent;
using ECS::TransformComponent;
using Math::Quaternion;
using Math::Vector3;
using Testing::KeyedPeer;
using Testing::LogCapture;

/// Sessions whose systems each have a World of their own.
class Replication : public Session {
protected:
    // Worlds are numbered in the order of these calls, not by player id, and WorldOf takes that
    // number. A system gets only a raw pointer, so each World sits in a unique_ptr and stays where
    // it is when the vector grows.
    NetworkSystem& WithWorld(NetworkSystem& system)
    {
        worlds.push_back(std::make_unique<ECS::World>());
        system.GetReplication().SetWorld(worlds.back().get());
        return system;
    }
    ECS::World& WorldOf(std::size_t index) { return *worlds[index]; }
    /// One snapshot tick of system's now, at its rate, as its update sends them.
    static void SendSnapshots(NetworkSystem& system)
    {
        // Passing syncRate as the elapsed time makes each call count as one tick, so a test can
        // count ticks without moving the session's clock or letting receivers run.
        system.GetReplication().SendSnapshots(system.GetConfig().syncRate, 0, system.GetClock());
    }

    /// A replicated entity: transform and identity, with a synced transform unless bare.
    static Entity MakeEntity(ECS::World& world, const Vector3& position, bool bare = false)
    {
        const Entity entity = world.CreateEntity();
        TransformComponent transform;
        transform.position = position;
        world.AddComponent(entity, transform);
        world.AddComponent(entity, NetworkIdentityComponent{});
        if (!bare) {
            NetworkTransformComponent synced;
            // Starts level with the transform, so the position does not count as a change until a
            // test moves the entity.
            synced.lastSyncedPosition = position;
            world.AddComponent(entity, synced);
        }
        return entity;
    }

    static TransformComponent& TransformOf(ECS::World& world, Entity entity)
    {
        return *world.GetComponent<TransformComponent>(entity);
    }

    /// The payloads of the snapshots waiting at a socket, taken from it.
    static std::vector<std::vector<uint8_t>> TakeSnapshots(Testing::InMemoryTransport& socket)
    {
        std::vector<std::vector<uint8_t>> snapshots;
        NetAddress from;
        uint8_t buffer[kMaxDatagramSize];
        for (int32_t length; (length = socket.ReceiveFrom(from, buffer, sizeof(buffer))) != 0;) {
            // Requires more than header and trailer before cutting both off, so the end cannot
            // fall before the start. Datagrams of other types are taken from the socket too and
            // dropped.
            if (length > static_cast<int32_t>(kPacketHeaderSize + kAuthTrailerSize) &&
                buffer[0] == static_cast<uint8_t>(NetMessageType::EntitySnapshot)) {
                snapshots.emplace_back(buffer + kPacketHeaderSize, buffer + length - kAuthTrailerSize);
            }
        }
        return snapshots;
    }

    static uint16_t EntryCount(const std::vector<uint8_t>& payload) { return Load16(payload.data()); }

    /// A snapshot payload of the given entries.
    static std::vector<uint8_t> SnapshotPayload(const std::vector<SnapshotEntry>& entries)
    {
        std::vector<uint8_t> payload;
        WriteU16(payload, static_cast<uint16_t>(entries.size()));
        for (const SnapshotEntry& entry : entries) {
            WriteSnapshotEntry(payload, entry);
        }
        return payload;
    }

    // Names only the position in the mask, so the receiver keeps the rotation and scale it has.
    static SnapshotEntry At(uint32_t id, const Vector3& position)
    {
        SnapshotEntry entry;
        entry.networkId = id;
        entry.fieldMask = kSnapshotPosition;
        entry.position = position;
        return entry;
    }

    static std::vector<uint8_t> SpawnPayload(uint32_t id, uint8_t owner, const Vector3& position = {})
    {
        EntitySpawnMessage spawn;
        spawn.networkId = id;
        spawn.ownerId = owner;
        spawn.position = position;
        std::vector<uint8_t> payload;
        WriteEntitySpawn(payload, spawn);
        return payload;
    }

    std::vector<std::unique_ptr<ECS::World>> worlds;
};

TEST_F(Replication, TheHostAnnouncesItsEntitiesOnceToEveryClientAndTellsOfTheirEnd)
{
    LogCapture log;
    NetworkSystem& host = WithWorld(Host());
    NetworkSystem& early = WithWorld(Join("Early"));
    Step(0.1f);
    const Entity ball = MakeEntity(WorldOf(0), {1, 2, 3});
    const uint32_t id = host.GetReplication().Register(ball, 0);
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(host.GetReplication().Register(ball, 0), 1u) << "the same id again";
    Step(0.1f);
    EXPECT_EQ(log.Count("NetworkSystem: Spawned remote entity NetworkId=1 owner=0"), 1u) << "one spawn";
    EXPECT_EQ(log.Count("NetworkSystem: Registered entity"), 1u);
    const auto* identity = WorldOf(0).GetComponent<NetworkIdentityComponent>(ball);
    EXPECT_EQ(identity->networkId, 1u);
    EXPECT_TRUE(identity->isLocallyOwned);

    const Entity remote = early.GetReplication().Find(1);
    // Looked up by network id, as the client's handle for the entity is its own and need not equal
    // the host's.
    ASSERT_NE(remote, ECS::kNullEntity);
    EXPECT_EQ(WorldOf(1).GetComponent<ECS::NameComponent>(remote)->name, "NetworkEntity_1");
    const TransformComponent& shown = TransformOf(WorldOf(1), remote);
    EXPECT_EQ(shown.position, (Vector3{1, 2, 3}));
    EXPECT_TRUE(shown.teleported);
    const auto* remoteIdentity = WorldOf(1).GetComponent<NetworkIdentityComponent>(remote);
    EXPECT_EQ(remoteIdentity->ownerId, 0);
    EXPECT_FALSE(remoteIdentity->isLocallyOwned);
    ASSERT_NE(WorldOf(1).GetComponent<NetworkTransformComponent>(remote), nullptr);

    // A later joiner hears of it at its admission.
    NetworkSystem& late = WithWorld(Join("Late"));
    Step(0.1f);
    EXPECT_NE(late.GetReplication().Find(1), ECS::kNullEntity);

    host.GetReplication().Unregister(id);
    Step(0.1f);
    // The capture hears both clients, so two lines mean one destruction at each of them.
    EXPECT_EQ(log.Count("NetworkSystem: Destroyed remote entity NetworkId=1"), 2u);
    EXPECT_FALSE(WorldOf(1).IsValid(remote));
    EXPECT_TRUE(WorldOf(0).IsValid(ball)) << "the host's entity stays";
    EXPECT_EQ(early.GetReplication().GetCount(), 0u);
}

TEST_F(Replication, OnlyTheHostHandsOutIds)
{
    LogCapture log;
    // Registered before hosting: kept, and spawned to whoever joins.
    NetworkSystem& host = WithWorld(AddSystem());
    const Entity early = MakeEntity(WorldOf(0), {});
    EXPECT_EQ(host.GetReplication().Register(early, 0), 1u);
    ASSERT_TRUE(host.HostGame(kHostPort, "Hosty"));
    NetworkSystem& client = WithWorld(Join("C"));
    Step(0.1f);
    EXPECT_NE(client.GetReplication().Find(1), ECS::kNullEntity);

    const Entity own = MakeEntity(WorldOf(1), {});
    // Returns 0, the id that names no entity. If clients could number entities themselves, their
    // ids would clash with those the host hands out next, such as id 2 below.
    EXPECT_EQ(client.GetReplication().Register(own, client.GetLocalPlayerId()), 0u);
    EXPECT_TRUE(log.Contains("NetworkSystem: Only the host assigns network ids, entity " + std::to_string(own) +
                             " not registered"));
    // The host's next id reaches the client as usual.
    host.GetReplication().Register(MakeEntity(WorldOf(0), {}), 0);
    Step(0.1f);
    EXPECT_NE(client.GetReplication().Find(2), ECS::kNullEntity);
    EXPECT_EQ(client.GetReplication().GetNetworkId(own), 0u);
}

TEST_F(Replication, OwnedEntitiesSendWhatChangedAndOthersShowIt)
{
    NetworkSystem& host = WithWorld(Host());
    NetworkSystem& client = WithWorld(Join("C"));
    Step(0.1f);
    const Entity ball = MakeEntity(WorldOf(0), {0, 0, 0});
    host.GetReplication().Register(ball, 0);
    Step(0.1f);
    const Entity remote = client.GetReplication().Find(1);
    ASSERT_NE(remote, ECS::kNullEntity);
    Testing::InMemoryTransport& toClient = *SocketOf(host.GetPeers()[0].address);
    // Clears away the spawn and whatever else waits, so the counts that follow are of snapshots
    // alone.
    toClient.DropWaiting();

    // Only a rotation: mask 2, and the position stays on the receiver.
    TransformOf(WorldOf(0), ball).rotation = Quaternion{0.0f, 0.7071068f, 0.0f, 0.7071068f};
    SendSnapshots(host);
    ASSERT_EQ(toClient.Waiting(), 1u);
    const std::vector<uint8_t> sent = toClient.CopyWaiting(0);
    ASSERT_EQ(Load16(sent.data() + kPacketHeaderSize), 1u);
    // Skips the 2-byte entry count and the 4-byte network id to reach the field mask.
    EXPECT_EQ(sent[kPacketHeaderSize + 2 + 4], kSnapshotRotation);
    SendSnapshots(host);
    // Still 1, not 2, as the first snapshot was copied and left waiting; the client takes it in
    // the Step below.
    EXPECT_EQ(toClient.Waiting(), 1u) << "nothing changed: nothing sent";

    // Turned once, then at rest: one snapshot, which the others still show.
    Step(0.5f);
    const TransformComponent& shown = TransformOf(WorldOf(1), remote);
    EXPECT_EQ(client.GetReplication().FindSnapshotBuffer(1)->count, 1u);
    EXPECT_NEAR(shown.rotation.y, 0.7071068f, 1e-5f);
    EXPECT_EQ(shown.position, (Vector3{}));
    TransformOf(WorldOf(0), ball).position = {2, 0, 0};
    Step(0.5f);
    EXPECT_GE(client.GetReplication().FindSnapshotBuffer(1)->count, 2u)
        << "the move, and perhaps the whole transform of the second";
    EXPECT_EQ(shown.position, (Vector3{2, 0, 0})) << "render time is past both: the newest";
    EXPECT_NEAR(shown.rotation.y, 0.7071068f, 1e-5f) << "a field left out keeps its value";

    // A steady move is interpolated between buffered entries, behind the newest.
    for (int frame = 0; frame < 10; ++frame) {
        // Runs from 2 to 3 at 2 units a second. With a delay of 0.1 s the shown entity should
        // trail by about 0.2 units, near 2.8, and the bounds of 2.5 and 2.99 leave room around
        // that.
        TransformOf(WorldOf(0), ball).position.x += 0.1f;
        Step(0.05f);
    }
    EXPECT_EQ(client.GetReplication().FindSnapshotBuffer(1)->count, 4u);
    EXPECT_LT(shown.position.x, 3.0f - 0.01f) << "shown interpDelay behind";
    EXPECT_GT(shown.position.x, 2.5f);
}

TEST_F(Replication, SyncIntervalThinsTheTicksAndTheSnapshotIsCutAt1300Bytes)
{
    NetworkSystem& host = WithWorld(Host());
    Join("C");
    Step(0.1f);
    Testing::InMemoryTransport& toClient = *SocketOf(host.GetPeers()[0].address);
    const Entity slow = MakeEntity(WorldOf(0), {});
    // At a snapshot rate of 0.05 s this is four ticks, so ticks 4, 8 and 12 send. The entity moves
    // on each tick, so silence in between comes from the interval and not from an unchanged
    // transform.
    WorldOf(0).GetComponent<NetworkIdentityComponent>(slow)->syncInterval = 0.2f;
    host.GetReplication().Register(slow, 0);
    toClient.DropWaiting();
    int considered = 0;
    for (int tick = 1; tick <= 12; ++tick) {
        TransformOf(WorldOf(0), slow).position.x = static_cast<float>(tick);
        SendSnapshots(host);
        if (!TakeSnapshots(toClient).empty()) {
            ++considered;
            EXPECT_EQ(tick % 4, 0) << "tick " << tick;
        }
    }
    EXPECT_EQ(considered, 3);
    host.GetReplication().Unregister(1);

    // Without a synced transform every entry carries all three fields: 49 bytes, so 27 fit before the cut.
    std::vector<Entity> many;
    for (int i = 0; i < 40; ++i) {
        many.push_back(MakeEntity(WorldOf(0), {}, true));
        host.GetReplication().Register(many.back(), 0);
    }
    toClient.DropWaiting();
    SendSnapshots(host);
    std::vector<std::vector<uint8_t>> sent = TakeSnapshots(toClient);
    ASSERT_EQ(sent.size(), 1u);
    // The 27th entry begins after 2 + 26 * 49 = 1276 bytes, still under 1300, and is written
    // whole, ending at 1325. So the limit stops a further entry from starting and is not a hard
    // cap on the payload.
    EXPECT_EQ(EntryCount(sent[0]), 27u);
    EXPECT_EQ(sent[0].size(), 2u + 27u * 49u);
    const auto* waiting = WorldOf(0).GetComponent<NetworkIdentityComponent>(many.back());
    EXPECT_EQ(waiting->syncTimer, 0.0f) << "a cut entity's timer is not advanced";
    SendSnapshots(host);
    sent = TakeSnapshots(toClient);
    ASSERT_EQ(sent.size(), 1u);
    // Entities 27 to 39 give 13 entries, then the round goes on from the first with 14 more.
    // Starting from the front on each tick would leave the last 13 unsent for good.
    EXPECT_EQ(EntryCount(sent[0]), 27u);
    EXPECT_EQ(Load32(sent[0].data() + 2), host.GetReplication().GetNetworkId(many[27]))
        << "the next tick starts where the cut was";
}

/// A client of a host played by hand, which sends it whatever the test writes under the host's key.
class ReplicatedClient : public Replication {
protected:
    static constexpr uint16_t kFakePort = 7790;

    void SetUp() override
    {
        fakeHost = std::make_unique<KeyedPeer>(network);
        // The port has to be bound before the client joins, so that the join request finds a
        // socket. The client is the only system with a World at this point, so its World is
        // WorldOf(0).
        ASSERT_TRUE(fakeHost->Socket().Bind(kFakePort));
        client = &WithWorld(AddSystem());
        ASSERT_TRUE(client->JoinGame("127.0.0.1", kFakePort, "C"));
        ASSERT_TRUE(fakeHost->AdmitClient(*client, kFakePort, 1));
    }

    // Sends one message under the host's key and lets the client handle it at once. The clock
    // moves on by dt before the message is read, so a snapshot is stamped with the time after the
    // step; the interpolation test counts on that.
    void FromHost(NetMessageType type, const std::vector<uint8_t>& payload, float dt = 0.0f)
    {
        fakeHost->Send(fakeHost->Tagged(type, payload));
        client->Update(dt);
    }

    NetworkSystem* client = nullptr;
    std::unique_ptr<KeyedPeer> fakeHost;
};

TEST_F(ReplicatedClient, SnapshotsOfBadShapeOrFromTheWrongOwnerMoveNothing)
{
    LogCapture log;
    FromHost(NetMessageType::EntitySpawn, SpawnPayload(1, 0));
    FromHost(NetMessageType::EntitySpawn, SpawnPayload(2, 0));
    FromHost(NetMessageType::EntitySpawn, SpawnPayload(3, 7)); // owned by player 7, not by the host
    FromHost(NetMessageType::EntitySpawn, SpawnPayload(1, 0, {9, 9, 9}));
    ASSERT_EQ(client->GetReplication().GetCount(), 3u);
    EXPECT_EQ(TransformOf(WorldOf(0), client->GetReplication().Find(1)).position, (Vector3{})) << "a known id: ignored";

    const float nan = std::numeric_limits<float>::quiet_NaN();
    FromHost(NetMessageType::EntitySnapshot, SnapshotPayload({At(1, {nan, 0, 0}), At(2, {5, 0, 0})}));
    EXPECT_EQ(client->GetReplication().FindSnapshotBuffer(1), nullptr) << "the NaN entry is skipped";
    ASSERT_NE(client->GetReplication().FindSnapshotBuffer(2), nullptr) << "and the next one read";

    std::vector<uint8_t> tooMany = SnapshotPayload({At(1, {1, 0, 0})});
    // Claims 257 entries with just one present. The count is judged before the entries are taken,
    // so even the sound first entry must not make a buffer.
    Store16(tooMany.data(), 257);
    FromHost(NetMessageType::EntitySnapshot, tooMany);
    EXPECT_TRUE(log.Contains("NetworkSystem: Entity snapshot count 257 exceeds cap (256), dropping"));
    EXPECT_EQ(client->GetReplication().FindSnapshotBuffer(1), nullptr);

    // Cut short in its fields: the message ends there.
    std::vector<uint8_t> cut = SnapshotPayload({At(1, {1, 0, 0}), At(2, {6, 0, 0})});
    // Entries are taken as they are read, with no rollback: the whole first one makes a buffer,
    // and the second, one byte short, adds nothing to the count of 1 it had.
    cut.resize(cut.size() - 1);
    FromHost(NetMessageType::EntitySnapshot, cut);
    ASSERT_NE(client->GetReplication().FindSnapshotBuffer(1), nullptr);
    EXPECT_EQ(client->GetReplication().FindSnapshotBuffer(2)->count, 1u);

    FromHost(NetMessageType::EntitySnapshot, SnapshotPayload({At(3, {1, 0, 0}), At(99, {1, 0, 0})}));
    EXPECT_EQ(client->GetReplication().FindSnapshotBuffer(3), nullptr) << "player 7's entity, sent by the host";
    EXPECT_EQ(client->GetReplication().FindSnapshotBuffer(99), nullptr) << "buffers exist only for registered ids";

    // Ownership: granted to us, our entity takes no snapshot; revoked, it does again.
    FromHost(NetMessageType::OwnershipGranted, {0, 0, 0, 2, 1});
    // The payload above is network id 2, high byte first, and then the new owner, 1, which is this
    // client's own id.
    EXPECT_TRUE(WorldOf(0).GetComponent<NetworkIdentityComponent>(client->GetReplication().Find(2))->isLocallyOwned);
    FromHost(NetMessageType::EntitySnapshot, SnapshotPayload({At(2, {7, 0, 0})}));
    // Still 1: the owner is the source of the entity's motion, and a snapshot from outside would
    // pull it back.
    EXPECT_EQ(client->GetReplication().FindSnapshotBuffer(2)->count, 1u);
    FromHost(NetMessageType::OwnershipRevoked, {0, 0, 0, 2});
    EXPECT_FALSE(WorldOf(0).GetComponent<NetworkIdentityComponent>(client->GetReplication().Find(2))->isLocallyOwned);
}

TEST_F(ReplicatedClient, SpawnsWithUnusableTransformsAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Besides NaN and infinity, finite numbers that are far too large are refused in each of the
    // three parts: 1e30 for position and rotation, 2e6 for scale. The first case, with a position
    // of 1e5, keeps the limit from being drawn too tight.
    const struct {
        Vector3 position;
        Quaternion rotation;
        Vector3 scale;
        bool kept;
    } cases[] = {
        {{1.0e5f, -3, 2}, {0, 0, 0, 1}, {1, 1, 1}, true},  {{nan, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}, false},
        {{0, 0, 0}, {0, inf, 0, 1}, {1, 1, 1}, false},     {{0, 0, 0}, {0, 0, 0, 1}, {1, -inf, 1}, false},
        {{0, 1.0e30f, 0}, {0, 0, 0, 1}, {1, 1, 1}, false}, {{0, 0, 0}, {0, 0, 0, 1.0e30f}, {1, 1, 1}, false},
        {{0, 0, 0}, {0, 0, 0, 1}, {2.0e6f, 1, 1}, false},
    };
    LogCapture log;
    uint32_t id = 1;
    for (const auto& c : cases) {
        EntitySpawnMessage spawn;
        spawn.networkId = id;
        spawn.position = c.position;
        spawn.rotation = c.rotation;
        spawn.scale = c.scale;
        std::vector<uint8_t> payload;
        WriteEntitySpawn(payload, spawn);
        FromHost(NetMessageType::EntitySpawn, payload);
        EXPECT_EQ(client->GetReplication().Find(id) != ECS::kNullEntity, c.kept) << "case " << id;
        ++id;
    }
    // Just the first case leaves an entity, so a refusal must not leave a half-built one in the
    // World.
    EXPECT_EQ(WorldOf(0).GetEntitiesWith<NetworkIdentityComponent>().size(), 1u);
    EXPECT_TRUE(log.Contains("NetworkSystem: Refused remote entity NetworkId=2"));
}

TEST_F(ReplicatedClient, ASessionHoldsAtMost4096RemoteEntities)
{
    // The host is played by hand here; its flood is what the cap is for, not what the rate limit sees.
    client->GetConfig().maxPacketsPerSecond = 0.0f;
    // A rate of 0 lifts the limit. Left on, the limiter would drop spawns before the cap could be
    // reached.
    client->GetConfig().maxBytesPerSecond = 0.0f;
    LogCapture log;
    for (uint32_t id = 1; id <= 4200; ++id) {
        fakeHost->Send(fakeHost->Tagged(NetMessageType::EntitySpawn, SpawnPayload(id, 0)));
        if (id % 50 == 0) {
            client->Update(0.0f);
        }
    }
    client->Update(0.0f);
    EXPECT_EQ(client->GetReplication().GetCount(), 4096u);
    EXPECT_EQ(WorldOf(0).GetEntitiesWith<NetworkIdentityComponent>().size(), 4096u);
    EXPECT_EQ(client->GetReplication().Find(4097), ECS::kNullEntity);
    // Of 4200 spawns the last 104 are refused, yet the warning is logged once, not 104 times.
    EXPECT_EQ(log.Count("NetworkSystem: Remote entity cap (4096) reached, dropping further spawns"), 1u);

    // A destroyed one makes room again.
    std::vector<uint8_t> destroy;
    WriteU32(destroy, 7);
    FromHost(NetMessageType::EntityDestroy, destroy);
    // The World holds a destroyed entity until its own update, which has to come before the spawn
    // that is to take the room.
    WorldOf(0).Update(0.0f);
    FromHost(NetMessageType::EntitySpawn, SpawnPayload(5000, 0));
    EXPECT_NE(client->GetReplication().Find(5000), ECS::kNullEntity);

    // The entities stay in the World after the session and count in the next one, which takes its ids again.
    client->Disconnect();
    EXPECT_EQ(client->GetReplication().GetCount(), 0u);
    EXPECT_EQ(WorldOf(0).GetEntitiesWith<NetworkIdentityComponent>().size(), 4096u);
    fakeHost->Socket().DropWaiting();
    ASSERT_TRUE(client->JoinGame("127.0.0.1", kFakePort, "C"));
    ASSERT_TRUE(fakeHost->AdmitClient(*client, kFakePort, 1));
    for (uint32_t id = 6000; id < 6200; ++id) {
        fakeHost->Send(fakeHost->Tagged(NetMessageType::EntitySpawn, SpawnPayload(id, 0)));
    }
    client->Update(0.0f);
    // The World is still full from the last session, so none of the 200 new ids gets an entity.
    // This keeps repeated sessions from growing the World by up to 4096 entities each time.
    EXPECT_EQ(client->GetReplication().GetCount(), 0u);
    EXPECT_EQ(log.Count("NetworkSystem: Remote entity cap (4096) reached, dropping further spawns"), 2u)
        << "once a session";
    // Id 8 was among the first 4096, and its entity carries the id in its name. A spawn for it
    // takes that entity over instead of making one, so it works even at the cap.
    const Entity eight = WorldOf(0).FindEntityByName("NetworkEntity_8");
    FromHost(NetMessageType::EntitySpawn, SpawnPayload(8, 0));
    EXPECT_EQ(client->GetReplication().Find(8), eight);
    EXPECT_EQ(WorldOf(0).GetEntitiesWith<NetworkIdentityComponent>().size(), 4096u);
}

TEST_F(Replication, ARejoinTakesBackTheEntitiesOfItsLastSession)
{
    NetworkSystem& host = WithWorld(Host());
    NetworkSystem& client = WithWorld(Join("C"));
    Step(0.1f);
    for (int i = 0; i < 5; ++i) {
        host.GetReplication().Register(MakeEntity(WorldOf(0), {static_cast<float>(i), 0, 0}), 0);
    }
    Step(0.2f);
    ASSERT_EQ(client.GetReplication().GetCount(), 5u);
    const Entity first = client.GetReplication().Find(1);
    client.Disconnect();
    Step(0.1f);
    // Moved while the client is away, so a kept entity that was merely registered again would
    // still show x = 0. The client must take the host's present transform along with the id.
    TransformOf(WorldOf(0), host.GetReplication().Find(1)).position = {7, 0, 0};
    ASSERT_TRUE(client.JoinGame("127.0.0.1", kHostPort, "C"));
    Step(0.3f);
    ASSERT_TRUE(client.IsConnected());
    EXPECT_EQ(client.GetReplication().GetCount(), 5u);
    EXPECT_EQ(client.GetReplication().Find(1), first);
    EXPECT_EQ(TransformOf(WorldOf(1), first).position, (Vector3{7, 0, 0})) << "as the host has it now";
    // Making new entities beside the old ones would show here as names listed twice.
    std::vector<std::string> names;
    for (const Entity entity : WorldOf(1).GetEntitiesWith<ECS::NameComponent>()) {
        names.push_back(WorldOf(1).GetComponent<ECS::NameComponent>(entity)->name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"NetworkEntity_1", "NetworkEntity_2", "NetworkEntity_3",
                                               "NetworkEntity_4", "NetworkEntity_5"}));
}

TEST_F(Replication, AJoinerHearsOfManyEntitiesWithinItsBudget)
{
    // All at once, 300 spawns would be more datagrams than a client takes from its host in a burst, and it
    // would end the session over them.
    NetworkSystem& host = WithWorld(Host());
    for (int i = 0; i < 300; ++i) {
        host.GetReplication().Register(MakeEntity(WorldOf(0), {static_cast<float>(i), 0, 0}), 0);
    }
    NetworkSystem& client = WithWorld(Join("C"));
    // Gives the host time to spread the 300 spawns. The drop count of 0 then shows that the pace
    // stayed within the client's limits, and the entity count that nothing was left out.
    Step(8.0f);
    EXPECT_TRUE(client.IsConnected());
    EXPECT_EQ(client.GetSecurity().GetDropCount(DropReason::RateLimited), 0u);
    EXPECT_EQ(client.GetReplication().GetCount(), 300u);
}

TEST_F(Replication, UnderLossDuplicatesAndReorderingTheClientComesToTheHostsState)
{
    // Set before the host opens, so the join itself suffers the faults too. That is why the
    // connection gets up to 200 frames, or 10 s, in place of one short Step.
    network.SetFaults({0.3, 0.1, 0.1, 98});
    NetworkSystem& host = WithWorld(Host());
    NetworkSystem& client = WithWorld(Join("C"));
    for (int frame = 0; frame < 200 && !client.IsConnected(); ++frame) {
        Step(0.05f);
    }
    ASSERT_TRUE(client.IsConnected());

    // For three seconds: 60 entities come in batches of ten, all of them move, turn and grow every frame, and
    // one in six goes again.
    std::vector<std::pair<uint32_t, Entity>> live;
    for (int frame = 0; frame < 60; ++frame) {
        if (frame % 5 == 0 && frame < 30) {
            for (int i = 0; i < 10; ++i) {
                const Entity entity = MakeEntity(WorldOf(0), {static_cast<float>(i), 0, 0});
                live.emplace_back(host.GetReplication().Register(entity, 0), entity);
            }
        }
        for (std::size_t i = 0; i < live.size(); ++i) {
            TransformComponent& transform = TransformOf(WorldOf(0), live[i].second);
            // The values depend on the index, the frame or both, so an entity stuck on an old
            // snapshot, or given another one's, would differ at the end.
            transform.position += Vector3{0.1f, 0.01f * static_cast<float>(i), 0};
            transform.rotation = Quaternion::FromAxisAngle({0, 1, 0}, 0.03f * static_cast<float>(frame + i));
            transform.scale = Vector3{1, 1, 1} * (1.0f + 0.01f * static_cast<float>(frame));
        }
        if (frame == 40) {
            // Each erase shifts the rest down by one, so a step of 5 lands on every sixth of the
            // old indices: 0, 6, 12 up to 54. That is 10 of 60, which leaves the 50 checked below.
            for (std::size_t i = 0; i < live.size(); i += 5) {
                host.GetReplication().Unregister(live[i].first);
                live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        Step(0.05f);
    }
    ASSERT_EQ(live.size(), 50u);

    // The host changes nothing now.
    LogCapture quiet;
    const uint32_t duplicates = client.GetSecurity().GetDropCount(DropReason::Replay);
    // The last change may have been lost on the way. With no further moves to cover for it, the
    // client can match only if the host sends the state again during these three seconds.
    Step(3.0f);
    WorldOf(1).Update(0.0f); // the destroys the World holds back to its update
    EXPECT_EQ(client.GetReplication().GetCount(), 50u);
    EXPECT_EQ(WorldOf(1).GetEntitiesWith<NetworkIdentityComponent>().size(), 50u) << "none of the ten gone is back";
    for (const auto& [id, entity] : live) {
        const Entity remote = client.GetReplication().Find(id);
        ASSERT_NE(remote, ECS::kNullEntity) << "id " << id;
        const TransformComponent& want = TransformOf(WorldOf(0), entity);
        const TransformComponent& shown = TransformOf(WorldOf(1), remote);
        EXPECT_NEAR(shown.position.x, want.position.x, 1e-4f) << "id " << id;
        EXPECT_NEAR(shown.position.y, want.position.y, 1e-4f) << "id " << id;
        EXPECT_NEAR(shown.rotation.y, want.rotation.y, 1e-4f) << "id " << id;
        EXPECT_NEAR(shown.rotation.w, want.rotation.w, 1e-4f) << "id " << id;
        EXPECT_NEAR(shown.scale.z, want.scale.z, 1e-4f) << "id " << id;
    }
    // Duplicates were dropped, quietly; nobody was charged, and the session goes on.
    EXPECT_GT(client.GetSecurity().GetDropCount(DropReason::Replay), duplicates);
    EXPECT_EQ(quiet.Count("Replay detected"), 0u);
    EXPECT_EQ(client.GetSecurity().GetDropCount(DropReason::RateLimited), 0u);
    EXPECT_EQ(host.GetSecurity().GetDropCount(DropReason::RateLimited), 0u);
    EXPECT_TRUE(client.IsConnected());
    EXPECT_EQ(host.GetPlayerCount(), 2);
}

TEST_F(ReplicatedClient, InterpolationTakesThePairAroundRenderTimeOrTheNewest)
{
    FromHost(NetMessageType::EntitySpawn, SpawnPayload(1, 0));
    const Entity entity = client->GetReplication().Find(1);
    TransformComponent& shown = TransformOf(WorldOf(0), entity);
    // The spawn set this flag, so it is cleared to let the checks below see what interpolation
    // does with it.
    shown.teleported = false;
    // Entries at clock 1.0 and 1.1; right after the second one, render time (1.0) is at the first.
    client->Update(1.0f);
    FromHost(NetMessageType::EntitySnapshot, SnapshotPayload({At(1, {0, 0, 0})}));
    // The interpolation delay is 0.1 s here. At clock 1.1 render time is 1.0, the first entry; at
    // 1.15 it is 1.05, half way from 0 to 4, which gives 2.
    FromHost(NetMessageType::EntitySnapshot, SnapshotPayload({At(1, {4, 0, 0})}), 0.1f);
    EXPECT_NEAR(shown.position.x, 0.0f, 1e-4f);
    client->Update(0.05f);
    EXPECT_NEAR(shown.position.x, 2.0f, 1e-3f) << "half way";
    EXPECT_FALSE(shown.teleported) << "4 units apart";

    // 6 units apart: a teleport.
    FromHost(NetMessageType::EntitySnapshot, SnapshotPayload({At(1, {10, 0, 0})}), 0.05f);
    // Clock 1.25 puts render time at 1.15, between the entries of 1.1 (x = 4) and 1.2 (x = 10). A
    // gap of 6 counts as a jump; the gap of 4 before did not.
    client->Update(0.05f);
    EXPECT_TRUE(shown.teleported);

    // Render time older than every entry: the newest. A new buffer from far ahead.
    FromHost(NetMessageType::EntitySpawn, SpawnPayload(2, 0));
    const Entity other = client->GetReplication().Find(2);
    FromHost(NetMessageType::EntitySnapshot, SnapshotPayload({At(2, {1, 0, 0})}));
    FromHost(NetMessageType::EntitySnapshot, SnapshotPayload({At(2, {3, 0, 0})}), 0.01f);
    // The entries at 1.25 and 1.26 are both later than render time 1.16, so no pair encloses it.
    // The newest is shown then, not the oldest.
    EXPECT_EQ(TransformOf(WorldOf(0), other).position, (Vector3{3, 0, 0}));
}

TEST_F(ReplicatedClient, SpawnedIdsRaiseTheNextIdAndWrapPastZero)
{
    // One past 0xFFFFFFFF wraps to 0, which is reserved, so the counter has to step on to 1. The
    // spawn with id 0 must neither be taken nor disturb this.
    FromHost(NetMessageType::EntitySpawn, SpawnPayload(0xFFFFFFFFu, 0));
    FromHost(NetMessageType::EntitySpawn, SpawnPayload(0, 0));
    EXPECT_EQ(client->GetReplication().GetCount(), 1u) << "0 names no entity";
    // The next id outlives the session: hosting next, the first id handed out is 1, never 0.
    client->Disconnect();
    // Another port, because the hand-played host still holds its own.
    ASSERT_TRUE(client->HostGame(7791, "Again"));
    EXPECT_EQ(client->GetReplication().Register(MakeEntity(WorldOf(0), {}), 0), 1u);
}

TEST_F(Replication, OwnershipMovesOnRequestAcrossThreeSystems)
{
    LogCapture log;
    NetworkSystem& host = WithWorld(Host());
    NetworkSystem& one = WithWorld(Join("One"));
    NetworkSystem& two = WithWorld(Join("Two"));
    Step(0.1f);
    const Entity ball = MakeEntity(WorldOf(0), {});
    host.GetReplication().Register(ball, 0);
    Step(0.1f);
    const Entity ballAtOne = one.GetReplication().Find(1);
    const Entity ballAtTwo = two.GetReplication().Find(1);
    ASSERT_NE(ballAtTwo, ECS::kNullEntity);

    one.GetReplication().RequestOwnership(1);
    Step(0.1f);
    const auto* hostIdentity = WorldOf(0).GetComponent<NetworkIdentityComponent>(ball);
    EXPECT_EQ(hostIdentity->ownerId, 1);
    EXPECT_FALSE(hostIdentity->isLocallyOwned);
    EXPECT_TRUE(WorldOf(1).GetComponent<NetworkIdentityComponent>(ballAtOne)->isLocallyOwned);

    // The new owner's moves reach the host, which does not pass them on.
    TransformOf(WorldOf(1), ballAtOne).position = {3, 0, 0};
    Step(0.5f);
    EXPECT_EQ(TransformOf(WorldOf(0), ball).position, (Vector3{3, 0, 0}));
    // The host sends snapshots of just what it owns itself, so player two, who hears from the host
    // alone, keeps the old place while player one moves the ball.
    EXPECT_EQ(TransformOf(WorldOf(2), ballAtTwo).position, (Vector3{}));
    TransformOf(WorldOf(0), ball).position = {8, 0, 0}; // the host's own move is not sent: it owns nothing
    Step(0.2f);
    EXPECT_EQ(TransformOf(WorldOf(1), ballAtOne).position, (Vector3{3, 0, 0}));

    // Player two takes it over; one hears it lost it.
    two.GetReplication().RequestOwnership(1);
    Step(0.1f);
    EXPECT_EQ(hostIdentity->ownerId, 2);
    EXPECT_FALSE(WorldOf(1).GetComponent<NetworkIdentityComponent>(ballAtOne)->isLocallyOwned);
    EXPECT_TRUE(WorldOf(2).GetComponent<NetworkIdentityComponent>(ballAtTwo)->isLocallyOwned);

    // Two asks again 0.3 s after its last request: refused.
    Step(0.2f);
    one.GetReplication().RequestOwnership(1); // one's first since 0.7 s: granted
    two.GetReplication().RequestOwnership(1);
    Step(0.05f);
    // Steps of 0.1 s and 0.2 s lie between player two's requests. The limit is kept per player, so
    // player one's request in the same step is judged by its own last one and wins.
    EXPECT_TRUE(log.Contains("NetworkSystem: Ownership request rate-limited for player 2 (300ms since last)"))
        << "the refused request";
    EXPECT_EQ(hostIdentity->ownerId, 1);
}

TEST_F(Replication, ANewWorldOrTheEndOfTheSessionEmptiesTheTables)
{
    NetworkSystem& host = WithWorld(Host());
    NetworkSystem& client = WithWorld(Join("C"));
    Step(0.1f);
    const Entity ball = MakeEntity(WorldOf(0), {});
    host.GetReplication().Register(ball, 0);
    Step(0.1f);
    ASSERT_EQ(client.GetReplication().GetCount(), 1u);

    // The client loads a scene: its new entity 1 must not take the host's snapshots of the old one.
    WorldOf(1).Clear();
    // Called together with the World's Clear, since the table maps network ids to entity handles,
    // which a new scene may use again.
    client.GetReplication().Clear();
    EXPECT_EQ(client.GetReplication().GetCount(), 0u);
    const Entity fresh = MakeEntity(WorldOf(1), {5, 5, 5});
    // Gives the new entity the same id and owner in its component as the old one had. Snapshots
    // must still miss it, because they are matched through the table and not through the
    // component.
    WorldOf(1).GetComponent<NetworkIdentityComponent>(fresh)->networkId = 1;
    WorldOf(1).GetComponent<NetworkIdentityComponent>(fresh)->ownerId = 0;
    TransformOf(WorldOf(0), ball).position = {1, 0, 0};
    Step(0.3f);
    EXPECT_EQ(TransformOf(WorldOf(1), fresh).position, (Vector3{5, 5, 5}));
    EXPECT_TRUE(client.IsConnected()) << "the session goes on";

    const Entity remoteAgain = MakeEntity(WorldOf(0), {});
    host.GetReplication().Register(remoteAgain, 0);
    Step(0.1f);
    // Clearing the tables does not shut out later spawns: the next id arrives as usual.
    const Entity spawned = client.GetReplication().Find(2);
    ASSERT_NE(spawned, ECS::kNullEntity);
    client.Disconnect();
    EXPECT_EQ(client.GetReplication().GetCount(), 0u);
    EXPECT_TRUE(WorldOf(1).IsValid(spawned)) << "remote entities stay in the World";
}

} // namespace
} // namespace Orvek::Networking
