/*
 * Lets scripts control the particle emitter component of an entity. Every function goes through
 * Emitter, which finds the component in the active World, and then reads or writes its fields
 * directly; nothing is simulated or drawn here. An entity without an emitter, or a missing World,
 * turns setters into no-ops and makes getters return false or 0. Some setters bound their input
 * before storing it, while others store it as passed.
 */
#include "Scripting/ScriptBindingsParticles.h"

#include <angelscript.h>

#include <algorithm>
#include <string>

#include "ECS/Components/ParticleComponents.h"
#include "ECS/ParticlePresets.h"
#include "ECS/World.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptRegistration.h"
#include "Scripting/ScriptServices.h"

namespace Orvek::Scripting {

namespace {

// The pointer belongs to the World and is looked up afresh on each call. Callers must test it for
// null and must not keep it, since the component can move or vanish between script calls.
ECS::ParticleEmitterComponent* Emitter(uint64_t entity)
{
    ECS::World* world = ActiveScriptServices().world;
    return world != nullptr ? world->GetComponent<ECS::ParticleEmitterComponent>(entity) : nullptr;
}

// The clamped setters store the lower bound for NaN too: std::max and std::clamp would pass it through.
float AtLeast(float value, float lowest) { return value >= lowest ? value : lowest; }
// 1.7 becomes 1, -0.2 becomes 0, and NaN also becomes 0 because its comparison with 0 is false.
float UnitOrZero(float value) { return value >= 0.0f ? std::min(value, 1.0f) : 0.0f; }

void ParticlePlay(uint64_t entity)
{
    if (auto* emitter = Emitter(entity)) {
        // Only the flag changes; the other emitter settings stay as they were, so a stopped
        // emitter resumes with the same tuning.
        emitter->isPlaying = true;
    }
}
void ParticleStop(uint64_t entity)
{
    if (auto* emitter = Emitter(entity)) {
        emitter->isPlaying = false;
    }
}
bool ParticleIsPlaying(uint64_t entity)
{
    const auto* emitter = Emitter(entity);
    return emitter != nullptr && emitter->isPlaying;
}
void ParticleSetEmissionRate(uint64_t entity, float rate)
{
    if (auto* emitter = Emitter(entity)) {
        // A negative rate is stored as 0, so Particle_GetEmissionRate can return a different
        // number from the one that was set.
        emitter->emissionRate = AtLeast(rate, 0.0f);
    }
}
float ParticleGetEmissionRate(uint64_t entity)
{
    const auto* emitter = Emitter(entity);
    return emitter != nullptr ? emitter->emissionRate : 0.0f;
}
// Sets the size of the recurring bursts; it emits nothing at once.
void ParticleBurst(uint64_t entity, int count)
{
    auto* emitter = Emitter(entity);
    // A count of 0 or less is ignored and keeps the earlier burst size, so this function cannot
    // switch bursts off.
    if (emitter != nullptr && count > 0) {
        emitter->burstCount = count;
    }
}
void ParticleSetLifetime(uint64_t entity, float lifetime)
{
    if (auto* emitter = Emitter(entity)) {
        // The floor keeps the lifetime above zero: both 0 and -3 are stored as 0.01.
        emitter->lifetime = AtLeast(lifetime, 0.01f);
    }
}
void ParticleSetSpeed(uint64_t entity, float speed)
{
    if (auto* emitter = Emitter(entity)) {
        // Not clamped, so a negative speed is stored as given.
        emitter->startSpeed = speed;
    }
}
void ParticleSetSize(uint64_t entity, float start, float end)
{
    if (auto* emitter = Emitter(entity)) {
        emitter->startSize = start;
        emitter->endSize = end;
    }
}
void ParticleSetColor(uint64_t entity, float r0, float g0, float b0, float r1, float g1, float b1)
{
    if (auto* emitter = Emitter(entity)) {
        // The first three numbers form the start colour and the last three the end colour. Unlike
        // alpha, the channels are not limited to 1.
        emitter->startColor = ECS::Vector3{r0, g0, b0};
        emitter->endColor = ECS::Vector3{r1, g1, b1};
    }
}
void ParticleSetAlpha(uint64_t entity, float start, float end)
{
    if (auto* emitter = Emitter(entity)) {
        // Start and end are bounded separately and are not ordered, so a fade-in from 0 to 1 works
        // as well as a fade-out.
        emitter->startAlpha = UnitOrZero(start);
        emitter->endAlpha = UnitOrZero(end);
    }
}
void ParticleSetLoop(uint64_t entity, bool loop)
{
    if (auto* emitter = Emitter(entity)) {
        emitter->loop = loop;
    }
}
void ParticleSetGravity(uint64_t entity, float x, float y, float z)
{
    if (auto* emitter = Emitter(entity)) {
        emitter->gravity = ECS::Vector3{x, y, z};
    }
}
void ParticleApplyPreset(uint64_t entity, const std::string& name)
{
    if (auto* emitter = Emitter(entity)) {
        // The preset is applied to the live component in place, so values set earlier by a script
        // may be replaced; call this before any individual tuning.
        ECS::ApplyParticlePreset(*emitter, name);
    }
}

} // namespace

void RegisterParticleBindings(asIScriptEngine* engine)
{
    // The entity is the first argument in every row. The declared types must match the C++
    // functions above, with uint64 standing for the entity id.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("void Particle_Play(uint64)", ParticlePlay),
        ORVEK_SCRIPT_ROW("void Particle_Stop(uint64)", ParticleStop),
        ORVEK_SCRIPT_ROW("bool Particle_IsPlaying(uint64)", ParticleIsPlaying),
        ORVEK_SCRIPT_ROW("void Particle_SetEmissionRate(uint64, float)", ParticleSetEmissionRate),
        ORVEK_SCRIPT_ROW("float Particle_GetEmissionRate(uint64)", ParticleGetEmissionRate),
        ORVEK_SCRIPT_ROW("void Particle_Burst(uint64, int)", ParticleBurst),
        ORVEK_SCRIPT_ROW("void Particle_SetLifetime(uint64, float)", ParticleSetLifetime),
        ORVEK_SCRIPT_ROW("void Particle_SetSpeed(uint64, float)", ParticleSetSpeed),
        ORVEK_SCRIPT_ROW("void Particle_SetSize(uint64, float, float)", ParticleSetSize),
        ORVEK_SCRIPT_ROW("void Particle_SetColor(uint64, float, float, float, float, float, float)", ParticleSetColor),
        ORVEK_SCRIPT_ROW("void Particle_SetAlpha(uint64, float, float)", ParticleSetAlpha),
        ORVEK_SCRIPT_ROW("void Particle_SetLoop(uint64, bool)", ParticleSetLoop),
        ORVEK_SCRIPT_ROW("void Particle_SetGravity(uint64, float, float, float)", ParticleSetGravity),
        ORVEK_SCRIPT_ROW("void Particle_ApplyPreset(uint64, const string &in)", ParticleApplyPreset),
    };
    RegisterGlobalFunctions(engine, "Orvek::Scripting::RegisterParticleBindings", kRows);
}

} // namespace Orvek::Scripting
