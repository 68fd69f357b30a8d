/*
 * Forwards script calls to the quest, cinematic, pool and destruction services. The services are
 * looked up on each call, and a missing one turns the call into a no-op or a false or 0 answer.
 * Quest and cinematic calls also require the World, because they hand it on; pool calls do not use
 * it, and destruction uses it just to find an impact point. RegisterGameplayBindings publishes the
 * functions under the same names they have here.
 */
#include "Scripting/ScriptBindingsGameplay.h"

#include <string>

#include "ECS/Components/CoreComponents.h"
#include "ECS/World.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptRegistration.h"
#include "Scripting/ScriptServices.h"

namespace Orvek::Scripting {

namespace {

using Math::Vector3;

// Direction passed with both damage calls, whose script signatures have no direction parameter.
const Vector3 kDown{0.0f, -1.0f, 0.0f};

void Quest_Start(const std::string& questId)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.quests != nullptr && services.world != nullptr) {
        services.quests->StartQuest(services.world, questId);
    }
}

void Quest_CompleteObjective(const std::string& questId, int32_t index)
{
    const ScriptServices& services = ActiveScriptServices();
    // Negative indices are stopped here. The upper end is not checked, since the number of
    // objectives is not known at this level; such an index goes on to the quest service.
    if (services.quests != nullptr && services.world != nullptr && index >= 0) {
        services.quests->CompleteObjective(services.world, questId, index);
    }
}

void Quest_Fail(const std::string& questId)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.quests != nullptr && services.world != nullptr) {
        services.quests->FailQuest(services.world, questId);
    }
}

bool Quest_IsActive(const std::string& questId)
{
    const ScriptServices& services = ActiveScriptServices();
    // The && chain stops at the first null, so the service is called only when both pointers are
    // set. False can thus mean either an inactive quest or an absent service.
    return services.quests != nullptr && services.world != nullptr &&
           services.quests->IsQuestActive(services.world, questId);
}

bool Quest_IsComplete(const std::string& questId)
{
    const ScriptServices& services = ActiveScriptServices();
    return services.quests != nullptr && services.world != nullptr &&
           services.quests->IsQuestComplete(services.world, questId);
}

void Cinematic_Play(uint64_t entity)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.cinematics != nullptr && services.world != nullptr) {
        services.cinematics->Play(services.world, entity);
    }
}

void Cinematic_Stop(uint64_t entity)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.cinematics != nullptr && services.world != nullptr) {
        services.cinematics->Stop(services.world, entity);
    }
}

// Takes no entity, unlike Play and Stop: the question is put for the World as a whole.
bool Cinematic_IsPlaying()
{
    const ScriptServices& services = ActiveScriptServices();
    return services.cinematics != nullptr && services.world != nullptr &&
           services.cinematics->IsPlaying(services.world);
}

uint64_t Pool_Acquire(const std::string& name)
{
    const ScriptServices& services = ActiveScriptServices();
    // Returns 0 without a pool service, the id that the entity bindings treat as no entity, so
    // scripts can test for it before use.
    return services.pools != nullptr ? services.pools->Acquire(name) : 0;
}

void Pool_Release(const std::string& name, uint64_t entity)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.pools != nullptr) {
        services.pools->Release(name, entity);
    }
}

// The x, y and z from the script are not the impact point. That is taken from the entity's own
// transform, and the three floats are passed on as the vector that goes with the force.
void Destructible_Destroy(uint64_t entity, float x, float y, float z, float force)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.destruction == nullptr) {
        return;
    }
    // Stays default-constructed when there is no World or the entity has no transform; the
    // destruction call below still goes ahead with it.
    Vector3 impactPoint;
    if (const ECS::World* world = services.world) {
        if (const auto* transform = world->GetComponent<ECS::TransformComponent>(entity)) {
            impactPoint = transform->position;
        }
    }
    services.destruction->Destroy(entity, impactPoint, {x, y, z}, force);
}

// Variant for scripts that have no hit position: the point is passed as a default vector and the
// entity's transform is not consulted. Use Destructible_ApplyDamageAt where the position matters.
void Destructible_ApplyDamage(uint64_t entity, float damage)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.destruction != nullptr) {
        services.destruction->ApplyDamage(entity, damage, {}, kDown);
    }
}

// Here x, y and z are the point of the hit, in contrast to Destructible_Destroy.
void Destructible_ApplyDamageAt(uint64_t entity, float damage, float x, float y, float z)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.destruction != nullptr) {
        services.destruction->ApplyDamage(entity, damage, {x, y, z}, kDown);
    }
}

} // namespace

void RegisterGameplayBindings(asIScriptEngine* engine)
{
    // Strings are declared as const string &in to match the const std::string& parameters, and
    // entity ids as uint64; a change to a function's signature has to be repeated in its row.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("void Quest_Start(const string &in)", Quest_Start),
        ORVEK_SCRIPT_ROW("void Quest_CompleteObjective(const string &in, int)", Quest_CompleteObjective),
        ORVEK_SCRIPT_ROW("void Quest_Fail(const string &in)", Quest_Fail),
        ORVEK_SCRIPT_ROW("bool Quest_IsActive(const string &in)", Quest_IsActive),
        ORVEK_SCRIPT_ROW("bool Quest_IsComplete(const string &in)", Quest_IsComplete),
        ORVEK_SCRIPT_ROW("void Cinematic_Play(uint64)", Cinematic_Play),
        ORVEK_SCRIPT_ROW("void Cinematic_Stop(uint64)", Cinematic_Stop),
        ORVEK_SCRIPT_ROW("bool Cinematic_IsPlaying()", Cinematic_IsPlaying),
        ORVEK_SCRIPT_ROW("uint64 Pool_Acquire(const string &in)", Pool_Acquire),
        ORVEK_SCRIPT_ROW("void Pool_Release(const string &in, uint64)", Pool_Release),
        ORVEK_SCRIPT_ROW("void Destructible_Destroy(uint64, float, float, float, float)", Destructible_Destroy),
        ORVEK_SCRIPT_ROW("void Destructible_ApplyDamage(uint64, float)", Destructible_ApplyDamage),
        ORVEK_SCRIPT_ROW("void Destructible_ApplyDamageAt(uint64, float, float, float, float)",
                         Destructible_ApplyDamageAt),
    };
    RegisterGlobalFunctions(engine, "Orvek::Scripting::RegisterGameplayBindings", kRows);
}

} // namespace Orvek::Scripting
