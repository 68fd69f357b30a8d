#pragma once

#include "ECS/Entity.h"

namespace Orvek::ECS {

/// A system that a World owns, updates each frame and tells about component changes.
class ISystem {
public:
    virtual ~ISystem() = default;
    /// One step; called by World::Update without the World's lock held.
    virtual void Update(float dt) = 0;
    /// A component was newly added to the entity (overwrites are not announced); the World's lock is held.
    virtual void OnComponentAdded(Entity /*entity*/) {}
    /// A component was removed from the entity, or the entity is being destroyed with its components still
    /// readable; the World's lock is held.
    virtual void OnComponentRemoved(Entity /*entity*/) {}
};

} // namespace Orvek::ECS
