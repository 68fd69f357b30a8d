/*
 * Loads scene textures on demand and keeps them by path, together with the text textures of
 * entities and the bindless slots of both. A first request loads the file, registers a slot and,
 * for a loose file, starts a watch. Update polls the watches, and a changed file is loaded anew,
 * swapped into the same place and announced to the materials that name it. Replaced images pass
 * through Retire, which forgets the slot at once but gives it back, with the image, only when the
 * release queue runs the callback.
 */
#include "ECS/Systems/SceneTextureCache.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>

#include "Core/IContentReader.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "Platform/Utf8Path.h"
#include "Renderer/DeferredReleaseQueue.h"
#include "Renderer/SVGLoader.h"
#include "Renderer/Texture.h"
#include "Renderer/Vulkan/BindlessResources.h"
#include "Renderer/Vulkan/VulkanRenderer.h"

namespace Orvek::ECS {

namespace fs = std::filesystem;

namespace {
// Compares the last four characters without regard to case, so "icon.SVG" matches.
bool EndsWithSvg(const std::string& path)
{
    // Without this test, size() - 4 would wrap around for a shorter path and substr would throw.
    if (path.size() < 4) {
        return false;
    }
    std::string tail = path.substr(path.size() - 4);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes of a UTF-8 path can be where char is signed.
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".svg";
}
} // namespace

SceneTextureCache::SceneTextureCache(World* world, Renderer::VulkanRenderer* renderer,
                                     Renderer::DeferredReleaseQueue& releaseQueue)
    : m_World(world), m_Renderer(renderer), m_ReleaseQueue(releaseQueue)
{
}

SceneTextureCache::~SceneTextureCache() = default;

// Asked of the renderer on each call, not stored, so a new texture is made on the context the
// renderer has at that moment.
Renderer::VulkanContext* SceneTextureCache::Context() const
{
    return m_Renderer != nullptr ? m_Renderer->context.get() : nullptr;
}

// Touches none of the cache's tables, which lets the first load and the reload share it. Callers
// must test IsValid as well as null.
std::shared_ptr<Renderer::Texture> SceneTextureCache::Load(const std::string& path) const
{
    if (m_Content == nullptr) {
        return nullptr;
    }
    if (EndsWithSvg(path)) {
        return Renderer::SVGLoader::LoadAsTexture(Context(), *m_Content, path, 1.0f);
    }
    auto texture = std::make_shared<Renderer::Texture>(Context());
    if (!texture->LoadFromFile(*m_Content, path, Renderer::LinearSamplerDesc())) {
        return nullptr;
    }
    return texture;
}

// Textures loaded while bindless is null get no recorded slot, so a later GetBindlessIndex call
// registers them.
void SceneTextureCache::SetBindless(Renderer::BindlessResourceManager* bindless, uint32_t whiteTextureSlot)
{
    m_Bindless = bindless;
    m_WhiteTextureSlot = whiteTextureSlot;
}

// Bypasses the release queue, hence the need for an idle device. Failed paths are kept and stay
// untried. Watches stay too, but OnFileChanged ignores a path that is no longer cached.
void SceneTextureCache::Clear()
{
    m_TextTextures.clear();
    m_Textures.clear();
    m_IndexByPath.clear();
    m_BindlessIndexByTexture.clear();
}

void SceneTextureCache::Update(float dt)
{
    m_WatchTimer += dt;
    if (m_WatchTimer >= kFileWatchInterval) {
        // Set to zero, not reduced by the interval, so one 12 second frame causes a single poll
        // and no catching up.
        m_WatchTimer = 0.0f;
        m_Watcher.Poll();
    }
}

// Uses find, so asking never creates an entry as TextTextureSlot does. An empty or invalid entry
// also yields null.
Renderer::Texture* SceneTextureCache::FindTextTexture(Entity entity) const
{
    const auto found = m_TextTextures.find(entity);
    return found != m_TextTextures.end() && found->second && found->second->IsValid() ? found->second.get() : nullptr;
}

void SceneTextureCache::RetireTextTexture(Entity entity)
{
    if (const auto text = m_TextTextures.find(entity); text != m_TextTextures.end()) {
        // The slot may still be empty if it was made but never filled; Retire ignores null.
        Retire(std::move(text->second));
        m_TextTextures.erase(text);
    }
}

uint32_t SceneTextureCache::GetBindlessIndex(Renderer::Texture* texture)
{
    if (texture == nullptr || m_Bindless == nullptr || !texture->IsValid()) {
        return m_WhiteTextureSlot;
    }
    // The key is the bare address, so an entry must go before its texture dies. Otherwise a new
    // texture at the same address would inherit the old slot; Retire erases it for this reason.
    if (const auto found = m_BindlessIndexByTexture.find(texture); found != m_BindlessIndexByTexture.end()) {
        return found->second;
    }
    const VkDescriptorImageInfo info = texture->GetDescriptorInfo();
    const uint32_t slot = m_Bindless->RegisterTexture(info.imageView, info.sampler);
    // The white slot is not recorded for this texture, so the next call tries to register it
    // again.
    if (slot == Renderer::BindlessResourceManager::kInvalidSlot) {
        return m_WhiteTextureSlot;
    }
    m_BindlessIndexByTexture.emplace(texture, slot);
    return slot;
}

void SceneTextureCache::Retire(std::shared_ptr<Renderer::Texture> texture)
{
    if (!texture) {
        return;
    }
    uint32_t slot = Renderer::BindlessResourceManager::kInvalidSlot;
    if (const auto found = m_BindlessIndexByTexture.find(texture.get()); found != m_BindlessIndexByTexture.end()) {
        slot = found->second;
        // Only the lookup entry goes now. The slot itself stays taken until the callback runs, so
        // no other texture can receive it while a frame in flight may still index it.
        m_BindlessIndexByTexture.erase(found);
    }
    // The captured shared pointer is what keeps the image alive while it waits. The callback also
    // captures this and reads m_Bindless when it runs, so the cache must outlive its queued
    // releases.
    m_ReleaseQueue.Enqueue([this, texture, slot]() mutable {
        if (slot != Renderer::BindlessResourceManager::kInvalidSlot && m_Bindless != nullptr) {
            m_Bindless->ReleaseTexture(slot);
        }
        texture.reset();
    });
}

std::shared_ptr<Renderer::Texture> SceneTextureCache::GetOrLoad(const std::string& path)
{
    if (path.empty()) {
        return nullptr;
    }
    if (const auto found = m_IndexByPath.find(path); found != m_IndexByPath.end()) {
        return m_Textures[found->second];
    }
    // A missing context does not mark the path as failed, so it can still load once there is one.
    if (m_FailedPaths.count(path) != 0 || Context() == nullptr) {
        return nullptr;
    }
    std::shared_ptr<Renderer::Texture> texture = Load(path);
    // A null content reader ends here as well and marks the path as failed, which is why the
    // reader must be set before the first load.
    if (!texture || !texture->IsValid()) {
        ORVEK_LOG_WARN(RENDER, "RenderSystem: Failed to load texture (will not retry): %s", path.c_str());
        m_FailedPaths.insert(path);
        return nullptr;
    }
    // The index is the size before the push: with three textures held, the new one gets 3. Single
    // entries are never removed, so stored indices stay valid until Clear.
    m_IndexByPath[path] = static_cast<uint32_t>(m_Textures.size());
    m_Textures.push_back(texture);
    // The slot is kept with the texture: a reload retires it with the image instead of leaving it on a
    // destroyed view for the next rebuild of the table.
    GetBindlessIndex(texture.get());
    // Only a loose file can change while the game runs; the watcher looks at it by its place on disk.
    if (const fs::path loose = m_Content->FindLooseFile(path); !loose.empty()) {
        // The callback keeps the content path and ignores the disk path it is given, because the
        // cache and the materials know the texture by its content path.
        m_Watcher.Watch(Platform::PathToUtf8(loose), [this, path](const std::string&) { OnFileChanged(path); });
    }
    return texture;
}

void SceneTextureCache::OnFileChanged(const std::string& path)
{
    ORVEK_LOG_INFO(RENDER, "RenderSystem: Texture changed, reloading: %s", path.c_str());
    const auto found = m_IndexByPath.find(path);
    if (found == m_IndexByPath.end()) {
        return;
    }
    // The same loader as the first load, so an SVG texture is rasterised again.
    std::shared_ptr<Renderer::Texture> reloaded = Load(path);
    // The path is not added to the failed ones, so a file caught half written is tried again at
    // its next change.
    if (!reloaded || !reloaded->IsValid()) {
        return; // the old pixels stay
    }
    // Descriptor sets of frames in flight may still name the old image.
    Retire(std::move(m_Textures[found->second]));
    // Refills the element the move above left null, at the same index, so the path lookup needs no
    // update. The new texture gets its slot at the next GetBindlessIndex call.
    m_Textures[found->second] = std::move(reloaded);
    if (m_World == nullptr) {
        return;
    }
    // Taken only after the load, so the World is not locked while a file is read.
    std::lock_guard lock(m_World->GetMutex());
    for (Entity entity : m_World->GetEntitiesWith<MaterialComponent>()) {
        MaterialComponent* material = m_World->GetComponent<MaterialComponent>(entity);
        if (material != nullptr &&
            (material->baseColorTexturePath == path || material->normalTexturePath == path ||
             material->heightTexturePath == path || material->metallicRoughnessTexturePath == path ||
             material->emissiveTexturePath == path)) {
            // Marks each material that names the path in any of its five texture fields, since it
            // may still hold the replaced texture.
            material->texturesDirty = true;
        }
    }
}

} // namespace Orvek::ECS
