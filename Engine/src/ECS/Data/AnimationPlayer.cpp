/*
 * Plays skeletal clips: it advances a clock, samples key frames into a pose of local bone
 * transforms, turns that into matrices and then reports clip events. Update plays one clip, or
 * fades from a stored pose into another clip, while UpdateBlend1D mixes two clips chosen by a
 * parameter. Both need a skeleton and share the same time, pose and key cursors, so running both
 * in one frame moves the clock twice and leaves the second one's pose. Bone overrides go in after
 * sampling and need RecomputeMatrices to reach the matrices.
 */
#include "ECS/Data/AnimationPlayer.h"

#include <algorithm>
#include <cmath>

#include "ECS/Data/AnimationSampling.h"
#include "ECS/Data/Skeleton.h"

namespace Orvek::Animation {

namespace {

/// A clip length the time arithmetic can use: NaN and infinities count as 0.
float UsableDuration(float duration) { return std::isfinite(duration) ? duration : 0.0f; }

/// Wraps t into [0, d) for d > 0. One fmod instead of repeated subtraction: a tiny d would need
/// billions of steps.
float WrapTime(float t, float d)
{
    // A NaN fails both tests below and so comes out as 0.
    float wrapped = std::fmod(t, d);
    // fmod keeps the sign of t: for t = -0.5 and d = 2 it gives -0.5, which becomes 1.5.
    if (wrapped < 0.0f) {
        wrapped += d;
    }
    // fmod of a value just below a multiple of d can round up to d itself.
    return wrapped < d ? wrapped : 0.0f;
}

// The window is half open, from previous up to but not including now, so an event on the border of
// two frames fires in the later one only. After a wrap it splits in two: with duration 2, previous
// 1.9 and now 0.1, events at 1.95 and 0.05 fire and one at 1.0 does not.
void FireEvents(const AnimationClip& clip, float previous, float now, float duration, bool wrapped,
                const std::function<void(const std::string&)>& callback)
{
    for (const AnimationEvent& event : clip.events) {
        const bool fires =
            wrapped ? ((previous <= event.time && event.time < duration) || (0.0f <= event.time && event.time < now))
                    : (previous <= event.time && event.time < now);
        // The callback runs while clip.events is being walked, so it must not replace or resize
        // that list.
        if (fires) {
            callback(event.name);
        }
    }
}

int32_t FindBone(const Skeleton& skeleton, const std::string& name)
{
    for (size_t i = 0; i < skeleton.bones.size(); ++i) {
        if (skeleton.bones[i].name == name) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

float SampleCurve(const AnimationCurve& curve, float t)
{
    // Lists of unequal length are cut to the shorter one, so no index runs past either.
    const size_t count = std::min(curve.times.size(), curve.values.size());
    if (count == 0) {
        return 0.0f;
    }
    if (t <= curve.times[0]) {
        return curve.values[0];
    }
    if (t >= curve.times[count - 1]) {
        return curve.values[count - 1];
    }
    for (size_t i = 0; i + 1 < count; ++i) {
        if (curve.times[i] <= t && t <= curve.times[i + 1]) {
            const float span = curve.times[i + 1] - curve.times[i];
            // Keys at nearly the same time would divide by about zero, so the earlier value is
            // taken. Otherwise, keys 10 at time 1 and 20 at time 3 give f = 0.25 and the value
            // 12.5 at t = 1.5.
            const float f = span > 1e-7f ? (t - curve.times[i]) / span : 0.0f;
            return curve.values[i] + (curve.values[i + 1] - curve.values[i]) * f;
        }
    }
    // Reached with a NaN t, for which each comparison above is false.
    return curve.values[count - 1];
}

} // namespace

void AnimationPlayer::AddClip(const AnimationClip& clip)
{
    AnimationClip& stored = clips[clip.name];
    stored = clip;
    // A track whose bone is absent gets -1; with no skeleton set, tracks keep the index they
    // arrived with.
    if (skeleton) {
        for (AnimationTrack& track : stored.tracks) {
            track.boneIndex = FindBone(*skeleton, track.boneName);
        }
    }
    // Replacing the contents keeps the entry's address, so the clip references stay valid.
}

void AnimationPlayer::SetSkeleton(std::shared_ptr<Skeleton> newSkeleton)
{
    skeleton = std::move(newSkeleton);
    if (skeleton) {
        const size_t boneCount = skeleton->bones.size();
        ResizePose(pose, boneCount);
        ResizePose(crossfadeFromPose, boneCount);
        // The pose must be filled before its matrices are computed from it; this gives readers a
        // bind pose before the first Update.
        SetBindPose(*skeleton, pose);
        ComputePoseMatrices(*skeleton, pose);
    }
    if (currentClip != nullptr && !currentClip->curves.empty()) {
        curveValues.resize(currentClip->curves.size());
        for (size_t i = 0; i < currentClip->curves.size(); ++i) {
            curveValues[i] = SampleCurve(currentClip->curves[i], time);
        }
    }
}

void AnimationPlayer::Update(float dt)
{
    if (!skeleton || !isPlaying || isPaused) {
        return;
    }
    float step = dt * speed;
    if (!std::isfinite(step)) {
        step = 0.0f; // a NaN speed or time step must not reach the pose
    }

    if (crossfadeWeight < 1.0f && fadeClip != nullptr) {
        // A crossfade without length completes at once, also on a zero step (0 / 0 would stall it).
        if (crossfadeDuration > 0.0f) {
            // The step already includes speed, so doubling the speed halves the fade's real
            // length.
            crossfadeWeight += step / crossfadeDuration;
        } else {
            crossfadeWeight = 1.0f;
        }
        // During the fade the incoming clip was sampled at crossfadeWeight * crossfadeDuration, so
        // it takes over at crossfadeDuration and not at 0.
        if (crossfadeWeight >= 1.0f) {
            crossfadeWeight = 1.0f;
            currentClip = fadeClip;
            currentClipName = fadeClipName;
            fadeClip = nullptr;
            fadeClipName.clear();
            time = crossfadeWeight * (crossfadeDuration > 0.0f ? crossfadeDuration : 0.0f);
        }
    }
    // Tested after the fade, because a fade that has just finished may be what set currentClip.
    if (currentClip == nullptr) {
        return;
    }

    previousTime = time;
    time += step;
    const float duration = UsableDuration(currentClip->duration);
    bool wrapped = false;
    switch (currentClip->playMode) {
    case AnimationPlayMode::Once:
        // Clearing isPlaying stops later updates only; this one goes on and samples the end pose.
        if (time >= duration) {
            isPlaying = false;
            time = duration;
        }
        break;
    case AnimationPlayMode::Loop:
        if (duration <= 0.0f) {
            time = 0.0f;
        } else if (time >= duration) {
            time = WrapTime(time, duration);
            wrapped = true;
        }
        break;
    case AnimationPlayMode::PingPong:
        if (!pingPongForward) {
            // The step was already added above, so taking off two leaves one step backward: 1.5
            // with a step of 0.1 goes to 1.6, then 1.4.
            time -= 2.0f * step;
        }
        if (time >= duration) {
            // Reflects the overshoot: with duration 2, time 2.3 becomes 1.7.
            time = 2.0f * duration - time;
            pingPongForward = false;
        } else if (time <= 0.0f) {
            time = -time;
            pingPongForward = true;
        }
        // A step longer than the clip can reflect past the other end: with duration 2, time 5
        // becomes -1 and is held at 0. The max keeps the upper bound from falling below the lower
        // one, which std::clamp does not allow.
        time = std::clamp(time, 0.0f, std::max(duration, 0.0f));
        break;
    case AnimationPlayMode::ClampForever:
        // Unlike Once, isPlaying stays set, so the end pose is sampled again on each update.
        if (time >= duration) {
            time = duration;
        }
        break;
    }
    normalizedTime = duration > 0.0f ? time / duration : 0.0f;

    const size_t boneCount = skeleton->bones.size();
    ResizePose(pose, boneCount);
    if (crossfadeWeight < 1.0f && fadeClip != nullptr) {
        // The target is the incoming clip at the time it will start from, so the fade ends on its pose.
        ResizePose(blendPoseB, boneCount);
        ResizePose(crossfadeFromPose, boneCount);
        SampleClip(*fadeClip, crossfadeWeight * crossfadeDuration, *skeleton, blendPoseB);
        BlendPoses(crossfadeFromPose, blendPoseB, crossfadeWeight, pose);
    } else {
        SampleClip(*currentClip, time, *skeleton, pose, &keyCursors);
    }
    ComputePoseMatrices(*skeleton, pose);

    // Fired last, so a callback sees the finished pose. Until a fade completes, the events are
    // those of the outgoing clip.
    if (eventCallback) {
        FireEvents(*currentClip, previousTime, time, duration, wrapped, eventCallback);
    }
}

// Ignores isPlaying, isPaused and the clips' play modes: the clock always wraps at the length of
// the lower clip.
void AnimationPlayer::UpdateBlend1D(const BlendTree1D& tree, float value, float dt)
{
    if (!skeleton || tree.nodes.empty()) {
        return;
    }
    float step = dt * speed;
    if (!std::isfinite(step)) {
        step = 0.0f;
    }
    const std::vector<BlendTreeNode>& nodes = tree.nodes;
    // This default stands when value is NaN, which matches no branch or segment below.
    const BlendTreeNode* nodeA = &nodes.back();
    const BlendTreeNode* nodeB = nullptr;
    float factor = 0.0f;
    if (nodes.size() == 1 || value <= nodes.front().threshold) {
        nodeA = &nodes.front();
    } else if (value >= nodes.back().threshold) {
        nodeA = &nodes.back();
    } else {
        for (size_t i = 0; i + 1 < nodes.size(); ++i) {
            if (nodes[i].threshold <= value && value <= nodes[i + 1].threshold) {
                nodeA = &nodes[i];
                nodeB = &nodes[i + 1];
                const float span = nodes[i + 1].threshold - nodes[i].threshold;
                // With thresholds 0 and 4, a value of 1 gives the upper clip a weight of 0.25.
                factor = span > 1e-7f ? (value - nodes[i].threshold) / span : 0.0f;
                break;
            }
        }
    }
    const AnimationClip* clipA = FindClip(nodeA->animationName);
    const AnimationClip* clipB = nodeB != nullptr ? FindClip(nodeB->animationName) : nullptr;
    if (clipA == nullptr) {
        return;
    }

    time += step;
    const float duration = UsableDuration(clipA->duration);
    if (duration > 0.0f) {
        time = WrapTime(time, duration);
        if (!std::isfinite(time)) {
            time = 0.0f;
        }
    } else {
        time = 0.0f;
    }
    normalizedTime = duration > 0.0f ? time / duration : 0.0f;

    const size_t boneCount = skeleton->bones.size();
    ResizePose(pose, boneCount);
    if (clipB != nullptr && factor > 0.0f) {
        ResizePose(blendPoseA, boneCount);
        ResizePose(blendPoseB, boneCount);
        const float durationB = UsableDuration(clipB->duration);
        SampleClip(*clipA, time, *skeleton, blendPoseA, &keyCursors);
        // The second clip is read at the same fraction of its length, which keeps cycles of
        // unequal length in phase: 0.5 s into a 2 s clip pairs with 1 s into a 4 s clip. It gets
        // no cursors, since those hold the first clip's hints.
        SampleClip(*clipB, durationB > 0.0f ? durationB * normalizedTime : 0.0f, *skeleton, blendPoseB);
        BlendPoses(blendPoseA, blendPoseB, factor, pose);
    } else {
        SampleClip(*clipA, time, *skeleton, pose, &keyCursors);
    }
    ComputePoseMatrices(*skeleton, pose);
    isPlaying = true;

    if (eventCallback) {
        // time is already wrapped, so a negative difference reveals the wrap: with duration 2 and
        // step 0.2, time 0.1 gives -0.1, which becomes 1.9.
        float previous = time - step;
        bool wrapped = false;
        if (previous < 0.0f) {
            wrapped = true;
            previous += duration;
        }
        FireEvents(*clipA, previous, time, duration, wrapped, eventCallback);
    }
}

Math::Matrix4 AnimationPlayer::GetBonePose(const std::string& boneName) const
{
    if (!skeleton) {
        return {};
    }
    const int32_t index = FindBone(*skeleton, boneName);
    // An unknown bone, or one the pose has no matrix for yet, yields a default-constructed matrix.
    if (index < 0 || static_cast<size_t>(index) >= pose.modelTransforms.size()) {
        return {};
    }
    return pose.modelTransforms[static_cast<size_t>(index)];
}

void AnimationPlayer::SetBoneRotationOverride(const std::string& boneName, const Math::Quaternion& rotation)
{
    if (!skeleton) {
        return;
    }
    const int32_t index = FindBone(*skeleton, boneName);
    if (index >= 0 && static_cast<size_t>(index) < pose.localRotations.size()) {
        // Only the local rotation changes here; the matrices stay as they were until
        // RecomputeMatrices, so several overrides can share one recompute.
        pose.localRotations[static_cast<size_t>(index)] = rotation;
    }
}

void AnimationPlayer::RecomputeMatrices()
{
    if (skeleton) {
        ResizePose(pose, skeleton->bones.size());
        ComputePoseMatrices(*skeleton, pose);
    }
}

} // namespace Orvek::Animation
