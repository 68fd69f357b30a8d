#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "ECS/Entity.h"
#include "Scripting/ScriptPropertyParser.h"

class asIScriptContext;
class asIScriptObject;

namespace Orvek::ECS {
class World;
struct ScriptInstance;
} // namespace Orvek::ECS

namespace Orvek::Scripting {

class CoroutineScheduler;
class ScriptEngine;

/// Slots of ScriptInstance::lifecycleIds, in the order they are looked up.
enum class LifecycleMethod : uint8_t {
    OnCreate = 0,
    OnStart,
    OnUpdate,
    OnFixedUpdate,
    OnLateUpdate,
    OnDestroy,
    OnEnable,
    OnDisable,
    OnCollisionEnter,
    OnCollisionStay,
    OnCollisionExit,
    OnTriggerEnter,
    OnTriggerExit,
};

/// The method declaration a script class is searched for, per LifecycleMethod in its order.
std::span<const char* const> LifecycleDeclarations();

/// Seconds of one fixed step (60 per second).
inline constexpr float kFixedStep = 1.0f / 60.0f;

/// Gives every ScriptComponent's scripts their life: creation, OnCreate/OnEnable, OnStart, fixed steps, updates,
/// coroutines, late updates, and OnDisable/OnDestroy at shutdown. Main thread only.
///
/// Instances are addressed by entity and index and looked up again after every call into script code, so a
/// script that removes or replaces script components (a scene load, a destroyed entity) never leaves a pass
/// holding a freed instance; each call holds its own reference to the object it runs. A pass walks the
/// components with the World's lock held and lets it go for each call into script code; one that finds nothing
/// to call in a read of the whole storage (no instance left to start, no class with OnLateUpdate) skips the walk.
class ScriptSystem {
public:
    ScriptSystem() = default;
    ~ScriptSystem() = default;
    ScriptSystem(const ScriptSystem&) = delete;
    ScriptSystem& operator=(const ScriptSystem&) = delete;

    /// Wiring; none is owned.
    void SetWorld(ECS::World* inWorld) { m_World = inWorld; }
    void SetEngine(ScriptEngine* inEngine) { m_Engine = inEngine; }
    void SetCoroutines(CoroutineScheduler* inCoroutines) { m_Coroutines = inCoroutines; }
    /// The run flag: nothing runs while it is false.
    void SetEnabled(bool on) { m_Enabled = on; }
    bool IsEnabled() const { return m_Enabled; }

    /// Creates every instance not yet created.
    void InitializeAllScripts();
    /// The per-frame pass: hot reload, creation and OnStart, fixed steps, OnUpdate, coroutines, OnLateUpdate.
    void Update(float dt);
    /// OnDisable and OnDestroy on every live instance, then releases every object.
    void ShutdownAllScripts();

    /// Creates and starts the entity's instance at that index (OnCreate, then OnEnable), compiling its file
    /// first unless that was done since the last InitializeAllScripts or hot reload. A file that failed to compile
    /// is compiled again once it changed; until then an instance that already failed on it is left as it is.
    void InitScript(ECS::Entity entity, std::size_t index);
    /// Looks up the 13 lifecycle methods on the instance's object.
    void CacheLifecycleMethods(ECS::ScriptInstance& instance) const;
    /// Calls a lifecycle method without arguments; false when no context was had, the call threw, or the
    /// context was not prepared.
    bool CallLifecycleMethod(ECS::Entity entity, std::size_t index, LifecycleMethod method, const char* logName);
    /// The same with one float argument; only a script exception counts as a failure.
    bool CallLifecycleMethodWithFloat(ECS::Entity entity, std::size_t index, LifecycleMethod method,
                                      const char* logName, float value);
    /// OnFixedUpdate on every running instance.
    void FixedUpdate(float step);
    /// OnLateUpdate on every running instance.
    void LateUpdate(float dt);
    /// Puts the instance into the error state and logs.
    void HandleScriptError(ECS::ScriptInstance& instance, const char* logName) const;

    float GetFixedAccumulator() const { return m_FixedAccumulator; }

private:
    ECS::ScriptInstance* Resolve(ECS::Entity entity, std::size_t index, const asIScriptObject* expected) const;
    bool Call(ECS::Entity entity, std::size_t index, LifecycleMethod method, const char* logName,
              std::optional<float> argument);
    /// Call on an instance already looked up, on a context of its own.
    bool Invoke(ECS::Entity entity, std::size_t index, ECS::ScriptInstance& instance, LifecycleMethod method,
                const char* logName, std::optional<float> argument);
    /// The exception a call on that object threw becomes the error of its instance, if it is still there.
    void RecordException(ECS::Entity entity, std::size_t index, const asIScriptObject* object,
                         asIScriptContext& context, const char* logName);
    /// A pass's call of the method with that id on a running instance, on the pass's context; only a script
    /// exception changes the instance.
    void InvokeOnPass(ECS::Entity entity, std::size_t index, ECS::ScriptInstance& instance, int32_t id,
                      const char* logName, float argument);
    /// The rest of a pass's call that did not finish: an exception puts the instance into the error state, and
    /// the context is cleaned, or given back when the call was suspended.
    [[gnu::cold]] void EndUnfinishedPassCall(ECS::Entity entity, std::size_t index, const asIScriptObject* object,
                                             int result, const char* logName);
    /// Visits with (entity, index, instance) every instance of the entities of this pass that wants(instance)
    /// picks. The walk holds the World's lock; a visit runs without it, as it may run script code, and the
    /// entity's component is looked up again after it.
    template <typename Wants, typename Visit>
    void ForEachInstance(Wants&& wants, Visit&& visit);
    void RunOnRunning(LifecycleMethod method, const char* logName, float value);
    /// The context for the calls of a pass, taken at the first of them, with a fresh line budget; null when
    /// none was had.
    asIScriptContext* PassContext();
    /// Forgets the files that failed to compile and changed since, so their instances compile them again.
    void ForgetChangedFailedFiles();
    /// Unprepares the pass's context, which lets go of the object of its last call.
    void ReleasePassObject();
    /// Gives the pass's context back.
    void EndPass();

    ECS::World* m_World = nullptr;
    ScriptEngine* m_Engine = nullptr;
    CoroutineScheduler* m_Coroutines = nullptr;
    bool m_Enabled = false;
    std::vector<ECS::Entity> m_Entities;
    float m_FixedAccumulator = 0.0f;
    /// The calls of a fixed-step, update or late-update pass run one after another on one context, taken and
    /// given back once per pass and kept prepared from one call to the next (preparing the same method again
    /// skips most of the set-up). It holds the object of its last finished call, m_PassObject, until it is
    /// prepared again. A pass started inside a pass (from script code) does not use it.
    bool m_InPass = false;
    asIScriptContext* m_PassContext = nullptr;
    std::atomic<uint32_t>* m_PassLineCount = nullptr;
    const asIScriptObject* m_PassObject = nullptr;
    /// A script file compiled since the last InitializeAllScripts or hot reload.
    struct CompiledFile {
        bool built = false;                         ///< false: it did not compile, and is not tried again unless
                                                    ///< the file changes
        std::optional<int64_t> fileTime;            ///< the loose file's time when it was compiled
        std::vector<ParsedScriptProperty> declared; ///< the properties its source declares
    };
    /// By path. Many entities of one script share its module and its declared properties instead of
    /// compiling and reading the file once each.
    std::unordered_map<std::string, CompiledFile> m_CompiledFiles;
};

} // namespace Orvek::Scripting
