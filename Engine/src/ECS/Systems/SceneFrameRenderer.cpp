/*
 * Records a scene frame into the renderer's command buffer by running the frame's pass list stage
 * by stage: shadows, GPU-driven preparation, then main and overlay draws. Whole frames, shadows
 * for a given camera and off-screen targets are separate entry points, and whichever comes first
 * in a renderer frame resets the per-frame state through PrepareFrame. Each holds m_Frame only for
 * its own call, and the private steps rely on it being set. m_View describes the view being
 * recorded and must be filled before the draw list is built or passes record. The sorted draw list
 * is shared by split-screen views and by later off-screen renders.
 */
#include "ECS/Systems/SceneFrameRenderer.h"

#include <algorithm>
#include <cmath>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/MeshRenderingComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Systems/EntityGPUBufferStore.h"
#include "ECS/Systems/Passes/EffectsPass.h"
#include "ECS/Systems/Passes/GPUDrivenPass.h"
#include "ECS/Systems/Passes/LocalShadowPass.h"
#include "ECS/Systems/Passes/OutlinePass.h"
#include "ECS/Systems/Passes/ScenePass.h"
#include "ECS/Systems/Passes/ShadowPass.h"
#include "ECS/Systems/Passes/SkyPass.h"
#include "ECS/Systems/Passes/SplitScreenViews.h"
#include "ECS/Systems/Passes/SpritePass.h"
#include "ECS/Systems/Passes/WireframeOverlayPass.h"
#include "ECS/Systems/SceneDraw/DrawSortKey.h"
#include "ECS/Systems/SceneDraw/TextRasterizer.h"
#include "ECS/Systems/SceneGather.h"
#include "ECS/Systems/SceneTransforms.h"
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

/// Timer pairs of the renderer's GPU timestamps.
constexpr uint32_t kMainSceneTimer = 1;

} // namespace

// Defined here rather than in the header because the text rasterizer is only forward-declared
// there, and its unique_ptr needs the complete type to be constructed and destroyed.
SceneFrameRenderer::SceneFrameRenderer() = default;

// Destruction goes through Release, so it has the same precondition: the device must be idle.
SceneFrameRenderer::~SceneFrameRenderer() { Release(); }

void SceneFrameRenderer::Release() { textRasterizer.reset(); }

void SceneFrameRenderer::PrepareFrame()
{
    const uint64_t serial = m_Frame->renderer->GetFrameSerial();
    // The serial is the once-per-frame guard. It starts at the largest 64-bit value, so the first
    // real frame passes, while a second entry point in the same renderer frame returns here and
    // keeps the statistics, materials and draw list already gathered.
    if (serial == preparedFrameSerial) {
        return;
    }
    preparedFrameSerial = serial;
    frameStats = {};
    materialBuiltThisFrame = false;
    // An empty list also serves as a signal: RenderToTarget takes it to mean that the main pass
    // has not built one yet this frame.
    drawList.clear();
    // Every cached world matrix is recomputed once this frame.
    m_Frame->transforms->BeginFrame();
    sceneMode = m_Frame->sceneMode;
    if (m_Frame->passes != nullptr) {
        for (const std::unique_ptr<IScenePass>& pass : *m_Frame->passes) {
            pass->BeginFrame(m_Frame->renderer->GetCurrentFrame());
        }
    }
    UploadBones();
}

void SceneFrameRenderer::RecordFrame(const SceneFrameResources& frame)
{
    const MeshPass* mesh = frame.FindPass<MeshPass>();
    if (frame.renderer == nullptr || frame.gather == nullptr || mesh == nullptr) {
        return;
    }
    m_Frame = &frame;
    PrepareFrame();
    // Shadows and the GPU-driven culling are recorded before the main render pass begins, because
    // both need to run outside any render pass.
    RecordShadows(frame.renderer->GetCurrentCommandBuffer());
    PrepareGpuDriven(frame.renderer->GetCurrentCommandBuffer());
    frame.renderer->BeginMainRenderPass();
    const VkCommandBuffer commandBuffer = frame.renderer->GetCurrentCommandBuffer();
    // The main pass has already begun at this point, so a missing pipeline or an empty set list
    // leaves it without scene draws but does not skip the pass itself.
    if (commandBuffer != VK_NULL_HANDLE && mesh->GetPipeline() != nullptr && frame.frameSets != nullptr &&
        !frame.frameSets->empty()) {
        if (frame.splitScreen == nullptr || frame.splitScreen->IsEmpty()) {
            RecordSingleView(commandBuffer);
        } else {
            RecordSplitScreen(commandBuffer);
        }
    }
    m_Frame = nullptr;
}

RenderFrameContext SceneFrameRenderer::ViewContext(VkCommandBuffer commandBuffer, Renderer::RenderCamera* camera,
                                                   int32_t offscreenSlot) const
{
    RenderFrameContext view;
    view.scene = m_Frame;
    view.frameIndex = m_Frame->renderer->GetCurrentFrame();
    view.commandBuffer = commandBuffer;
    view.camera = camera;
    // Slot 0 is a real off-screen slot; only a negative slot selects the per-frame sets.
    view.offscreen = offscreenSlot >= 0;
    view.materialStride = MaterialStride();
    view.untexturedMaterial = untexturedRecord;
    if (view.offscreen) {
        // Off-screen sets are laid out frame by frame, with kMaxViews slots in each. With four
        // slots, slot 2 of frame 1 is set 2 + 1 x 4 = 6, so frames in flight do not share a set.
        view.setIndex = static_cast<uint32_t>(offscreenSlot) + view.frameIndex * SplitScreenViews::kMaxViews;
        view.descriptorSets = m_Frame->offscreenSets;
        view.uniformBuffers = m_Frame->offscreenUniforms;
        view.lightingBuffers = m_Frame->offscreenLighting;
        view.shadowDataBuffers = m_Frame->offscreenShadowData;
    } else {
        view.setIndex = view.frameIndex;
        view.descriptorSets = m_Frame->frameSets;
        view.uniformBuffers = m_Frame->frameUniforms;
        view.lightingBuffers = m_Frame->frameLighting;
        view.shadowDataBuffers = m_Frame->frameShadowData;
    }
    return view;
}

void SceneFrameRenderer::PrepareGpuDriven(VkCommandBuffer commandBuffer)
{
    GPUDrivenPass* pass = m_Frame->gpuDriven ? m_Frame->FindPass<GPUDrivenPass>() : nullptr;
    if (pass == nullptr) {
        return;
    }
    // Only the single main view draws through it: split-screen views keep the per-entity draws.
    if (commandBuffer == VK_NULL_HANDLE || m_Frame->frameSets == nullptr || m_Frame->frameSets->empty() ||
        (m_Frame->splitScreen != nullptr && !m_Frame->splitScreen->IsEmpty())) {
        // The pass is told to clear its frame even though nothing is prepared, because
        // RenderToTarget later asks it whether it is active when choosing its entities.
        pass->ClearFrame();
        return;
    }
    // Its textured batches need the materials' textures resolved, and the culling pass runs outside the pass.
    BuildMaterialSSBO();
    // Material indices are looked up through the callback, and the records version goes along with
    // them because a rebuild of the records can change those indices.
    pass->Prepare(
        *m_Frame, commandBuffer, m_Frame->camera, settings.globals.flatShading,
        [this](Entity entity) { return GetMaterialIndex(entity); }, materialRecordsVersion);
}

void SceneFrameRenderer::RecordShadows(VkCommandBuffer commandBuffer)
{
    RecordShadowPasses(commandBuffer, m_Frame->camera, true);
}

void SceneFrameRenderer::RecordShadowPasses(VkCommandBuffer commandBuffer, Renderer::RenderCamera* camera, bool timed)
{
    if (!m_Frame->shadows || commandBuffer == VK_NULL_HANDLE || m_Frame->frameSets == nullptr ||
        m_Frame->frameSets->empty()) {
        return;
    }
    // Material growth rewrites the sets' material binding: it happens before the shadow pass binds them.
    BuildMaterialSSBO();
    // A local context is used instead of m_View, so shadow recording leaves the view state alone.
    // It is created after the materials are built, so it picks up the current untextured record.
    const RenderFrameContext view = ViewContext(commandBuffer, camera, -1);
    ScenePassFrame frame;
    frame.scene = m_Frame;
    frame.commandBuffer = commandBuffer;
    frame.camera = camera;
    frame.view = &view;
    frame.sceneMode = sceneMode;
    frame.timed = timed;
    // The returned counts are dropped: frameStats covers the main and overlay stages, not the
    // shadow draws.
    RecordStage(ScenePassStage::Shadows, frame);
}

void SceneFrameRenderer::RenderShadowsForCamera(const SceneFrameResources& frame, Renderer::RenderCamera* camera)
{
    // All conditions are checked before m_Frame is set, so an early return leaves no frame pointer
    // behind.
    if (frame.renderer == nullptr || frame.gather == nullptr || frame.FindPass<MeshPass>() == nullptr ||
        camera == nullptr || !frame.shadows || !frame.renderer->IsFrameInProgress() || frame.frameSets == nullptr ||
        frame.frameSets->empty()) {
        return;
    }
    m_Frame = &frame;
    PrepareFrame();
    // Untimed: the frame's own shadow pass holds the timer, and a timer query is written once per frame.
    RecordShadowPasses(frame.renderer->GetCurrentCommandBuffer(), camera, false);
    m_Frame = nullptr;
}

void SceneFrameRenderer::PrepareView()
{
    UpdateUniformBuffers();
    BuildMaterialSSBO();
    // ViewContext copied this index before the materials were built for the view, and a rebuild
    // can move the untextured record, so it is read again here.
    m_View.untexturedMaterial = untexturedRecord;
    if (m_Frame->bindless != nullptr) {
        m_Frame->bindless->Update();
    }
}

void SceneFrameRenderer::RecordPasses(const std::vector<Entity>& entities, bool skipSprites)
{
    m_MeshDraws.clear();
    for (const Entity entity : entities) {
        const GatheredMesh* mesh = m_Frame->gather->FindMesh(entity);
        // Skipped sprites are not lost: when the sprite pass has no batch renderer,
        // CollectSpriteMeshDraws adds them separately in layer order, which the draw list does not
        // keep.
        if (mesh == nullptr || (skipSprites && mesh->Has(GatheredMesh::kSprite))) {
            continue;
        }
        AddMeshDraws(*mesh, m_MeshDraws);
    }
    CollectSpriteMeshDraws();
    CollectOutlines(entities);
    // Cleared even for render targets, which collect no wire lines; otherwise they would draw
    // those left from the previous view.
    m_WireframeDraws.clear();
    if (!m_View.target) {
        CollectWireframes();
    }
    ScenePassFrame frame;
    frame.scene = m_Frame;
    frame.commandBuffer = m_View.commandBuffer;
    frame.camera = m_View.camera;
    frame.view = &m_View;
    frame.meshDraws = &m_MeshDraws;
    frame.spriteDraws = &m_SpriteDraws;
    frame.outlineDraws = &m_OutlineDraws;
    frame.wireframeDraws = &m_WireframeDraws;
    frame.sceneMode = sceneMode;
    // Counts are added rather than assigned, so split-screen views and off-screen targets recorded
    // in the same frame sum up until PrepareFrame resets them.
    frameStats += RecordStage(ScenePassStage::Main, frame);
    frameStats += RecordStage(ScenePassStage::Overlays, frame);
}

void SceneFrameRenderer::CollectSpriteMeshDraws()
{
    m_SpriteDraws.clear();
    const SpritePass* pass = m_Frame->FindPass<SpritePass>();
    // With a batch renderer the sprites are not needed as meshes, and the list stays empty.
    if (pass == nullptr || pass->GetRenderer() != nullptr) {
        return;
    }
    // Holds pointers into the gather's sprite list, so its contents are refilled for each view and
    // only the storage is reused.
    m_SpriteOrder.clear();
    for (const Effects::SpriteSource& source : m_Frame->gather->Sprites()) {
        if (source.placed && source.sprite != nullptr && source.sprite->visible) {
            m_SpriteOrder.push_back(&source);
        }
    }
    // Sorts by layer first, then by order in layer: (1, 0), (0, 5), (0, 2) becomes (0, 2), (0, 5),
    // (1, 0). The stable sort keeps sprites with equal values in gather order, so overlapping ones
    // do not swap between frames.
    std::stable_sort(m_SpriteOrder.begin(), m_SpriteOrder.end(),
                     [](const Effects::SpriteSource* a, const Effects::SpriteSource* b) {
                         if (a->sprite->sortingLayer != b->sprite->sortingLayer) {
                             return a->sprite->sortingLayer < b->sprite->sortingLayer;
                         }
                         return a->sprite->orderInLayer < b->sprite->orderInLayer;
                     });
    for (const Effects::SpriteSource* source : m_SpriteOrder) {
        if (const GatheredMesh* mesh = m_Frame->gather->FindMesh(source->entity)) {
            AddMeshDraws(*mesh, m_SpriteDraws);
        }
    }
}

PassCounts SceneFrameRenderer::RecordStage(ScenePassStage stage, const ScenePassFrame& frame) const
{
    PassCounts counts;
    if (m_Frame->passes == nullptr) {
        return counts;
    }
    // List order decides recording order within a stage; passes of other stages are passed over.
    for (const std::unique_ptr<IScenePass>& pass : *m_Frame->passes) {
        if (pass->Stage() == stage) {
            counts += pass->Record(frame);
        }
    }
    return counts;
}

void SceneFrameRenderer::RecordSingleView(VkCommandBuffer commandBuffer)
{
    m_View = ViewContext(commandBuffer, m_Frame->camera, -1);
    const uint32_t width = m_Frame->renderer->GetSwapchainWidth();
    const uint32_t height = m_Frame->renderer->GetSwapchainHeight();
    m_View.viewport = {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, 1.0f};
    m_View.scissor = {{0, 0}, {width, height}};

    PrepareView();
    // Needs the camera in m_View for its distances, and must come before ApplyLevelsOfDetail,
    // which walks the finished list.
    BuildDrawList(false);
    m_Frame->renderer->WriteGpuTimestamp(kMainSceneTimer, false);
    ApplyLevelsOfDetail();
    // Sprites need no skipping here, since the single-view list was built without them.
    RecordPasses(drawList, false);
    m_Frame->renderer->WriteGpuTimestamp(kMainSceneTimer, true);
    m_View = {};
}

void SceneFrameRenderer::RecordSplitScreen(VkCommandBuffer commandBuffer)
{
    m_View = ViewContext(commandBuffer, m_Frame->camera, 0);
    // Built once for all the views. That works because split-screen sort keys use a distance of
    // zero and so do not depend on a camera.
    BuildDrawList(true);
    m_View.scene = m_Frame;
    m_Frame->splitScreen->Record(m_View, m_Frame->gather->ViewCameras(), [this](const RenderFrameContext& view) {
        // Each view replaces m_View, then gets its own uniforms before its draws. Levels of detail
        // are not applied, because they were chosen for the main camera alone.
        m_View = view;
        PrepareView();
        RecordPasses(drawList, true);
    });
    m_View = {};
}

void SceneFrameRenderer::RenderToTarget(const SceneFrameResources& frame, Renderer::RenderTarget* target,
                                        Renderer::RenderCamera* targetCamera, uint32_t slot)
{
    const MeshPass* mesh = frame.FindPass<MeshPass>();
    // The slot limit matters for the set index: slot kMaxViews of frame 0 would be the same set as
    // slot 0 of frame 1.
    if (target == nullptr || target->GetFramebuffer() == VK_NULL_HANDLE || targetCamera == nullptr ||
        frame.renderer == nullptr || mesh == nullptr || mesh->GetPipeline() == nullptr || frame.gather == nullptr ||
        slot >= SplitScreenViews::kMaxViews) {
        return;
    }
    const VkCommandBuffer commandBuffer = frame.renderer->GetCurrentCommandBuffer();
    if (commandBuffer == VK_NULL_HANDLE || frame.offscreenSets == nullptr || frame.offscreenSets->empty() ||
        !frame.renderer->IsFrameInProgress()) {
        return;
    }
    m_Frame = &frame;
    // Off-screen renders may come before the frame's main pass (probe bakes): the frame starts here then.
    PrepareFrame();
    m_View = ViewContext(commandBuffer, targetCamera, static_cast<int32_t>(slot));
    // Marks the view as a render target, which makes RecordPasses leave out the wire lines.
    m_View.target = true;
    m_View.viewport = {0.0f, 0.0f, static_cast<float>(target->GetWidth()), static_cast<float>(target->GetHeight()),
                       0.0f, 1.0f};
    m_View.scissor = {{0, 0}, {target->GetWidth(), target->GetHeight()}};
    PrepareView();
    // Before the frame's main pass there is no draw list yet: every mesh entity, in World order.
    // The main view's list leaves out what the GPU-driven draws drew.
    const GPUDrivenPass* gpuPass = frame.gpuDriven ? frame.FindPass<GPUDrivenPass>() : nullptr;
    const bool gpuDriven = gpuPass != nullptr && gpuPass->IsActive();
    // The draw list is reused only when it is filled and complete; otherwise the gather's full
    // mesh list is used, without sorting.
    const std::vector<Entity>& entities = !drawList.empty() && !gpuDriven ? drawList : frame.gather->MeshEntities();
    RecordPasses(entities, true);
    m_View = {};
    m_Frame = nullptr;
}

void SceneFrameRenderer::BuildDrawList(bool splitScreen)
{
    drawList.clear();
    const SceneGather& gather = *m_Frame->gather;
    // The GPU-driven draws hand over the mesh entities they leave to the per-entity draws, in the mesh pool's
    // order: the list made from those is the one the whole pool makes.
    const GPUDrivenPass* gpuPass = !splitScreen && m_Frame->gpuDriven ? m_Frame->FindPass<GPUDrivenPass>() : nullptr;
    const std::vector<Entity>* leftOver = gpuPass != nullptr ? gpuPass->GetPerEntityCandidates() : nullptr;
    const size_t count = leftOver != nullptr ? leftOver->size() : gather.Draws().size();
    drawList.reserve(count);
    std::vector<std::pair<uint64_t, Entity>>& keyed = m_KeyedDraws;
    keyed.clear();
    keyed.reserve(count);
    const Renderer::RenderCamera* camera = m_View.camera;
    const Math::Vector3 cameraPosition = camera != nullptr ? camera->GetPosition() : Math::Vector3{};
    const auto consider = [&](const GatheredDraw& draw) {
        // The split-screen list keeps sprites (skipped per view) and sorts without distances.
        if (!splitScreen && draw.sprite) {
            return;
        }
        // Entities the GPU already draws would appear twice, and culled ones need no draw at all,
        // so both are left out here.
        if (gpuPass != nullptr && (gpuPass->IsGpuDrawn(draw.entity) || gpuPass->IsCulledAway(draw.entity))) {
            return;
        }
        // A draw without a material keeps key 0, the lowest possible value, so nothing sorts ahead
        // of it.
        uint64_t key = 0;
        if (draw.material != nullptr) {
            const float distance =
                !splitScreen && camera != nullptr ? DistanceBetween(cameraPosition, draw.position) : 0.0f;
            key = Renderer::ComputeDrawSortKey(*draw.material, distance);
        }
        keyed.emplace_back(key, draw.entity);
    };
    if (leftOver != nullptr) {
        for (const Entity entity : *leftOver) {
            // A leftover entity with no gathered draw is dropped.
            if (const GatheredDraw* draw = gather.FindDraw(entity)) {
                consider(*draw);
            }
        }
    } else {
        for (const GatheredDraw& draw : gather.Draws()) {
            consider(draw);
        }
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : keyed) {
        drawList.push_back(entry.second);
    }
}

void SceneFrameRenderer::ApplyLevelsOfDetail()
{
    // The gather chose the levels from the main camera, which only the single view draws from.
    const SceneGather& gather = *m_Frame->gather;
    if (m_View.camera == nullptr || !gather.AnyLevelChange()) {
        return;
    }
    for (const Entity entity : drawList) {
        const GatheredMesh* gathered = gather.FindMesh(entity);
        // A level to come is chosen only for a drawn mesh.
        if (gathered == nullptr || gathered->level == GatheredDraw::kKeepLevel) {
            continue;
        }
        LODComponent* lod = gather.ExtrasOf(*gathered).lod;
        MeshComponent* mesh = gathered->mesh;
        if (lod == nullptr || mesh == nullptr) {
            continue;
        }
        // A level without geometry of its own (a first level that is the entity's mesh) keeps that mesh
        // before it is replaced, so the way back finds it.
        if (lod->currentLOD >= 0 && lod->currentLOD < kMaxLODLevels) {
            LODLevel& leaving = lod->levels[lod->currentLOD];
            // Saves the mesh only into a level that lacks vertices or indices, so a level's own
            // geometry is not overwritten, and an empty mesh is never saved.
            if ((leaving.mesh.vertices.empty() || leaving.mesh.indices.empty()) && !mesh->vertices.empty() &&
                !mesh->indices.empty()) {
                leaving.mesh = *mesh;
                leaving.vertexCount = static_cast<uint32_t>(mesh->vertices.size());
                // Three indices make a triangle, so 36 indices count as 12.
                leaving.triangleCount = static_cast<uint32_t>(mesh->indices.size() / 3);
            }
        }
        const LODLevel& level = lod->levels[gathered->level];
        mesh->vertices = level.mesh.vertices;
        mesh->indices = level.mesh.indices;
        mesh->subMeshes = level.mesh.subMeshes;
        // The stored bounds belong to the old vertices and have to be worked out again.
        mesh->boundsDirty = true;
        lod->currentLOD = gathered->level;
        // The entity's buffers are rebuilt from the new geometry by this frame's draw.
        if (EntityGPUBuffers* record = m_Frame->entities->Find(entity)) {
            record->valid = false;
        }
    }
}

} // namespace Orvek::ECS
