#pragma once

#include <cstdint>
#include <vector>

#include "ECS/Entity.h"

namespace Orvek::Math {
struct Matrix4;
}

namespace Orvek::ECS {

class World;
struct TransformComponent;

/// World matrices of the scene's entities through their parents, cached in their transforms: a cached matrix
/// holds until its transform is marked dirty or the next frame begins.
class SceneTransforms {
public:
    static constexpr uint32_t kMaxHierarchyDepth = 64;

    explicit SceneTransforms(World* world) : m_World(world) {}

    /// The entity's world matrix; identity without a World or transform. A chain deeper than
    /// kMaxHierarchyDepth (or a cycle) stops there and is logged once.
    Math::Matrix4 WorldMatrix(Entity entity);
    /// True when transform (the entity's) holds a matrix made this frame, which WorldMatrix would return as is.
    bool HoldsFreshMatrix(Entity entity, const TransformComponent& transform) const;
    /// Every cached matrix is computed again when next asked for: transforms are written without marking them.
    void BeginFrame() { ++m_Frame; }

private:
    World* m_World;
    /// Counts BeginFrame; by entity index, the count at which its transform's matrix was cached.
    uint64_t m_Frame = 1;
    std::vector<uint64_t> m_CachedIn;
    bool m_LoggedDepth = false;
};

} // namespace Orvek::ECS
