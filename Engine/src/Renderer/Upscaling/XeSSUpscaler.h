#pragma once

#include "Renderer/Upscaling/LanczosCasUpscaler.h"

namespace Orvek::Renderer {

/// The upscaler offered under the XeSS name: no vendor library, the built-in Lanczos and CAS chain, on any device.
class XeSSUpscaler final : public LanczosCasUpscaler {
public:
    static constexpr uint32_t kIntelVendorId = 0x8086;

    /// context is not owned and may be null (then nothing initialises).
    explicit XeSSUpscaler(VulkanContext* context) : LanczosCasUpscaler(context, "XeSS") {}

    UpscalerType GetType() const override { return UpscalerType::XeSS; }
    const char* GetName() const override { return "XeSS (Built-in)"; }
    bool IsSupported() const override { return true; }

private:
    /// Names the device kind: Intel or not.
    void LogInitialized() const override;
};

} // namespace Orvek::Renderer
