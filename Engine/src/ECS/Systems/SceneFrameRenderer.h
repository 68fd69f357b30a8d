#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <vulkan/vulkan.h>

#include "ECS/Entity.h"
#include "Math/Matrix4.h"
#include "Math/Vector3.h"
#include "Renderer/SceneDraw/DrawPushConstants.h"
#include "Renderer/SceneDraw/SceneUniforms.h"

namespace Orvek::Renderer {
class Texture;
class VulkanBuffer;
} // namespace Orvek::Renderer

namespace Orvek::ECS {

class RenderSystem;
struct MaterialComponent;

/// Lighting, fog and style values the scene's render settings give the main pass.
struct SceneLightingSettings {
    Math::Vector3 ambientColor{0.1f, 0.1f, 0.15f};
    float ambientIntensity = 1.0f;
    float fogDensity = 0.0f;
    float fogStart = 20.0f;
    float fogEnd = 100.0f;
    float fogHeightFalloff = 0.1f;
    Math::Vector3 fogColor{0.5f, 0.5f, 0.6f};
    float snowIntensity = 0.0f;
    float worldCurvature = 0.0f;
    bool halfLambert = false;
    bool unlitLighting = false;
    bool rainActive = false;
    uint32_t shadingModel = 0;
    bool fresnelEnabled = false;
    bool energyConservation = false;
    bool geometryTerm = false;
    bool sphereEnvMapEnabled = false;
    float sphereEnvStrength = 0.5f;
    float posterizeLevels = 0.0f;
    float texturePageSize = 0.0f;
    float depthSortJitter = 0.0f;
    float lightRampMode = 0.0f;
    float normalQuantizeSteps = 0.0f;
    float celShadowMode = 0.0f;
    bool celShadingEnabled = false;
    float celDiffuseBands = 0.0f;
    float celSpecularCutoff = 0.0f;
    bool geometryOutlinesEnabled = false;
    float geometryOutlineWidth = 0.02f;
    Math::Vector3 geometryOutlineColor{0.0f, 0.0f, 0.0f};
    Renderer::GlobalDrawFlags globals;
};

/// Records the main pass of a RenderSystem: scene uniforms, the material buffer, the sorted draw list and
/// one draw per mesh entity. Owns the per-frame state those need; the RenderSystem owns the GPU objects.
class SceneFrameRenderer {
public:
    explicit SceneFrameRenderer(RenderSystem& renderSystem);
    ~SceneFrameRenderer();
    SceneFrameRenderer(const SceneFrameRenderer&) = delete;
    SceneFrameRenderer& operator=(const SceneFrameRenderer&) = delete;

    /// The frame's work after the render system's own update: uniforms, materials, main pass. Call between
    /// the renderer's begin-frame and end-frame.
    void RecordFrame();

    /// Fills and uploads the camera, lighting and shadow records of the current frame.
    void UpdateUniformBuffers();
    /// Writes one material record per mesh entity into the frame's material buffer, once per frame.
    void BuildMaterialSSBO();
    /// The record index of the entity's material, 0 when it has none.
    uint32_t GetMaterialIndex(Entity entity) const;
    /// Records one mesh draw into the current command buffer.
    void RenderEntity(Entity entity);
    /// Releases the GPU objects this recorder made; the device must be idle.
    void Release();

    SceneLightingSettings settings;
    std::vector<Entity> drawList;
    const Renderer::LightingUBO& GetLastLighting() const { return lastLighting; }
    uint32_t GetMaterialCount() const { return materialCount; }
    /// Draw calls, triangles, texture-set reuses and texture-set writes of the last recorded frame.
    std::array<uint32_t, 4> frameStats{};
    uint32_t sceneMode = 0; ///< 0 nothing lit, 1 lights without meshes, 2 meshes

private:
    struct FrameDescriptorPool {
        VkDescriptorPool pool = VK_NULL_HANDLE;
        uint32_t used = 0;
    };

    void BuildDrawList();
    void SelectLevelOfDetail(Entity entity);
    void ResolveMaterialTextures(MaterialComponent& material);
    bool EnsureMaterialCapacity(uint32_t frame, uint32_t entries);
    VkDescriptorSet TextureSetFor(const std::array<Renderer::Texture*, 6>& textures);
    VkDescriptorSet ActiveSet() const;

    RenderSystem& rs;
    Math::Matrix4 previousViewProj;
    Renderer::LightingUBO lastLighting{};
    std::vector<uint8_t> materialRecords;
    std::unordered_map<uint64_t, uint32_t> materialIndexByEntity;
    std::vector<uint32_t> frameMaterialCapacity; ///< entries of materialBuffers[frame]
    uint32_t materialCount = 0;
    bool materialsDirty = true;
    bool materialBuiltThisFrame = false;
    uint32_t lastMeshCount = 0;
    std::vector<FrameDescriptorPool> texturePools;
    std::array<Renderer::Texture*, 6> boundTextures{};
    VkDescriptorSet boundSet = VK_NULL_HANDLE;
    bool loggedPoolExhausted = false;
};

} // namespace Orvek::ECS
