#include "StateMachineService.h"

#include "Gameplay/StateMachineSystem.h"
#include "ScriptService.h"
#include "WorldService.h"

StateMachineService::StateMachineService(PlayerServices& services)
    : m_Services(services), m_System(std::make_unique<Orvek::Gameplay::StateMachineSystem>())
{
}

StateMachineService::~StateMachineService() = default;

void StateMachineService::BindScriptEngine() { m_System->SetScriptEngine(m_Services.Get<ScriptService>().Engine()); }

void StateMachineService::Update(float dt)
{
    if (Orvek::ECS::World* world = m_Services.Get<WorldService>().World()) {
        m_System->Update(*world, dt);
    }
}
