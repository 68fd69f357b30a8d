/*
 * Registers the nodes that control animators and that read or change text, sprites, lights,
 * cameras and materials. Two helpers give most of them a common pin layout: a setter has execution
 * pins and an "Entity" input before its own data, and a getter is pure with "Entity" as its only
 * input. The bodies write component fields directly, and text also needs its dirty flag raised. A
 * pin's default and the fallback inside a body are separate values: the first serves an unlinked
 * input, the second a value of the wrong kind.
 */
#include <string>
#include <utility>
#include <vector>

#include "ECS/Components/AnimationComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "Scripting/ScriptBindings.h"
#include "VisualScript/NodeBuilder.h"
#include "VisualScript/NodeRegistry.h"
#include "VisualScript/Nodes/BuiltinNodeFamilies.h"
#include "VisualScript/Nodes/EntityTargets.h"

namespace Orvek::VisualScript {

namespace {

using ECS::AnimatorComponent;
using ECS::CameraComponent;
using ECS::LightComponent;
using ECS::MaterialComponent;
using ECS::Sprite2DComponent;
using ECS::TextComponent;
using Math::Vector3;
using Inputs = std::vector<Value>;
using Outputs = std::vector<Value>;

constexpr NodeLook kAnimator{NodeCategory::Component, {0.3f, 0.5f, 0.7f}};
// Stop and IsPlaying wear the gameplay group's look, not their family's.
constexpr NodeLook kAnimatorGameplay{NodeCategory::Gameplay, {0.8f, 0.5f, 0.2f}};
constexpr NodeLook kText{NodeCategory::Component, {0.2f, 0.5f, 0.7f}};
constexpr NodeLook kSprite{NodeCategory::Component, {0.4f, 0.7f, 0.3f}};
constexpr NodeLook kLight{NodeCategory::Component, {0.9f, 0.8f, 0.2f}};
constexpr NodeLook kCamera{NodeCategory::Component, {0.3f, 0.5f, 0.8f}};
constexpr NodeLook kMaterial{NodeCategory::Component, {0.6f, 0.3f, 0.6f}};
// Black is the usual default on colour pins, and also the fallback for emissive colour.
constexpr Vector3 kBlack{0.0f, 0.0f, 0.0f};
// White is the fallback for tint, light colour and base colour when the input is not a Vector3.
// Text colour uses it as its pin default too.
constexpr Vector3 kWhite{1.0f, 1.0f, 1.0f};

/// An execute node on the target's component: exec in, "Entity", then the node's own data pins; one exec out.
void RegisterRenderSetter(NodeRegistry& registry, const NodeLook& look, const char* typeId, const char* title,
                          const char* description, std::vector<PinDefinition> pins, std::vector<std::string> keywords,
                          ExecuteFunction body)
{
    // The execution pin gets no slot among the input values, so "Entity" is index 0 and the node's
    // own pins start at 1. The bodies below rely on that numbering, and adding a data pin here
    // would shift every index they use.
    std::vector<PinDefinition> inputs{MakeExecInputPin(""), MakeEntityPin("Entity", In)};
    // The pins arrive by value, so they can be moved out instead of copied.
    for (PinDefinition& pin : pins) {
        inputs.push_back(std::move(pin));
    }
    NodeBuilder(typeId, title, description)
        .Look(look)
        .Inputs(std::move(inputs))
        .Outputs({MakeExecOutputPin("")})
        .Keywords(std::move(keywords))
        .Execute(registry, std::move(body));
}

// A pure node on the target's component with "Entity" as its only input. The body returns a single
// value, which is delivered on every output pin, so a getter with several outputs cannot give them
// different values.
void RegisterRenderGetter(NodeRegistry& registry, const NodeLook& look, const char* typeId, const char* title,
                          const char* description, std::vector<PinDefinition> outputs,
                          std::vector<std::string> keywords, EvaluateFunction body)
{
    NodeBuilder(typeId, title, description)
        .Look(look)
        .Flags(FlagBits(NodeFlag::Pure))
        .Inputs({MakeEntityPin("Entity", In)})
        .Outputs(std::move(outputs))
        .Keywords(std::move(keywords))
        .Evaluate(registry, std::move(body));
}

/// The one input that takes an Int as well, converted to float.
float SpeedInput(const Inputs& in)
{
    // InputAs gives null when the value is of another kind, so this branch takes Int inputs only:
    // an Int 2 becomes 2.0f.
    if (const int32_t* whole = InputAs<int32_t>(in, 1)) {
        return static_cast<float>(*whole);
    }
    // A Float is passed on as it is, and a value that is neither Int nor Float gives normal speed,
    // 1.0.
    return InputOr(in, 1, 1.0f);
}

// Plays the named animation on the target's animator. It is registered directly, without a
// wrapper, so it has to choose the execution output itself.
void PlayAnimation(ExecutionContext& context, const Inputs& in, Outputs&)
{
    // Set before the early return, so the flow goes on even when there is no name or no animator.
    context.nextExecIndex = 0;
    const std::string* name = InputAs<std::string>(in, 1);
    // A missing or empty name leaves whatever is playing untouched; Animator_Stop is the node for
    // ending it.
    if (name == nullptr || name->empty()) {
        return;
    }
    if (AnimatorComponent* animator = TargetComponent<AnimatorComponent>(context, in)) {
        animator->player.Play(*name, 0.0f);
    }
}

// The path can come from save data through a graph: a refused one keeps the old texture. The empty path is
// no file, so it still clears the texture.
void SetTexture(Sprite2DComponent& sprite, const Inputs& in)
{
    // An input that is not a String also becomes the empty path, and so clears the texture.
    const std::string path = InputOr(in, 1, std::string());
    // The empty test comes first and short-circuits, so the validator is not asked about a path
    // that names no file.
    if (path.empty() || Scripting::ValidateScriptAssetPath(path, "Sprite_SetTexture")) {
        sprite.texturePath = path;
    }
}

void RegisterAnimatorNodes(NodeRegistry& registry)
{
    RegisterRenderSetter(registry, kAnimator, "Animator_Play", "Play Animation",
                         "Play an animation on an entity with AnimatorComponent", {MakeStringPin("Animation", In, "")},
                         {"animator", "animation", "play", "skeletal", "anim"}, PlayAnimation);
    // The speed is stored without a range check, so zero and negative values reach the player as
    // given.
    RegisterRenderSetter(
        registry, kAnimator, "Animator_SetSpeed", "Set Animation Speed",
        "Set the playback speed of an animator (1.0 = normal)", {MakeFloatPin("Speed", In, 1.0f)},
        {"animator", "animation", "speed", "playback", "rate"},
        SetOn<AnimatorComponent>([](AnimatorComponent& a, const Inputs& in) { a.player.speed = SpeedInput(in); }));
    // Without an animator the speed is the normal 1.0, not the pin's 0.0.
    RegisterRenderGetter(registry, kAnimator, "Animator_GetSpeed", "Get Animation Speed",
                         "Get the playback speed of an animator", {MakeFloatPin("Speed", Out, 0.0f)},
                         {"animator", "animation", "speed", "playback", "rate"},
                         GetFrom<AnimatorComponent>(
                             [](const AnimatorComponent& a) { return FloatValue(a.player.speed); }, FloatValue(1.0f)));
    // The executor waits on this node itself; its body only stops the flow.
    NodeBuilder("Animator_WaitComplete", "Wait For Animation",
                "Wait until animation finishes playing on an entity before continuing")
        .Look(kAnimator)
        .Flags(FlagBits(NodeFlag::Latent))
        .Inputs({MakeExecInputPin(""), MakeEntityPin("Entity", In), MakeStringPin("Animation", In, "")})
        .Outputs({MakeExecOutputPin("Completed")})
        .Keywords({"animation", "wait", "complete", "finish", "animator", "done"})
        .Execute(registry, [](ExecutionContext& context, const Inputs&, Outputs&) { context.nextExecIndex = -1; });
    RegisterRenderSetter(registry, kAnimatorGameplay, "Animator_Stop", "Stop Animation",
                         "Stop the currently playing animation on an entity", {}, {"animator", "animation", "stop"},
                         SetOn<AnimatorComponent>([](AnimatorComponent& a, const Inputs&) { a.player.Stop(); }));
    // An entity without an animator answers false, the same as one whose animator is not playing.
    RegisterRenderGetter(
        registry, kAnimatorGameplay, "Animator_IsPlaying", "Is Animation Playing",
        "Check if an animation is currently playing on an entity", {MakeBoolPin("Playing", Out, false)},
        {"animator", "animation", "playing", "check"},
        GetFrom<AnimatorComponent>([](const AnimatorComponent& a) { return a.player.isPlaying; }, Value(false)));
}

void RegisterTextAndSpriteNodes(NodeRegistry& registry)
{
    RegisterRenderSetter(registry, kText, "Text_SetContent", "Text Set Content",
                         "Set the text content of a TextComponent and trigger re-rasterization",
                         {MakeStringPin("Text", In, "")}, {"text", "content", "set", "string", "label"},
                         SetOn<TextComponent>([](TextComponent& t, const Inputs& in) {
                             // Anything other than a String empties the text instead of keeping
                             // the old one.
                             t.text = InputOr(in, 1, std::string());
                             // Must accompany every change to the text or its colour, because it
                             // is what asks for the text to be rasterised again.
                             t.dirty = true;
                         }));
    // Pin default and fallback agree here: an unlinked colour and one of the wrong kind both give
    // white.
    RegisterRenderSetter(registry, kText, "Text_SetColor", "Text Set Color", "Set the text color of a TextComponent",
                         {MakeVector3Pin("Color", In, kWhite)}, {"text", "color", "font", "set"},
                         SetOn<TextComponent>([](TextComponent& t, const Inputs& in) {
                             t.textColor = InputOr(in, 1, kWhite);
                             t.dirty = true;
                         }));
    RegisterRenderSetter(registry, kSprite, "Sprite_SetTexture", "Set Sprite Texture",
                         "Set the texture path of a Sprite2D component", {MakeStringPin("Path", In, "")},
                         {"sprite", "texture", "image", "set"}, SetOn<Sprite2DComponent>(SetTexture));
    // The colour pins default to black, but a value of another kind leaves the colour untinted.
    RegisterRenderSetter(registry, kSprite, "Sprite_SetColor", "Set Sprite Color",
                         "Set the tint color and alpha of a Sprite2D component",
                         {MakeVector3Pin("Tint", In, kBlack), MakeFloatPin("Alpha", In, 1.0f)},
                         {"sprite", "color", "tint", "alpha", "opacity"},
                         SetOn<Sprite2DComponent>([](Sprite2DComponent& s, const Inputs& in) {
                             // With "Tint" unlinked the pin delivers black, so a graph that only
                             // wants to change alpha still has to feed the current tint. White
                             // appears only for a value that is not a Vector3.
                             s.tint = InputOr(in, 1, kWhite);
                             // Alpha is written on every run and is not clamped; unlinked, it
                             // returns to 1.0.
                             s.alpha = InputOr(in, 2, 1.0f);
                         }));
    RegisterRenderSetter(registry, kSprite, "Sprite_SetFlip", "Set Sprite Flip",
                         "Set horizontal and vertical flip of a Sprite2D component",
                         {MakeBoolPin("Flip X", In, false), MakeBoolPin("Flip Y", In, false)},
                         {"sprite", "flip", "mirror", "horizontal", "vertical"},
                         SetOn<Sprite2DComponent>([](Sprite2DComponent& s, const Inputs& in) {
                             // Both flips are written together. Linking only "Flip X" also sets
                             // flipY to false, because the unlinked pin delivers false.
                             s.flipX = InputOr(in, 1, false);
                             s.flipY = InputOr(in, 2, false);
                         }));
    // One value on both outputs: "Flip Y" carries flipX too.
    RegisterRenderGetter(registry, kSprite, "Sprite_GetFlip", "Get Sprite Flip",
                         "Get horizontal and vertical flip state of a Sprite2D component",
                         {MakeBoolPin("Flip X", Out, false), MakeBoolPin("Flip Y", Out, false)},
                         {"sprite", "flip", "mirror", "get"},
                         GetFrom<Sprite2DComponent>([](const Sprite2DComponent& s) { return s.flipX; }, Value(false)));
}

void RegisterLightAndCameraNodes(NodeRegistry& registry)
{
    // An unlinked "Color" sets the light to black, while a value of the wrong kind sets it to
    // white.
    RegisterRenderSetter(
        registry, kLight, "Light_SetColor", "Set Light Color", "Set the color of a light component",
        {MakeVector3Pin("Color", In, kBlack)}, {"light", "color", "set"},
        SetOn<LightComponent>([](LightComponent& l, const Inputs& in) { l.color = InputOr(in, 1, kWhite); }));
    // The intensity is stored unclamped, so a negative input is kept as it is.
    RegisterRenderSetter(
        registry, kLight, "Light_SetIntensity", "Set Light Intensity", "Set the intensity of a light component",
        {MakeFloatPin("Intensity", In, 1.0f)}, {"light", "intensity", "brightness", "set"},
        SetOn<LightComponent>([](LightComponent& l, const Inputs& in) { l.intensity = InputOr(in, 1, 1.0f); }));
    // Zero is returned both for a light with zero intensity and for an entity that has no light.
    RegisterRenderGetter(
        registry, kLight, "Light_GetIntensity", "Get Light Intensity", "Get the intensity of a light component",
        {MakeFloatPin("Intensity", Out, 0.0f)}, {"light", "intensity", "brightness", "get"},
        GetFrom<LightComponent>([](const LightComponent& l) { return FloatValue(l.intensity); }, FloatValue(0.0f)));
    // The 60.0 appears twice on purpose of agreement: once for an unlinked pin and once for a
    // value that is not a Float. Change both together.
    RegisterRenderSetter(
        registry, kCamera, "Camera_SetFOV", "Set Camera FOV", "Set the field of view of a camera component",
        {MakeFloatPin("FOV", In, 60.0f)}, {"camera", "fov", "field of view", "zoom"},
        SetOn<CameraComponent>([](CameraComponent& c, const Inputs& in) { c.fieldOfView = InputOr(in, 1, 60.0f); }));
    // Only the target's own flag changes. Activating one camera does not deactivate another, so a
    // graph that switches cameras has to run the node for each.
    RegisterRenderSetter(
        registry, kCamera, "Camera_SetActive", "Set Camera Active", "Enable or disable a camera component",
        {MakeBoolPin("Active", In, true)}, {"camera", "active", "enable", "disable"},
        SetOn<CameraComponent>([](CameraComponent& c, const Inputs& in) { c.isActive = InputOr(in, 1, true); }));
}

void RegisterMaterialNodes(NodeRegistry& registry)
{
    RegisterRenderSetter(registry, kMaterial, "Material_SetColor", "Set Material Color",
                         "Set the base color and opacity of a material",
                         {MakeVector3Pin("Color", In, kBlack), MakeFloatPin("Opacity", In, 1.0f)},
                         {"material", "color", "albedo", "opacity"},
                         SetOn<MaterialComponent>([](MaterialComponent& m, const Inputs& in) {
                             // An unlinked colour paints the material black; the white fallback
                             // covers only a value of another kind.
                             m.baseColor = InputOr(in, 1, kWhite);
                             // Opacity is written along with the colour, so changing just the
                             // colour of a half-transparent material with "Opacity" unlinked makes
                             // its opacity 1.0.
                             m.opacity = InputOr(in, 2, 1.0f);
                         }));
    RegisterRenderSetter(registry, kMaterial, "Material_SetEmissive", "Set Material Emissive",
                         "Set the emissive color and strength of a material",
                         {MakeVector3Pin("Color", In, kBlack), MakeFloatPin("Strength", In, 1.0f)},
                         {"material", "emissive", "glow", "emission"},
                         SetOn<MaterialComponent>([](MaterialComponent& m, const Inputs& in) {
                             // Here the fallback is black, unlike the base colour, so a value of
                             // the wrong kind adds no glow instead of a white one.
                             m.emissiveColor = InputOr(in, 1, kBlack);
                             m.emissiveStrength = InputOr(in, 2, 1.0f);
                         }));
    RegisterRenderSetter(
        registry, kMaterial, "Material_SetTransmission", "Set Material Transmission",
        "Set transmission, IOR, and thickness for glass/water/translucent materials",
        {MakeFloatPin("Transmission", In, 0.0f), MakeFloatPin("IOR", In, 1.5f), MakeFloatPin("Thickness", In, 0.0f)},
        {"material", "transmission", "glass", "refraction", "ior", "translucent"},
        SetOn<MaterialComponent>([](MaterialComponent& m, const Inputs& in) {
            // All three fields are overwritten on every run, and none is clamped. Linking only
            // "Transmission" at 0.8 gives 0.8, an IOR of 1.5 and a thickness of 0, whatever the
            // material held before.
            m.transmission = InputOr(in, 1, 0.0f);
            m.ior = InputOr(in, 2, 1.5f);
            m.thickness = InputOr(in, 3, 0.0f);
        }));
    RegisterRenderSetter(
        registry, kMaterial, "Material_SetSSS", "Set Material SSS",
        "Set subsurface scattering intensity, radius, and color",
        {MakeFloatPin("Intensity", In, 0.0f), MakeFloatPin("Radius", In, 1.0f), MakeVector3Pin("Color", In, kBlack)},
        {"material", "sss", "subsurface", "scattering", "skin", "wax"},
        SetOn<MaterialComponent>([](MaterialComponent& m, const Inputs& in) {
            m.sssIntensity = InputOr(in, 1, 0.0f);
            m.sssRadius = InputOr(in, 2, 1.0f);
            // The pin default is black, so an unlinked colour gives black scattering. The reddish
            // fallback is used only when the input is not a Vector3.
            m.sssColor = InputOr(in, 3, Vector3{1.0f, 0.2f, 0.1f});
        }));
}

} // namespace

// Registers the whole family. The order of the four calls shows in the final node list only for
// types the catalogue does not name, since the listed ones are sorted by the catalogue.
void RegisterAnimatorAndRenderNodes(NodeRegistry& registry)
{
    RegisterAnimatorNodes(registry);
    RegisterTextAndSpriteNodes(registry);
    RegisterLightAndCameraNodes(registry);
    RegisterMaterialNodes(registry);
}

} // namespace Orvek::VisualScript
