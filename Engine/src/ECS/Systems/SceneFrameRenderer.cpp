#include "ECS/Systems/SceneFrameRenderer.h"

#include <algorithm>
#include <cmath>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/MeshRenderingComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Systems/EntityGPUBufferStore.h"
#include "ECS/Systems/RenderSystem.h"
#include "ECS/Systems/SceneDraw/DrawSortKey.h"
#include "ECS/Systems/SceneDraw/TextRasterizer.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "Math/Quaternion.h"
#include "Renderer/RenderCamera.h"
#include "Renderer/RenderTarget.h"
#include "Renderer/Vulkan/BindlessResources.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanPipeline.h"
#include "Renderer/Vulkan/VulkanRenderer.h"

namespace Orvek::ECS {

namespace {

float DistanceBetween(const Math::Vector3& a, const Math::Vector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

/// The whole pixels a viewport covers, kept inside the swapchain.
VkRect2D ScissorFor(float left, float top, float width, float height, float swapWidth, float swapHeight)
{
    const float x0 = std::clamp(std::floor(left), 0.0f, swapWidth);
    const float y0 = std::clamp(std::floor(top), 0.0f, swapHeight);
    const float x1 = std::clamp(std::ceil(left + width), x0, swapWidth);
    const float y1 = std::clamp(std::ceil(top + height), y0, swapHeight);
    return {{static_cast<int32_t>(x0), static_cast<int32_t>(y0)},
            {static_cast<uint32_t>(x1 - x0), static_cast<uint32_t>(y1 - y0)}};
}

/// Main-pass timer pair of the renderer's GPU timestamps.
constexpr uint32_t kMainSceneTimer = 1;

} // namespace

SceneFrameRenderer::SceneFrameRenderer(RenderSystem& renderSystem) : rs(renderSystem) {}

SceneFrameRenderer::~SceneFrameRenderer() { Release(); }

void SceneFrameRenderer::Release()
{
    Renderer::VulkanContext* context = rs.vulkanRenderer != nullptr ? rs.vulkanRenderer->context.get() : nullptr;
    for (FrameDescriptorPool& entry : texturePools) {
        if (entry.pool != VK_NULL_HANDLE && context != nullptr) {
            vkDestroyDescriptorPool(context->device, entry.pool, nullptr);
        }
    }
    texturePools.clear();
    textRasterizer.reset();
}

void SceneFrameRenderer::PrepareFrame()
{
    const uint64_t serial = rs.vulkanRenderer->GetFrameSerial();
    if (serial == preparedFrameSerial) {
        return;
    }
    preparedFrameSerial = serial;
    rs.RefreshComponentPools();
    frameStats = {};
    if (frameSkippedDraws != reportedSkippedDraws) {
        if (frameSkippedDraws > 0) {
            ORVEK_LOG_WARN(RENDER, "SceneFrameRenderer: %u mesh draws left out of the last frame (more than %u draws)",
                           frameSkippedDraws, kMaxDrawBindsPerFrame);
        }
        reportedSkippedDraws = frameSkippedDraws;
    }
    frameDrawBinds = 0;
    frameSkippedDraws = 0;
    materialBuiltThisFrame = false;
    drawList.clear();
    // Every cached world matrix is recomputed once this frame.
    if (rs.transformPool != nullptr) {
        for (const Entity entity : rs.transformPool->GetEntities()) {
            rs.transformPool->Get(entity)->matrixDirty = true;
        }
    }
    const size_t meshCount = rs.world->GetEntitiesWith<MeshComponent>().size();
    const size_t spriteCount = rs.world->GetEntitiesWith<Sprite2DComponent>().size();
    sceneMode = meshCount > spriteCount                                ? SceneMode::Meshes
                : !rs.world->GetEntitiesWith<LightComponent>().empty() ? SceneMode::LightsOnly
                                                                       : SceneMode::Unlit;
    // The renderer waited for this frame slot's fence: its draw sets are free again.
    const uint32_t frame = rs.vulkanRenderer->GetCurrentFrame();
    if (frame < texturePools.size() && texturePools[frame].pool != VK_NULL_HANDLE) {
        vkResetDescriptorPool(rs.vulkanRenderer->context.get()->device, texturePools[frame].pool, 0);
        texturePools[frame].used = 0;
    }
}

void SceneFrameRenderer::RecordFrame()
{
    if (rs.vulkanRenderer == nullptr || !rs.initialized || rs.world == nullptr) {
        return;
    }
    PrepareFrame();
    rs.vulkanRenderer->BeginMainRenderPass();
    const VkCommandBuffer commandBuffer = rs.vulkanRenderer->GetCurrentCommandBuffer();
    if (commandBuffer == VK_NULL_HANDLE || !rs.pipeline || rs.descriptorSets.empty()) {
        return;
    }
    if (rs.offscreenViewports.empty()) {
        RecordSingleView(commandBuffer);
    } else {
        RecordSplitScreen(commandBuffer);
    }
}

RenderFrameContext SceneFrameRenderer::ViewContext(VkCommandBuffer commandBuffer, Renderer::RenderCamera* camera,
                                                   int32_t offscreenSlot) const
{
    RenderFrameContext view;
    view.frameIndex = rs.vulkanRenderer->GetCurrentFrame();
    view.commandBuffer = commandBuffer;
    view.camera = camera;
    view.offscreen = offscreenSlot >= 0;
    if (view.offscreen) {
        view.setIndex = static_cast<uint32_t>(offscreenSlot) + view.frameIndex * RenderSystem::kOffscreenViewports;
        view.descriptorSets = &rs.offscreenDescriptorSets;
        view.uniformBuffers = &rs.offscreenUniformBuffers;
        view.lightingBuffers = &rs.offscreenLightingBuffers;
    } else {
        view.setIndex = view.frameIndex;
        view.descriptorSets = &rs.descriptorSets;
        view.uniformBuffers = &rs.uniformBuffers;
        view.lightingBuffers = &rs.lightingBuffers;
    }
    return view;
}

void SceneFrameRenderer::BindScenePipeline(VkCommandBuffer commandBuffer, const Renderer::VulkanPipeline& scenePipeline)
{
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, scenePipeline.GetPipeline());
    rs.boundPipelineVariant = -1;
    const VkDescriptorSet set = ActiveSet();
    const uint32_t dynamicOffset = 0;
    if (set != VK_NULL_HANDLE) {
        vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, scenePipeline.GetLayout(), 0, 1, &set,
                                1, &dynamicOffset);
    }
    if (rs.bindless && rs.bindless->GetDescriptorSet() != VK_NULL_HANDLE) {
        const VkDescriptorSet bindlessSet = rs.bindless->GetDescriptorSet();
        vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, scenePipeline.GetLayout(), 1, 1,
                                &bindlessSet, 0, nullptr);
    }
}

void SceneFrameRenderer::ResetBindingCaches()
{
    boundTextures = {};
    boundSet = VK_NULL_HANDLE;
    mergedBuffersBound = false;
}

void SceneFrameRenderer::RecordSingleView(VkCommandBuffer commandBuffer)
{
    m_View = ViewContext(commandBuffer, rs.camera, -1);
    const uint32_t width = rs.vulkanRenderer->GetSwapchainWidth();
    const uint32_t height = rs.vulkanRenderer->GetSwapchainHeight();
    m_View.viewport = {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, 1.0f};
    m_View.scissor = {{0, 0}, {width, height}};

    UpdateUniformBuffers();
    BuildMaterialSSBO();
    if (rs.bindless) {
        rs.bindless->Update();
    }
    BuildDrawList(false);
    rs.vulkanRenderer->WriteGpuTimestamp(kMainSceneTimer, false);

    BindScenePipeline(commandBuffer, *rs.pipeline);
    vkCmdSetViewport(commandBuffer, 0, 1, &m_View.viewport);
    vkCmdSetScissor(commandBuffer, 0, 1, &m_View.scissor);
    ResetBindingCaches();

    for (const Entity entity : drawList) {
        SelectLevelOfDetail(entity);
        RenderEntity(entity);
    }
    RenderOutlines(drawList, rs.outlinePipeline.get());
    RenderWireframeOverlay();
    rs.vulkanRenderer->WriteGpuTimestamp(kMainSceneTimer, true);
    m_View = {};
}

void SceneFrameRenderer::RecordSplitScreen(VkCommandBuffer commandBuffer)
{
    m_View = ViewContext(commandBuffer, rs.camera, 0);
    BuildDrawList(true);

    const float swapWidth = static_cast<float>(rs.vulkanRenderer->GetSwapchainWidth());
    const float swapHeight = static_cast<float>(rs.vulkanRenderer->GetSwapchainHeight());
    const size_t views = std::min<size_t>(rs.offscreenViewports.size(), RenderSystem::kOffscreenViewports);
    for (size_t v = 0; v < views; ++v) {
        const ViewportRecord& record = rs.offscreenViewports[v];
        CameraComponent cameraComponent;
        TransformComponent transform;
        {
            std::lock_guard<std::recursive_mutex> lock(rs.world->GetMutex());
            const CameraComponent* foundCamera = rs.world->GetComponent<CameraComponent>(record.cameraEntity);
            const TransformComponent* foundTransform = rs.world->GetComponent<TransformComponent>(record.cameraEntity);
            if (foundCamera == nullptr || foundTransform == nullptr) {
                continue;
            }
            cameraComponent = *foundCamera;
            transform = *foundTransform;
        }
        const float w = swapWidth * record.width;
        const float h = swapHeight * record.height;
        if (!(w > 0.0f) || !(h > 0.0f)) {
            continue; // Vulkan refuses empty viewports
        }
        const float aspect = h != 0.0f ? w / h : 1.0f;
        Renderer::RenderCamera view;
        if (cameraComponent.projectionType != 0) {
            const float size = cameraComponent.orthoSize;
            view.SetOrthographic(-size * aspect, size * aspect, -size, size, cameraComponent.nearPlane,
                                 cameraComponent.farPlane);
        } else {
            view.SetPerspective(cameraComponent.fieldOfView, aspect, cameraComponent.nearPlane,
                                cameraComponent.farPlane);
        }
        const Math::Vector3 forward = transform.rotation.Rotate(Math::Vector3{0.0f, 0.0f, -1.0f});
        const Math::Vector3 up = transform.rotation.Rotate(Math::Vector3{0.0f, 1.0f, 0.0f});
        view.SetLookAt(transform.position, transform.position + forward, up);
        m_View = ViewContext(commandBuffer, &view, static_cast<int32_t>(v));
        const float left = swapWidth * record.x;
        const float top = swapHeight * record.y;
        m_View.viewport = {left, top, w, h, 0.0f, 1.0f};
        m_View.scissor = ScissorFor(left, top, w, h, swapWidth, swapHeight);

        UpdateUniformBuffers();
        BuildMaterialSSBO();
        if (rs.bindless) {
            rs.bindless->Update();
        }
        BindScenePipeline(commandBuffer, *rs.pipeline);
        vkCmdSetViewport(commandBuffer, 0, 1, &m_View.viewport);
        vkCmdSetScissor(commandBuffer, 0, 1, &m_View.scissor);
        ResetBindingCaches();

        for (const Entity entity : drawList) {
            if (rs.sprite2DPool != nullptr && rs.sprite2DPool->Has(entity)) {
                continue;
            }
            RenderEntity(entity);
        }
        RenderOutlines(drawList, rs.outlinePipeline.get());
        RenderWireframeOverlay();
    }
    m_View = {};
}

void SceneFrameRenderer::RenderToTarget(Renderer::RenderTarget* target, Renderer::RenderCamera* targetCamera,
                                        uint32_t slot)
{
    if (target == nullptr || target->GetFramebuffer() == VK_NULL_HANDLE || targetCamera == nullptr ||
        rs.vulkanRenderer == nullptr || !rs.initialized || !rs.pipeline || rs.world == nullptr ||
        slot >= RenderSystem::kOffscreenViewports) {
        return;
    }
    const VkCommandBuffer commandBuffer = rs.vulkanRenderer->GetCurrentCommandBuffer();
    if (commandBuffer == VK_NULL_HANDLE || rs.offscreenDescriptorSets.empty() ||
        !rs.vulkanRenderer->IsFrameInProgress()) {
        return;
    }
    // Off-screen renders may come before the frame's main pass (probe bakes): the frame starts here then.
    PrepareFrame();
    m_View = ViewContext(commandBuffer, targetCamera, static_cast<int32_t>(slot));
    m_View.target = true;
    m_View.viewport = {0.0f, 0.0f, static_cast<float>(target->GetWidth()), static_cast<float>(target->GetHeight()),
                       0.0f, 1.0f};
    m_View.scissor = {{0, 0}, {target->GetWidth(), target->GetHeight()}};

    UpdateUniformBuffers();
    BuildMaterialSSBO();
    if (rs.bindless) {
        rs.bindless->Update();
    }
    vkCmdSetViewport(commandBuffer, 0, 1, &m_View.viewport);
    vkCmdSetScissor(commandBuffer, 0, 1, &m_View.scissor);
    ResetBindingCaches();
    const Renderer::VulkanPipeline& targetPipeline = rs.offscreenPipeline ? *rs.offscreenPipeline : *rs.pipeline;
    BindScenePipeline(commandBuffer, targetPipeline);

    // Before the frame's main pass there is no draw list yet: every mesh entity, in World order.
    const std::vector<Entity>& entities = !drawList.empty() ? drawList : rs.world->GetEntitiesWith<MeshComponent>();
    const DrawOptions options{&targetPipeline, true};
    for (const Entity entity : entities) {
        if (rs.sprite2DPool != nullptr && rs.sprite2DPool->Has(entity)) {
            continue;
        }
        DrawEntity(entity, options);
    }
    RenderOutlines(entities,
                   rs.offscreenOutlinePipeline ? rs.offscreenOutlinePipeline.get() : rs.outlinePipeline.get());
    m_View = {};
}

void SceneFrameRenderer::BuildDrawList(bool splitScreen)
{
    drawList.clear();
    if (rs.meshPool == nullptr || rs.transformPool == nullptr) {
        return;
    }
    drawList.reserve(rs.meshPool->Size());
    std::vector<std::pair<uint64_t, Entity>> keyed;
    keyed.reserve(rs.meshPool->Size());
    const Renderer::RenderCamera* camera = m_View.camera;
    const Math::Vector3 cameraPosition = camera != nullptr ? camera->GetPosition() : Math::Vector3{};
    for (const Entity entity : rs.meshPool->GetEntities()) {
        const TransformComponent* transform = rs.transformPool->Get(entity);
        if (transform == nullptr || !transform->visible) {
            continue;
        }
        // The split-screen list keeps sprites (skipped per view) and sorts without distances.
        if (!splitScreen && rs.sprite2DPool != nullptr && rs.sprite2DPool->Has(entity)) {
            continue;
        }
        uint64_t key = 0;
        if (const MaterialComponent* material = rs.materialPool != nullptr ? rs.materialPool->Get(entity) : nullptr) {
            const float distance =
                !splitScreen && camera != nullptr ? DistanceBetween(cameraPosition, transform->position) : 0.0f;
            key = Renderer::ComputeDrawSortKey(*material, distance);
        }
        keyed.emplace_back(key, entity);
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : keyed) {
        drawList.push_back(entry.second);
    }
}

void SceneFrameRenderer::SelectLevelOfDetail(Entity entity)
{
    if (m_View.camera == nullptr) {
        return;
    }
    LODComponent* lod = rs.world->GetComponent<LODComponent>(entity);
    const TransformComponent* transform = rs.transformPool->Get(entity);
    if (lod == nullptr || !lod->enabled || lod->levelCount <= 1 || transform == nullptr) {
        return;
    }
    const float metric = DistanceBetween(m_View.camera->GetPosition(), transform->position);
    const int32_t current = lod->currentLOD;
    const float h = lod->hysteresis;
    int32_t chosen = current;
    for (int32_t j = 0; j + 1 < lod->levelCount && j + 1 < static_cast<int32_t>(kMaxLODLevels); ++j) {
        const float threshold = lod->levels[j].maxDistance;
        if (j < current) {
            if (metric < threshold - threshold * h) {
                chosen = j;
                break;
            }
        } else if (metric > threshold + threshold * h) {
            chosen = j + 1;
        } else {
            break;
        }
    }
    MeshComponent* mesh = rs.meshPool->Get(entity);
    if (chosen == current || chosen >= lod->levelCount || mesh == nullptr) {
        return;
    }
    const LODLevel& level = lod->levels[chosen];
    if (level.mesh.vertices.empty() || level.mesh.indices.empty()) {
        return;
    }
    mesh->vertices = level.mesh.vertices;
    mesh->indices = level.mesh.indices;
    mesh->subMeshes = level.mesh.subMeshes;
    mesh->boundsDirty = true;
    lod->currentLOD = chosen;
    // The entity's buffers are rebuilt from the new geometry by this frame's draw.
    if (EntityGPUBuffers* record = rs.entityStore->Find(entity)) {
        record->valid = false;
    }
}

VkDescriptorSet SceneFrameRenderer::ActiveSet() const { return m_View.ActiveSet(); }

} // namespace Orvek::ECS
