/*
 * Moves an entity under another parent by editing two components that must agree: the child's
 * ParentComponent and the parent's ChildrenComponent. The checks come first and return before
 * anything is written, so a refused change leaves the hierarchy as it was. After them the entity
 * leaves its old parent's list, then either loses its ParentComponent or is linked to the new
 * parent.
 */
#include "ECS/Hierarchy.h"

#include <algorithm>
#include <mutex>

#include "ECS/Components/HierarchyComponents.h"
#include "ECS/World.h"

namespace Orvek::ECS {

ParentChange SetParent(World& world, Entity entity, Entity newParent)
{
    if (entity == 0 || entity == newParent) {
        return ParentChange::Refused;
    }
    std::lock_guard lock(world.GetMutex());
    if (newParent != 0) {
        if (!world.IsValid(newParent)) {
            return ParentChange::Refused;
        }
        Entity ancestor = newParent;
        uint32_t steps = 0;
        // With A above B above C, SetParent(A, C) visits C, B, then A, and is refused.
        while (ancestor != 0) {
            if (ancestor == entity) {
                return ParentChange::Refused;
            }
            const ParentComponent* up = world.GetComponent<ParentComponent>(ancestor);
            const Entity next = up != nullptr ? up->parent : 0;
            // A root met on exactly the last allowed step still passes, because next is 0 there.
            if (++steps >= kMaxAncestorSteps && next != 0) {
                // The walk ends unfinished and cannot rule a cycle out.
                return ParentChange::ChainTooDeep;
            }
            ancestor = next;
        }
    }
    if (const ParentComponent* old = world.GetComponent<ParentComponent>(entity); old != nullptr && old->parent != 0) {
        if (ChildrenComponent* siblings = world.GetComponent<ChildrenComponent>(old->parent)) {
            // Setting the parent it already has moves the entity to the end of that list: erased
            // here, appended again below.
            std::erase(siblings->children, entity);
        }
    }
    if (newParent == 0) {
        world.RemoveComponent<ParentComponent>(entity);
        return ParentChange::Done;
    }
    ParentComponent* parent = world.GetComponent<ParentComponent>(entity);
    if (parent == nullptr) {
        parent = world.AddComponent(entity, ParentComponent{});
    }
    parent->parent = newParent;
    ChildrenComponent* children = world.GetComponent<ChildrenComponent>(newParent);
    if (children == nullptr) {
        children = world.AddComponent(newParent, ChildrenComponent{});
    }
    if (std::find(children->children.begin(), children->children.end(), entity) == children->children.end()) {
        children->children.push_back(entity);
    }
    return ParentChange::Done;
}

} // namespace Orvek::ECS
