/*
 * Turns an UpscalerType into a new upscaler that the caller owns and must still initialize.
 */
#include "Renderer/Upscaling/DLSSUpscaler.h"
#include "Renderer/Upscaling/FSR2Upscaler.h"
#include "Renderer/Upscaling/IUpscaler.h"
#include "Renderer/Upscaling/XeSSUpscaler.h"

namespace Orvek::Renderer {

std::unique_ptr<IUpscaler> MakeUpscaler(UpscalerType type, VulkanContext* context)
{
    switch (type) {
    case UpscalerType::FSR2: return std::make_unique<FSR2Upscaler>(context);
    case UpscalerType::DLSS: return std::make_unique<DLSSUpscaler>(context);
    case UpscalerType::XeSS: return std::make_unique<XeSSUpscaler>(context);
    // None and values without a name end up here, so callers must expect a null pointer.
    default: return nullptr;
    }
}

} // namespace Orvek::Renderer
