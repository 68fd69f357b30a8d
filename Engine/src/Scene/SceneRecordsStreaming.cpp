// Records of "streamingPortal", "streamingVolume", "networkIdentity" and "networkTransform": every key is
// always written, in list order.
#include "ECS/Components/IdentityComponents.h"
#include "ECS/Components/StreamingComponents.h"
#include "Scene/RecordFieldList.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using namespace ECS;

namespace {

// Both streaming records keep their default extents for anything but an array of three or more numbers.
constexpr auto kPortalFields =
    Fields(Field("chunkA", &StreamingPortalComponent::chunkA), Field("chunkB", &StreamingPortalComponent::chunkB),
           Field("halfExtents", &StreamingPortalComponent::halfExtents, kFieldInPlace),
           Field("bidirectional", &StreamingPortalComponent::bidirectional));

// The priority is compared as a 32-bit number, so that 256 or -1 are seen for what they are, not cut to a byte.
constexpr auto kVolumeFields = Fields(Field("chunkId", &StreamingVolumeComponent::chunkId),
                                      Field("halfExtents", &StreamingVolumeComponent::halfExtents, kFieldInPlace),
                                      Field("loadDistance", &StreamingVolumeComponent::loadDistance),
                                      Field("unloadDistance", &StreamingVolumeComponent::unloadDistance),
                                      RangedField("priority", &StreamingVolumeComponent::priority, 0, 3, kFieldWide));

constexpr auto kNetworkIdentityFields = Fields(Field("networkId", &NetworkIdentityComponent::networkId),
                                               Field("ownerId", &NetworkIdentityComponent::ownerId),
                                               Field("syncTransform", &NetworkIdentityComponent::syncTransform),
                                               Field("syncInterval", &NetworkIdentityComponent::syncInterval));

constexpr auto kNetworkTransformFields =
    Fields(Field("lastSyncedPosition", &NetworkTransformComponent::lastSyncedPosition),
           Field("lastSyncedRotation", &NetworkTransformComponent::lastSyncedRotation),
           Field("lastSyncedScale", &NetworkTransformComponent::lastSyncedScale),
           Field("interpDuration", &NetworkTransformComponent::interpDuration));

} // namespace

void RegisterStreamingRecords(SceneRecordTable& table)
{
    table.Add(MakeListedRecord<StreamingPortalComponent, kPortalFields>());
    table.Add(MakeListedRecord<StreamingVolumeComponent, kVolumeFields>());
    table.Add(MakeListedRecord<NetworkIdentityComponent, kNetworkIdentityFields>());
    table.Add(MakeListedRecord<NetworkTransformComponent, kNetworkTransformFields>());
}

} // namespace Orvek::Scene
