#pragma once

#include "ECS/Entity.h"

namespace Orvek::Gameplay {

/// Where the contact rules send collision and trigger events (the visual scripts). Each is called with self
/// first, once for each side of a contact; dt is 0 for 2D contacts.
class CollisionEventSink {
public:
    virtual ~CollisionEventSink() = default;
    virtual void OnCollisionEnter(ECS::Entity self, ECS::Entity other, float dt) = 0;
    virtual void OnCollisionExit(ECS::Entity self, ECS::Entity other, float dt) = 0;
    virtual void OnTriggerEnter(ECS::Entity self, ECS::Entity other, float dt) = 0;
    virtual void OnTriggerExit(ECS::Entity self, ECS::Entity other, float dt) = 0;
};

} // namespace Orvek::Gameplay
