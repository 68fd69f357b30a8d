#pragma once

#include <cstdint>

#include "ECS/Entity.h"

namespace Orvek::Networking {

/// The session's replicated entities as game code drives them: network ids given and taken back, and ownership
/// asked for. Snapshots, spawns and destroys follow from the session itself.
class INetworkEntityControl {
public:
    virtual ~INetworkEntityControl() = default;

    /// Gives entity a network id owned by owner (the same id again for an entity registered already); a host
    /// announces it to every client. 0 on a client, which takes its ids from the host.
    virtual uint32_t Register(ECS::Entity entity, uint8_t owner) = 0;
    /// Forgets the id (a host tells the clients to destroy theirs); the entity stays in the World.
    virtual void Unregister(uint32_t networkId) = 0;
    /// A client asks the host, reliably, to own the entity; nothing elsewhere.
    virtual void RequestOwnership(uint32_t networkId) = 0;
};

} // namespace Orvek::Networking
