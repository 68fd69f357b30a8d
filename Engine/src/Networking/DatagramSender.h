#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "Networking/NetworkSerializer.h"
#include "Networking/NetworkTransport.h"

namespace Orvek::Networking {

/// What a part of the session needs of it to put a message on the wire: the session writes the header, the
/// sequence and the tag.
class IDatagramSender {
public:
    virtual ~IDatagramSender() = default;

    /// Sends one datagram of type with payload to to; its length, or 0 when the payload does not fit.
    virtual uint32_t SendDatagram(const NetAddress& to, NetMessageType type, const uint8_t* payload,
                                  std::size_t size) = 0;
    /// The sequence the next datagram to to will carry; none for an address without a peer.
    virtual std::optional<uint16_t> NextSequence(const NetAddress& to) const = 0;
};

} // namespace Orvek::Networking
