// Material, light, camera, 2D camera, audio source, animator and controller families of the component module.

#include <algorithm>
#include <cmath>
#include <string>

#include "ECS/Components/AnimationComponents.h"
#include "ECS/Components/AudioComponents.h"
#include "ECS/Components/CameraBehaviourComponents.h"
#include "ECS/Components/ControllerComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "Scripting/ScriptComponentAccessors.h"
#include "Scripting/ScriptComponentFamilies.h"

namespace Orvek::Scripting::ComponentFamilies {

namespace {

using namespace Accessors;
using ECS::AnimatorComponent;
using ECS::AudioSourceComponent;
using ECS::Camera2DBoundsComponent;
using ECS::CameraComponent;
using ECS::LightComponent;
using ECS::MaterialComponent;
using Math::Vector3;

/// Material values reach the GPU only when its records are rebuilt, so a change marks the material.
template <auto Member>
void SetMaterial(uint64_t entity, typename MemberOf<Member>::Param value)
{
    // The test is written as a negated == so it needs only that operator from the member type. An
    // equal value leaves valuesChanged alone, so a script that sets the same colour every frame
    // causes no rebuild. The flag is only ever raised here, never lowered.
    MaterialComponent* material = Find<MaterialComponent>(entity);
    if (material != nullptr && !(material->*Member == value)) {
        material->*Member = value;
        material->valuesChanged = true;
    }
}

// Both angles are written in one call because the light table offers no row that sets either of
// them alone. They are stored exactly as given.
void LightSetSpotAngles(uint64_t entity, float inner, float outer)
{
    if (LightComponent* light = Find<LightComponent>(entity)) {
        light->innerConeAngle = inner;
        light->outerConeAngle = outer;
    }
}

// The two planes are replaced as a pair and the rest of the camera is left alone. A preset applied
// afterwards overwrites both.
void CameraSetNearFar(uint64_t entity, float nearPlane, float farPlane)
{
    if (CameraComponent* camera = Find<CameraComponent>(entity)) {
        camera->nearPlane = nearPlane;
        camera->farPlane = farPlane;
    }
}

/// A camera preset: the values it changes from a default camera, and its view angles in degrees.
struct CameraPreset {
    // The one field without a default, so every row has to start with it. Rows are filled by
    // position, which makes the order of these fields part of the table below: a new field belongs
    // at the end.
    const char* name;
    // Either 0 or 1 in the table, the same two values that Camera_SetProjectionType names with its
    // limit of 1.
    int32_t projectionType = 0;
    float fieldOfView = 60.0f;
    float nearPlane = 0.1f;
    float farPlane = 1000.0f;
    // Copied to the camera for both projection types. Every row of type 0 has 10 here, so a script
    // that later switches such a camera to type 1 starts from that size.
    float orthoSize = 10.0f;
    // Pitch and yaw are not camera fields: CameraApplyPreset turns them into the rotation of the
    // entity's transform.
    float pitch = 0.0f;
    float yaw = 0.0f;
};

// A row's position is the number scripts pass, so inserting or reordering rows changes what
// existing scripts get; add new ones at the end. A row may stop early and the struct's defaults
// fill the rest: "First Person" gives only type 0 and 75 degrees, so it keeps planes 0.1 and 1000,
// size 10 and no rotation. "Custom" is all defaults.
constexpr CameraPreset kPresets[] = {
    {"Custom"},
    {"Isometric 45", 1, 60.0f, 0.1f, 500.0f, 10.0f, -45.0f, 45.0f},
    {"Isometric 30", 1, 60.0f, 0.1f, 500.0f, 12.0f, -30.0f, 45.0f},
    {"Top-Down", 1, 60.0f, 0.1f, 500.0f, 15.0f, -90.0f, 0.0f},
    {"Side Scroller", 1, 60.0f, 0.1f, 100.0f, 8.0f},
    {"First Person", 0, 75.0f},
    {"Third Person", 0, 60.0f, 0.3f, 1000.0f, 10.0f, -15.0f, 0.0f},
    {"Cinematic Wide", 0, 40.0f, 0.5f, 2000.0f},
    {"Security Cam", 0, 90.0f, 0.1f, 50.0f, 10.0f, -30.0f, 0.0f},
    {"Bird's Eye", 0, 50.0f, 1.0f, 5000.0f, 10.0f, -70.0f, 0.0f},
};
// Taken from the array itself, so it follows the table when rows are added. With the ten rows
// above, the accepted numbers are 0 to 9.
constexpr uint32_t kPresetCount = sizeof(kPresets) / sizeof(kPresets[0]);

std::string CameraGetPresetName(int32_t preset)
{
    // The cast lets one comparison cover both ends of the range: -1 becomes 4294967295, which is
    // not below 10, and so gives "Unknown" just as 10 does.
    return static_cast<uint32_t>(preset) < kPresetCount ? kPresets[preset].name : "Unknown";
}

// Turns a preset number into a full camera value and, where the entity has a transform, a
// rotation. Settings a script wants on top of a preset have to be made after this call: a field of
// view of 90 set before preset 5 ends up as 75.
void CameraApplyPreset(uint64_t entity, int32_t number)
{
    // Checked before anything is looked up or written, so a negative or too large number changes
    // nothing, and the table is never indexed outside its rows.
    if (static_cast<uint32_t>(number) >= kPresetCount) {
        return;
    }
    CameraComponent* camera = Find<CameraComponent>(entity);
    // Without a camera the function ends here, so the transform is not turned either.
    if (camera == nullptr) {
        return;
    }
    // A preset replaces the whole camera: priority, viewport, clear flags and the rest go back to defaults.
    const CameraPreset& preset = kPresets[number];
    // Starting from a fresh component is what resets every field not assigned below. A field added
    // to CameraPreset has no effect until it is copied here as well.
    CameraComponent value;
    value.projectionType = preset.projectionType;
    value.fieldOfView = preset.fieldOfView;
    value.nearPlane = preset.nearPlane;
    value.farPlane = preset.farPlane;
    value.orthoSize = preset.orthoSize;
    *camera = value;
    // The transform is optional: an entity without one still gets the camera values. Only the
    // rotation is replaced, so position and scale stay as they were.
    if (ECS::TransformComponent* transform = Find<ECS::TransformComponent>(entity)) {
        // A quaternion is built from half the angle, hence pi / 360 and not pi / 180. For a yaw of
        // 45 degrees the sine and cosine below are those of 22.5 degrees, 0.3827 and 0.9239.
        constexpr float kHalfRadiansPerDegree = 3.1415927f / 360.0f;
        const float sp = std::sin(preset.pitch * kHalfRadiansPerDegree);
        const float cp = std::cos(preset.pitch * kHalfRadiansPerDegree);
        const float sy = std::sin(preset.yaw * kHalfRadiansPerDegree);
        const float cy = std::cos(preset.yaw * kHalfRadiansPerDegree);
        // Pitch about X, then yaw about Y.
        transform->rotation.x = sp * cy;
        transform->rotation.y = cp * sy;
        // The minus sign belongs to the yaw-times-pitch order; multiplying the other way round
        // would flip it. "Isometric 45" (pitch -45, yaw 45) gives x -0.3536, y 0.3536, z 0.1464
        // and w 0.8536. The result has length 1 by construction, up to rounding, so no normalising
        // step follows.
        transform->rotation.z = -sp * sy;
        transform->rotation.w = cp * cy;
    }
}

// A new shake replaces one that is still running: strength and time left are overwritten, not
// added, and shakeTime goes back to 0 so that it starts from the beginning.
void Camera2DShake(uint64_t entity, float intensity, float duration)
{
    if (Camera2DBoundsComponent* camera = Find<Camera2DBoundsComponent>(entity)) {
        camera->shakeIntensity = intensity;
        camera->shakeTimeLeft = duration;
        camera->shakeTime = 0.0f;
    }
}
void Camera2DAddTarget(uint64_t entity, uint64_t target)
{
    Camera2DBoundsComponent* camera = Find<Camera2DBoundsComponent>(entity);
    // A target already in the list is not added again. Camera2DRemoveTarget relies on this, as it
    // erases one entry only.
    if (camera != nullptr && std::find(camera->additionalTargets.begin(), camera->additionalTargets.end(), target) ==
                                 camera->additionalTargets.end()) {
        camera->additionalTargets.push_back(target);
    }
}
void Camera2DRemoveTarget(uint64_t entity, uint64_t target)
{
    if (Camera2DBoundsComponent* camera = Find<Camera2DBoundsComponent>(entity)) {
        auto& targets = camera->additionalTargets;
        // The end check is required, since erasing the end iterator is undefined. An id that is
        // not in the list is therefore ignored, and the remaining targets keep their order.
        if (const auto found = std::find(targets.begin(), targets.end(), target); found != targets.end()) {
            targets.erase(found);
        }
    }
}
// Empties the additional targets only. The follow target is a separate field and stays set.
void Camera2DClearTargets(uint64_t entity)
{
    if (Camera2DBoundsComponent* camera = Find<Camera2DBoundsComponent>(entity)) {
        camera->additionalTargets.clear();
    }
}
void Camera2DSetDeadZone(uint64_t entity, float x, float y)
{
    if (Camera2DBoundsComponent* camera = Find<Camera2DBoundsComponent>(entity)) {
        camera->deadZoneSize = {x, y};
    }
}
void Camera2DSetLookAhead(uint64_t entity, float distance, float smoothing)
{
    if (Camera2DBoundsComponent* camera = Find<Camera2DBoundsComponent>(entity)) {
        camera->lookAheadDistance = distance;
        camera->lookAheadSmoothing = smoothing;
    }
}

// The component flags only: the audio module's Audio_Play and Audio_Stop are the ones that sound.
void AudioSourcePlay(uint64_t entity)
{
    if (AudioSourceComponent* source = Find<AudioSourceComponent>(entity)) {
        source->isPlaying = true;
    }
}
void AudioSourceStop(uint64_t entity)
{
    if (AudioSourceComponent* source = Find<AudioSourceComponent>(entity)) {
        source->isPlaying = false;
        // The handle is dropped together with the flag, so a stopped component no longer refers to
        // a sound. AudioSourcePlay sets the flag and leaves the handle alone.
        source->soundHandle = 0;
    }
}
/// A path from a script is checked like every script asset path; a refused one keeps the clip, "" clears it.
void AudioSourceSetClip(uint64_t entity, const std::string& path)
{
    AudioSourceComponent* source = Find<AudioSourceComponent>(entity);
    if (source == nullptr) {
        return;
    }
    // The empty test comes first so that clearing the clip skips the path check. The second
    // argument is the script-side function name and should follow it if that is renamed. Changing
    // the clip touches neither isPlaying nor the handle.
    if (path.empty() || ValidateScriptAssetPath(path, "AudioSource_SetClip")) {
        source->clipPath = path;
    }
}

// Gives every animator function below its player, or null when the entity has no animator. The
// pointer leads into the component itself, so use it at once and do not keep it: it is good only
// while the component stays where it is.
Animation::AnimationPlayer* PlayerOf(uint64_t entity)
{
    AnimatorComponent* animator = Find<AnimatorComponent>(entity);
    return animator != nullptr ? &animator->player : nullptr;
}
void AnimatorPlay(uint64_t entity, const std::string& clip)
{
    if (Animation::AnimationPlayer* player = PlayerOf(entity)) {
        // Scripts have no say in the second argument, which is always 0. AnimatorCrossFade is the
        // function that takes a duration.
        player->Play(clip, 0.0f);
    }
}
void AnimatorSetSpeed(uint64_t entity, float speed)
{
    if (Animation::AnimationPlayer* player = PlayerOf(entity)) {
        player->speed = speed;
    }
}
void AnimatorStop(uint64_t entity)
{
    if (Animation::AnimationPlayer* player = PlayerOf(entity)) {
        player->Stop();
    }
}
void AnimatorPause(uint64_t entity)
{
    if (Animation::AnimationPlayer* player = PlayerOf(entity)) {
        player->Pause();
    }
}
void AnimatorResume(uint64_t entity)
{
    if (Animation::AnimationPlayer* player = PlayerOf(entity)) {
        player->Resume();
    }
}
bool AnimatorIsPlaying(uint64_t entity)
{
    const Animation::AnimationPlayer* player = PlayerOf(entity);
    // False both for a player that is not playing and for an entity without an animator; a script
    // cannot tell the two apart.
    return player != nullptr && player->isPlaying;
}
std::string AnimatorGetCurrentAnimation(uint64_t entity)
{
    const Animation::AnimationPlayer* player = PlayerOf(entity);
    return player != nullptr ? player->currentClipName : std::string();
}
float AnimatorGetSpeed(uint64_t entity)
{
    const Animation::AnimationPlayer* player = PlayerOf(entity);
    // Without an animator the answer is 1 and not 0, so a script that multiplies by the speed is
    // not brought to a halt.
    return player != nullptr ? player->speed : 1.0f;
}
void AnimatorCrossFade(uint64_t entity, const std::string& clip, float duration)
{
    if (Animation::AnimationPlayer* player = PlayerOf(entity)) {
        player->CrossFade(clip, duration);
    }
}

/// The entity's first controller in the fixed search order; vehicle and surface-aligned are not searched.
ECS::ControllerSettings* ControllerOf(uint64_t entity)
{
    // The order decides when an entity has several controllers: with both a first-person and a
    // third-person one, only the first-person one is read or changed. Each type converts to the
    // shared ControllerSettings base on return. A new controller type stays out of reach of the
    // functions below until it is added to this chain.
    if (auto* c = Find<ECS::FirstPersonController>(entity)) {
        return c;
    }
    if (auto* c = Find<ECS::ThirdPersonController>(entity)) {
        return c;
    }
    if (auto* c = Find<ECS::TopDown3DController>(entity)) {
        return c;
    }
    if (auto* c = Find<ECS::TopDown2DController>(entity)) {
        return c;
    }
    // Last in the order, so its null result also stands for "no controller found".
    return Find<ECS::Platformer2DController>(entity);
}
void ControllerSetMoveSpeed(uint64_t entity, float speed)
{
    if (ECS::ControllerSettings* controller = ControllerOf(entity)) {
        controller->moveSpeed = speed;
    }
}
Vector3 ControllerGetVelocity(uint64_t entity)
{
    const ECS::ControllerSettings* controller = ControllerOf(entity);
    // Read through the same search as ControllerSetMoveSpeed, so both act on the same controller.
    // An entity without one gives a default vector.
    return controller != nullptr ? controller->velocity : Vector3{};
}

} // namespace

std::span<const BindingRow> Material()
{
    // Static, because the returned span only points at the rows and must outlive the call. Every
    // setter goes through SetMaterial, so that valuesChanged is raised; a new material property
    // needs the same, or its value may not reach the GPU. The declaration text is what scripts
    // compile against, so it has to agree with the types of the C++ function beside it.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("void Material_SetBaseColor(uint64, const Vector3 &in)",
                         SetMaterial<&MaterialComponent::baseColor>),
        ORVEK_SCRIPT_ROW("Vector3 Material_GetBaseColor(uint64)",
                         Get<&MaterialComponent::baseColor, Vector3{1.0f, 1.0f, 1.0f}>),
        ORVEK_SCRIPT_ROW("void Material_SetMetallic(uint64, float)", SetMaterial<&MaterialComponent::metallic>),
        ORVEK_SCRIPT_ROW("void Material_SetRoughness(uint64, float)", SetMaterial<&MaterialComponent::roughness>),
        ORVEK_SCRIPT_ROW("void Material_SetTransmission(uint64, float)", SetMaterial<&MaterialComponent::transmission>),
        ORVEK_SCRIPT_ROW("float Material_GetTransmission(uint64)", Get<&MaterialComponent::transmission>),
        ORVEK_SCRIPT_ROW("void Material_SetIOR(uint64, float)", SetMaterial<&MaterialComponent::ior>),
        ORVEK_SCRIPT_ROW("float Material_GetIOR(uint64)", Get<&MaterialComponent::ior, 1.5f>),
        ORVEK_SCRIPT_ROW("void Material_SetThickness(uint64, float)", SetMaterial<&MaterialComponent::thickness>),
        ORVEK_SCRIPT_ROW("float Material_GetThickness(uint64)", Get<&MaterialComponent::thickness>),
        ORVEK_SCRIPT_ROW("void Material_SetSSSIntensity(uint64, float)", SetMaterial<&MaterialComponent::sssIntensity>),
        ORVEK_SCRIPT_ROW("float Material_GetSSSIntensity(uint64)", Get<&MaterialComponent::sssIntensity>),
        ORVEK_SCRIPT_ROW("void Material_SetSSSRadius(uint64, float)", SetMaterial<&MaterialComponent::sssRadius>),
        ORVEK_SCRIPT_ROW("float Material_GetSSSRadius(uint64)", Get<&MaterialComponent::sssRadius, 1.0f>),
        ORVEK_SCRIPT_ROW("void Material_SetSSSColor(uint64, const Vector3 &in)",
                         SetMaterial<&MaterialComponent::sssColor>),
        ORVEK_SCRIPT_ROW("Vector3 Material_GetSSSColor(uint64)",
                         Get<&MaterialComponent::sssColor, Vector3{1.0f, 0.2f, 0.1f}>),
    };
    return kRows;
}

std::span<const BindingRow> Light()
{
    // Plain Set is used here, as a light has no changed flag to raise in this code. The type is
    // the exception: it goes through SetRanged with 2 as its limit.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("void Light_SetColor(uint64, const Vector3 &in)", Set<&LightComponent::color>),
        ORVEK_SCRIPT_ROW("Vector3 Light_GetColor(uint64)", Get<&LightComponent::color, Vector3{1.0f, 1.0f, 1.0f}>),
        ORVEK_SCRIPT_ROW("void Light_SetIntensity(uint64, float)", Set<&LightComponent::intensity>),
        ORVEK_SCRIPT_ROW("float Light_GetIntensity(uint64)", Get<&LightComponent::intensity, 1.0f>),
        ORVEK_SCRIPT_ROW("void Light_SetRange(uint64, float)", Set<&LightComponent::range>),
        ORVEK_SCRIPT_ROW("float Light_GetRange(uint64)", Get<&LightComponent::range, 10.0f>),
        ORVEK_SCRIPT_ROW("void Light_SetType(uint64, int)", SetRanged<&LightComponent::type, 2>),
        ORVEK_SCRIPT_ROW("int Light_GetType(uint64)", Get<&LightComponent::type, 1>),
        ORVEK_SCRIPT_ROW("void Light_SetCastShadows(uint64, bool)", Set<&LightComponent::castShadows>),
        ORVEK_SCRIPT_ROW("bool Light_GetCastShadows(uint64)", Get<&LightComponent::castShadows, true>),
        ORVEK_SCRIPT_ROW("void Light_SetSpotAngles(uint64, float, float)", LightSetSpotAngles),
    };
    return kRows;
}

std::span<const BindingRow> Camera()
{
    // The single-value rows work on fields that Camera_ApplyPreset also overwrites, so their
    // effect depends on which is called last. Camera_GetPresetName takes a preset number and no
    // entity, so it works without any camera.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("void Camera_SetFOV(uint64, float)", Set<&CameraComponent::fieldOfView>),
        ORVEK_SCRIPT_ROW("float Camera_GetFOV(uint64)", Get<&CameraComponent::fieldOfView, 60.0f>),
        ORVEK_SCRIPT_ROW("void Camera_ApplyPreset(uint64, int)", CameraApplyPreset),
        ORVEK_SCRIPT_ROW("string Camera_GetPresetName(int)", CameraGetPresetName),
        ORVEK_SCRIPT_ROW("void Camera_SetOrthoSize(uint64, float)", Set<&CameraComponent::orthoSize>),
        ORVEK_SCRIPT_ROW("float Camera_GetOrthoSize(uint64)", Get<&CameraComponent::orthoSize, 10.0f>),
        ORVEK_SCRIPT_ROW("void Camera_SetNearFar(uint64, float, float)", CameraSetNearFar),
        ORVEK_SCRIPT_ROW("void Camera_SetProjectionType(uint64, int)", SetRanged<&CameraComponent::projectionType, 1>),
        ORVEK_SCRIPT_ROW("int Camera_GetProjectionType(uint64)", Get<&CameraComponent::projectionType>),
    };
    return kRows;
}

std::span<const BindingRow> Camera2D()
{
    // Zoom is read from one field and written to another: Camera2D_SetZoom sets targetZoom, while
    // Camera2D_GetZoom returns currentZoom. A script that sets 2 and reads back at once still gets
    // the zoom from before the call.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("void Camera2D_Shake(uint64, float, float)", Camera2DShake),
        ORVEK_SCRIPT_ROW("float Camera2D_GetZoom(uint64)", Get<&Camera2DBoundsComponent::currentZoom, 1.0f>),
        ORVEK_SCRIPT_ROW("void Camera2D_SetZoom(uint64, float)", Set<&Camera2DBoundsComponent::targetZoom>),
        ORVEK_SCRIPT_ROW("void Camera2D_AddTarget(uint64, uint64)", Camera2DAddTarget),
        ORVEK_SCRIPT_ROW("void Camera2D_RemoveTarget(uint64, uint64)", Camera2DRemoveTarget),
        ORVEK_SCRIPT_ROW("void Camera2D_ClearTargets(uint64)", Camera2DClearTargets),
        ORVEK_SCRIPT_ROW("void Camera2D_SetDeadZone(uint64, float, float)", Camera2DSetDeadZone),
        ORVEK_SCRIPT_ROW("void Camera2D_SetLookAhead(uint64, float, float)", Camera2DSetLookAhead),
        ORVEK_SCRIPT_ROW("void Camera2D_SetFollowTarget(uint64, uint64)", Set<&Camera2DBoundsComponent::followTarget>),
        ORVEK_SCRIPT_ROW("uint64 Camera2D_GetFollowTarget(uint64)", Get<&Camera2DBoundsComponent::followTarget>),
    };
    return kRows;
}

std::span<const BindingRow> AudioSource()
{
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("void AudioSource_Play(uint64)", AudioSourcePlay),
        ORVEK_SCRIPT_ROW("void AudioSource_Stop(uint64)", AudioSourceStop),
        ORVEK_SCRIPT_ROW("void AudioSource_SetClip(uint64, const string &in)", AudioSourceSetClip),
        ORVEK_SCRIPT_ROW("void AudioSource_SetVolume(uint64, float)", Set<&AudioSourceComponent::volume>),
    };
    return kRows;
}

std::span<const BindingRow> Animator()
{
    // These rows use named functions because the values sit in the player inside the component,
    // one level deeper than a pointer to a component member reaches.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("void Animator_Play(uint64, const string &in)", AnimatorPlay),
        ORVEK_SCRIPT_ROW("void Animator_SetSpeed(uint64, float)", AnimatorSetSpeed),
        ORVEK_SCRIPT_ROW("void Animator_Stop(uint64)", AnimatorStop),
        ORVEK_SCRIPT_ROW("void Animator_Pause(uint64)", AnimatorPause),
        ORVEK_SCRIPT_ROW("void Animator_Resume(uint64)", AnimatorResume),
        ORVEK_SCRIPT_ROW("bool Animator_IsPlaying(uint64)", AnimatorIsPlaying),
        ORVEK_SCRIPT_ROW("string Animator_GetCurrentAnimation(uint64)", AnimatorGetCurrentAnimation),
        ORVEK_SCRIPT_ROW("float Animator_GetSpeed(uint64)", AnimatorGetSpeed),
        ORVEK_SCRIPT_ROW("void Animator_CrossFade(uint64, const string &in, float)", AnimatorCrossFade),
    };
    return kRows;
}

std::span<const BindingRow> Controller()
{
    // The generic accessors name one component type each, whereas a controller may be any of five,
    // so both rows go through ControllerOf.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("void Controller_SetMoveSpeed(uint64, float)", ControllerSetMoveSpeed),
        ORVEK_SCRIPT_ROW("Vector3 Controller_GetVelocity(uint64)", ControllerGetVelocity),
    };
    return kRows;
}

} // namespace Orvek::Scripting::ComponentFamilies
