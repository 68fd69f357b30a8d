/*
 * Converts the menu's audio and shadow choices into the plain values the player applies, keeping
 * no state.
 */
#include "MenuSettings.h"

#include "GUI/GameMenuTypes.h"

ChannelVolumes VolumesFromSettings(const Orvek::GUI::AudioSettings& audio)
{
    // Filled by position, so the order must stay that of ChannelVolumes: master, music, sfx,
    // voice.
    return {audio.masterMuted ? 0.0f : audio.masterVolume, audio.musicMuted ? 0.0f : audio.musicVolume,
            audio.sfxMuted ? 0.0f : audio.sfxVolume, audio.voiceMuted ? 0.0f : audio.voiceVolume};
}

uint32_t ShadowResolutionForQuality(int32_t quality)
{
    static constexpr uint32_t kResolutions[] = {512, 1024, 2048, 4096};
    const auto index = static_cast<uint32_t>(quality); // taken as unsigned, so negative values are out of range
    // Quality -1 becomes 4294967295, fails the test and gives 2048.
    return index < 4 ? kResolutions[index] : 2048;
}
