/*
 * Owns the dialogue system and connects it to the services it needs. BindServices hands over
 * pointers into the gameplay, accessibility and save services; after that, Update steps the system
 * on the current World and publishes its active entity in the shared player state.
 */
#include "DialogueService.h"

#include "AccessibilityAidsService.h"
#include "Dialogue/DialogueSystem.h"
#include "GameplayService.h"
#include "SaveService.h"
#include "Scripting/ScriptBindingsDialogue.h"
#include "Scripting/ScriptServices.h"
#include "WorldService.h"

DialogueService::DialogueService(PlayerServices& services)
    : m_GameplayService(services.Get<GameplayService>()),
      m_AccessibilityAidsService(services.Get<AccessibilityAidsService>()), m_SaveService(services.Get<SaveService>()),
      m_WorldService(services.Get<WorldService>()), m_State(services.State()),
      m_System(std::make_unique<Orvek::ECS::DialogueSystem>())
{
}

// Defined here because the header only forward-declares DialogueSystem, and unique_ptr needs the
// full type to delete it.
DialogueService::~DialogueService() = default;

void DialogueService::BindServices()
{
    GameplayService& gameplay = m_GameplayService;
    m_System->SetEventQueue(&gameplay.Events());
    m_System->SetSubtitles(&m_AccessibilityAidsService.Subtitles());
    m_System->SetQuests(&gameplay.Quests());
    m_System->SetCinematics(&gameplay.Cinematics());
    m_System->SetSaves(&m_SaveService.System());
}

void DialogueService::Update(float dt)
{
    m_System->Update(m_WorldService.World(), dt);
    // Copied after the step, so readers of the state see the entity this step left active.
    m_State.activeDialogueEntity = m_System->activeEntity;
}

void DialogueService::Clear() { m_System->Clear(); }

void DialogueService::AddScriptServices(Orvek::Scripting::ScriptServices& services)
{
    services.dialogue = m_System.get();
}
