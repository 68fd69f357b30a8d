/*
 * Checks the sound service from loading a clip to the end of its sounds. Play calls return a
 * handle, with 0 for a refusal, and a sound that cannot be decoded still gets a record that plays
 * silently. The fixture runs an engine without a device, so a test advances playback with Mix,
 * lets Update reap what has ended and, for entity sources, calls UpdateAudioSources to carry the
 * result into the components. Further tests cover the limit on active sounds, the clamping of
 * inputs, the started-sound hook and the volume chain.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Audio/AudioMixer.h"
#include "Audio/SimpleAudio.h"
#include "Build/ContentSource.h"
#include "ECS/Components/AudioComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/World.h"
#include "Support/LogCapture.h"
#include "Support/NonFinite.h"
#include "Support/TempFolder.h"
#include "TestWav.h"

namespace {

using Orvek::Audio::ActiveSound;
using Orvek::Audio::SimpleAudio;
using Orvek::ECS::AudioChannel;
using Orvek::Math::Vector3;

using Orvek::Testing::kInf;
using Orvek::Testing::kNaN;

/// A sound service on the no-device engine over a game folder with a 4,800-frame clip ("short.wav", a tenth of
/// a second at 48 kHz) and a longer one ("long.wav").
class SimpleAudioTest : public ::testing::Test {
protected:
    // The service gets a pointer to the content source and reads clips through it later, when a
    // test loads or plays them. That is why a test can still add files to the folder after this.
    void SetUp() override
    {
        folder.WriteFile("sounds/short.wav", Orvek::Testing::MakeWav(4800));
        folder.WriteFile("sounds/long.wav", Orvek::Testing::MakeWav(48000));
        content = Orvek::Build::ContentSource::FromFolder(folder.Path());
        audio = std::make_unique<SimpleAudio>(Orvek::Audio::SimpleAudioConfig{&content, true});
        ASSERT_TRUE(audio->Initialize());
        ASSERT_TRUE(audio->EngineRunning());
    }

    /// Mixes as the device would, in blocks of 1,024 frames.
    void Mix(int blocks)
    {
        // Playback moves by these reads and not by the clock, so a test knows exactly how many
        // frames have been played. Reading alone does not remove an ended sound; that takes an
        // Update.
        for (int i = 0; i < blocks; ++i) {
            audio->ReadFrames(1024);
        }
    }

    // The order of these three matters. Members are destroyed in reverse, so the service goes
    // first, then the content source it points to, and the folder last.
    Orvek::Testing::TempFolder folder;
    Orvek::Build::ContentSource content;
    std::unique_ptr<SimpleAudio> audio;
};

TEST_F(SimpleAudioTest, AOneShotIsReapedByTheUpdateAfterItsEndALoopStaysUntilStopped)
{
    const uint32_t clip = audio->LoadClip("sounds/short.wav");
    const uint32_t once = audio->Play(clip, 1.0f, 1.0f, false, AudioChannel::SFX);
    const uint32_t looped = audio->Play(clip, 1.0f, 1.0f, true, AudioChannel::Music);
    ASSERT_NE(once, 0u);
    ASSERT_NE(looped, once);
    ASSERT_TRUE(audio->FindSound(once)->hasDeviceSound) << "the clip was decoded through the content source";
    // Four blocks are 4,096 frames, 704 short of the end. The fifth block brings 5,120 and passes
    // it, so the update that follows can reap the sound.
    Mix(4);
    audio->Update(0.016f);
    EXPECT_TRUE(audio->IsPlaying(once)) << "4,096 of 4,800 frames played";
    Mix(1);
    audio->Update(0.016f);
    EXPECT_EQ(audio->FindSound(once), nullptr);
    EXPECT_FALSE(audio->IsPlaying(once));
    EXPECT_TRUE(audio->IsPlaying(looped));
    // With these 20 blocks the loop has been read for 25 x 1,024 = 25,600 frames, more than five
    // times the length of its clip, and is still active.
    Mix(20);
    audio->Update(0.016f);
    EXPECT_TRUE(audio->IsPlaying(looped));
    audio->Stop(looped);
    EXPECT_EQ(audio->ActiveSoundCount(), 0u);
}

TEST_F(SimpleAudioTest, The257thSoundIsRefusedUntilOneHasEndedAndBeenReaped)
{
    const uint32_t shortClip = audio->LoadClip("sounds/short.wav");
    const uint32_t longClip = audio->LoadClip("sounds/long.wav");
    // The one short, unlooped sound takes the first of the 256 places, and the loop below fills
    // the other 255 with sounds that do not end by themselves. Mixing can therefore free exactly
    // one place.
    ASSERT_NE(audio->Play(shortClip, 1.0f, 1.0f, false, AudioChannel::SFX), 0u);
    for (int i = 1; i < 256; ++i) {
        ASSERT_NE(audio->Play(longClip, 0.1f, 1.0f, true, AudioChannel::SFX), 0u) << i;
    }
    Orvek::Testing::LogCapture log;
    EXPECT_EQ(audio->Play(longClip, 1.0f, 1.0f, false, AudioChannel::SFX), 0u);
    EXPECT_EQ(audio->Play3DSimple(longClip, {0.0f, 0.0f, 0.0f}, 1.0f), 0u);
    EXPECT_TRUE(log.Contains("Max active sounds reached (256), cannot play")) << "2D";
    EXPECT_TRUE(log.Contains("Max active sounds reached (256), cannot play 3D sound"));
    // 5,120 frames are enough to end the short sound, but its record keeps its place in the table
    // until Update removes it. A play between the two is still refused.
    Mix(5);
    EXPECT_EQ(audio->Play(longClip, 1.0f, 1.0f, false, AudioChannel::SFX), 0u) << "ended, not yet reaped";
    audio->Update(0.016f);
    EXPECT_NE(audio->Play(longClip, 1.0f, 1.0f, false, AudioChannel::SFX), 0u);
}

// A source whose start is refused is not left playing: nothing would ever clear the flag, and a graph waiting
// for its sound to end would wait for ever.
TEST_F(SimpleAudioTest, ASourceWhoseStartIsRefusedIsNotLeftPlaying)
{
    // Loops fill all 256 places, so the source's own start below has to be refused.
    const uint32_t longClip = audio->LoadClip("sounds/long.wav");
    for (int i = 0; i < 256; ++i) {
        ASSERT_NE(audio->Play(longClip, 0.1f, 1.0f, true, AudioChannel::SFX), 0u) << i;
    }
    Orvek::ECS::World world;
    audio->SetWorld(&world);
    const Orvek::ECS::Entity entity = world.CreateEntity();
    Orvek::ECS::AudioSourceComponent source;
    source.clipPath = "sounds/short.wav";
    source.playOnAwake = true;
    world.AddComponent(entity, source);
    audio->UpdateAudioSources();
    // Read back from the world, since UpdateAudioSources writes its results into the component
    // there. Handle 0 and a cleared isPlaying show the refusal, while hasStarted records that the
    // attempt was made and not that it succeeded.
    const auto* started = world.GetComponent<Orvek::ECS::AudioSourceComponent>(entity);
    EXPECT_EQ(started->soundHandle, 0u);
    EXPECT_FALSE(started->isPlaying);
    EXPECT_TRUE(started->hasStarted) << "the one automatic start was dealt with";
}

TEST(SimpleAudioSilentTest, SilentOneShotsAreReapedAtTheNextUpdateSoFailuresNeverFillTheTable)
{
    // No engine at all: every sound is a silent record, as with a missing file or a failed device sound.
    SimpleAudio audio;
    const uint32_t clip = audio.LoadClip("no/such/file.wav");
    uint32_t previous = 0;
    // 300 plays are more than the 256 places. If silent sounds were not reaped, the 257th play
    // would return 0 and fail the comparison with the previous handle. That comparison also shows
    // that handles keep rising and are not reused.
    for (int i = 0; i < 300; ++i) {
        const uint32_t handle = audio.Play(clip, 1.0f, 1.0f, false, AudioChannel::SFX);
        ASSERT_GT(handle, previous) << "play " << i;
        // A silent sound counts as playing until the next update, so callers see the same sequence
        // of start and end as with an audible one.
        EXPECT_TRUE(audio.IsPlaying(handle));
        audio.Update(0.016f);
        EXPECT_FALSE(audio.IsPlaying(handle));
        previous = handle;
    }
    const uint32_t looped = audio.Play(clip, 1.0f, 1.0f, true, AudioChannel::Music);
    audio.Update(0.016f);
    audio.Update(0.016f);
    EXPECT_TRUE(audio.IsPlaying(looped)) << "a silent loop stays until stopped";
    audio.Stop(looped);
    EXPECT_FALSE(audio.IsPlaying(looped));
}

TEST_F(SimpleAudioTest, MissingFilesAreRegisteredOnceAndPlaySilently)
{
    Orvek::Testing::LogCapture log;
    // A path that cannot be found still gets a clip id, and loading it again returns the same id
    // without a second warning. Playing it gives a valid handle without a device sound. An id that
    // was never given out, such as 9999 below, is different: its play is refused with 0.
    const uint32_t missing = audio->LoadClip("sounds/absent.wav");
    EXPECT_EQ(audio->LoadClip("sounds/absent.wav"), missing);
    EXPECT_EQ(log.Count("Audio file not found: sounds/absent.wav"), 1u);
    const uint32_t handle = audio->Play(missing, 1.0f, 1.0f, false, AudioChannel::SFX);
    ASSERT_NE(handle, 0u);
    EXPECT_FALSE(audio->FindSound(handle)->hasDeviceSound);
    // Same bytes, same clip; any other spelling is a clip of its own.
    const uint32_t clip = audio->LoadClip("sounds/short.wav");
    EXPECT_EQ(audio->LoadClip("sounds/short.wav"), clip);
    EXPECT_NE(audio->LoadClip("sounds/SHORT.wav"), clip);
    EXPECT_NE(audio->LoadClip("sounds\\short.wav"), clip);
    EXPECT_EQ(audio->Play(9999, 1.0f, 1.0f, false, AudioChannel::SFX), 0u);
    EXPECT_TRUE(log.Contains("Tried to play invalid clip: 9999"));
    EXPECT_EQ(audio->Play3DSimple(9999, {0.0f, 0.0f, 0.0f}, 1.0f), 0u);
}

TEST_F(SimpleAudioTest, ClipsWithImpossibleHeadersAreRefusedBeforeTheDecoderSeesThem)
{
    using Orvek::Testing::MakeFlacHeader;
    using Orvek::Testing::MakeWav;
    // Overwrites bytes of a valid WAV at a fixed offset. In the canonical header the channel count
    // is at 22, the sample rate at 24 and the size of a frame at 32, so each case breaks one field
    // and leaves the others intact.
    const auto wavWith = [](std::size_t at, std::vector<uint8_t> value) {
        std::vector<uint8_t> wav = MakeWav(480);
        std::copy(value.begin(), value.end(), wav.begin() + std::ptrdiff_t(at));
        return wav;
    };
    // A canonical format chunk has its 16 bytes of data at offsets 20 to 35, so a file of 30 bytes
    // ends in the middle of them.
    const auto cutTo = [](std::size_t size) {
        std::vector<uint8_t> wav = MakeWav(480);
        wav.resize(size);
        return wav;
    };
    struct Case {
        const char* path;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    // Each reason names the first fault expected for its file. The frame count of the endless FLAC
    // is the largest that the 36-bit field of its header can hold, 2 to the power of 36 minus 1 =
    // 68,719,476,735.
    const Case cases[] = {
        {"sounds/zero-rate.flac", MakeFlacHeader(0, 2, 16, 44100), "FLAC header declares 0 Hz"},
        {"sounds/huge-rate.flac", MakeFlacHeader(1000000, 2, 16, 44100), "FLAC header declares 1000000 Hz"},
        {"sounds/one-bit.flac", MakeFlacHeader(44100, 2, 1, 44100), "FLAC header declares 1 bits per sample"},
        {"sounds/endless.flac", MakeFlacHeader(44100, 2, 16, 0xfffffffffull),
         "FLAC header declares 68719476735 frames, more than the file can hold"},
        {"sounds/zero-channels.wav", wavWith(22, {0, 0}), "WAV header declares 0 channels"},
        {"sounds/zero-rate.wav", wavWith(24, {0, 0, 0, 0}), "WAV header declares 0 Hz"},
        {"sounds/zero-block.wav", wavWith(32, {0, 0}), "WAV header declares frames of no size"},
        {"sounds/cut.wav", cutTo(30), "WAV format chunk cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        folder.WriteFile(c.path, c.bytes);
        Orvek::Testing::LogCapture log;
        // The clip is then played twice, flat and spatial, and both plays must get a handle and a
        // silent record. The refusal is logged once because the verdict is kept with the clip,
        // while the failure to play is logged for each kind of play.
        const uint32_t clip = audio->LoadClip(c.path);
        const uint32_t flat = audio->Play(clip, 1.0f, 1.0f, true, AudioChannel::SFX);
        const uint32_t spatial = audio->Play3DSimple(clip, {1.0f, 0.0f, 0.0f}, 1.0f);
        ASSERT_NE(flat, 0u);
        ASSERT_NE(spatial, 0u);
        EXPECT_FALSE(audio->FindSound(flat)->hasDeviceSound);
        EXPECT_FALSE(audio->FindSound(spatial)->hasDeviceSound);
        EXPECT_EQ(log.Count(std::string("SimpleAudio: Refused audio file '") + c.path + "': " + c.reason), 1u)
            << "read once per clip";
        EXPECT_TRUE(log.Contains(std::string("Failed to play audio '") + c.path + "' (error -10)"));
        EXPECT_TRUE(log.Contains(std::string("Failed to play 3D audio '") + c.path + "' (error -10)"));
        // Mixing and updating must also work while the records of refused clips are in the table.
        Mix(2);
        audio->Update(0.016f);
    }
    // A plain clip of the same folder still plays.
    const uint32_t good = audio->Play(audio->LoadClip("sounds/short.wav"), 1.0f, 1.0f, false, AudioChannel::SFX);
    EXPECT_TRUE(audio->FindSound(good)->hasDeviceSound);
}

TEST_F(SimpleAudioTest, VolumesPitchesDistancesAndPositionsAreClampedAndNonFiniteValuesFallBack)
{
    const uint32_t clip = audio->LoadClip("sounds/long.wav");
    struct Case {
        float volume, pitch;
        float expectedVolume, expectedPitch;
    };
    // Finite volumes are clamped to 0 to 1 and pitches to 0.1 to 3, so 2 and 5 become 1 and 3.
    // Non-finite input is not clamped to the nearer end: even plus infinity gives volume 0, which
    // is silence, and pitch 1, which is normal speed.
    const Case cases[] = {
        {2.0f, 5.0f, 1.0f, 3.0f}, {-1.0f, 0.0f, 0.0f, 0.1f}, {0.5f, 1.5f, 0.5f, 1.5f},
        {kNaN, kNaN, 0.0f, 1.0f}, {kInf, kInf, 0.0f, 1.0f},  {-kInf, -kInf, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.volume << " " << c.pitch);
        const uint32_t handle = audio->Play(clip, c.volume, c.pitch, true, AudioChannel::SFX);
        const ActiveSound* sound = audio->FindSound(handle);
        ASSERT_NE(sound, nullptr);
        EXPECT_FLOAT_EQ(sound->volume, c.expectedVolume);
        EXPECT_FLOAT_EQ(sound->pitch, c.expectedPitch);
        // The setters get the same raw values as Play. The record already holds the expected
        // results, so a setter that stored its argument unchanged would show up here.
        audio->SetVolume(handle, c.volume);
        audio->SetPitch(handle, c.pitch);
        EXPECT_FLOAT_EQ(sound->volume, c.expectedVolume);
        EXPECT_FLOAT_EQ(sound->pitch, c.expectedPitch);
    }
    struct Case3D {
        Vector3 position;
        float minDistance, maxDistance;
        Vector3 expectedPosition;
        float expectedMin, expectedMax;
    };
    // The minimum distance is at least 0.01 and the maximum at least 0.01 above the minimum: 0 and
    // 0 become 0.01 and 0.02, and 5 and 2 become 5 and 5.01. Non-finite distances fall back to 1
    // and 500, each on its own, as the last case shows with its minimum of 2 kept.
    const Case3D cases3D[] = {
        {{1, 2, 3}, 0.0f, 0.0f, {1, 2, 3}, 0.01f, 0.02f},
        {{1, 2, 3}, 5.0f, 2.0f, {1, 2, 3}, 5.0f, 5.01f},
        {{kNaN, 0, 0}, kNaN, kNaN, {0, 0, 0}, 1.0f, 500.0f},
        {{0, kInf, 0}, 2.0f, kInf, {0, 0, 0}, 2.0f, 500.0f},
    };
    for (const Case3D& c : cases3D) {
        SCOPED_TRACE(testing::Message() << c.minDistance << " " << c.maxDistance);
        const uint32_t handle = audio->Play3D(clip, c.position, 0.5f, c.minDistance, c.maxDistance, AudioChannel::SFX);
        const ActiveSound* sound = audio->FindSound(handle);
        ASSERT_NE(sound, nullptr);
        EXPECT_TRUE(sound->spatial);
        EXPECT_FALSE(sound->loop);
        EXPECT_FLOAT_EQ(sound->pitch, 1.0f);
        EXPECT_FLOAT_EQ(sound->position.x, c.expectedPosition.x);
        EXPECT_FLOAT_EQ(sound->position.y, c.expectedPosition.y);
        EXPECT_FLOAT_EQ(sound->minDistance, c.expectedMin);
        EXPECT_FLOAT_EQ(sound->maxDistance, c.expectedMax);
    }
    audio->SetMasterVolume(kNaN);
    EXPECT_EQ(audio->GetMasterVolume(), 0.0f);
    audio->SetChannelVolume(AudioChannel::Music, 7.0f);
    EXPECT_EQ(audio->GetChannelVolume(AudioChannel::Music), 1.0f);
    // A channel value outside the known ones is ignored when set and reads as 1, so the 0.2 must
    // not appear anywhere.
    audio->SetChannelVolume(static_cast<AudioChannel>(7), 0.2f);
    EXPECT_EQ(audio->GetChannelVolume(static_cast<AudioChannel>(7)), 1.0f);
}

TEST_F(SimpleAudioTest, TheHookHearsTheBareFileNameOfEveryStartedSound)
{
    std::vector<std::string> heard;
    audio->SetSoundPlayedCallback([&heard](const std::string& name) { heard.push_back(name); });
    // Both kinds of slash separate folders, also when mixed in one path, and the name starts after
    // the last of them. Most of these files do not exist, so the hook is also called for sounds
    // that play silently.
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"sounds/short.wav", "short.wav"}, {"sounds\\door.wav", "door.wav"}, {"a/b\\c/step.wav", "step.wav"},
        {"a\\b/bell.wav", "bell.wav"},     {"plain.wav", "plain.wav"},
    };
    for (const auto& c : cases) {
        heard.clear();
        const uint32_t clip = audio->LoadClip(c.path);
        audio->Play(clip, 1.0f, 1.0f, false, AudioChannel::SFX);
        // The flat and the spatial play each report once, hence the name twice in the expected
        // list.
        audio->Play3DSimple(clip, {1.0f, 0.0f, 0.0f}, 1.0f);
        EXPECT_EQ(heard, (std::vector<std::string>{c.name, c.name})) << c.path;
    }
    heard.clear();
    audio->Play(12345, 1.0f, 1.0f, false, AudioChannel::SFX);
    // An empty function removes the hook. The old one refers to the local list above, which ends
    // with this test while the service lives on until the fixture is destroyed.
    audio->SetSoundPlayedCallback({});
    audio->Play(audio->LoadClip("plain.wav"), 1.0f, 1.0f, false, AudioChannel::SFX);
    EXPECT_TRUE(heard.empty()) << "no hook for a refused play, none once cleared";
}

TEST_F(SimpleAudioTest, EffectiveVolumeGoesThroughTheBusChainChannelAndMaster)
{
    Orvek::Audio::AudioMixer& mixer = audio->Mixer();
    EXPECT_FLOAT_EQ(audio->GetEffectiveVolume(0.8f, AudioChannel::SFX), 0.8f);
    mixer.GetBus("SFX")->volume = 0.5f;
    audio->SetChannelVolume(AudioChannel::SFX, 0.5f);
    audio->SetMasterVolume(0.5f);
    // The bus and the channel of the same name are separate factors: 0.8 x 0.5 for the SFX bus x
    // 0.5 for the channel x 0.5 for the master volume = 0.1. Halving the Master bus as well gives
    // 0.05, so that bus and the master volume are two factors too.
    EXPECT_FLOAT_EQ(audio->GetEffectiveVolume(0.8f, AudioChannel::SFX), 0.1f);
    mixer.GetBus("Master")->volume = 0.5f;
    EXPECT_FLOAT_EQ(audio->GetEffectiveVolume(0.8f, AudioChannel::SFX), 0.05f);
    mixer.GetBus("Master")->muted = true;
    EXPECT_EQ(audio->GetEffectiveVolume(0.8f, AudioChannel::SFX), 0.0f) << "a muted ancestor";
    EXPECT_EQ(audio->GetEffectiveVolume(0.8f, AudioChannel::Voice), 0.0f);
    mixer.GetBus("Master")->muted = false;
    mixer.GetBus("Music")->muted = true;
    EXPECT_EQ(audio->GetEffectiveVolume(1.0f, AudioChannel::Music), 0.0f);
    EXPECT_FLOAT_EQ(audio->GetEffectiveVolume(1.0f, AudioChannel::UI), 0.25f) << "master bus 0.5, master 0.5";
    // No channel, no bus: only the master volume applies.
    EXPECT_FLOAT_EQ(audio->GetEffectiveVolume(1.0f, static_cast<AudioChannel>(9)), 0.5f);
}

TEST_F(SimpleAudioTest, PlayOnAwakeSourcesStartOnceFollowTheirEntityAndClearWhenTheirSoundEnds)
{
    Orvek::ECS::World world;
    audio->SetWorld(&world);
    // Builds an entity at x = 4 with a source that starts by itself. The position lets the test
    // tell a spatial sound that took over its entity's place from one left at the origin.
    const auto addSource = [&world](const std::string& clip, bool is3D, bool loop, AudioChannel channel) {
        const Orvek::ECS::Entity entity = world.CreateEntity();
        Orvek::ECS::TransformComponent transform;
        transform.position = {4.0f, 0.0f, 0.0f};
        world.AddComponent(entity, transform);
        Orvek::ECS::AudioSourceComponent source;
        source.clipPath = clip;
        source.playOnAwake = true;
        source.is3D = is3D;
        source.loop = loop;
        source.channel = channel;
        world.AddComponent(entity, source);
        return entity;
    };
    const auto ambience = addSource("sounds/long.wav", false, true, AudioChannel::SFX);
    const auto music3D = addSource("sounds/long.wav", true, true, AudioChannel::Music); // music is always 2D
    const auto blip = addSource("sounds/short.wav", true, false, AudioChannel::SFX);
    const auto silent = addSource("", false, false, AudioChannel::SFX);
    audio->UpdateAudioSources();
    // Looks the component up anew on each call, so that no pointer into the world is kept across
    // updates.
    const auto sourceOf = [&world](Orvek::ECS::Entity entity) {
        return world.GetComponent<Orvek::ECS::AudioSourceComponent>(entity);
    };
    ASSERT_TRUE(sourceOf(ambience)->isPlaying);
    EXPECT_FALSE(audio->FindSound(sourceOf(ambience)->soundHandle)->spatial);
    EXPECT_TRUE(audio->FindSound(sourceOf(ambience)->soundHandle)->loop);
    EXPECT_FALSE(audio->FindSound(sourceOf(music3D)->soundHandle)->spatial);
    const ActiveSound* blipSound = audio->FindSound(sourceOf(blip)->soundHandle);
    ASSERT_NE(blipSound, nullptr);
    EXPECT_TRUE(blipSound->spatial);
    EXPECT_FLOAT_EQ(blipSound->position.x, 4.0f);
    EXPECT_FALSE(sourceOf(silent)->isPlaying);
    EXPECT_TRUE(sourceOf(silent)->hasStarted);

    // The entity is moved while its sound plays. The next UpdateAudioSources must carry the new
    // position into the active sound without starting the source again, so the count stays at
    // three: the ambience, the music and the blip.
    world.GetComponent<Orvek::ECS::TransformComponent>(blip)->position = {-2.0f, 1.0f, 0.0f};
    audio->UpdateAudioSources();
    EXPECT_FLOAT_EQ(audio->FindSound(sourceOf(blip)->soundHandle)->position.x, -2.0f);
    EXPECT_EQ(audio->ActiveSoundCount(), 3u) << "each source starts once";

    // The order of these three calls matters. Mixing plays the short clip to its end, Update reaps
    // the sound, and UpdateAudioSources then finds the handle gone and clears isPlaying. The two
    // loops remain.
    Mix(5);
    audio->Update(0.016f);
    audio->UpdateAudioSources();
    EXPECT_FALSE(sourceOf(blip)->isPlaying);
    EXPECT_TRUE(sourceOf(ambience)->isPlaying);
    EXPECT_EQ(audio->ActiveSoundCount(), 2u) << "a source whose sound ended does not start again";
}

TEST_F(SimpleAudioTest, ShutdownForgetsSoundsAndClipsButKeepsTheHandleCounters)
{
    const uint32_t clip = audio->LoadClip("sounds/long.wav");
    const uint32_t handle = audio->Play(clip, 1.0f, 1.0f, true, AudioChannel::SFX);
    audio->Shutdown();
    EXPECT_FALSE(audio->IsPlaying(handle));
    EXPECT_EQ(audio->ClipCount(), 0u);
    // The same path gets a higher id than before, because the counter goes on from where it was.
    // An id kept from before the shutdown therefore cannot name a clip loaded after it.
    EXPECT_GT(audio->LoadClip("sounds/long.wav"), clip);
    audio->Shutdown(); // twice is harmless
}

} // namespace
