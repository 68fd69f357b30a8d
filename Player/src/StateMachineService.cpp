/*
 * Advances the World's state machines and gives them the script host's engine for their state
 * methods. The World is fetched on each update and not stored, so a step without one does nothing.
 */
#include "StateMachineService.h"

#include "Gameplay/StateMachineSystem.h"
#include "ScriptService.h"
#include "WorldService.h"

StateMachineService::StateMachineService(PlayerServices& services)
    : m_ScriptService(services.Get<ScriptService>()), m_WorldService(services.Get<WorldService>()),
      m_System(std::make_unique<Orvek::Gameplay::StateMachineSystem>())
{
}

// Defaulted here, where the state machine system is a complete type that unique_ptr can delete.
StateMachineService::~StateMachineService() = default;

void StateMachineService::BindScriptEngine() { m_System->SetScriptEngine(m_ScriptService.Engine()); }

void StateMachineService::Update(float dt)
{
    if (Orvek::ECS::World* world = m_WorldService.World()) {
        m_System->Update(*world, dt);
    }
}
