#pragma once

#include <memory>

#include "PlayerServices.h"

namespace Orvek::Scripting {
struct ScriptServices;
}

class ContentService;

namespace Orvek::ECS {
class World;
}
namespace Orvek::Scripting {
class ScriptCalls;
class ScriptEngine;
class CoroutineScheduler;
class ScriptEventBus;
class ScriptSystem;
} // namespace Orvek::Scripting

/// The script host: engine with every binding, the per-entity script system, coroutines and the event bus.
/// A script engine that fails to start leaves every script idle; the rest of the game runs.
class ScriptService final : public PlayerService {
public:
    explicit ScriptService(PlayerServices& services);
    ~ScriptService() override;
    /// What scripts reach of this service, into the value the script host is handed.
    void AddScriptServices(Orvek::Scripting::ScriptServices& services);

    /// The engine with all bindings and the folder "scripts", the script system on the World; a failure is
    /// logged and start-up goes on.
    void Start(Orvek::ECS::World* world);
    /// Every script's start, when the engine started.
    void InitializeScripts();
    /// Fixed steps, updates, coroutines and late updates, then the scene loads and destruction they asked for.
    void Update(float dt);
    /// Every script gets its disable and destroy calls while its engine still lives.
    void ShutdownScripts();
    /// After an exception: no script code runs any more, the objects go without their calls.
    void ReleaseScripts();
    void ShutdownEngine();

    /// The script host, whether or not it started: tween completions call it.
    Orvek::Scripting::ScriptEngine* Engine() const { return m_Engine.get(); }

private:
    ContentService& m_ContentService;
    // The engine comes first so it outlives everything holding script objects: the scheduler, the event bus
    // and the script system.
    std::unique_ptr<Orvek::Scripting::ScriptEngine> m_Engine;
    std::unique_ptr<Orvek::Scripting::ScriptCalls> m_Calls;
    std::unique_ptr<Orvek::Scripting::CoroutineScheduler> m_Coroutines;
    std::unique_ptr<Orvek::Scripting::ScriptEventBus> m_EventBus;
    std::unique_ptr<Orvek::Scripting::ScriptSystem> m_System;
};
