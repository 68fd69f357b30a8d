#pragma once

#include <cstdint>
#include <vector>

#include "Renderer/GPUHandle.h"

namespace Orvek::Renderer {

/// BufferDesc::usage bits.
enum BufferUsageBits : uint32_t {
    kBufferUsageVertex = 1u << 0,
    kBufferUsageIndex = 1u << 1,
    kBufferUsageUniform = 1u << 2, ///< also what a desc without another known bit becomes
    kBufferUsageStorage = 1u << 3,
    kBufferUsageIndirect = 1u << 4,
};

struct BufferDesc {
    uint64_t size = 0;        ///< bytes
    uint32_t usage = 0;       ///< BufferUsageBits; the first known bit decides the buffer kind
    bool hostVisible = false; ///< mapped, CPU-writable memory instead of device-local
};

/// Texture manager textures are always RGBA8 sRGB; only width and height are read by the Vulkan back-end.
struct TextureDesc {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;        ///< not read by the Vulkan back-end
    uint32_t mipLevels = 1;    ///< not read (the back-end always builds the full chain)
    uint32_t arrayLayers = 1;  ///< not read
    bool renderTarget = false; ///< not read
    uint32_t format = 1;       ///< not read
    uint32_t sampleCount = 1;  ///< not read
    uint64_t userData = 0;     ///< not read
};

/// Graphics pipeline description of the handle interface.
struct RenderPipelineDesc {
    GPUHandle vertexShader = 0;
    GPUHandle fragmentShader = 0;
    uint32_t vertexLayout = 0; ///< not read: the Vulkan back-end uses its standard vertex layout
    uint8_t topology = 0;      ///< 0 triangle list, 1 strip, 2 line list, 3 line strip, 4 point list
    uint8_t cullMode = 2;      ///< 0 none, 1 front, 2 back
    uint8_t frontFace = 0;     ///< 0 counter-clockwise, otherwise clockwise
    uint8_t polygonMode = 0;   ///< 0 fill, 1 line, 2 point
    bool depthTest = true;
    bool depthWrite = true;
    uint8_t depthCompare = 0; ///< not read: always "less"
    bool depthBiasEnable = false;
    float depthBiasConstant = 0.0f;
    float depthBiasSlope = 0.0f;
    uint32_t colorAttachmentCount = 1;
    uint32_t colorFormat = 0; ///< not read: the render pass decides
    bool blendEnable = false;
    uint8_t blendMode = 0; ///< not read: alpha blending when blendEnable
    bool hasColorAttachments = true;
    const char* label = nullptr; ///< NUL-terminated name for log lines, or null
};

/// Binding kinds of a bind group layout entry.
enum class BindingKind : uint8_t {
    UniformBuffer = 0,
    StorageBuffer = 1,
    ReadOnlyStorageBuffer = 2,
    SampledTexture = 3,
    StorageTexture = 4,
    Sampler = 5,
    ComparisonSampler = 6,
    DepthTexture = 7,
};

/// BindGroupLayoutEntry::visibility bits.
enum ShaderVisibilityBits : uint32_t {
    kVisibilityVertex = 1u << 0,
    kVisibilityFragment = 1u << 1,
    kVisibilityCompute = 1u << 2,
};

struct BindGroupLayoutEntry {
    uint32_t binding = 0;
    uint8_t type = 0;        ///< BindingKind value
    uint32_t visibility = 0; ///< ShaderVisibilityBits
    uint64_t reserved = 0;   ///< not read by the Vulkan back-end
};

struct BindGroupLayoutDesc {
    std::vector<BindGroupLayoutEntry> entries;
};

struct BindGroupEntry {
    uint32_t binding = 0;
    GPUHandle buffer = 0;  ///< buffer-manager handle for buffer bindings
    uint64_t offset = 0;   ///< bytes into the buffer
    uint64_t size = 0;     ///< bytes; 0 means the rest of the buffer from offset
    GPUHandle texture = 0; ///< texture-manager handle whose image view is bound
    GPUHandle sampler = 0; ///< texture-manager handle whose sampler is bound
};

struct BindGroupDesc {
    GPUHandle layout = 0;
    std::vector<BindGroupEntry> entries;
};

} // namespace Orvek::Renderer
