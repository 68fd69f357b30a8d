// Gives one arbitrary datagram to a host (from a stranger and from its connected client), to a client still
// connecting and to a connected client, then runs a few updates. The same bytes go again behind authentication:
// with a trailer under the keys of a player joined to the host by hand, and under those of a host played by hand
// to its client, so the handlers behind the tag check see them too. A replicated entity and a registered procedure
// wait behind the look-ups. Nothing may crash, read out of bounds or hang.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/World.h"
#include "Networking/NetworkSystem.h"
#include "Support/InMemoryNetwork.h"
#include "Support/KeyedPeers.h"

namespace {

using namespace Orvek::Networking;
using Orvek::Testing::InMemoryNetwork;
using Orvek::Testing::KeyedPeer;

constexpr uint16_t kHostPort = 7777;
constexpr uint16_t kSilentHostPort = 7778; // nobody hosts here: its client stays connecting
constexpr uint16_t kKeyedHostPort = 7779;  // the host played by hand
constexpr NetAddress kStranger{0x0A000001, 5000};

void Deliver(InMemoryNetwork& network, uint16_t port, const NetAddress& from, const uint8_t* data, std::size_t size)
{
    if (auto* socket = network.At(port)) {
        socket->Deliver(from, data, static_cast<int32_t>(size));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    InMemoryNetwork network;
    Orvek::ECS::World world;
    const auto transports = [&network] { return network.MakeTransport(); };
    NetworkSystem host(transports);
    NetworkSystem connected(transports);
    NetworkSystem connecting(transports);
    NetworkSystem keyedClient(transports);
    for (NetworkSystem* system : {&host, &connected, &connecting, &keyedClient}) {
        system->GetReplication().SetWorld(&world);
    }
    host.HostGame(kHostPort, "Host");
    connected.JoinGame("127.0.0.1", kHostPort, "Joined");
    connecting.JoinGame("127.0.0.1", kSilentHostPort, "Waiting");
    KeyedPeer keyedHost(network);
    keyedHost.Socket().Bind(kKeyedHostPort);
    keyedClient.JoinGame("127.0.0.1", kKeyedHostPort, "Keyed");
    for (int frame = 0; frame < 3; ++frame) {
        host.Update(0.01f);
        connected.Update(0.01f);
    }
    KeyedPeer player(network);
    if (!connected.IsConnected() || !player.JoinHost(host, kHostPort, "Player") ||
        !keyedHost.AdmitClient(keyedClient, kKeyedHostPort, 3)) {
        __builtin_trap(); // the fixture itself is broken
    }
    // Network id 1 on every side, and a procedure: the entity, ownership and call handlers get past their look-ups.
    const Orvek::ECS::Entity replicated = world.CreateEntity();
    world.AddComponent(replicated, Orvek::ECS::TransformComponent{});
    world.AddComponent(replicated, Orvek::ECS::NetworkIdentityComponent{});
    host.GetReplication().Register(replicated, 1);
    for (NetworkSystem* system : {&host, &connected, &connecting, &keyedClient}) {
        system->GetRPCs().Register(
            "abc", [](uint8_t, const uint8_t*, uint32_t) {}, false);
    }
    const NetAddress hostAddress{InMemoryNetwork::kAddress, kHostPort};
    const NetAddress connectedAddress = host.GetPeers().front().address;

    Deliver(network, kHostPort, kStranger, data, size);
    Deliver(network, kHostPort, connectedAddress, data, size);
    Deliver(network, connectedAddress.port, hostAddress, data, size);
    // The connecting client's port is the one the in-memory network gave out after the connected client's.
    for (uint16_t port = 40000; port < 40006; ++port) {
        if (port != connectedAddress.port) {
            Deliver(network, port, {InMemoryNetwork::kAddress, kSilentHostPort}, data, size);
        }
    }
    // Behind the tag: a datagram of at least a header, as the receive loop hands over.
    if (size >= kPacketHeaderSize && size <= kMaxDatagramSize - kAuthTrailerSize) {
        const std::vector<uint8_t> bytes(data, data + size);
        player.Send(player.Tag(bytes));
        keyedHost.Send(keyedHost.Tag(bytes));
    }
    for (int frame = 0; frame < 4; ++frame) {
        host.Update(0.3f);
        connected.Update(0.3f);
        connecting.Update(0.3f);
        keyedClient.Update(0.3f);
    }
    return 0;
}
