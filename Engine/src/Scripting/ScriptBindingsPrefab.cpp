/*
 * Lets scripts create prefab instances, recognise them and unpack them. Both creation functions
 * fill in their transform and go through one helper, which checks the World, the path and the
 * creation cap before it loads and instantiates. Failures reach the script as entity id 0, or as
 * false or no action in the other functions.
 */
#include "Scripting/ScriptBindingsPrefab.h"

#include <angelscript.h>

#include <exception>
#include <string>

#include "Assets/PrefabManager.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptBindingsScene.h"
#include "Scripting/ScriptRegistration.h"
#include "Scripting/ScriptServices.h"

namespace Orvek::Scripting {

namespace {

// The function argument is the script-side name, used in the checks and in the error text so that
// a message points at the call the script made.
uint64_t InstantiateFor(const char* function, const std::string& path, const Math::Vector3& position,
                        const Math::Vector3& rotation, const Math::Vector3& scale)
{
    ECS::World* world = ActiveScriptServices().world;
    // A refused path is not a creation: the cap counts only calls that get as far as loading.
    if (world == nullptr || !ValidateScriptAssetPath(path, function) || !CheckEntityCreationCap(function)) {
        // The order of the three tests matters: || stops at the first failure, so the cap check is
        // reached only with a World and an accepted path. A prefab that then fails to load has
        // already passed through the cap check.
        return 0;
    }
    Assets::PrefabManager& prefabs = Assets::PrefabManager::Instance();
    const auto prefab = prefabs.LoadPrefab(path);
    if (prefab == nullptr) {
        return 0;
    }
    // A handler that throws must not unwind through the script engine.
    try {
        return prefabs.Instantiate(*world, *prefab, position, rotation, scale);
    } catch (const std::exception& error) {
        ORVEK_LOG_ERROR(ASSETS, "%s: instantiating '%s' failed: %s", function, path.c_str(), error.what());
        return 0;
    }
}

uint64_t PrefabInstantiate(const std::string& path, float x, float y, float z)
{
    // The short form places the prefab with zero rotation and unit scale.
    return InstantiateFor("Prefab_Instantiate", path, {x, y, z}, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
}

uint64_t PrefabInstantiateEx(const std::string& path, float x, float y, float z, float rx, float ry, float rz, float sx,
                             float sy, float sz)
{
    return InstantiateFor("Prefab_InstantiateEx", path, {x, y, z}, {rx, ry, rz}, {sx, sy, sz});
}

bool PrefabIsPrefabInstance(uint64_t entity)
{
    ECS::World* world = ActiveScriptServices().world;
    return world != nullptr && world->HasComponent<Assets::PrefabInstanceComponent>(entity);
}

void PrefabUnpack(uint64_t entity)
{
    // Without a World the call does nothing, and the script gets no sign of it.
    if (ECS::World* world = ActiveScriptServices().world) {
        Assets::PrefabManager::Instance().UnpackInstance(*world, entity);
    }
}

} // namespace

void RegisterPrefabBindings(asIScriptEngine* engine)
{
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("uint64 Prefab_Instantiate(const string &in, float, float, float)", PrefabInstantiate),
        ORVEK_SCRIPT_ROW("uint64 Prefab_InstantiateEx(const string &in, float, float, float, float, float, float, "
                         "float, float, float)",
                         PrefabInstantiateEx),
        ORVEK_SCRIPT_ROW("bool Prefab_IsPrefabInstance(uint64)", PrefabIsPrefabInstance),
        ORVEK_SCRIPT_ROW("void Prefab_Unpack(uint64)", PrefabUnpack),
    };
    RegisterGlobalFunctions(engine, "Orvek::Scripting::RegisterPrefabBindings", kRows);
}

} // namespace Orvek::Scripting
