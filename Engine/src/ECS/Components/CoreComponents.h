#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ECS/IComponent.h"
#include "ECS/WriteNotes.h"
#include "Math/Matrix4.h"
#include "Math/Quaternion.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"
#include "Math/Vector4.h"

namespace Orvek::Renderer {
class Texture;
}

namespace Orvek::ECS {

/// Where an entity is, relative to its parent (or to the world without one).
struct TransformComponent : IComponent {
    Math::Vector3 position{0.0f, 0.0f, 0.0f};
    Math::Quaternion rotation{}; ///< x, y, z, w; identity by default
    Math::Vector3 scale{1.0f, 1.0f, 1.0f};
    bool visible = true;         ///< false: not drawn
    bool teleported = false;     ///< runtime: the transform jumped; the next frame takes no motion from it
    Math::Matrix4 worldMatrix{}; ///< runtime: parent's world matrix times the local matrix
    bool matrixDirty = true;     ///< runtime: worldMatrix is stale (the render system also recomputes it once a frame)
};

/// One mesh vertex, uploaded to the GPU exactly as it lies in memory.
struct Vertex {
    Math::Vector3 position{0.0f, 0.0f, 0.0f};
    Math::Vector3 normal{0.0f, 0.0f, 0.0f};
    Math::Vector2 uv{0.0f, 0.0f};
    Math::Vector4 color{1.0f, 1.0f, 1.0f, 1.0f};
    Math::Vector4 tangent{0.0f, 0.0f, 0.0f, 1.0f};
    Math::Vector4 boneWeights{0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t boneIndices[4] = {0, 0, 0, 0};
};
static_assert(sizeof(Vertex) == 96, "Vertex is the mesh pipelines' vertex layout");

/// A range of a mesh's indices drawn with one material slot.
struct SubMesh {
    uint32_t indexOffset = 0;
    uint32_t indexCount = 0;
    int32_t materialSlot = 0;
    std::string name;
};

/// Triangle-list geometry of an entity.
struct MeshComponent : IComponent {
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices; ///< three per triangle
    std::vector<SubMesh> subMeshes;
    Math::Vector3 boundsMin{1.0f, 1.0f, 1.0f}; ///< runtime: local box; inverted until computed
    Math::Vector3 boundsMax{-1.0f, -1.0f, -1.0f};
    bool boundsDirty = true; ///< runtime: the box must be recomputed from the vertices
};

/// Surface shading of a mesh. Texture indices are -1 for none; the loaded textures are not owned.
struct MaterialComponent {
    Math::Vector3 baseColor{1.0f, 1.0f, 1.0f};
    float opacity = 1.0f;
    float metallic = 0.0f;
    float roughness = 0.5f;
    Math::Vector3 emissiveColor{0.0f, 0.0f, 0.0f};
    float emissiveStrength = 0.0f;
    int32_t alphaMode = 0; ///< 0 to 2
    float alphaCutoff = 0.5f;
    int32_t baseColorTexture = -1;
    int32_t normalTexture = -1;
    int32_t metallicRoughnessTexture = -1;
    int32_t emissiveTexture = -1;
    int32_t heightTexture = -1; ///< runtime
    int32_t matcapTexture = -1; ///< runtime
    bool doubleSided = false;
    bool castShadows = true;
    bool receiveShadows = true;
    bool excludeFromCelShading = false;
    bool flatShading = false;
    bool affineTexturing = false;
    bool vertexSnapping = false;
    bool stippleTransparency = false;
    bool uvQuantize = false;
    bool gouraudOnly = false;
    uint8_t vertexSnapResolution = 160;
    uint8_t shadowDitherMode = 0;    ///< 0 to 3
    uint8_t shadowDitherPattern = 0; ///< 0 to 7
    bool ditherGradient = false;
    uint8_t ditherGradientBands = 4;   ///< 2 to 8
    uint8_t ditherGradientPattern = 0; ///< 0 to 5
    bool ditherTransparency = false;
    uint8_t ditherTransPattern = 0; ///< 0 to 3
    float reflectivity = 0.0f;
    float fresnelPower = 5.0f;
    float rimLightStrength = 0.0f;
    float outlineWidth = 0.0f; ///< 0: no outline
    Math::Vector3 outlineColor{0.0f, 0.0f, 0.0f};
    float transmission = 0.0f;
    float ior = 1.5f;
    float thickness = 0.0f;
    float sssIntensity = 0.0f;
    float sssRadius = 1.0f;
    Math::Vector3 sssColor{1.0f, 0.2f, 0.1f};
    float surfaceNoiseScale = 0.0f; ///< 0: off
    float surfaceNoiseStrength = 0.0f;
    Math::Vector3 ditherTransBlendColor{0.7f, 0.85f, 1.0f};
    float ditherTransOpacity = 0.5f;
    float parallaxScale = 0.05f;
    int32_t parallaxMode = 0; ///< 0 to 3
    int32_t pomMaxSteps = 32; ///< 1 to 256
    float pomHeightScale = 0.05f;
    bool texturesDirty = true;  ///< runtime: the paths below must be (re)resolved
    bool valuesChanged = false; ///< runtime: a value changed since the GPU material records were built
    std::string baseColorTexturePath;
    std::string normalTexturePath;
    std::string metallicRoughnessTexturePath;
    std::string emissiveTexturePath;
    std::string specularTexturePath; ///< stored and saved, never loaded
    std::string matcapTexturePath;
    std::string heightTexturePath;
    Renderer::Texture* loadedBaseColorTexture = nullptr; ///< runtime; owned by the render system's cache
    Renderer::Texture* loadedHeightTexture = nullptr;
    Renderer::Texture* loadedNormalTexture = nullptr;
    Renderer::Texture* loadedMetallicRoughnessTexture = nullptr;
    Renderer::Texture* loadedEmissiveTexture = nullptr;
    Renderer::Texture* loadedMatcapTexture = nullptr;
};

/// The render system rebuilds its material records from a material's raised flags without reading every
/// material each frame: it looks at the ones handed out for writing.
template <>
inline constexpr bool kNotesWrites<MaterialComponent> = true;

/// Tags of an entity, in insertion order.
struct TagComponent {
    std::vector<std::string> tags;

    /// True when one of the tags equals tag exactly (case-sensitive).
    bool HasTag(const std::string& tag) const
    {
        for (const std::string& candidate : tags) {
            if (candidate == tag) {
                return true;
            }
        }
        return false;
    }
};

} // namespace Orvek::ECS
