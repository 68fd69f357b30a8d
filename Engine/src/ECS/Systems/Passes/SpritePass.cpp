#include "ECS/Systems/Passes/SpritePass.h"

#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Systems/Passes/ScenePassSetup.h"
#include "ECS/Systems/SceneTextureCache.h"
#include "ECS/Systems/SceneTransforms.h"
#include "ECS/Systems/ShaderHotReload.h"
#include "ECS/World.h"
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

void SpritePass::Initialize(const ScenePassSetup& setup)
{
    if (m_Renderer || setup.context == nullptr || setup.renderer == nullptr || setup.mainPipeline == nullptr) {
        return;
    }
    m_Context = setup.context;
    m_SetLayout = setup.mainPipeline->GetDescriptorSetLayout();
    auto renderer = std::make_unique<Effects::SpriteBatchRenderer>();
    Effects::EffectSetup effect;
    effect.renderer = const_cast<Renderer::VulkanRenderer*>(setup.renderer);
    effect.setLayout = m_SetLayout;
    effect.shaderDirectory = setup.shaderDirectory;
    if (!renderer->Initialize(effect)) {
        return; // the renderer logged why; sprites are left out for the run
    }
    m_Renderer = std::move(renderer);
    auto atlas = std::make_unique<Effects::SpriteTextureAtlas>();
    if (atlas->Initialize(m_Context, setup.content, m_Retire)) {
        m_Atlas = std::move(atlas);
        m_Renderer->SetAtlas(m_Atlas.get());
    } else {
        ORVEK_LOG_WARN(RENDER, "RenderSystem: Sprite texture atlas unavailable; sprites use their own textures");
    }
    // A flat normal: sprites without a normal map keep facing the camera.
    m_FlatNormal = std::make_unique<Renderer::Texture>(m_Context);
    if (!m_FlatNormal->CreateSolidColor(128, 128, 255, 255)) {
        m_FlatNormal.reset();
    }
    m_Pools.assign(Renderer::kFramesInFlight, VK_NULL_HANDLE);
    m_PoolUsed.assign(m_Pools.size(), 0);
}

void SpritePass::InitializeOffscreen(const ScenePassSetup& setup)
{
    if (m_Renderer) {
        m_Renderer->RecreateForRenderPass(setup.offscreenRenderPass, m_SetLayout, 1);
    }
}

void SpritePass::RebuildPipelines(const ScenePassSetup& setup)
{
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
        ORVEK_LOG_INFO(RENDER, "Shader hot-reload: sprite shaders reloaded successfully");
    }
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
    if (m_Renderer) {
        m_Renderer->Shutdown();
    }
    m_Renderer.reset();
    m_Atlas.reset();
    m_FlatNormal.reset();
    for (VkDescriptorPool pool : m_Pools) {
        if (pool != VK_NULL_HANDLE) {
            vkDestroyDescriptorPool(m_Context->device, pool, nullptr);
        }
    }
    m_Pools.clear();
    m_PoolUsed.clear();
    m_Sets.clear();
}

void SpritePass::BeginFrame(uint32_t frameIndex)
{
    if (!m_Renderer || m_Pools.empty()) {
        return;
    }
    m_Frame = frameIndex % static_cast<uint32_t>(m_Pools.size());
    m_Renderer->BeginFrame(m_Frame);
    m_Sets.clear();
    // The renderer waited for this slot's fence: the sets made for it are free again.
    if (m_Pools[m_Frame] != VK_NULL_HANDLE) {
        vkResetDescriptorPool(m_Context->device, m_Pools[m_Frame], 0);
    }
    m_PoolUsed[m_Frame] = 0;
}

void SpritePass::RefreshAtlas(const RenderFrameContext& view)
{
    const uint64_t serial = view.scene->renderer->GetFrameSerial();
    if (!m_Atlas || serial == m_AtlasFrameSerial) {
        return;
    }
    m_AtlasFrameSerial = serial;
    World& world = *view.scene->world;
    for (const Entity entity : world.GetEntitiesWith<Sprite2DComponent>()) {
        if (const Sprite2DComponent* sprite = world.GetComponent<Sprite2DComponent>(entity)) {
            m_Atlas->AddTexture(sprite->texturePath);
        }
    }
    if (m_Atlas->IsDirty()) {
        m_Atlas->Build();
    }
}

uint32_t SpritePass::Record(const RenderFrameContext& view, bool lit)
{
    if (!m_Renderer || view.scene == nullptr || view.scene->world == nullptr || view.commandBuffer == VK_NULL_HANDLE) {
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
    sprites.pass = view.target ? Effects::EffectPass::Offscreen : Effects::EffectPass::Main;
    return m_Renderer->Render(sprites, view.scene->world, binder);
}

VkDescriptorSet SpritePass::SetFor(const RenderFrameContext& view, Renderer::Texture* base, Renderer::Texture* normal)
{
    const VkDescriptorSet source = view.ActiveSet();
    if (source == VK_NULL_HANDLE || base == nullptr || normal == nullptr || m_Pools.empty()) {
        return source;
    }
    const auto key = std::make_tuple(source, base, normal);
    if (const auto found = m_Sets.find(key); found != m_Sets.end()) {
        return found->second;
    }
    VkDescriptorPool& pool = m_Pools[m_Frame];
    if (pool == VK_NULL_HANDLE) {
        const VkDescriptorPoolSize sizes[] = {
            {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2 * kSetsPerFrame},
            {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 14 * kSetsPerFrame},
            {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 8 * kSetsPerFrame},
            {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC, kSetsPerFrame},
        };
        VkDescriptorPoolCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        info.maxSets = kSetsPerFrame;
        info.poolSizeCount = 4;
        info.pPoolSizes = sizes;
        if (vkCreateDescriptorPool(m_Context->device, &info, nullptr, &pool) != VK_SUCCESS) {
            pool = VK_NULL_HANDLE;
            return source;
        }
    }
    VkDescriptorSetAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    allocate.descriptorPool = pool;
    allocate.descriptorSetCount = 1;
    allocate.pSetLayouts = &m_SetLayout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    if (m_PoolUsed[m_Frame] >= kSetsPerFrame ||
        vkAllocateDescriptorSets(m_Context->device, &allocate, &set) != VK_SUCCESS) {
        if (!m_LoggedPoolExhausted) {
            ORVEK_LOG_WARN(RENDER,
                           "SpritePass: more than %u sprite texture sets in a frame; later batches draw "
                           "with the view's textures",
                           kSetsPerFrame);
            m_LoggedPoolExhausted = true;
        }
        return source;
    }
    ++m_PoolUsed[m_Frame];
    constexpr uint32_t kCopied = SCENE_BINDING_COUNT_WITHOUT_RT;
    VkCopyDescriptorSet copies[kCopied];
    for (uint32_t binding = 0; binding < kCopied; ++binding) {
        copies[binding] = {};
        copies[binding].sType = VK_STRUCTURE_TYPE_COPY_DESCRIPTOR_SET;
        copies[binding].srcSet = source;
        copies[binding].srcBinding = binding;
        copies[binding].dstSet = set;
        copies[binding].dstBinding = binding;
        copies[binding].descriptorCount = 1;
    }
    const VkDescriptorImageInfo images[2] = {base->GetDescriptorInfo(), normal->GetDescriptorInfo()};
    const uint32_t bindings[2] = {SCENE_BINDING_BASE_COLOR_MAP, SCENE_BINDING_NORMAL_MAP};
    VkWriteDescriptorSet writes[2];
    for (uint32_t i = 0; i < 2; ++i) {
        writes[i] = {};
        writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[i].dstSet = set;
        writes[i].dstBinding = bindings[i];
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        writes[i].pImageInfo = &images[i];
    }
    vkUpdateDescriptorSets(m_Context->device, 0, nullptr, kCopied, copies);
    vkUpdateDescriptorSets(m_Context->device, 2, writes, 0, nullptr);
    m_Sets.emplace(key, set);
    return set;
}

} // namespace Orvek::ECS
