#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Networking/NetworkSystem.h"
#include "Support/InMemoryNetwork.h"
#include "Support/KeyedPeers.h"

namespace Orvek::Networking {

/// One host and its clients in one process, on the in-memory network, with the clock stepped by the test.
class Session : public ::testing::Test {
protected:
    static constexpr uint16_t kHostPort = 7777;
    static constexpr NetAddress kStranger{0x0A000001, 5000}; // 10.0.0.1, someone who is no peer
    static constexpr NetAddress kHostAddress{Testing::InMemoryNetwork::kAddress, kHostPort};

    NetworkSystem& AddSystem()
    {
        systems.push_back(std::make_unique<NetworkSystem>([this] { return network.MakeTransport(); }));
        return *systems.back();
    }

    NetworkSystem& Host(int maxPlayers = 16)
    {
        NetworkSystem& host = AddSystem();
        host.GetConfig().maxPlayers = maxPlayers;
        EXPECT_TRUE(host.HostGame(kHostPort, "Hosty"));
        return host;
    }

    NetworkSystem& Join(const std::string& name)
    {
        NetworkSystem& client = AddSystem();
        EXPECT_TRUE(client.JoinGame("127.0.0.1", kHostPort, name));
        return client;
    }

    /// A client with known keys, joined to host.
    Testing::KeyedPeer& KeyedClient(NetworkSystem& host, const std::string& name)
    {
        peers.push_back(std::make_unique<Testing::KeyedPeer>(network));
        EXPECT_TRUE(peers.back()->JoinHost(host, kHostPort, name));
        return *peers.back();
    }

    /// Advances every system by seconds in frames of dt.
    void Step(float seconds, float dt = 0.05f)
    {
        for (float t = 0.0f; t < seconds - 1e-4f; t += dt) {
            for (auto& system : systems) {
                system->Update(dt);
            }
        }
    }

    /// The socket of a system's peer at address (a host's client), or of a port.
    Testing::InMemoryTransport* SocketOf(const NetAddress& address) { return network.At(address.port); }

    static std::vector<uint8_t> Name(const std::string& name)
    {
        std::vector<uint8_t> payload;
        WriteString(payload, name);
        return payload;
    }

    /// The peer of system at address, or null.
    static const NetworkPeer* PeerAt(const NetworkSystem& system, const NetAddress& address)
    {
        for (const NetworkPeer& peer : system.GetPeers()) {
            if (peer.address == address) {
                return &peer;
            }
        }
        return nullptr;
    }

    Testing::InMemoryNetwork network;
    std::vector<std::unique_ptr<NetworkSystem>> systems;
    std::vector<std::unique_ptr<Testing::KeyedPeer>> peers;
};

} // namespace Orvek::Networking
