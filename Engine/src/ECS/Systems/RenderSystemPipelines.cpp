/*
 * Creates and rebuilds what the passes draw with: their pipelines, the buffers for each frame in
 * flight, and the descriptor sets that tie buffers and textures to the scene bindings. Passes
 * start in m_StartOrder and release in reverse, because the others build on the mesh pass's set
 * layout. Each is handed a PassSetup that carries the mesh pass's pipeline of that moment.
 * CreateDescriptorSets needs both that pipeline and the buffers from CreateUniformBuffers, so it
 * comes after them. When the render pass changes, pipelines and sets are replaced while the
 * buffers stay.
 */
#include <algorithm>
#include <array>
#include <memory>

#include "ECS/Systems/BoneArena.h"
#include "ECS/Systems/Passes/ComputeLightingPass.h"
#include "ECS/Systems/Passes/EffectsPass.h"
#include "ECS/Systems/Passes/GPUDrivenPass.h"
#include "ECS/Systems/Passes/LocalShadowPass.h"
#include "ECS/Systems/Passes/MeshPass.h"
#include "ECS/Systems/Passes/OutlinePass.h"
#include "ECS/Systems/Passes/ReflectionProbePass.h"
#include "ECS/Systems/Passes/ShadowPass.h"
#include "ECS/Systems/Passes/SkyPass.h"
#include "ECS/Systems/Passes/SpritePass.h"
#include "ECS/Systems/Passes/WireframeOverlayPass.h"
#include "ECS/Systems/RenderSystem.h"
#include "ECS/Systems/SceneDraw/MaterialRecord.h"
#include "ECS/Systems/SceneTextureCache.h"
#include "Logging/Logger.h"
#include "Renderer/GPUDriven/GPUCullingSystem.h"
#include "Renderer/ShadowMap.h"
#include "Renderer/Texture.h"
#include "Renderer/Vulkan/BindlessResources.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanPipeline.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "scene_bindings.h"

namespace Orvek::ECS {

// A snapshot: mainPipeline is null until the mesh pass has built its pipeline, and it goes stale
// once that pass rebuilds. Callers that build several passes in a row therefore ask again for each
// one. Without a Vulkan renderer, width and height keep the defaults of ScenePassSetup.
ScenePassSetup RenderSystem::PassSetup() const
{
    ScenePassSetup setup;
    setup.context = Context();
    setup.renderer = vulkanRenderer;
    setup.bindless = bindless.get();
    setup.mainPipeline = FindPass<MeshPass>()->GetPipeline();
    setup.offscreenRenderPass = offscreenRenderPass;
    setup.content = textureCache->GetContentReader();
    setup.backfaceCulling = m_Settings.backfaceCulling;
    setup.wireframe = m_Settings.wireframe;
    if (vulkanRenderer != nullptr) {
        setup.width = vulkanRenderer->GetSwapchainWidth();
        setup.height = vulkanRenderer->GetSwapchainHeight();
    }
    setup.rayTracing = rayTracingEnabled;
    setup.workers = threadPool.get();
    setup.commandPools = commandBufferPool.get();
    setup.culling = gpuCulling.get();
    return setup;
}

std::vector<IScenePass*> RenderSystem::StartOrder() const
{
    std::vector<IScenePass*> order;
    order.reserve(m_StartOrder.size());
    for (const auto& [pass, place] : m_StartOrder) {
        order.push_back(pass);
    }
    return order;
}

std::vector<IScenePass*> RenderSystem::ReleaseOrder() const
{
    std::vector<IScenePass*> order = StartOrder();
    std::reverse(order.begin(), order.end());
    return order;
}

// Starts the passes whose place lies between first and last, both included, so startup can be
// split over several calls. False means that there is no Vulkan context, or that the main pipeline
// was missing after a pass had started; passes started before that point are left as they are.
bool RenderSystem::BuildPasses(ScenePassStartPlace first, ScenePassStartPlace last)
{
    if (vulkanRenderer == nullptr || Context() == nullptr) {
        return false;
    }
    const MeshPass& mesh = *FindPass<MeshPass>();
    for (const auto& [pass, place] : m_StartOrder) {
        if (place < first || place > last) {
            continue;
        }
        const ScenePassSetup setup = PassSetup();
        pass->Initialize(setup);
        pass->InitializeOffscreen(setup);
        // Checked after every started pass, not once at the end. The mesh pass must therefore be
        // the first one started, or have been started by an earlier call.
        if (mesh.GetPipeline() == nullptr) {
            return false;
        }
    }
    return true;
}

void RenderSystem::SetFluidParticleSource(const Simulation::FluidSystem* fluids)
{
    FindPass<EffectsPass>()->SetFluidSource(fluids);
}

void RenderSystem::SetWeatherParticleSource(const Simulation::WeatherSystem* weather, bool rain)
{
    FindPass<EffectsPass>()->SetWeatherSource(weather, rain);
}

void RenderSystem::SetOffscreenRenderPass(VkRenderPass renderPass)
{
    const MeshPass& mesh = *FindPass<MeshPass>();
    // The same handle is skipped only if its pipelines exist or it is null; a non-null one without
    // an offscreen pipeline is tried again.
    if (renderPass == offscreenRenderPass && (mesh.GetOffscreenPipeline() != nullptr || renderPass == VK_NULL_HANDLE)) {
        return;
    }
    // Frames in flight may still use the pipelines about to be replaced; with none built yet there
    // is nothing to wait for.
    if (mesh.GetOffscreenPipeline() != nullptr && renderer != nullptr) {
        renderer->WaitIdle();
    }
    // Stored before PassSetup is called, which copies it into the setup.
    offscreenRenderPass = renderPass;
    const ScenePassSetup setup = PassSetup();
    for (const std::unique_ptr<IScenePass>& pass : m_Passes) {
        pass->InitializeOffscreen(setup);
    }
}

// Gives each frame in flight its own buffers, so that writing one frame does not disturb another
// that the GPU is still reading. Offscreen views have a uniform and a lighting buffer per frame
// and viewport, while materials exist once per frame. The first failure ends the whole function
// and leaves the slots after it unfilled, which CreateDescriptorSets looks for.
void RenderSystem::CreateUniformBuffers()
{
    Renderer::VulkanContext* context = Context();
    if (context == nullptr) {
        return;
    }
    uniformBuffers.resize(Renderer::kFramesInFlight);
    lightingBuffers.resize(Renderer::kFramesInFlight);
    materialBuffers.resize(Renderer::kFramesInFlight);
    // Frame f and viewport v share slot f * kOffscreenViewports + v. With four viewports, for
    // example, viewport 2 of frame 1 would be slot 6.
    offscreenUniformBuffers.resize(Renderer::kFramesInFlight * kOffscreenViewports);
    offscreenLightingBuffers.resize(Renderer::kFramesInFlight * kOffscreenViewports);
    auto make = [context](std::unique_ptr<Renderer::VulkanBuffer>& slot, uint64_t size, VkBufferUsageFlags usage) {
        slot = std::make_unique<Renderer::VulkanBuffer>(context);
        if (!slot->Create(size, usage, true)) {
            // A failed buffer is dropped, so a null slot is the one sign of failure that later
            // code has to test.
            slot.reset();
            return false;
        }
        return true;
    };
    for (uint32_t f = 0; f < Renderer::kFramesInFlight; ++f) {
        if (!make(uniformBuffers[f], kUniformBufferSize, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT)) {
            ORVEK_LOG_ERROR(RENDER, "RenderSystem: Failed to create uniform buffer %u", f);
            return;
        }
        if (!make(lightingBuffers[f], kLightingBufferSize, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT)) {
            ORVEK_LOG_ERROR(RENDER, "RenderSystem: Failed to create lighting buffer %u", f);
            return;
        }
        // Records are bound by dynamic offset, which Vulkan requires to be a multiple of the
        // device's storage buffer alignment, so the stride depends on that limit. With a stride of
        // 256, record 3 would start at byte 768. The product is taken in 64 bits to keep it from
        // wrapping.
        if (!make(materialBuffers[f],
                  uint64_t{Renderer::MaterialRecordStride(
                      context->deviceProperties.limits.minStorageBufferOffsetAlignment)} *
                      kInitialMaterialCapacity,
                  VK_BUFFER_USAGE_STORAGE_BUFFER_BIT)) {
            ORVEK_LOG_ERROR(RENDER, "RenderSystem: Failed to create material SSBO %u", f);
            return;
        }
        for (uint32_t v = 0; v < kOffscreenViewports; ++v) {
            if (!make(offscreenUniformBuffers[f * kOffscreenViewports + v], kUniformBufferSize,
                      VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT)) {
                ORVEK_LOG_ERROR(RENDER, "RenderSystem: Failed to create offscreen uniform buffer %u (viewport %u)", f,
                                v);
                return;
            }
            if (!make(offscreenLightingBuffers[f * kOffscreenViewports + v], kLightingBufferSize,
                      VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT)) {
                ORVEK_LOG_ERROR(RENDER, "RenderSystem: Failed to create offscreen lighting buffer %u (viewport %u)", f,
                                v);
                return;
            }
        }
    }
}

// Points every scene binding of one set at its resource. A negative offscreenSlot means the main
// view; otherwise it picks the uniform, lighting and shadow data of one frame and viewport, and
// frame must be the frame that slot belongs to. Materials, bones, object data and light lists go
// by frame alone and are shared by its viewports. The uniform, lighting and material buffers are
// used without a null test, so they must exist, and the GPU must not be using the set.
void RenderSystem::WriteDescriptorSet(VkDescriptorSet set, uint32_t frame, int32_t offscreenSlot)
{
    VkDescriptorImageInfo white{VK_NULL_HANDLE, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    if (defaultWhiteTexture && defaultWhiteTexture->IsValid()) {
        white = defaultWhiteTexture->GetDescriptorInfo();
    } else if (offscreenSlot < 0) {
        // Reported for main sets only, so the same missing texture is not logged again for each
        // offscreen slot.
        ORVEK_LOG_ERROR(RENDER, "RenderSystem: Default white texture unavailable - descriptor sets will be invalid");
    }
    auto whole = [](const std::unique_ptr<Renderer::VulkanBuffer>& buffer) {
        return VkDescriptorBufferInfo{buffer ? buffer->GetBuffer() : VK_NULL_HANDLE, 0, VK_WHOLE_SIZE};
    };
    const bool offscreen = offscreenSlot >= 0;
    const auto& uniform = offscreen ? offscreenUniformBuffers[offscreenSlot] : uniformBuffers[frame];
    const auto& lighting = offscreen ? offscreenLightingBuffers[offscreenSlot] : lightingBuffers[frame];
    // The default bone buffer also fills in for other storage buffers that do not exist yet, so
    // that those bindings still name a buffer.
    const VkDescriptorBufferInfo bones = whole(defaultBoneBuffer);
    VkDescriptorBufferInfo objectData = bones;
    // Each frame in flight reads the object records its own culling slot was given.
    if (gpuCulling && gpuCulling->GetObjectDataBuffer(frame) != VK_NULL_HANDLE) {
        objectData = {gpuCulling->GetObjectDataBuffer(frame), 0, VK_WHOLE_SIZE};
    }

    // Indexed by binding number, so the order of the calls below matters only where one binding is
    // set twice: the later call wins. The write structures keep pointers into these arrays, which
    // must therefore stay in place until vkUpdateDescriptorSets returns.
    std::array<VkDescriptorBufferInfo, SCENE_BINDING_COUNT> buffers{};
    std::array<VkDescriptorImageInfo, SCENE_BINDING_COUNT> images{};
    std::array<VkDescriptorType, SCENE_BINDING_COUNT> types{};
    auto image = [&](uint32_t binding, const VkDescriptorImageInfo& info) {
        types[binding] = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        images[binding] = info;
    };
    auto buffer = [&](uint32_t binding, VkDescriptorType type, const VkDescriptorBufferInfo& info) {
        types[binding] = type;
        buffers[binding] = info;
    };
    buffer(SCENE_BINDING_UNIFORMS, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, {uniform->GetBuffer(), 0, kUniformBufferSize});
    buffer(SCENE_BINDING_LIGHTING, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, {lighting->GetBuffer(), 0, kLightingBufferSize});
    // Each draw's dynamic offset picks its record out of the buffer.
    buffer(SCENE_BINDING_MATERIALS, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC,
           {materialBuffers[frame]->GetBuffer(), 0,
            Renderer::MaterialRecordStride(Context()->deviceProperties.limits.minStorageBufferOffsetAlignment)});
    // Each 2D image binding starts out white, and the real shadow maps replace it further down if
    // their pass has one. A pass without a map hands back a null view and the white texture stays.
    for (uint32_t binding : {SCENE_BINDING_BASE_COLOR_MAP, SCENE_BINDING_SHADOW_MAP, SCENE_BINDING_HEIGHT_MAP,
                             SCENE_BINDING_NORMAL_MAP, SCENE_BINDING_METALLIC_ROUGHNESS_MAP, SCENE_BINDING_EMISSIVE_MAP,
                             SCENE_BINDING_POINT_SHADOW_MAPS, SCENE_BINDING_SPOT_SHADOW_MAPS,
                             SCENE_BINDING_SPARE_IMAGE_A, SCENE_BINDING_SPARE_IMAGE_B, SCENE_BINDING_MATCAP_MAP}) {
        image(binding, white);
    }
    // The probe cube map is sampled as a cube: its fallback is a black cube, not the white 2D texture.
    const VkDescriptorImageInfo probeCube = FindPass<ReflectionProbePass>()->FallbackWrittenTo(set);
    image(SCENE_BINDING_PROBE_CUBEMAP, probeCube.imageView != VK_NULL_HANDLE ? probeCube : white);
    if (const VkDescriptorImageInfo shadows = FindPass<ShadowPass>()->SampledImage();
        shadows.imageView != VK_NULL_HANDLE) {
        image(SCENE_BINDING_SHADOW_MAP, shadows);
    }
    const LocalShadowPass& local = *FindPass<LocalShadowPass>();
    if (const VkDescriptorImageInfo points = local.PointSampledImage(); points.imageView != VK_NULL_HANDLE) {
        image(SCENE_BINDING_POINT_SHADOW_MAPS, points);
    }
    if (const VkDescriptorImageInfo spots = local.SpotSampledImage(); spots.imageView != VK_NULL_HANDLE) {
        image(SCENE_BINDING_SPOT_SHADOW_MAPS, spots);
    }
    // The arena's identities; a skinned draw binds a copy of the set that shows its own bones.
    const VkDescriptorBufferInfo arena = m_BoneArena->Descriptor(frame);
    buffer(SCENE_BINDING_BONES, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, arena.buffer != VK_NULL_HANDLE ? arena : bones);
    // Main sets look up shadow data by frame and offscreen sets by slot. The list may still be
    // shorter than that or hold a null entry, so the index is tested first and the default bone
    // buffer used instead.
    const auto& shadowData = offscreen ? offscreenShadowDataBuffers : shadowDataBuffers;
    const size_t shadowSlot = offscreen ? static_cast<size_t>(offscreenSlot) : frame;
    buffer(
        SCENE_BINDING_SHADOW_DATA, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
        whole(shadowSlot < shadowData.size() && shadowData[shadowSlot] ? shadowData[shadowSlot] : defaultBoneBuffer));
    buffer(SCENE_BINDING_OBJECT_DATA, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, objectData);
    // Frame f's sets name frame f's cluster lists.
    const ComputeLightingPass& lights = *FindPass<ComputeLightingPass>();
    // Null until the light lists have been created; the default bone buffer is bound in that case.
    const VkBuffer grid = lights.LightGridBuffer(frame);
    const VkBuffer indices = lights.LightIndexBuffer(frame);
    buffer(SCENE_BINDING_LIGHT_GRID, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
           grid != VK_NULL_HANDLE ? VkDescriptorBufferInfo{grid, 0, VK_WHOLE_SIZE} : bones);
    buffer(SCENE_BINDING_LIGHT_INDICES, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
           indices != VK_NULL_HANDLE ? VkDescriptorBufferInfo{indices, 0, VK_WHOLE_SIZE} : bones);
    buffer(SCENE_BINDING_MORPH_TARGETS, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
           defaultMorphBuffer ? whole(defaultMorphBuffer) : bones);

    // Without the ray-tracing placeholders bindings 21 to 23 stay unwritten; no built-in shader reads them.
    constexpr uint32_t kWrites = SCENE_BINDING_COUNT_WITHOUT_RT;
    std::array<VkWriteDescriptorSet, kWrites> writes{};
    // Walks the binding numbers without gaps, so every number below kWrites must have been given a
    // type and a resource above. One left out would be written with type 0 and a null buffer.
    for (uint32_t binding = 0; binding < kWrites; ++binding) {
        VkWriteDescriptorSet& write = writes[binding];
        write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        write.dstSet = set;
        write.dstBinding = binding;
        write.descriptorCount = 1;
        write.descriptorType = types[binding];
        // Vulkan reads only the pointer that matches the descriptor type, so the other one can
        // stay null.
        if (types[binding] == VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER) {
            write.pImageInfo = &images[binding];
        } else {
            write.pBufferInfo = &buffers[binding];
        }
    }
    vkUpdateDescriptorSets(Context()->device, kWrites, writes.data(), 0, nullptr);
}

// Builds the pool anew and fills one set per frame for the main view, then one per frame and
// viewport for offscreen views. The layout comes from the mesh pass's pipeline, so sets made
// before that pipeline was rebuilt must not be kept. If only the offscreen allocation fails, the
// main sets remain and offscreenDescriptorSets is empty.
void RenderSystem::CreateDescriptorSets()
{
    Renderer::VulkanContext* context = Context();
    const Renderer::VulkanPipeline* pipeline = FindPass<MeshPass>()->GetPipeline();
    if (context == nullptr || pipeline == nullptr) {
        return;
    }
    // CreateUniformBuffers stops at its first failure and fills the last offscreen lighting slot
    // at the very end, so looking at the last slots is enough. The size test comes first because
    // back() on an empty vector is undefined.
    if (uniformBuffers.size() < Renderer::kFramesInFlight || !uniformBuffers.back() || !lightingBuffers.back() ||
        !materialBuffers.back() || !offscreenLightingBuffers.back()) {
        return; // a buffer failed earlier (logged); sets over missing buffers would be invalid
    }
    const VkDevice device = context->device;
    if (descriptorPool != VK_NULL_HANDLE) {
        // Destroying the pool frees its sets too, so no frame may still be using them, and the
        // stored handles are dropped along with it.
        WaitDeviceIdle();
        vkDestroyDescriptorPool(device, descriptorPool, nullptr);
        descriptorPool = VK_NULL_HANDLE;
        descriptorSets.clear();
        offscreenDescriptorSets.clear();
    }
    // Totals for the whole pool, not per set. WriteDescriptorSet fills 2 uniform buffers, 12
    // images, 6 storage buffers and 1 dynamic storage buffer in each set. Ten sets thus come to
    // 20, 120, 60 and 10, which uses up the first and last entries exactly.
    const VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 20},
                                          {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 150},
                                          {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 70},
                                          {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC, 10}};
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    // Must cover kFramesInFlight * (1 + kOffscreenViewports) sets; two frames with four viewports,
    // for example, would need 2 * 5 = 10. Raising either constant means checking this limit and
    // the sizes above.
    poolInfo.maxSets = 10;
    poolInfo.poolSizeCount = 4;
    poolInfo.pPoolSizes = sizes;
    VkResult result = vkCreateDescriptorPool(device, &poolInfo, nullptr, &descriptorPool);
    if (result != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "RenderSystem: Failed to create descriptor pool: %d", static_cast<int>(result));
        // Left null so that the next call does not try to destroy a pool that was never made.
        descriptorPool = VK_NULL_HANDLE;
        return;
    }
    const VkDescriptorSetLayout layout = pipeline->GetDescriptorSetLayout();
    auto allocate = [&](std::vector<VkDescriptorSet>& out, uint32_t count) {
        // Vulkan wants one layout per set, so the same layout is repeated count times.
        const std::vector<VkDescriptorSetLayout> layouts(count, layout);
        VkDescriptorSetAllocateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        info.descriptorPool = descriptorPool;
        info.descriptorSetCount = count;
        info.pSetLayouts = layouts.data();
        out.assign(count, VK_NULL_HANDLE);
        const VkResult allocated = vkAllocateDescriptorSets(device, &info, out.data());
        if (allocated != VK_SUCCESS) {
            // An empty list, rather than one of null handles, tells users that there are no sets.
            out.clear();
        }
        return allocated;
    };
    result = allocate(descriptorSets, Renderer::kFramesInFlight);
    if (result != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "RenderSystem: Failed to allocate descriptor sets: %d", static_cast<int>(result));
        return;
    }
    for (uint32_t f = 0; f < Renderer::kFramesInFlight; ++f) {
        WriteDescriptorSet(descriptorSets[f], f, -1);
    }
    result = allocate(offscreenDescriptorSets, Renderer::kFramesInFlight * kOffscreenViewports);
    if (result != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "RenderSystem: Failed to allocate offscreen descriptor sets: %d",
                        static_cast<int>(result));
        return;
    }
    for (uint32_t f = 0; f < Renderer::kFramesInFlight; ++f) {
        for (uint32_t v = 0; v < kOffscreenViewports; ++v) {
            const uint32_t slot = f * kOffscreenViewports + v;
            WriteDescriptorSet(offscreenDescriptorSets[slot], f, static_cast<int32_t>(slot));
        }
    }
}

// Replaces every pass's pipelines and the descriptor sets in a fixed order: release, drop the
// pool, rebuild, allocate again. It does nothing before startup has finished or without a main
// pipeline. Pass true for deviceIdle only after waiting for the GPU, since the wait is then
// skipped.
void RenderSystem::RecreateEffectPipelinesForRenderPass(bool deviceIdle)
{
    if (FindPass<MeshPass>()->GetPipeline() == nullptr || !initialized) {
        return;
    }
    if (!deviceIdle && renderer != nullptr) {
        renderer->WaitIdle();
    }
    // Pipelines built on the main pipeline's set layout go before it.
    for (IScenePass* pass : ReleaseOrder()) {
        pass->ReleasePipelines();
    }
    if (descriptorPool != VK_NULL_HANDLE && Context() != nullptr) {
        // These sets were allocated with the old layout. With the pool gone here,
        // CreateDescriptorSets finds none to destroy and does not wait a second time.
        vkDestroyDescriptorPool(Context()->device, descriptorPool, nullptr);
        descriptorPool = VK_NULL_HANDLE;
        descriptorSets.clear();
        offscreenDescriptorSets.clear();
    }
    // The mesh pass first: the others build on its new set layout. The sky's cube map and the shadow maps stay.
    for (IScenePass* pass : StartOrder()) {
        // A fresh setup for each pass lets those after the mesh pass see its new pipeline instead
        // of the released one.
        pass->RebuildPipelines(PassSetup());
    }
    // Last, because it reads the set layout from the rebuilt main pipeline. If that pipeline could
    // not be built, it returns early and the set lists stay empty.
    CreateDescriptorSets();
}

} // namespace Orvek::ECS
