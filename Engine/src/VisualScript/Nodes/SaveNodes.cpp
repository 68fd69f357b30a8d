/*
 * Adds the visual script nodes for save slots, checkpoints, permanent meta values, object pools
 * and the key-value data and tags of a SaveDataComponent. Slot, checkpoint and meta nodes go
 * through the saves service, pool nodes through the pools service, and the SaveData nodes work
 * directly on the entity's component. Saving happens while the node runs, but loading is only
 * checked there and then queued, because it replaces the World the graph is running in. Nodes that
 * can fail visibly choose between two exec outputs by index; the others do nothing, or return a
 * fallback, when a service, key or component is missing.
 */
#include <string>

#include "ECS/Components/PersistenceComponents.h"
#include "Gameplay/Persistence/SaveControl.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptBindingsGameplay.h"
#include "Scripting/ScriptServices.h"
#include "VisualScript/NodeRegistry.h"
#include "VisualScript/Nodes/BuiltinNodeFamilies.h"
#include "VisualScript/Nodes/NodeTargets.h"

namespace Orvek::VisualScript {

namespace {

using Inputs = std::vector<Value>;
using Outputs = std::vector<Value>;
using ECS::SaveDataComponent;
using Gameplay::ISaveControl;

constexpr NodeLook kSlot{NodeCategory::Gameplay, {0.2f, 0.7f, 0.4f}};
constexpr NodeLook kDeleteSlot{NodeCategory::Gameplay, {0.7f, 0.3f, 0.3f}};
constexpr NodeLook kMeta{NodeCategory::Gameplay, {0.5f, 0.3f, 0.7f}};
constexpr NodeLook kPool{NodeCategory::Gameplay, {0.2f, 0.7f, 0.4f}};
// These are positions among a node's exec outputs, so they hold only while "Success" is declared
// before "Failed". Pool Acquire uses them too; swapping the pins in a node would swap its
// branches.
constexpr int32_t kSaveSuccess = 0;
constexpr int32_t kSaveFailed = 1;

/// The slot input as the save system's unsigned number: -1 becomes 4294967295, which it refuses.
uint32_t SlotInput(const Inputs& in) { return static_cast<uint32_t>(InputOr<int32_t>(in, 0, 0)); }

// Returns the first entry with this exact name, or null, which keeps a missing key apart from a
// key stored with an empty value. The pointer leads into customData, so it must be used before
// that list changes.
const std::string* FindData(const SaveDataComponent& data, const std::string& key)
{
    for (const auto& [name, value] : data.customData) {
        if (name == key) {
            return &value;
        }
    }
    return nullptr;
}

/// Loading replaces the World that the running flow, its executor and every later node still use, so the
/// load itself waits for the scripts' next safe point; the answer now says whether the slot can be loaded.
/// The services are the executor's bound value, read again when the load runs.
bool QueueSlotLoad(const Scripting::ScriptServices* services, ISaveControl& saves, uint32_t slot)
{
    // The range test comes first, so CanLoadSlot is never asked about a number outside the table.
    // A slot input of -1 arrives as 4294967295 and stops here.
    if (slot >= ISaveControl::kSlotCount || !saves.CanLoadSlot(slot)) {
        return false;
    }
    // Only the services pointer and the slot number are captured, both by value. The saves
    // reference is left out on purpose, since it may no longer be the bound one when the load
    // runs.
    Scripting::DeferUntilAfterScripts([services, slot] {
        // Both are looked up again: the player may have shut down or replaced the World meanwhile.
        ISaveControl* current = services != nullptr ? services->saves : nullptr;
        ECS::World* world = services != nullptr ? services->world : nullptr;
        // If either one is gone by now, the load is dropped without a message; the node that asked
        // for it has already moved on.
        if (current != nullptr && world != nullptr) {
            current->LoadFromSlot(slot, world);
        }
    });
    // True means queued, not loaded: the old World stays in place until the deferred call runs.
    return true;
}

} // namespace

void RegisterSaveNodes(NodeRegistry& registry)
{
    NodeBuilder("Gameplay_SaveToSlot", "Save To Slot", "Save current game state to a numbered slot (0-19)")
        .Look(kSlot)
        .Inputs({MakeExecInputPin(""), MakeIntPin("Slot", In, 0)})
        .Outputs({MakeExecOutputPin("Success"), MakeExecOutputPin("Failed")})
        .Keywords({"save", "slot", "persist", "game"})
        .Execute(registry, [](ExecutionContext& context, const Inputs& in, Outputs&) {
            // The save runs at once, as it only needs the current World and does not replace it.
            // An input that is not an Int reads as slot 0.
            ISaveControl* saves = context.Services().saves;
            // The tests short-circuit from left to right, so saves is known to be non-null before
            // it is used for both the save and the scene name. A missing service, a missing World
            // and a refused save all end in "Failed".
            const bool saved = saves != nullptr && context.world != nullptr &&
                               saves->SaveToSlot(SlotInput(in), context.world, saves->GetCurrentSceneName());
            context.nextExecIndex = saved ? kSaveSuccess : kSaveFailed;
        });
    NodeBuilder("Gameplay_LoadFromSlot", "Load From Slot", "Load game state from a numbered save slot")
        .Look(kSlot)
        .Inputs({MakeExecInputPin(""), MakeIntPin("Slot", In, 0)})
        .Outputs({MakeExecOutputPin("Success"), MakeExecOutputPin("Failed")})
        .Keywords({"load", "slot", "restore", "game"})
        .Execute(registry, [](ExecutionContext& context, const Inputs& in, Outputs&) {
            // This pointer serves only the immediate check. The services pointer is passed along
            // as well, so that the deferred load can look everything up afresh.
            ISaveControl* saves = context.Services().saves;
            const bool queued =
                saves != nullptr && context.world != nullptr && QueueSlotLoad(context.services, *saves, SlotInput(in));
            // "Success" fires before the load has happened, so nodes linked to it still run
            // against the old World. A later failure inside LoadFromSlot does not reach the
            // "Failed" output.
            context.nextExecIndex = queued ? kSaveSuccess : kSaveFailed;
        });
    NodeBuilder("Gameplay_DeleteSlot", "Delete Save Slot", "Delete save data in the specified slot")
        .Look(kDeleteSlot)
        .Inputs({MakeExecInputPin(""), MakeIntPin("Slot", In, 0)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"delete", "slot", "erase", "save"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs& in, Outputs&) {
                     // Deleting needs no World, so only the service is checked. The node has a
                     // single exec output, and the graph does not learn whether the slot held
                     // anything.
                     if (ISaveControl* saves = context.Services().saves) {
                         saves->DeleteSlot(SlotInput(in));
                     }
                 }));
    NodeBuilder("Gameplay_Checkpoint", "Checkpoint", "Save a checkpoint to rotating auto-save slots")
        .Look(kSlot)
        .Inputs({MakeExecInputPin("")})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"checkpoint", "autosave", "save"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs&, Outputs&) {
                     // No slot is passed; the save system picks it. The World is checked as well
                     // as the service, because a checkpoint saves its state just as Save To Slot
                     // does.
                     if (ISaveControl* saves = context.Services().saves; saves && context.world) {
                         saves->Checkpoint(context.world, saves->GetCurrentSceneName());
                     }
                 }));

    NodeBuilder("Meta_SetFloat", "Set Meta Float", "Set a permanent meta-progression float value")
        .Look(kMeta)
        .Inputs({MakeExecInputPin(""), MakeStringPin("Key", In, ""), MakeFloatPin("Value", In, 0.0f)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"meta", "progression", "set", "float", "permanent"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs& in, Outputs&) {
                     const std::string key = InputOr<std::string>(in, 0, "");
                     if (ISaveControl* saves = context.Services().saves; saves && !key.empty()) {
                         saves->SetMetaFloat(key, InputOr(in, 1, 0.0f));
                         // Comes after SetMetaFloat so that the new value is part of what is
                         // saved. It runs on each set, so a graph that sets ten values calls it
                         // ten times.
                         saves->SaveMeta();
                     }
                 }));
    NodeBuilder("Meta_GetFloat", "Get Meta Float", "Get a permanent meta-progression float value")
        .Look(kMeta)
        .Flags(FlagBits(NodeFlag::Pure))
        .Inputs({MakeStringPin("Key", In, ""), MakeFloatPin("Fallback", In, 0.0f)})
        .Outputs({MakeFloatPin("Value", Out, 0.0f)})
        .Keywords({"meta", "progression", "get", "float", "permanent"})
        .Evaluate(registry, [](const ExecutionContext& context, const Inputs& in) {
            const std::string key = InputOr<std::string>(in, 0, "");
            const float fallback = InputOr(in, 1, 0.0f);
            const ISaveControl* saves = context.Services().saves;
            // Without a service or a key the fallback is returned directly. Otherwise it is handed
            // to GetMetaFloat along with the key.
            return FloatResult(saves != nullptr && !key.empty() ? saves->GetMetaFloat(key, fallback) : fallback);
        });

    NodeBuilder("Pool_Acquire", "Pool Acquire", "Acquire an entity from an object pool")
        .Look(kPool)
        .Inputs({MakeExecInputPin(""), MakeStringPin("Pool ID", In, "")})
        .Outputs({MakeExecOutputPin("Success"), MakeExecOutputPin("Failed"), MakeEntityPin("Entity", Out)})
        .Keywords({"pool", "acquire", "get", "spawn", "object"})
        .Execute(registry, [](ExecutionContext& context, const Inputs& in, Outputs& outputs) {
            const std::string id = InputOr<std::string>(in, 0, "");
            Scripting::IPoolControl* pools = context.Services().pools;
            // A missing service, an empty ID and a pool that returns no entity all end up as
            // kNullEntity, so one comparison below decides the branch.
            const ECS::Entity entity = pools != nullptr && !id.empty() ? pools->Acquire(id) : ECS::kNullEntity;
            // Written on failure too, so "Entity" then holds the null entity. The list has one
            // value although the node declares three outputs, because exec pins carry no data.
            outputs = {EntityResult(entity)};
            context.nextExecIndex = entity != ECS::kNullEntity ? kSaveSuccess : kSaveFailed;
        });
    // Only an entity the input holds: releasing the graph's own entity by default would hand it out again.
    NodeBuilder("Pool_Release", "Pool Release", "Release an entity back to an object pool")
        .Look(kPool)
        .Inputs({MakeExecInputPin(""), MakeStringPin("Pool ID", In, ""), MakeEntityPin("Entity", In)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"pool", "release", "return", "recycle", "object"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs& in, Outputs&) {
                     const std::string id = InputOr<std::string>(in, 0, "");
                     const ECS::Entity entity = EntityInput(in, 1);
                     Scripting::IPoolControl* pools = context.Services().pools;
                     // The pool ID must be given by the graph; nothing here works out which pool
                     // the entity came from.
                     if (pools != nullptr && !id.empty() && entity != ECS::kNullEntity) {
                         pools->Release(id, entity);
                     }
                 }));

    NodeBuilder("SaveData_Set", "Save Data Set", "Set a key-value pair on an entity's SaveDataComponent")
        .Look(kMeta)
        .Inputs({MakeExecInputPin(""), MakeEntityPin("Entity", In), MakeStringPin("Key", In, ""),
                 MakeStringPin("Value", In, "")})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"save", "data", "set", "key", "value", "persist"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs& in, Outputs&) {
                     const std::string key = InputOr<std::string>(in, 1, "");
                     // SelfOr lets an unset "Entity" mean the graph's own entity, unlike Pool
                     // Release above, where that default would do harm.
                     SaveDataComponent* data = ComponentOf<SaveDataComponent>(context, SelfOr(context, in, 0));
                     // The component is not added when it is missing, so setting data on an entity
                     // without one has no effect. Empty keys are never stored by this node.
                     if (data == nullptr || key.empty()) {
                         return;
                     }
                     std::string value = InputOr<std::string>(in, 2, "");
                     // Replaces in place so that a key keeps a single entry: setting "hp" to "5"
                     // and then to "7" leaves one "hp" holding "7". It takes the first match, the
                     // same one FindData returns.
                     for (auto& [name, stored] : data->customData) {
                         if (name == key) {
                             stored = std::move(value);
                             // Leaving here matters twice: the value has been moved away, and
                             // falling through would append a second entry for the same key.
                             return;
                         }
                     }
                     data->customData.emplace_back(key, std::move(value));
                 }));
    NodeBuilder("SaveData_Get", "Save Data Get", "Get a value by key from an entity's SaveDataComponent")
        .Look(kMeta)
        .Flags(FlagBits(NodeFlag::Pure))
        .Inputs({MakeEntityPin("Entity", In), MakeStringPin("Key", In, ""), MakeStringPin("Default", In, "")})
        .Outputs({MakeStringPin("Value", Out, "")})
        .Keywords({"save", "data", "get", "key", "value", "read"})
        .Evaluate(registry, [](const ExecutionContext& context, const Inputs& in) {
            const SaveDataComponent* data = ComponentOf<SaveDataComponent>(context, SelfOr(context, in, 0));
            const std::string* found = data != nullptr ? FindData(*data, InputOr<std::string>(in, 1, "")) : nullptr;
            // A stored empty string counts as found and is returned as it is; "Default" is used
            // only for a missing key or component. The result is a copy, so it does not depend on
            // customData afterwards.
            return Value(found != nullptr ? *found : InputOr<std::string>(in, 2, ""));
        });
    NodeBuilder("SaveData_HasTag", "Save Data Has Tag", "Check if an entity's SaveDataComponent has a specific tag")
        .Look(kMeta)
        .Flags(FlagBits(NodeFlag::Pure))
        .Inputs({MakeEntityPin("Entity", In), MakeStringPin("Tag", In, "")})
        .Outputs({MakeBoolPin("Has Tag", Out, false)})
        .Keywords({"save", "data", "tag", "has", "check"})
        .Evaluate(registry, [](const ExecutionContext& context, const Inputs& in) {
            const SaveDataComponent* data = ComponentOf<SaveDataComponent>(context, SelfOr(context, in, 0));
            // No component gives the same answer as a component without the tag, so a graph cannot
            // tell the two apart here.
            if (data == nullptr) {
                return Value(false);
            }
            const std::string tag = InputOr<std::string>(in, 1, "");
            for (const std::string& entry : data->tags) {
                // The whole string must match, including case: "Boss" does not match an entry
                // "boss".
                if (entry == tag) {
                    return Value(true);
                }
            }
            return Value(false);
        });
}

} // namespace Orvek::VisualScript
