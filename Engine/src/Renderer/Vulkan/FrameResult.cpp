/*
 * Turns the VkResult of a frame's acquire, submit, present or compute submit into flags and a log
 * message. ClassifyFrameResult picks one helper per stage, because the same code calls for
 * different reactions at different stages. Nothing here logs or touches Vulkan objects; the caller
 * carries out the returned action.
 */
#include "Renderer/Vulkan/FrameResult.h"

namespace Orvek::Renderer {
namespace {

// The initializers follow the struct's field order: proceed, markDeviceLost, rebuildSwapchain,
// logLevel, message.
FrameResultAction Lost(const char* message) { return {false, true, false, FrameLogLevel::Fatal, message}; }

FrameResultAction ClassifyAcquire(VkResult result)
{
    switch (result) {
    // A suboptimal acquire still delivers a usable image, so the frame goes on; the rebuild is
    // left to the present stage.
    case VK_SUCCESS:
    case VK_SUBOPTIMAL_KHR: return {true, false, false, FrameLogLevel::None, nullptr};
    // No image was acquired, so the frame is skipped and the swapchain rebuilt, without a log
    // line.
    case VK_ERROR_OUT_OF_DATE_KHR: return {false, false, true, FrameLogLevel::None, nullptr};
    case VK_ERROR_DEVICE_LOST: return Lost("Vulkan device lost during image acquisition");
    case VK_ERROR_SURFACE_LOST_KHR: return Lost("Vulkan surface lost (recovery requires surface recreation)");
    default: return {false, false, false, FrameLogLevel::Error, "Failed to acquire swapchain image: %d"};
    }
}

FrameResultAction ClassifySubmit(VkResult result)
{
    if (result == VK_SUCCESS) {
        return {true, false, false, FrameLogLevel::None, nullptr};
    }
    if (result == VK_ERROR_DEVICE_LOST) {
        return Lost("Vulkan device lost during queue submit");
    }
    // Other submit failures also stop rendering for good, though they are logged as Error and not
    // Fatal.
    return {false, true, false, FrameLogLevel::Error, "Failed to submit draw command buffer: %d"};
}

FrameResultAction ClassifyPresent(VkResult result, bool resizePending)
{
    if (result == VK_ERROR_DEVICE_LOST) {
        // The submission went through, so the frame still counts as presented.
        FrameResultAction lost = Lost("Vulkan device lost during present");
        lost.proceed = true;
        return lost;
    }
    // Device loss is tested first, so a pending resize cannot hide it; a resize does take
    // precedence over other present errors, which then go unlogged.
    if (result == VK_ERROR_OUT_OF_DATE_KHR || result == VK_SUBOPTIMAL_KHR || resizePending) {
        return {true, false, true, FrameLogLevel::None, nullptr};
    }
    if (result != VK_SUCCESS) {
        return {true, false, false, FrameLogLevel::Error, "Failed to present swapchain image: %d"};
    }
    return {true, false, false, FrameLogLevel::None, nullptr};
}

FrameResultAction ClassifyComputeSubmit(VkResult result)
{
    if (result == VK_SUCCESS) {
        return {true, false, false, FrameLogLevel::None, nullptr};
    }
    if (result == VK_ERROR_DEVICE_LOST) {
        return Lost("Vulkan device lost during compute submit");
    }
    // Unlike a failed graphics submit, this does not end rendering: proceed stays false, so
    // graphics does not wait for the compute work.
    return {false, false, false, FrameLogLevel::Error, "Failed to submit compute command buffer: %d"};
}

} // namespace

FrameResultAction ClassifyFrameResult(FrameStage stage, VkResult result, bool resizePending)
{
    switch (stage) {
    case FrameStage::Acquire: return ClassifyAcquire(result);
    case FrameStage::Submit: return ClassifySubmit(result);
    case FrameStage::Present: return ClassifyPresent(result, resizePending);
    case FrameStage::ComputeSubmit: return ClassifyComputeSubmit(result);
    }
    return {};
}

} // namespace Orvek::Renderer
