#include "ECS/Data/AnimationSampling.h"

#include <algorithm>

#include "ECS/Data/Skeleton.h"
#include "ECS/PrefetchLine.h"

namespace Orvek::Animation {

namespace {

/// Where time t falls among a channel's key times.
enum class KeySpan : uint8_t { First, Last, Between };

/// For Between: the pair [i, i + 1] around t and the factor f between them. The pair at or just after the
/// cursor is tried first (playback moves forward a little each frame) and reads only those two times; the
/// ends and the search come only when neither holds t strictly inside. Same pair as the search finds.
[[gnu::always_inline]] inline KeySpan LocateKey(const std::vector<float>& times, float t, uint32_t& cursor, size_t& i,
                                                float& f)
{
    const size_t count = times.size();
    const size_t c = cursor;
    if (c + 1 < count && times[c] < t && t < times[c + 1]) {
        i = c;
    } else if (c + 2 < count && times[c + 1] < t && t < times[c + 2]) {
        i = c + 1;
    } else {
        if (count == 1 || t <= times.front()) {
            return KeySpan::First;
        }
        if (t >= times.back()) {
            return KeySpan::Last;
        }
        const auto upper = std::upper_bound(times.begin(), times.end(), t);
        i = static_cast<size_t>(upper - times.begin());
        i = i > 0 ? i - 1 : 0;
        i = std::min(i, count - 2);
    }
    cursor = static_cast<uint32_t>(i);
    const float span = times[i + 1] - times[i];
    f = std::clamp(span > 1e-7f ? (t - times[i]) / span : 0.0f, 0.0f, 1.0f);
    return KeySpan::Between;
}

/// The key value at t: the first or last key outside the keys' times, else blend of the pair around t.
template <typename T, typename Blend>
[[gnu::always_inline]] inline T SampleKeys(const std::vector<float>& times, const std::vector<T>& keys, float t,
                                           uint32_t& cursor, Blend blend)
{
    if (times.size() != keys.size() || keys.empty()) {
        return {};
    }
    size_t i = 0;
    float f = 0.0f;
    switch (LocateKey(times, t, cursor, i, f)) {
    case KeySpan::First: return keys.front();
    case KeySpan::Last: return keys.back();
    case KeySpan::Between: break;
    }
    return blend(keys[i], keys[i + 1], f);
}

[[gnu::always_inline]] inline Math::Vector3
SampleVector(const std::vector<float>& times, const std::vector<Math::Vector3>& keys, float t, uint32_t& cursor)
{
    return SampleKeys(times, keys, t, cursor,
                      [](const Math::Vector3& a, const Math::Vector3& b, float f) { return a + (b - a) * f; });
}

[[gnu::always_inline]] inline Math::Quaternion
SampleRotation(const std::vector<float>& times, const std::vector<Math::Quaternion>& keys, float t, uint32_t& cursor)
{
    return SampleKeys(times, keys, t, cursor, [](const Math::Quaternion& a, const Math::Quaternion& b, float f) {
        return Math::Slerp(a, b, f);
    });
}

/// Asks for the lines a channel's next lookup reads (its times and keys at the cursor): each list is a heap
/// block of its own, so without this every channel of every bone waits for memory in turn.
template <typename Key>
void PrefetchChannel(const std::vector<float>& times, const std::vector<Key>& keys, uint32_t cursor)
{
    // The pair may straddle a line: its first and last bytes are asked for.
    if (static_cast<size_t>(cursor) + 1 < std::min(times.size(), keys.size())) {
        ECS::PrefetchLine(times.data() + cursor);
        ECS::PrefetchLine(times.data() + cursor + 1);
        ECS::PrefetchLine(keys.data() + cursor);
        ECS::PrefetchLine(reinterpret_cast<const char*>(keys.data() + cursor + 2) - 1);
    }
}

void PrefetchTrack(const AnimationTrack& track, const uint32_t* cursors)
{
    PrefetchChannel(track.positionTimes, track.positions, cursors[0]);
    PrefetchChannel(track.rotationTimes, track.rotations, cursors[1]);
    PrefetchChannel(track.scaleTimes, track.scales, cursors[2]);
}

} // namespace

void ResizePose(AnimationPose& pose, size_t boneCount)
{
    if (pose.localPositions.size() == boneCount && pose.localRotations.size() == boneCount &&
        pose.localScales.size() == boneCount && pose.modelTransforms.size() == boneCount &&
        pose.skinMatrices.size() == boneCount) {
        return;
    }
    pose.localPositions.resize(boneCount, Math::Vector3{});
    pose.localRotations.resize(boneCount, Math::Quaternion{});
    pose.localScales.resize(boneCount, Math::Vector3{1.0f, 1.0f, 1.0f});
    pose.modelTransforms.resize(boneCount);
    pose.skinMatrices.resize(boneCount);
}

void SetBindPose(const Skeleton& skeleton, AnimationPose& pose)
{
    for (size_t i = 0; i < skeleton.bones.size(); ++i) {
        pose.localPositions[i] = skeleton.bones[i].bindPosition;
        pose.localRotations[i] = skeleton.bones[i].bindRotation;
        pose.localScales[i] = skeleton.bones[i].bindScale;
    }
}

Math::Vector3 SampleVectorKeys(const std::vector<float>& times, const std::vector<Math::Vector3>& keys, float t)
{
    uint32_t cursor = 0;
    return SampleVector(times, keys, t, cursor);
}

Math::Quaternion SampleRotationKeys(const std::vector<float>& times, const std::vector<Math::Quaternion>& keys, float t)
{
    uint32_t cursor = 0;
    return SampleRotation(times, keys, t, cursor);
}

void SampleClip(const AnimationClip& clip, float t, const Skeleton& skeleton, AnimationPose& out, KeyCursors* cursors)
{
    const size_t boneCount = skeleton.bones.size();
    const size_t trackCount = clip.tracks.size();
    // Without cursors the channels share a scratch one: still only a hint.
    uint32_t scratch[3] = {0, 0, 0};
    if (cursors != nullptr && cursors->size() != 3 * trackCount) {
        cursors->assign(3 * trackCount, 0u);
    }
    // Far enough ahead for the lines to arrive while the tracks between are sampled.
    constexpr size_t kPrefetchAhead = 4;
    // The first tracks have none before them to hide their wait: they are asked for before the bind pose is
    // written, which takes about as long as their lines take to come.
    if (cursors != nullptr) {
        for (size_t k = 0; k < std::min(kPrefetchAhead, trackCount); ++k) {
            PrefetchTrack(clip.tracks[k], cursors->data() + 3 * k);
        }
    }
    SetBindPose(skeleton, out);
    for (size_t k = 0; k < trackCount; ++k) {
        const AnimationTrack& track = clip.tracks[k];
        uint32_t* cursor = cursors != nullptr ? cursors->data() + 3 * k : scratch;
        if (cursors != nullptr && k + kPrefetchAhead < trackCount) {
            PrefetchTrack(clip.tracks[k + kPrefetchAhead], cursors->data() + 3 * (k + kPrefetchAhead));
        }
        if (track.boneIndex < 0 || static_cast<size_t>(track.boneIndex) >= boneCount) {
            continue;
        }
        const auto bone = static_cast<size_t>(track.boneIndex);
        if (!track.positions.empty()) {
            out.localPositions[bone] = SampleVector(track.positionTimes, track.positions, t, cursor[0]);
        }
        if (!track.rotations.empty()) {
            out.localRotations[bone] = SampleRotation(track.rotationTimes, track.rotations, t, cursor[1]);
        }
        if (!track.scales.empty()) {
            out.localScales[bone] = SampleVector(track.scaleTimes, track.scales, t, cursor[2]);
        }
    }
}

void BlendPoses(const AnimationPose& from, const AnimationPose& to, float weight, AnimationPose& out)
{
    const size_t count = std::min({from.localPositions.size(), to.localPositions.size(), out.localPositions.size()});
    const float w = std::clamp(weight, 0.0f, 1.0f);
    for (size_t i = 0; i < count; ++i) {
        out.localPositions[i] = from.localPositions[i] + (to.localPositions[i] - from.localPositions[i]) * w;
        out.localScales[i] = from.localScales[i] + (to.localScales[i] - from.localScales[i]) * w;
        out.localRotations[i] = Math::Slerp(from.localRotations[i], to.localRotations[i], weight);
    }
}

Math::Matrix4 ComposeTransform(const Math::Vector3& position, const Math::Quaternion& q, const Math::Vector3& scale)
{
    Math::Matrix4 m = q.ToMatrix();
    for (int r = 0; r < 3; ++r) {
        m[r] *= scale.x;
        m[4 + r] *= scale.y;
        m[8 + r] *= scale.z;
    }
    m[12] = position.x;
    m[13] = position.y;
    m[14] = position.z;
    return m;
}

void ComputePoseMatrices(const Skeleton& skeleton, AnimationPose& pose)
{
    const size_t count = std::min(skeleton.bones.size(), pose.modelTransforms.size());
    for (size_t i = 0; i < count; ++i) {
        const Bone& bone = skeleton.bones[i];
        const Math::Matrix4 local =
            ComposeTransform(pose.localPositions[i], pose.localRotations[i], pose.localScales[i]);
        // Only an earlier bone's transform is ready in this pass; any other parent reads as a root.
        const int32_t parent = bone.parentIndex;
        if (parent >= 0 && static_cast<size_t>(parent) < i) {
            pose.modelTransforms[i] = pose.modelTransforms[static_cast<size_t>(parent)] * local;
        } else {
            pose.modelTransforms[i] = local;
        }
        pose.skinMatrices[i] = pose.modelTransforms[i] * bone.inverseBindMatrix;
    }
}

} // namespace Orvek::Animation
