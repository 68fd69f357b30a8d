#pragma once

#include "ECS/Components/RenderingComponents.h"
#include "ECS/Entity.h"
#include "Math/Vector3.h"

namespace Orvek::Renderer {

/// A reflection probe entity that has a transform, as the probe selection reads it.
struct PlacedReflectionProbe {
    ECS::Entity entity = ECS::kNullEntity;
    Math::Vector3 position; ///< the transform's
    ECS::ReflectionProbeComponent probe;
};

} // namespace Orvek::Renderer
