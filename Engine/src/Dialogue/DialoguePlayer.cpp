/*
 * Walks a dialogue tree as a small state machine made of the current node id and the active and
 * waiting flags. Start, Advance and Choose set the id, clear the waiting flag and hand over to
 * ProcessNode, which runs the automatic nodes until one needs input or the conversation ends.
 * Variables live here for the length of a conversation and are read by conditions and written by
 * SetVariable nodes.
 */
#include "Dialogue/DialoguePlayer.h"

#include <cerrno>
#include <cstdlib>

#include "Logging/Logger.h"

namespace Orvek::GUI {

std::optional<double> DialogueTextToNumber(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // spoil a good number. "12abc" gives 12, "abc" and "1e999" give none.
    errno = 0;
    const double value = std::strtod(begin, &end);
    if (end == begin || errno == ERANGE) {
        return std::nullopt;
    }
    return value;
}

void DialoguePlayer::Start(const DialogueTree& tree, const std::map<std::string, std::string>& variables)
{
    m_Tree = tree;
    m_CurrentNodeId = tree.rootNodeId;
    m_Active = true;
    m_Waiting = false;
    m_Variables.clear();
    m_Variables.insert(variables.begin(), variables.end());
    ProcessNode(0);
}

void DialoguePlayer::Advance()
{
    // The waiting flag is down during a walk, so an event callback that calls straight back into
    // Advance or Choose changes nothing.
    if (!m_Active || !m_Waiting) {
        return;
    }
    const DialogueNode* node = GetCurrentNode();
    if (node == nullptr) {
        m_Active = false;
        return;
    }
    // An id that names no node is allowed: ProcessNode finds nothing there and ends the
    // conversation.
    m_CurrentNodeId = node->nextNodeId;
    m_Waiting = false;
    ProcessNode(0);
}

void DialoguePlayer::Choose(uint32_t index)
{
    if (!m_Active || !m_Waiting) {
        return;
    }
    // The index counts only choices whose condition holds at this moment: with A, a hidden B and
    // C, index 1 means C.
    const std::vector<DialogueChoice> choices = GetAvailableChoices();
    if (index >= choices.size()) {
        return;
    }
    m_CurrentNodeId = choices[index].targetNodeId;
    m_Waiting = false;
    ProcessNode(0);
}

std::vector<DialogueChoice> DialoguePlayer::GetAvailableChoices() const
{
    std::vector<DialogueChoice> available;
    if (const DialogueNode* node = GetCurrentNode()) {
        for (const DialogueChoice& choice : node->choices) {
            if (!choice.hasCondition || EvaluateCondition(choice.showCondition)) {
                available.push_back(choice);
            }
        }
    }
    return available;
}

const DialogueNode* DialoguePlayer::GetCurrentNode() const
{
    // With duplicate ids the first node in the tree's order wins.
    for (const DialogueNode& node : m_Tree.nodes) {
        if (node.id == m_CurrentNodeId) {
            return &node;
        }
    }
    return nullptr;
}

void DialoguePlayer::SetVariable(const std::string& name, const std::string& value)
{
    if (!name.empty()) {
        m_Variables[name] = value;
    }
}

std::string DialoguePlayer::GetVariable(const std::string& name) const
{
    const auto found = m_Variables.find(name);
    return found == m_Variables.end() ? std::string() : found->second;
}

bool DialoguePlayer::EvaluateCondition(const DialogueCondition& condition) const
{
    if (condition.source != DialogueConditionSource::Variable) {
        return m_OnCondition ? m_OnCondition(condition) : false;
    }
    if (condition.variable.empty()) {
        return false;
    }
    // An unset variable reads as the empty string, so NotEquals "yes" holds for it.
    const std::string v = GetVariable(condition.variable);
    const std::string& w = condition.value;
    switch (condition.op) {
    case DialogueOperator::Equals: return v == w;
    case DialogueOperator::NotEquals: return v != w;
    case DialogueOperator::GreaterThan:
    case DialogueOperator::LessThan: {
        // "10" against "9" compares as numbers and gives order 1, where the texts would give the
        // opposite. If either side is no number, as in "apple" against "9", the bytes decide.
        const std::optional<double> a = DialogueTextToNumber(v);
        const std::optional<double> b = DialogueTextToNumber(w);
        // std::string compares its bytes as unsigned values, a proper prefix first.
        const int order = a && b ? (*a > *b ? 1 : (*a < *b ? -1 : 0)) : v.compare(w);
        return condition.op == DialogueOperator::GreaterThan ? order > 0 : order < 0;
    }
    }
    return false;
}

void DialoguePlayer::ProcessNode(uint32_t step)
{
    while (m_Active) {
        // Stops trees whose automatic nodes form a ring, such as two Condition nodes that lead to
        // each other, which would otherwise never return.
        if (step >= kMaxSteps) {
            ORVEK_LOG_ERROR(SCRIPT, "DialoguePlayer::ProcessNode exceeded max recursion depth (128), deactivating");
            m_Active = false;
            return;
        }
        const DialogueNode* node = GetCurrentNode();
        if (node == nullptr) {
            m_Active = false;
            return;
        }
        switch (node->type) {
        case DialogueNodeType::Text:
        // The only node types that raise the waiting flag; the id stays on this node until Advance
        // or Choose moves it.
        case DialogueNodeType::Choice: m_Waiting = true; return;
        case DialogueNodeType::Condition:
            // The chosen branch is walked in the same call, so a condition is never shown to the
            // user as a stop.
            m_CurrentNodeId = EvaluateCondition(node->condition) ? node->trueNodeId : node->falseNodeId;
            break;
        case DialogueNodeType::SetVariable:
            if (!node->variableName.empty()) {
                m_Variables[node->variableName] = node->variableValue;
            } else {
                ORVEK_LOG_WARN(SCRIPT, "DialoguePlayer: SetVariable node %u has empty variable name, skipping",
                               node->id);
            }
            m_CurrentNodeId = node->nextNodeId;
            break;
        case DialogueNodeType::Root: m_CurrentNodeId = node->nextNodeId; break;
        case DialogueNodeType::Event: {
            // The callback may reach back into this player; keep what it needs first.
            const uint32_t next = node->nextNodeId;
            if (m_OnEvent) {
                m_OnEvent(node->eventName);
            }
            m_CurrentNodeId = next;
            break;
        }
        case DialogueNodeType::End:
            m_Active = false;
            m_Waiting = false;
            return;
        case DialogueNodeType::QuestAction:
        case DialogueNodeType::PlayCinematic:
        case DialogueNodeType::SetGameFlag: {
            // The callback gets a reference to the node and nextNodeId is read after it returns. A
            // callback that restarts this player replaces m_Tree, which would leave node dangling,
            // hence the copy of the whole node.
            const DialogueNode copy = *node;
            if (m_OnAction) {
                m_OnAction(copy);
            }
            m_CurrentNodeId = copy.nextNodeId;
            break;
        }
        default: return; // unknown type: active, not waiting, stuck until a new start
        }
        ++step;
    }
}

} // namespace Orvek::GUI
