#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Core/CodeName.h"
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

/// How a material's alpha is used; the render system sorts and draws by it.
enum class AlphaMode : int32_t {
    Opaque = 0,  ///< alpha is ignored
    Cutout = 1,  ///< fragments below alphaCutoff are dropped
    Blended = 2, ///< drawn after the opaque meshes, blended by its alpha, with no outline
};

inline constexpr CodeName<AlphaMode> kAlphaModeNames[] = {
    {AlphaMode::Opaque, "opaque"},
    {AlphaMode::Cutout, "cut out below alphaCutoff"},
    {AlphaMode::Blended, "blended by its alpha"},
};
constexpr std::span<const CodeName<AlphaMode>> CodeNames(AlphaMode) { return kAlphaModeNames; }

// The material's retro codes below are handed to the material record and the push constants as they are, and no
// shader tells their values apart: they are named by number, and scene files and saves keep them.

/// The shadow dither mode, 0 to 3: the record's flags carry it in bits 14 and 15.
enum class ShadowDitherMode : uint8_t { Mode0 = 0, Mode1, Mode2, Mode3 };
/// The shadow dither pattern, 0 to 7: the record's flags carry it in bits 29 to 31.
enum class ShadowDitherPattern : uint8_t {
    Pattern0 = 0,
    Pattern1,
    Pattern2,
    Pattern3,
    Pattern4,
    Pattern5,
    Pattern6,
    Pattern7
};
/// The dither gradient's pattern, 0 to 5: the tenths of the surface parameter of a dither gradient.
enum class DitherGradientPattern : uint8_t { Pattern0 = 0, Pattern1, Pattern2, Pattern3, Pattern4, Pattern5 };
/// The dithered transparency's pattern, 0 to 3: added to the surface parameter of dithered transparency.
enum class DitherTransPattern : uint8_t { Pattern0 = 0, Pattern1, Pattern2, Pattern3 };
/// The parallax mode, 0 to 3, that goes with the height texture; nothing draws parallax yet.
enum class ParallaxMode : int32_t { Mode0 = 0, Mode1, Mode2, Mode3 };

/// Surface shading of a mesh. Texture indices are -1 for none; the loaded textures are not owned.
struct MaterialComponent {
    Math::Vector3 baseColor{1.0f, 1.0f, 1.0f};
    float opacity = 1.0f;
    float metallic = 0.0f;
    float roughness = 0.5f;
    Math::Vector3 emissiveColor{0.0f, 0.0f, 0.0f};
    float emissiveStrength = 0.0f;
    AlphaMode alphaMode = AlphaMode::Opaque;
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
    ShadowDitherMode shadowDitherMode = ShadowDitherMode::Mode0;
    ShadowDitherPattern shadowDitherPattern = ShadowDitherPattern::Pattern0;
    bool ditherGradient = false;
    uint8_t ditherGradientBands = 4; ///< 2 to 8
    DitherGradientPattern ditherGradientPattern = DitherGradientPattern::Pattern0;
    bool ditherTransparency = false;
    DitherTransPattern ditherTransPattern = DitherTransPattern::Pattern0;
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
    ParallaxMode parallaxMode = ParallaxMode::Mode0;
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
