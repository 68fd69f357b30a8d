/*
 * Describes to Vulkan how the particle shaders fetch their input: a quad vertex stream at binding
 * 0 and a ParticleInstance stream at binding 1. Strides and offsets come from the structs
 * themselves, so the description follows when a member moves.
 */
#include "Effects/ParticleQuadInput.h"

#include <cstddef>

#include "Effects/EffectRenderer.h"
#include "Effects/ParticleInstances.h"

namespace Orvek::Effects {

ParticleQuadInput::ParticleQuadInput()
{
    using QuadVertex = EffectRenderer::QuadVertex;
    bindings[0] = {0, sizeof(QuadVertex), VK_VERTEX_INPUT_RATE_VERTEX};
    bindings[1] = {1, sizeof(ParticleInstance), VK_VERTEX_INPUT_RATE_INSTANCE};
    attributes[0] = {0, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(QuadVertex, position)};
    attributes[1] = {1, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(QuadVertex, uv)};
    attributes[2] = {2, 1, VK_FORMAT_R32G32B32_SFLOAT, offsetof(ParticleInstance, worldPos)};
    // One two-float attribute covers two members, so alpha has to stay directly behind size in
    // ParticleInstance.
    attributes[3] = {3, 1, VK_FORMAT_R32G32_SFLOAT, offsetof(ParticleInstance, size)}; // size, alpha
    attributes[4] = {4, 1, VK_FORMAT_R32G32_SFLOAT, offsetof(ParticleInstance, stretchDir)};
    attributes[5] = {5, 1, VK_FORMAT_R32_SFLOAT, offsetof(ParticleInstance, stretch)};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    info.vertexBindingDescriptionCount = 2;
    // The counts must match the array lengths in the header.
    info.pVertexBindingDescriptions = bindings;
    info.vertexAttributeDescriptionCount = 6;
    info.pVertexAttributeDescriptions = attributes;
}

} // namespace Orvek::Effects
