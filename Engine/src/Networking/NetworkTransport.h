#pragma once

#include <cstdint>

namespace Orvek::Networking {

/// An IPv4 endpoint: the address in network byte order (as the socket address holds it), the port in host order.
struct NetAddress {
    uint32_t address = 0;
    uint16_t port = 0;

    friend bool operator==(const NetAddress&, const NetAddress&) = default;
};

/// Carries the session's datagrams; polled once per frame on the main thread, never blocking.
class INetworkTransport {
public:
    virtual ~INetworkTransport() = default;

    /// Opens on port (0: a free port); closes an open transport first. True when open afterwards.
    virtual bool Bind(uint16_t port) = 0;
    /// Sends one datagram; true when it was taken.
    virtual bool SendTo(const NetAddress& to, const uint8_t* data, int32_t length) = 0;
    /// One waiting datagram's length (from then holds its sender), 0 when none waits, -1 on a closed transport,
    /// an error or a datagram longer than capacity (which is lost).
    virtual int32_t ReceiveFrom(NetAddress& from, uint8_t* buffer, int32_t capacity) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    /// The bound port (the one chosen after binding 0); 0 while closed.
    virtual uint16_t GetPort() const = 0;
};

} // namespace Orvek::Networking
