#pragma once

#include <cstdint>
#include <string>

namespace Orvek::Scene {

/// Stored values: scripts see the same numbers.
enum class ChunkState : uint8_t { Unloaded = 0, Loading = 1, Loaded = 2, Unloading = 3 };

/// Level streaming as game code drives it: force a chunk in or out, ask about chunks, switch streaming. Its
/// owner keeps the chunk list, the World, the reader, the workers and the frame update to itself.
class IStreamingControl {
public:
    virtual ~IStreamingControl() = default;

    virtual void SetEnabled(bool enabled) = 0;
    virtual bool IsEnabled() const = 0;
    virtual void ForceLoadChunk(const std::string& id) = 0;
    virtual void ForceUnloadChunk(const std::string& id) = 0;
    /// Unloaded for an unknown id.
    virtual ChunkState GetChunkState(const std::string& id) const = 0;
    virtual uint32_t GetLoadedChunkCount() const = 0;
};

} // namespace Orvek::Scene
