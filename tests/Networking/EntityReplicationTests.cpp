#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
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
using ECS::TransformComponent;
using Math::Quaternion;
using Math::Vector3;
using Testing::FakeSender;

constexpr uint8_t kLocal = 3;

/// Replication of one World over a sender that keeps what it is handed.
class ReplicationParts : public ::testing::Test {
protected:
    void SetUp() override { replication.SetWorld(&world); }

    void Spawn(const EntitySpawnMessage& spawn)
    {
        std::vector<uint8_t> payload;
        WriteEntitySpawn(payload, spawn);
        replication.HandleSpawn(payload.data(), static_cast<uint32_t>(payload.size()), kLocal);
    }

    static EntitySpawnMessage SpawnOf(uint32_t id, uint8_t owner)
    {
        EntitySpawnMessage spawn;
        spawn.networkId = id;
        spawn.ownerId = owner;
        spawn.position = {1.0f, 2.0f, 3.0f};
        return spawn;
    }

    ECS::World world;
    FakeSender sender;
    EntityReplication replication{sender};
};

TEST_F(ReplicationParts, ASpawnTheWorldCannotHoldIsRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* what;
        EntitySpawnMessage spawn;
    };
    EntitySpawnMessage noId = SpawnOf(0, 1);
    EntitySpawnMessage notFinite = SpawnOf(11, 1);
    notFinite.position.y = nan;
    EntitySpawnMessage huge = SpawnOf(12, 1);
    huge.scale = {1.0e7f, 1.0f, 1.0f};
    EntitySpawnMessage twisted = SpawnOf(13, 1);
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
    EXPECT_TRUE(world.GetEntitiesWith<NetworkIdentityComponent>().empty());

    Spawn(SpawnOf(10, kLocal));
    ASSERT_EQ(replication.GetCount(), 1u);
    const Entity entity = replication.Find(10);
    const auto* identity = world.GetComponent<NetworkIdentityComponent>(entity);
    ASSERT_NE(identity, nullptr);
    EXPECT_TRUE(identity->isLocallyOwned) << "its owner is the local player";
    EXPECT_EQ(world.GetComponent<TransformComponent>(entity)->position.z, 3.0f);
    Spawn(SpawnOf(10, 1));
    EXPECT_EQ(replication.GetCount(), 1u) << "an id spawned already";
    EXPECT_EQ(world.GetComponent<NetworkIdentityComponent>(entity)->ownerId, kLocal) << "untouched";
}

TEST_F(ReplicationParts, OnlyTheOwnersSnapshotsAreKept)
{
    EntitySpawnMessage spawn = SpawnOf(20, 2);
    spawn.scale = {2.0f, 2.0f, 2.0f};
    Spawn(spawn);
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
    EXPECT_EQ(replication.Register(entity, 2, NetworkRole::Client, kLocal), 0u) << "a client takes the host's ids";
    EXPECT_TRUE(sender.sent.empty());
    const uint32_t id = replication.Register(entity, 2, NetworkRole::Host, 0);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(replication.Register(entity, 2, NetworkRole::Host, 0), id) << "registered already";
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].type, NetMessageType::EntitySpawn);
    EXPECT_EQ(sender.sent[0].player, RPCTable::kEverybody);

    sender.sent.clear();
    uint8_t request[4];
    Store32(request, id);
    replication.HandleOwnershipRequest(5, request, sizeof(request), 0);
    EXPECT_EQ(world.GetComponent<NetworkIdentityComponent>(entity)->ownerId, 5);
    ASSERT_EQ(sender.sent.size(), 2u);
    EXPECT_EQ(sender.sent[0].type, NetMessageType::OwnershipGranted);
    EXPECT_EQ(sender.sent[0].player, 5);
    EXPECT_EQ(sender.sent[1].type, NetMessageType::OwnershipRevoked);
    EXPECT_EQ(sender.sent[1].player, 2) << "the previous owner hears of it";

    sender.sent.clear();
    replication.HandleOwnershipRequest(5, request, sizeof(request), 0);
    EXPECT_EQ(sender.sent.size(), 1u) << "the owner asking again loses nothing to anyone";
    Store32(request, id + 1);
    sender.sent.clear();
    replication.HandleOwnershipRequest(5, request, sizeof(request), 0);
    EXPECT_TRUE(sender.sent.empty()) << "an unknown id";
}

} // namespace
} // namespace Orvek::Networking
