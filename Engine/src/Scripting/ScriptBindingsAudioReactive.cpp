/*
 * Gives scripts access to an entity's audio-driven components by reading and writing their fields
 * directly. Every call goes through FindReactiveComponent, and plain getters add Read, which
 * supplies the fallback. The setters only store values, and nothing here computes beats, ducking
 * or morphing. Morph weights take one more step, from target name to index to slot, and raise a
 * dirty flag when a value changes. RegisterAudioReactiveBindings makes the functions known to the
 * engine.
 */
#include "Scripting/ScriptBindingsAudioReactive.h"

#include <angelscript.h>

#include <cstdint>
#include <string>

#include "ECS/Components/UnstoredAudioComponents.h"
#include "ECS/World.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptRegistration.h"
#include "Scripting/ScriptServices.h"

namespace Orvek::Scripting {

namespace {

template <typename T>
T* FindReactiveComponent(uint64_t entity)
{
    // Only the World is needed, so these functions also work without an audio service. The pointer
    // leads into the World's own component, so writes through it take effect directly, and callers
    // use it only within the call.
    ECS::World* world = ActiveScriptServices().world;
    return world != nullptr ? world->GetComponent<T>(entity) : nullptr;
}

/// field of the entity's T, or fallback when it has none.
template <typename T, typename R>
R Read(uint64_t entity, R T::*field, R fallback)
{
    // R is deduced from both the field and the fallback, so the two types must match exactly. That
    // is why callers write 0u or uint8_t{0}: a plain 0 would deduce int and fail to compile.
    const T* component = FindReactiveComponent<T>(entity);
    return component != nullptr ? component->*field : fallback;
}

void RTPCSetParameter(uint64_t entity, const std::string& name, float value)
{
    if (auto* rtpc = FindReactiveComponent<ECS::RTPCComponent>(entity)) {
        // A name not yet in the map is added, so a script can introduce parameters that the
        // component did not hold before.
        rtpc->parameterValues[name] = value;
    }
}
float RTPCGetParameter(uint64_t entity, const std::string& name)
{
    const auto* rtpc = FindReactiveComponent<ECS::RTPCComponent>(entity);
    if (rtpc == nullptr) {
        return 0.0f;
    }
    // A lookup with find, because operator[] would insert the missing name on a mere read. An
    // unknown name gives 0, the same as a parameter stored as 0.
    const auto found = rtpc->parameterValues.find(name);
    return found != rtpc->parameterValues.end() ? found->second : 0.0f;
}
float BeatClockGetBPM(uint64_t entity) { return Read(entity, &ECS::BeatClockComponent::bpm, 0.0f); }
void BeatClockSetBPM(uint64_t entity, float bpm)
{
    if (auto* clock = FindReactiveComponent<ECS::BeatClockComponent>(entity)) {
        clock->bpm = bpm;
    }
}
uint32_t BeatClockGetCurrentBeat(uint64_t entity) { return Read(entity, &ECS::BeatClockComponent::currentBeat, 0u); }
uint32_t BeatClockGetCurrentBar(uint64_t entity) { return Read(entity, &ECS::BeatClockComponent::currentBar, 0u); }
bool BeatClockIsBeatThisFrame(uint64_t entity) { return Read(entity, &ECS::BeatClockComponent::beatThisFrame, false); }
bool BeatClockIsDownbeatThisFrame(uint64_t entity)
{
    return Read(entity, &ECS::BeatClockComponent::downbeatThisFrame, false);
}
// The state is 8 bits: only the low byte of the value is kept, with no range check.
void ConductorSetState(uint64_t entity, int state)
{
    if (auto* conductor = FindReactiveComponent<ECS::ConductorComponent>(entity)) {
        // Going through uint32_t gives negative values a defined result: 300 is stored as 44 and
        // -1 as 255. Conductor_GetState therefore returns 0 to 255, not always the number that was
        // set.
        conductor->currentState = static_cast<uint8_t>(static_cast<uint32_t>(state) & 0xFFu);
    }
}
int ConductorGetState(uint64_t entity)
{
    return static_cast<int>(Read(entity, &ECS::ConductorComponent::currentState, uint8_t{0}));
}
void AudioReactiveSetEnabled(uint64_t entity, bool enabled)
{
    if (auto* reactive = FindReactiveComponent<ECS::AudioReactiveComponent>(entity)) {
        reactive->enabled = enabled;
    }
}
float AudioReactiveGetCurrentValue(uint64_t entity)
{
    return Read(entity, &ECS::AudioReactiveComponent::currentValue, 0.0f);
}
void SidechainSetEnabled(uint64_t entity, bool enabled)
{
    if (auto* sidechain = FindReactiveComponent<ECS::SidechainComponent>(entity)) {
        sidechain->enabled = enabled;
    }
}
bool SidechainIsDucking(uint64_t entity) { return Read(entity, &ECS::SidechainComponent::isDucking, false); }

/// The weight of the named target, or null when no target has the name or the weights stop short of it.
float* MorphWeight(ECS::MorphTargetComponent& morph, const std::string& name)
{
    // The sign is tested before the cast, since a negative index would turn into a huge size_t.
    // With five targets but three weights, index 2 yields its slot and index 3 yields null.
    const int32_t index = morph.FindTarget(name);
    return index >= 0 && static_cast<size_t>(index) < morph.weights.size() ? &morph.weights[static_cast<size_t>(index)]
                                                                           : nullptr;
}
void MorphSetWeight(uint64_t entity, const std::string& name, float weight)
{
    auto* morph = FindReactiveComponent<ECS::MorphTargetComponent>(entity);
    float* stored = morph != nullptr ? MorphWeight(*morph, name) : nullptr;
    // Written as "not equal" so that a NaN on either side counts as a change.
    if (stored != nullptr && !(*stored == weight)) {
        *stored = weight;
        // Set only on a real change, so writing the same weight every frame does not mark the
        // component again. Nothing in these functions clears it.
        morph->weightsDirty = true;
    }
}
float MorphGetWeight(uint64_t entity, const std::string& name)
{
    auto* morph = FindReactiveComponent<ECS::MorphTargetComponent>(entity);
    const float* stored = morph != nullptr ? MorphWeight(*morph, name) : nullptr;
    return stored != nullptr ? *stored : 0.0f;
}
int MorphGetTargetCount(uint64_t entity)
{
    const auto* morph = FindReactiveComponent<ECS::MorphTargetComponent>(entity);
    // Counts the targets, not the weights. If there are fewer weights, a target beyond them is
    // counted here, yet Morph_GetWeight answers 0 for it and Morph_SetWeight ignores it.
    return morph != nullptr ? static_cast<int>(morph->targets.size()) : 0;
}

} // namespace

void RegisterAudioReactiveBindings(asIScriptEngine* engine)
{
    // The string type must be registered before these rows. Each declaration has to agree with its
    // C++ function, for example uint with uint32_t.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("void RTPC_SetParameter(uint64, const string &in, float)", RTPCSetParameter),
        ORVEK_SCRIPT_ROW("float RTPC_GetParameter(uint64, const string &in)", RTPCGetParameter),
        ORVEK_SCRIPT_ROW("float BeatClock_GetBPM(uint64)", BeatClockGetBPM),
        ORVEK_SCRIPT_ROW("void BeatClock_SetBPM(uint64, float)", BeatClockSetBPM),
        ORVEK_SCRIPT_ROW("uint BeatClock_GetCurrentBeat(uint64)", BeatClockGetCurrentBeat),
        ORVEK_SCRIPT_ROW("uint BeatClock_GetCurrentBar(uint64)", BeatClockGetCurrentBar),
        ORVEK_SCRIPT_ROW("bool BeatClock_IsBeatThisFrame(uint64)", BeatClockIsBeatThisFrame),
        ORVEK_SCRIPT_ROW("bool BeatClock_IsDownbeatThisFrame(uint64)", BeatClockIsDownbeatThisFrame),
        ORVEK_SCRIPT_ROW("void Conductor_SetState(uint64, int)", ConductorSetState),
        ORVEK_SCRIPT_ROW("int Conductor_GetState(uint64)", ConductorGetState),
        ORVEK_SCRIPT_ROW("void AudioReactive_SetEnabled(uint64, bool)", AudioReactiveSetEnabled),
        ORVEK_SCRIPT_ROW("float AudioReactive_GetCurrentValue(uint64)", AudioReactiveGetCurrentValue),
        ORVEK_SCRIPT_ROW("void Sidechain_SetEnabled(uint64, bool)", SidechainSetEnabled),
        ORVEK_SCRIPT_ROW("bool Sidechain_IsDucking(uint64)", SidechainIsDucking),
        ORVEK_SCRIPT_ROW("void Morph_SetWeight(uint64, const string &in, float)", MorphSetWeight),
        ORVEK_SCRIPT_ROW("float Morph_GetWeight(uint64, const string &in)", MorphGetWeight),
        ORVEK_SCRIPT_ROW("int Morph_GetTargetCount(uint64)", MorphGetTargetCount),
    };
    RegisterGlobalFunctions(engine, "Orvek::Scripting::RegisterAudioReactiveBindings", kRows);
}

} // namespace Orvek::Scripting
