#include "ECS/Data/AnimationSampling.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "ECS/Data/Skeleton.h"
#include "ECS/PrefetchLine.h"

namespace Orvek::Animation {

namespace {

/// Where time t falls among a channel's key times.
enum class KeySpan : uint8_t { First, Last, Between };

/// For Between: the pair [i, i + 1] around t among count times and the factor f between them. The pair at or
/// just after the cursor is tried first (playback moves forward a little each frame) and reads only those two
/// times; the ends and the search come only when neither holds t strictly inside. Same pair as the search finds.
[[gnu::always_inline]] inline KeySpan LocateKey(const float* times, size_t count, float t, uint32_t& cursor, size_t& i,
                                                float& f)
{
    const size_t c = cursor;
    if (c + 1 < count && times[c] < t && t < times[c + 1]) {
        i = c;
    } else if (c + 2 < count && times[c + 1] < t && t < times[c + 2]) {
        i = c + 1;
    } else {
        if (count == 1 || t <= times[0]) {
            return KeySpan::First;
        }
        if (t >= times[count - 1]) {
            return KeySpan::Last;
        }
        i = static_cast<size_t>(std::upper_bound(times, times + count, t) - times);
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
    // The lengths compared in bytes: counting 12-byte keys takes a division.
    const size_t count = times.size();
    const auto keyBytes = static_cast<size_t>(reinterpret_cast<const char*>(std::to_address(keys.end())) -
                                              reinterpret_cast<const char*>(keys.data()));
    if (keyBytes != count * sizeof(T) || count == 0) {
        return {};
    }
    const T* values = keys.data();
    size_t i = 0;
    float f = 0.0f;
    switch (LocateKey(times.data(), count, t, cursor, i, f)) {
    case KeySpan::First: return values[0];
    case KeySpan::Last: return values[count - 1];
    case KeySpan::Between: break;
    }
    return blend(values[i], values[i + 1], f);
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
/// block of its own, so without this every channel of every bone waits for memory in turn. The keys' line is
/// taken from the address alone (a prefetch never faults): their count would cost a division by the key's size.
template <typename Key>
void PrefetchChannel(const std::vector<float>& times, const std::vector<Key>& keys, uint32_t cursor)
{
    if (static_cast<size_t>(cursor) + 1 < times.size()) {
        // The pair may straddle a line: its first and last bytes are asked for.
        ECS::PrefetchLine(times.data() + cursor);
        ECS::PrefetchLine(times.data() + cursor + 1);
        const uintptr_t key = reinterpret_cast<uintptr_t>(keys.data()) + uintptr_t{cursor} * sizeof(Key);
        ECS::PrefetchLine(reinterpret_cast<const void*>(key));
        ECS::PrefetchLine(reinterpret_cast<const void*>(key + 2 * sizeof(Key) - 1));
    }
}

void PrefetchTrack(const AnimationTrack& track, const uint32_t* cursors)
{
    PrefetchChannel(track.positionTimes, track.positions, cursors[0]);
    PrefetchChannel(track.rotationTimes, track.rotations, cursors[1]);
    PrefetchChannel(track.scaleTimes, track.scales, cursors[2]);
}

/// Bones [first, end) take their bind position, rotation and scale.
void WriteBindPose(const Skeleton& skeleton, AnimationPose& pose, size_t first, size_t end)
{
    for (size_t i = first; i < end; ++i) {
        pose.localPositions[i] = skeleton.bones[i].bindPosition;
        pose.localRotations[i] = skeleton.bones[i].bindRotation;
        pose.localScales[i] = skeleton.bones[i].bindScale;
    }
}

/// Four floats of a matrix column in one register. A product's columns summed lane by lane in Math::Matrix4's
/// order are that product's to the bit: the x86-64 baseline the player builds for has no fused multiply-add to
/// contract either into.
using Column = float __attribute__((vector_size(16)));

struct Columns {
    Column c[4];
};

Column LoadColumn(const float* p)
{
    Column c;
    std::memcpy(&c, p, sizeof c);
    return c;
}

void StoreColumn(float* p, const Column& c) { std::memcpy(p, &c, sizeof c); }

Columns LoadColumns(const Math::Matrix4& m)
{
    return {{LoadColumn(m.m), LoadColumn(m.m + 4), LoadColumn(m.m + 8), LoadColumn(m.m + 12)}};
}

/// a b as Math::Matrix4's product has it: column j is a's columns weighted by b's column j, added in its order.
[[gnu::always_inline]] inline Columns Multiply(const Columns& a, const Columns& b)
{
    const auto column = [&a](const Column& weights) {
        return a.c[0] * weights[0] + a.c[1] * weights[1] + a.c[2] * weights[2] + a.c[3] * weights[3];
    };
    return {{column(b.c[0]), column(b.c[1]), column(b.c[2]), column(b.c[3])}};
}

/// translation x rotation x scale: the rotation's columns times the scale (the last row's 0 times 1 stays 0).
Columns ComposeColumns(const Math::Vector3& position, const Math::Quaternion& q, const Math::Vector3& scale)
{
    const Columns rotation = LoadColumns(q.ToMatrix());
    return {{rotation.c[0] * Column{scale.x, scale.x, scale.x, 1.0f},
             rotation.c[1] * Column{scale.y, scale.y, scale.y, 1.0f},
             rotation.c[2] * Column{scale.z, scale.z, scale.z, 1.0f},
             Column{position.x, position.y, position.z, 1.0f}}};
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
    WriteBindPose(skeleton, pose, 0, skeleton.bones.size());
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

void PrefetchClipStart(const AnimationClip& clip, const KeyCursors& cursors)
{
    if (cursors.size() != 3 * clip.tracks.size()) {
        return;
    }
    for (size_t k = 0; k < std::min(kTracksPrefetchedAhead, clip.tracks.size()); ++k) {
        PrefetchTrack(clip.tracks[k], cursors.data() + 3 * k);
    }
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
    // The first tracks have none before them to hide their wait: they are asked for first (the walk over the
    // animators asks for them an animator ahead, too).
    if (cursors != nullptr) {
        PrefetchClipStart(clip, *cursors);
    }
    // Each bone's values are written once where the tracks come in bone order: bones below nextBone hold their
    // bind pose with the tracks so far laid over it, the others are not written yet. A track for a bone at or
    // past nextBone writes the bind pose of the bones it passes and each of its bone's channels, sampled or
    // bind; one for a bone below it lays its channels over, as on a pose written whole first.
    size_t nextBone = 0;
    for (size_t k = 0; k < trackCount; ++k) {
        const AnimationTrack& track = clip.tracks[k];
        uint32_t* cursor = cursors != nullptr ? cursors->data() + 3 * k : scratch;
        // Far enough ahead for the lines to arrive while the tracks between are sampled; farther ahead, more lines
        // are on their way at once than the core keeps track of, and the walk waits on them all the same.
        if (cursors != nullptr && k + kTracksPrefetchedAhead < trackCount) {
            PrefetchTrack(clip.tracks[k + kTracksPrefetchedAhead], cursors->data() + 3 * (k + kTracksPrefetchedAhead));
        }
        if (track.boneIndex < 0 || static_cast<size_t>(track.boneIndex) >= boneCount) {
            continue;
        }
        const auto bone = static_cast<size_t>(track.boneIndex);
        const bool first = bone >= nextBone;
        if (first) {
            WriteBindPose(skeleton, out, nextBone, bone);
            nextBone = bone + 1;
        }
        // A bind value is read only for a channel without keys: the skeleton's lines are long gone by now.
        const Bone& bind = skeleton.bones[bone];
        if (!track.positions.empty()) {
            out.localPositions[bone] = SampleVector(track.positionTimes, track.positions, t, cursor[0]);
        } else if (first) {
            out.localPositions[bone] = bind.bindPosition;
        }
        if (!track.rotations.empty()) {
            out.localRotations[bone] = SampleRotation(track.rotationTimes, track.rotations, t, cursor[1]);
        } else if (first) {
            out.localRotations[bone] = bind.bindRotation;
        }
        if (!track.scales.empty()) {
            out.localScales[bone] = SampleVector(track.scaleTimes, track.scales, t, cursor[2]);
        } else if (first) {
            out.localScales[bone] = bind.bindScale;
        }
    }
    WriteBindPose(skeleton, out, nextBone, boneCount);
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
    Math::Matrix4 m;
    const Columns local = ComposeColumns(position, q, scale);
    for (int c = 0; c < 4; ++c) {
        StoreColumn(m.m + 4 * c, local.c[c]);
    }
    return m;
}

void ComputePoseMatrices(const Skeleton& skeleton, AnimationPose& pose)
{
    const size_t count = std::min(skeleton.bones.size(), pose.modelTransforms.size());
    for (size_t i = 0; i < count; ++i) {
        const Bone& bone = skeleton.bones[i];
        const Columns local = ComposeColumns(pose.localPositions[i], pose.localRotations[i], pose.localScales[i]);
        // Only an earlier bone's transform is ready in this pass; any other parent reads as a root.
        const int32_t parent = bone.parentIndex;
        Columns model = local;
        if (parent >= 0 && static_cast<size_t>(parent) < i) {
            model = Multiply(LoadColumns(pose.modelTransforms[static_cast<size_t>(parent)]), local);
        }
        const Columns skin = Multiply(model, LoadColumns(bone.inverseBindMatrix));
        for (int c = 0; c < 4; ++c) {
            StoreColumn(pose.modelTransforms[i].m + 4 * c, model.c[c]);
            StoreColumn(pose.skinMatrices[i].m + 4 * c, skin.c[c]);
        }
    }
}

} // namespace Orvek::Animation
