/*
 * Owns the scene's render passes and the GPU objects they share, and drives them through start-up,
 * each frame and shutdown. The constructor fixes the pass list; Initialize builds shared resources
 * and passes in stages, then starts every pass. Each update advances clocks, applies changes that
 * had to wait, gathers the World and hands a SceneFrameResources snapshot to the compute passes
 * and then to the frame renderer. Off-screen targets and extra shadow views take the same gather
 * and snapshot route and stamp the frame serial, which holds back image replacements until a later
 * frame. Shutdown waits for the device before it releases anything the GPU may read.
 */
#include "ECS/Systems/RenderSystem.h"
#include "ECS/Systems/BoneArena.h"
#include "ECS/Systems/EntityGPUBufferStore.h"
#include "ECS/Systems/Passes/ComputeLightingPass.h"
#include "ECS/Systems/Passes/EffectsPass.h"
#include "ECS/Systems/Passes/GPUDrivenPass.h"
#include "ECS/Systems/Passes/GPUParticlePass.h"
#include "ECS/Systems/Passes/LocalShadowPass.h"
#include "ECS/Systems/Passes/MeshPass.h"
#include "ECS/Systems/Passes/OITPass.h"
#include "ECS/Systems/Passes/OutlinePass.h"
#include "ECS/Systems/Passes/RayTracingPass.h"
#include "ECS/Systems/Passes/ReflectionProbePass.h"
#include "ECS/Systems/Passes/ScenePassFrame.h"
#include "ECS/Systems/Passes/ShadowPass.h"
#include "ECS/Systems/Passes/SkyPass.h"
#include "ECS/Systems/Passes/SplitScreenViews.h"
#include "ECS/Systems/Passes/SpritePass.h"
#include "ECS/Systems/Passes/UpscalerPass.h"
#include "ECS/Systems/Passes/WireframeOverlayPass.h"
#include "ECS/Systems/RenderFrameContext.h"
#include "ECS/Systems/SceneDraw/SceneUniforms.h"
#include "ECS/Systems/SceneFrameRenderer.h"
#include "ECS/Systems/SceneGather.h"
#include "ECS/Systems/SceneTextureCache.h"
#include "ECS/Systems/SceneTransforms.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include "Animation/AnimationRenderUpdate.h"
#include "Core/Allocator.h"
#include "ECS/Components/AnimationComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/MeshRenderingComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Components/WaterComponents.h"
#include "ECS/Systems/ShaderHotReload.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "Renderer/AsyncComputeScheduler.h"
#include "Renderer/DeferredReleaseQueue.h"
#include "Renderer/GPUDriven/CullingTypes.h"
#include "Renderer/GPUDriven/GPUCullingSystem.h"
#include "Renderer/GPUDriven/MergedGeometryBuffer.h"
#include "Renderer/RenderCamera.h"
#include "Renderer/ShadowMap.h"
#include "Renderer/Texture.h"
#include "Renderer/ThreadPool.h"
#include "Renderer/Vulkan/BindlessResources.h"
#include "Renderer/Vulkan/CommandBufferPool.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanPipeline.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "Renderer/Vulkan/VulkanShader.h"
#include "Simulation/WindSystem.h"

namespace Orvek::ECS {

static_assert(RenderSystem::kOffscreenViewports == SplitScreenViews::kMaxViews, "one off-screen set slot per view");

namespace {
// 8 MiB of scratch memory, rewound by RecordFrame at the start of its work, so nothing allocated
// from it may be kept into the next call.
constexpr uint64_t kFrameAllocatorBytes = 0x800000;
constexpr uint32_t kDefaultBoneCount = 256;
constexpr uint64_t kInitialArenaMatrices = 16 * 1024; ///< grows with the scene's skinned entities

/// The camera drawn when the owner set none; lives as long as the program.
Renderer::RenderCamera* BuiltInCamera()
{
    // A function-local static runs the lambda on the first call only; later calls return the same
    // camera, including any change made to it. The aspect ratio 1.7777778 is 16:9.
    static Renderer::RenderCamera* const builtIn = [] {
        auto* camera = new Renderer::RenderCamera();
        camera->SetPerspective(45.0f, 1.7777778f, 0.1f, 100.0f);
        camera->SetLookAt({0.0f, 0.0f, 3.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
        return camera;
    }();
    return builtIn;
}

// Returns null when creation fails, so callers can store the result directly and test it; the
// half-made buffer is freed on return.
std::unique_ptr<Renderer::VulkanBuffer> MakeHostBuffer(Renderer::VulkanContext* context, uint64_t size,
                                                       VkBufferUsageFlags usage)
{
    auto buffer = std::make_unique<Renderer::VulkanBuffer>(context);
    if (!buffer->Create(size, usage, true)) {
        return nullptr;
    }
    return buffer;
}
} // namespace

// vulkanRenderer is null when the backend is of another kind; Initialize then logs an error and
// leaves the system uninitialised. The stores take *releaseQueue, so the queue has to be
// constructed before them, which the members' declaration order decides.
RenderSystem::RenderSystem(World* inWorld, Renderer::IRenderBackend* inRenderer)
    : world(inWorld), renderer(inRenderer), vulkanRenderer(dynamic_cast<Renderer::VulkanRenderer*>(inRenderer)),
      m_SplitScreen(std::make_unique<SplitScreenViews>()), threadPool(std::make_unique<Renderer::ThreadPool>()),
      releaseQueue(std::make_unique<Renderer::DeferredReleaseQueue>(Renderer::kFramesInFlight)),
      entityStore(std::make_unique<EntityGPUBufferStore>(inWorld, vulkanRenderer, *releaseQueue)),
      textureCache(std::make_unique<SceneTextureCache>(inWorld, vulkanRenderer, *releaseQueue)),
      m_Transforms(std::make_unique<SceneTransforms>(inWorld)), m_Gather(std::make_unique<SceneGather>()),
      m_ShaderHotReload(std::make_unique<ShaderHotReload>())
{
    m_BoneArena = std::make_unique<BoneArena>();
    // The pass list: each stage records its passes in this order (the main stage's is the draw order); each pass
    // is built and started at its start-up place, whose order ScenePassStartPlace gives.
    using Place = ScenePassStartPlace;
    // Held in a local first because the wireframe overlay needs a reference to it. Moving the
    // unique_ptr into the list moves only the pointer, so meshPass stays valid.
    auto mesh = std::make_unique<MeshPass>();
    MeshPass& meshPass = *mesh;
    AddPass(std::make_unique<ShadowPass>(), Place::ShadowMaps);
    AddPass(std::make_unique<LocalShadowPass>(), Place::ShadowMaps);
    AddPass(std::make_unique<GPUDrivenPass>(), Place::GPUDriven);
    AddPass(std::move(mesh), Place::MainPipeline);
    // After the opaque meshes, before anything that blends over the sky.
    AddPass(std::make_unique<SkyPass>(), Place::Sky);
    AddPass(std::make_unique<OutlinePass>(), Place::Overlays);
    AddPass(std::make_unique<WireframeOverlayPass>(meshPass), Place::Overlays);
    AddPass(std::make_unique<SpritePass>(
                [this](std::shared_ptr<Renderer::Texture> texture) { RetireTexture(std::move(texture)); }),
            Place::Sprites);
    AddPass(std::make_unique<EffectsPass>(), Place::Effects);
    AddPass(std::make_unique<OITPass>(), Place::Transparency);
    AddPass(std::make_unique<ReflectionProbePass>(descriptorSets, offscreenDescriptorSets), Place::ReflectionProbes);
    AddPass(std::make_unique<ComputeLightingPass>(), Place::Lighting);
    AddPass(std::make_unique<GPUParticlePass>(), Place::Particles);
    // Must follow the reflection probe pass: FindPass looks it up in the list as it stands now,
    // and finds nothing if the probes are added later.
    AddPass(
        std::make_unique<RayTracingPass>(RayTracingPass::Sources{vulkanRenderer, entityStore.get(), m_Transforms.get(),
                                                                 releaseQueue.get(), FindPass<ReflectionProbePass>()}),
        Place::RayTracing);
    AddPass(std::make_unique<UpscalerPass>(vulkanRenderer), Place::Last);
    // The pass is looked up when a record is retired, not here. The lambda holds this, so the
    // system must outlive the listener's last call.
    entityStore->SetRetireListener(
        [this](const EntityGPUBuffers& record) { FindPass<RayTracingPass>()->OnGeometryRetired(record); });

    ShadowPass* shadows = FindPass<ShadowPass>();
    // Shadow casters read their bones from the same arena as the main pass; the offset is asked
    // for when it is needed, since an entity's place can differ between frames.
    shadows->SetBoneSetSource([this](Entity entity, uint32_t) { return m_BoneArena->OffsetOf(entity); });
    FindPass<LocalShadowPass>()->ShareBoneSets(shadows);
}

// Keeps two orders: m_Passes in the order of the calls, which recording follows, and m_StartOrder
// sorted by place, which start-up follows. A null pass, or one that comes after Initialize has
// finished, is refused with false.
bool RenderSystem::AddPass(std::unique_ptr<IScenePass> pass, ScenePassStartPlace place)
{
    if (initialized || pass == nullptr) {
        return false;
    }
    // Inserting before the first entry with a greater place keeps equal places in call order. With
    // places 1, 1, 3 already listed, a new 1 goes between the second 1 and the 3.
    const auto after = std::find_if(m_StartOrder.begin(), m_StartOrder.end(),
                                    [place](const auto& entry) { return entry.second > place; });
    // m_StartOrder keeps a raw pointer, so it has to be taken before the pass is moved into
    // m_Passes, the owner.
    m_StartOrder.insert(after, {pass.get(), place});
    m_Passes.push_back(std::move(pass));
    return true;
}

RenderSystem::~RenderSystem()
{
    Shutdown();
    // In reverse build order, as Shutdown releases them: the others build on the mesh pass's set layout.
    for (IScenePass* pass : ReleaseOrder()) {
        // Destroys the pass through its owning slot and leaves a null there; erasing the slot
        // would shift the list while it is being walked.
        for (std::unique_ptr<IScenePass>& owned : m_Passes) {
            if (owned.get() == pass) {
                owned.reset();
            }
        }
    }
    // These raw pointers dangle once the loop above has destroyed the passes, so they go too.
    m_StartOrder.clear();
    m_Passes.clear();
}

Renderer::VulkanContext* RenderSystem::Context() const
{
    return vulkanRenderer != nullptr ? vulkanRenderer->context.get() : nullptr;
}

// Does nothing without a device, so callers need not check. A wait callback set on the context
// takes the place of the plain Vulkan wait.
void RenderSystem::WaitDeviceIdle() const
{
    Renderer::VulkanContext* context = Context();
    if (context == nullptr || context->device == VK_NULL_HANDLE) {
        return;
    }
    if (context->waitIdleCallback) {
        context->waitIdleCallback();
    } else {
        vkDeviceWaitIdle(context->device);
    }
}

// Builds in stages because later objects need earlier ones. Each early return leaves initialized
// false, so the frame methods keep doing nothing and the call can be tried again. Most later
// failures only log and fall back to something simpler.
void RenderSystem::Initialize()
{
    if (initialized) {
        return;
    }
    ORVEK_LOG_INFO(RENDER, "RenderSystem: Initializing RenderSystem...");
    Renderer::VulkanContext* context = Context();
    if (context == nullptr || context->device == VK_NULL_HANDLE) {
        ORVEK_LOG_ERROR(RENDER, "RenderSystem: no Vulkan renderer, nothing will be drawn");
        return;
    }
    // A camera the owner set before this call is kept; the built-in one fills in only for null.
    if (camera == nullptr) {
        camera = BuiltInCamera();
    }

    // The bindless table decides the fragment shader variant, so it comes first.
    if (context->supportsDescriptorIndexing) {
        bindless = std::make_unique<Renderer::BindlessResourceManager>(context);
        if (!bindless->Initialize()) {
            ORVEK_LOG_WARN(RENDER, "RenderSystem: Bindless resource manager initialization failed — per-entity "
                                   "descriptors will be used");
            bindless.reset();
        }
    }

    // Without the main shaders or the main pipeline nothing can be drawn: the system stays uninitialised.
    if (!BuildPasses(ScenePassStartPlace::MainPipeline, ScenePassStartPlace::ShadowMaps)) {
        return;
    }
    ApplyShadowMapSettings();

    defaultWhiteTexture = std::make_unique<Renderer::Texture>(context);
    if (!defaultWhiteTexture->CreateSolidColor(255, 255, 255, 255)) {
        ORVEK_LOG_FATAL(RENDER, "RenderSystem: Failed to create default white texture — rendering will be broken");
    } else if (bindless && defaultWhiteTexture->IsValid()) {
        const VkDescriptorImageInfo info = defaultWhiteTexture->GetDescriptorInfo();
        // The white texture's table index goes along with the table. If the texture could not be
        // made, the cache is not given the table at all.
        textureCache->SetBindless(bindless.get(), bindless->RegisterTexture(info.imageView, info.sampler));
    }

    defaultBoneBuffer =
        MakeHostBuffer(context, kDefaultBoneCount * sizeof(Math::Matrix4), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
    if (defaultBoneBuffer) {
        // Identity matrices leave a vertex where it is, so a mesh bound to this buffer keeps its
        // unskinned shape.
        const std::vector<Math::Matrix4> identities(kDefaultBoneCount, Math::Matrix4::Identity());
        defaultBoneBuffer->UploadData(identities.data(), identities.size() * sizeof(Math::Matrix4), 0);
    } else {
        ORVEK_LOG_WARN(RENDER, "RenderSystem: Failed to create default bone buffer");
    }
    if (!m_BoneArena->Create(context, Renderer::kFramesInFlight, kInitialArenaMatrices)) {
        ORVEK_LOG_WARN(RENDER, "RenderSystem: Failed to create the bone arena; skinned meshes draw unskinned");
    }
    // Eight bytes hold the two zero floats uploaded below.
    defaultMorphBuffer = MakeHostBuffer(context, 8, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
    if (defaultMorphBuffer) {
        const float zeros[2] = {0.0f, 0.0f};
        defaultMorphBuffer->UploadData(zeros, sizeof(zeros), 0);
    } else {
        ORVEK_LOG_WARN(RENDER, "RenderSystem: Failed to create default morph buffer");
    }
    // One per main set: a frame's write never changes the matrices the previous frame still reads, nor does
    // one view's write change another's.
    shadowDataBuffers.resize(Renderer::kFramesInFlight);
    // One buffer for each view in each frame in flight, so that two views of one frame, or one
    // view in two frames, have separate records.
    offscreenShadowDataBuffers.resize(Renderer::kFramesInFlight * kOffscreenViewports);
    for (auto* list : {&shadowDataBuffers, &offscreenShadowDataBuffers}) {
        for (auto& buffer : *list) {
            // A failed buffer stays in the list as null instead of being removed, which keeps the
            // list parallel to the descriptor sets; RenderFrameContext then returns null for that
            // index.
            buffer = MakeHostBuffer(context, kShadowDataSize, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
            if (!buffer) {
                ORVEK_LOG_WARN(RENDER, "RenderSystem: Failed to create shadow data SSBO");
            } else {
                // Zeroed records give the buffer defined contents before any shadow pass has
                // written to it.
                const Renderer::ShadowDataSSBO empty{};
                buffer->UploadData(&empty, sizeof(empty), 0);
            }
        }
    }

    CreateUniformBuffers();
    CreateDescriptorSets();
    // Points at the vector, not at the sets in it, so the pointer stays good when
    // CreateDescriptorSets fills the vector again.
    activeDescriptorSets = &descriptorSets;

    CreateDefaultMesh();

    BuildPasses(ScenePassStartPlace::Effects, ScenePassStartPlace::Sky);
    SetupShaderWatchers();
    entityStore->Initialize();

    // Settled before the GPU-driven place is built below, so that by then the culling system
    // either works or is gone. A failure also clears the switch, so a later Initialize does not
    // try again.
    if (gpuCullingEnabled) {
        gpuCulling = std::make_unique<Renderer::GPUCullingSystem>(context);
        if (gpuCulling->Initialize()) {
            ORVEK_LOG_INFO(RENDER, "RenderSystem: GPU frustum culling enabled");
            // The object-data binding now has its real buffer.
            CreateDescriptorSets();
        } else {
            ORVEK_LOG_WARN(RENDER, "RenderSystem: GPUCullingSystem initialization failed, using CPU culling");
            gpuCulling.reset();
            gpuCullingEnabled = false;
        }
    }
    BuildPasses(ScenePassStartPlace::GPUDriven, ScenePassStartPlace::Last);

    asyncCompute = std::make_unique<Renderer::AsyncComputeScheduler>();
    if (asyncCompute->Initialize(context, Renderer::kFramesInFlight)) {
        ORVEK_LOG_INFO(RENDER, "RenderSystem: Async compute scheduler enabled (RT/denoise overlap)");
    } else {
        // Null is how the frame's passes learn that there is no scheduler: FrameResources hands
        // this pointer on as it is.
        asyncCompute.reset();
    }

    // The same count sizes the thread pool and the command buffer pool; keep the two equal when
    // changing either.
    const uint32_t workerCount = Renderer::ThreadPool::WorkerCountFor(std::thread::hardware_concurrency());
    threadPool->Start(workerCount);
    commandBufferPool = std::make_unique<Renderer::CommandBufferPool>();
    if (!commandBufferPool->Initialize(context, workerCount, Renderer::kFramesInFlight)) {
        ORVEK_LOG_WARN(RENDER, "RenderSystem: CommandBufferPool init failed, shadow passes will be single-threaded");
        commandBufferPool.reset();
    }
    frameAllocator = std::make_unique<LinearAllocator>(kFrameAllocatorBytes);
    // Taken only after every place is built and the shared objects exist, because all passes are
    // started from this one setup.
    const ScenePassSetup started = PassSetup();
    for (IScenePass* pass : StartOrder()) {
        pass->Start(started);
    }
    // The sets were written before the light lists existed: they bind them now.
    for (uint32_t f = 0; f < descriptorSets.size(); ++f) {
        // The index -1 marks a main set; off-screen sets pass their own slot instead.
        WriteDescriptorSet(descriptorSets[f], f, -1);
    }
    for (uint32_t slot = 0; slot < offscreenDescriptorSets.size(); ++slot) {
        // Off-screen sets lie frame by frame: the index is view + frame * kOffscreenViewports, and
        // dividing gives the frame back. With four views, slot 6 is view 2 of frame 1.
        WriteDescriptorSet(offscreenDescriptorSets[slot], slot / kOffscreenViewports, static_cast<int32_t>(slot));
    }
    frameRenderer = std::make_unique<SceneFrameRenderer>();
    frameRenderer->settings = m_Settings.lighting;
    // Set last: from here the frame methods run and AddPass refuses new passes.
    initialized = true;
    ORVEK_LOG_INFO(RENDER, "RenderSystem: RenderSystem initialized (bindless: %s)", bindless ? "enabled" : "disabled");
}

// Can be called repeatedly and before Initialize; past the upscaler, the rest runs only for an
// initialised system. The wait for the device has to come before every release below, since frames
// in flight may still read these objects.
void RenderSystem::Shutdown()
{
    // The settings may have made an upscaler before Initialize; it goes with the GPU objects either way.
    FindPass<UpscalerPass>()->Shutdown();
    // The stored setting follows the pass back to None; otherwise FrameResources would go on
    // asking for a jittered camera.
    m_Settings.upscalerType = Renderer::UpscalerType::None;
    if (!initialized) {
        return;
    }
    if (renderer != nullptr) {
        WaitDeviceIdle();
    }
    frameRenderer.reset();
    const VkDevice device = Context() != nullptr ? Context()->device : VK_NULL_HANDLE;
    // Destroying the pool frees every set allocated from it, so the set vectors below only need
    // clearing.
    if (descriptorPool != VK_NULL_HANDLE && device != VK_NULL_HANDLE) {
        vkDestroyDescriptorPool(device, descriptorPool, nullptr);
    }
    descriptorPool = VK_NULL_HANDLE;
    // The device is idle: queued releases and the live records can go at once.
    releaseQueue->ReleaseAll();
    entityStore->Shutdown();
    uniformBuffers.clear();
    lightingBuffers.clear();
    materialBuffers.clear();
    descriptorSets.clear();
    offscreenUniformBuffers.clear();
    offscreenLightingBuffers.clear();
    offscreenDescriptorSets.clear();
    activeDescriptorSets = nullptr;

    // The workers stop before the command buffers they may record into are destroyed.
    threadPool->Shutdown();
    commandBufferPool.reset();
    if (asyncCompute) {
        asyncCompute->Shutdown();
        asyncCompute.reset();
    }

    shadowDataBuffers.clear();
    offscreenShadowDataBuffers.clear();
    textureCache->Clear();
    defaultWhiteTexture.reset();
    defaultBoneBuffer.reset();
    m_BoneArena->Release();
    offscreenRenderPass = VK_NULL_HANDLE; // the targets own it
    // Pipelines built on the main pipeline's set layout go before it.
    for (IScenePass* pass : ReleaseOrder()) {
        pass->Shutdown();
    }
    // After the GPU-driven draws, which use it.
    if (gpuCulling) {
        gpuCulling->Shutdown();
        gpuCulling.reset();
    }
    m_SplitScreen->Shutdown();
    // Lets Initialize build everything again, since the passes themselves stay in the list until
    // the destructor.
    initialized = false;
}

// Joins the two halves of an update. They are separate so that a caller can advance the clocks
// once and draw targets in between.
void RenderSystem::Update(float dt)
{
    AdvanceTime(dt);
    RecordFrame();
}

// Moves everything that depends on elapsed time and records no commands. Look-at turns are written
// to the World here, so the gather in RecordFrame already sees them.
void RenderSystem::AdvanceTime(float dt)
{
    if (!initialized) {
        return;
    }
    if (shaderHotReloadEnabled) {
        m_ShaderHotReload->Update(dt);
    }
    textureCache->Update(dt);
    if (world != nullptr) {
        Animation::TurnLookAts(*world, dt);
    }
    FindPass<GPUParticlePass>()->AdvanceTime(dt);
    FindPass<ComputeLightingPass>()->AdvanceFogClock(dt);
}

// Order matters throughout: pending rebuilds come first, then changes to the World (water, meshes,
// inverse kinematics), then classification and gather, and only then recording. Work on the World
// placed after GatherScene would miss this frame.
void RenderSystem::RecordFrame()
{
    if (!initialized) {
        return;
    }
    if (msaaChangePending) {
        ApplyPendingMSAAChange();
    }
    // Runs after the MSAA change, so pipelines requested for a rebuild are made for the sample
    // count now in effect.
    ProcessPendingRecreation();
    // A target or shadow pass recorded earlier in this frame still refers to the old image: the change waits
    // for a frame that has recorded nothing yet.
    const bool recordedThisFrame = vulkanRenderer != nullptr && vulkanRenderer->IsFrameInProgress() &&
                                   m_RecordedFrameSerial == vulkanRenderer->GetFrameSerial();
    if (pendingShadowResolution != 0 && !recordedThisFrame) {
        ApplyPendingShadowResolution();
    }
    SkyPass& sky = *FindPass<SkyPass>();
    if (sky.HasPendingSettings() && !recordedThisFrame) {
        // The old cube map may still be sampled by a frame in flight.
        if (sky.HasCubemap()) {
            WaitDeviceIdle();
        }
        sky.ApplyPendingSettings(textureCache->GetContentReader());
    }
    // A bake draws frames of its own, so it waits for an update outside the caller's frame.
    if (ReflectionProbePass* probes = FindPass<ReflectionProbePass>();
        probes->HasPendingBakes() && vulkanRenderer != nullptr && !vulkanRenderer->IsFrameInProgress()) {
        // Waits for the whole renderer, since a bake goes through this system again and uses the
        // same per-frame buffers and sets.
        renderer->WaitIdle();
        probes->ProcessPendingBakes(world, *this);
    }
    materialSsboBuiltThisFrame = false;
    if (frameAllocator) {
        frameAllocator->Reset();
    }
    EnsureWaterMeshes();
    EnsureWater3DMeshes();
    SynchroniseMeshes();
    if (world != nullptr) {
        // Solved before the gather, so the poses that are drawn are the corrected ones. The
        // callback supplies world matrices, which spares the animation code any knowledge of this
        // system.
        Animation::SolveIKAndFollowBones(*world, [this](Entity entity) { return ComputeWorldMatrix(entity); });
    }
    ClassifySceneComposition();
    // A frame being recorded means the renderer has waited for this slot's fence.
    if (vulkanRenderer != nullptr && vulkanRenderer->IsFrameInProgress()) {
        // Lets the queue count frames. Calling it without a frame in progress could free objects
        // the GPU still reads, because no fence would have been waited for.
        releaseQueue->OnFrameBegun();
        if (world != nullptr) {
            m_Composition.CountFrame(*world, FindPass<SpritePass>()->GetRenderer() != nullptr);
        }
        GatherScene();
        // The snapshot lives on the stack and passes receive its address, so none may keep that
        // pointer after Record returns.
        const SceneFrameResources frame = FrameResources();
        // The compute stage goes before the main pass opens (lights, probes and fog, the particles, the traced
        // passes); the frame renderer records the shadow, main and overlay stages.
        if (camera != nullptr && !vulkanRenderer->IsMainPassActive()) {
            ScenePassFrame compute;
            compute.scene = &frame;
            compute.commandBuffer = vulkanRenderer->GetCurrentCommandBuffer();
            compute.camera = camera;
            compute.sceneMode = frame.sceneMode;
            for (const std::unique_ptr<IScenePass>& pass : m_Passes) {
                if (pass->Stage() == ScenePassStage::Compute) {
                    pass->Record(compute);
                }
            }
        }
        if (frameRenderer) {
            frameRenderer->RecordFrame(frame);
        }
    }
}

// Draws one off-screen view with a camera of its own. It classifies and gathers for itself,
// because it may be called before RecordFrame has done so for this frame.
void RenderSystem::RenderToTarget(Renderer::RenderTarget* target, Renderer::RenderCamera* targetCamera, uint32_t slot)
{
    if (frameRenderer && initialized) {
        // Marks the open frame as already recorded into, so RecordFrame leaves the shadow map and
        // the sky's cube map alone until a later frame.
        m_RecordedFrameSerial = vulkanRenderer != nullptr ? vulkanRenderer->GetFrameSerial() : 0;
        ClassifySceneComposition();
        GatherScene();
        const SceneFrameResources frame = FrameResources();
        frameRenderer->RenderToTarget(frame, target, targetCamera, slot);
    }
}

// Mostly pointers to members, so the result is valid only while the system is unchanged. It is not
// a pure getter: it also passes the cascade update settings to the shadow pass.
SceneFrameResources RenderSystem::FrameResources()
{
    SceneFrameResources frame;
    frame.renderer = vulkanRenderer;
    frame.gather = m_Gather.get();
    frame.transforms = m_Transforms.get();
    frame.entities = entityStore.get();
    frame.textures = textureCache.get();
    frame.bindless = bindless.get();
    frame.whiteTexture = defaultWhiteTexture.get();
    frame.camera = camera;
    frame.sceneMode = m_Composition.GetMode();
    frame.splitScreen = m_SplitScreen.get();
    const bool shadowsEnabled = m_Settings.shadowsEnabled;
    // Null lists are the signal for shadows being off; the view's ShadowDataBuffer() then returns
    // null too.
    frame.frameShadowData = shadowsEnabled ? &shadowDataBuffers : nullptr;
    frame.offscreenShadowData = shadowsEnabled ? &offscreenShadowDataBuffers : nullptr;
    frame.materialBuffers = &materialBuffers;
    frame.frameSets = &descriptorSets;
    frame.offscreenSets = &offscreenDescriptorSets;
    frame.frameUniforms = &uniformBuffers;
    frame.frameLighting = &lightingBuffers;
    frame.offscreenUniforms = &offscreenUniformBuffers;
    frame.offscreenLighting = &offscreenLightingBuffers;
    // Either reason is enough. With temporal anti-aliasing alone the quality below is empty and
    // the jitter moves by swapchain pixels.
    frame.jitter =
        m_Settings.aaMode == AntiAliasingMode::Temporal || m_Settings.upscalerType != Renderer::UpscalerType::None;
    frame.jitterUpscalerQuality = FindPass<UpscalerPass>()->JitterQuality();
    frame.wind = m_Wind != nullptr ? m_Wind->GetWind() : Math::Vector4{};
    frame.materialsDirty = &materialsDirty;
    frame.materialWrites = &m_MaterialWrites;
    frame.bones = m_BoneArena.get();
    frame.passes = &m_Passes;
    FindPass<ShadowPass>()->SetProgressiveUpdate(m_Settings.cascadeProgressiveUpdate,
                                                 m_Settings.cascadeFarUpdateInterval);
    frame.shadows = shadowsEnabled;
    // The player skips the GPU-driven draws: its meshes are all drawn per entity.
    frame.gpuDriven = !skipBatchingAndClusteredLights && gpuCulling != nullptr;
    frame.skipClusteredLights = skipBatchingAndClusteredLights;
    frame.asyncCompute = asyncCompute.get();
    return frame;
}

void RenderSystem::SetSplitScreenViewports(std::vector<ViewportRecord> viewports)
{
    m_SplitScreen->Set(std::move(viewports));
}

// Called by RecordFrame only when nothing has been recorded into the open frame. The request is
// cleared first, so one that fails is not repeated on every update; without a shadow map it is
// simply dropped.
void RenderSystem::ApplyPendingShadowResolution()
{
    const uint32_t resolution = pendingShadowResolution;
    pendingShadowResolution = 0;
    ShadowPass& shadows = *FindPass<ShadowPass>();
    if (resolution == 0 || shadows.GetShadowMap() == nullptr) {
        return;
    }
    if (!shadows.SetResolution(resolution)) {
        // Without a usable map, shadows are switched off in the settings as well, and the flag
        // records that the system changed them itself.
        m_Settings.shadowsEnabled = false;
        m_ShadowSettingsChanged = true;
    } else {
        // A size the device refused leaves the map at its old one.
        m_Settings.shadowResolution = shadows.GetShadowMap()->GetResolution();
    }
    // The main sets sample the new (or placeholder) image.
    CreateDescriptorSets();
}

void RenderSystem::SetSkyboxSettings(const Scene::SkyboxSettings& settings)
{
    // The pass only holds the settings as pending; RecordFrame applies them once the old cube map
    // can be replaced.
    FindPass<SkyPass>()->SetSettings(settings);
}

// Records the shadow maps for a camera other than the main one. Each missing part is logged by
// name, while shadows being switched off is a normal state and returns silently.
void RenderSystem::RenderShadowPassForCamera(Renderer::RenderCamera* shadowCamera)
{
    if (shadowCamera == nullptr) {
        ORVEK_LOG_WARN(RENDER, "ShadowPassForCamera: no camera");
        return;
    }
    if (!m_Settings.shadowsEnabled) {
        return;
    }
    const ShadowPass& shadows = *FindPass<ShadowPass>();
    if (shadows.GetShadowMap() == nullptr) {
        ORVEK_LOG_WARN(RENDER, "ShadowPassForCamera: no shadow map");
        return;
    }
    if (shadows.GetPipeline() == nullptr) {
        ORVEK_LOG_WARN(RENDER, "ShadowPassForCamera: no shadow pipeline");
        return;
    }
    if (frameRenderer && initialized) {
        m_RecordedFrameSerial = vulkanRenderer != nullptr ? vulkanRenderer->GetFrameSerial() : 0;
        ClassifySceneComposition();
        GatherScene();
        const SceneFrameResources frame = FrameResources();
        frameRenderer->RenderShadowsForCamera(frame, shadowCamera);
    }
}

// Copies what the passes read from the World into m_Gather. It may run several times in one frame,
// so the notes of written materials are added up here and not replaced.
void RenderSystem::GatherScene()
{
    // Clearing keeps the passes from drawing entities gathered from an earlier World.
    if (world == nullptr) {
        m_Gather->Clear();
        return;
    }
    // The materials written since the last gather wait for the material build, which may come in a later call.
    if (ComponentPool<MaterialComponent>* materials = world->FindPool<MaterialComponent>()) {
        // A view into the pool's own notes, so it has to be copied before ClearNotedWrites below.
        const std::span<const Entity> written = materials->NotedWrites();
        // Past this size, checking every material is no dearer than following the list, and the
        // list stays bounded. With 10 materials the limit is 64, so 60 waiting and 5 new ones
        // switch to all; with 1000 materials it is 1000.
        if (materials->NotedWritesOverflowed() ||
            m_MaterialWrites.entities.size() + written.size() > std::max<size_t>(materials->Size(), 64)) {
            m_MaterialWrites.all = true;
        }
        if (!m_MaterialWrites.all) {
            m_MaterialWrites.entities.insert(m_MaterialWrites.entities.end(), written.begin(), written.end());
        } else {
            // The all flag already covers every material, so single entries would be redundant. It
            // stays raised until the material build resets the notes.
            m_MaterialWrites.entities.clear();
        }
        materials->ClearNotedWrites();
    }
    SceneGatherRequest request;
    request.shadows = m_Settings.shadowsEnabled;
    if (camera != nullptr) {
        request.viewer = camera->GetPosition();
    }
    // The traced meshes are read only while the traced passes run.
    request.traced = rayTracingEnabled && FindPass<RayTracingPass>()->IsStarted();
    request.player = playerEntity;
    request.views = m_SplitScreen->Get();
    m_Gather->Gather(*world, request);
}

// Recounts only after a change has raised the flag. Without a World the flag stays raised, so the
// count is made as soon as there is one.
void RenderSystem::ClassifySceneComposition()
{
    if (!sceneCompositionDirty || world == nullptr) {
        return;
    }
    m_Composition.Classify(*world, FindPass<SpritePass>()->GetRenderer() != nullptr);
    sceneCompositionDirty = false;
}

// The flag drops first, so a refused mode is not tried again on the next update. Modes other than
// MSAA map to 1 sample, which is also how leaving MSAA is carried out.
void RenderSystem::ApplyPendingMSAAChange()
{
    msaaChangePending = false;
    if (vulkanRenderer == nullptr) {
        return;
    }
    const int32_t samples = MsaaSamplesFor(m_Settings.aaMode);
    if (!vulkanRenderer->SetMSAASamples(samples)) {
        ORVEK_LOG_WARN(RENDER, "MSAA %dx not supported, reverting to no MSAA", samples);
        // The setting falls back along with the renderer, so the stored mode matches what is
        // drawn.
        m_Settings.aaMode = AntiAliasingMode::None;
        vulkanRenderer->SetMSAASamples(1);
    }
    // The renderer waited for its frames in flight before it replaced the pass.
    RecreateEffectPipelinesForRenderPass(true);
    entityStore->DropAll();
}

void RenderSystem::ProcessPendingRecreation()
{
    if (m_PendingRecreation == PendingRecreation::None) {
        return;
    }
    // Copied and cleared before the work starts, so a request raised during the rebuild survives
    // for the next update.
    const PendingRecreation kind = m_PendingRecreation;
    m_PendingRecreation = PendingRecreation::None;
    ApplyReloadedShaders(kind);
}

void RenderSystem::RequestRecreation(PendingRecreation kind)
{
    // Relies on the enum's values growing with the work: PassPipelines (1) after Pipelines (2)
    // leaves 2, so a small request cannot shrink a large one.
    m_PendingRecreation = std::max(m_PendingRecreation, kind);
}

} // namespace Orvek::ECS
