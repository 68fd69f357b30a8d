/*
 * Checks clip sampling and pose matrices bit for bit against slower, spelled-out versions of the
 * same rules. A six-bone skeleton with awkward parents and values feeds both tests. The first
 * samples a table of track layouts at several times, with and without key cursors, and compares
 * each pose with Reference. The second composes local, model and skin matrices by hand and
 * compares them with ComputePoseMatrices. Exact comparison means that even a reordered sum or a
 * lost signed zero counts as a difference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ECS/Data/AnimationSampling.h"
#include "ECS/Data/Skeleton.h"
#include "Math/Quaternion.h"

namespace Orvek::Animation {
namespace {

// The parent list in MakeSkeleton needs exactly this many entries, and the track layouts rely on 6
// being the first bone index past the end.
constexpr size_t kBones = 6;

// Comparing bytes tells -0.0f from 0.0f, which == would treat as equal. T must have no padding,
// since padding bytes would be compared as well.
template <typename T>
bool SameBits(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

/// Bones each with a bind pose of their own; bone 3's parent comes after it, bone 5's is past the end, and the
/// inverse binds hold signed zeros and values far apart in size (whose sums round differently in another order).
Skeleton MakeSkeleton()
{
    Skeleton skeleton;
    const int32_t parents[kBones] = {-1, 0, 1, 4, 0, 900};
    for (size_t i = 0; i < kBones; ++i) {
        const float f = static_cast<float>(i);
        Bone bone;
        bone.name = "bone" + std::to_string(i);
        bone.parentIndex = parents[i];
        bone.bindPosition = {0.5f * f, 1.0f - f, -0.0f};
        bone.bindRotation = Math::Quaternion::FromAxisAngle(Math::Vector3{1.0f, f, 2.0f}.Normalized(), 0.3f * f);
        bone.bindScale = {1.0f + 0.1f * f, 1.0f, 2.0f - 0.2f * f};
        for (int k = 0; k < 16; ++k) {
            // The exponent runs from -10 to 10. For bone 0 and k = 1 it is 7 % 21 - 10 = -3, so
            // the size is 1.37 / 8, about 0.171, stored as negative because k is odd. Multiples of
            // 5 are the matrix diagonal and become -0.0f.
            const float size =
                std::ldexp(1.0f + 0.37f * static_cast<float>(k), (k * 7 + static_cast<int>(i)) % 21 - 10);
            bone.inverseBindMatrix.m[k] = k % 5 == 0 ? -0.0f : (k % 2 == 0 ? size : -size);
        }
        skeleton.bones.push_back(bone);
    }
    return skeleton;
}

/// A track on bone that moves, turns and scales over a second, offset in its values; a channel named in
/// without has no keys.
AnimationTrack Track(int32_t bone, float offset, const std::string& without = "")
{
    AnimationTrack track;
    track.boneIndex = bone;
    for (int k = 0; k < 5; ++k) {
        // Five keys, 0.25 apart, run from 0 to 1. A sample at 0.3 thus falls between the second
        // and third key, and one at 1.5 lies past the last.
        const float t = 0.25f * static_cast<float>(k);
        // The letters p, r and s in without stand for positions, rotations and scales, so "ps"
        // leaves rotation keys alone. Times and values are pushed together to keep both lists of a
        // channel equally long.
        if (without.find('p') == std::string::npos) {
            track.positionTimes.push_back(t);
            track.positions.push_back({offset + t, 2.0f * t, -offset});
        }
        if (without.find('r') == std::string::npos) {
            track.rotationTimes.push_back(t);
            track.rotations.push_back(Math::Quaternion::FromAxisAngle({0.0f, 0.6f, 0.8f}, offset + 2.0f * t));
        }
        if (without.find('s') == std::string::npos) {
            track.scaleTimes.push_back(t);
            track.scales.push_back({1.0f + t, 1.0f + offset, 1.0f});
        }
    }
    return track;
}

/// The rule the sampling keeps: the bind pose, then every track with a bone of the skeleton laid over it in
/// order, each channel that has keys.
AnimationPose Reference(const AnimationClip& clip, float t, const Skeleton& skeleton)
{
    AnimationPose pose;
    ResizePose(pose, skeleton.bones.size());
    SetBindPose(skeleton, pose);
    for (const AnimationTrack& track : clip.tracks) {
        // Index -1 fails the first test, 6 and 900 the second, so no track can write outside the
        // pose arrays.
        if (track.boneIndex < 0 || static_cast<size_t>(track.boneIndex) >= skeleton.bones.size()) {
            continue;
        }
        const auto bone = static_cast<size_t>(track.boneIndex);
        // A track without keys in a channel leaves whatever is there, be it the bind value or the
        // result of an earlier track of the same bone.
        if (!track.positions.empty()) {
            pose.localPositions[bone] = SampleVectorKeys(track.positionTimes, track.positions, t);
        }
        if (!track.rotations.empty()) {
            pose.localRotations[bone] = SampleRotationKeys(track.rotationTimes, track.rotations, t);
        }
        if (!track.scales.empty()) {
            pose.localScales[bone] = SampleVectorKeys(track.scaleTimes, track.scales, t);
        }
    }
    return pose;
}

// One named set of tracks. Their order matters, because later tracks are laid over earlier ones.
struct TrackLayoutCase {
    const char* name;
    std::vector<AnimationTrack> tracks;
};

// In the repeated-bone case, bone 2 ends with positions and scales from the 0.9 track but keeps
// the rotation of the 0.3 track, as the later one has no rotation keys. Bone 0 keeps its first
// position and scale and takes the later rotation.
const std::vector<TrackLayoutCase> kTrackLayouts = {
    {"every bone in order",
     {Track(0, 0.1f), Track(1, 0.2f), Track(2, 0.3f), Track(3, 0.4f), Track(4, 0.5f), Track(5, 0.6f)}},
    {"bones in reverse",
     {Track(5, 0.6f), Track(4, 0.5f), Track(3, 0.4f), Track(2, 0.3f), Track(1, 0.2f), Track(0, 0.1f)}},
    {"bones left out keep their bind pose", {Track(1, 0.2f), Track(4, 0.5f)}},
    {"a later track of the same bone wins the channels it keys",
     {Track(0, 0.1f), Track(2, 0.3f), Track(2, 0.9f, "r"), Track(0, 0.7f, "ps")}},
    {"an earlier bone after a later one", {Track(3, 0.4f), Track(1, 0.2f, "s"), Track(2, 0.3f)}},
    {"channels without keys keep the bind values", {Track(0, 0.1f, "p"), Track(1, 0.2f, "rs"), Track(2, 0.3f, "prs")}},
    {"tracks of no bone of the skeleton are skipped",
     {Track(-1, 0.1f), Track(6, 0.2f), Track(1, 0.3f), Track(900, 0.4f)}},
    {"no tracks at all", {}},
};

TEST(AnimationSamplingTest, ThePoseIsTheBindPoseWithEachTrackLaidOverInOrder)
{
    const Skeleton skeleton = MakeSkeleton();
    for (const TrackLayoutCase& c : kTrackLayouts) {
        SCOPED_TRACE(c.name);
        AnimationClip clip;
        clip.duration = 1.0f;
        clip.tracks = c.tracks;
        // The cursors live through all the times of one layout, so each sample starts from hints
        // left by the one before. The times climb past the last key to 1.5 and then fall back to
        // 0.2, where a stale hint must not change the result.
        KeyCursors cursors;
        for (const float t : {0.0f, 0.1f, 0.3f, 0.6f, 0.9f, 1.5f, 0.2f}) {
            SCOPED_TRACE(t);
            const AnimationPose expected = Reference(clip, t, skeleton);
            for (KeyCursors* hints : {static_cast<KeyCursors*>(nullptr), &cursors}) {
                // Values left from another pose must all be written over.
                AnimationPose pose;
                ResizePose(pose, kBones);
                for (size_t i = 0; i < kBones; ++i) {
                    pose.localPositions[i] = {7.0f, 7.0f, 7.0f};
                    pose.localRotations[i] = {7.0f, 7.0f, 7.0f, 7.0f};
                    pose.localScales[i] = {7.0f, 7.0f, 7.0f};
                }
                SampleClip(clip, t, skeleton, pose, hints);
                for (size_t i = 0; i < kBones; ++i) {
                    EXPECT_TRUE(SameBits(pose.localPositions[i], expected.localPositions[i])) << "position " << i;
                    EXPECT_TRUE(SameBits(pose.localRotations[i], expected.localRotations[i])) << "rotation " << i;
                    EXPECT_TRUE(SameBits(pose.localScales[i], expected.localScales[i])) << "scale " << i;
                }
            }
        }
    }
}

TEST(AnimationSamplingTest, PoseMatricesAreTheMatrixProductsToTheBit)
{
    const Skeleton skeleton = MakeSkeleton();
    AnimationPose pose;
    ResizePose(pose, kBones);
    for (size_t i = 0; i < kBones; ++i) {
        const float f = static_cast<float>(i);
        // Sizes far apart make rounding depend on the order of operations. Bone 1, for example,
        // sits at about (-0, 300000, -0.9999) with a scale of (0.7, 1000, -0.5).
        pose.localPositions[i] = {-0.0f, 3e5f * f, 1e-4f - f};
        pose.localRotations[i] = Math::Quaternion::FromAxisAngle(Math::Vector3{f, 1.0f, -2.0f}.Normalized(), 1.1f * f);
        pose.localScales[i] = {1.0f - 0.3f * f, 1e3f, -0.5f};
    }
    ComputePoseMatrices(skeleton, pose);
    std::vector<Math::Matrix4> model(kBones);
    for (size_t i = 0; i < kBones; ++i) {
        // translation x rotation x scale, written out.
        Math::Matrix4 local = pose.localRotations[i].ToMatrix();
        // The matrix is stored by columns, so elements 0 to 2, 4 to 6 and 8 to 10 are the rotated
        // axes. Scaling each column equals multiplying by the scale matrix on the right, and
        // elements 12 to 14 then take the translation.
        for (int r = 0; r < 3; ++r) {
            local[r] *= pose.localScales[i].x;
            local[4 + r] *= pose.localScales[i].y;
            local[8 + r] *= pose.localScales[i].z;
        }
        local[12] = pose.localPositions[i].x;
        local[13] = pose.localPositions[i].y;
        local[14] = pose.localPositions[i].z;
        EXPECT_TRUE(
            SameBits(ComposeTransform(pose.localPositions[i], pose.localRotations[i], pose.localScales[i]), local))
            << "local " << i;
        const int32_t parent = skeleton.bones[i].parentIndex;
        // A parent counts only if it comes before the bone, as its model matrix must already be
        // computed. Bones 1, 2 and 4 build on their parents; bones 0, 3 and 5 (parents -1, 4 and
        // 900) are treated as roots.
        model[i] = parent >= 0 && static_cast<size_t>(parent) < i ? model[static_cast<size_t>(parent)] * local : local;
        EXPECT_TRUE(SameBits(pose.modelTransforms[i], model[i])) << "model " << i;
        // The inverse bind matrix is applied first, then the bone's model transform; swapping the
        // factors would give another matrix.
        EXPECT_TRUE(SameBits(pose.skinMatrices[i], model[i] * skeleton.bones[i].inverseBindMatrix)) << "skin " << i;
    }
}

} // namespace
} // namespace Orvek::Animation
