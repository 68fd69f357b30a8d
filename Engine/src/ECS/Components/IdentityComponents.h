#pragma once

#include <string>

#include "ECS/Components/ComponentValueTypes.h"

namespace Orvek::ECS {

/// The entity's name; the World's name index maps non-empty names to entities.
struct NameComponent {
    std::string name; ///< scene key "name"
};

/// Free text the designer wrote about the entity.
struct NotesComponent {
    std::string notes;
};

/// The render and query layer of an entity.
struct LayerComponent {
    uint32_t layer = 0;
    std::string layerName;
};

/// Marks an entity that the network system replicates.
struct NetworkIdentityComponent {
    uint32_t networkId = 0;
    uint8_t ownerId = 255; ///< peer that owns the entity; 255 none
    bool isLocallyOwned = false;
    bool syncTransform = true;
    float syncInterval = 0.05f; ///< seconds between transform updates
    float syncTimer = 0.0f;
};

/// The last synchronised transform of a networked entity, the base of the change test.
struct NetworkTransformComponent {
    Vector3 lastSyncedPosition;
    Quaternion lastSyncedRotation;
    Vector3 lastSyncedScale{1.0f, 1.0f, 1.0f};
    Vector3 velocity; ///< carried by the last snapshot received
    float interpDuration = 0.05f;
};

} // namespace Orvek::ECS

namespace Orvek::Assets {

/// Marks the root entity of a prefab instance.
struct PrefabInstanceComponent {
    uint64_t prefabId = 0;
    std::string prefabPath;
};

} // namespace Orvek::Assets
