// Records of "streamingPortal", "streamingVolume", "networkIdentity" and "networkTransform": every key is
// always written, in table order.
#include "ECS/Components/IdentityComponents.h"
#include "ECS/Components/StreamingComponents.h"
#include "Scene/RecordFieldList.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using namespace ECS;

namespace {

// Both streaming records keep their default extents for anything but an array of three or more numbers.
StreamingPortalComponent ReadStreamingPortal(const Json& record)
{
    StreamingPortalComponent portal;
    ReadField(record, "chunkA", portal.chunkA);
    ReadField(record, "chunkB", portal.chunkB);
    ReadFieldInPlace(record, "halfExtents", portal.halfExtents);
    ReadField(record, "bidirectional", portal.bidirectional);
    return portal;
}

Json WriteStreamingPortal(const StreamingPortalComponent& portal)
{
    Json out = Json::object();
    out["chunkA"] = portal.chunkA;
    out["chunkB"] = portal.chunkB;
    out["halfExtents"] = FieldToJson(portal.halfExtents);
    out["bidirectional"] = portal.bidirectional;
    return out;
}

StreamingVolumeComponent ReadStreamingVolume(const Json& record)
{
    StreamingVolumeComponent volume;
    ReadField(record, "chunkId", volume.chunkId);
    ReadFieldInPlace(record, "halfExtents", volume.halfExtents);
    ReadField(record, "loadDistance", volume.loadDistance);
    ReadField(record, "unloadDistance", volume.unloadDistance);
    // Read as a signed number so that 256 or -1 are seen for what they are, not cut to a byte first.
    int32_t priority = volume.priority;
    ReadField(record, "priority", priority);
    if (priority >= 0 && priority <= 3) {
        volume.priority = static_cast<uint8_t>(priority);
    }
    return volume;
}

Json WriteStreamingVolume(const StreamingVolumeComponent& volume)
{
    Json out = Json::object();
    out["chunkId"] = volume.chunkId;
    out["halfExtents"] = FieldToJson(volume.halfExtents);
    out["loadDistance"] = FieldToJson(volume.loadDistance);
    out["unloadDistance"] = FieldToJson(volume.unloadDistance);
    out["priority"] = static_cast<int32_t>(volume.priority);
    return out;
}

NetworkIdentityComponent ReadNetworkIdentity(const Json& record)
{
    NetworkIdentityComponent identity;
    ReadField(record, "networkId", identity.networkId);
    ReadField(record, "ownerId", identity.ownerId);
    ReadField(record, "syncTransform", identity.syncTransform);
    ReadField(record, "syncInterval", identity.syncInterval);
    return identity;
}

Json WriteNetworkIdentity(const NetworkIdentityComponent& identity)
{
    Json out = Json::object();
    out["networkId"] = identity.networkId;
    out["ownerId"] = static_cast<uint32_t>(identity.ownerId);
    out["syncTransform"] = identity.syncTransform;
    out["syncInterval"] = FieldToJson(identity.syncInterval);
    return out;
}

NetworkTransformComponent ReadNetworkTransform(const Json& record)
{
    NetworkTransformComponent transform;
    ReadField(record, "lastSyncedPosition", transform.lastSyncedPosition);
    ReadField(record, "lastSyncedRotation", transform.lastSyncedRotation);
    ReadField(record, "lastSyncedScale", transform.lastSyncedScale);
    ReadField(record, "interpDuration", transform.interpDuration);
    return transform;
}

Json WriteNetworkTransform(const NetworkTransformComponent& transform)
{
    Json out = Json::object();
    out["lastSyncedPosition"] = FieldToJson(transform.lastSyncedPosition);
    out["lastSyncedRotation"] = FieldToJson(transform.lastSyncedRotation);
    out["lastSyncedScale"] = FieldToJson(transform.lastSyncedScale);
    out["interpDuration"] = FieldToJson(transform.interpDuration);
    return out;
}

} // namespace

void RegisterStreamingRecords(SceneRecordTable& table)
{
    table.Add(
        MakeSceneRecord<StreamingPortalComponent, &ReadStreamingPortal, &WriteStreamingPortal>("streamingPortal"));
    table.Add(
        MakeSceneRecord<StreamingVolumeComponent, &ReadStreamingVolume, &WriteStreamingVolume>("streamingVolume"));
    table.Add(
        MakeSceneRecord<NetworkIdentityComponent, &ReadNetworkIdentity, &WriteNetworkIdentity>("networkIdentity"));
    table.Add(
        MakeSceneRecord<NetworkTransformComponent, &ReadNetworkTransform, &WriteNetworkTransform>("networkTransform"));
}

} // namespace Orvek::Scene
