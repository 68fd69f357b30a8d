#include "Scripting/ScriptBindingsGameplay.h"

#include <string>

#include "ECS/Components/CoreComponents.h"
#include "ECS/World.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptRegistration.h"

namespace Orvek::Scripting {

namespace {

using Math::Vector3;

IQuestControl* sQuests = nullptr;
ICinematicControl* sCinematics = nullptr;
IPoolControl* sPools = nullptr;
IDestructibleControl* sDestruction = nullptr;

const Vector3 kDown{0.0f, -1.0f, 0.0f};

void Quest_Start(const std::string& questId)
{
    if (sQuests != nullptr && GetWorldContext() != nullptr) {
        sQuests->StartQuest(GetWorldContext(), questId);
    }
}

void Quest_CompleteObjective(const std::string& questId, int32_t index)
{
    if (sQuests != nullptr && GetWorldContext() != nullptr && index >= 0) {
        sQuests->CompleteObjective(GetWorldContext(), questId, index);
    }
}

void Quest_Fail(const std::string& questId)
{
    if (sQuests != nullptr && GetWorldContext() != nullptr) {
        sQuests->FailQuest(GetWorldContext(), questId);
    }
}

bool Quest_IsActive(const std::string& questId)
{
    return sQuests != nullptr && GetWorldContext() != nullptr && sQuests->IsQuestActive(GetWorldContext(), questId);
}

bool Quest_IsComplete(const std::string& questId)
{
    return sQuests != nullptr && GetWorldContext() != nullptr && sQuests->IsQuestComplete(GetWorldContext(), questId);
}

void Cinematic_Play(uint64_t entity)
{
    if (sCinematics != nullptr && GetWorldContext() != nullptr) {
        sCinematics->Play(GetWorldContext(), entity);
    }
}

void Cinematic_Stop(uint64_t entity)
{
    if (sCinematics != nullptr && GetWorldContext() != nullptr) {
        sCinematics->Stop(GetWorldContext(), entity);
    }
}

bool Cinematic_IsPlaying()
{
    return sCinematics != nullptr && GetWorldContext() != nullptr && sCinematics->IsPlaying(GetWorldContext());
}

uint64_t Pool_Acquire(const std::string& name) { return sPools != nullptr ? sPools->Acquire(name) : 0; }

void Pool_Release(const std::string& name, uint64_t entity)
{
    if (sPools != nullptr) {
        sPools->Release(name, entity);
    }
}

void Destructible_Destroy(uint64_t entity, float x, float y, float z, float force)
{
    if (sDestruction == nullptr) {
        return;
    }
    Vector3 impactPoint;
    if (const ECS::World* world = GetWorldContext()) {
        if (const auto* transform = world->GetComponent<ECS::TransformComponent>(entity)) {
            impactPoint = transform->position;
        }
    }
    sDestruction->Destroy(entity, impactPoint, {x, y, z}, force);
}

void Destructible_ApplyDamage(uint64_t entity, float damage)
{
    if (sDestruction != nullptr) {
        sDestruction->ApplyDamage(entity, damage, {}, kDown);
    }
}

void Destructible_ApplyDamageAt(uint64_t entity, float damage, float x, float y, float z)
{
    if (sDestruction != nullptr) {
        sDestruction->ApplyDamage(entity, damage, {x, y, z}, kDown);
    }
}

} // namespace

void SetQuestContext(IQuestControl* quests) { sQuests = quests; }
void SetCinematicContext(ICinematicControl* cinematics) { sCinematics = cinematics; }
void SetPoolContext(IPoolControl* pools) { sPools = pools; }
void SetDestructibleContext(IDestructibleControl* destruction) { sDestruction = destruction; }

void RegisterGameplayBindings(asIScriptEngine* engine)
{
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
