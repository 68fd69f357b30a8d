#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "Dialogue/DialoguePlayer.h"
#include "ECS/Entity.h"
#include "Scripting/ScriptBindingsDialogue.h"

namespace Orvek::ECS {
class World;
struct DialogueComponent;
struct DialogueBoxComponent;
} // namespace Orvek::ECS

namespace Orvek::Gameplay {
class GameEventQueue;
class QuestStateSystem;
class CinematicCameraSystem;
class TieredSaveSystem;
} // namespace Orvek::Gameplay

namespace Orvek::GUI {
class SubtitleSystem;
struct UICanvasComponent;
} // namespace Orvek::GUI

namespace Orvek::ECS {

/// Runs the conversations of entities with a DialogueComponent: tree conversations (one DialoguePlayer per
/// entity in conversation, started on request) and plain lists of lines (started from outside). Reveals the
/// text, turns key presses into skipping, advancing and choosing, shows lines as subtitles, raises
/// "Dialogue_" game events and drives quests, cinematics and saved game flags. Builds and refreshes a box of
/// canvas elements for entities that also hold a DialogueBoxComponent and a UI canvas. Main thread only; the
/// service pointers are not owned and may stay null (what needs one is then skipped).
class DialogueSystem final : public Scripting::IDialogueControl {
public:
    using EventHook = std::function<void(Entity entity, const std::string& eventName)>;

    static constexpr std::size_t kMaxChoiceButtons = 6;

    void StartDialogue(World* world, Entity entity) override;
    void Advance(World* world, Entity entity) override;
    void Choose(World* world, Entity entity, uint32_t index) override;
    void SetVariable(World* world, Entity entity, const std::string& name, const std::string& value) override;
    std::string GetVariable(World* world, Entity entity, const std::string& name) override;
    bool IsActive(World* world, Entity entity) override;

    /// Drops every conversation; entity ids restart after the World is cleared.
    void Clear();
    /// One frame: the first conversation in storage order takes the frame's keys, then every box refreshes.
    void Update(World* world, float dt);
    /// Emits "Dialogue_" + name at once, with the bare name as the "event" property.
    void BroadcastEvent(Entity entity, const std::string& eventName);

    void SetEventQueue(Gameplay::GameEventQueue* events) { m_Events = events; }
    void SetSubtitles(GUI::SubtitleSystem* subtitles) { m_Subtitles = subtitles; }
    void SetQuests(Gameplay::QuestStateSystem* quests) { m_Quests = quests; }
    void SetCinematics(Gameplay::CinematicCameraSystem* cinematics) { m_Cinematics = cinematics; }
    void SetSaves(Gameplay::TieredSaveSystem* saves) { m_Saves = saves; }
    /// Called before each dialogue event is broadcast.
    void SetEventHook(EventHook hook) { m_EventHook = std::move(hook); }

    bool enabled = true;
    /// The entity whose conversation the last update handled; 0 for none.
    Entity activeEntity = kNullEntity;

private:
    void RunGameAction(World* world, const GUI::DialogueNode& node);
    bool EvaluateGameCondition(World* world, const GUI::DialogueCondition& condition) const;
    /// The player's current node into the component's shown state.
    void Mirror(DialogueComponent& dialogue, const GUI::DialoguePlayer& player) const;
    void ShowSubtitle(const DialogueComponent& dialogue);
    void Close(World* world, Entity entity);
    /// After a choice: the next node shown, or the conversation closed without copying variables back.
    void AfterChoice(World* world, Entity entity, const GUI::DialoguePlayer& player);
    /// True when the entity took the frame's input.
    bool UpdateTree(World* world, Entity entity, float dt);
    void UpdateLines(DialogueComponent& dialogue, float dt);
    void BuildBox(DialogueBoxComponent& box, GUI::UICanvasComponent& canvas);
    void RefreshBox(DialogueBoxComponent& box, GUI::UICanvasComponent& canvas, const DialogueComponent& dialogue,
                    float dt);

    /// Shared so that a callback which closes or restarts a conversation cannot free a player still running.
    std::unordered_map<Entity, std::shared_ptr<GUI::DialoguePlayer>> m_Dialogues;
    EventHook m_EventHook;
    Gameplay::GameEventQueue* m_Events = nullptr;
    GUI::SubtitleSystem* m_Subtitles = nullptr;
    Gameplay::QuestStateSystem* m_Quests = nullptr;
    Gameplay::CinematicCameraSystem* m_Cinematics = nullptr;
    Gameplay::TieredSaveSystem* m_Saves = nullptr;
};

} // namespace Orvek::ECS
