#pragma once

#include <vector>

#include "ECS/Entity.h"

namespace Orvek::ECS {

class World;

/// The main camera: the active camera of highest priority, the first in storage order on a tie; 0 for none.
Entity FindActiveCameraEntity(World& world);

/// Every active camera, highest priority first; cameras of equal priority keep their storage order.
std::vector<Entity> CollectActiveCamerasByPriority(World& world);

} // namespace Orvek::ECS
