/*
 * Starts the World's auto-play tweens and advances running ones, fetching the World on each call,
 * so that both do nothing without one. BindScriptEngine passes on the script host's engine
 * pointer, which is there even when the engine failed to start.
 */
#include "TweenService.h"

#include "Gameplay/TweenSystem.h"
#include "ScriptService.h"
#include "WorldService.h"

TweenService::TweenService(PlayerServices& services)
    : m_ScriptService(services.Get<ScriptService>()), m_WorldService(services.Get<WorldService>()),
      m_System(std::make_unique<Orvek::Gameplay::TweenSystem>())
{
}

TweenService::~TweenService() = default;

void TweenService::BindScriptEngine() { m_System->SetScriptEngine(m_ScriptService.Engine()); }

void TweenService::StartAutoPlayTweens()
{
    if (Orvek::ECS::World* world = m_WorldService.World()) {
        m_System->StartAutoPlayTweens(*world);
    }
}

void TweenService::Update(float dt)
{
    if (Orvek::ECS::World* world = m_WorldService.World()) {
        m_System->Update(*world, dt);
    }
}
