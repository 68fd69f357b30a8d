#include "TweenService.h"

#include "Gameplay/TweenSystem.h"
#include "ScriptService.h"
#include "WorldService.h"

TweenService::TweenService(PlayerServices& services)
    : m_Services(services), m_System(std::make_unique<Orvek::Gameplay::TweenSystem>())
{
}

TweenService::~TweenService() = default;

void TweenService::BindScriptEngine() { m_System->SetScriptEngine(m_Services.Get<ScriptService>().Engine()); }

void TweenService::StartAutoPlayTweens()
{
    if (Orvek::ECS::World* world = m_Services.Get<WorldService>().World()) {
        m_System->StartAutoPlayTweens(*world);
    }
}

void TweenService::Update(float dt)
{
    if (Orvek::ECS::World* world = m_Services.Get<WorldService>().World()) {
        m_System->Update(*world, dt);
    }
}
