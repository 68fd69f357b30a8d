#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "Support/HalfFloat.h"

namespace Orvek::Renderer {
class VulkanContext;
}

namespace Orvek::Testing {

/// Reads a colour image of width x height x depth texels of texelBytes each back to the host, tightly
/// packed; the image is in layout before and after. Empty on failure.
std::vector<uint8_t> ReadComputeImage(Renderer::VulkanContext* context, VkImage image, VkImageLayout layout,
                                      uint32_t width, uint32_t height, uint32_t depth, uint32_t texelBytes);
/// The half-precision values of a read-back image.
std::vector<float> HalvesToFloats(const std::vector<uint8_t>& bytes);

/// Makes the folder of the compiled shaders' folder ("bin", holding "shaders/") the working directory while
/// it lives, as the player's folder is.
class CompiledShadersScope {
public:
    CompiledShadersScope();
    /// The given folder instead (a test's own, with or without shaders).
    explicit CompiledShadersScope(const std::filesystem::path& folder);
    ~CompiledShadersScope();
    CompiledShadersScope(const CompiledShadersScope&) = delete;
    CompiledShadersScope& operator=(const CompiledShadersScope&) = delete;

private:
    std::filesystem::path m_Previous;
};

} // namespace Orvek::Testing
