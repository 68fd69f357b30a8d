#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "ECS/Entity.h"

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

/// Seconds of one fixed step (60 per second).
inline constexpr float kFixedStep = 1.0f / 60.0f;

/// Gives every ScriptComponent's scripts their life: creation, OnCreate/OnEnable, OnStart, fixed steps, updates,
/// coroutines, late updates, and OnDisable/OnDestroy at shutdown. Main thread only.
///
/// Instances are addressed by entity and index and looked up again after every call into script code, so a
/// script that removes or replaces script components (a scene load, a destroyed entity) never leaves a pass
/// holding a freed instance; each call holds its own reference to the object it runs.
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

    /// Compiles, creates and starts the entity's instance at that index (OnCreate, then OnEnable).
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
    /// Call on an instance already looked up; outRan tells whether script code may have run.
    bool Invoke(ECS::Entity entity, std::size_t index, ECS::ScriptInstance& instance, LifecycleMethod method,
                const char* logName, std::optional<float> argument, bool& outRan);
    /// Visits every instance of the entities of this pass with (entity, index, instance); the visit returns
    /// true when it ran script code, after which the instance list is looked up again.
    template <typename Visit>
    void ForEachInstance(Visit&& visit);
    void RunOnRunning(LifecycleMethod method, const char* logName, float value);

    ECS::World* m_World = nullptr;
    ScriptEngine* m_Engine = nullptr;
    CoroutineScheduler* m_Coroutines = nullptr;
    bool m_Enabled = false;
    std::vector<ECS::Entity> m_Entities;
    float m_FixedAccumulator = 0.0f;
};

} // namespace Orvek::Scripting
