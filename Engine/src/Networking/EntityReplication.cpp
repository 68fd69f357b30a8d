/*
 * Keeps a World's networked entities in step between a host and its players. Register hands out
 * ids and, on a host, queues spawns for each player; SendAnnouncements drains those queues into
 * reliable messages, which HandleSpawn and HandleDestroy apply at the other end. Transforms travel
 * apart from that: SendSnapshots writes the locally owned entities, HandleSnapshot buffers what
 * arrives, and Interpolate moves the entities through the buffered samples. m_NetworkEntities and
 * m_EntityNetworkIds are the two directions of one mapping and have to change together. The
 * ownership handlers set the identity fields that decide whose snapshots are sent and accepted.
 */
#include "Networking/EntityReplication.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "Math/Finite.h"

namespace Orvek::Networking {

namespace {

using ECS::Entity;
using ECS::NetworkIdentityComponent;
using ECS::NetworkTransformComponent;
using ECS::TransformComponent;
using Math::Quaternion;
using Math::Vector3;

// Bounds the loop in HandleSnapshot, whose count comes from the message itself.
constexpr uint32_t kMaxSnapshotEntries = 256;
// Four bytes of network id, the field mask at offset 4, and four more that fit the 32-bit snapshot
// number.
constexpr uint32_t kSnapshotEntryHeaderSize = 9;
// The square of 5 units, so that no square root is needed.
constexpr float kTeleportDistanceSquared = 25.0f;
// At 60 calls a second the sweep runs about every 1.7 seconds.
constexpr uint32_t kSweepEveryCalls = 100;
// Velocity is not part of it, so a whole entry takes 9 + 12 + 16 + 12 = 49 bytes.
constexpr uint8_t kWholeTransform = kSnapshotPosition | kSnapshotRotation | kSnapshotScale;
/// Largest magnitude of a spawned position or scale component: beyond it squared lengths and bounds overflow.
constexpr float kMaxSpawnMagnitude = 1.0e6f;
/// A rotation is a unit quaternion; a little slack for what the sender's normalising left over.
constexpr float kMaxRotationComponent = 2.0f;

/// The id after id, skipping 0, which means none.
uint32_t NextId(uint32_t id) { return id == 0xFFFFFFFFu ? 1u : id + 1u; }

/// Bytes the fields of mask take after an entry's 9-byte head.
uint32_t FieldBytes(uint8_t mask)
{
    // Vectors are three 4-byte floats and the rotation four: position with rotation gives 12 + 16
    // = 28.
    return ((mask & kSnapshotPosition) != 0 ? 12u : 0u) + ((mask & kSnapshotRotation) != 0 ? 16u : 0u) +
           ((mask & kSnapshotScale) != 0 ? 12u : 0u) + ((mask & kSnapshotVelocity) != 0 ? 12u : 0u);
}

// Compares axis by axis, not by distance: a diagonal change within the tolerance on each axis does
// not count.
bool Differs(const Vector3& a, const Vector3& b, float tolerance)
{
    return std::fabs(a.x - b.x) > tolerance || std::fabs(a.y - b.y) > tolerance || std::fabs(a.z - b.z) > tolerance;
}

/// Which fields of the transform changed since they were last sent.
uint8_t ChangedFields(const TransformComponent& transform, const NetworkTransformComponent& synced)
{
    uint8_t mask = 0;
    const Vector3 moved = transform.position - synced.lastSyncedPosition;
    // Measured from the last recorded pose and not from the last check, so slow drift adds up:
    // with nothing else sent, steps of 0.0004 along one axis pass the limit on the third, at
    // 0.0012.
    if (moved.x * moved.x + moved.y * moved.y + moved.z * moved.z > 0.001f * 0.001f) {
        mask |= kSnapshotPosition;
    }
    const Quaternion& r = transform.rotation;
    const Quaternion& s = synced.lastSyncedRotation;
    // A quaternion whose signs all flip counts as changed although it is the same rotation; that
    // costs an entry and nothing more.
    if (std::fabs(r.x - s.x) > 1e-4f || std::fabs(r.y - s.y) > 1e-4f || std::fabs(r.z - s.z) > 1e-4f ||
        std::fabs(r.w - s.w) > 1e-4f) {
        mask |= kSnapshotRotation;
    }
    if (Differs(transform.scale, synced.lastSyncedScale, 0.001f)) {
        mask |= kSnapshotScale;
    }
    return mask;
}

bool Within(const Vector3& v, float limit)
{
    // A NaN fails each comparison, so it is never within the limit.
    return std::fabs(v.x) <= limit && std::fabs(v.y) <= limit && std::fabs(v.z) <= limit;
}

/// A transform the World can hold: finite, and no value so large that what is computed from it overflows.
bool UsableSpawnTransform(const EntitySpawnMessage& spawn)
{
    const Quaternion& r = spawn.rotation;
    return Math::IsFinite(spawn.position) && Math::IsFinite(spawn.rotation) && Math::IsFinite(spawn.scale) &&
           Within(spawn.position, kMaxSpawnMagnitude) && Within(spawn.scale, kMaxSpawnMagnitude) &&
           std::fabs(r.x) <= kMaxRotationComponent && std::fabs(r.y) <= kMaxRotationComponent &&
           std::fabs(r.z) <= kMaxRotationComponent && std::fabs(r.w) <= kMaxRotationComponent;
}

} // namespace

uint32_t EntityReplication::Register(Entity entity, uint8_t owner)
{
    // Registering twice returns the first id, ignores the new owner and announces nothing. The
    // lookup comes ahead of the role check, so a client still gets the id of an entity the host
    // spawned here.
    if (const auto found = m_EntityNetworkIds.find(entity); found != m_EntityNetworkIds.end()) {
        return found->second;
    }
    const NetworkRole role = m_Sender.GetRole();
    // A client's own ids would collide with the host's, whose later spawn of that id it would then ignore.
    if (role == NetworkRole::Client) {
        ORVEK_LOG_WARN(NET, "NetworkSystem: Only the host assigns network ids, entity %llu not registered",
                       static_cast<unsigned long long>(entity));
        return 0;
    }
    const uint32_t id = m_NextNetworkId;
    m_NextNetworkId = NextId(id);
    m_NetworkEntities[id] = entity;
    m_EntityNetworkIds[entity] = id;
    // The identity is filled in only if the entity already has one; otherwise the owner travels in
    // the announcement.
    if (m_World != nullptr) {
        if (auto* identity = m_World->GetComponent<NetworkIdentityComponent>(entity)) {
            identity->networkId = id;
            identity->ownerId = owner;
            identity->isLocallyOwned = owner == m_Sender.GetLocalPlayerId();
        }
    }
    if (role == NetworkRole::Host) {
        for (auto& [player, announcements] : m_Players) {
            announcements.Spawn(id, owner);
        }
    }
    ORVEK_LOG_INFO(NET, "NetworkSystem: Registered entity %llu as NetworkId %u (owner %u)",
                   static_cast<unsigned long long>(entity), id, static_cast<unsigned>(owner));
    return id;
}

void EntityReplication::Unregister(uint32_t networkId)
{
    if (!m_NetworkEntities.contains(networkId)) {
        return;
    }
    // Drops the bookkeeping only: the entity itself stays in the World, and removing it is up to
    // the caller.
    Forget(networkId);
    if (m_Sender.GetRole() == NetworkRole::Host) {
        for (auto& [player, announcements] : m_Players) {
            announcements.Destroy(networkId);
        }
    }
    ORVEK_LOG_INFO(NET, "NetworkSystem: Unregistered NetworkId %u", networkId);
}

void EntityReplication::RequestOwnership(uint32_t networkId)
{
    // Nothing changes locally yet; the identity is updated when HandleOwnershipGranted gets the
    // answer.
    uint8_t payload[4];
    Store32(payload, networkId);
    m_Sender.SendReliableToHost(NetMessageType::OwnershipRequest, payload, sizeof(payload));
}

// Leaves the message in m_Payload, which SendSnapshots uses too, so it must be sent before either
// runs again. Without a transform the message keeps its default pose.
void EntityReplication::BuildSpawn(uint32_t networkId, Entity entity, uint8_t owner)
{
    EntitySpawnMessage spawn;
    spawn.networkId = networkId;
    spawn.ownerId = owner;
    if (m_World != nullptr) {
        if (const auto* transform = m_World->GetComponent<TransformComponent>(entity)) {
            spawn.position = transform->position;
            spawn.rotation = transform->rotation;
            spawn.scale = transform->scale;
        }
    }
    m_Payload.clear();
    WriteEntitySpawn(m_Payload, spawn);
}

void EntityReplication::AddPlayer(uint8_t player)
{
    // A player number that comes back gets an empty queue and a fresh budget, so nothing meant for
    // its last holder is sent to it.
    AnnouncementQueue& announcements = m_Players[player] = AnnouncementQueue{};
    if (m_World == nullptr) {
        return;
    }
    // Oldest first: the order the other players heard of them in.
    std::vector<std::pair<uint32_t, uint8_t>> spawns;
    for (const auto& [id, entity] : m_NetworkEntities) {
        if (const auto* identity = m_World->GetComponent<NetworkIdentityComponent>(entity)) {
            spawns.emplace_back(id, identity->ownerId);
        }
    }
    // Pairs compare by id first and ids count upward, so this is the order of registration as long
    // as the counter has not wrapped.
    std::sort(spawns.begin(), spawns.end());
    for (const auto& [id, owner] : spawns) {
        announcements.Spawn(id, owner);
    }
}

void EntityReplication::SendAnnouncements(float clock)
{
    for (auto it = m_Players.begin(); it != m_Players.end();) {
        const uint8_t player = it->first;
        AnnouncementQueue& announcements = it->second;
        bool gone = false;
        Announcement next;
        // PendingReliableTo is asked again on each turn, so that what this loop has just sent can
        // count toward the limit in flight.
        while (!gone && !announcements.Empty() &&
               announcements.TakeNext(m_Sender.PendingReliableTo(player), clock, next)) {
            gone = !Announce(player, next);
        }
        // A failed send drops the player's whole queue along with the announcement already taken
        // from it; AddPlayer is what starts a new one. Erasing returns the next iterator, so the
        // walk goes on.
        it = gone ? m_Players.erase(it) : std::next(it);
    }
}

bool EntityReplication::Announce(uint8_t player, const Announcement& announcement)
{
    // The id is not looked up here, because Unregister forgot it before queueing the destroy.
    if (announcement.kind == Announcement::Kind::Destroy) {
        uint8_t payload[4];
        Store32(payload, announcement.networkId);
        return m_Sender.SendReliableToPlayer(player, NetMessageType::EntityDestroy, payload, sizeof(payload));
    }
    // An id forgot since without a destroy (the World was replaced) has nothing to spawn.
    const auto found = m_NetworkEntities.find(announcement.networkId);
    if (found == m_NetworkEntities.end()) {
        // True although nothing was sent: false would make SendAnnouncements drop the player.
        return true;
    }
    // As the entity is now: its owner may have changed while the spawn waited.
    uint8_t owner = announcement.owner;
    if (m_World != nullptr) {
        if (const auto* identity = m_World->GetComponent<NetworkIdentityComponent>(found->second)) {
            owner = identity->ownerId;
        }
    }
    BuildSpawn(announcement.networkId, found->second, owner);
    return m_Sender.SendReliableToPlayer(player, NetMessageType::EntitySpawn, m_Payload.data(), m_Payload.size());
}

void EntityReplication::HandleSpawn(const uint8_t* payload, uint32_t size, float clock)
{
    if (m_World == nullptr) {
        return;
    }
    uint32_t cursor = 0;
    const EntitySpawnMessage spawn = ReadEntitySpawn(payload, cursor, size);
    // 0 names no entity. A spawn is sent until acknowledged, so one comes again, or after its destroy.
    if (spawn.networkId == 0 || m_NetworkEntities.contains(spawn.networkId) ||
        m_Destroyed.Contains(spawn.networkId, clock)) {
        return;
    }
    // Checked before anything is created, so a refused spawn leaves no entity and no id behind,
    // and HandleSnapshot then ignores that id.
    if (!UsableSpawnTransform(spawn)) {
        ORVEK_LOG_WARN(NET,
                       "NetworkSystem: Refused remote entity NetworkId=%u: its transform is not finite or out of "
                       "range",
                       spawn.networkId);
        return;
    }
    // A rejoin takes the entity its last session made of this id: the World holds each id once.
    Entity entity = EarlierRemoteEntity(spawn.networkId);
    // Only a new entity is held against the cap; one that is taken over is already counted in
    // m_RemoteMade.
    if (entity == ECS::kNullEntity) {
        if (!RoomForRemoteEntity()) {
            // Warns once until ForgetIds resets the flag, since a host over the cap would
            // otherwise fill the log with each spawn.
            if (!m_WarnedRemoteEntityCap) {
                m_WarnedRemoteEntityCap = true;
                ORVEK_LOG_WARN(NET, "NetworkSystem: Remote entity cap (%zu) reached, dropping further spawns",
                               kMaxRemoteEntities);
            }
            return;
        }
        entity = m_World->CreateEntity();
        m_RemoteMade[spawn.networkId] = entity;
    }
    m_World->AddComponent(entity, ECS::NameComponent{"NetworkEntity_" + std::to_string(spawn.networkId)});
    TransformComponent transform;
    transform.position = spawn.position;
    transform.rotation = spawn.rotation;
    transform.scale = spawn.scale;
    transform.visible = true;
    // The first placement is not a movement, so it is flagged in the same way as a long jump in
    // Interpolate.
    transform.teleported = true;
    m_World->AddComponent(entity, transform);
    NetworkIdentityComponent identity;
    identity.networkId = spawn.networkId;
    identity.ownerId = spawn.ownerId;
    identity.isLocallyOwned = spawn.ownerId == m_Sender.GetLocalPlayerId();
    m_World->AddComponent(entity, identity);
    NetworkTransformComponent synced;
    // Starts from the pose the spawn carried, so that if this side owns the entity, now or later,
    // ChangedFields compares against a pose the sender already knows.
    synced.lastSyncedPosition = spawn.position;
    synced.lastSyncedRotation = spawn.rotation;
    synced.lastSyncedScale = spawn.scale;
    m_World->AddComponent(entity, synced);
    m_NetworkEntities[spawn.networkId] = entity;
    m_EntityNetworkIds[entity] = spawn.networkId;
    // Keeps the local counter past each id seen, so that an id assigned here later does not repeat
    // it: a spawn of 41 moves the counter to 42, and 0xFFFFFFFF moves it to 1.
    if (spawn.networkId >= m_NextNetworkId) {
        m_NextNetworkId = NextId(spawn.networkId);
    }
    ORVEK_LOG_INFO(NET, "NetworkSystem: Spawned remote entity NetworkId=%u owner=%u", spawn.networkId,
                   static_cast<unsigned>(spawn.ownerId));
}

void EntityReplication::HandleDestroy(const uint8_t* payload, uint32_t size, float clock)
{
    uint32_t cursor = 0;
    const uint32_t id = ReadU32(payload, cursor, size);
    // Also for an id not spawned here yet: its spawn may still be on the way.
    m_Destroyed.Add(id, clock);
    const auto found = m_NetworkEntities.find(id);
    Entity entity = ECS::kNullEntity;
    if (found != m_NetworkEntities.end()) {
        // Copied before Forget, which erases the map entry that found points to.
        entity = found->second;
        Forget(id);
    } else if (m_World != nullptr) {
        // Not spawned in this session, but kept from the last one: a rejoin must not show it.
        entity = EarlierRemoteEntity(id);
    }
    if (entity == ECS::kNullEntity) {
        return;
    }
    // Frees the entity's place under the cap and keeps a later EarlierRemoteEntity from finding
    // it. For an entity that was not made here this does nothing.
    m_RemoteMade.erase(id);
    if (m_World != nullptr) {
        m_World->DestroyEntity(entity);
    }
    ORVEK_LOG_INFO(NET, "NetworkSystem: Destroyed remote entity NetworkId=%u", id);
}

void EntityReplication::SendSnapshots(float syncRate, uint32_t snapshotNumber, float clock)
{
    if (m_World == nullptr || !m_Sender.HasConnectedPeer()) {
        return;
    }
    // A copy: nothing here adds identities, but a World walk must not hold the pool's own list.
    const std::vector<Entity> entities = m_World->GetEntitiesWith<NetworkIdentityComponent>();
    m_Payload.clear();
    // Holds the place of the entry count, which is known only after the walk and is written over
    // these two bytes at the end.
    WriteU16(m_Payload, 0);
    uint16_t count = 0;
    // The walk starts where the last one was cut: else the entities early in the list would fill every payload
    // and those after the cut would never be sent.
    const std::size_t total = entities.size();
    // The list may have shrunk since the last cut, in which case the walk starts over at 0. With 5
    // entities and a resume index of 3 the order is 3, 4, 0, 1, 2.
    const std::size_t start = m_SnapshotResume < total ? m_SnapshotResume : 0;
    m_SnapshotResume = 0;
    for (std::size_t step = 0; step < total; ++step) {
        const std::size_t index = (start + step) % total;
        // Tested before an entry is written, so a payload can pass the soft limit by one entry. It
        // also comes before the timer is touched, so the entity where the walk stops is still due
        // next time.
        if (m_Payload.size() > kSnapshotPayloadSoftLimit) {
            m_SnapshotResume = index; // the rest wait for the next tick, their timers untouched
            break;
        }
        const Entity entity = entities[index];
        auto* identity = m_World->GetComponent<NetworkIdentityComponent>(entity);
        // Only the owner's side sends an entity; HandleSnapshot drops entries from anyone else.
        if (identity == nullptr || !identity->syncTransform || !identity->isLocallyOwned) {
            continue;
        }
        // syncRate is added as the time between two calls. With 0.05 and an interval of 0.12 the
        // entity is due on the third call, at 0.15, and the extra 0.03 is dropped by the reset to
        // 0.
        identity->syncTimer += syncRate;
        if (identity->syncTimer < identity->syncInterval) {
            continue;
        }
        // Reset before the checks below, so an entity with nothing to send also waits a full
        // interval before it is compared again.
        identity->syncTimer = 0.0f;
        const auto* transform = m_World->GetComponent<TransformComponent>(entity);
        if (transform == nullptr) {
            continue;
        }
        auto* synced = m_World->GetComponent<NetworkTransformComponent>(entity);
        uint8_t mask = synced != nullptr ? ChangedFields(*transform, *synced) : kWholeTransform;
        // What changed goes once and may be lost: the whole transform now and then brings every receiver to it.
        float& lastWhole = m_LastWholeSent.try_emplace(identity->networkId, clock).first->second;
        // An id met for the first time was stored with this very clock, so its first refresh falls
        // due kRefreshSeconds later and not at once.
        if (clock - lastWhole >= kRefreshSeconds) {
            mask = kWholeTransform;
        }
        if (mask == 0) {
            continue;
        }
        // Also taken when all three fields happened to change, which puts the next refresh off by
        // a full period.
        if (mask == kWholeTransform) {
            lastWhole = clock;
        }
        SnapshotEntry entry;
        entry.networkId = identity->networkId;
        entry.fieldMask = mask;
        entry.snapshotNumber = snapshotNumber;
        entry.position = transform->position;
        entry.rotation = transform->rotation;
        entry.scale = transform->scale;
        WriteSnapshotEntry(m_Payload, entry);
        ++count;
        // Recorded when written, without waiting for any acknowledgement; if the datagram is lost,
        // the periodic whole transform makes up for it.
        if (synced != nullptr) {
            synced->lastSyncedPosition = transform->position;
            synced->lastSyncedRotation = transform->rotation;
            synced->lastSyncedScale = transform->scale;
        }
    }
    // With no entries the payload would be just the count, so nothing is sent.
    if (count == 0) {
        return;
    }
    Store16(m_Payload.data(), count);
    m_Sender.SendToAll(NetMessageType::EntitySnapshot, m_Payload.data(), m_Payload.size());
}

void EntityReplication::HandleSnapshot(uint8_t sender, const uint8_t* payload, uint32_t size, float clock)
{
    if (m_World == nullptr) {
        return;
    }
    uint32_t cursor = 0;
    const uint16_t count = ReadU16(payload, cursor, size);
    if (count > kMaxSnapshotEntries) {
        ORVEK_LOG_WARN(NET, "NetworkSystem: Entity snapshot count %u exceeds cap (256), dropping",
                       static_cast<unsigned>(count));
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Both lengths are checked before the entry is read. The subtraction is unsigned, so
        // cursor must not be past size; the second one below cannot wrap because this test has
        // passed. A cut-off entry ends the message, but the entries before it stay applied.
        if (size - cursor < kSnapshotEntryHeaderSize) {
            return;
        }
        const uint8_t mask = payload[cursor + 4]; // after the network id
        // A mask of position and rotation needs 28 bytes after the 9-byte head, 37 in all.
        if (size - cursor - kSnapshotEntryHeaderSize < FieldBytes(mask)) {
            return;
        }
        const SnapshotEntry entry = ReadSnapshotEntry(payload, cursor, size);
        // The cursor is already past this entry, so a bad one can be skipped and the next still
        // read.
        if (!Math::IsFinite(entry.position) || !Math::IsFinite(entry.rotation) || !Math::IsFinite(entry.scale) ||
            !Math::IsFinite(entry.velocity)) {
            continue;
        }
        const auto found = m_NetworkEntities.find(entry.networkId);
        if (found == m_NetworkEntities.end()) {
            continue;
        }
        const Entity entity = found->second;
        const auto* identity = m_World->GetComponent<NetworkIdentityComponent>(entity);
        // A snapshot must not overwrite an entity this side moves itself, and entries still under
        // way from a former owner are dropped once ownerId has changed.
        if (identity == nullptr || identity->isLocallyOwned || identity->ownerId != sender) {
            continue;
        }
        SnapshotBuffer& buffer = m_SnapshotBuffers[entry.networkId];
        // Interpolate reaches the entity through the buffer, without looking the id up again.
        buffer.entity = entity;
        // What the entry leaves out stays as it was.
        BufferedSnapshot sample;
        if (buffer.count > 0) {
            // The newest sample is preferred to the transform, which Interpolate may have left at
            // an older, blended pose. Each stored sample is therefore a full pose even when the
            // entry held just one field.
            sample = buffer.Newest();
        } else if (const auto* transform = m_World->GetComponent<TransformComponent>(entity)) {
            sample = {transform->position, transform->rotation, transform->scale, 0.0f};
        }
        if ((mask & kSnapshotPosition) != 0) {
            sample.position = entry.position;
        }
        if ((mask & kSnapshotRotation) != 0) {
            sample.rotation = entry.rotation;
        }
        if ((mask & kSnapshotScale) != 0) {
            sample.scale = entry.scale;
        }
        // Stamped with the local clock on arrival, so the renderTime given to Interpolate has to
        // be on that same clock.
        sample.receiveTime = clock;
        buffer.entries[buffer.writeIndex] = sample;
        // The buffer is a ring of four: writeIndex is the next slot to fill, and once count has
        // reached 4 that slot holds the oldest sample.
        buffer.writeIndex = static_cast<uint8_t>((buffer.writeIndex + 1) % 4);
        buffer.count = static_cast<uint8_t>(std::min(buffer.count + 1, 4));
        if (auto* synced = m_World->GetComponent<NetworkTransformComponent>(entity)) {
            synced->velocity = entry.velocity;
        }
    }
}

void EntityReplication::Interpolate(float renderTime)
{
    if (m_World == nullptr) {
        return;
    }
    // Runs before the walk below because it erases from m_SnapshotBuffers, which must not happen
    // while that loop goes through it.
    if (++m_InterpolationCalls % kSweepEveryCalls == 0) {
        SweepLostEntities();
    }
    // Every remote entity that can move has a buffer, so the buffers are the walk; entities without one are
    // skipped either way.
    for (const auto& [id, buffer] : m_SnapshotBuffers) {
        if (buffer.count == 0) {
            continue;
        }
        const auto* identity = m_World->GetComponent<NetworkIdentityComponent>(buffer.entity);
        if (identity == nullptr || identity->isLocallyOwned) {
            continue;
        }
        auto* transform = m_World->GetComponent<TransformComponent>(buffer.entity);
        if (transform == nullptr) {
            continue;
        }
        // One entry, or a render time outside every pair: the newest entry as it is. An entity that moved once
        // and rested sends a single snapshot, which must still show.
        const BufferedSnapshot* from = &buffer.Newest();
        const BufferedSnapshot* to = from;
        float t = 1.0f;
        for (uint32_t i = 0; i + 1 < buffer.count; ++i) {
            // Step i counts from the oldest sample. With writeIndex 1 and count 4 the slots are 1,
            // 2, 3, 0; with writeIndex 2 and count 2 they are 0, 1. Adding 4 keeps the difference
            // from falling below zero.
            const BufferedSnapshot& a = buffer.entries[(buffer.writeIndex + 4 - buffer.count + i) % 4];
            const BufferedSnapshot& b = buffer.entries[(buffer.writeIndex + 4 - buffer.count + i + 1) % 4];
            if (a.receiveTime <= renderTime && renderTime <= b.receiveTime) {
                from = &a;
                to = &b;
                const float span = b.receiveTime - a.receiveTime;
                // Samples received at 1.00 and 1.10 with a render time of 1.05 give t = 0.5. Two
                // that arrived almost together would divide by nearly zero, so the earlier one is
                // used.
                t = span > 1e-4f ? (renderTime - a.receiveTime) / span : 0.0f;
                break;
            }
        }
        // Measured between the two samples and not from the present transform, so the result does
        // not depend on how often this is called. A step of (3, 4, 0) gives exactly 25 and is not
        // yet a teleport.
        const Vector3 jump = to->position - from->position;
        if (jump.x * jump.x + jump.y * jump.y + jump.z * jump.z > kTeleportDistanceSquared) {
            transform->teleported = true;
        }
        transform->position = from->position + jump * t;
        transform->rotation = Math::Slerp(from->rotation, to->rotation, t);
        transform->scale = from->scale + (to->scale - from->scale) * t;
    }
}

void EntityReplication::HandleOwnershipRequest(uint8_t requester, const uint8_t* payload, uint32_t size)
{
    uint32_t cursor = 0;
    const uint32_t id = ReadU32(payload, cursor, size);
    const auto found = m_NetworkEntities.find(id);
    if (found == m_NetworkEntities.end() || m_World == nullptr) {
        return;
    }
    auto* identity = m_World->GetComponent<NetworkIdentityComponent>(found->second);
    if (identity == nullptr) {
        return;
    }
    // Kept before the identity is overwritten, since the revocation below goes to this player.
    const uint8_t previous = identity->ownerId;
    identity->ownerId = requester;
    identity->isLocallyOwned = requester == m_Sender.GetLocalPlayerId();
    uint8_t granted[5];
    Store32(granted, id);
    granted[4] = requester;
    m_Sender.SendToPlayer(requester, NetMessageType::OwnershipGranted, granted, sizeof(granted));
    // A repeated request from the present owner is granted again but revokes nothing, and 255 is
    // treated as no player to tell. The revocation is the first four bytes of the grant, the id
    // alone.
    if (previous != requester && previous != 255) {
        m_Sender.SendToPlayer(previous, NetMessageType::OwnershipRevoked, granted, 4);
    }
}

void EntityReplication::HandleOwnershipGranted(const uint8_t* payload, uint32_t size)
{
    if (m_World == nullptr) {
        return;
    }
    uint32_t cursor = 0;
    const uint32_t id = ReadU32(payload, cursor, size);
    const uint8_t owner = ReadU8(payload, cursor, size);
    const auto found = m_NetworkEntities.find(id);
    if (found == m_NetworkEntities.end()) {
        return;
    }
    if (auto* identity = m_World->GetComponent<NetworkIdentityComponent>(found->second)) {
        // The owner is taken from the message and not assumed to be this player, so the local flag
        // is worked out from it.
        identity->ownerId = owner;
        identity->isLocallyOwned = owner == m_Sender.GetLocalPlayerId();
    }
}

void EntityReplication::HandleOwnershipRevoked(const uint8_t* payload, uint32_t size)
{
    if (m_World == nullptr) {
        return;
    }
    uint32_t cursor = 0;
    const auto found = m_NetworkEntities.find(ReadU32(payload, cursor, size));
    if (found == m_NetworkEntities.end()) {
        return;
    }
    if (auto* identity = m_World->GetComponent<NetworkIdentityComponent>(found->second)) {
        // This flag is what SendSnapshots tests, so clearing it stops this side from sending the
        // entity.
        identity->isLocallyOwned = false;
    }
}

Entity EntityReplication::Find(uint32_t networkId) const
{
    const auto found = m_NetworkEntities.find(networkId);
    return found != m_NetworkEntities.end() ? found->second : ECS::kNullEntity;
}

uint32_t EntityReplication::GetNetworkId(Entity entity) const
{
    const auto found = m_EntityNetworkIds.find(entity);
    // 0 can mean not registered because NextId skips it and HandleSpawn refuses it.
    return found != m_EntityNetworkIds.end() ? found->second : 0;
}

const SnapshotBuffer* EntityReplication::FindSnapshotBuffer(uint32_t networkId) const
{
    const auto found = m_SnapshotBuffers.find(networkId);
    // Points into the map, so it must not be kept across calls that erase buffers, such as
    // Unregister, HandleDestroy or Interpolate with its sweep.
    return found != m_SnapshotBuffers.end() ? &found->second : nullptr;
}

// Needs a World: both callers check m_World first.
Entity EntityReplication::EarlierRemoteEntity(uint32_t networkId)
{
    const auto found = m_RemoteMade.find(networkId);
    if (found == m_RemoteMade.end()) {
        return ECS::kNullEntity;
    }
    // The entity may have been destroyed in the meantime. Its stale entry is dropped, so
    // HandleSpawn makes a new one instead of filling in a dead handle.
    if (!m_World->IsValid(found->second)) {
        m_RemoteMade.erase(found);
        return ECS::kNullEntity;
    }
    return found->second;
}

bool EntityReplication::RoomForRemoteEntity()
{
    // The full walk below is done only when the cap is reached, so a normal spawn does not pay for
    // it.
    if (m_RemoteMade.size() < kMaxRemoteEntities) {
        return true;
    }
    // The game may have destroyed some of them itself.
    std::erase_if(m_RemoteMade, [this](const auto& made) { return !m_World->IsValid(made.second); });
    return m_RemoteMade.size() < kMaxRemoteEntities;
}

void EntityReplication::Forget(uint32_t networkId)
{
    const auto found = m_NetworkEntities.find(networkId);
    if (found == m_NetworkEntities.end()) {
        return;
    }
    // The reverse entry goes first, as its key is read from the entry erased next. m_RemoteMade is
    // left alone, so the entity can still be found by its id.
    m_EntityNetworkIds.erase(found->second);
    m_NetworkEntities.erase(found);
    m_SnapshotBuffers.erase(networkId);
    m_LastWholeSent.erase(networkId);
}

void EntityReplication::ForgetIds()
{
    // Neither m_NextNetworkId nor m_RemoteMade is reset here: numbering goes on from where it was,
    // and Clear and EndSession differ in what else they drop.
    m_WarnedRemoteEntityCap = false;
    m_NetworkEntities.clear();
    m_EntityNetworkIds.clear();
    m_SnapshotBuffers.clear();
    m_LastWholeSent.clear();
}

void EntityReplication::Clear()
{
    ForgetIds();
    // The entities made for remote ids are given up too, so no later spawn takes one over. The
    // players' queues stay, and Announce passes over spawns whose id is gone.
    m_RemoteMade.clear();
}

void EntityReplication::EndSession()
{
    // m_RemoteMade is kept, so that after a rejoin HandleSpawn can take its entities over and
    // HandleDestroy can remove them.
    ForgetIds();
    m_Players.clear();
    // The next session may use the same ids for other entities, and an id remembered from this one
    // would block its spawn for up to kKeepSeconds.
    m_Destroyed.Clear();
}

void EntityReplication::SweepLostEntities()
{
    for (auto it = m_NetworkEntities.begin(); it != m_NetworkEntities.end();) {
        // An entity counts as lost once it has no transform, as there is then nothing left to send
        // or to move. The caller has already checked m_World.
        if (m_World->GetComponent<TransformComponent>(it->second) == nullptr) {
            // Does the work of Forget in place: calling it here would erase the entry the iterator
            // stands on. The other maps are cleared first because they need the keys held in that
            // entry.
            m_EntityNetworkIds.erase(it->second);
            m_SnapshotBuffers.erase(it->first);
            m_LastWholeSent.erase(it->first);
            it = m_NetworkEntities.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace Orvek::Networking
