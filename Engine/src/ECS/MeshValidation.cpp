/*
 * Checks a mesh's indices against its vertices and its sub-mesh ranges against the index list,
 * stopping at the first fault and describing it when the caller passes a reason.
 */
#include "ECS/MeshValidation.h"

#include <cstdio>

#include "ECS/Components/CoreComponents.h"

namespace Orvek::ECS {

bool IsMeshWellFormed(const MeshComponent& mesh, std::string* reason)
{
    char text[160];
    const size_t vertexCount = mesh.vertices.size();
    for (size_t i = 0; i < mesh.indices.size(); ++i) {
        // Indices count from 0: with 4 vertices, 3 passes and 4 fails.
        if (mesh.indices[i] >= vertexCount) {
            if (reason != nullptr) {
                std::snprintf(text, sizeof(text), "index %zu is %u but there are %zu vertices", i, mesh.indices[i],
                              vertexCount);
                *reason = text;
            }
            return false;
        }
    }
    const uint64_t indexCount = mesh.indices.size();
    for (size_t i = 0; i < mesh.subMeshes.size(); ++i) {
        const SubMesh& sub = mesh.subMeshes[i];
        // Summed in 64 bits, since in 32 an offset of 4294967295 plus a count of 2 would wrap to 1
        // and pass. A range may end exactly at indexCount.
        if (uint64_t{sub.indexOffset} + sub.indexCount > indexCount) {
            if (reason != nullptr) {
                std::snprintf(text, sizeof(text), "sub-mesh %zu covers indices %u..%llu of %llu", i, sub.indexOffset,
                              static_cast<unsigned long long>(uint64_t{sub.indexOffset} + sub.indexCount),
                              static_cast<unsigned long long>(indexCount));
                *reason = text;
            }
            return false;
        }
    }
    return true;
}

} // namespace Orvek::ECS
