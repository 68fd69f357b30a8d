/*
 * Lets scripts run and read an entity's dialogue. Calls that change a dialogue, and those that ask
 * for its variables or whether it is active, go to the dialogue service together with the world,
 * and do nothing or return an empty result when either is absent. What is on screen is read
 * straight from the component, without the service. A component works in one of two modes, a node
 * tree or a plain list of lines, and each reader picks the matching fields.
 * RegisterDialogueBindings makes the functions known to the script engine.
 */
#include "Scripting/ScriptBindingsDialogue.h"

#include <string>

#include "ECS/Components/DialogueComponents.h"
#include "ECS/Data/DialogueText.h"
#include "ECS/World.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptRegistration.h"
#include "Scripting/ScriptServices.h"

namespace Orvek::Scripting {

namespace {

// Const from end to end: the readers below look at the component, and changes go through the
// service. Null stands for a missing world as well as a missing component.
const ECS::DialogueComponent* FindDialogue(uint64_t entity)
{
    const ECS::World* world = ActiveScriptServices().world;
    return world != nullptr ? world->GetComponent<ECS::DialogueComponent>(entity) : nullptr;
}

// A single node is enough to select tree mode. A component that has both a tree and lines is read
// as a tree, and its lines are ignored.
bool IsTreeMode(const ECS::DialogueComponent& dialogue) { return !dialogue.dialogueTree.nodes.empty(); }

void Dialogue_Start(uint64_t entity)
{
    const ScriptServices& services = ActiveScriptServices();
    // The service needs the world to work on, so both have to be there. The other service calls
    // below make the same test.
    if (services.dialogue != nullptr && services.world != nullptr) {
        services.dialogue->StartDialogue(services.world, entity);
    }
}

void Dialogue_Advance(uint64_t entity)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.dialogue != nullptr && services.world != nullptr) {
        services.dialogue->Advance(services.world, entity);
    }
}

void Dialogue_Choose(uint64_t entity, uint32_t index)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.dialogue != nullptr && services.world != nullptr) {
        services.dialogue->Choose(services.world, entity, index);
    }
}

void Dialogue_SetVariable(uint64_t entity, const std::string& name, const std::string& value)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.dialogue != nullptr && services.world != nullptr) {
        services.dialogue->SetVariable(services.world, entity, name, value);
    }
}

std::string Dialogue_GetVariable(uint64_t entity, const std::string& name)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.dialogue == nullptr || services.world == nullptr) {
        // Looks the same to a script as a variable that holds an empty text.
        return {};
    }
    return services.dialogue->GetVariable(services.world, entity, name);
}

bool Dialogue_IsActive(uint64_t entity)
{
    const ScriptServices& services = ActiveScriptServices();
    // The two null tests must stay in front: && stops at the first false one, so the service is
    // not called without a world.
    return services.dialogue != nullptr && services.world != nullptr &&
           services.dialogue->IsActive(services.world, entity);
}

std::string Dialogue_GetCurrentSpeaker(uint64_t entity)
{
    const ECS::DialogueComponent* dialogue = FindDialogue(entity);
    if (dialogue == nullptr) {
        return {};
    }
    // A tree keeps the speaker of the moment in its own field, while the lines of a plain dialogue
    // all share one speakerName.
    return IsTreeMode(*dialogue) ? dialogue->currentSpeaker : dialogue->speakerName;
}

// Returns what has been revealed so far, not the full line, so the result changes with
// revealedChars while the same line is shown.
std::string Dialogue_GetCurrentText(uint64_t entity)
{
    const ECS::DialogueComponent* dialogue = FindDialogue(entity);
    if (dialogue == nullptr) {
        return {};
    }
    if (IsTreeMode(*dialogue)) {
        return GUI::DialogueRevealedText(dialogue->currentText, dialogue->revealedChars);
    }
    // Has to come before the indexing below. With three lines, index 3 gives an empty text, and so
    // does any index when there are no lines.
    if (dialogue->currentLineIndex >= dialogue->dialogueLines.size()) {
        return {};
    }
    return GUI::DialogueRevealedText(dialogue->dialogueLines[dialogue->currentLineIndex], dialogue->revealedChars);
}

uint32_t Dialogue_GetChoiceCount(uint64_t entity)
{
    const ECS::DialogueComponent* dialogue = FindDialogue(entity);
    if (dialogue == nullptr) {
        return 0;
    }
    // The two modes keep their choices in separate lists. Dialogue_GetChoiceText has to pick its
    // list by the same test, or the count would not fit the texts.
    return static_cast<uint32_t>(IsTreeMode(*dialogue) ? dialogue->currentChoices.size() : dialogue->choices.size());
}

std::string Dialogue_GetChoiceText(uint64_t entity, uint32_t index)
{
    const ECS::DialogueComponent* dialogue = FindDialogue(entity);
    if (dialogue == nullptr) {
        return {};
    }
    if (IsTreeMode(*dialogue)) {
        // Valid indexes run from 0 to the count minus 1. With two choices, index 2 gives an empty
        // string and no error.
        return index < dialogue->currentChoices.size() ? dialogue->currentChoices[index].text : std::string();
    }
    return index < dialogue->choices.size() ? dialogue->choices[index].text : std::string();
}

} // namespace

void RegisterDialogueBindings(asIScriptEngine* engine)
{
    // Choice indexes are declared uint, matching uint32_t, so the functions need no test for
    // negative values. Variables are passed as strings in both directions; a script that wants
    // numbers converts them itself.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("void Dialogue_Start(uint64)", Dialogue_Start),
        ORVEK_SCRIPT_ROW("void Dialogue_Advance(uint64)", Dialogue_Advance),
        ORVEK_SCRIPT_ROW("void Dialogue_Choose(uint64, uint)", Dialogue_Choose),
        ORVEK_SCRIPT_ROW("void Dialogue_SetVariable(uint64, const string&in, const string&in)", Dialogue_SetVariable),
        ORVEK_SCRIPT_ROW("string Dialogue_GetVariable(uint64, const string&in)", Dialogue_GetVariable),
        ORVEK_SCRIPT_ROW("bool Dialogue_IsActive(uint64)", Dialogue_IsActive),
        ORVEK_SCRIPT_ROW("string Dialogue_GetCurrentSpeaker(uint64)", Dialogue_GetCurrentSpeaker),
        ORVEK_SCRIPT_ROW("string Dialogue_GetCurrentText(uint64)", Dialogue_GetCurrentText),
        ORVEK_SCRIPT_ROW("uint Dialogue_GetChoiceCount(uint64)", Dialogue_GetChoiceCount),
        ORVEK_SCRIPT_ROW("string Dialogue_GetChoiceText(uint64, uint)", Dialogue_GetChoiceText),
    };
    RegisterGlobalFunctions(engine, "Orvek::Scripting::RegisterDialogueBindings", kRows);
}

} // namespace Orvek::Scripting
