#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ECS/Data/AnimationClip.h"

namespace Orvek::Animation {

struct Skeleton;

/// The clip player's members, copied and moved member by member; AnimationPlayer re-links its clip
/// references after a copy. New fields go here so that every copy and move carries them.
struct AnimationPlayerFields {
    std::shared_ptr<Skeleton> skeleton;
    /// Clips by name. A node-based map: entries keep their address when the map is moved.
    std::map<std::string, AnimationClip> clips;
    std::string currentClipName;
    /// Entry of `clips` named currentClipName, or null; never an entry of another player's table.
    const AnimationClip* currentClip = nullptr;
    std::string fadeClipName;
    /// Entry of `clips` being faded to, or null; same rule as currentClip.
    const AnimationClip* fadeClip = nullptr;
    AnimationPose pose;              ///< the output pose
    AnimationPose crossfadeFromPose; ///< captured when a crossfade starts
    float time = 0.0f;               ///< seconds of clip time
    float previousTime = 0.0f;
    float normalizedTime = 0.0f; ///< time / duration of the current clip
    float speed = 1.0f;
    bool isPlaying = false;
    bool isPaused = false;
    float crossfadeDuration = 0.0f;
    float crossfadeWeight = 1.0f; ///< 1: no crossfade running
    bool pingPongForward = true;
    AnimationPose blendPoseA; ///< scratch poses of the one-dimensional blend
    AnimationPose blendPoseB;
    /// Called with each clip event's name as playback passes it; none by default.
    std::function<void(const std::string&)> eventCallback;
    std::vector<float> curveValues; ///< one per curve of the current clip
    KeyCursors keyCursors;          ///< key search hints of the clip sampled into the output pose
};

/// Plays the clips of one animator.
class AnimationPlayer : public AnimationPlayerFields {
public:
    AnimationPlayer() = default;
    AnimationPlayer(const AnimationPlayer& other) : AnimationPlayerFields(other) { RelinkClips(); }
    /// Moves keep the references: the table's entries move with the table. The source lets go of them.
    AnimationPlayer(AnimationPlayer&& other) noexcept : AnimationPlayerFields(std::move(other))
    {
        other.DropClipLinks();
    }
    AnimationPlayer& operator=(const AnimationPlayer& other)
    {
        if (this != &other) {
            AnimationPlayerFields::operator=(other);
            RelinkClips();
        }
        return *this;
    }
    AnimationPlayer& operator=(AnimationPlayer&& other) noexcept
    {
        if (this != &other) {
            AnimationPlayerFields::operator=(std::move(other));
            other.DropClipLinks();
        }
        return *this;
    }
    ~AnimationPlayer() = default;

    /// Points the two clip references at this player's own entries of the same names (null when absent).
    void RelinkClips()
    {
        currentClip = FindClip(currentClipName);
        fadeClip = FindClip(fadeClipName);
    }

    void DropClipLinks()
    {
        currentClip = nullptr;
        fadeClip = nullptr;
    }

    bool HasClip(const std::string& name) const { return clips.find(name) != clips.end(); }

    /// Starts the named clip from its beginning; with blendTime above 0 while playing, crossfades to it instead.
    /// An unknown name changes nothing.
    void Play(const std::string& name, float blendTime = 0.0f)
    {
        const AnimationClip* clip = FindClip(name);
        if (clip == nullptr) {
            return;
        }
        if (blendTime > 0.0f && isPlaying) {
            CrossFade(name, blendTime);
            return;
        }
        currentClipName = name;
        currentClip = clip;
        time = 0.0f;
        normalizedTime = 0.0f;
        isPlaying = true;
        isPaused = false;
        crossfadeWeight = 1.0f; // a running crossfade is abandoned
    }

    /// Blends from the current pose to the named clip over duration; the current clip keeps playing meanwhile.
    void CrossFade(const std::string& name, float duration)
    {
        const AnimationClip* clip = FindClip(name);
        if (clip == nullptr) {
            return;
        }
        crossfadeFromPose = pose;
        fadeClipName = name;
        fadeClip = clip;
        crossfadeWeight = 0.0f;
        crossfadeDuration = duration;
    }

    /// Stops playback; the clip, its time and the pose stay.
    void Stop()
    {
        isPlaying = false;
        isPaused = false;
    }
    /// Holds playback where it is; a paused clip still counts as playing.
    void Pause() { isPaused = true; }
    void Resume() { isPaused = false; }

    /// Stores a copy of the clip under its name, replacing an entry of that name; with a skeleton attached,
    /// each track's boneIndex is resolved by bone name (-1 when no bone has it).
    void AddClip(const AnimationClip& clip);

    /// Attaches the skeleton (null detaches): poses are sized to its bones and reset to the bind pose.
    void SetSkeleton(std::shared_ptr<Skeleton> newSkeleton);

    /// Advances the current clip by dt x speed seconds, runs a crossfade and recomputes the pose.
    void Update(float dt);

    /// Plays the two clips of the tree that bracket value, blended between them; ignores pause and crossfade.
    void UpdateBlend1D(const BlendTree1D& tree, float value, float dt);

    /// Model-space transform of the named bone; the identity without a skeleton or such a bone.
    Math::Matrix4 GetBonePose(const std::string& boneName) const;

    /// Writes the bone's local rotation into the output pose; matrices are left for RecomputeMatrices.
    void SetBoneRotationOverride(const std::string& boneName, const Math::Quaternion& rotation);

    /// Model-space transforms and skin matrices of the output pose from its local values.
    void RecomputeMatrices();

    /// The clip of that name in this player's table, or null (also for an empty name).
    const AnimationClip* FindClip(const std::string& name) const
    {
        if (name.empty()) {
            return nullptr;
        }
        const auto it = clips.find(name);
        return it != clips.end() ? &it->second : nullptr;
    }
};

} // namespace Orvek::Animation
