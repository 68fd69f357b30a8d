/*
 * Chooses the point and spot lights that get shadow maps, draws the casters' depth into those
 * maps, and lines the shader data up with the map slots. Record ranks the gathered lights,
 * collects the casters once, then draws them again for each cube face or spot layer. The selection
 * kept in m_Lights joins the steps: a light's index in it is its map slot, its slot in
 * FillShadowData and its target slot in OrderShadowedLights. ShareBoneSets has to come before
 * Initialize, because the depth shader is borrowed from that pass and without it nothing is built.
 */
#include "ECS/Systems/Passes/LocalShadowPass.h"

#include <algorithm>
#include <cmath>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/MeshRenderingComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Systems/EntityGPUBufferStore.h"
#include "ECS/Systems/EntityGPUBuffers.h"
#include "ECS/Systems/Passes/PassRecording.h"
#include "ECS/Systems/Passes/ScenePassFrame.h"
#include "ECS/Systems/Passes/ScenePassSetup.h"
#include "ECS/Systems/Passes/ShadowPass.h"
#include "ECS/Systems/RenderFrameContext.h"
#include "ECS/Systems/SceneDraw/SceneUniforms.h"
#include "ECS/Systems/SceneGather.h"
#include "ECS/Systems/SceneTransforms.h"
#include "Logging/Logger.h"
#include "Math/Finite.h"
#include "Math/Quaternion.h"
#include "Renderer/PointLightShadowMap.h"
#include "Renderer/RenderCamera.h"
#include "Renderer/SpotLightShadowMap.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanPipeline.h"
#include "Renderer/Vulkan/VulkanShader.h"

namespace Orvek::ECS {

namespace {

/// Shadowed lights of each kind per frame.
constexpr size_t kMaxLocalShadows = 4;
/// The maps' near plane: a range at or below it has no depth range.
constexpr float kNearPlane = 0.1f;
/// Texels per side of the lit stand-ins that take a dropped map's binding.
constexpr uint32_t kStandInResolution = 16;

// Compares squared distance, so the tolerance is about 0.03 units: a gap of 0.03 gives 0.0009 and
// matches, a gap of 0.04 gives 0.0016 and does not.
bool SamePosition(const float (&recorded)[3], const Math::Vector3& position)
{
    const float dx = recorded[0] - position.x, dy = recorded[1] - position.y, dz = recorded[2] - position.z;
    return dx * dx + dy * dy + dz * dz <= 0.001f;
}

/// Moves the record of shadowed light i to slot i; returns how many leading slots now match their map (a
/// shadowed light the record dropped ends the shadowed run, so no light samples another's map).
template <typename Record, typename Shadowed>
uint32_t OrderRecords(Record* records, uint32_t recordCount, const std::vector<Shadowed>& shadowed)
{
    // The search starts at i, so slots already matched are not moved again. With shadowed lights
    // A, B and records B, C, A: slot 0 finds A at 2 and swaps to A, C, B; slot 1 finds B at 2 and
    // swaps to A, B, C; the result is 2. Were A absent, the result would be 0 even though B is
    // there.
    uint32_t matched = 0;
    for (uint32_t i = 0; i < shadowed.size() && i < recordCount; ++i) {
        uint32_t j = i;
        while (j < recordCount && !SamePosition(records[j].position, shadowed[i].position)) {
            ++j;
        }
        if (j == recordCount) {
            break;
        }
        if (j != i) {
            std::swap(records[i], records[j]);
        }
        matched = i + 1;
    }
    return matched;
}

} // namespace

ShadowLightSelection SelectShadowLights(std::span<const GatheredLight> gathered, const Math::Vector3* cameraPosition)
{
    ShadowLightSelection lights;
    if (cameraPosition == nullptr) {
        return lights;
    }
    for (const GatheredLight& candidate : gathered) {
        const LightComponent* light = &candidate.light;
        if (!candidate.placed || !light->castShadows ||
            (TypeOf(*light) != LightType::Point && TypeOf(*light) != LightType::Spot)) {
            continue;
        }
        const Entity entity = candidate.entity;
        const Math::Vector3 position = candidate.position;
        const Math::Vector3 offset = position - *cameraPosition;
        // The floor of 1 keeps a light at the camera from dividing by almost zero: intensity 100
        // scores 4 at distance 5 (100 / 25) and 100 at distance 0.5. The range test below is
        // written negated so that a NaN range is rejected too.
        const float score = light->intensity / std::max(1.0f, offset.Dot(offset));
        // Degenerate maps would put non-finite matrices into the shaders: such a light is lit without a shadow.
        if (!Math::IsFinite(position) || !std::isfinite(score) || !(light->range > kNearPlane) ||
            !std::isfinite(light->range)) {
            continue;
        }
        if (TypeOf(*light) == LightType::Point) {
            lights.points.push_back({entity, position, light->range, score});
            continue;
        }
        // A spot light shines along its local -Z. A unit vector has a dot product of 1 with
        // itself, so the 0.5 test drops a direction that normalising could not bring to unit
        // length. The negated cone tests drop NaN along with 0, 90 and everything outside them.
        const Math::Vector3 direction = candidate.rotation.Rotate({0.0f, 0.0f, -1.0f}).Normalized();
        if (!Math::IsFinite(direction) || direction.Dot(direction) < 0.5f || !(light->outerConeAngle > 0.0f) ||
            !(light->outerConeAngle < 90.0f)) {
            continue;
        }
        lights.spots.push_back({entity, position, direction, light->outerConeAngle, light->range, score});
    }
    // Points and spots are ranked separately, so one kind cannot take the other's slots. The sort
    // is stable: lights with equal scores keep their gather order and do not trade slots while
    // that order holds.
    auto byScore = [](const auto& a, const auto& b) { return a.score > b.score; };
    std::stable_sort(lights.points.begin(), lights.points.end(), byScore);
    std::stable_sort(lights.spots.begin(), lights.spots.end(), byScore);
    // Cut only after sorting, so the weakest go: scores 9, 7, 5, 4, 2, 1 leave 9, 7, 5, 4.
    if (lights.points.size() > kMaxLocalShadows) {
        lights.points.resize(kMaxLocalShadows);
    }
    if (lights.spots.size() > kMaxLocalShadows) {
        lights.spots.resize(kMaxLocalShadows);
    }
    return lights;
}

// The matrices come from the same functions and arguments that Record draws the maps with. Change
// both places together, or the shading looks up depth with a different projection from the one it
// was drawn with.
void FillShadowData(const ShadowLightSelection& lights, Renderer::ShadowDataSSBO& out)
{
    // Start from a default record, so slots past the counts keep nothing from an earlier
    // selection.
    out = Renderer::ShadowDataSSBO{};
    // SelectShadowLights already stops at four of each; the clamp holds loops and counts to that
    // for a selection made any other way.
    const uint32_t points = static_cast<uint32_t>(std::min(lights.points.size(), kMaxLocalShadows));
    const uint32_t spots = static_cast<uint32_t>(std::min(lights.spots.size(), kMaxLocalShadows));
    for (uint32_t i = 0; i < points; ++i) {
        const PointShadowLight& light = lights.points[i];
        out.pointLightParams[i] = {light.position.x, light.position.y, light.position.z, light.range};
        for (uint32_t face = 0; face < Renderer::PointLightShadowMap::kFaces; ++face) {
            // Faces of one light lie next to each other: with six faces, face 3 of light 2 is
            // entry 2 * 6 + 3 = 15.
            out.pointFaceViewProj[i * Renderer::PointLightShadowMap::kFaces + face] =
                Renderer::PointLightShadowMap::ComputeFaceMatrix(light.position, light.range, face);
        }
    }
    for (uint32_t i = 0; i < spots; ++i) {
        const SpotShadowLight& light = lights.spots[i];
        out.spotViewProj[i] = Renderer::SpotLightShadowMap::ComputeLightMatrix(light.position, light.direction,
                                                                               light.outerConeAngle, light.range);
    }
    out.pointShadowCountSSBO = static_cast<int32_t>(points);
    out.spotShadowCountSSBO = static_cast<int32_t>(spots);
}

// The lighting record must already hold its lights, since records are only swapped, never added. A
// count can come out lower than the number of maps drawn; the lights past it are then lit without
// a shadow.
void OrderShadowedLights(const ShadowLightSelection& lights, Renderer::LightingUBO& lighting)
{
    lighting.pointShadowCount =
        static_cast<int32_t>(OrderRecords(lighting.pointLights, lighting.pointLightCount, lights.points));
    lighting.spotShadowCount =
        static_cast<int32_t>(OrderRecords(lighting.spotLights, lighting.spotLightCount, lights.spots));
}

// Defined here rather than in the header, which only forward-declares the map and pipeline types:
// constructing and destroying their unique_ptr members needs the complete types.
LocalShadowPass::LocalShadowPass() = default;

LocalShadowPass::~LocalShadowPass() { Shutdown(); }

void LocalShadowPass::Initialize(const ScenePassSetup& setup)
{
    // Makes a repeated call start from nothing. Shutdown leaves m_BoneSource alone, so DepthShader
    // still finds the shared pass afterwards.
    Shutdown();
    if (setup.context == nullptr || DepthShader() == nullptr || setup.mainPipeline == nullptr) {
        return;
    }
    // Record draws every face of each light it picks before the main pass, and the shading reads the maps of
    // those lights only: no layer is read before it is drawn, so none needs clearing first.
    constexpr Renderer::ShadowDepthStart kMapStart = Renderer::ShadowDepthStart::Undefined;
    if (setup.context->supportsImageCubeArray) {
        m_PointMap = std::make_unique<Renderer::PointLightShadowMap>(setup.context);
        if (!m_PointMap->Initialize(kResolution, kMapStart)) {
            ORVEK_LOG_WARN(RENDER, "RenderSystem: Failed to initialize point light shadow map");
            m_PointMap.reset();
            m_PointStandIn = std::make_unique<Renderer::PointLightShadowMap>(setup.context);
            if (!m_PointStandIn->Initialize(kStandInResolution)) {
                m_PointStandIn.reset();
            }
        }
    } else {
        // Without cube-array images the cube-array binding cannot be made at all.
        ORVEK_LOG_WARN(RENDER, "RenderSystem: Failed to initialize point light shadow map (no imageCubeArray)");
    }
    // Spot maps do not need cube arrays, so they are tried whatever became of the point map.
    m_SpotMap = std::make_unique<Renderer::SpotLightShadowMap>(setup.context);
    if (!m_SpotMap->Initialize(kResolution, kMapStart)) {
        ORVEK_LOG_WARN(RENDER, "RenderSystem: Failed to initialize spot light shadow map");
        m_SpotMap.reset();
        m_SpotStandIn = std::make_unique<Renderer::SpotLightShadowMap>(setup.context);
        if (!m_SpotStandIn->Initialize(kStandInResolution)) {
            m_SpotStandIn.reset();
        }
    }
    // Comes last because each pipeline takes its render pass from the map it draws into; a dropped
    // map gets no pipeline.
    RebuildPipelines(setup);
}

void LocalShadowPass::RebuildPipelines(const ScenePassSetup& setup)
{
    ReleasePipelines();
    const Renderer::VulkanShader* depthShader = DepthShader();
    if (depthShader == nullptr || setup.mainPipeline == nullptr) {
        return;
    }
    // One config serves both pipelines in turn. Whatever the point branch sets (render pass, cull
    // mode, both bias factors) the spot branch must set again, or the spot pipeline inherits the
    // point values. There is no colour attachment and no fragment shader, as only depth is
    // written.
    Renderer::PipelineConfig config;
    config.hasColorAttachments = false;
    config.colorAttachmentCount = 0;
    config.depthBiasEnable = true;
    if (m_PointMap) {
        config.renderPass = m_PointMap->GetRenderPass();
        // With no culling, front faces are in the map as well, so it is the depth bias that keeps
        // a lit surface from shadowing itself.
        config.cullMode = VK_CULL_MODE_NONE;
        config.depthBiasConstantFactor = 1.25f;
        config.depthBiasSlopeFactor = 1.75f;
        m_PointPipeline =
            BuildOnMainLayout(setup, config, depthShader, nullptr, "Failed to create point shadow pipeline");
    }
    if (m_SpotMap) {
        config.renderPass = m_SpotMap->GetRenderPass();
        // Back faces only: the lit front faces then never compare against their own depth.
        config.cullMode = VK_CULL_MODE_FRONT_BIT;
        config.depthBiasConstantFactor = 1.5f;
        config.depthBiasSlopeFactor = 1.5f;
        m_SpotPipeline =
            BuildOnMainLayout(setup, config, depthShader, nullptr, "Failed to create spot shadow pipeline");
    }
}

void LocalShadowPass::ReleasePipelines()
{
    m_PointPipeline.reset();
    m_SpotPipeline.reset();
}

void LocalShadowPass::Shutdown()
{
    // The pipelines were built against the maps' render passes, so they go before the maps.
    ReleasePipelines();
    m_PointMap.reset();
    m_SpotMap.reset();
    m_PointStandIn.reset();
    m_SpotStandIn.reset();
    // GetLights must not name slots of maps that no longer exist.
    m_Lights = {};
    m_Draws.clear();
}

// Asked for at every build instead of being stored, so a rebuild picks up the shader the shared
// pass has at that moment.
const Renderer::VulkanShader* LocalShadowPass::DepthShader() const
{
    return m_BoneSource != nullptr ? m_BoneSource->GetVertexShader() : nullptr;
}

VkDescriptorImageInfo LocalShadowPass::PointSampledImage() const
{
    if (m_PointMap) {
        return m_PointMap->GetDescriptorInfo();
    }
    return m_PointStandIn ? m_PointStandIn->GetDescriptorInfo() : VkDescriptorImageInfo{};
}

VkDescriptorImageInfo LocalShadowPass::SpotSampledImage() const
{
    if (m_SpotMap) {
        return m_SpotMap->GetDescriptorInfo();
    }
    return m_SpotStandIn ? m_SpotStandIn->GetDescriptorInfo() : VkDescriptorImageInfo{};
}

void LocalShadowPass::GatherCasters(const RenderFrameContext& view)
{
    // GPU records, world matrices and bones offsets are made once here, before any face is recorded.
    const ShadowPass::BoneSetSource* bones =
        m_BoneSource != nullptr && m_BoneSource->GetBoneSetSource() ? &m_BoneSource->GetBoneSetSource() : nullptr;
    ShadowPass::GatherCasterDraws(view, view.scene->gather->ShadowCasters(), bones, m_Draws);
}

// Relies on m_Draws and m_Merged, which Record fills for the frame before the first view; only the
// light matrix and the pipeline differ between calls.
void LocalShadowPass::RecordView(VkCommandBuffer commandBuffer, VkDescriptorSet frameSet,
                                 const Renderer::VulkanPipeline& pipeline, const Math::Matrix4& light) const
{
    ShadowPass::RecordCasterDraws(commandBuffer, frameSet, pipeline, m_Merged, light, m_Draws);
}

void LocalShadowPass::Record(const RenderFrameContext& view)
{
    // Reset before the early returns, so a frame that records nothing does not report the last
    // frame's lights or views.
    m_Lights = {};
    m_LastViews = 0;
    const bool points = m_PointMap && m_PointPipeline;
    const bool spots = m_SpotMap && m_SpotPipeline;
    if ((!points && !spots) || view.commandBuffer == VK_NULL_HANDLE || view.scene == nullptr ||
        view.scene->gather == nullptr || view.scene->entities == nullptr || view.scene->transforms == nullptr ||
        view.camera == nullptr) {
        return;
    }
    const Math::Vector3 cameraPosition = view.camera->GetPosition();
    m_Lights = SelectShadowLights(view.scene->gather->Lights(), &cameraPosition);
    // A kind without its map or pipeline is removed here, so that GetLights lists only lights
    // whose maps are drawn below.
    if (!points) {
        m_Lights.points.clear();
    }
    if (!spots) {
        m_Lights.spots.clear();
    }
    if (m_Lights.points.empty() && m_Lights.spots.empty()) {
        return;
    }
    GatherCasters(view);
    m_Merged = view.scene->entities->GetMergedGeometry();
    const VkDescriptorSet frameSet = view.ActiveSet();
    // The index is the cube slot, so the loop must follow the selection's order. A full selection
    // of four points and four spots makes 4 * 6 + 4 = 28 views.
    for (uint32_t i = 0; i < m_Lights.points.size(); ++i) {
        const PointShadowLight& light = m_Lights.points[i];
        for (uint32_t face = 0; face < Renderer::PointLightShadowMap::kFaces; ++face) {
            m_PointMap->BeginFace(view.commandBuffer, i, face);
            RecordView(view.commandBuffer, frameSet, *m_PointPipeline,
                       Renderer::PointLightShadowMap::ComputeFaceMatrix(light.position, light.range, face));
            m_PointMap->EndFace(view.commandBuffer);
            ++m_LastViews;
        }
    }
    for (uint32_t i = 0; i < m_Lights.spots.size(); ++i) {
        const SpotShadowLight& light = m_Lights.spots[i];
        m_SpotMap->BeginLight(view.commandBuffer, i);
        RecordView(view.commandBuffer, frameSet, *m_SpotPipeline,
                   Renderer::SpotLightShadowMap::ComputeLightMatrix(light.position, light.direction,
                                                                    light.outerConeAngle, light.range));
        m_SpotMap->EndLight(view.commandBuffer);
        ++m_LastViews;
    }
}

// The returned counts stay zero, so shadow draws do not show up in them; GetLastRenderedViews
// tells how many views were recorded.
PassCounts LocalShadowPass::Record(const ScenePassFrame& frame)
{
    if (frame.view == nullptr) {
        return {};
    }
    // Local lights get maps only in a scene of meshes, as the lighting does.
    if (frame.sceneMode == SceneMode::Meshes) {
        Record(*frame.view);
    } else {
        // Without this, the selection of an earlier mesh frame would stay in GetLights.
        ClearLights();
    }
    return {};
}

} // namespace Orvek::ECS
