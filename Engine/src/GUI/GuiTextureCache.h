#pragma once

#include <vulkan/vulkan.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "Renderer/DeferredReleaseQueue.h"

namespace Orvek::Renderer {
class Texture;
}

namespace Orvek::GUI {

/// GUI texture ids (descriptor sets of the GUI's Vulkan back-end) for image paths. Each id is kept beside the
/// texture it was registered for, which stays alive with it: when the render system replaces a path's
/// texture (its file changed), the path is registered again and the old id and texture go once no frame in
/// flight can draw them. Main thread only.
class GuiTextureCache {
public:
    /// How ids are made and released; the layer passes the back-end's texture registration.
    struct Backend {
        std::function<VkDescriptorSet(VkSampler, VkImageView, VkImageLayout)> add;
        std::function<void(VkDescriptorSet)> remove;
    };

    /// capacity: the most ids that may live at once, retiring ones included.
    GuiTextureCache(Backend backend, size_t capacity, uint32_t framesInFlight);
    ~GuiTextureCache();
    GuiTextureCache(const GuiTextureCache&) = delete;
    GuiTextureCache& operator=(const GuiTextureCache&) = delete;

    /// The id of path for texture (the render system's current one): the cached id while the texture is the
    /// same (or none could be had now), a new registration when it changed. Null when nothing can be shown:
    /// no texture with an image view and a sampler, or no id left (logged once per path).
    VkDescriptorSet Acquire(const std::string& path, const std::shared_ptr<Renderer::Texture>& texture);
    /// A new frame began: releases the retired ids no frame in flight can use any more.
    void OnFrameBegun();
    /// Releases every id, retiring or not; the GPU must be done with them.
    void RemoveAll();

    /// Ids alive now, retiring ones included.
    size_t LiveCount() const { return m_Live; }
    size_t Capacity() const { return m_Capacity; }

private:
    struct Entry {
        std::shared_ptr<Renderer::Texture> texture;
        VkDescriptorSet id = VK_NULL_HANDLE;
    };

    /// Registers texture; null when it has no view or sampler, or the capacity is spent.
    VkDescriptorSet Register(const std::string& path, const Renderer::Texture& texture);
    void Retire(Entry entry);

    Backend m_Backend;
    size_t m_Capacity;
    size_t m_Live = 0;
    std::unordered_map<std::string, Entry> m_Entries;
    std::unordered_set<std::string> m_Refused; ///< paths already logged as refused for want of ids
    Renderer::DeferredReleaseQueue m_Retired;
};

} // namespace Orvek::GUI
