/*
 * Hands out one descriptor set per image path and replaces it when the path's texture changes,
 * without freeing a set that a recorded frame may still read. Acquire decides between the cached
 * set and a new one from Register, and passes the replaced entry to Retire, whose closure waits in
 * a queue that OnFrameBegun advances. Cached and retiring sets share the m_Live count, so a
 * replacement needs a second place until the old set is released.
 */
#include "GUI/GuiTextureCache.h"

#include <utility>

#include "Logging/Logger.h"
#include "Renderer/Texture.h"

namespace Orvek::GUI {

GuiTextureCache::GuiTextureCache(Backend backend, size_t capacity, uint32_t framesInFlight)
    : m_Backend(std::move(backend)), m_Capacity(capacity), m_Retired(framesInFlight)
{
}

GuiTextureCache::~GuiTextureCache() { RemoveAll(); }

VkDescriptorSet GuiTextureCache::Acquire(const std::string& path, const std::shared_ptr<Renderer::Texture>& texture)
{
    const auto cached = m_Entries.find(path);
    const bool usable = texture && texture->IsValid();
    if (cached != m_Entries.end() && (cached->second.texture == texture || !usable)) {
        return cached->second.id; // the texture it was made for is still alive beside it
    }
    if (!usable) {
        return VK_NULL_HANDLE;
    }
    const VkDescriptorSet id = Register(path, *texture);
    if (id == VK_NULL_HANDLE) {
        // A failed replacement leaves the old entry in the map, so the path keeps its previous
        // image and the next call tries again.
        return cached != m_Entries.end() ? cached->second.id : VK_NULL_HANDLE;
    }
    if (cached != m_Entries.end()) {
        Retire(std::move(cached->second));
        cached->second = {texture, id};
    } else {
        m_Entries.emplace(path, Entry{texture, id});
    }
    return id;
}

VkDescriptorSet GuiTextureCache::Register(const std::string& path, const Renderer::Texture& texture)
{
    // The back-end's registration cannot report a failed allocation, so the pool must never run dry.
    if (m_Live >= m_Capacity) {
        // The insert succeeds only the first time, which keeps a path asked for every frame to one
        // log line until RemoveAll clears the set.
        if (m_Refused.insert(path).second) {
            ORVEK_LOG_ERROR(EDITOR, "GuiTextureCache: all %zu GUI texture ids are in use, %s is not shown", m_Capacity,
                            path.c_str());
        }
        return VK_NULL_HANDLE;
    }
    const VkDescriptorImageInfo info = texture.GetDescriptorInfo();
    const VkDescriptorSet id =
        m_Backend.add ? m_Backend.add(info.sampler, info.imageView, info.imageLayout) : VK_NULL_HANDLE;
    if (id != VK_NULL_HANDLE) {
        ++m_Live;
    }
    return id;
}

void GuiTextureCache::Retire(Entry entry)
{
    auto retired = std::make_shared<Entry>(std::move(entry));
    // The closure uses this, so the destructor drains the queue through RemoveAll while the
    // members still exist.
    m_Retired.Enqueue([this, retired]() {
        if (m_Backend.remove) {
            m_Backend.remove(retired->id);
        }
        --m_Live;
        retired->texture.reset();
    });
}

void GuiTextureCache::OnFrameBegun() { m_Retired.OnFrameBegun(); }

void GuiTextureCache::RemoveAll()
{
    m_Retired.ReleaseAll();
    for (auto& [path, entry] : m_Entries) {
        if (m_Backend.remove) {
            m_Backend.remove(entry.id);
        }
        --m_Live;
    }
    m_Entries.clear();
    m_Refused.clear();
}

} // namespace Orvek::GUI
