#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "ECS/Entity.h"
#include "Math/Quaternion.h"
#include "Math/Vector3.h"
#include "Networking/AnnouncementQueue.h"
#include "Networking/DestroyedIds.h"
#include "Networking/NetworkEntityControl.h"
#include "Networking/NetworkRole.h"
#include "Networking/NetworkSerializer.h"

namespace Orvek::ECS {
class World;
}

namespace Orvek::Networking {

/// One received transform of a remote entity, with the clock at its arrival.
struct BufferedSnapshot {
    Math::Vector3 position;
    Math::Quaternion rotation;
    Math::Vector3 scale{1.0f, 1.0f, 1.0f};
    float receiveTime = 0.0f;
};

/// The last four snapshots of a remote entity, oldest first from writeIndex - count.
struct SnapshotBuffer {
    std::array<BufferedSnapshot, 4> entries{};
    uint8_t writeIndex = 0; ///< slot of the next entry
    uint8_t count = 0;      ///< 0 to 4
    ECS::Entity entity = ECS::kNullEntity;

    const BufferedSnapshot& Newest() const { return entries[(writeIndex + 3) % 4]; }
};

/// Where replication's messages go, and who sends them: the session knows its players, its role and its own id.
class IReplicationSender {
public:
    virtual ~IReplicationSender() = default;

    /// The session's role now.
    virtual NetworkRole GetRole() const = 0;
    /// The local player's id now (a joining client's is 255).
    virtual uint8_t GetLocalPlayerId() const = 0;

    /// Sends to the connected peer of player (a client's host is player 0); nothing without one.
    virtual void SendToPlayer(uint8_t player, NetMessageType type, const uint8_t* payload, std::size_t size) = 0;
    /// Sends to every connected peer.
    virtual void SendToAll(NetMessageType type, const uint8_t* payload, std::size_t size) = 0;
    /// Sends reliably to the host; nothing but on a client.
    virtual void SendReliableToHost(NetMessageType type, const uint8_t* payload, std::size_t size) = 0;
    /// Sends reliably to the connected peer of player; false when there is none.
    virtual bool SendReliableToPlayer(uint8_t player, NetMessageType type, const uint8_t* payload,
                                      std::size_t size) = 0;
    /// The reliable messages to player that wait for their acknowledgement.
    virtual std::size_t PendingReliableTo(uint8_t player) const = 0;
    virtual bool HasConnectedPeer() const = 0;
};

/// Replicated entities: network ids, spawns and destroys from the host, transform snapshots from each entity's
/// owner, interpolation of the others' entities, and ownership moves. The session checks who may send what
/// before a message reaches it; what it holds of a message is what the World can take.
///
/// Under loss every side still comes to the owner's state: spawns and destroys go reliably, a few at a time per
/// player, and snapshots carry the whole transform of each entity about once a second besides what changed, so
/// a receiver that missed an entity's last move catches up while it rests. Times are seconds of the session clock.
/// Its role and local player are the session's at each call.
class EntityReplication final : public INetworkEntityControl {
public:
    explicit EntityReplication(IReplicationSender& sender) : m_Sender(sender) {}

    /// The running game's World (not owned). Another World's entities are not the last one's.
    void SetWorld(ECS::World* world)
    {
        if (world != m_World) {
            m_RemoteMade.clear();
        }
        m_World = world;
    }

    // What game code drives (INetworkEntityControl).
    uint32_t Register(ECS::Entity entity, uint8_t owner) override;
    void Unregister(uint32_t networkId) override;
    void RequestOwnership(uint32_t networkId) override;

    /// Sends the changed transforms of the locally owned entities that are due, one tick of syncRate seconds at
    /// clock, and the whole transform of those last sent whole a second ago.
    void SendSnapshots(float syncRate, uint32_t snapshotNumber, float clock);
    /// Moves every remote entity to where its snapshots put it at renderTime.
    void Interpolate(float renderTime);
    /// A host's new client: every registered entity with an identity is to be spawned at its player.
    void AddPlayer(uint8_t player);
    /// A host's client left: what it was still to be told is dropped.
    void RemovePlayer(uint8_t player) { m_Players.erase(player); }
    /// Hands the players' spawns and destroys that are due to the reliable channel; every frame.
    void SendAnnouncements(float clock);
    /// A host's ownership request from requester, already let through the session's rate.
    void HandleOwnershipRequest(uint8_t requester, const uint8_t* payload, uint32_t size);

    // A client's messages from its host, received at clock.
    void HandleSpawn(const uint8_t* payload, uint32_t size, float clock);
    void HandleDestroy(const uint8_t* payload, uint32_t size, float clock);
    void HandleOwnershipGranted(const uint8_t* payload, uint32_t size);
    void HandleOwnershipRevoked(const uint8_t* payload, uint32_t size);
    /// Snapshots from player sender, received at clock: only those of the entities sender owns are kept.
    void HandleSnapshot(uint8_t sender, const uint8_t* payload, uint32_t size, float clock);

    /// Forgets every id and every entity remote peers made: the World's entities were replaced. The players stay.
    void Clear();
    /// Forgets the session: its ids, players and destroyed ids. The entities remote peers made stay in the World,
    /// and a later session's spawn of one of their ids takes that entity again.
    void EndSession();
    /// The entity of a network id, or kNullEntity.
    ECS::Entity Find(uint32_t networkId) const;
    /// The network id of an entity, or 0.
    uint32_t GetNetworkId(ECS::Entity entity) const;
    /// The snapshots buffered for a network id, or null.
    const SnapshotBuffer* FindSnapshotBuffer(uint32_t networkId) const;
    std::size_t GetCount() const { return m_NetworkEntities.size(); }
    /// The spawns and destroys a host's player is still to be handed; 0 for no player.
    std::size_t GetAnnouncementsWaiting(uint8_t player) const
    {
        const auto found = m_Players.find(player);
        return found != m_Players.end() ? found->second.Size() : 0;
    }

    /// Entities remote peers may have made in one World, over all its sessions: no host, and no run of hosts,
    /// grows a client's World without bound.
    static constexpr std::size_t kMaxRemoteEntities = 4096;
    /// How often each locally owned entity's whole transform goes out, changed or not.
    static constexpr float kRefreshSeconds = 1.0f;

private:
    void BuildSpawn(uint32_t networkId, ECS::Entity entity, uint8_t owner);
    /// Hands one announcement to player's reliable channel; false when the player is gone.
    bool Announce(uint8_t player, const Announcement& announcement);
    /// The World's entity that an earlier session's spawn of networkId made, or kNullEntity.
    ECS::Entity EarlierRemoteEntity(uint32_t networkId);
    /// Whether the World has room for one more entity made by a remote peer.
    bool RoomForRemoteEntity();
    void Forget(uint32_t networkId);
    /// Forgets the ids, their buffers and their last whole sendings.
    void ForgetIds();
    /// Drops the ids whose entities lost their transform (destroyed, mostly).
    void SweepLostEntities();

    IReplicationSender& m_Sender;
    ECS::World* m_World = nullptr;
    uint32_t m_NextNetworkId = 1;
    std::unordered_map<uint32_t, ECS::Entity> m_NetworkEntities;
    std::unordered_map<ECS::Entity, uint32_t> m_EntityNetworkIds;
    std::unordered_map<uint32_t, SnapshotBuffer> m_SnapshotBuffers;
    /// By network id: the clock at each locally owned entity's last whole snapshot entry.
    std::unordered_map<uint32_t, float> m_LastWholeSent;
    /// By network id: the entities remote spawns made in this World, this session's and earlier ones'.
    std::unordered_map<uint32_t, ECS::Entity> m_RemoteMade;
    /// A host's players, each with what it is still to be told.
    std::map<uint8_t, AnnouncementQueue> m_Players;
    DestroyedIds m_Destroyed; ///< a client's
    uint32_t m_InterpolationCalls = 0;
    bool m_WarnedRemoteEntityCap = false; ///< the cap's warning is given once a session
    std::size_t m_SnapshotResume = 0;     ///< where the next snapshot walk starts: the first entity a cut left out
    std::vector<uint8_t> m_Payload;
};

} // namespace Orvek::Networking
