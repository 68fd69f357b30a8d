/*
 * Plays small clips on a three-bone chain and checks the player's time, events, blending and bone
 * matrices. A test gives the player a skeleton, adds clips, starts one with Play and steps it with
 * Update, which moves the time and samples the pose. Slide clips move the root along x, so the
 * root's x position tells which clip and time were sampled, or how two clips were mixed. The
 * skeleton comes before the clips because a clip's tracks are bound to bones when it is added.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Animation/AnimationFixtures.h"
#include "ECS/Data/AnimationPlayer.h"
#include "ECS/Data/AnimationSampling.h"
#include "ECS/Data/Skeleton.h"
#include "Support/NonFinite.h"

namespace Orvek::Animation {
namespace {

using Testing::MakeBendClip;
using Testing::MakeChainSkeleton;
using Testing::MakeSlideClip;

using Orvek::Testing::kNaN;

// Element 12 of the column-major matrix is the x translation. The root has no parent, so its model
// position is the sampled one.
float RootX(const AnimationPlayer& player) { return player.pose.modelTransforms[0][12]; }

// Skin matrices come last in the chain from local to model to skin, so a NaN or infinity in an
// earlier stage shows up here as well.
bool AllFinite(const AnimationPose& pose)
{
    for (const Math::Matrix4& m : pose.skinMatrices) {
        for (float v : m.m) {
            if (!std::isfinite(v)) {
                return false;
            }
        }
    }
    return true;
}

// One row of the play mode table. Steps and times run in parallel and need the same length, since
// the loop indexes both with one counter.
struct PlayModeCase {
    const char* name;
    AnimationPlayMode mode;
    float duration;
    float speed;
    std::vector<float> steps;
    std::vector<float> times; ///< the time after each step
    bool playingAtEnd;
};

// In the ping-pong row the third step reaches 1.2, which reflects to 0.8 and turns the direction,
// and the sixth would reach -0.4, which reflects to 0.4. In the loop row 0.2 + 2.5 = 2.7 wraps to
// 0.7, so one step may span several rounds. Once does not stop below 0: with negative speed it
// goes on playing at -0.25.
TEST(AnimationPlayerTest, PlayModesMoveTheTimeAsTheirRulesSay)
{
    const std::vector<PlayModeCase> cases = {
        {"ping-pong reflects and turns",
         AnimationPlayMode::PingPong,
         1.0f,
         1.0f,
         {0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f},
         {0.4f, 0.8f, 0.8f, 0.4f, 0.0f, 0.4f},
         true},
        {"once stops at its end", AnimationPlayMode::Once, 1.0f, 1.0f, {0.6f, 0.6f}, {0.6f, 1.0f}, false},
        {"loop wraps", AnimationPlayMode::Loop, 1.0f, 1.0f, {0.6f, 0.6f, 2.5f}, {0.6f, 0.2f, 0.7f}, true},
        {"clamp holds the end",
         AnimationPlayMode::ClampForever,
         1.0f,
         1.0f,
         {0.6f, 0.6f, 0.6f},
         {0.6f, 1.0f, 1.0f},
         true},
        {"loop of no length stays at 0", AnimationPlayMode::Loop, 0.0f, 1.0f, {0.5f}, {0.0f}, true},
        {"loop of NaN length stays at 0", AnimationPlayMode::Loop, kNaN, 1.0f, {0.5f}, {0.0f}, true},
        {"ping-pong of no length stays at 0",
         AnimationPlayMode::PingPong,
         0.0f,
         1.0f,
         {0.5f, 0.5f},
         {0.0f, 0.0f},
         true},
        {"speed 0 holds", AnimationPlayMode::Loop, 1.0f, 0.0f, {0.5f}, {0.0f}, true},
        {"NaN speed holds", AnimationPlayMode::Loop, 1.0f, kNaN, {0.5f}, {0.0f}, true},
        {"negative speed runs back below 0", AnimationPlayMode::Once, 1.0f, -1.0f, {0.25f}, {-0.25f}, true},
        {"double speed", AnimationPlayMode::Loop, 1.0f, 2.0f, {0.25f, 0.25f}, {0.5f, 0.0f}, true},
    };
    for (const PlayModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        AnimationPlayer player;
        player.SetSkeleton(MakeChainSkeleton());
        // For a duration that is zero or NaN the fixture puts the last key at 1 s. The track
        // itself stays valid, and only the player's handling of the duration is tested.
        player.AddClip(MakeSlideClip("slide", c.duration, 0.0f, 1.0f, c.mode));
        player.speed = c.speed;
        player.Play("slide", 0.0f);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            player.Update(c.steps[i]);
            EXPECT_NEAR(player.time, c.times[i], 1e-5f) << "after step " << i;
            EXPECT_TRUE(AllFinite(player.pose));
        }
        EXPECT_EQ(player.isPlaying, c.playingAtEnd);
    }
}

// The wrapped time must be strictly below the duration, as a time equal to it would give a
// normalised time of 1.
TEST(AnimationPlayerTest, ALoopOfATinyDurationReturnsAndStaysInsideIt)
{
    AnimationPlayer player;
    player.SetSkeleton(MakeChainSkeleton());
    player.AddClip(MakeSlideClip("tiny", 1e-30f, 0.0f, 1.0f));
    player.Play("tiny", 0.0f);
    player.Update(0.5f); // repeated subtraction would need 5e29 steps
    EXPECT_GE(player.time, 0.0f);
    EXPECT_LT(player.time, 1e-30f);
    EXPECT_LT(player.normalizedTime, 1.0f);
    EXPECT_TRUE(AllFinite(player.pose));
}

TEST(AnimationPlayerTest, SamplingHoldsTheEndKeysAndMismatchedChannelsZero)
{
    AnimationPlayer player;
    player.SetSkeleton(MakeChainSkeleton());
    player.AddClip(MakeSlideClip("once", 1.0f, 2.0f, 4.0f, AnimationPlayMode::Once));
    player.Play("once", 0.0f);
    // A quarter of the way from 2 to 4 is 2.5.
    player.Update(0.25f);
    EXPECT_NEAR(RootX(player), 2.5f, 1e-5f);
    player.Update(5.0f); // sampled at exactly the end
    EXPECT_FLOAT_EQ(RootX(player), 4.0f);

    AnimationClip broken = MakeSlideClip("broken", 1.0f, 2.0f, 4.0f);
    // Two positions now have only one time. The channel is not sampled, so the root stays at 0 and
    // not at either key.
    broken.tracks[0].positionTimes.pop_back();
    player.AddClip(broken);
    player.Play("broken", 0.0f);
    player.Update(0.5f);
    EXPECT_FLOAT_EQ(RootX(player), 0.0f);

    // The time runs to -0.5 and ClampForever does not raise it. "broken" is still looping, so the
    // Play below starts a crossfade of no length, which the next update completes.
    player.speed = -1.0f; // before the first key: the first key holds
    player.AddClip(MakeSlideClip("back", 1.0f, 2.0f, 4.0f, AnimationPlayMode::ClampForever));
    player.Play("back", 0.0f);
    player.Update(0.5f);
    EXPECT_FLOAT_EQ(RootX(player), 2.0f);
}

TEST(AnimationPlayerTest, KeyCursorsPickTheKeysTheSearchPicks)
{
    // Uneven times with a repeated one, and a first key that is not of unit length (a slerp at factor 0
    // would normalise it): every time below must sample exactly as a fresh search does, whatever the cursors
    // were left at.
    const std::shared_ptr<Skeleton> skeleton = MakeChainSkeleton();
    // This clip goes straight to the sampler and not through AddClip, so the bone index is set by
    // hand.
    AnimationClip clip;
    clip.name = "uneven";
    clip.duration = 1.0f;
    AnimationTrack track;
    track.boneName = skeleton->bones[0].name;
    track.boneIndex = 0;
    track.positionTimes = {0.0f, 0.1f, 0.1f, 0.5f, 0.7f, 1.0f};
    track.positions = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}};
    track.rotationTimes = track.positionTimes;
    for (int k = 0; k < 6; ++k) {
        // With w = 2 none of these rotations has unit length, so normalising in one path but not
        // in the other would change the bits.
        track.rotations.push_back(Math::Quaternion{0.0f, 0.0f, 0.3f * static_cast<float>(k), 2.0f});
    }
    clip.tracks = {track};
    // The order matters because the cursors carry over from one time to the next: it goes forward,
    // jumps back, leaves the clip at both ends and passes through NaN before returning to an
    // ordinary time.
    const float times[] = {0.0f, 0.05f, 0.1f,  0.3f, 0.5f,  0.6f,  0.7f,  0.99f, 1.0f, 2.0f,
                           0.0f, 0.75f, 0.05f, 0.1f, -1.0f, 0.55f, 0.45f, 0.2f,  kNaN, 0.65f};
    AnimationPose searched;
    AnimationPose cursored;
    ResizePose(searched, skeleton->bones.size());
    ResizePose(cursored, skeleton->bones.size());
    // 7 and 900 lie past the six keys, so a cursor used without a check would read beyond the
    // track.
    KeyCursors cursors = {7, 900, 3}; // stale: sized for another clip
    for (const float t : times) {
        SCOPED_TRACE(t);
        SampleClip(clip, t, *skeleton, searched);
        SampleClip(clip, t, *skeleton, cursored, &cursors);
        ASSERT_EQ(cursors.size(), 3u);
        // Compares the raw bytes and not the values, so that even a difference in the last bit
        // fails, and equal NaN results still count as the same.
        const bool same =
            std::memcmp(&searched.localPositions[0], &cursored.localPositions[0], sizeof(Math::Vector3)) == 0 &&
            std::memcmp(&searched.localRotations[0], &cursored.localRotations[0], sizeof(Math::Quaternion)) == 0;
        EXPECT_TRUE(same) << searched.localPositions[0].x << " vs " << cursored.localPositions[0].x << ", "
                          << searched.localRotations[0].w << " vs " << cursored.localRotations[0].w;
    }
}

// In the loop, the step from 0.4 to 0.8 passes "mid", and the step from 0.8 wraps to 0.2 and
// passes time 0 again. The event at 1.0 fires in neither mode, although the Once clip comes to
// rest exactly there.
TEST(AnimationPlayerTest, EventsFireAtTheirTimesAndAtTimeZeroOnTheWrap)
{
    struct EventCase {
        AnimationPlayMode mode;
        std::vector<float> steps;
        std::vector<std::string> fired;
    };
    const std::vector<EventCase> cases = {
        {AnimationPlayMode::Loop, {0.4f, 0.4f, 0.4f}, {"start", "mid", "start"}},
        // The end is sampled, but an event at exactly the end does not fire.
        {AnimationPlayMode::Once, {0.4f, 0.4f, 0.4f}, {"start", "mid"}},
    };
    for (const EventCase& c : cases) {
        AnimationClip clip = MakeSlideClip("clip", 1.0f, 0.0f, 1.0f, c.mode);
        clip.events = {{0.0f, "start"}, {0.5f, "mid"}, {1.0f, "end"}};
        AnimationPlayer player;
        player.SetSkeleton(MakeChainSkeleton());
        player.AddClip(clip);
        std::vector<std::string> fired;
        player.eventCallback = [&fired](const std::string& name) { fired.push_back(name); };
        player.Play("clip", 0.0f);
        for (float step : c.steps) {
            player.Update(step);
        }
        EXPECT_EQ(fired, c.fired);
    }
}

// Both clips hold the root still, at 0 and at 2, so its x shows the blend weight alone, whatever
// time each clip has reached.
TEST(AnimationPlayerTest, CrossFadeArrivesAtTheTargetPose)
{
    AnimationPlayer player;
    player.SetSkeleton(MakeChainSkeleton());
    player.AddClip(MakeSlideClip("here", 1.0f, 0.0f, 0.0f));
    player.AddClip(MakeSlideClip("there", 1.0f, 2.0f, 2.0f));
    player.Play("here", 0.0f);
    player.Update(0.1f);
    player.Play("there", 0.5f); // while playing: a crossfade
    EXPECT_EQ(player.currentClipName, "here");
    // Half of the 0.5 s fade gives a weight of 0.5, and the root stands at 1. The old clip stays
    // the current one until the fade is over.
    player.Update(0.25f);
    EXPECT_NEAR(RootX(player), 1.0f, 1e-5f);
    player.Update(0.25f);
    EXPECT_EQ(player.currentClipName, "there");
    EXPECT_FLOAT_EQ(player.crossfadeWeight, 1.0f);
    EXPECT_NEAR(RootX(player), 2.0f, 1e-5f);

    // A zero-length crossfade completes even on the renderer's zero step.
    player.CrossFade("here", 0.0f);
    player.Update(0.0f);
    EXPECT_EQ(player.currentClipName, "here");
    EXPECT_NEAR(RootX(player), 0.0f, 1e-5f);
    EXPECT_TRUE(AllFinite(player.pose));

    AnimationPlayer stopped;
    stopped.SetSkeleton(MakeChainSkeleton());
    stopped.AddClip(MakeSlideClip("there", 1.0f, 2.0f, 2.0f));
    stopped.Play("there", 0.3f); // stopped: starts at once
    EXPECT_EQ(stopped.currentClipName, "there");
    EXPECT_FLOAT_EQ(stopped.crossfadeWeight, 1.0f);
    // An unknown name is ignored, and the clip that was playing stays current.
    stopped.Play("missing", 0.0f);
    EXPECT_EQ(stopped.currentClipName, "there");
}

// The clips hold x at 0, 2 and 4, so the root shows the mix directly. A value of 1.5 lies halfway
// between "b" and "c" and gives 3, while values outside 0 to 2 hold the nearest end.
TEST(AnimationPlayerTest, BlendTreePicksTheBracketAroundTheValue)
{
    AnimationPlayer player;
    player.SetSkeleton(MakeChainSkeleton());
    player.AddClip(MakeSlideClip("a", 1.0f, 0.0f, 0.0f));
    player.AddClip(MakeSlideClip("b", 1.0f, 2.0f, 2.0f));
    player.AddClip(MakeSlideClip("c", 1.0f, 4.0f, 4.0f));
    BlendTree1D tree;
    tree.enabled = true;
    tree.parameterName = "speed";
    tree.nodes = {{"a", 0.0f}, {"b", 1.0f}, {"c", 2.0f}};
    const std::vector<std::pair<float, float>> rows = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 2.0f},
                                                       {1.5f, 3.0f},  {2.0f, 4.0f}, {3.0f, 4.0f}};
    for (const auto& [value, x] : rows) {
        player.UpdateBlend1D(tree, value, 0.1f);
        EXPECT_NEAR(RootX(player), x, 1e-5f) << "value " << value;
    }
    EXPECT_TRUE(player.isPlaying);

    player.time = 0.0f;
    // 2.5 s over a 1 s clip leaves 0.5 s after two full rounds.
    player.UpdateBlend1D(tree, 0.5f, 2.5f); // wraps by clip a's duration
    EXPECT_NEAR(player.time, 0.5f, 1e-5f);

    // Adding a clip under a name already taken replaces the earlier one. The tree still refers to
    // "a", so its time now wraps by the tiny duration.
    AnimationClip tiny = MakeSlideClip("a", 1e-30f, 0.0f, 0.0f);
    player.AddClip(tiny);
    player.UpdateBlend1D(tree, 0.5f, 0.5f);
    EXPECT_GE(player.time, 0.0f);
    EXPECT_LT(player.time, 1e-30f);
}

// Follows the chain from local rotation to model position to skin matrix. In the bind pose each
// model transform cancels with the bone's inverse bind matrix.
TEST(AnimationPlayerTest, BonesChainThroughTheirParentsIntoSkinMatrices)
{
    AnimationPlayer player;
    player.SetSkeleton(MakeChainSkeleton());
    // The bind pose skins to the identity.
    for (const Math::Matrix4& skin : player.pose.skinMatrices) {
        EXPECT_NEAR(skin[13], 0.0f, 1e-6f);
        EXPECT_NEAR(skin[0], 1.0f, 1e-6f);
    }
    player.AddClip(MakeBendClip("bend", AnimationPlayMode::ClampForever));
    player.Play("bend", 0.0f);
    player.Update(2.0f);
    // The middle bone sits at (0, 1, 0) and is turned 90 degrees about Z, which swings the tip's
    // offset from (0, 1, 0) to (-1, 0, 0). The tip ends at (-1, 1, 0).
    const Math::Matrix4 tip = player.GetBonePose("bone2");
    EXPECT_NEAR(tip[12], -1.0f, 1e-5f);
    EXPECT_NEAR(tip[13], 1.0f, 1e-5f);
    // A name that no bone has gives a matrix without translation, so a caller cannot tell it from
    // a bone at the origin.
    EXPECT_EQ(player.GetBonePose("nobody")[12], 0.0f);

    // An override reaches the skin matrices once they are recomputed.
    player.SetBoneRotationOverride("bone1", Math::Quaternion{});
    player.RecomputeMatrices();
    // Straightened again, the tip stands at 1 + 1 = 2, and its skin matrix no longer shifts it
    // sideways.
    EXPECT_NEAR(player.GetBonePose("bone2")[13], 2.0f, 1e-5f);
    EXPECT_NEAR(player.pose.skinMatrices[2][12], 0.0f, 1e-5f);
}

// Parents have to stand before their children in the bone list. A link that breaks this is
// ignored, so each bone sits at its own bind offset of 1, where a valid chain would put bone2 at
// 2. The skeleton's data is left as it was given.
TEST(AnimationPlayerTest, AParentThatIsNoEarlierBoneIsARoot)
{
    auto skeleton = MakeChainSkeleton();
    skeleton->bones[1].parentIndex = 2;   // a later bone
    skeleton->bones[2].parentIndex = 900; // past the end
    AnimationPlayer player;
    player.SetSkeleton(skeleton);
    EXPECT_NEAR(player.GetBonePose("bone1")[13], 1.0f, 1e-6f);
    EXPECT_NEAR(player.GetBonePose("bone2")[13], 1.0f, 1e-6f);
    EXPECT_EQ(skeleton->bones[2].parentIndex, 900);
}

TEST(AnimationPlayerTest, ClipsResolveBonesByFirstNameMatchOnlyWithASkeleton)
{
    auto skeleton = MakeChainSkeleton();
    // Two bones now share a name, and the expected index 1 shows that the first match wins.
    skeleton->bones[2].name = "bone1";
    AnimationPlayer player;
    AnimationClip clip = MakeBendClip("bend", AnimationPlayMode::Loop);
    // No bone has index 7, so finding it later proves that the track was not resolved again.
    clip.tracks[0].boneIndex = 7;
    player.AddClip(clip);
    EXPECT_EQ(player.clips["bend"].tracks[0].boneIndex, 7);
    player.Update(0.1f); // no skeleton: nothing happens
    player.SetSkeleton(skeleton);
    EXPECT_EQ(player.clips["bend"].tracks[0].boneIndex, 7) << "a later skeleton does not re-resolve";
    // With a skeleton set, adding the clip replaces the given index by the one found from the
    // name, or by -1 if no bone matches.
    player.AddClip(clip);
    EXPECT_EQ(player.clips["bend"].tracks[0].boneIndex, 1);
    clip.tracks[0].boneName = "nobody";
    player.AddClip(clip);
    EXPECT_EQ(player.clips["bend"].tracks[0].boneIndex, -1);
}

} // namespace
} // namespace Orvek::Animation
