#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Math/Vector2.h"
#include "Math/Vector3.h"

namespace Orvek::GUI {

enum class DialogueNodeType : uint8_t {
    Text = 0,
    Choice,
    Condition,
    SetVariable,
    Event,
    Root,
    End,
    QuestAction,
    PlayCinematic,
    SetGameFlag,
};

enum class DialogueConditionSource : uint8_t { Variable = 0, Quest = 1, GameFlag = 2 };
enum class DialogueOperator : uint8_t { Equals = 0, NotEquals, GreaterThan, LessThan };

/// A comparison of a variable, quest status or game flag with a text value.
struct DialogueCondition {
    DialogueConditionSource source = DialogueConditionSource::Variable;
    std::string variable; ///< the variable's name, the quest id or the game-flag key
    DialogueOperator op = DialogueOperator::Equals;
    std::string value;
};

struct DialogueChoice {
    std::string text;
    uint32_t targetNodeId = 0;
    DialogueCondition showCondition;
    bool hasCondition = false; ///< false: always offered, showCondition ignored
};

/// One numbered node; which fields matter depends on its type.
struct DialogueNode {
    uint32_t id = 0;
    DialogueNodeType type = DialogueNodeType::Text;
    std::string speakerName;
    std::string text;
    Math::Vector3 speakerColor{1.0f, 1.0f, 1.0f};
    std::vector<DialogueChoice> choices;
    uint32_t nextNodeId = 0;
    DialogueCondition condition;
    uint32_t trueNodeId = 0;
    uint32_t falseNodeId = 0;
    std::string variableName;
    std::string variableValue;
    std::string eventName;
    uint8_t questAction = 0; ///< 0 start the quest, 1 complete an objective, 2 fail the quest
    std::string questId;
    int32_t questObjectiveIndex = 0;
    std::string cinematicEntityName;
    std::string gameFlagKey;
    std::string gameFlagValue;
    Math::Vector2 editorPosition; ///< place in the tree editor
};

/// A graph of numbered nodes that a conversation walks through.
struct DialogueTree {
    std::string treeName;
    uint32_t rootNodeId = 0;         ///< where a run starts
    std::vector<DialogueNode> nodes; ///< looked up by id, first match wins
    uint32_t nextId = 1;             ///< next free node id for the editor
};

} // namespace Orvek::GUI
