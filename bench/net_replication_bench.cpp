// Replication's per-frame work: a client moving 256 remote entities between their buffered snapshots, beside a
// plain loop that does the same fetches and the same interpolation from rings in a flat array; and the host's
// snapshot tick over 256 entities it owns.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/World.h"
#include "Math/Quaternion.h"
#include "Networking/NetworkSerializer.h"
#include "Networking/NetworkSystem.h"
#include "Support/InMemoryNetwork.h"
#include "Support/KeyedPeers.h"

namespace {

using namespace Orvek;
using namespace Orvek::Networking;
using Math::Quaternion;
using Math::Vector3;
using Orvek::Testing::InMemoryNetwork;
using Orvek::Testing::KeyedPeer;

constexpr int kEntities = 256;
constexpr uint16_t kHostPort = 7777;
constexpr int kEntriesPerDatagram = 30; // position and rotation: 37 bytes each

Quaternion Turn(float angle) { return {0.0f, std::sin(angle * 0.5f), 0.0f, std::cos(angle * 0.5f)}; }

/// A client whose hand-played host spawned kEntities entities and sent each 4 snapshots, 50 ms apart, with the
/// render time half way between the second and the third.
struct BufferedClient {
    InMemoryNetwork network;
    ECS::World world;
    NetworkSystem client{[this] { return network.MakeTransport(); }};
    KeyedPeer host{network};

    bool Prepare()
    {
        client.GetReplication().SetWorld(&world);
        // The spawns arrive in two bursts, far above what a host sends in play.
        client.GetConfig().maxPacketsPerSecond = 0.0f;
        client.GetConfig().maxBytesPerSecond = 0.0f;
        if (!host.Socket().Bind(kHostPort) || !client.JoinGame("127.0.0.1", kHostPort, "C") ||
            !host.AdmitClient(client, kHostPort, 1)) {
            return false;
        }
        for (int id = 1; id <= kEntities; ++id) {
            EntitySpawnMessage spawn;
            spawn.networkId = static_cast<uint32_t>(id);
            std::vector<uint8_t> payload;
            WriteEntitySpawn(payload, spawn);
            host.Send(host.Tagged(NetMessageType::EntitySpawn, payload));
            if (id % 128 == 0) {
                client.Update(0.0f);
            }
        }
        client.Update(1.0f);
        for (int round = 0; round < 4; ++round) {
            for (int first = 1; first <= kEntities; first += kEntriesPerDatagram) {
                std::vector<SnapshotEntry> entries;
                for (int id = first; id < first + kEntriesPerDatagram && id <= kEntities; ++id) {
                    SnapshotEntry entry;
                    entry.networkId = static_cast<uint32_t>(id);
                    entry.fieldMask = kSnapshotPosition | kSnapshotRotation;
                    entry.position = {static_cast<float>(id), static_cast<float>(round), 0.0f};
                    entry.rotation = Turn(0.3f * static_cast<float>(round));
                    entries.push_back(entry);
                }
                std::vector<uint8_t> payload;
                WriteSnapshotPayload(payload, entries);
                host.Send(host.Tagged(NetMessageType::EntitySnapshot, payload));
            }
            client.Update(0.05f);
        }
        client.Update(0.025f);
        return client.GetReplication().GetCount() == kEntities &&
               client.GetReplication().FindSnapshotBuffer(kEntities) != nullptr &&
               client.GetReplication().FindSnapshotBuffer(kEntities)->count == 4;
    }
};

void BM_InterpolateRemoteEntities(benchmark::State& state)
{
    auto fixture = std::make_unique<BufferedClient>();
    if (!fixture->Prepare()) {
        state.SkipWithError("the entities were not replicated");
        return;
    }
    NetworkSystem& client = fixture->client;
    const float renderTime = client.GetClock() - client.GetConfig().interpDelay;
    for (auto _ : state) {
        client.GetReplication().Interpolate(renderTime);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_InterpolateRemoteEntities)->Arg(kEntities);

/// The same work by hand: the World's transforms of the same entities, interpolated from flat 4-entry rings.
void BM_InterpolateFloor(benchmark::State& state)
{
    auto fixture = std::make_unique<BufferedClient>();
    if (!fixture->Prepare()) {
        state.SkipWithError("the entities were not replicated");
        return;
    }
    struct Ring {
        ECS::Entity entity;
        std::array<BufferedSnapshot, 4> entries;
    };
    std::vector<Ring> rings;
    for (int id = 1; id <= kEntities; ++id) {
        const SnapshotBuffer& buffer = *fixture->client.GetReplication().FindSnapshotBuffer(static_cast<uint32_t>(id));
        Ring ring{buffer.entity, {}};
        for (int i = 0; i < 4; ++i) {
            ring.entries[static_cast<std::size_t>(i)] = buffer.entries[(buffer.writeIndex + i) % 4];
        }
        rings.push_back(ring);
    }
    const float renderTime = rings[0].entries[1].receiveTime + 0.025f;
    for (auto _ : state) {
        for (const Ring& ring : rings) {
            auto* transform = fixture->world.GetComponent<ECS::TransformComponent>(ring.entity);
            const BufferedSnapshot* from = &ring.entries[3];
            const BufferedSnapshot* to = from;
            float t = 1.0f;
            for (int i = 0; i < 3; ++i) {
                if (ring.entries[i].receiveTime <= renderTime && renderTime <= ring.entries[i + 1].receiveTime) {
                    from = &ring.entries[i];
                    to = &ring.entries[i + 1];
                    t = (renderTime - from->receiveTime) / (to->receiveTime - from->receiveTime);
                    break;
                }
            }
            transform->position = from->position + (to->position - from->position) * t;
            transform->rotation = Math::Slerp(from->rotation, to->rotation, t);
            transform->scale = from->scale + (to->scale - from->scale) * t;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_InterpolateFloor)->Arg(kEntities);

/// A host's snapshot tick over 256 owned entities without a synced transform, so every one is due and sends all
/// its fields; one tick fills a datagram and the next goes on from where it was cut.
void BM_SendSnapshots(benchmark::State& state)
{
    InMemoryNetwork network;
    ECS::World world;
    NetworkSystem host([&network] { return network.MakeTransport(); });
    host.GetReplication().SetWorld(&world);
    host.HostGame(kHostPort, "Host");
    KeyedPeer player(network);
    if (!player.JoinHost(host, kHostPort, "P")) {
        state.SkipWithError("the player was not admitted");
        return;
    }
    for (int i = 0; i < kEntities; ++i) {
        const ECS::Entity entity = world.CreateEntity();
        ECS::TransformComponent transform;
        transform.position = {static_cast<float>(i), 0.0f, 0.0f};
        world.AddComponent(entity, transform);
        world.AddComponent(entity, ECS::NetworkIdentityComponent{});
        host.GetReplication().Register(entity, 0);
    }
    for (auto _ : state) {
        host.GetReplication().SendSnapshots(host.GetConfig().syncRate, 0, host.GetClock());
        player.Socket().DropWaiting();
    }
}
BENCHMARK(BM_SendSnapshots)->Arg(kEntities);

} // namespace

BENCHMARK_MAIN();
