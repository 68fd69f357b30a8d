/*
 * Ties the destruction system to the World and forwards updates, clearing and world replacement to
 * it. Scripts get a plain pointer to the system, which this service owns, so they must not use it
 * after the service is gone.
 */
#include "DestructionService.h"

#include "Scripting/ScriptBindingsGameplay.h"
#include "Scripting/ScriptServices.h"
#include "Simulation/DestructionSystem.h"
#include "WorldService.h"

DestructionService::DestructionService(PlayerServices& services)
    : m_WorldService(services.Get<WorldService>()),
      m_Destruction(std::make_unique<Orvek::Simulation::DestructionSystem>())
{
}

DestructionService::~DestructionService() = default;

void DestructionService::Start() { m_Destruction->Initialize(m_WorldService.World()); }

void DestructionService::Update(float dt) { m_Destruction->Update(dt); }

void DestructionService::Clear() { m_Destruction->Clear(); }

void DestructionService::OnWorldReplaced() { m_Destruction->OnWorldReplaced(); }

void DestructionService::AddScriptServices(Orvek::Scripting::ScriptServices& services)
{
    services.destruction = m_Destruction.get();
}
