#pragma once

#include <memory>

#include "PlayerServices.h"

namespace Orvek::Scripting {
struct ScriptServices;
}

class GameplayService;
class AccessibilityAidsService;
class SaveService;
class WorldService;

namespace Orvek::ECS {
class DialogueSystem;
}

/// Conversations: handed to the scripts and given the game events, subtitles, quests, cinematics and saves when
/// the splash ends, stepped after record and rewind while a game is played (its active entity is what the
/// dialogue box shows), cleared at shutdown and whenever the World is replaced.
class DialogueService final : public PlayerService {
public:
    explicit DialogueService(PlayerServices& services);
    ~DialogueService() override;
    /// What scripts reach of this service, into the value the script host is handed.
    void AddScriptServices(Orvek::Scripting::ScriptServices& services);

    void BindServices();
    void Update(float dt);
    /// Drops every conversation: entity ids start again after the World is cleared.
    void Clear();

    Orvek::ECS::DialogueSystem& System() { return *m_System; }

private:
    GameplayService& m_GameplayService;
    AccessibilityAidsService& m_AccessibilityAidsService;
    SaveService& m_SaveService;
    WorldService& m_WorldService;
    PlayerState& m_State;
    std::unique_ptr<Orvek::ECS::DialogueSystem> m_System;
};
