#pragma once

#include <cstdint>
#include <string>

#include "Math/Vector3.h"

namespace Orvek::ECS {
enum class AudioChannel : uint8_t;
}

namespace Orvek::Audio {

/// The sound service as game code drives it: clips, sounds and their volumes. Its owner keeps the engine's life
/// (start, shutdown, the frame update, the World's sources) to itself.
class IAudioControl {
public:
    virtual ~IAudioControl() = default;

    /// The clip of a content path (the same handle for the same bytes); a missing file's sounds are silent.
    virtual uint32_t LoadClip(const std::string& path) = 0;
    /// A 2D sound; 0 for an unknown clip or when no sound is free.
    virtual uint32_t Play(uint32_t clip, float volume, float pitch, bool loop, ECS::AudioChannel channel) = 0;
    /// A sound at a world position; once, at pitch 1.
    virtual uint32_t Play3D(uint32_t clip, const Math::Vector3& position, float volume, float minDistance,
                            float maxDistance, ECS::AudioChannel channel) = 0;
    /// Play3D with distances 1 and 500 on the SFX channel.
    virtual uint32_t Play3DSimple(uint32_t clip, const Math::Vector3& position, float volume) = 0;

    virtual void Stop(uint32_t handle) = 0;
    virtual void StopAll() = 0;
    virtual void StopChannel(ECS::AudioChannel channel) = 0;
    /// False for an unknown handle.
    virtual bool IsPlaying(uint32_t handle) const = 0;
    virtual void SetVolume(uint32_t handle, float volume) = 0;
    virtual void SetPitch(uint32_t handle, float pitch) = 0;
    virtual void SetMasterVolume(float volume) = 0;
    virtual float GetMasterVolume() const = 0;
    /// Channels above 3 are ignored.
    virtual void SetChannelVolume(ECS::AudioChannel channel, float volume) = 0;
    /// 1 for a channel above 3.
    virtual float GetChannelVolume(ECS::AudioChannel channel) const = 0;
};

} // namespace Orvek::Audio
