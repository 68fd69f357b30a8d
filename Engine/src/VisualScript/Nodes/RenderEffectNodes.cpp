/*
 * Adds visual script nodes that change post-processing from a running graph, in two groups. The
 * effect switches write a flag into the scene's own settings block through the postProcess
 * service, and the volume nodes edit a PostProcessVolumeComponent on the entity given as input.
 * Each group has one helper that builds the node and its handler, so a registration supplies only
 * texts, keywords and what differs: a member pointer for a switch, a value pin and a small
 * callable for a volume. When the service or the component is missing, a handler changes nothing.
 */
#include <algorithm>

#include "ECS/Components/PostProcessSettings.h"
#include "ECS/Components/RenderingComponents.h"
#include "Scripting/ScriptBindingsRender.h"
#include "Scripting/ScriptServices.h"
#include "VisualScript/NodeRegistry.h"
#include "VisualScript/Nodes/BuiltinNodeFamilies.h"
#include "VisualScript/Nodes/NodeTargets.h"

namespace Orvek::VisualScript {

namespace {

using Inputs = std::vector<Value>;
using Outputs = std::vector<Value>;
using ECS::PostProcessSettings;
using ECS::PostProcessVolumeComponent;

constexpr NodeLook kEffect{NodeCategory::Gameplay, {0.4f, 0.5f, 0.7f}};
constexpr NodeLook kVolume{NodeCategory::Gameplay, {0.5f, 0.3f, 0.7f}};

/// One effect switch of the scene's block; the drawn block is rebuilt from it at once. An active volume that
/// overrides the same switch sets it back in every frame it weighs half or more.
void RegisterEffectSwitch(NodeRegistry& registry, const char* typeId, const char* title, const char* description,
                          std::vector<std::string> keywords, uint32_t PostProcessSettings::*field)
{
    // The chain works on a temporary builder, and the closing Execute call takes both the registry
    // and the handler. Keywords are moved because the vector was passed by value and is not needed
    // again.
    NodeBuilder(typeId, title, description)
        .Look(kEffect)
        .Inputs({MakeExecInputPin(""), MakeBoolPin("Enabled", In, true)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords(std::move(keywords))
        .Execute(registry, ThenContinue([field](ExecutionContext& context, const Inputs& in, Outputs&) {
                     // The member pointer is captured by value, so the handler stays valid after
                     // this function returns. Exec pins take no place in the input list: "Enabled"
                     // is the second pin declared but is read at index 0.
                     Scripting::IPostProcessControl* postProcess = context.Services().postProcess;
                     if (postProcess == nullptr) {
                         return;
                     }
                     // The settings fields are uint32_t, so the Bool becomes 1 or 0. With
                     // ssaoEnabled as the field and false on the pin, ssaoEnabled becomes 0.
                     postProcess->SceneSettings().*field = InputOr(in, 0, true) ? 1u : 0u;
                     // Must follow the write, since the rebuild reads the scene block; called
                     // earlier it would pick up the old flag.
                     postProcess->SettingsChanged();
                 }));
}

/// The volume nodes take "Entity" as given: 0 names no volume, not the graph's own.
template <typename Change>
void RegisterVolumeSetter(NodeRegistry& registry, const char* typeId, const char* title, const char* description,
                          PinDefinition valuePin, std::vector<std::string> keywords, Change change)
{
    NodeBuilder(typeId, title, description)
        .Look(kVolume)
        .Inputs({MakeExecInputPin(""), MakeEntityPin("Entity", In), std::move(valuePin)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords(std::move(keywords))
        .Execute(registry, ThenContinue([change](ExecutionContext& context, const Inputs& in, Outputs&) {
                     // A null component ends the handler here, so the change callables can take a
                     // reference without checking it. They read their own value at index 1,
                     // because "Entity" holds index 0.
                     if (auto* volume = ComponentOf<PostProcessVolumeComponent>(context, EntityInput(in, 0))) {
                         change(*volume, in);
                     }
                 }));
}

} // namespace

void RegisterRenderEffectNodes(NodeRegistry& registry)
{
    // A further switch needs only another call like these, provided its setting is a uint32_t
    // member of PostProcessSettings.
    RegisterEffectSwitch(registry, "SSEffect_SetSSAO", "Set SSAO Enabled",
                         "Enable or disable screen-space ambient occlusion",
                         {"ssao", "ambient", "occlusion", "screen-space"}, &PostProcessSettings::ssaoEnabled);
    RegisterEffectSwitch(registry, "SSEffect_SetContactShadows", "Set Contact Shadows Enabled",
                         "Enable or disable screen-space contact shadows", {"contact", "shadows", "screen-space"},
                         &PostProcessSettings::contactShadowsEnabled);
    RegisterEffectSwitch(registry, "SSEffect_SetGodRays", "Set God Rays Enabled",
                         "Enable or disable screen-space god rays (light shafts from the sun)",
                         {"god", "rays", "light", "shafts", "sun"}, &PostProcessSettings::godRaysEnabled);
    RegisterEffectSwitch(registry, "SSEffect_SetCaustics", "Set Caustics Enabled",
                         "Enable or disable fake underwater caustics pattern", {"caustics", "water", "underwater"},
                         &PostProcessSettings::causticsEnabled);
    RegisterEffectSwitch(registry, "SSEffect_SetFogShafts", "Set Fog Shafts Enabled",
                         "Enable or disable volumetric-look fog shaft ray march",
                         {"fog", "shafts", "volumetric", "atmosphere"}, &PostProcessSettings::fogShaftsEnabled);

    RegisterVolumeSetter(
        registry, "PPVolume_SetActive", "Set PP Volume Active", "Enable or disable a post-process volume on an entity",
        MakeBoolPin("Active", In, true), {"post-process", "volume", "active", "enable", "disable"},
        [](PostProcessVolumeComponent& volume, const Inputs& in) { volume.isActive = InputOr(in, 1, true); });
    // Written so that NaN stays out of the blend: it fails both comparisons and reads as 0.
    RegisterVolumeSetter(registry, "PPVolume_SetWeight", "Set PP Volume Weight",
                         "Set the blend weight of a post-process volume (0-1)", MakeFloatPin("Weight", In, 1.0f),
                         {"post-process", "volume", "weight", "blend"},
                         [](PostProcessVolumeComponent& volume, const Inputs& in) {
                             const float weight = InputOr(in, 1, 1.0f);
                             // Clamps to 0..1: 1.5 is stored as 1, -0.2 as 0, and 0.25 stays as it
                             // is.
                             volume.weight = weight >= 0.0f ? std::min(weight, 1.0f) : 0.0f;
                         });
    RegisterVolumeSetter(registry, "PPVolume_SetBlendRadius", "Set PP Volume Blend Radius",
                         "Set the blend radius for smooth transitions at volume edges",
                         MakeFloatPin("Radius", In, 1.0f), {"post-process", "volume", "blend", "radius", "transition"},
                         [](PostProcessVolumeComponent& volume, const Inputs& in) {
                             const float radius = InputOr(in, 1, 1.0f);
                             // Only the lower end is limited, so -3 becomes 0 while 250 is kept.
                             // NaN fails the comparison and also becomes 0.
                             volume.blendRadius = radius >= 0.0f ? radius : 0.0f;
                         });
    // The priority is stored as given, with no range check, so negative numbers are accepted and
    // rank below the default of 0.
    RegisterVolumeSetter(
        registry, "PPVolume_SetPriority", "Set PP Volume Priority",
        "Set the priority of a post-process volume (higher overrides lower)", MakeIntPin("Priority", In, 0),
        {"post-process", "volume", "priority", "order"},
        [](PostProcessVolumeComponent& volume, const Inputs& in) { volume.priority = InputOr<int32_t>(in, 1, 0); });
}

} // namespace Orvek::VisualScript
