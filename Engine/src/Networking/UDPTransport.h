#pragma once

#include <string>

#include "Networking/NetworkTransport.h"

namespace Orvek::Networking {

/// One non-blocking IPv4 UDP socket bound to every local interface.
class UDPTransport final : public INetworkTransport {
public:
    UDPTransport() = default;
    ~UDPTransport() override;
    UDPTransport(const UDPTransport&) = delete;
    UDPTransport& operator=(const UDPTransport&) = delete;

    bool Bind(uint16_t port) override;
    bool SendTo(const NetAddress& to, const uint8_t* data, int32_t length) override;
    int32_t ReceiveFrom(NetAddress& from, uint8_t* buffer, int32_t capacity) override;
    void Close() override;
    bool IsOpen() const override { return m_Open; }
    uint16_t GetPort() const override { return m_Port; }

private:
    int m_Socket = -1; ///< the platform's descriptor; -1 while closed
    uint16_t m_Port = 0;
    bool m_Open = false;
    bool m_HoldsLibrary = false; ///< this transport holds one reference on the socket library
};

/// Dotted-decimal IPv4 text in network byte order; 0 for anything else (host names included).
uint32_t ParseIPv4(const std::string& text);

} // namespace Orvek::Networking
