#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ECS/Data/DialogueTree.h"

namespace Orvek::GUI {

/// The text as a number by the C library's string-to-double rules (leading blanks skipped, the longest numeric
/// prefix taken); none when it does not start with a number or is out of the double range.
std::optional<double> DialogueTextToNumber(const std::string& text);

/// Runs one conversation over its own copy of a tree: walks the nodes that need no input and stops at a Text
/// or Choice node (waiting), or at the end. Quest and flag conditions, events and game actions go to the
/// callbacks its owner installs. Main thread only; callbacks run inside the calls that move the conversation.
class DialoguePlayer {
public:
    using EventCallback = std::function<void(const std::string& eventName)>;
    using ActionCallback = std::function<void(const DialogueNode& node)>;
    using ConditionCallback = std::function<bool(const DialogueCondition& condition)>;

    /// At most this many nodes pass on automatically in one call; then the conversation ends with an ERROR.
    static constexpr uint32_t kMaxSteps = 128;

    /// Starts over at the tree's root with these variables (all earlier ones dropped).
    void Start(const DialogueTree& tree, const std::map<std::string, std::string>& variables);
    /// Moves past the waiting node to its nextNodeId, whatever its type.
    void Advance();
    /// Picks the index-th available choice; an index at or past their count does nothing.
    void Choose(uint32_t index);

    /// The current node's choices whose condition holds (or that have none); empty without a current node.
    std::vector<DialogueChoice> GetAvailableChoices() const;
    /// The current node, also after the conversation ended on it; null when the current id names no node.
    const DialogueNode* GetCurrentNode() const;
    bool IsActive() const { return m_Active; }
    bool IsWaiting() const { return m_Waiting; }

    /// An empty name is ignored.
    void SetVariable(const std::string& name, const std::string& value);
    /// The variable's value, or the empty string when unset.
    std::string GetVariable(const std::string& name) const;

    void SetEventCallback(EventCallback callback) { m_OnEvent = std::move(callback); }
    void SetActionCallback(ActionCallback callback) { m_OnAction = std::move(callback); }
    void SetConditionCallback(ConditionCallback callback) { m_OnCondition = std::move(callback); }

    /// Variable conditions compare texts, or numbers for GreaterThan and LessThan when both texts are numbers;
    /// other sources are answered by the condition callback, and fail without one.
    bool EvaluateCondition(const DialogueCondition& condition) const;
    /// Walks from the current node until one waits, the conversation ends or the step limit is passed.
    void ProcessNode(uint32_t step);

private:
    DialogueTree m_Tree;
    uint32_t m_CurrentNodeId = 0;
    bool m_Active = false;
    bool m_Waiting = false;
    std::unordered_map<std::string, std::string> m_Variables;
    EventCallback m_OnEvent;
    ActionCallback m_OnAction;
    ConditionCallback m_OnCondition;
};

} // namespace Orvek::GUI
