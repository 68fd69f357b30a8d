#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>

namespace Orvek::Renderer {

/// The places in a frame where the GPU reports a result the renderer must act on.
enum class FrameStage : uint8_t { Acquire, Submit, Present, ComputeSubmit };

/// How a log line of the frame is reported.
enum class FrameLogLevel : uint8_t { None, Warn, Error, Fatal };

/// What the renderer does after one result at one stage.
struct FrameResultAction {
    bool proceed = false;        ///< acquire: record; submit: present; present: frame counted; compute: graphics waits
    bool markDeviceLost = false; ///< rendering stops for good
    bool rebuildSwapchain = false;
    FrameLogLevel logLevel = FrameLogLevel::None;
    const char* message = nullptr; ///< printf format; "%d" takes the result when present
};

/// Decides what a result means at a stage; resizePending counts as out of date at present.
FrameResultAction ClassifyFrameResult(FrameStage stage, VkResult result, bool resizePending);

} // namespace Orvek::Renderer
