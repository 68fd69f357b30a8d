#pragma once

#include <cstddef>

#include "ECS/Entity.h"

// The kinds of the component list by their place in it (ECS/Components/ComponentList.h), for code that walks every
// row: the reference pages and the tests of what each row brings.
namespace Orvek::ECS {

class World;

/// Whether entity holds the kind at kindIndex of the component list; false for an index past its end.
bool HoldsListedKind(const World& world, Entity entity, std::size_t kindIndex);

/// Adds the kind at kindIndex of the component list to entity with its defaults (over one it holds); nothing for an
/// index past its end.
void AddListedKind(World& world, Entity entity, std::size_t kindIndex);

} // namespace Orvek::ECS
