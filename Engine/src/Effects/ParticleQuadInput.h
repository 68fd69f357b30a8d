#pragma once

#include <vulkan/vulkan.h>

namespace Orvek::Effects {

/// The vertex input of the particle shaders: the effect quad at binding 0 and one ParticleInstance per
/// instance at binding 1 (locations 2 to 5). Filled on construction; info points into the object itself.
struct ParticleQuadInput {
    ParticleQuadInput();
    ParticleQuadInput(const ParticleQuadInput&) = delete;
    ParticleQuadInput& operator=(const ParticleQuadInput&) = delete;

    VkVertexInputBindingDescription bindings[2]{};
    VkVertexInputAttributeDescription attributes[6]{};
    VkPipelineVertexInputStateCreateInfo info{};
};

} // namespace Orvek::Effects
