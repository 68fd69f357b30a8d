#pragma once

#include <string>

namespace Orvek::ECS {

struct MeshComponent;

/// True when every index names a vertex and every sub-mesh range lies inside the index list. On false,
/// reason (when given) says what is wrong. Meshes from files are checked before they are used.
bool IsMeshWellFormed(const MeshComponent& mesh, std::string* reason = nullptr);

} // namespace Orvek::ECS
