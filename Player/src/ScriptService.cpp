#include "ScriptService.h"

#include "Build/ContentSource.h"
#include "ContentService.h"
#include "Logging/Logger.h"
#include "Scripting/CoroutineScheduler.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptBindingsPlugin.h"
#include "Scripting/ScriptBindingsScene.h"
#include "Scripting/ScriptCalls.h"
#include "Scripting/ScriptEngine.h"
#include "Scripting/ScriptEvents.h"
#include "Scripting/ScriptServices.h"
#include "Scripting/ScriptSystem.h"

ScriptService::ScriptService(PlayerServices& services)
    : m_ContentService(services.Get<ContentService>()), m_Engine(std::make_unique<Orvek::Scripting::ScriptEngine>()),
      m_Calls(std::make_unique<Orvek::Scripting::ScriptCalls>(*m_Engine)),
      m_Coroutines(std::make_unique<Orvek::Scripting::CoroutineScheduler>()),
      m_EventBus(std::make_unique<Orvek::Scripting::ScriptEventBus>()),
      m_System(std::make_unique<Orvek::Scripting::ScriptSystem>())
{
}

ScriptService::~ScriptService() = default;

void ScriptService::Start(Orvek::ECS::World* world)
{
    if (!m_Engine->Initialize()) {
        ORVEK_LOG_WARN(PLAYER, "Failed to initialize script engine");
        return;
    }
    Orvek::Scripting::RegisterAllBindings(m_Engine->GetEngine());
    m_Engine->SetScriptDirectory("scripts");
    m_Engine->SetContentReader(&m_ContentService.Source());
    m_System->SetWorld(world);
    m_System->SetEngine(m_Engine.get());
    m_System->SetCoroutines(m_Coroutines.get());
    m_EventBus->SetEngine(m_Engine.get());
    ORVEK_LOG_INFO(PLAYER, "Script engine initialized");
}

void ScriptService::InitializeScripts()
{
    // A script engine that failed at start-up leaves every script idle.
    if (m_Engine->GetEngine() != nullptr) {
        m_System->SetEnabled(true);
        m_System->InitializeAllScripts();
    }
}

void ScriptService::Update(float dt)
{
    // Scene loads and destruction the scripts asked for wait until their pass is over, so no script component
    // is replaced under a running script.
    Orvek::Scripting::AdvanceScriptTime(dt);
    m_System->Update(dt);
    m_Coroutines->ProcessEndOfFrame();
    // Before the deferred loads: a request made in the old scene must never reach the new one's entities.
    Orvek::Scripting::FlushDeferredDestroys(m_Engine->Services().world);
    Orvek::Scripting::RunDeferredScriptActions();
}

void ScriptService::ShutdownScripts()
{
    // The scripts' objects go while their engine still lives; the World's components then hold none.
    m_System->ShutdownAllScripts();
    m_System->SetEnabled(false);
    m_Coroutines->Clear();
    m_EventBus->Clear();
}

void ScriptService::ReleaseScripts()
{
    m_System->SetEnabled(false);
    m_System->SetWorld(nullptr);
    m_Coroutines->Clear();
    m_EventBus->Clear();
}

void ScriptService::ShutdownEngine()
{
    m_Engine->Shutdown();
    m_Engine->SetContentReader(nullptr);
}

void ScriptService::AddScriptServices(Orvek::Scripting::ScriptServices& services)
{
    // The player loads no plug-ins: scripts' plug-in queries always see none.
    services.coroutines = m_Coroutines.get();
    services.eventBus = m_EventBus.get();
    services.scriptCalls = m_Calls.get();
}
