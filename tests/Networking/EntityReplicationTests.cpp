/*
 * Runs EntityReplication against a real World and a FakeSender, in both roles. For the client side
 * the tests write spawn, destroy and snapshot messages as bytes, hand them to the handlers and
 * look at the World. For the host side they register entities, call SendAnnouncements or
 * SendSnapshots and read what the sender kept. Announcements wait per player until
 * SendAnnouncements finds budget and room in the window. Time is whatever the tests pass in, so
 * they step it forward to refill the budget or to let a remembered destroy lapse.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/World.h"
#include "FakeSenders.h"
#include "Networking/EntityReplication.h"

namespace Orvek::Networking {
namespace {

using ECS::Entity;
using ECS::NetworkIdentityComponent;
using ECS::NetworkTransformComponent;
using ECS::TransformComponent;
using Math::Quaternion;
using Math::Vector3;
using Testing::FakeSender;

// The local player's id once Spawn has made the sender a client. The tests give other owners
// different ids, so local ownership can only come from a match with this one.
constexpr uint8_t kLocal = 3;

/// Replication of one World over a sender that keeps what it is handed.
class ReplicationParts : public ::testing::Test {
protected:
    void SetUp() override { replication.SetWorld(&world); }

    // Sends the spawn through its wire form, so the handler's parsing is tested too. The sender
    // stays a client afterwards; a test that needs the host must set the role itself.
    void Spawn(const EntitySpawnMessage& spawn)
    {
        std::vector<uint8_t> payload;
        WriteEntitySpawn(payload, spawn);
        sender.role = NetworkRole::Client;
        sender.localPlayerId = kLocal;
        replication.HandleSpawn(payload.data(), static_cast<uint32_t>(payload.size()), clock);
    }

    // The payload is just the four-byte id. The role is left alone, so the tests call Spawn first,
    // which makes the sender a client.
    void Destroy(uint32_t id)
    {
        uint8_t payload[4];
        Store32(payload, id);
        replication.HandleDestroy(payload, sizeof(payload), clock);
    }

    /// A replicated entity of the host's World at position.
    Entity MakeEntity(const Vector3& position = {})
    {
        const Entity entity = world.CreateEntity();
        TransformComponent transform;
        transform.position = position;
        world.AddComponent(entity, transform);
        world.AddComponent(entity, NetworkIdentityComponent{});
        NetworkTransformComponent synced;
        // Starting level with the last synced position means that an entity at rest has no change
        // to send; the snapshot test relies on this for its quiet first half second.
        synced.lastSyncedPosition = position;
        world.AddComponent(entity, synced);
        return entity;
    }

    /// The network ids of the messages of type sent, in order.
    std::vector<uint32_t> IdsSent(NetMessageType type) const
    {
        std::vector<uint32_t> ids;
        for (const auto& message : sender.sent) {
            if (message.type == type) {
                // Holds for messages that begin with the network id, such as spawns and destroys.
                // A snapshot begins with a two-byte count, so its id is at offset 2 instead.
                ids.push_back(Load32(message.payload.data()));
            }
        }
        return ids;
    }

    /// The names of the World's entities that carry an identity.
    std::vector<std::string> IdentityNames()
    {
        std::vector<std::string> names;
        for (const Entity entity : world.GetEntitiesWith<NetworkIdentityComponent>()) {
            // Every entity with an identity needs a NameComponent here, as there is no null check.
            // Spawned entities have one; MakeEntity adds none.
            names.push_back(world.GetComponent<ECS::NameComponent>(entity)->name);
        }
        // Sorted so that the comparison does not depend on the order in which the World lists its
        // entities.
        std::sort(names.begin(), names.end());
        return names;
    }

    // A spawn that is accepted as it stands: rotation and scale keep their defaults, and a test
    // changes just the field it is about.
    static EntitySpawnMessage SpawnOf(uint32_t id, uint8_t owner)
    {
        EntitySpawnMessage spawn;
        spawn.networkId = id;
        spawn.ownerId = owner;
        spawn.position = {1.0f, 2.0f, 3.0f};
        return spawn;
    }

    // The order of these members matters: replication is built from sender and later given the
    // World's address, so both are declared before it and outlive it.
    ECS::World world;
    FakeSender sender;
    EntityReplication replication{sender};
    float clock = 1.0f;
};

TEST_F(ReplicationParts, ASpawnTheWorldCannotHoldIsRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* what;
        EntitySpawnMessage spawn;
    };
    // Each refused spawn breaks a single field of a valid one and has an id of its own, so no row
    // can be turned away as a duplicate of another.
    EntitySpawnMessage noId = SpawnOf(0, 1);
    EntitySpawnMessage notFinite = SpawnOf(11, 1);
    notFinite.position.y = nan;
    EntitySpawnMessage huge = SpawnOf(12, 1);
    huge.scale = {1.0e7f, 1.0f, 1.0f};
    EntitySpawnMessage twisted = SpawnOf(13, 1);
    // Its length is the square root of 10, about 3.16, where a rotation should have 1.
    twisted.rotation = Quaternion{3.0f, 0.0f, 0.0f, 1.0f};
    const Row rows[] = {
        {"id 0 names nothing", noId},
        {"a position that is not a number", notFinite},
        {"a scale past a million", huge},
        {"a rotation far from unit length", twisted},
    };
    for (const Row& row : rows) {
        Spawn(row.spawn);
        EXPECT_EQ(replication.GetCount(), 0u) << row.what;
    }
    // The count covers replication's own records; this shows that no half-made entity stayed
    // behind in the World either.
    EXPECT_TRUE(world.GetEntitiesWith<NetworkIdentityComponent>().empty());

    Spawn(SpawnOf(10, kLocal));
    ASSERT_EQ(replication.GetCount(), 1u);
    const Entity entity = replication.Find(10);
    const auto* identity = world.GetComponent<NetworkIdentityComponent>(entity);
    ASSERT_NE(identity, nullptr);
    EXPECT_TRUE(identity->isLocallyOwned) << "its owner is the local player";
    EXPECT_EQ(world.GetComponent<TransformComponent>(entity)->position.z, 3.0f);
    // The second spawn names owner 1, so an overwrite would show in the ownerId checked below.
    Spawn(SpawnOf(10, 1));
    EXPECT_EQ(replication.GetCount(), 1u) << "an id spawned already";
    EXPECT_EQ(world.GetComponent<NetworkIdentityComponent>(entity)->ownerId, kLocal) << "untouched";
}

TEST_F(ReplicationParts, OnlyTheOwnersSnapshotsAreKept)
{
    EntitySpawnMessage spawn = SpawnOf(20, 2);
    // Differs from the default scale, so the last check can tell a value carried over from the
    // spawn from one that was merely never set.
    spawn.scale = {2.0f, 2.0f, 2.0f};
    Spawn(spawn);
    // Builds a snapshot message of one entry that carries only a position. The parameter sender is
    // the player it comes from and hides the fixture's member of that name.
    const auto snapshotFrom = [&](uint8_t sender, float x) {
        SnapshotEntry entry;
        entry.networkId = 20;
        entry.fieldMask = kSnapshotPosition;
        entry.position = {x, 0.0f, 0.0f};
        std::vector<uint8_t> payload;
        WriteU16(payload, 1);
        WriteSnapshotEntry(payload, entry);
        replication.HandleSnapshot(sender, payload.data(), static_cast<uint32_t>(payload.size()), 1.0f);
    };
    snapshotFrom(4, 9.0f);
    // A refused snapshot must not even create a buffer; the owner's first one does that.
    EXPECT_EQ(replication.FindSnapshotBuffer(20), nullptr) << "another player's";
    snapshotFrom(2, 5.0f);
    const SnapshotBuffer* buffer = replication.FindSnapshotBuffer(20);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->count, 1);
    EXPECT_EQ(buffer->Newest().position.x, 5.0f);
    EXPECT_EQ(buffer->Newest().scale.x, 2.0f) << "what the entry leaves out stays";
}

TEST_F(ReplicationParts, TheHostAnnouncesWhatItRegistersAndMovesOwnershipOnRequest)
{
    const Entity entity = world.CreateEntity();
    world.AddComponent(entity, TransformComponent{});
    world.AddComponent(entity, NetworkIdentityComponent{});
    // Player 5 is the only one added, so one spawn message is expected below although the entity
    // belongs to player 2.
    replication.AddPlayer(5);
    sender.role = NetworkRole::Client;
    sender.localPlayerId = kLocal;
    EXPECT_EQ(replication.Register(entity, 2), 0u) << "a client takes the host's ids";
    replication.SendAnnouncements(clock);
    EXPECT_TRUE(sender.sent.empty());
    sender.role = NetworkRole::Host;
    sender.localPlayerId = 0;
    const uint32_t id = replication.Register(entity, 2);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(replication.Register(entity, 2), id) << "registered already";
    EXPECT_TRUE(sender.sent.empty()) << "announced at the next frame";
    // A single message here also proves that registering the entity a second time queued no second
    // spawn.
    replication.SendAnnouncements(clock);
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].type, NetMessageType::EntitySpawn);
    EXPECT_EQ(sender.sent[0].player, 5);
    EXPECT_TRUE(sender.sent[0].reliable);

    sender.sent.clear();
    uint8_t request[4];
    Store32(request, id);
    replication.HandleOwnershipRequest(5, request, sizeof(request));
    EXPECT_EQ(world.GetComponent<NetworkIdentityComponent>(entity)->ownerId, 5);
    // Ownership messages go out at once, without a call to SendAnnouncements. The new owner is
    // told first, then the old one.
    ASSERT_EQ(sender.sent.size(), 2u);
    EXPECT_EQ(sender.sent[0].type, NetMessageType::OwnershipGranted);
    EXPECT_EQ(sender.sent[0].player, 5);
    EXPECT_EQ(sender.sent[1].type, NetMessageType::OwnershipRevoked);
    EXPECT_EQ(sender.sent[1].player, 2) << "the previous owner hears of it";

    sender.sent.clear();
    replication.HandleOwnershipRequest(5, request, sizeof(request));
    EXPECT_EQ(sender.sent.size(), 1u) << "the owner asking again loses nothing to anyone";
    // Only one id has been handed out, so the next number belongs to no entity.
    Store32(request, id + 1);
    sender.sent.clear();
    replication.HandleOwnershipRequest(5, request, sizeof(request));
    EXPECT_TRUE(sender.sent.empty()) << "an unknown id";
}

TEST_F(ReplicationParts, SpawnsAndDestroysGoReliablyInOrderAFewAtATime)
{
    std::vector<Entity> entities;
    for (int i = 0; i < 40; ++i) {
        entities.push_back(MakeEntity());
        // No player is known yet, so nothing is queued here. The ids run from 1 to 40 in the order
        // of registration, which the numbers below depend on.
        replication.Register(entities.back(), 0);
    }
    replication.AddPlayer(1); // hears of all 40 in the order they were made
    // The spawn of 3 still waits, so it is dropped, but its destroy is queued all the same, behind
    // the spawn of 40.
    replication.Unregister(3);
    replication.SendAnnouncements(clock);
    std::vector<uint32_t> expected = {1, 2};
    // Ids 1 and 2 plus the fourteen from 4 to 17 fill the window of 16.
    for (uint32_t id = 4; id <= 17; ++id) {
        expected.push_back(id);
    }
    EXPECT_EQ(IdsSent(NetMessageType::EntitySpawn), expected) << "16 wait unacknowledged at most; 3 is gone already";
    EXPECT_TRUE(std::all_of(sender.sent.begin(), sender.sent.end(), [](const auto& m) { return m.reliable; }));

    // Acknowledged, more go as the budget refills.
    sender.pendingReliable[1] = 0;
    // The window is empty again but the clock has not moved, so only the budget can hold the rest
    // back.
    replication.SendAnnouncements(clock);
    EXPECT_EQ(sender.sent.size(), 16u) << "the burst is spent";
    replication.SendAnnouncements(clock + 0.11f);
    // 0.11 s pays for five more, 18 to 22.
    EXPECT_EQ(IdsSent(NetMessageType::EntitySpawn).back(), 22u);

    // A destroy goes after what was announced before it, and a spawn still waiting is not sent.
    replication.Unregister(1);
    replication.Unregister(40);
    sender.sent.clear();
    for (float t = 1.0f; t < 3.0f; t += 0.05f) {
        // Acknowledges everything before each step, so the window never holds back what the budget
        // allows.
        sender.pendingReliable[1] = 0;
        replication.SendAnnouncements(clock + t);
    }
    const std::vector<uint32_t> spawned = IdsSent(NetMessageType::EntitySpawn);
    ASSERT_EQ(spawned.size(), 17u);
    EXPECT_EQ(spawned.front(), 23u);
    EXPECT_EQ(spawned.back(), 39u);
    EXPECT_EQ(IdsSent(NetMessageType::EntityDestroy), (std::vector<uint32_t>{3, 1, 40}));
    EXPECT_EQ(sender.sent.back().type, NetMessageType::EntityDestroy);

    // A player who left is told nothing more.
    replication.Register(MakeEntity(), 0);
    sender.absentPlayers.insert(1);
    // The send fails, which drops the player together with the queue. Being reachable again is not
    // enough to be told of the next entity, as the last check shows.
    replication.SendAnnouncements(clock + 4.0f);
    EXPECT_EQ(replication.GetAnnouncementsWaiting(1), 0u);
    sender.absentPlayers.clear();
    sender.sent.clear();
    replication.Register(MakeEntity(), 0);
    replication.SendAnnouncements(clock + 5.0f);
    EXPECT_TRUE(sender.sent.empty());
}

TEST_F(ReplicationParts, ASpawnThatComesAfterItsDestroyBringsNothingBack)
{
    // Resent after a lost acknowledgement, or held up on the way: the destroy was first.
    Spawn(SpawnOf(7, 0));
    Destroy(7);
    Spawn(SpawnOf(7, 0));
    // Id 8 was never spawned here; its destroy must be remembered even though there is nothing to
    // remove.
    Destroy(8);
    Spawn(SpawnOf(8, 0));
    world.Update(0.0f);
    EXPECT_EQ(replication.GetCount(), 0u);
    EXPECT_TRUE(world.GetEntitiesWith<NetworkIdentityComponent>().empty());
    // The host hands out an id once a session: what is long gone is not remembered for ever.
    clock += DestroyedIds::kKeepSeconds + 1.0f;
    Spawn(SpawnOf(8, 0));
    EXPECT_NE(replication.Find(8), ECS::kNullEntity);
    // A new session forgets the destroys of the last.
    Destroy(9);
    // The clock stands still between this destroy and the spawn, so only the end of the session
    // can explain why 9 is accepted.
    replication.EndSession();
    Spawn(SpawnOf(9, 0));
    EXPECT_NE(replication.Find(9), ECS::kNullEntity);
}

TEST_F(ReplicationParts, ARejoinTakesTheEntityOfAnIdTheWorldHoldsAndTheCapCountsTheWorld)
{
    Spawn(SpawnOf(10, 0));
    Spawn(SpawnOf(11, 0));
    const Entity first = replication.Find(10);
    world.GetComponent<TransformComponent>(first)->position = {9.0f, 9.0f, 9.0f};
    // Ends the session's records but leaves the entities in the World, where the next session
    // finds them by network id.
    replication.EndSession();
    EXPECT_EQ(replication.GetCount(), 0u);
    EntitySpawnMessage again = SpawnOf(10, 4);
    again.position = {5.0f, 0.0f, 0.0f};
    Spawn(again);
    EXPECT_EQ(replication.Find(10), first) << "the same entity";
    EXPECT_EQ(world.GetComponent<TransformComponent>(first)->position.x, 5.0f) << "where the host has it now";
    EXPECT_EQ(world.GetComponent<NetworkIdentityComponent>(first)->ownerId, 4);
    Spawn(SpawnOf(12, 0));
    EXPECT_EQ(IdentityNames(), (std::vector<std::string>{"NetworkEntity_10", "NetworkEntity_11", "NetworkEntity_12"}))
        << "no duplicate";
    // The host forgot 11 while the player was away: its destroy takes the last session's entity too.
    Destroy(11);
    world.Update(0.0f);
    EXPECT_EQ(IdentityNames(), (std::vector<std::string>{"NetworkEntity_10", "NetworkEntity_12"}));

    // Entities the game destroyed are not taken again, nor counted.
    world.DestroyEntity(first);
    world.Update(0.0f);
    replication.EndSession();
    Spawn(SpawnOf(10, 0));
    EXPECT_NE(replication.Find(10), first);

    // Every session's spawns count against one cap for the World.
    replication.EndSession();
    const auto held = static_cast<uint32_t>(world.GetEntitiesWith<NetworkIdentityComponent>().size());
    // Fills the World to exactly 4096 identities. With the two held now, 10 and 12, that takes
    // 4094 spawns, ids 100 to 4193.
    for (uint32_t id = 100; id < 100 + 4096 - held; ++id) {
        Spawn(SpawnOf(id, 0));
    }
    replication.EndSession();
    Spawn(SpawnOf(90000, 0));
    EXPECT_EQ(replication.Find(90000), ECS::kNullEntity) << "a new session adds no more";
    // Taking over an entity adds none, so it must work even at the cap.
    Spawn(SpawnOf(100, 0));
    EXPECT_NE(replication.Find(100), ECS::kNullEntity) << "but takes its own again";
    EXPECT_EQ(world.GetEntitiesWith<NetworkIdentityComponent>().size(), 4096u);
    // A replaced World holds none of them.
    world.Clear();
    // Goes with the clearing of the World: replication has to drop what it kept about entities
    // that no longer exist.
    replication.Clear();
    Spawn(SpawnOf(90000, 0));
    EXPECT_NE(replication.Find(90000), ECS::kNullEntity);
}

TEST_F(ReplicationParts, EveryOwnedEntitysWholeTransformGoesAboutOnceASecond)
{
    const Entity entity = MakeEntity({1.0f, 2.0f, 3.0f});
    const uint32_t id = replication.Register(entity, 0);
    world.GetComponent<NetworkIdentityComponent>(entity)->isLocallyOwned = true;
    // Ticks of 0.05 s at rest for three seconds; a move lost at 0.5 s is sent again by the next whole one.
    std::vector<std::pair<float, uint8_t>> entries;
    // 58 ticks end at 2.85 s, short of a third whole transform at about 3 s.
    for (uint32_t tick = 0; tick < 58; ++tick) {
        const float t = static_cast<float>(tick) * 0.05f;
        if (tick == 10) {
            world.GetComponent<TransformComponent>(entity)->position.x = 4.0f;
        }
        // Emptied before each tick, so whatever is found afterwards was sent by that tick.
        sender.sent.clear();
        replication.SendSnapshots(0.05f, tick, clock + t);
        if (!sender.sent.empty()) {
            ASSERT_EQ(sender.sent[0].type, NetMessageType::EntitySnapshot);
            ASSERT_EQ(Load32(sender.sent[0].payload.data() + 2), id);
            // The field mask follows the two-byte count and the four-byte id.
            entries.emplace_back(t, sender.sent[0].payload[2 + 4]);
        }
    }
    // One entry for the move and two whole ones; a tick that sent an unchanged entity would add to
    // them.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_NEAR(entries[0].first, 0.5f, 1e-3f);
    EXPECT_EQ(entries[0].second, kSnapshotPosition) << "what changed";
    for (std::size_t i = 1; i < entries.size(); ++i) {
        // Entry 1 is due at about 1 s and entry 2 at about 2 s; the tolerance allows one tick of
        // 0.05 s either way.
        EXPECT_NEAR(entries[i].first, static_cast<float>(i), 0.06f) << "entry " << i;
        EXPECT_EQ(entries[i].second, kSnapshotPosition | kSnapshotRotation | kSnapshotScale) << "entry " << i;
    }
}

} // namespace
} // namespace Orvek::Networking
