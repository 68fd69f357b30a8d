#pragma once

#include <cstdint>

#include "ECS/Entity.h"

namespace Orvek::Math {
struct Matrix4;
}

namespace Orvek::ECS {

class World;

/// World matrices of the scene's entities through their parents, cached in their transforms while not dirty.
class SceneTransforms {
public:
    static constexpr uint32_t kMaxHierarchyDepth = 64;

    explicit SceneTransforms(World* world) : m_World(world) {}

    /// The entity's world matrix; identity without a World or transform. A chain deeper than
    /// kMaxHierarchyDepth (or a cycle) stops there and is logged once.
    Math::Matrix4 WorldMatrix(Entity entity);

private:
    World* m_World;
    bool m_LoggedDepth = false;
};

} // namespace Orvek::ECS
