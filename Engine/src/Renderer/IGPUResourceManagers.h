#pragma once

#include <cstdint>

#include "Renderer/GPUResourceDesc.h"

namespace Orvek::Renderer {

/// Buffers behind handles; stale handles are refused (no-ops, 0 or null).
class IGPUBufferManager {
public:
    virtual ~IGPUBufferManager() = default;
    virtual GPUHandle CreateBuffer(const BufferDesc& desc) = 0;
    /// Creates and fills desc.size bytes; device-local buffers are filled through a staging copy. 0 on failure.
    virtual GPUHandle CreateBufferWithData(const BufferDesc& desc, const void* data) = 0;
    virtual void DestroyBuffer(GPUHandle handle) = 0;
    virtual void UpdateBuffer(GPUHandle handle, const void* data, uint64_t size, uint64_t offset) = 0;
    /// Mapped memory of a host-visible buffer, else null.
    virtual void* Map(GPUHandle handle) = 0;
    virtual void Unmap(GPUHandle handle) = 0;
    virtual uint64_t GetBufferSize(GPUHandle handle) = 0;
    virtual bool IsValid(GPUHandle handle) = 0;
};

/// RGBA8 sRGB textures behind handles.
class IGPUTextureManager {
public:
    virtual ~IGPUTextureManager() = default;
    /// An empty texture slot of the given size; UpdateTexture gives it an image.
    virtual GPUHandle CreateTexture(const TextureDesc& desc) = 0;
    /// rgba holds width x height x 4 bytes.
    virtual GPUHandle CreateTextureWithData(const TextureDesc& desc, const void* rgba) = 0;
    virtual GPUHandle CreateSolidColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) = 0;
    /// Decodes an encoded image file held in memory; label (or null) names it in log lines.
    virtual GPUHandle LoadFromMemory(const void* data, int32_t length, const char* label) = 0;
    virtual void DestroyTexture(GPUHandle handle) = 0;
    virtual void UpdateTexture(GPUHandle handle, const void* rgba, uint32_t width, uint32_t height) = 0;
    virtual uint32_t GetWidth(GPUHandle handle) = 0;
    virtual uint32_t GetHeight(GPUHandle handle) = 0;
    virtual bool IsValid(GPUHandle handle) = 0;
};

/// Shader modules behind handles.
class IGPUShaderManager {
public:
    virtual ~IGPUShaderManager() = default;
    /// code holds size bytes of SPIR-V; stage is a VkShaderStageFlagBits value.
    virtual GPUHandle LoadShader(const void* code, uint64_t size, uint32_t stage, const char* label) = 0;
    virtual GPUHandle LoadShaderFromFile(const char* path, uint32_t stage) = 0;
    virtual void DestroyShader(GPUHandle handle) = 0;
    virtual bool IsValid(GPUHandle handle) = 0;
};

/// Graphics pipelines behind handles.
class IGPUPipelineManager {
public:
    virtual ~IGPUPipelineManager() = default;
    virtual GPUHandle CreateRenderPipeline(const RenderPipelineDesc& desc) = 0;
    virtual void DestroyPipeline(GPUHandle handle) = 0;
    virtual bool IsValid(GPUHandle handle) = 0;
};

/// Bind group layouts and bind groups (descriptor set layouts and fully written descriptor sets).
class IGPUBindGroupManager {
public:
    virtual ~IGPUBindGroupManager() = default;
    virtual GPUHandle CreateBindGroupLayout(const BindGroupLayoutDesc& desc) = 0;
    /// 0 unless every binding of the layout gets a usable resource.
    virtual GPUHandle CreateBindGroup(const BindGroupDesc& desc) = 0;
    virtual void DestroyBindGroup(GPUHandle handle) = 0;
    virtual void DestroyBindGroupLayout(GPUHandle handle) = 0;
    virtual bool IsValidBindGroup(GPUHandle handle) = 0;
    virtual bool IsValidLayout(GPUHandle handle) = 0;
};

} // namespace Orvek::Renderer
