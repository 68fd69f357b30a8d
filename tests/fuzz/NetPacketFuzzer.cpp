// Gives one arbitrary datagram to a host (from a stranger and from its connected client), to a client still
// connecting and to a connected client, then runs a few updates. Nothing may crash, read out of bounds or hang.
#include <cstddef>
#include <cstdint>

#include "ECS/World.h"
#include "Networking/NetworkSystem.h"
#include "Support/InMemoryNetwork.h"

namespace {

using namespace Orvek::Networking;
using Orvek::Testing::InMemoryNetwork;

constexpr uint16_t kHostPort = 7777;
constexpr uint16_t kSilentHostPort = 7778; // nobody hosts here: its client stays connecting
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
    for (NetworkSystem* system : {&host, &connected, &connecting}) {
        system->SetWorld(&world);
    }
    host.HostGame(kHostPort, "Host");
    connected.JoinGame("127.0.0.1", kHostPort, "Joined");
    connecting.JoinGame("127.0.0.1", kSilentHostPort, "Waiting");
    host.Update(0.01f);
    connected.Update(0.01f);
    if (!connected.IsConnected()) {
        __builtin_trap(); // the fixture itself is broken
    }
    const NetAddress hostAddress{InMemoryNetwork::kAddress, kHostPort};
    const NetAddress connectedAddress = host.GetPeers().front().address;

    Deliver(network, kHostPort, kStranger, data, size);
    Deliver(network, kHostPort, connectedAddress, data, size);
    Deliver(network, connectedAddress.port, hostAddress, data, size);
    // The connecting client's port is the one the in-memory network gave out after the connected client's.
    for (uint16_t port = 40000; port < 40004; ++port) {
        if (port != connectedAddress.port) {
            Deliver(network, port, {InMemoryNetwork::kAddress, kSilentHostPort}, data, size);
        }
    }
    for (int frame = 0; frame < 4; ++frame) {
        host.Update(0.3f);
        connected.Update(0.3f);
        connecting.Update(0.3f);
    }
    return 0;
}
