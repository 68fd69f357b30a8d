#pragma once

#include "Renderer/Upscaling/LanczosCasUpscaler.h"

namespace Orvek::Renderer {

/// The upscaler offered under the DLSS name: no vendor library, the built-in Lanczos and CAS chain, offered
/// only on NVIDIA devices.
class DLSSUpscaler final : public LanczosCasUpscaler {
public:
    static constexpr uint32_t kNvidiaVendorId = 0x10DE;

    /// context is not owned and may be null (then nothing initialises).
    explicit DLSSUpscaler(VulkanContext* context) : LanczosCasUpscaler(context, "DLSS") {}

    UpscalerType GetType() const override { return UpscalerType::DLSS; }
    const char* GetName() const override { return "DLSS 3.5 (Built-in)"; }
    /// True only on a device whose vendor is NVIDIA; false without a context or device.
    bool IsSupported() const override;

private:
    void LogInitialized() const override;
};

} // namespace Orvek::Renderer
