#pragma once

#include <cstdint>

namespace Orvek::GUI {
struct AudioSettings;
}

/// The volumes the options' audio page stands for: a muted channel plays at 0.
struct ChannelVolumes {
    float master = 1.0f;
    float music = 1.0f;
    float sfx = 1.0f;
    float voice = 1.0f;
};

ChannelVolumes VolumesFromSettings(const Orvek::GUI::AudioSettings& audio);
/// 512, 1024, 2048 or 4096 for shadow quality 0 to 3; any other value (negative ones too) gives 2048.
uint32_t ShadowResolutionForQuality(int32_t quality);
