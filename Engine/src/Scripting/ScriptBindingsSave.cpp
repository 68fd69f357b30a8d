#include "Scripting/ScriptBindingsSave.h"

#include <angelscript.h>

#include <cstdint>
#include <string>

#include "ECS/Components/PersistenceComponents.h"
#include "Scripting/ScriptServices.h"
#include "ECS/World.h"
#include "Gameplay/Persistence/RecordRewindSystem.h"
#include "Gameplay/Persistence/TieredSaveSystem.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptRegistration.h"

namespace Orvek::Scripting {

namespace {

using Gameplay::TieredSaveSystem;


/// Slots as scripts pass them: compared unsigned, so a negative number is refused like 20.
bool IsSlot(int32_t slot) { return static_cast<uint32_t>(slot) < TieredSaveSystem::kSlotCount; }

bool SaveGame_ToSlot(int32_t slot)
{
    ECS::World* world = ActiveScriptServices().world;
    if (ActiveScriptServices().saves == nullptr || world == nullptr || !IsSlot(slot)) {
        return false;
    }
    return ActiveScriptServices().saves->SaveToSlot(static_cast<uint32_t>(slot), world, ActiveScriptServices().saves->GetCurrentSceneName());
}

bool SaveGame_FromSlot(int32_t slot)
{
    if (ActiveScriptServices().saves == nullptr || ActiveScriptServices().world == nullptr || !IsSlot(slot)) {
        return false;
    }
    // The answer comes now; the World (and the calling script with it) is replaced once the scripts' pass is over.
    if (!ActiveScriptServices().saves->CanLoadSlot(static_cast<uint32_t>(slot))) {
        return false;
    }
    DeferUntilAfterScripts([slot] {
        if (ActiveScriptServices().saves != nullptr && ActiveScriptServices().world != nullptr) {
            ActiveScriptServices().saves->LoadFromSlot(static_cast<uint32_t>(slot), ActiveScriptServices().world);
        }
    });
    return true;
}

bool SaveGame_DeleteSlot(int32_t slot)
{
    return ActiveScriptServices().saves != nullptr && IsSlot(slot) && ActiveScriptServices().saves->DeleteSlot(static_cast<uint32_t>(slot));
}

void SaveGame_Checkpoint()
{
    if (ActiveScriptServices().saves != nullptr && ActiveScriptServices().world != nullptr) {
        ActiveScriptServices().saves->Checkpoint(ActiveScriptServices().world, ActiveScriptServices().saves->GetCurrentSceneName());
    }
}

void Meta_SetFloat(const std::string& key, float value)
{
    if (ActiveScriptServices().saves != nullptr) {
        ActiveScriptServices().saves->SetMetaFloat(key, value);
    }
}

float Meta_GetFloat(const std::string& key, float fallback)
{
    return ActiveScriptServices().saves != nullptr ? ActiveScriptServices().saves->GetMetaFloat(key, fallback) : fallback;
}

void Meta_SetInt(const std::string& key, int32_t value)
{
    if (ActiveScriptServices().saves != nullptr) {
        ActiveScriptServices().saves->SetMetaInt(key, value);
    }
}

int32_t Meta_GetInt(const std::string& key, int32_t fallback)
{
    return ActiveScriptServices().saves != nullptr ? ActiveScriptServices().saves->GetMetaInt(key, fallback) : fallback;
}

void Meta_SetBool(const std::string& key, bool value)
{
    if (ActiveScriptServices().saves != nullptr) {
        ActiveScriptServices().saves->SetMetaBool(key, value);
    }
}

bool Meta_GetBool(const std::string& key, bool fallback)
{
    return ActiveScriptServices().saves != nullptr ? ActiveScriptServices().saves->GetMetaBool(key, fallback) : fallback;
}

void Meta_SetString(const std::string& key, const std::string& value)
{
    if (ActiveScriptServices().saves != nullptr) {
        ActiveScriptServices().saves->SetMetaString(key, value);
    }
}

std::string Meta_GetString(const std::string& key, const std::string& fallback)
{
    return ActiveScriptServices().saves != nullptr ? ActiveScriptServices().saves->GetMetaString(key, fallback) : fallback;
}

void Meta_Save()
{
    if (ActiveScriptServices().saves != nullptr) {
        ActiveScriptServices().saves->SaveMeta();
    }
}

void AutoSave_Enable(bool on)
{
    if (ActiveScriptServices().saves != nullptr) {
        ActiveScriptServices().saves->SetAutoSaveEnabled(on);
    }
}

void AutoSave_SetInterval(float seconds)
{
    if (ActiveScriptServices().saves != nullptr) {
        ActiveScriptServices().saves->SetAutoSaveInterval(seconds);
    }
}

ECS::RecordRewindComponent* FindRecord(uint64_t entity)
{
    ECS::World* world = ActiveScriptServices().world;
    return world != nullptr ? world->GetComponent<ECS::RecordRewindComponent>(entity) : nullptr;
}

void Rewind_StartEntity(uint64_t entity)
{
    if (ActiveScriptServices().rewind != nullptr) {
        ActiveScriptServices().rewind->StartEntity(entity);
    }
}

void Rewind_StopEntity(uint64_t entity)
{
    if (ActiveScriptServices().rewind != nullptr) {
        ActiveScriptServices().rewind->StopEntity(entity);
    }
}

bool Rewind_IsEntityRewinding(uint64_t entity)
{
    const ECS::RecordRewindComponent* record = FindRecord(entity);
    return record != nullptr && record->isRewinding;
}

void Rewind_SetEntityChannels(uint64_t entity, uint32_t channels)
{
    if (ECS::RecordRewindComponent* record = FindRecord(entity)) {
        record->channels = channels;
    }
}

void Rewind_StartScene()
{
    if (ActiveScriptServices().rewind != nullptr) {
        ActiveScriptServices().rewind->StartScene();
    }
}

void Rewind_StopScene()
{
    if (ActiveScriptServices().rewind != nullptr) {
        ActiveScriptServices().rewind->StopScene();
    }
}

bool Rewind_IsSceneRewinding() { return ActiveScriptServices().rewind != nullptr && ActiveScriptServices().rewind->IsSceneRewinding(); }

void Rewind_SeekScene(float seconds)
{
    if (ActiveScriptServices().rewind != nullptr) {
        ActiveScriptServices().rewind->SeekScene(seconds);
    }
}

float Rewind_GetRecordedDuration() { return ActiveScriptServices().rewind != nullptr ? ActiveScriptServices().rewind->GetRecordedDuration() : 0.0f; }

float Rewind_GetCurrentTime() { return ActiveScriptServices().rewind != nullptr ? ActiveScriptServices().rewind->GetCurrentTime() : 0.0f; }

bool Rewind_IsAnyRewinding() { return ActiveScriptServices().rewind != nullptr && ActiveScriptServices().rewind->IsAnyRewinding(); }

} // namespace


void RegisterSaveBindings(asIScriptEngine* engine)
{
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("bool SaveGame_ToSlot(int)", SaveGame_ToSlot),
        ORVEK_SCRIPT_ROW("bool SaveGame_FromSlot(int)", SaveGame_FromSlot),
        ORVEK_SCRIPT_ROW("bool SaveGame_DeleteSlot(int)", SaveGame_DeleteSlot),
        ORVEK_SCRIPT_ROW("void SaveGame_Checkpoint()", SaveGame_Checkpoint),
        ORVEK_SCRIPT_ROW("void Meta_SetFloat(const string &in, float)", Meta_SetFloat),
        ORVEK_SCRIPT_ROW("float Meta_GetFloat(const string &in, float)", Meta_GetFloat),
        ORVEK_SCRIPT_ROW("void Meta_SetInt(const string &in, int)", Meta_SetInt),
        ORVEK_SCRIPT_ROW("int Meta_GetInt(const string &in, int)", Meta_GetInt),
        ORVEK_SCRIPT_ROW("void Meta_SetBool(const string &in, bool)", Meta_SetBool),
        ORVEK_SCRIPT_ROW("bool Meta_GetBool(const string &in, bool)", Meta_GetBool),
        ORVEK_SCRIPT_ROW("void Meta_SetString(const string &in, const string &in)", Meta_SetString),
        ORVEK_SCRIPT_ROW("string Meta_GetString(const string &in, const string &in)", Meta_GetString),
        ORVEK_SCRIPT_ROW("void Meta_Save()", Meta_Save),
        ORVEK_SCRIPT_ROW("void AutoSave_Enable(bool)", AutoSave_Enable),
        ORVEK_SCRIPT_ROW("void AutoSave_SetInterval(float)", AutoSave_SetInterval),
    };
    RegisterGlobalFunctions(engine, "Orvek::Scripting::RegisterSaveBindings", kRows);
}

void RegisterRewindBindings(asIScriptEngine* engine)
{
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("void Rewind_StartEntity(uint64)", Rewind_StartEntity),
        ORVEK_SCRIPT_ROW("void Rewind_StopEntity(uint64)", Rewind_StopEntity),
        ORVEK_SCRIPT_ROW("bool Rewind_IsEntityRewinding(uint64)", Rewind_IsEntityRewinding),
        ORVEK_SCRIPT_ROW("void Rewind_SetEntityChannels(uint64, uint)", Rewind_SetEntityChannels),
        ORVEK_SCRIPT_ROW("void Rewind_StartScene()", Rewind_StartScene),
        ORVEK_SCRIPT_ROW("void Rewind_StopScene()", Rewind_StopScene),
        ORVEK_SCRIPT_ROW("bool Rewind_IsSceneRewinding()", Rewind_IsSceneRewinding),
        ORVEK_SCRIPT_ROW("void Rewind_SeekScene(float)", Rewind_SeekScene),
        ORVEK_SCRIPT_ROW("float Rewind_GetRecordedDuration()", Rewind_GetRecordedDuration),
        ORVEK_SCRIPT_ROW("float Rewind_GetCurrentTime()", Rewind_GetCurrentTime),
        ORVEK_SCRIPT_ROW("bool Rewind_IsAnyRewinding()", Rewind_IsAnyRewinding),
    };
    RegisterGlobalFunctions(engine, "Orvek::Scripting::RegisterRewindBindings", kRows);
}

} // namespace Orvek::Scripting
