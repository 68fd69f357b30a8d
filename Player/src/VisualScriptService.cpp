/*
 * Passes the World, the script services and the start, update and shutdown calls on to the visual
 * script system. ClearGraphScriptServices reduces what the graphs can reach and has to run before
 * Shutdown to have an effect on the shutdown events. Two free functions start and stop these
 * scripts together with the behaviour trees.
 */
#include "VisualScriptService.h"

#include <utility>

#include "BehaviorTreeService.h"
#include "Scripting/ScriptServices.h"
#include "VisualScript/VisualScriptSystem.h"
#include "WorldService.h"

VisualScriptService::VisualScriptService(PlayerServices& services)
    : m_WorldService(services.Get<WorldService>()), m_System(std::make_unique<Orvek::ECS::VisualScriptSystem>())
{
}

VisualScriptService::~VisualScriptService() = default;

void VisualScriptService::BindWorld() { m_System->SetWorld(m_WorldService.World()); }

void VisualScriptService::BindServices(Orvek::Scripting::ScriptServices services)
{
    m_System->Executor().BindServices(std::move(services));
}

void VisualScriptService::Initialize() { m_System->Initialize(); }

void VisualScriptService::Update(float dt) { m_System->Update(dt); }

void VisualScriptService::ClearGraphScriptServices()
{
    // The World, the back-ends, the scripts, the network and streaming stop after the shutdown events, which still
    // reach them.
    const Orvek::Scripting::ScriptServices& bound = m_System->Executor().Services();
    // Built up from an empty value, so a member added to ScriptServices later is cleared here
    // unless it is also listed below. The copying is finished before BindServices runs, since
    // bound may refer to the very value that call replaces.
    Orvek::Scripting::ScriptServices kept;
    kept.world = bound.world;
    kept.physics = bound.physics;
    kept.scriptCalls = bound.scriptCalls;
    kept.physics2D = bound.physics2D;
    kept.network = bound.network;
    kept.networkEntities = bound.networkEntities;
    kept.rpcs = bound.rpcs;
    kept.streaming = bound.streaming;
    m_System->Executor().BindServices(std::move(kept));
}

void VisualScriptService::Shutdown() { m_System->Shutdown(); }

void StartVisualScriptsAndTrees(PlayerServices& services)
{
    services.Get<VisualScriptService>().Initialize();
    services.Get<BehaviorTreeService>().Initialize();
}

void StopVisualScriptsAndTrees(PlayerServices& services)
{
    // The same order as at the start, not the reverse: the visual scripts shut down while the
    // behaviour trees have not yet been stopped.
    services.Get<VisualScriptService>().Shutdown();
    services.Get<BehaviorTreeService>().Shutdown();
}
