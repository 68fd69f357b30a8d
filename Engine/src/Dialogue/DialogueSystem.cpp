/*
 * Joins the World's dialogue components to one DialoguePlayer per entity and drives them by key
 * presses and frame time. In tree mode StartDialogue installs the callbacks and starts the player,
 * Update reveals text and turns presses into steps, Mirror copies the player's state into the
 * component, and Close drops the player at the end. Line mode plays the component's own list of
 * lines without a player. Callbacks run inside the player's calls and may change the World, so
 * component pointers are fetched again after such a call.
 */
#include "Dialogue/DialogueSystem.h"

#include <algorithm>

#include "ECS/Components/DialogueComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/Components/UIComponents.h"
#include "ECS/Data/DialogueText.h"
#include "ECS/World.h"
#include "GUI/SubtitleSystem.h"
#include "Gameplay/CinematicCameraSystem.h"
#include "Gameplay/GameEventQueue.h"
#include "Gameplay/Persistence/TieredSaveSystem.h"
#include "Gameplay/QuestStateSystem.h"
#include "Logging/Logger.h"
#include "Platform/Input.h"

namespace Orvek::ECS {

using GUI::DialogueCondition;
using GUI::DialogueConditionSource;
using GUI::DialogueNode;
using GUI::DialogueNodeType;
using GUI::DialogueOperator;
using GUI::DialoguePlayer;

namespace {

// Window-library key codes.
constexpr int32_t kKeySpace = 32;
constexpr int32_t kKeyEnter = 257;
constexpr int32_t kKeyUp = 265;
constexpr int32_t kKeyDown = 264;
constexpr int32_t kKeyW = 87;
constexpr int32_t kKeyS = 83;
constexpr int32_t kMouseLeft = 0;

bool Pressed(int32_t key) { return Input::IsKeyPressed(key); }
bool ConfirmPressed() { return Pressed(kKeySpace) || Pressed(kKeyEnter); }
bool UpPressed() { return Pressed(kKeyUp) || Pressed(kKeyW); }
bool DownPressed() { return Pressed(kKeyDown) || Pressed(kKeyS); }

/// Moves the selection by the frame's keys over count entries, wrapping at both ends.
void MoveSelection(int32_t& selected, int32_t count)
{
    // With 3 entries, up from 0 goes to -1 and wraps to 2, and down from 2 goes to 3 and wraps to
    // 0. Both directions in one frame cancel out.
    if (UpPressed()) {
        selected -= 1;
        if (selected == -1) {
            selected = count - 1;
        }
    }
    if (DownPressed()) {
        selected += 1;
        if (selected == count) {
            selected = 0;
        }
    }
}

/// Reveals whole characters while the timer holds a character's delay; true once the text is all shown.
bool Reveal(DialogueComponent& dialogue, const std::string& text, float dt)
{
    dialogue.revealTimer += dt;
    // With a delay of 0.04 and 0.1 on the timer, two characters appear and 0.02 carries over to
    // the next frame, so the pace does not depend on the frame rate. revealedChars is a byte
    // position in text, not a count of characters; a delay of 0 shows the whole text at once.
    while (dialogue.revealTimer >= dialogue.charDelay && dialogue.revealedChars < text.size()) {
        dialogue.revealedChars = static_cast<uint32_t>(GUI::DialogueNextCharacterEnd(text, dialogue.revealedChars));
        dialogue.revealTimer -= dialogue.charDelay;
    }
    return dialogue.revealedChars >= text.size();
}

void FinishReveal(DialogueComponent& dialogue, std::size_t length)
{
    // length is in bytes, the same unit Reveal compares with text.size().
    dialogue.revealedChars = static_cast<uint32_t>(length);
    dialogue.isRevealing = false;
    dialogue.isRevealComplete = true;
}

bool IsLineMode(const DialogueComponent& dialogue) { return dialogue.dialogueTree.nodes.empty(); }

bool HasCurrentLine(const DialogueComponent& dialogue)
{
    // An index equal to the number of lines marks the conversation as finished; an empty list has
    // no current line either.
    return dialogue.currentLineIndex < dialogue.dialogueLines.size();
}

// Differs from the player's variable conditions, which fall back to comparing text: here a side
// that is no number makes both operators fail. An operator other than GreaterThan is treated as
// LessThan, so callers pass just these two.
bool CompareNumbers(const std::string& a, const std::string& b, DialogueOperator op)
{
    const std::optional<double> x = GUI::DialogueTextToNumber(a);
    const std::optional<double> y = GUI::DialogueTextToNumber(b);
    if (!x || !y) {
        return false;
    }
    return op == DialogueOperator::GreaterThan ? *x > *y : *x < *y;
}

} // namespace

void DialogueSystem::StartDialogue(World* world, Entity entity)
{
    if (world == nullptr) {
        return;
    }
    DialogueComponent* dialogue = world->GetComponent<DialogueComponent>(entity);
    if (dialogue == nullptr || dialogue->dialogueTree.nodes.empty()) {
        return;
    }
    // A player left from an earlier conversation of this entity is used again; Start resets its
    // tree, position and variables.
    std::shared_ptr<DialoguePlayer>& slot = m_Dialogues[entity];
    if (!slot) {
        slot = std::make_shared<DialoguePlayer>();
    }
    // Keeps the player alive through Start, as a callback may reach Close or Clear, which erase
    // the map's own reference and make slot unusable.
    const std::shared_ptr<DialoguePlayer> player = slot;
    // The callbacks hold this and world as plain pointers, so both must outlive the player's use
    // of them. The hook is told of an event before the queue is.
    player->SetEventCallback([this, entity](const std::string& eventName) {
        if (m_EventHook) {
            m_EventHook(entity, eventName);
        }
        BroadcastEvent(entity, eventName);
    });
    player->SetActionCallback([this, world](const DialogueNode& node) { RunGameAction(world, node); });
    player->SetConditionCallback(
        [this, world](const DialogueCondition& condition) { return EvaluateGameCondition(world, condition); });
    // Copies: the automatic nodes run at once and their callbacks may change the World.
    const GUI::DialogueTree tree = dialogue->dialogueTree;
    const std::map<std::string, std::string> variables = dialogue->variables;
    player->Start(tree, variables);

    // Start may have run callbacks that moved or removed the component, so the earlier pointer
    // must not be used any more.
    dialogue = world->GetComponent<DialogueComponent>(entity);
    if (dialogue == nullptr) {
        return;
    }
    dialogue->isTreeActive = true;
    Mirror(*dialogue, *player);
    ShowSubtitle(*dialogue);
    ORVEK_LOG_INFO(SCRIPT, "Dialogue tree started on entity %llu", static_cast<unsigned long long>(entity));
}

void DialogueSystem::Advance(World* world, Entity entity)
{
    const auto found = m_Dialogues.find(entity);
    if (world == nullptr || found == m_Dialogues.end() || !world->HasComponent<DialogueComponent>(entity)) {
        return;
    }
    // Holds a reference of its own, because Close below, or a callback during the step, can erase
    // the map entry.
    const std::shared_ptr<DialoguePlayer> player = found->second;
    player->Advance();
    DialogueComponent* dialogue = world->GetComponent<DialogueComponent>(entity);
    if (dialogue == nullptr) {
        return;
    }
    if (player->IsActive()) {
        Mirror(*dialogue, *player);
        ShowSubtitle(*dialogue);
        return;
    }
    // Advancing to the end hands the conversation's variables back; ending by a choice does not.
    for (auto& [name, value] : dialogue->variables) {
        // Updates only names the component already has; a variable that a SetVariable node
        // introduced is not added to it.
        value = player->GetVariable(name);
    }
    Close(world, entity);
}

void DialogueSystem::Choose(World* world, Entity entity, uint32_t index)
{
    const auto found = m_Dialogues.find(entity);
    if (world == nullptr || found == m_Dialogues.end() || !world->HasComponent<DialogueComponent>(entity)) {
        return;
    }
    const std::shared_ptr<DialoguePlayer> player = found->second;
    player->Choose(index);
    // The player's state decides what follows: a conversation still running is mirrored, an ended
    // one is closed.
    AfterChoice(world, entity, *player);
}

// Shared by Choose and UpdateTree, which calls the player itself, so both end a conversation the
// same way. world must not be null here.
void DialogueSystem::AfterChoice(World* world, Entity entity, const DialoguePlayer& player)
{
    DialogueComponent* dialogue = world->GetComponent<DialogueComponent>(entity);
    if (dialogue == nullptr) {
        return;
    }
    if (player.IsActive()) {
        Mirror(*dialogue, player);
        ShowSubtitle(*dialogue);
    } else {
        Close(world, entity);
    }
}

void DialogueSystem::SetVariable(World* world, Entity entity, const std::string& name, const std::string& value)
{
    if (world == nullptr) {
        return;
    }
    if (DialogueComponent* dialogue = world->GetComponent<DialogueComponent>(entity)) {
        // The component's copy is what the next StartDialogue hands to the player, while the
        // running player's copy is what conditions read now, so both are written.
        dialogue->variables[name] = value;
    }
    if (const auto found = m_Dialogues.find(entity); found != m_Dialogues.end()) {
        found->second->SetVariable(name, value);
    }
}

std::string DialogueSystem::GetVariable(World* world, Entity entity, const std::string& name)
{
    if (world == nullptr) {
        return {};
    }
    // A player in the map answers alone: a name unset there gives the empty string, even if the
    // component has a value for it.
    if (const auto found = m_Dialogues.find(entity); found != m_Dialogues.end()) {
        return found->second->GetVariable(name);
    }
    if (const DialogueComponent* dialogue = world->GetComponent<DialogueComponent>(entity)) {
        const auto variable = dialogue->variables.find(name);
        return variable == dialogue->variables.end() ? std::string() : variable->second;
    }
    return {};
}

bool DialogueSystem::IsActive(World* world, Entity entity)
{
    const DialogueComponent* dialogue = world != nullptr ? world->GetComponent<DialogueComponent>(entity) : nullptr;
    if (dialogue == nullptr) {
        return false;
    }
    // In line mode three lines are active at index 0 to 2 and finished at 3. In tree mode the
    // component's flag answers, not the player.
    return IsLineMode(*dialogue) ? !dialogue->dialogueLines.empty() && HasCurrentLine(*dialogue)
                                 : dialogue->isTreeActive;
}

void DialogueSystem::Clear()
{
    // Drops the players without touching the World, so the components keep their last mirrored
    // state.
    m_Dialogues.clear();
    activeEntity = kNullEntity;
}

void DialogueSystem::BroadcastEvent(Entity entity, const std::string& eventName)
{
    if (m_Events == nullptr) {
        return;
    }
    Gameplay::GameEvent event;
    // An event "open_door" is emitted as "Dialogue_open_door", with the bare name in the "event"
    // property, so a listener can match either form.
    event.name = "Dialogue_" + eventName;
    event.source = entity;
    event.stringProperties["event"] = eventName;
    m_Events->Emit(event);
    ORVEK_LOG_DEBUG(SCRIPT, "Dialogue event broadcast: %s from entity %llu", event.name.c_str(),
                    static_cast<unsigned long long>(entity));
}

// Runs in the middle of the player's walk. A missing system or target only skips the action, and
// the conversation moves on to the next node regardless.
void DialogueSystem::RunGameAction(World* world, const DialogueNode& node)
{
    switch (node.type) {
    case DialogueNodeType::QuestAction:
        if (m_Quests == nullptr || world == nullptr) {
            return;
        }
        // 0 starts the quest, 1 completes one of its objectives, 2 fails it; other numbers do
        // nothing.
        switch (node.questAction) {
        case 0:
            m_Quests->StartQuest(world, node.questId);
            ORVEK_LOG_INFO(SCRIPT, "Dialogue: StartQuest '%s'", node.questId.c_str());
            break;
        case 1:
            m_Quests->CompleteObjective(world, node.questId, node.questObjectiveIndex);
            ORVEK_LOG_INFO(SCRIPT, "Dialogue: CompleteObjective '%s' [%d]", node.questId.c_str(),
                           node.questObjectiveIndex);
            break;
        case 2:
            m_Quests->FailQuest(world, node.questId);
            ORVEK_LOG_INFO(SCRIPT, "Dialogue: FailQuest '%s'", node.questId.c_str());
            break;
        default: break;
        }
        return;
    case DialogueNodeType::PlayCinematic: {
        if (world == nullptr) {
            return;
        }
        Entity target = kNullEntity;
        // The cinematic is found by entity name, and the first entity that bears it wins when
        // several do.
        const std::vector<Entity> named = world->GetEntitiesWith<NameComponent>();
        for (const Entity candidate : named) {
            const NameComponent* name = world->GetComponent<NameComponent>(candidate);
            if (name != nullptr && name->name == node.cinematicEntityName) {
                target = candidate;
                break;
            }
        }
        if (target == kNullEntity) {
            ORVEK_LOG_WARN(SCRIPT, "Dialogue: PlayCinematic entity '%s' not found", node.cinematicEntityName.c_str());
            return;
        }
        if (m_Cinematics != nullptr) {
            m_Cinematics->Play(world, target);
        }
        ORVEK_LOG_INFO(SCRIPT, "Dialogue: PlayCinematic '%s'", node.cinematicEntityName.c_str());
        return;
    }
    case DialogueNodeType::SetGameFlag:
        if (m_Saves == nullptr) {
            return;
        }
        // Stored through the same system that GameFlag conditions query, so a conversation can
        // branch on flags set by nodes.
        m_Saves->SetMetaString(node.gameFlagKey, node.gameFlagValue);
        ORVEK_LOG_INFO(SCRIPT, "Dialogue: SetGameFlag '%s' = '%s'", node.gameFlagKey.c_str(),
                       node.gameFlagValue.c_str());
        return;
    default: return;
    }
}

bool DialogueSystem::EvaluateGameCondition(World* world, const DialogueCondition& condition) const
{
    switch (condition.source) {
    case DialogueConditionSource::Quest: {
        if (m_Quests == nullptr || world == nullptr) {
            return false;
        }
        // Complete is tested before active, and a quest that is neither reads as "notstarted". The
        // condition's value must match one of these three words exactly.
        const char* status = m_Quests->IsQuestComplete(world, condition.variable) ? "complete"
                             : m_Quests->IsQuestActive(world, condition.variable) ? "active"
                                                                                  : "notstarted";
        // Quest states have no order, so GreaterThan and LessThan act like Equals here.
        return condition.op == DialogueOperator::NotEquals ? condition.value != status : condition.value == status;
    }
    case DialogueConditionSource::GameFlag: {
        if (m_Saves == nullptr) {
            return false;
        }
        const std::string flag = m_Saves->GetMetaString(condition.variable, "");
        switch (condition.op) {
        case DialogueOperator::Equals: return flag == condition.value;
        case DialogueOperator::NotEquals: return flag != condition.value;
        case DialogueOperator::GreaterThan:
        case DialogueOperator::LessThan: return CompareNumbers(flag, condition.value, condition.op);
        }
        return false;
    }
    default: return false;
    }
}

void DialogueSystem::Mirror(DialogueComponent& dialogue, const DialoguePlayer& player) const
{
    // Cleared ahead of the early returns, so a node without choices cannot keep those of the node
    // before it.
    dialogue.currentChoices.clear();
    const DialogueNode* node = player.GetCurrentNode();
    if (node == nullptr) {
        dialogue.currentSpeaker.clear();
        dialogue.currentText.clear();
        dialogue.speakerColor = {1.0f, 1.0f, 1.0f};
        return;
    }
    dialogue.currentNodeId = static_cast<int32_t>(node->id);
    dialogue.currentSpeaker = node->speakerName;
    dialogue.speakerColor = node->speakerColor;
    // Reached when the walk ended on a node such as End: it has no line to show, and the text of
    // the previous node must not linger.
    if (node->type != DialogueNodeType::Text && node->type != DialogueNodeType::Choice) {
        dialogue.currentText.clear();
        return;
    }
    dialogue.currentText = node->text;
    // Each mirrored Text or Choice node starts its reveal from nothing, with the first choice
    // selected.
    dialogue.revealedChars = 0;
    dialogue.revealTimer = 0.0f;
    dialogue.selectedChoice = 0;
    if (node->type == DialogueNodeType::Text) {
        dialogue.isRevealing = true;
        dialogue.isRevealComplete = false;
        return;
    }
    // The same filter and order that the player's Choose indexes into, which is why selectedChoice
    // can be passed to it unchanged.
    dialogue.currentChoices = player.GetAvailableChoices();
    // A choice without text counts as revealed at once, because UpdateTree does not run the timed
    // reveal on empty text and the choices would stay locked until a key press.
    dialogue.isRevealing = !node->text.empty();
    dialogue.isRevealComplete = node->text.empty();
}

void DialogueSystem::ShowSubtitle(const DialogueComponent& dialogue)
{
    if (m_Subtitles == nullptr || !m_Subtitles->subtitlesEnabled || dialogue.currentText.empty()) {
        return;
    }
    // 0.05 for each byte of text and at least 3: 40 bytes would give 2.0 and are raised to 3.0,
    // while 100 bytes give 5.0.
    const float duration = std::max(0.05f * static_cast<float>(dialogue.currentText.size()), 3.0f);
    m_Subtitles->Show(dialogue.currentText, dialogue.currentSpeaker, dialogue.speakerColor, duration);
}

void DialogueSystem::Close(World* world, Entity entity)
{
    // The component may already be gone, yet the player must still be dropped. Its variables are
    // left alone, so they carry over to the next start.
    if (DialogueComponent* dialogue = world->GetComponent<DialogueComponent>(entity)) {
        dialogue->isTreeActive = false;
        dialogue->currentText.clear();
        dialogue->currentSpeaker.clear();
        dialogue->currentChoices.clear();
    }
    // Callers that still use the player hold a shared reference, so it outlives this erase until
    // they return.
    m_Dialogues.erase(entity);
    if (activeEntity == entity) {
        activeEntity = kNullEntity;
    }
}

void DialogueSystem::Update(World* world, float dt)
{
    if (!enabled || world == nullptr) {
        return;
    }
    Entity focused = kNullEntity;
    // A copy: advancing runs callbacks that may add or remove dialogue components.
    const std::vector<Entity> speakers = world->GetEntitiesWith<DialogueComponent>();
    for (const Entity entity : speakers) {
        // Fetched anew for each entity, since the list is a copy and its entities may have lost
        // the component in the meantime.
        DialogueComponent* dialogue = world->GetComponent<DialogueComponent>(entity);
        if (dialogue == nullptr) {
            continue;
        }
        // Unfinished lines come before a tree on the same component. The break lets a single
        // conversation take the frame's key presses, the first one in the list's order.
        if (!dialogue->dialogueLines.empty() && HasCurrentLine(*dialogue)) {
            focused = entity;
            UpdateLines(*dialogue, dt);
            break;
        }
        if (dialogue->isTreeActive) {
            focused = entity;
            // False means the entity has no running player or no current node, so the search goes
            // on to the next speaker.
            if (UpdateTree(world, entity, dt)) {
                break;
            }
        }
    }
    activeEntity = focused;

    // Boxes are refreshed after the input, so they show the state this frame's presses led to. A
    // box needs its canvas and dialogue components on the same entity.
    const std::vector<Entity> boxes = world->GetEntitiesWith<DialogueBoxComponent>();
    for (const Entity entity : boxes) {
        DialogueBoxComponent* box = world->GetComponent<DialogueBoxComponent>(entity);
        GUI::UICanvasComponent* canvas = world->GetComponent<GUI::UICanvasComponent>(entity);
        const DialogueComponent* dialogue = world->GetComponent<DialogueComponent>(entity);
        if (box == nullptr || canvas == nullptr || dialogue == nullptr) {
            continue;
        }
        if (!box->isBuilt) {
            BuildBox(*box, *canvas);
        }
        RefreshBox(*box, *canvas, *dialogue, dt);
    }
}

bool DialogueSystem::UpdateTree(World* world, Entity entity, float dt)
{
    // Used without a null test: Update has just found this component, and nothing runs in between.
    DialogueComponent* dialogue = world->GetComponent<DialogueComponent>(entity);
    // The timed reveal works on the component alone, so it comes before the player is looked up.
    if (dialogue->isRevealing && !dialogue->currentText.empty()) {
        if (Reveal(*dialogue, dialogue->currentText, dt)) {
            dialogue->isRevealing = false;
            dialogue->isRevealComplete = true;
        }
    }
    const auto found = m_Dialogues.find(entity);
    if (found == m_Dialogues.end() || found->second->GetCurrentNode() == nullptr) {
        return false;
    }
    // Advance and AfterChoice may close the conversation, so this reference keeps the player valid
    // until the return.
    const std::shared_ptr<DialoguePlayer> player = found->second;
    const DialogueNodeType type = player->GetCurrentNode()->type;
    // One branch per frame: a press that completes the text early does not also advance the node
    // or pick a choice.
    if (dialogue->isRevealing) {
        if (ConfirmPressed()) {
            FinishReveal(*dialogue, dialogue->currentText.size());
        }
    } else if (dialogue->isRevealComplete && type == DialogueNodeType::Text) {
        if (ConfirmPressed()) {
            // The component may be changed or removed by this call, so dialogue must not be read
            // after it.
            Advance(world, entity);
        }
    } else if (dialogue->isRevealComplete && type == DialogueNodeType::Choice) {
        const auto count = static_cast<int32_t>(dialogue->currentChoices.size());
        MoveSelection(dialogue->selectedChoice, count);
        // The range test also covers an empty list, where MoveSelection can leave the selection at
        // -1 or beyond the end.
        if (ConfirmPressed() && dialogue->selectedChoice >= 0 && dialogue->selectedChoice < count) {
            player->Choose(static_cast<uint32_t>(dialogue->selectedChoice));
            AfterChoice(world, entity, *player);
        }
    }
    return true;
}

void DialogueSystem::UpdateLines(DialogueComponent& dialogue, float dt)
{
    // Time is applied before the keys, so a line whose last character appears in this frame can
    // already be moved on by this frame's press.
    if (dialogue.isRevealing && HasCurrentLine(dialogue)) {
        if (Reveal(dialogue, dialogue.dialogueLines[dialogue.currentLineIndex], dt)) {
            dialogue.isRevealing = false;
            dialogue.isRevealComplete = true;
        }
    }
    // One press does one thing: the press that moves on to the next line does not also reveal it whole, and
    // the press that completes the last line does not also pick a choice.
    bool pressUsed = false;
    const bool confirm = ConfirmPressed();
    // The left mouse button moves on from a finished line, but cutting a reveal short and picking
    // a choice take a key.
    if (dialogue.isRevealComplete && (confirm || Input::IsMouseButtonPressed(kMouseLeft))) {
        const std::size_t next = static_cast<std::size_t>(dialogue.currentLineIndex) + 1;
        if (next < dialogue.dialogueLines.size()) {
            dialogue.currentLineIndex = static_cast<uint32_t>(next);
            dialogue.isRevealing = true;
            dialogue.isRevealComplete = false;
            dialogue.revealedChars = 0;
            dialogue.revealTimer = 0.0f;
            pressUsed = true;
        } else if (dialogue.choices.empty()) {
            dialogue.isRevealComplete = false;
            dialogue.revealedChars = 0;
            dialogue.revealTimer = 0.0f;
            // Past the last line: with 3 lines the index becomes 3, HasCurrentLine turns false and
            // Update no longer picks this component. With choices present this branch is skipped
            // and the last line stays up for the pick below.
            dialogue.currentLineIndex = static_cast<uint32_t>(dialogue.dialogueLines.size());
            pressUsed = true;
        }
    }
    if (!pressUsed && dialogue.isRevealing && confirm && HasCurrentLine(dialogue)) {
        FinishReveal(dialogue, dialogue.dialogueLines[dialogue.currentLineIndex].size());
        pressUsed = true;
    }
    // Computed after the steps above because they may have moved the index. For a finished
    // conversation index plus one is beyond the size, so no choice is offered.
    const bool lastLine = static_cast<std::size_t>(dialogue.currentLineIndex) + 1 == dialogue.dialogueLines.size();
    if (dialogue.isRevealComplete && !dialogue.choices.empty() && lastLine) {
        MoveSelection(dialogue.selectedChoice, static_cast<int32_t>(dialogue.choices.size()));
        if (confirm && !pressUsed) {
            // A pick ends the lines the same way as running out of them; selectedChoice keeps the
            // picked index.
            dialogue.currentLineIndex = static_cast<uint32_t>(dialogue.dialogueLines.size());
            dialogue.isRevealComplete = false;
        }
    }
}

} // namespace Orvek::ECS
