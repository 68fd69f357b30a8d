#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Renderer/Vulkan/FramesInFlight.h"

namespace Orvek::Renderer {

/// GPU objects that a frame in flight may still read, held until that frame's fence has signalled.
/// Each entry is stamped with the frame being recorded; OnFrameBegun is called once the renderer has waited
/// for the fence of a new frame's slot, which with N frames in flight proves frame (current - N) finished.
class DeferredReleaseQueue {
public:
    explicit DeferredReleaseQueue(uint32_t framesInFlight = kFramesInFlight) : framesInFlight(framesInFlight) {}
    ~DeferredReleaseQueue() { ReleaseAll(); }
    DeferredReleaseQueue(const DeferredReleaseQueue&) = delete;
    DeferredReleaseQueue& operator=(const DeferredReleaseQueue&) = delete;

    /// Holds release until the frames that may use the object are done.
    void Enqueue(std::function<void()> release);
    /// A new frame began after its slot's fence wait; runs the releases that are now safe.
    void OnFrameBegun();
    /// Runs every release; only after the device is idle.
    void ReleaseAll();
    size_t GetPendingCount() const { return entries.size(); }
    uint64_t GetFrameSerial() const { return frameSerial; }

private:
    struct Entry {
        uint64_t frame;
        std::function<void()> release;
    };
    uint32_t framesInFlight;
    uint64_t frameSerial = 0;
    std::vector<Entry> entries;
};

} // namespace Orvek::Renderer
