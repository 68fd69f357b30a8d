/*
 * Checks the bus tree of the mixer and the state machine that fades one music track into another.
 * Buses multiply their gains up the parent chain, while Update moves volumes toward their targets,
 * lets meter peaks decay and applies the first snapshot. The crossfader tests set its public
 * state, track and time fields by hand and then call Update, so the gains and state changes follow
 * from the elapsed time alone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Audio/AudioMixer.h"

namespace {

using Orvek::Audio::AudioBus;
using Orvek::Audio::AudioMixer;
using Orvek::Audio::CrossfadeCurve;
using Orvek::Audio::CrossfadeState;
using Orvek::Audio::MusicCrossfader;

TEST(AudioMixerTest, TheMasterAndFourChannelBusesExistAndCreatingOneAgainReturnsIt)
{
    AudioMixer mixer;
    ASSERT_EQ(mixer.AllBuses().size(), 5u);
    EXPECT_EQ(mixer.AllBuses().front()->name, "Master");
    for (const char* name : {"SFX", "Music", "UI", "Voice"}) {
        ASSERT_NE(mixer.GetBus(name), nullptr) << name;
        EXPECT_EQ(mixer.GetBus(name)->parent, mixer.GetBus("Master")) << name;
    }
    EXPECT_EQ(mixer.GetBus("sfx"), nullptr) << "names are case-sensitive";
    AudioBus* sfx = mixer.GetBus("SFX");
    EXPECT_EQ(mixer.CreateBus("SFX", "Music"), sfx);
    EXPECT_EQ(sfx->parent, mixer.GetBus("Master")) << "an existing bus keeps its parent";
    EXPECT_EQ(mixer.AllBuses().size(), 5u);
    // Still four: asking for an existing bus did not enter it among the children a second time.
    EXPECT_EQ(mixer.GetBus("Master")->children.size(), 4u);
}

TEST(AudioMixerTest, ABusNamedAsItsOwnParentOrUnderAMissingOneIsARoot)
{
    AudioMixer mixer;
    // ChainGain walks up the parents, so a bus that was its own parent would keep the walk going
    // round for ever.
    AudioBus* loop = mixer.CreateBus("Loop", "Loop");
    EXPECT_EQ(loop->parent, nullptr);
    EXPECT_TRUE(loop->children.empty());
    loop->volume = 0.5f;
    EXPECT_FLOAT_EQ(loop->ChainGain(), 0.5f); // the walk ends
    AudioBus* orphan = mixer.CreateBus("Orphan", "Nowhere");
    EXPECT_EQ(orphan->parent, nullptr);
    AudioBus* steps = mixer.CreateBus("Steps", "SFX");
    // Half at each of the three levels gives 0.5 x 0.5 x 0.5 = 0.125. The mute further down sits
    // on the parent and still silences the child.
    mixer.GetBus("SFX")->volume = 0.5f;
    mixer.GetBus("Master")->volume = 0.5f;
    steps->volume = 0.5f;
    EXPECT_FLOAT_EQ(steps->ChainGain(), 0.125f);
    mixer.GetBus("SFX")->muted = true;
    EXPECT_EQ(steps->ChainGain(), 0.0f);
}

TEST(AudioMixerTest, VolumesFadeTowardTheirTargetsAtTheFadeRate)
{
    struct Case {
        float dt;
        int updates;
        float expected;
    };
    // Volumes move by 5 per second, so 0.05 s takes off 0.25: one update leaves 0.75, three leave
    // 0.25 and four reach 0. A step of 0.25 s would move 1.25 and has to stop at the target, and
    // ten small steps must not go below it either.
    const Case cases[] = {
        {0.05f, 1, 0.75f}, {0.05f, 3, 0.25f}, {0.05f, 4, 0.0f}, {0.25f, 1, 0.0f}, {0.05f, 10, 0.0f},
    };
    for (const Case& c : cases) {
        AudioMixer mixer;
        AudioBus* music = mixer.GetBus("Music");
        music->targetVolume = 0.0f;
        for (int i = 0; i < c.updates; ++i) {
            mixer.Update(c.dt);
        }
        EXPECT_NEAR(music->volume, c.expected, 1e-5f) << c.dt << " x " << c.updates;
        EXPECT_EQ(mixer.GetBus("SFX")->volume, 1.0f);
    }
    AudioMixer mixer;
    AudioBus* voice = mixer.GetBus("Voice");
    // No target is set here: a new bus aims at 1, so its volume climbs back by 5 x 0.1 = 0.5.
    voice->volume = 0.0f;
    mixer.Update(0.1f);
    EXPECT_NEAR(voice->volume, 0.5f, 1e-5f) << "upward too";
}

TEST(AudioMixerTest, PeaksDecayOncePerUpdateAndMetersRaiseThem)
{
    AudioMixer mixer;
    ASSERT_NE(mixer.SetBusMeter("SFX", 1.0f, 3), nullptr);
    ASSERT_EQ(mixer.SetBusMeter("Nowhere", 1.0f, 3), nullptr);
    AudioBus* sfx = mixer.GetBus("SFX");
    EXPECT_EQ(sfx->peak, 1.0f);
    EXPECT_EQ(sfx->voiceCount, 3);
    // A lower reading does not pull the peak down at once. Update takes 5 percent off per call,
    // whatever the time step: 20 calls leave 0.95 to the power of 20, about 0.358, although the
    // first lasts 0.5 s and the others 0.001 s.
    mixer.SetBusMeter("SFX", 0.0f, 0);
    mixer.Update(0.5f);
    EXPECT_NEAR(sfx->peak, 0.95f, 1e-6f);
    for (int i = 1; i < 20; ++i) {
        mixer.Update(0.001f);
    }
    EXPECT_NEAR(sfx->peak, 0.358f, 1e-3f);
    // Decay alone would turn 0.6 into 0.57, but Update does not let the peak fall below the
    // current level.
    mixer.SetBusMeter("SFX", 0.6f, 1);
    mixer.Update(0.016f);
    EXPECT_FLOAT_EQ(sfx->peak, 0.6f) << "the level holds the peak up";
}

TEST(AudioMixerTest, TheFirstSnapshotSetsTargets)
{
    AudioMixer mixer;
    // The two snapshots disagree about Music, so the target of 0.2 shows that the first one wins.
    // An entry for an unknown bus is skipped. One second is long enough for the fade to reach the
    // target within the same update.
    mixer.Snapshots().push_back({"quiet", {{"Music", 0.2f}, {"Nowhere", 0.0f}}});
    mixer.Snapshots().push_back({"loud", {{"Music", 1.0f}}});
    mixer.Update(1.0f);
    EXPECT_FLOAT_EQ(mixer.GetBus("Music")->targetVolume, 0.2f);
    EXPECT_FLOAT_EQ(mixer.GetBus("Music")->volume, 0.2f);
}

TEST(MusicCrossfaderTest, CrossfadeGainsFollowTheirCurve)
{
    struct Case {
        CrossfadeCurve curve;
        float t;
        float current;
        float next;
    };
    // Linear gives 1 - t and t. Equal power gives sqrt(1 - t) and sqrt(t), whose squares add up to
    // 1. Sequential fades the current track out in the first half and the next one in during the
    // second: at 0.25 that is 1 - 2 x 0.25 = 0.5 and silence.
    const Case cases[] = {
        {CrossfadeCurve::Linear, 0.25f, 0.75f, 0.25f},
        {CrossfadeCurve::Linear, 0.75f, 0.25f, 0.75f},
        {CrossfadeCurve::EqualPower, 0.25f, std::sqrt(0.75f), 0.5f},
        {CrossfadeCurve::EqualPower, 0.75f, 0.5f, std::sqrt(0.75f)},
        {CrossfadeCurve::Sequential, 0.25f, 0.5f, 0.0f},
        {CrossfadeCurve::Sequential, 0.75f, 0.0f, 0.5f},
    };
    for (const Case& c : cases) {
        MusicCrossfader fader;
        fader.curve = c.curve;
        fader.state = CrossfadeState::Crossfading;
        fader.duration = 2.0f;
        // One call covers the fraction t of the two-second duration, 0.5 s for t = 0.25.
        fader.Update(c.t * 2.0f);
        EXPECT_NEAR(fader.currentGain, c.current, 1e-5f) << static_cast<int>(c.curve) << " at " << c.t;
        EXPECT_NEAR(fader.nextGain, c.next, 1e-5f) << static_cast<int>(c.curve) << " at " << c.t;
    }
}

TEST(MusicCrossfaderTest, FadesCompleteIntoTheirNextState)
{
    MusicCrossfader fader;
    fader.Update(1.0f);
    EXPECT_EQ(fader.elapsed, 0.0f) << "idle does nothing";

    fader.state = CrossfadeState::FadingIn;
    // A quarter of the default duration of one second gives sqrt(0.25) = 0.5. The 0.75 s that
    // follow complete the fade.
    fader.Update(0.25f);
    EXPECT_NEAR(fader.currentGain, 0.5f, 1e-6f) << "equal power by default";
    fader.Update(0.75f);
    EXPECT_EQ(fader.state, CrossfadeState::Playing);

    fader.state = CrossfadeState::Crossfading;
    fader.currentTrack = "calm";
    fader.nextTrack = "battle";
    fader.nextHandle = 7;
    // The state is changed by hand, so the clock is set back by hand too, and the crossfade starts
    // from its beginning.
    fader.elapsed = 0.0f;
    fader.Update(1.0f);
    EXPECT_EQ(fader.state, CrossfadeState::Playing);
    EXPECT_EQ(fader.currentTrack, "battle");
    EXPECT_TRUE(fader.nextTrack.empty());
    EXPECT_EQ(fader.currentHandle, 7u);
    EXPECT_EQ(fader.nextHandle, 0u);
    EXPECT_EQ(fader.currentGain, 1.0f);

    // The fade-out is linear even with the equal-power curve selected: halfway through, the gain
    // is 0.5 and not sqrt(0.5), about 0.707. Its end also clears the track name and the handle.
    fader.state = CrossfadeState::FadingOut;
    fader.elapsed = 0.0f;
    fader.Update(0.5f);
    EXPECT_NEAR(fader.currentGain, 0.5f, 1e-6f);
    fader.Update(0.5f);
    EXPECT_EQ(fader.state, CrossfadeState::Idle);
    EXPECT_TRUE(fader.currentTrack.empty());
    EXPECT_EQ(fader.currentHandle, 0u);
}

} // namespace
