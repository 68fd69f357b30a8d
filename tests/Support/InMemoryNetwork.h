#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "Networking/NetworkTransport.h"

namespace Orvek::Testing {

class InMemoryTransport;

/// What a network does to the datagrams sent on it, each chance from 0 to 1: a datagram is lost, else arrives
/// twice in a row, and either way is held back for one to three of the receiver's empty polls (its next frames)
/// while later datagrams pass it.
struct LinkFaults {
    double loss = 0.0;
    double duplicate = 0.0;
    double reorder = 0.0;
    uint32_t seed = 1; ///< the same seed makes the same faults, so a run repeats
};

/// A loopback network inside the process: transports bound on it reach each other by port, all at one address.
/// Nothing leaves the process and nothing is lost unless a test drops it or sets faults.
class InMemoryNetwork {
public:
    static constexpr uint32_t kAddress = 0x0100007F; ///< 127.0.0.1 in network byte order

    /// A transport of this network, for a NetworkSystem's factory. The network must outlive it.
    std::unique_ptr<Networking::INetworkTransport> MakeTransport();
    /// The open transport bound at port, or null.
    InMemoryTransport* At(uint16_t port) const;
    /// From now on every datagram a transport sends meets faults (none by default).
    void SetFaults(const LinkFaults& faults);

private:
    friend class InMemoryTransport;
    /// True with chance.
    bool Draw(double chance);
    /// Carries a sent datagram to target through the faults.
    void Carry(InMemoryTransport& target, const Networking::NetAddress& from, const uint8_t* data, int32_t length);

    std::vector<InMemoryTransport*> m_Transports;
    uint16_t m_NextPort = 40000;
    LinkFaults m_Faults;
    std::mt19937 m_Random{1};
};

/// A transport whose inbound datagrams wait in a fixed ring of 1,400-byte slots; a longer datagram is lost at
/// the receive as the socket loses it. Tests may put in datagrams from any address.
class InMemoryTransport final : public Networking::INetworkTransport {
public:
    static constexpr int32_t kSlotBytes = 1400;
    static constexpr std::size_t kSlots = 512;

    explicit InMemoryTransport(InMemoryNetwork& network);
    ~InMemoryTransport() override;

    bool Bind(uint16_t port) override;
    bool SendTo(const Networking::NetAddress& to, const uint8_t* data, int32_t length) override;
    int32_t ReceiveFrom(Networking::NetAddress& from, uint8_t* buffer, int32_t capacity) override;
    void Close() override;
    bool IsOpen() const override { return m_Open; }
    uint16_t GetPort() const override { return m_Port; }

    /// Queues a datagram as if from; false when the ring is full.
    bool Deliver(const Networking::NetAddress& from, const uint8_t* data, int32_t length);
    /// Holds a datagram as if from back for polls empty polls, then queues it; datagrams held together stay in
    /// their order.
    void DeliverLate(const Networking::NetAddress& from, const uint8_t* data, int32_t length, int polls);
    /// While set, everything this transport sends is lost.
    void SetSendsLost(bool lost) { m_SendsLost = lost; }
    /// Drops every waiting datagram, held ones too.
    void DropWaiting()
    {
        m_Head = m_Count = 0;
        m_Late.clear();
    }
    std::size_t Waiting() const { return m_Count; }
    /// A copy of the index-th waiting datagram (0: the next to be received) and its sender, left waiting; an
    /// empty vector when there is none.
    std::vector<uint8_t> CopyWaiting(std::size_t index, Networking::NetAddress* from = nullptr) const;
    Networking::NetAddress Address() const { return {InMemoryNetwork::kAddress, m_Port}; }

private:
    struct Slot {
        Networking::NetAddress from;
        int32_t length = 0; ///< the sent length, which may exceed the slot
        std::array<uint8_t, kSlotBytes> bytes;
    };

    struct LateDatagram {
        Networking::NetAddress from;
        std::vector<uint8_t> bytes;
        int polls = 0; ///< empty polls left before it is queued
    };

    InMemoryNetwork& m_Network;
    std::unique_ptr<std::array<Slot, kSlots>> m_Ring;
    std::vector<LateDatagram> m_Late; ///< in the order they were sent
    std::size_t m_Head = 0;
    std::size_t m_Count = 0;
    uint16_t m_Port = 0;
    bool m_Open = false;
    bool m_SendsLost = false;
};

} // namespace Orvek::Testing
