#pragma once

#include <vector>

#include "ECS/Entity.h"

namespace Orvek::ECS {

/// The entity's parent; 0 means none. Kept in step with the parent's ChildrenComponent by its callers.
struct ParentComponent {
    Entity parent = kNullEntity;
};

/// The entity's children, in the order they were appended.
struct ChildrenComponent {
    std::vector<Entity> children;
};

} // namespace Orvek::ECS
