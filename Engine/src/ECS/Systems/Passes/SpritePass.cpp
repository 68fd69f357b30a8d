/*
 * Draws a view's sprites in batches and gives the batches descriptor sets that carry their own
 * textures. BeginFrame must run before a frame's first view, as it recycles the frame slot's sets;
 * Record then refreshes the atlas once per frame and passes the gathered sprites to the batch
 * renderer, which asks back through a callback for a set per texture pair. SetFor answers from a
 * per-frame cache shared by the views. Without a batch renderer, Record falls back to the mesh
 * pass.
 */
#include "ECS/Systems/Passes/SpritePass.h"

#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Systems/Passes/MeshPass.h"
#include "ECS/Systems/Passes/PassRecording.h"
#include "ECS/Systems/Passes/ScenePassFrame.h"
#include "ECS/Systems/Passes/ScenePassSetup.h"
#include "ECS/Systems/SceneGather.h"
#include "ECS/Systems/SceneTextureCache.h"
#include "ECS/Systems/SceneTransforms.h"
#include "ECS/Systems/ShaderHotReload.h"
#include "Effects/SpriteBatchRenderer.h"
#include "Effects/SpriteTextureAtlas.h"
#include "Logging/Logger.h"
#include "Renderer/Texture.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanPipeline.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "scene_bindings.h"

namespace Orvek::ECS {

SpritePass::SpritePass(RetireTexture retire) : m_Retire(std::move(retire)) {}

SpritePass::~SpritePass() { Shutdown(); }

// Does nothing while a renderer exists, so a repeated call is harmless. The renderer is moved into
// the member only after it started, which makes a null m_Renderer the sign of failure that the
// other methods test.
void SpritePass::Initialize(const ScenePassSetup& setup)
{
    if (m_Renderer || setup.context == nullptr || setup.renderer == nullptr || setup.mainPipeline == nullptr) {
        return;
    }
    m_Context = setup.context;
    // The layout is borrowed from the main pipeline, so this pass has to be released and
    // initialized again when that pipeline is replaced.
    m_SetLayout = setup.mainPipeline->GetDescriptorSetLayout();
    auto renderer = std::make_unique<Effects::SpriteBatchRenderer>();
    Effects::EffectSetup effect;
    effect.renderer = const_cast<Renderer::VulkanRenderer*>(setup.renderer);
    effect.setLayout = m_SetLayout;
    effect.shaders = setup.shaders;
    if (!renderer->Initialize(effect)) {
        ORVEK_LOG_WARN(RENDER, "SpriteBatchRenderer initialization failed, sprite batching disabled");
        return; // sprites are drawn as meshes for the run
    }
    m_Renderer = std::move(renderer);
    auto atlas = std::make_unique<Effects::SpriteTextureAtlas>();
    if (atlas->Initialize(m_Context, setup.content, m_Retire)) {
        m_Atlas = std::move(atlas);
        m_Renderer->SetAtlas(m_Atlas.get());
    } else {
        ORVEK_LOG_WARN(RENDER, "SpriteTextureAtlas initialization failed, atlas packing disabled");
    }
    // A flat normal: sprites without a normal map keep facing the camera.
    m_FlatNormal = std::make_unique<Renderer::Texture>(m_Context);
    // Under the usual normal map decoding, value / 255 * 2 - 1, these bytes give about (0, 0, 1),
    // a normal straight out of the surface. If creation fails, the binder uses the white texture
    // instead.
    if (!m_FlatNormal->CreateSolidColor(128, 128, 255, 255)) {
        m_FlatNormal.reset();
    }
    m_SetCopies.Initialize(m_Context, kSetsPerFrame, MainSetPoolSizes());
    m_Ready = true;
}

void SpritePass::InitializeOffscreen(const ScenePassSetup& setup)
{
    if (m_Renderer) {
        m_Renderer->RecreateForRenderPass(setup.offscreenRenderPass, m_SetLayout, 1);
    }
}

void SpritePass::RebuildPipelines(const ScenePassSetup& setup)
{
    // This has to come first, because InitializeOffscreen does nothing without a renderer.
    Initialize(setup);
    InitializeOffscreen(setup);
}

std::vector<const char*> SpritePass::ShaderSources() const
{
    return {"sprite.vert", "sprite.frag", "sprite_lit.vert", "sprite_lit.frag"};
}

PendingRecreation SpritePass::ReloadShaders(const ShaderHotReload& sources)
{
    if (!sources.GetDirectory().empty() && ReloadShaders(sources.GetDirectory())) {
        ORVEK_LOG_INFO(RENDER, "Shader hot-reload: sprite shaders reloaded");
    }
    // The pipelines were replaced on the spot or kept as they were, so nothing is left for the
    // caller to recreate later, even after a failure.
    return PendingRecreation::None;
}

bool SpritePass::ReloadShaders(const std::string& directory)
{
    return m_Renderer && m_Renderer->ReloadShaders(directory, m_SetLayout);
}

void SpritePass::OnTextureFileChanged()
{
    if (m_Atlas) {
        m_Atlas->Invalidate();
    }
}

void SpritePass::Shutdown()
{
    // The renderer holds a raw pointer to the atlas, so it goes first. Each step tolerates members
    // that are already empty, which lets the destructor run this again after ReleasePipelines.
    if (m_Renderer) {
        m_Renderer->Shutdown();
    }
    m_Renderer.reset();
    m_Atlas.reset();
    m_FlatNormal.reset();
    m_SetCopies.Release();
    m_Ready = false;
    m_Sets.clear();
}

void SpritePass::BeginFrame(uint32_t frameIndex)
{
    if (!m_Renderer || !m_Ready) {
        return;
    }
    m_Frame = frameIndex % Renderer::kFramesInFlight;
    m_Renderer->BeginFrame(m_Frame);
    // The cached handles belong to sets that are about to be reused, so a stale entry would bind
    // another batch's textures. Clearing also drops the raw texture pointers in the keys, which
    // could otherwise match a new texture at a reused address.
    m_Sets.clear();
    // The renderer waited for this slot's fence: the sets made for it are free again.
    m_SetCopies.BeginFrame(frameIndex);
}

void SpritePass::RefreshAtlas(const RenderFrameContext& view)
{
    const uint64_t serial = view.scene->renderer->GetFrameSerial();
    // Several views can be recorded in one frame, but only the first gets past this test, so the
    // atlas is not rebuilt between views that already recorded draws with it. The serial starts at
    // the largest 64-bit value, so the first frame does not match it by accident.
    if (!m_Atlas || serial == m_AtlasFrameSerial) {
        return;
    }
    m_AtlasFrameSerial = serial;
    // Hidden sprites are in the atlas too: showing one does not rebuild it.
    for (const Effects::SpriteSource& source : view.scene->gather->Sprites()) {
        m_Atlas->AddTexture(source.sprite->texturePath);
    }
    if (m_Atlas->IsDirty()) {
        m_Atlas->Build();
    }
}

uint32_t SpritePass::Record(const RenderFrameContext& view, bool lit)
{
    if (!m_Renderer || view.scene == nullptr || view.scene->gather == nullptr || view.commandBuffer == VK_NULL_HANDLE) {
        return 0;
    }
    RefreshAtlas(view);
    if (view.scene->transforms != nullptr && !m_WorldMatrixSet) {
        SceneTransforms* transforms = view.scene->transforms;
        m_Renderer->SetWorldMatrixFunction([transforms](Entity entity) { return transforms->WorldMatrix(entity); });
        m_WorldMatrixSet = true;
    }
    Renderer::Texture* white = view.scene->whiteTexture;
    SceneTextureCache* cache = view.scene->textures;
    // Resolves a batch's texture keys to a descriptor set. It captures locals by reference and is
    // therefore valid only until Record returns.
    const auto binder = [&](const std::string& textureKey, const std::string& normalKey) -> VkDescriptorSet {
        Renderer::Texture* base = nullptr;
        if (textureKey == Effects::kAtlasKey) {
            base = m_Atlas ? m_Atlas->GetTexture() : nullptr;
        } else if (!textureKey.empty() && cache != nullptr) {
            base = cache->GetOrLoad(textureKey).get();
        }
        Renderer::Texture* normal = nullptr;
        if (!normalKey.empty() && cache != nullptr) {
            normal = cache->GetOrLoad(normalKey).get();
        }
        if (normal == nullptr || !normal->IsValid()) {
            normal = m_FlatNormal ? m_FlatNormal.get() : white;
        }
        // An empty or unloadable texture draws white rather than whatever the last batch bound.
        if (base == nullptr || !base->IsValid()) {
            base = white;
        }
        return SetFor(view, base, normal);
    };
    Effects::SpriteView sprites;
    sprites.commandBuffer = view.commandBuffer;
    sprites.viewSet = view.ActiveSet();
    sprites.frameIndex = m_Frame;
    sprites.viewport = view.viewport;
    sprites.width = view.scissor.extent.width;
    sprites.height = view.scissor.extent.height;
    sprites.lit = lit;
    // The choice depends on target and not on the offscreen flag: split-screen views set that flag
    // for their set slots, yet without a target they draw in the main pass and need its pipelines.
    sprites.pass = view.target ? Effects::EffectPass::Offscreen : Effects::EffectPass::Main;
    return m_Renderer->Render(sprites, view.scene->gather->Sprites(), binder);
}

VkDescriptorSet SpritePass::SetFor(const RenderFrameContext& view, Renderer::Texture* base, Renderer::Texture* normal)
{
    const VkDescriptorSet source = view.ActiveSet();
    if (source == VK_NULL_HANDLE || base == nullptr || normal == nullptr || !m_Ready) {
        return source;
    }
    // The view's set is part of the key because the copy also carries that view's other bindings.
    // Two views drawing the same texture pair make two sets, while three batches with that pair in
    // one view share one.
    const auto key = std::make_tuple(source, base, normal);
    if (const auto found = m_Sets.find(key); found != m_Sets.end()) {
        return found->second;
    }
    const VkDescriptorImageInfo images[2] = {base->GetDescriptorInfo(), normal->GetDescriptorInfo()};
    constexpr uint32_t kBindings[2] = {SCENE_BINDING_BASE_COLOR_MAP, SCENE_BINDING_NORMAL_MAP};
    Renderer::FrameDescriptorSetCopies::Outcome outcome{};
    const VkDescriptorSet set =
        m_SetCopies.Copy(source, m_SetLayout, SCENE_BINDING_COUNT_WITHOUT_RT, kBindings, images, outcome);
    // A failed copy is not cached, so a later batch with the same pair tries again. Four views
    // with 70 pairs each would ask for 280 sets, 24 more than kSetsPerFrame allows; the warning is
    // given once for the life of the pass.
    if (set == VK_NULL_HANDLE) {
        if (outcome == Renderer::FrameDescriptorSetCopies::Outcome::Full && !m_LoggedPoolExhausted) {
            ORVEK_LOG_WARN(RENDER,
                           "SpritePass: more than %u sprite texture sets in a frame; later batches draw "
                           "with the view's textures",
                           kSetsPerFrame);
            m_LoggedPoolExhausted = true;
        }
        return source;
    }
    m_Sets.emplace(key, set);
    return set;
}

PassCounts SpritePass::Record(const ScenePassFrame& frame)
{
    PassCounts counts;
    if (frame.view == nullptr) {
        return counts;
    }
    // The renderer's existence decides, not its result: a view where it records zero draws does
    // not fall back to meshes.
    if (GetRenderer() != nullptr) {
        counts.drawCalls = Record(*frame.view, frame.sceneMode != SceneMode::Unlit);
    } else if (frame.spriteDraws != nullptr && !frame.spriteDraws->empty()) {
        // The renderer did not start: the sprites are drawn as their meshes, in their layer order.
        if (MeshPass* mesh = frame.scene != nullptr ? frame.scene->FindPass<MeshPass>() : nullptr) {
            counts += mesh->Record(*frame.view, *frame.spriteDraws);
        }
    }
    return counts;
}

} // namespace Orvek::ECS
