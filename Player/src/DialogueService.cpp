#include "DialogueService.h"

#include "AccessibilityAidsService.h"
#include "Dialogue/DialogueSystem.h"
#include "GameplayService.h"
#include "SaveService.h"
#include "Scripting/ScriptBindingsDialogue.h"
#include "WorldService.h"

DialogueService::DialogueService(PlayerServices& services)
    : m_Services(services), m_System(std::make_unique<Orvek::ECS::DialogueSystem>())
{
}

DialogueService::~DialogueService() = default;

void DialogueService::BindDialogueContext() { Orvek::Scripting::SetDialogueContext(m_System.get()); }

void DialogueService::ClearDialogueContext() { Orvek::Scripting::SetDialogueContext(nullptr); }

void DialogueService::BindServices()
{
    GameplayService& gameplay = m_Services.Get<GameplayService>();
    m_System->SetEventQueue(&gameplay.Events());
    m_System->SetSubtitles(&m_Services.Get<AccessibilityAidsService>().Subtitles());
    m_System->SetQuests(&gameplay.Quests());
    m_System->SetCinematics(&gameplay.Cinematics());
    m_System->SetSaves(&m_Services.Get<SaveService>().System());
}

void DialogueService::Update(float dt)
{
    m_System->Update(m_Services.Get<WorldService>().World(), dt);
    m_Services.State().activeDialogueEntity = m_System->activeEntity;
}

void DialogueService::Clear() { m_System->Clear(); }
