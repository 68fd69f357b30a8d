/*
 * Builds an entity's world matrix by multiplying local matrices up its parent chain, then stores
 * the result in that entity's own transform. The stored matrix is reused while its dirty flag is
 * clear and m_CachedIn holds the current frame number for the entity's index. BeginFrame raises
 * that number, which outdates every entry at once without touching a transform. Ancestors passed
 * on the way are read but not cached.
 */
#include "ECS/Systems/SceneTransforms.h"

#include <algorithm>
#include <mutex>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/HierarchyComponents.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "Math/Matrix4.h"
#include "Math/Quaternion.h"

namespace Orvek::ECS {

namespace {
// Scale acts first, then rotation, then translation; this order goes with WorldMatrix putting the
// parent on the left.
Math::Matrix4 LocalMatrix(const TransformComponent& transform)
{
    return Math::Matrix4::Translation(transform.position) * transform.rotation.ToMatrix() *
           Math::Matrix4::Scale(transform.scale);
}
} // namespace

bool SceneTransforms::HoldsFreshMatrix(Entity entity, const TransformComponent& transform) const
{
    const uint32_t index = EntityIndex(entity);
    // An index past the end has never been cached, and slots added by growth hold 0, which cannot
    // match because m_Frame starts at 1.
    return !transform.matrixDirty && index < m_CachedIn.size() && m_CachedIn[index] == m_Frame;
}

Math::Matrix4 SceneTransforms::WorldMatrix(Entity entity)
{
    if (m_World == nullptr) {
        return Math::Matrix4::Identity();
    }
    // Held through the walk and the write-back, so the component pointers stay valid against
    // threads that take the same mutex.
    std::lock_guard lock(m_World->GetMutex());
    TransformComponent* transform = m_World->GetComponent<TransformComponent>(entity);
    if (transform == nullptr) {
        return Math::Matrix4::Identity();
    }
    if (HoldsFreshMatrix(entity, *transform)) {
        return transform->worldMatrix;
    }
    const uint32_t index = EntityIndex(entity);
    // Walk up without recursion; a cycle or an absurdly deep chain is cut at the depth limit.
    Math::Matrix4 world = LocalMatrix(*transform);
    Entity current = entity;
    for (uint32_t depth = 0;; ++depth) {
        const ParentComponent* parent = m_World->GetComponent<ParentComponent>(current);
        if (parent == nullptr || parent->parent == kNullEntity) {
            break;
        }
        // Depths 0 to 63 each multiply in one ancestor, so a chain of exactly 64 ancestors passes
        // complete and without a warning; a 65th is left out.
        if (depth >= kMaxHierarchyDepth) {
            if (!m_LoggedDepth) {
                ORVEK_LOG_WARN(RENDER,
                               "RenderSystem: parent chain of entity %llu is deeper than %u (a cycle?); "
                               "cut there",
                               static_cast<unsigned long long>(entity), kMaxHierarchyDepth);
                m_LoggedDepth = true;
            }
            break;
        }
        current = parent->parent;
        const TransformComponent* parentTransform = m_World->GetComponent<TransformComponent>(current);
        // A parent without a transform ends the walk, so ancestors above it contribute nothing.
        if (parentTransform == nullptr) {
            break;
        }
        world = LocalMatrix(*parentTransform) * world;
    }
    transform->worldMatrix = world;
    transform->matrixDirty = false;
    // At least doubling keeps repeated growth rare: index 10 with 8 slots gives max(11, 16) = 16.
    if (index >= m_CachedIn.size()) {
        m_CachedIn.resize(std::max<size_t>(static_cast<size_t>(index) + 1, m_CachedIn.size() * 2), 0);
    }
    m_CachedIn[index] = m_Frame;
    return world;
}

} // namespace Orvek::ECS
