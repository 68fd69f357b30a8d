/*
 * Lets scripts save, load and delete slots, keep named meta values, steer autosaving and rewind
 * entities or the whole scene. Functions look up the active ScriptServices on each call and
 * forward to its save or rewind control; without that control, actions do nothing and queries give
 * false, 0 or the caller's fallback. Loading alone takes two steps, a check during the call and
 * the load itself after the scripts' pass. The rewinding flag and channels of a single entity are
 * the other special case: they are reached directly in its component in the World, not through the
 * rewind control.
 */
#include "Scripting/ScriptBindingsSave.h"

#include <angelscript.h>

#include <cstdint>
#include <string>

#include "ECS/Components/PersistenceComponents.h"
#include "ECS/World.h"
#include "Gameplay/Persistence/RewindControl.h"
#include "Gameplay/Persistence/SaveControl.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptEngine.h"
#include "Scripting/ScriptRegistration.h"
#include "Scripting/ScriptServices.h"

namespace Orvek::Scripting {

namespace {

using Gameplay::ISaveControl;

/// Slots as scripts pass them: compared unsigned, so a negative number is refused like 20.
bool IsSlot(int32_t slot) { return static_cast<uint32_t>(slot) < ISaveControl::kSlotCount; }

// False covers a missing service, a bad slot and a save that SaveToSlot reports as failed, so the
// script can't tell them apart. The scene name comes from the save control itself; a script
// supplies only the number.
bool SaveGame_ToSlot(int32_t slot)
{
    const ScriptServices& services = ActiveScriptServices();
    ECS::World* world = services.world;
    // IsSlot must pass before the cast below: -1 would turn into 4294967295, which the unsigned
    // comparison in IsSlot rejects.
    if (services.saves == nullptr || world == nullptr || !IsSlot(slot)) {
        return false;
    }
    return services.saves->SaveToSlot(static_cast<uint32_t>(slot), world, services.saves->GetCurrentSceneName());
}

// True means that the slot can be loaded and the load is queued, not that it has happened. The
// script goes on running in the old World until its pass ends.
bool SaveGame_FromSlot(int32_t slot)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.saves == nullptr || services.world == nullptr || !IsSlot(slot)) {
        return false;
    }
    // The answer comes now; the World (and the calling script with it) is replaced once the scripts' pass is over.
    if (!services.saves->CanLoadSlot(static_cast<uint32_t>(slot))) {
        return false;
    }
    // Both are looked up again on the host when the load runs: the player may have let them go meanwhile.
    DeferUntilAfterScripts([host = ScriptEngine::Active(), slot] {
        // The callback holds only the host pointer and the slot number, not the services reference
        // or the World from the call. It asks the engine that took the request, whichever one is
        // active by then, and that engine must still exist when the callback runs.
        const ScriptServices& now = host->Services();
        if (now.saves != nullptr && now.world != nullptr) {
            // The script has already had its answer, so nothing that goes wrong here can reach it.
            // If either service is gone, the queued load is dropped silently.
            now.saves->LoadFromSlot(static_cast<uint32_t>(slot), now.world);
        }
    });
    return true;
}

bool SaveGame_DeleteSlot(int32_t slot)
{
    const ScriptServices& services = ActiveScriptServices();
    // No World is needed to delete, unlike saving and loading. The order of the && terms keeps
    // DeleteSlot from being called on a null control or with a number out of range.
    return services.saves != nullptr && IsSlot(slot) && services.saves->DeleteSlot(static_cast<uint32_t>(slot));
}

// Takes no slot and returns nothing: where the checkpoint goes is left to the save control, and a
// script gets no sign when the call is skipped for want of a service.
void SaveGame_Checkpoint()
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.saves != nullptr && services.world != nullptr) {
        services.saves->Checkpoint(services.world, services.saves->GetCurrentSceneName());
    }
}

// Only sets the value in the save control. Meta_Save is a separate call, so a script can set
// several values and then save once.
void Meta_SetFloat(const std::string& key, float value)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.saves != nullptr) {
        services.saves->SetMetaFloat(key, value);
    }
}

float Meta_GetFloat(const std::string& key, float fallback)
{
    const ScriptServices& services = ActiveScriptServices();
    // The fallback has two uses: it is the answer when there is no save control, and it is also
    // passed on to GetMetaFloat. The other Meta getters do the same.
    return services.saves != nullptr ? services.saves->GetMetaFloat(key, fallback) : fallback;
}

// int32_t matches AngelScript's int, which is 32 bits wide; a wider type here would no longer fit
// the declaration in the table.
void Meta_SetInt(const std::string& key, int32_t value)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.saves != nullptr) {
        services.saves->SetMetaInt(key, value);
    }
}

int32_t Meta_GetInt(const std::string& key, int32_t fallback)
{
    const ScriptServices& services = ActiveScriptServices();
    return services.saves != nullptr ? services.saves->GetMetaInt(key, fallback) : fallback;
}

void Meta_SetBool(const std::string& key, bool value)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.saves != nullptr) {
        services.saves->SetMetaBool(key, value);
    }
}

bool Meta_GetBool(const std::string& key, bool fallback)
{
    const ScriptServices& services = ActiveScriptServices();
    // A script that must notice a missing control can ask twice: if fallbacks of true and false
    // each come back unchanged, no stored value was used.
    return services.saves != nullptr ? services.saves->GetMetaBool(key, fallback) : fallback;
}

void Meta_SetString(const std::string& key, const std::string& value)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.saves != nullptr) {
        services.saves->SetMetaString(key, value);
    }
}

// Returns by value, so the script gets its own string and never a reference into the save control
// or to the fallback argument.
std::string Meta_GetString(const std::string& key, const std::string& fallback)
{
    const ScriptServices& services = ActiveScriptServices();
    return services.saves != nullptr ? services.saves->GetMetaString(key, fallback) : fallback;
}

// Covers the meta values only; slots are written by SaveGame_ToSlot and SaveGame_Checkpoint.
void Meta_Save()
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.saves != nullptr) {
        services.saves->SaveMeta();
    }
}

void AutoSave_Enable(bool on)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.saves != nullptr) {
        services.saves->SetAutoSaveEnabled(on);
    }
}

void AutoSave_SetInterval(float seconds)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.saves != nullptr) {
        services.saves->SetAutoSaveInterval(seconds);
    }
}

ECS::RecordRewindComponent* FindRecord(uint64_t entity)
{
    ECS::World* world = ActiveScriptServices().world;
    // Null means no World or a null from GetComponent; the two callers treat both alike. Neither
    // keeps the pointer beyond its own call.
    return world != nullptr ? world->GetComponent<ECS::RecordRewindComponent>(entity) : nullptr;
}

// Starting and stopping go through the rewind control and don't touch the component here, so the
// flag read by Rewind_IsEntityRewinding changes only when other code sets it.
void Rewind_StartEntity(uint64_t entity)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.rewind != nullptr) {
        services.rewind->StartEntity(entity);
    }
}

void Rewind_StopEntity(uint64_t entity)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.rewind != nullptr) {
        services.rewind->StopEntity(entity);
    }
}

bool Rewind_IsEntityRewinding(uint64_t entity)
{
    const ECS::RecordRewindComponent* record = FindRecord(entity);
    // Read from the entity's own record, so this works even without a rewind control. An entity
    // with no record counts as not rewinding.
    return record != nullptr && record->isRewinding;
}

void Rewind_SetEntityChannels(uint64_t entity, uint32_t channels)
{
    if (ECS::RecordRewindComponent* record = FindRecord(entity)) {
        // Replaces the whole word and doesn't add to it: setting 1 and then 2 leaves 2, not 3. To
        // keep earlier channels a script must pass them again.
        record->channels = channels;
    }
}

void Rewind_StartScene()
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.rewind != nullptr) {
        services.rewind->StartScene();
    }
}

void Rewind_StopScene()
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.rewind != nullptr) {
        services.rewind->StopScene();
    }
}

bool Rewind_IsSceneRewinding()
{
    const ScriptServices& services = ActiveScriptServices();
    return services.rewind != nullptr && services.rewind->IsSceneRewinding();
}

// The position is handed on as given, and nothing comes back. A script can read
// Rewind_GetCurrentTime afterwards to learn where the control stands.
void Rewind_SeekScene(float seconds)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.rewind != nullptr) {
        services.rewind->SeekScene(seconds);
    }
}

float Rewind_GetRecordedDuration()
{
    const ScriptServices& services = ActiveScriptServices();
    // 0 is also the answer without a rewind control, so it doesn't prove that recording is running
    // but still empty.
    return services.rewind != nullptr ? services.rewind->GetRecordedDuration() : 0.0f;
}

float Rewind_GetCurrentTime()
{
    const ScriptServices& services = ActiveScriptServices();
    return services.rewind != nullptr ? services.rewind->GetCurrentTime() : 0.0f;
}

// Asks the control, not the entities' records, so it can differ from Rewind_IsEntityRewinding when
// no control is set: this then gives false whatever the records say.
bool Rewind_IsAnyRewinding()
{
    const ScriptServices& services = ActiveScriptServices();
    return services.rewind != nullptr && services.rewind->IsAnyRewinding();
}

} // namespace

// Many rows use string, so the script string type must be registered first, or AngelScript can't
// parse those declarations.
void RegisterSaveBindings(asIScriptEngine* engine)
{
    // The quoted names are what scripts call, so changing one breaks existing scripts, while the
    // C++ function can be renamed freely. Parameters must agree in order and width with the
    // function: int with int32_t, const string &in with const std::string&.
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

// These rows use only built-in script types, so unlike the save rows they don't depend on string
// being registered.
void RegisterRewindBindings(asIScriptEngine* engine)
{
    // Entities cross as uint64 and channels as uint, matching uint64_t and uint32_t. A narrower
    // entity parameter would cut off the upper half of the handle.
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
