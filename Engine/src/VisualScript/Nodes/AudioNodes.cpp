/*
 * Builds the audio node types of the visual script system and hands them to a registry. The source
 * nodes look up an AudioSourceComponent and change or read its fields, the channel nodes call the
 * audio service, and the AudioGraph nodes call the separate audio graph service. The bodies
 * capture nothing: the services come from the execution context and the arguments from the input
 * values. A missing component or service, or an unusable channel or name, turns the action into a
 * no-op while ThenContinue lets the flow go on. The wait node is the exception, since its body
 * ends the flow.
 */
#include <algorithm>
#include <string>

#include "Audio/AudioControl.h"
#include "Audio/AudioGraphControl.h"
#include "ECS/Components/AudioComponents.h"
#include "Scripting/ScriptServices.h"
#include "VisualScript/NodeRegistry.h"
#include "VisualScript/Nodes/BuiltinNodeFamilies.h"
#include "VisualScript/Nodes/NodeTargets.h"

namespace Orvek::VisualScript {

namespace {

using Inputs = std::vector<Value>;
using Outputs = std::vector<Value>;
using ECS::AudioSourceComponent;

// The two looks share the Audio category and differ in colour alone, which sets the graph nodes
// apart from the source and channel nodes.
constexpr NodeLook kAudio{NodeCategory::Audio, {0.6f, 0.2f, 0.6f}};
constexpr NodeLook kAudioGraph{NodeCategory::Audio, {0.2f, 0.5f, 0.3f}};
// This bounds the cast in ChannelInput, so it has to agree with ECS::AudioChannel and with the 0
// to 3 list in the channel nodes' descriptions.
constexpr int32_t kChannelCount = 4;

// Shared lookup for the nodes with an "Entity" pin. The result can be null, and the callers treat
// that as nothing to change or as not playing.
AudioSourceComponent* Source(const ExecutionContext& context, const Inputs& in)
{
    // Index 0 is the "Entity" pin even on nodes whose first pin is an exec pin: the input values
    // leave exec pins out, so "Volume" on the set volume node is index 1.
    return ComponentOf<AudioSourceComponent>(context, SelfOr(context, in, 0));
}

/// The channel input when it is an Int naming one of the four mixer channels.
bool ChannelInput(const Inputs& in, ECS::AudioChannel& channel)
{
    // The fallback 0 is itself a valid channel, so an input that yields no Int selects channel 0
    // instead of being refused.
    const int32_t value = InputOr<int32_t>(in, 0, 0);
    // The range is tested before the cast so that no value outside the four channels becomes an
    // AudioChannel. Both -1 and 4 return false here and leave the caller's variable as it was.
    if (value < 0 || value >= kChannelCount) {
        return false;
    }
    channel = static_cast<ECS::AudioChannel>(value);
    return true;
}

} // namespace

// A chain reaches the registry through its last call, Execute for nodes with a flow and Evaluate
// for the pure one. A chain without that call would register nothing. The order of the statements
// is free, because the catalogue decides the final order.
void RegisterAudioNodes(NodeRegistry& registry)
{
    // The source nodes only change the component; the sound service starts what they ask for in its pass at
    // the start of the next frame, and at most once in a source's life.
    NodeBuilder("Audio_Play", "Play Audio", "Start playing audio on an entity with AudioSourceComponent")
        .Look(kAudio)
        .Inputs({MakeExecInputPin(""), MakeEntityPin("Entity", In)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"audio", "sound", "play", "music", "sfx"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs& in, Outputs&) {
                     // The null test comes first because clipPath is read through the pointer.
                     // With an empty clipPath the flag keeps its earlier value, so a source that
                     // has nothing to play does not start to report itself as playing.
                     if (AudioSourceComponent* source = Source(context, in); source && !source->clipPath.empty()) {
                         source->playOnAwake = true;
                     }
                 }));
    NodeBuilder("Audio_Stop", "Stop Audio", "Stop playing audio on an entity")
        .Look(kAudio)
        .Inputs({MakeExecInputPin(""), MakeEntityPin("Entity", In)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"audio", "sound", "stop", "mute", "silence"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs& in, Outputs&) {
                     if (AudioSourceComponent* source = Source(context, in)) {
                         // Withdrawing the request needs no clip test, unlike making one: a source
                         // with an empty clipPath may still carry the flag.
                         source->playOnAwake = false;
                     }
                 }));
    // The play request, not the sound: true right after "Play Audio", before anything is audible.
    NodeBuilder("Audio_IsPlaying", "Is Audio Playing", "Check if audio is playing on an entity")
        .Look(kAudio)
        .Flags(FlagBits(NodeFlag::Pure))
        .Inputs({MakeEntityPin("Entity", In)})
        .Outputs({MakeBoolPin("Playing", Out, false)})
        .Keywords({"audio", "sound", "playing", "active", "check"})
        .Evaluate(registry, [](const ExecutionContext& context, const Inputs& in) {
            // A missing component and a source with its flag off both give false, so a graph
            // cannot tell the two apart by this node.
            const AudioSourceComponent* source = Source(context, in);
            return Value(source != nullptr && source->playOnAwake);
        });
    NodeBuilder("Audio_SetVolume", "Set Audio Volume", "Set the volume of an audio source (0.0 to 1.0)")
        .Look(kAudio)
        .Inputs({MakeExecInputPin(""), MakeEntityPin("Entity", In), MakeFloatPin("Volume", In, 1.0f)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"audio", "sound", "volume", "loudness", "level"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs& in, Outputs&) {
                     if (AudioSourceComponent* source = Source(context, in)) {
                         // NaN would pass a plain clamp; it reads as silence.
                         const float volume = NumberOr(in, 1, 1.0f);
                         // The comparison has to come first: it is false for NaN, whereas
                         // std::min(NaN, 1.0f) would return NaN. So 1.7 becomes 1.0, -0.5 becomes
                         // 0.0 and 0.4 stays as it is.
                         source->volume = volume >= 0.0f ? std::min(volume, 1.0f) : 0.0f;
                     }
                 }));
    NodeBuilder("Audio_SetChannelVolume", "Set Channel Volume",
                "Set volume for an audio channel (0=SFX, 1=Music, 2=UI, 3=Voice)")
        .Look(kAudio)
        .Inputs({MakeExecInputPin(""), MakeIntPin("Channel", In, 0), MakeFloatPin("Volume", In, 1.0f)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"audio", "channel", "volume", "music", "sfx", "ui", "voice", "mix"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs& in, Outputs&) {
                     Audio::IAudioControl* audio = context.Services().audio;
                     // This value is a placeholder for the out parameter. It is used after
                     // ChannelInput has returned true and so has overwritten it.
                     ECS::AudioChannel channel{};
                     if (audio != nullptr && ChannelInput(in, channel)) {
                         const float volume = NumberOr(in, 1, 1.0f);
                         // The same limits apply as for a single source: 1.7 is sent as 1.0, and a
                         // negative number or NaN as 0.0. The service therefore receives a volume
                         // from 0 to 1.
                         audio->SetChannelVolume(channel, volume >= 0.0f ? std::min(volume, 1.0f) : 0.0f);
                     }
                 }));
    NodeBuilder("Audio_StopChannel", "Stop Audio Channel",
                "Stop all sounds on a channel (0=SFX, 1=Music, 2=UI, 3=Voice)")
        .Look(kAudio)
        .Inputs({MakeExecInputPin(""), MakeIntPin("Channel", In, 0)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"audio", "channel", "stop", "music", "sfx", "silence"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs& in, Outputs&) {
                     Audio::IAudioControl* audio = context.Services().audio;
                     ECS::AudioChannel channel{};
                     // Both tests must pass before the call, so channel 4 or a context without an
                     // audio service stops nothing and the flow still continues.
                     if (audio != nullptr && ChannelInput(in, channel)) {
                         audio->StopChannel(channel);
                     }
                 }));
    // The executor runs the wait itself; this body is only what it would do if called: end the flow.
    NodeBuilder("Audio_WaitComplete", "Wait For Audio",
                "Wait until audio finishes playing on an entity before continuing")
        .Look(kAudio)
        .Flags(FlagBits(NodeFlag::Latent))
        .Inputs({MakeExecInputPin(""), MakeEntityPin("Entity", In)})
        .Outputs({MakeExecOutputPin("Completed")})
        .Keywords({"audio", "wait", "complete", "finish", "sound", "done"})
        .Execute(registry, [](ExecutionContext& context, const Inputs&, Outputs&) { context.nextExecIndex = -1; });

    // The AudioGraph nodes have no entity pin, because they address the active graph as a whole
    // through its own service pointer. That pointer is tested apart from the one the channel nodes
    // use.
    NodeBuilder("AudioGraph_TriggerEvent", "Trigger Audio Event",
                "Trigger a named event in the active audio event graph")
        .Look(kAudioGraph)
        .Inputs({MakeExecInputPin(""), MakeStringPin("Event Name", In, "")})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"audio", "graph", "event", "trigger", "sound"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs& in, Outputs&) {
                     // The type is spelled out because the fallback "" would otherwise be deduced
                     // as a character pointer, not a std::string. An input that is no string ends
                     // up as the empty name, which the next test ignores.
                     const std::string name = InputOr<std::string>(in, 0, "");
                     if (Audio::IAudioGraphControl* graph = context.Services().audioGraph; graph && !name.empty()) {
                         graph->TriggerEvent(name);
                     }
                 }));
    NodeBuilder("AudioGraph_SetParameter", "Set Audio Parameter",
                "Set a named parameter on the active audio event graph")
        .Look(kAudioGraph)
        .Inputs({MakeExecInputPin(""), MakeStringPin("Parameter", In, ""), MakeFloatPin("Value", In, 0.0f)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"audio", "graph", "parameter", "set", "value"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs& in, Outputs&) {
                     const std::string name = InputOr<std::string>(in, 0, "");
                     if (Audio::IAudioGraphControl* graph = context.Services().audioGraph; graph && !name.empty()) {
                         // The number is passed on without limits, unlike the volumes above: 2.5
                         // or -3 reaches the graph unchanged.
                         graph->SetParameter(name, NumberOr(in, 1, 0.0f));
                     }
                 }));
    NodeBuilder("AudioGraph_StopAll", "Stop All Audio Events", "Stop all sounds playing from the audio event graph")
        .Look(kAudioGraph)
        .Inputs({MakeExecInputPin("")})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"audio", "graph", "stop", "all", "silence"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs&, Outputs&) {
                     if (Audio::IAudioGraphControl* graph = context.Services().audioGraph) {
                         graph->StopAll();
                     }
                 }));
}

} // namespace Orvek::VisualScript
